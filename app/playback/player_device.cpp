#include "player_device.h"

#include "../video/audio_player.h"   // fundara has a header of the same name
#include "devkora_impl.h"
#include "global.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <cstring>

PlayerDevice::PlayerDevice(QObject *parent) : QThread(parent)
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
    replayActive = 0;
    m_file_handle = 0;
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
