#include "push_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

PushButton::PushButton(QWidget *parent) : QPushButton(parent) {}

void PushButton::setButtonText(const QString &text)
{
    setText(text);
    m_text = text;
}

void PushButton::setImagePath(const QString &prefix) { m_prefix = prefix; }

QString PushButton::currentImageFile() const
{
    return m_prefix + (m_state == Normal ? QStringLiteral(".png") : QStringLiteral("A.png"));
}

void PushButton::enterEvent(QEvent *)
{
    m_state = Hovered;
    update();
}

void PushButton::leaveEvent(QEvent *)
{
    m_state = Normal;
    update();
}

void PushButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_state = Pressed;
    update();
}

void PushButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || !rect().contains(event->pos()))
        return;
    m_pressed = false;
    m_state = Hovered;
    update();
    emit clicked(false);
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap image(currentImageFile());
    if (!image.isNull())
        p.drawPixmap(rect(), image);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(m_text);
    const int left = (width() - textWidth) / 2;
    const int top = (height() - (fm.ascent() + fm.descent())) / 2;
    p.setFont(font());
    p.drawText(QRectF(left, top, width(), height()), m_text, QTextOption());
}
