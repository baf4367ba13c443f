#include "player_device.h"

#include "../video/audio_player.h"   // fundara has a header of the same name
#include "devkora_impl.h"
#include "global.h"

#include <QDate>
#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

PlayerDevice::PlayerDevice(QObject *parent)
    : QThread(parent), currentDay(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
{
    std::memset(recordTypeFilter, 1, sizeof recordTypeFilter);
}

PlayerDevice::~PlayerDevice()
{
    if (isRunning()) {
        m_stop = true;
        quit();
        wait();
    }
}

QString makeChannelKey(const QString &deviceId, int channelIndex)
{
    return QStringLiteral("%1-CH-%2").arg(deviceId).arg(channelIndex + 1);
}

void PlayerDevice::addChannelDevice(const PlayerDevicePtr &child)
{
    if (!child)
        return;
    const std::string key = child->devId.toStdString();
    {
        QMutexLocker lock(&m_channelMutex);
        for (const auto &entry : m_channels)
            if (entry.first == key)
                return;
        m_channels.emplace_back(key, child);
    }
    child->parent = shared_from_this();
}

PlayerDevicePtr PlayerDevice::getChannelDevice(int channelIndex) const
{
    const std::string key = makeChannelKey(devId, channelIndex).toStdString();
    QMutexLocker lock(&m_channelMutex);
    for (const auto &entry : m_channels)
        if (entry.first == key)
            return entry.second;
    return {};
}

PlayerDevice::ChannelList PlayerDevice::getChannelDevices() const
{
    QMutexLocker lock(&m_channelMutex);
    return m_channels;
}

bool PlayerDevice::isMultiChannelIpc() const
{
    return (devKind == 0 || devKind == 2 || devKind == 4 || devKind == 8) && !parent && (feature & 0x1);
}

void PlayerDevice::setCurrentPlayTime(double ms)
{
    // The decoder hands back the low 32 bits of the input time: put the high bits of the
    // last input back, taking the nearer of the neighbouring 2^32 ms periods.
    const int64_t last = m_lastInputMs.load();
    const int64_t period = int64_t(1) << 32;
    int64_t t = (last & ~(period - 1)) | int64_t(uint32_t(int64_t(ms)));
    if (last > 0) {
        if (t - last > period / 2)
            t -= period;
        else if (last - t > period / 2)
            t += period;
    }
    m_currentPlayTime.store(last > 0 ? double(t) : ms);
}

void PlayerDevice::setAudioFormat(const AudioMediaHeader *header)
{
    if (!header)
        return;
    m_audio_header = *header;
    if (!soundOn)
        return;   // only the cell whose sound is on owns the output
    const int rate = header->sampleRate, bits = header->bitsPerSample, channels = header->channels;
    const int identity = audioSource;
    AudioPlayer *player = AudioPlayer::instance();
    QMetaObject::invokeMethod(player, [player, rate, bits, channels, identity] {
        if (player->setFormat(rate, bits, channels))
            player->onStartPlay(identity);
    }, Qt::QueuedConnection);
}

void PlayerDevice::stopReplay()
{
    if (m_local_source) {
        stopLocalReplay();
        return;
    }
    stopSound();
    DevkoraImpl::instance()->stopPlayback(shared_from_this());
}

void PlayerDevice::stopLocalReplay()
{
    m_stop = true;
    if (isRunning()) {
        quit();
        wait();
    }
    // the thread is joined first, so no read runs on the handle being closed
    if (m_file_handle != 0)
        DevkoraImpl::instance()->closeLocalFile(shared_from_this());
    replayActive = 0;
}

void PlayerDevice::release()
{
    const PlayerDevicePtr self = shared_from_this();
    const ChannelList channels = getChannelDevices();
    {
        QMutexLocker lock(&m_channelMutex);
        m_channels.clear();
    }
    for (const auto &entry : channels) {
        if (!entry.second)
            continue;
        if (m_local_source)
            Global::instance()->removeLocalReplayDevice(entry.second);
        else
            Global::instance()->removeRecordWndDevice(entry.second);
        entry.second->parent.reset();   // children held their parent alive
    }
    auto facade = DevkoraImpl::instance();
    if (liveActive)
        facade->stopRealPlay(self);
    if (m_local_source)
        stopLocalReplay();
    else if (replayActive)
        facade->stopPlayback(self);
    glRender = nullptr;
    d3dRender = nullptr;
    if (!sharedLogin && loginHandle != 0)
        facade->logout(self);
}

void PlayerDevice::changeDeviceId(const std::string &newId)
{
    const QString id = QString::fromStdString(newId);
    QMutexLocker lock(&m_channelMutex);
    for (auto &entry : m_channels) {
        const PlayerDevicePtr &c = entry.second;
        if (!c)
            continue;
        c->devId = makeChannelKey(id, c->channel);
        c->m_dev_sn = newId;
        qstrncpy(c->m_dev_id_text, newId.c_str(), sizeof c->m_dev_id_text);
        entry.first = c->devId.toStdString();
    }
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

void PlayerDevice::updateChannelStates(bool setPasswordAccepted)
{
    for (const auto &entry : getChannelDevices()) {
        const PlayerDevicePtr &c = entry.second;
        if (!c || c->channel < 0)
            continue;
        const char digit = size_t(c->channel) < m_channel_states.size() ? m_channel_states[size_t(c->channel)] : '0';
        if (digit == '0') {
            c->isOnline = 0;
        } else if (digit == '1') {
            c->isOnline = 1;
            if (setPasswordAccepted)
                c->passwordValid = true;
        } else if (digit == '2') {
            c->passwordValid = false;
        }
    }
}

std::string PlayerDevice::getChannelKey() const
{
    // the id already carries "-CH-n" for recorder channels and lenses
    return devId.toStdString();
}
