#pragma once
// The idle monitor: views that show a battery or 4G camera register here while they
// play it. After the idle time without input the monitor says so and, with the play
// setting's hang-up reminder on, counts 15 seconds down over the views and then asks
// them to stop, to save the camera's battery or mobile data.
//
// Input is the whole desktop's, as long as a view is registered: on X11 the raw pointer
// moves and key presses of every client (platform/os DesktopInputWatcher), selected with
// the first view and deselected with the last. Where the desktop's input cannot be had
// (no XInput 2, Wayland, offscreen) the monitor says so in the log and watches the
// program's own windows through an application-wide event filter instead. Mouse moves
// and key presses count (clicks and the wheel do not); no event is ever consumed. At
// most one input event in 8 seconds is taken, so the idle time runs from the last taken
// event.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;
class DesktopInputWatcher;

class MouseMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRearmMs = 8000;
    static constexpr int kCountdownSeconds = 16;

    static MouseMonitor *instance();
    ~MouseMonitor() override;

    void startMonitor(QWidget *owner, int idleMs);
    void stopMonitor(QWidget *owner, bool all);

    bool isMonitoring(QWidget *owner) const { return m_owners.contains(owner); }
    int idleTime(QWidget *owner) const { return isMonitoring(owner) ? m_idleTimer.interval() : 0; }
    QList<QWidget *> owners() const { return m_owners; }
    // some input source is in place (the desktop's or the program's own windows')
    bool isFilterInstalled() const { return m_filterInstalled || isWatchingDesktop(); }
    bool isWatchingDesktop() const;
    bool isCountingDown() const { return m_countdownTimer.isActive(); }
    QString lastMessage() const { return m_lastMessage; }

signals:
    void sigMouseStopped();
    void sigMouseMove();
    void sigShowMessage(QString message, bool isStopPlaying);
    void sigClearMessage();

public slots:
    void onMainTimerTimeout();
    void onResetMainTimer();
    void onCountdownTick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MouseMonitor();
    void onUserActivity();
    void installInput();
    void removeFilter();

    int m_armed = 0;
    bool m_filterInstalled = false;
    DesktopInputWatcher *m_desktop = nullptr;
    QTimer m_idleTimer;
    QTimer m_rearmTimer;
    QList<QWidget *> m_owners;
    QTimer m_countdownTimer;
    int m_countdownSeconds = 0;
    QString m_lastMessage;
};
