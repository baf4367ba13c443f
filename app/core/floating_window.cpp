#include "floating_window.h"

#include "mainview_video_widget.h"

#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>

FloatingWindow::FloatingWindow(MainviewVideoWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setWindowFlags(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setWindowTitle(tr("Vantora - Floating Window"));
}

void FloatingWindow::scheduleRelayout(int delayMs)
{
    if (!m_relayoutArmed)
        return;
    m_relayoutArmed = false;
    QTimer::singleShot(delayMs, this, [this] {
        m_relayoutArmed = true;
        if (m_content)
            m_content->setFullScreen(false);
    });
}

void FloatingWindow::moveEvent(QMoveEvent *) { scheduleRelayout(kMoveDelayMs); }
void FloatingWindow::resizeEvent(QResizeEvent *) { scheduleRelayout(kResizeDelayMs); }

void FloatingWindow::closeEvent(QCloseEvent *event)
{
    emit sigShowNormal();
    event->accept();
}
