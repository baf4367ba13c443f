#include "drop_shadow_widget.h"

#include "skin_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

DropShadowWidget::DropShadowWidget(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(235, 235, 235)));
    setPalette(pal);
    setAutoFillBackground(true);
}

void DropShadowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    m_dragOffset = event->globalPos() - pos();
}

void DropShadowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_dragging = false;
}

void DropShadowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
}

void DropShadowWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
}

void DropShadowWidget::drawTitleStrip(const QString &imageName, int inset)
{
    QPainter p(this);
    const QPixmap title(skinFilePath(SkinMainWindow, imageName));
    p.drawPixmap(QRect(inset, inset, width() - 2 * inset, 27), title);
}
