#include "player_device.h"

#include <QDate>

#include <algorithm>

PlayerDevice::PlayerDevice(QObject *parent)
    : QThread(parent), currentDay(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
{
    std::fill(std::begin(recordTypeFilter), std::end(recordTypeFilter), uint8_t(1));
}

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
    return !parent && (devKind == 0 || devKind == 2 || devKind == 4 || devKind == 8) && (feature & 0x1);
}

void PlayerDevice::setLocalFileInfo(const char *info)
{
    localFileInfo = info ? QByteArray(info, 1884) : QByteArray();
}

void PlayerDevice::addRecord(ArchiveRecordPtr segment, const char *day)
{
    if (!segment)
        return;
    QMutexLocker lock(&m_recordMutex);
    QList<ArchiveRecordPtr> &list = m_records[day ? QString::fromUtf8(day) : currentDay];
    // before the first segment whose start is not earlier: equal starts keep the newest first
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const ArchiveRecordPtr &r) { return r->m_startTime >= segment->m_startTime; });
    list.insert(at, segment);
}

void PlayerDevice::clearRecords(const char *day)
{
    QMutexLocker lock(&m_recordMutex);
    m_records.remove(day ? QString::fromUtf8(day) : currentDay);
}

QList<ArchiveRecordPtr> PlayerDevice::getRecords(const char *day) const
{
    QMutexLocker lock(&m_recordMutex);
    return m_records.value(day ? QString::fromUtf8(day) : currentDay);
}

void PlayerDevice::setRecordDayMask(const QString &month, const QString &mask)
{
    QMutexLocker lock(&m_recordMutex);
    m_dayMasks.insert(month, mask);
}

QString PlayerDevice::getRecordDayMask(const QString &month) const
{
    QMutexLocker lock(&m_recordMutex);
    return m_dayMasks.value(month);
}

void PlayerDevice::addChannelDevice(PlayerDevicePtr child)
{
    if (!child || m_channels.contains(child->devId))
        return;
    m_channels.insert(child->devId, child);
    child->parent = weak_from_this().lock();
}

QList<QPair<QString, PlayerDevicePtr>> PlayerDevice::getChannelDevices() const
{
    QList<QPair<QString, PlayerDevicePtr>> out;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        out << qMakePair(it.key(), it.value());
    return out;
}

void PlayerDevice::updateChannelStates(bool setPasswordAccepted)
{
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        const PlayerDevicePtr &c = it.value();
        if (!c || c->channel < 0)
            continue;
        const QChar digit = c->channel < channelStates.size() ? channelStates.at(c->channel) : QLatin1Char('0');
        if (digit == QLatin1Char('0')) {
            c->isOnline = 0;
        } else if (digit == QLatin1Char('1')) {
            c->isOnline = 1;
            if (setPasswordAccepted)
                c->passwordAccepted = 1;
        } else if (digit == QLatin1Char('2')) {
            c->passwordAccepted = 0;
        }
    }
}

std::string PlayerDevice::getChannelKey() const
{
    // the id already carries "-CH-n" for recorder channels and lenses
    return devId.toStdString();
}
