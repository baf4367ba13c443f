#include "floating_window.h"

#include "mainview_video_widget.h"
#include "skin_utils.h"
#include "window_stacking.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

FloatingWindow::FloatingWindow(MainviewVideoWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setWindowFlags(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setWindowTitle(tr("Vantora - Floating Window"));
    if (WindowStacking::windowManagerRunning())
        return;
    // no frame, no task entry: the window's own way back to the main window
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("floatingStrip"));
    m_strip->setFixedHeight(kStripHeight);
    m_strip->setStyleSheet(QStringLiteral("QWidget#floatingStrip{background: rgb(48, 48, 48);}"
                                          "QLabel{color: white; background: transparent;}"));
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(8, 0, 2, 0);
    auto *title = new QLabel(windowTitle(), m_strip);
    title->setTextFormat(Qt::PlainText);
    row->addWidget(title, 1);
    m_restore = new QPushButton(m_strip);
    m_restore->setObjectName(QStringLiteral("m_btnRestore"));
    m_restore->setFixedSize(20, 20);
    m_restore->setFocusPolicy(Qt::NoFocus);
    m_restore->setToolTip(tr("Back to the main window"));
    setButtonSkin(m_restore, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    row->addWidget(m_restore);
    connect(m_restore, &QPushButton::clicked, this, &QWidget::close);
    m_strip->installEventFilter(this);
    title->installEventFilter(this);
    layout->addWidget(m_strip);
}

QWidget *FloatingWindow::restoreControl() const { return m_restore; }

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

bool FloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    // the strip moves the window, as a window manager's title bar would
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragOffset = e->globalPos() - pos();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging)
            move(static_cast<QMouseEvent *>(event)->globalPos() - m_dragOffset);
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
