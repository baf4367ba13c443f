#include "player_device.h"

PlayerDevice::PlayerDevice(QObject *parent) : QThread(parent) {}

PlayerDevice::~PlayerDevice()
{
    if (isRunning()) {
        quit();
        wait();
    }
}

QString makeChannelKey(const QString &deviceId, int channelIndex)
{
    return QStringLiteral("%1-CH-%2").arg(deviceId).arg(channelIndex + 1);
}
