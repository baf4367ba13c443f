#include "mouse_monitor.h"

#include "local_config.h"
#include "log_printf.h"
#include "os_desktop_input.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

MouseMonitor *MouseMonitor::instance()
{
    static MouseMonitor monitor;
    return &monitor;
}

MouseMonitor::MouseMonitor()
{
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &MouseMonitor::onMainTimerTimeout);
    m_rearmTimer.setSingleShot(true);
    m_rearmTimer.setInterval(kRearmMs);
    connect(&m_rearmTimer, &QTimer::timeout, this, &MouseMonitor::onResetMainTimer);
    m_countdownTimer.setInterval(1000);
    m_countdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_countdownTimer, &QTimer::timeout, this, &MouseMonitor::onCountdownTick);
}

MouseMonitor::~MouseMonitor() { removeFilter(); }

bool MouseMonitor::isWatchingDesktop() const { return m_desktop && m_desktop->isActive(); }

void MouseMonitor::startMonitor(QWidget *owner, int idleMs)
{
    if (!owner || idleMs <= 0)
        return;
    logPrintf(3, "MouseMonitor::startMonitor %p", static_cast<void *>(owner));
    if (!m_owners.contains(owner)) {
        m_owners.append(owner);
        // a view destroyed while registered must not stay in the list
        connect(owner, &QObject::destroyed, this, [this, owner] { stopMonitor(owner, false); });
    }
    m_armed = 1;
    m_idleTimer.stop();
    m_idleTimer.setInterval(idleMs);
    m_idleTimer.start();
    installInput();
}

// Tried again by every start while the desktop's input is missing, as a hook that could
// not be installed is.
void MouseMonitor::installInput()
{
    if (!qApp || isWatchingDesktop())
        return;
    if (!m_desktop) {
        m_desktop = new DesktopInputWatcher(this);
        connect(m_desktop, &DesktopInputWatcher::pointerMoved, this, [this] { onUserActivity(); });
        connect(m_desktop, &DesktopInputWatcher::keyPressed, this, [this] { onUserActivity(); });
    }
    if (m_desktop->start()) {
        if (m_filterInstalled) {
            qApp->removeEventFilter(this);
            m_filterInstalled = false;
        }
        return;
    }
    if (m_filterInstalled)
        return;
    logPrintf(1, "Failed to install mouse hook!");
    logPrintf(1, "Failed to install Keyboard hook!");
    logPrintf(1, "MouseMonitor: the desktop's input is not available here, watching the program's own windows");
    qApp->installEventFilter(this);
    m_filterInstalled = true;
}

void MouseMonitor::stopMonitor(QWidget *owner, bool all)
{
    logPrintf(3, "MouseMonitor::stopMonitor %p", static_cast<void *>(owner));
    const QList<QWidget *> gone = all ? m_owners : (m_owners.contains(owner) ? QList<QWidget *>{owner} : QList<QWidget *>{});
    for (QWidget *w : gone) {
        m_owners.removeAll(w);
        disconnect(w, &QObject::destroyed, this, nullptr);
    }
    if (!m_owners.isEmpty())
        return;
    removeFilter();
    m_countdownTimer.stop();
    m_rearmTimer.stop();
    m_idleTimer.stop();
    m_armed = 0;
}

void MouseMonitor::removeFilter()
{
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
    m_filterInstalled = false;
    if (m_desktop)
        m_desktop->stop();
}

bool MouseMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Every widget's event passes here: the test is cheap and the disarmed path returns
    // at once. A move or key reaches several objects (window, widget), which the armed
    // flag folds into one.
    const QEvent::Type t = event->type();
    if (m_armed && (t == QEvent::MouseMove || t == QEvent::KeyPress))
        onUserActivity();
    return QObject::eventFilter(watched, event);
}

void MouseMonitor::onUserActivity()
{
    if (m_armed == 0)
        return;
    m_armed = 0;
    emit sigMouseMove();
    if (m_countdownTimer.isActive()) {
        m_countdownTimer.stop();
        emit sigClearMessage();
    }
    m_rearmTimer.start(kRearmMs);
    m_idleTimer.start();
}

void MouseMonitor::onResetMainTimer() { m_armed = 1; }

void MouseMonitor::onMainTimerTimeout()
{
    emit sigMouseStopped();
    LocalConfig *config = LocalConfig::instance();
    // an idle time shorter than the countdown must not restart it before it ends
    if (config && config->isHangupReminderEnabled() && !m_countdownTimer.isActive()) {
        m_countdownSeconds = kCountdownSeconds;
        m_countdownTimer.start();
    }
}

void MouseMonitor::onCountdownTick()
{
    --m_countdownSeconds;
    bool stopPlaying = false;
    if (m_countdownSeconds > 0) {
        m_lastMessage = tr("Currently no operation, in order to save device power or 4G data,\nwill stop playing after %1 seconds")
                            .arg(m_countdownSeconds);
    } else {
        m_countdownTimer.stop();
        m_lastMessage = tr("No operation.To save device power or 4G traffic,\n stop playing");
        stopPlaying = true;
    }
    emit sigShowMessage(m_lastMessage, stopPlaying);
}
