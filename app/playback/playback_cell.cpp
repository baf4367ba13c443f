#include "playback_cell.h"

#include "device_kind.h"
#include "player_kind.h"
#include "error_texts.h"
#include "global.h"
#include "vantora_client_function.h"

#include <QDebug>

namespace playback_cell {

int wakeStepMs = 6000;

namespace {
constexpr uint64_t kFeatureAsleep = 8;
constexpr int kRemoteNetworking = 3;
} // namespace

PlayerDevicePtr recordWndDevice(const QString &devId)
{
    if (devId.isEmpty())
        return nullptr;
    return Global::instance()->findRecordWndDevice(devId);
}

bool reminderCode(const PlayerDevicePtr &d, int *code)
{
    if (!d)
        return false;
    const bool online = d->m_online || d->m_online_4g;
    if (isPlayBlockedByDataPlanPlayer(d))
        *code = 0;
    else if (online && (d->m_feature & kFeatureAsleep))
        *code = -304;
    else if (!d->m_password_ok)
        *code = d->factoryRestored ? -305 : -301;
    else if (online) {
        if (d->m_network_mode != kRemoteNetworking)
            return false;
        *code = -306;
    } else if (!isNvrPlayer(d)) {
        *code = -302;
    } else {
        if (d->m_network_mode != kRemoteNetworking)
            return false;
        *code = -306;
    }
    return true;
}

QString reminderText(const PlayerDevicePtr &d, int code, bool *purchase)
{
    if (code != 0) {
        *purchase = false;
        return deviceErrorText(code, qint64(d->lastHeartTime));
    }
    *purchase = d->isLifeFree != 0;
    return dataPlanStateText(d->remind, d->m_is_owner, d->comboType, d->isLifeFree != 0);
}

bool needIdleMonitor(const PlayerDevicePtr &d, bool playing)
{
    return d && playing && (isLowPowerPlayer(d) || is4GPlayer(d));
}

WakeStep wakeStep(const PlayerDevicePtr &d, const char *logName)
{
    if (!d || !d->m_wake_timer)
        return WakeStep::Nothing;
    if (d->m_online) {
        d->m_wake_state = 2;
        return WakeStep::Woken;
    }
    if (d->wakeAttempts >= kMaxWakeRequests) {
        d->m_wake_state = 3;
        return WakeStep::Failed;
    }
    ++d->wakeAttempts;
    bool ok = false;
    const int id = QString::fromLatin1(d->m_login_addr).toInt(&ok, 10);
    QString msg;
    int result = -1;
    VantoraClientFunction *client = g_clientFunction;
    if (!ok)
        msg = QStringLiteral(" the cloud id is not a number");
    else if (client)
        result = client->wakeLowPowerDevices({id}, &msg);
    else
        msg = QStringLiteral(" no cloud client");
    // every refusal is logged, not only a failed call; the attempt counts either way
    if (result != 200)
        qWarning().noquote() << logName << result << msg;
    d->m_wake_timer->start(d->wakeAttempts * wakeStepMs);
    return WakeStep::Requested;
}

void releaseWake(QObject *cell, QTimer *timer)
{
    if (!timer)
        return;
    if (QObject::disconnect(timer, &QTimer::timeout, cell, nullptr))
        timer->stop();
}

} // namespace playback_cell
