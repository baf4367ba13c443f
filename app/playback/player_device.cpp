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

void PlayerDevice::addChannelDevice(int channelIndex, const PlayerDevicePtr &device)
{
    if (device)
        m_channels.insert(makeChannelKey(devId, channelIndex), device);
}

PlayerDevicePtr PlayerDevice::getChannelDevice(int channelIndex) const
{
    return m_channels.value(makeChannelKey(devId, channelIndex));
}

bool PlayerDevice::isMultiChannelIpc() const
{
    return (devKind == 0 || devKind == 2) && (feature & 0x1);
}
