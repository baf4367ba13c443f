#pragma once
// What the two playback cells (VideoWidget on OpenGL, VideoWidget_D3D on Direct3D) decide
// alike: the reminder over a cloud device that cannot play, the low-power wake-up steps,
// the idle-monitor rule and the purchase request. Each cell keeps its own overlays and
// calls these from its handlers; GUI thread only.

#include "player_device.h"

#include <QString>

class QObject;

namespace playback_cell {

// 15 minutes without mouse or keyboard for battery and 4G cameras.
constexpr int kIdleMonitorMs = 900000;
constexpr int kWakeFirstMs = 10;
constexpr int kMaxWakeRequests = 3;
// The wake-up waits attempts x this after each request; tests shorten it.
extern int wakeStepMs;

// The player shown by the cell's device id in the device-playback registry, or none.
PlayerDevicePtr recordWndDevice(const QString &devId);

// Reason code of the reminder for the player: 0 data plan, -301, -302, -304, -305, -306;
// false when the panel hides.
bool reminderCode(const PlayerDevicePtr &device, int *code);
// The reminder's text and whether it offers the purchase.
QString reminderText(const PlayerDevicePtr &device, int code, bool *purchase);

// True for a playing cell whose player is a battery or 4G camera.
bool needIdleMonitor(const PlayerDevicePtr &device, bool playing);

// Starts the player's wake-up with its timer connected to `slot` of `cell` (the timer is
// made on first use, owned by the player). A running wake-up is left alone.
template <class Cell>
bool startWake(Cell *cell, const PlayerDevicePtr &device, void (Cell::*slot)());

enum class WakeStep { Nothing, Woken, Failed, Requested };
// One expiry of the wake timer: woken when online, failed after the last request, else
// the next request (a refusal is logged under `logName`) and the timer started again.
WakeStep wakeStep(const PlayerDevicePtr &device, const char *logName);

// Leaves a running wake-up that is connected to `cell` stopped and unconnected, so the
// next cell can start it again.
void releaseWake(QObject *cell, QTimer *timer);

} // namespace playback_cell

#include <QTimer>

template <class Cell>
bool playback_cell::startWake(Cell *cell, const PlayerDevicePtr &device, void (Cell::*slot)())
{
    if (!device)
        return false;
    if (!device->m_wake_timer) {
        device->m_wake_timer = new QTimer(device.get());
        device->m_wake_timer->setSingleShot(true);
        device->m_wake_timer->setTimerType(Qt::PreciseTimer);
    }
    QTimer *timer = device->m_wake_timer;
    if (!timer->isActive()) {
        QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(timer, &QTimer::timeout, cell, slot);
        device->m_wake_state = 1;
        device->wakeAttempts = 0;
        timer->start(kWakeFirstMs);
    }
    return true;
}
