#include "player_device.h"

#include "../video/audio_player.h"   // fundara has a header of the same name
#include "devkora_impl.h"
#include "global.h"
#include "app_globals.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include "local_config.h"
#include "module_signal_ctrl.h"
#include "play_management.h"
#include "record_file_query.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

PlayerDevice::PlayerDevice(Key, QObject *parent)
    : QThread(parent), m_day(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
{
    std::memset(m_type_filter, 1, sizeof m_type_filter);
    // until the registry copies the device's own
    m_login_user = "admin";
    if (LocalConfig *config = LocalConfig::instance())
        m_login_password = config->getDefaultUserPassword().toStdString();
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPausePlay, this, &PlayerDevice::slotPausePlay);
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalSkipPlay, this, &PlayerDevice::slotSkipPlay);
}

PlayerDevice::~PlayerDevice()
{
    glRender = nullptr;
    d3dRender = nullptr;
    m_stop = true;
    wakeReplay();
    wait();
}

QString makeChannelKey(const QString &deviceId, int channelIndex)
{
    return QStringLiteral("%1-CH-%2").arg(deviceId).arg(channelIndex + 1);
}

void PlayerDevice::addChannelDevice(const PlayerDevicePtr &child)
{
    if (!child)
        return;
    const std::string key = child->m_dev_id.toStdString();
    {
        std::lock_guard<std::mutex> lock(m_channel_mutex);
        for (const auto &entry : m_channels)
            if (entry.first == key)
                return;
        m_channels.emplace_back(key, child);
    }
    child->m_parent = shared_from_this();
}

PlayerDevicePtr PlayerDevice::getChannelDevice(int channelIndex) const
{
    const std::string key = makeChannelKey(m_dev_id, channelIndex).toStdString();
    std::lock_guard<std::mutex> lock(m_channel_mutex);
    for (const auto &entry : m_channels)
        if (entry.first == key)
            return entry.second;
    return {};
}

PlayerDevice::ChannelList PlayerDevice::getChannelDevices() const
{
    std::lock_guard<std::mutex> lock(m_channel_mutex);
    return m_channels;
}

bool PlayerDevice::isMultiChannelIpc() const
{
    return (m_kind == 0 || m_kind == 2 || m_kind == 4 || m_kind == 8) && !m_parent && (m_feature & 0x1);
}

void PlayerDevice::setCurrentPlayTime(double ms)
{
    // a 32-bit stamp may read negative: only a widened time of 0 or less is no time
    if (ms == 0)
        return;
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
    const double now = last > 0 ? double(t) : ms;
    if (now <= 0)
        return;
    m_current_time.store(now);
    if (!m_local_source || !isCameraKind())
        return;
    int64_t duration = 0;
    {
        std::lock_guard<std::mutex> lock(m_data_mutex);
        if (!m_current_record)
            return;
        duration = m_current_record->m_duration;
    }
    const int64_t diff = duration - int64_t(now);
    if (diff >= 3000) {
        m_about_finish_logged = false;
    } else if (diff > 0) {
        if (!m_about_finish_logged.exchange(true))
            qDebug("name=%s, replay about finish, diff=%lld", getDisplayName().c_str(), static_cast<long long>(diff));
    } else if (m_play_status == 0) {
        postPlayEnd();
    }
}

void PlayerDevice::postPlayEnd()
{
    // The reader's end of file and the frames drawn past the end both end a file: the
    // window moves on one segment per play end, so a second one would skip a file.
    if (!m_finish_noted.exchange(true))
        Global::instance()->postPlayStatus(3, m_dev_id.toUtf8().constData(), 0, 0, nullptr);
}

void PlayerDevice::setCurrentRecord(const ArchiveRecordPtr &record, int index)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    m_current_record = record;
    m_current_record_index = record ? index : -1;
}

double PlayerDevice::currentPlayTime() const
{
    const double t = m_current_time.load();
    std::lock_guard<std::mutex> lock(m_data_mutex);
    if (m_local_source)
        return t > 0 ? (m_current_record ? double(m_current_record->m_startTime) : 0) + t : 0;
    if (t > 0)
        return t;
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    return list.isEmpty() ? double(m_day_start) : double(list.first()->m_startTime);
}

void PlayerDevice::setAudioFormat(const AudioMediaHeader *header)
{
    if (!header)
        return;
    m_audio_header = *header;
    if (!m_sound_on)
        return;   // only the cell whose sound is on owns the output
    const int rate = header->sampleRate, bits = header->bitsPerSample, channels = header->channels;
    const int identity = audioSource;
    AudioPlayer *player = AudioPlayer::instance();
    QMetaObject::invokeMethod(player, [player, rate, bits, channels, identity] {
        if (player->setFormat(rate, bits, channels))
            player->onStartPlay(identity);
    }, Qt::QueuedConnection);
}

int PlayerDevice::stopReplay()
{
    if (m_local_source)
        return stopLocalReplay();
    stopSound();
    return DevkoraImpl::instance()->stopPlayback(shared_from_this());
}

int PlayerDevice::stopLocalReplay()
{
    m_stop = true;
    wakeReplay();
    wait();
    // the thread is joined first, so no read runs on the handle being closed
    int rc = 0;
    if (m_file_handle != 0)
        rc = DevkoraImpl::instance()->closeLocalFile(shared_from_this());
    m_replay_active = 0;
    m_frame_read_ms = 0;
    m_day_played_out = false;
    return rc;
}

void PlayerDevice::release()
{
    const PlayerDevicePtr self = shared_from_this();
    const ChannelList channels = getChannelDevices();
    {
        std::lock_guard<std::mutex> lock(m_channel_mutex);
        m_channels.clear();
    }
    for (const auto &entry : channels) {
        if (!entry.second)
            continue;
        if (m_local_source)
            Global::instance()->removeLocalReplayDevice(entry.second);
        else
            Global::instance()->removeRecordWndDevice(entry.second);
        entry.second->m_parent.reset();   // children held their parent alive
    }
    auto facade = DevkoraImpl::instance();
    if (m_live_active)
        facade->stopRealPlay(self);
    if (m_local_source) {
        stopLocalReplay();
        facade->dropPreparedLocalFiles(this);
    } else if (m_replay_active) {
        facade->stopPlayback(self);
    }
    glRender = nullptr;
    d3dRender = nullptr;
    if (!sharedLogin && m_login_handle != 0)
        facade->logout(self);
}

void PlayerDevice::changeDeviceId(const std::string &newId)
{
    const QString id = QString::fromStdString(newId);
    std::lock_guard<std::mutex> lock(m_channel_mutex);
    for (auto &entry : m_channels) {
        const PlayerDevicePtr &c = entry.second;
        if (!c)
            continue;
        c->m_dev_id = makeChannelKey(id, c->m_channel_index);
        c->m_dev_sn = newId;
        qstrncpy(c->m_dev_id_text, newId.c_str(), sizeof c->m_dev_id_text);
        entry.first = c->m_dev_id.toStdString();
    }
}


void PlayerDevice::addRecord(ArchiveRecordPtr segment, const char *day)
{
    if (!segment)
        return;
    std::lock_guard<std::mutex> lock(m_data_mutex);
    insertByStart(m_records[day ? QString::fromUtf8(day) : m_day], std::move(segment));
}

void PlayerDevice::insertByStart(QList<ArchiveRecordPtr> &list, ArchiveRecordPtr segment)
{
    // equal starts keep the newest first
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const ArchiveRecordPtr &r) { return r->m_startTime >= segment->m_startTime; });
    list.insert(at, std::move(segment));
}

void PlayerDevice::setDayRecords(const QList<ArchiveRecordPtr> &segments, const char *day)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QString key = day ? QString::fromUtf8(day) : m_day;
    if (segments.isEmpty())
        m_records.remove(key);
    else
        m_records.insert(key, segments);
}

void PlayerDevice::clearRecords(const char *day)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    m_records.remove(day ? QString::fromUtf8(day) : m_day);
}

QList<ArchiveRecordPtr> PlayerDevice::getRecords(const char *day) const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    return m_records.value(day ? QString::fromUtf8(day) : m_day);
}

void PlayerDevice::setRecordDayMask(const QString &month, const QString &mask)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    m_day_masks.insert(month, mask);
}

QString PlayerDevice::getRecordDayMask(const QString &month) const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    return m_day_masks.value(month);
}

void PlayerDevice::updateChannelStates(bool setPasswordAccepted)
{
    for (const auto &entry : getChannelDevices()) {
        const PlayerDevicePtr &c = entry.second;
        if (!c || c->m_channel_index < 0)
            continue;
        const char digit = size_t(c->m_channel_index) < m_channel_states.size() ? m_channel_states[size_t(c->m_channel_index)] : '0';
        if (digit == '0') {
            c->m_online = 0;
        } else if (digit == '1') {
            c->m_online = 1;
            if (setPasswordAccepted)
                c->m_password_ok = true;
        } else if (digit == '2') {
            c->m_password_ok = false;
        }
    }
}

std::string PlayerDevice::getChannelKey() const
{
    // the id already carries "-CH-n" for recorder channels and lenses
    return m_dev_id.toStdString();
}

std::string PlayerDevice::getDisplayName() const
{
    if (m_parent) {
        if (!m_channel_name.isEmpty())
            return m_channel_name.toStdString();
        return QString::asprintf("CH_%02d", m_channel_index + 1).toStdString();
    }
    return !m_dev_name.empty() ? m_dev_name : std::string(m_login_addr, strnlen(m_login_addr, sizeof m_login_addr));
}

// ---------------------------------------------------------------- segments of the day

ArchiveRecordPtr PlayerDevice::getRecord(int index) const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    return index >= 0 && index < list.size() ? list.at(index) : ArchiveRecordPtr();
}

int PlayerDevice::indexOfRecordAt(int64_t t) const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->contains(t))
            return i;
    return -1;
}

int PlayerDevice::findRecordIndex(int64_t t) const
{
    const int at = indexOfRecordAt(t);
    if (at >= 0)
        return at;
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    int best = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->m_startTime > t && (best < 0 || list.at(i)->m_startTime < list.at(best)->m_startTime))
            best = i;
    return best;
}

int64_t PlayerDevice::selectRecordAt(const QList<ArchiveRecordPtr> &records, int64_t &t)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    if (records.isEmpty()) {
        m_current_record.reset();
        m_current_record_index = -1;
        return 0;
    }
    if (t < 1)
        t = records.first()->m_startTime;
    m_current_record = records.first();
    m_current_record_index = 0;
    // the first segment's date with t's time of day
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(records.first()->m_startTime);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(t);
    const int64_t result = QDateTime(first.date(), at.time()).toMSecsSinceEpoch();
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i)->contains(result)) {
            m_current_record = records.at(i);
            m_current_record_index = i;
            break;
        }
    }
    return result;
}

ArchiveRecordPtr PlayerDevice::currentRecord() const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    return m_current_record;
}

int PlayerDevice::currentRecordIndex() const
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    return m_current_record_index;
}

bool PlayerDevice::setCurrentRecord(int index)
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    if (index < 0 || index >= list.size())
        return false;
    m_current_record = list.at(index);
    m_current_record_index = index;
    return true;
}

void PlayerDevice::setSoundPaused(bool paused)
{
    AudioPlayer *audio = AudioPlayer::instance();
    QMetaObject::invokeMethod(audio, [audio, paused] { audio->pausePlay(paused); }, Qt::QueuedConnection);
}

bool PlayerDevice::nextRecord()
{
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    qDebug("Local replay: m_current_record_index=%d total_record_cnt=%d", m_current_record_index, int(list.size()));
    if (m_current_record_index + 1 >= list.size())
        return false;
    ++m_current_record_index;
    m_current_record = list.at(m_current_record_index);
    m_current_time = 0;
    return true;
}

bool PlayerDevice::isAboutToFinish() const
{
    const double position = currentPlayTime();
    std::lock_guard<std::mutex> lock(m_data_mutex);
    const QList<ArchiveRecordPtr> list = m_records.value(m_day);
    if (list.isEmpty() || m_current_record_index + 1 < list.size() || !m_current_record)
        return false;
    if (isCameraKind() && !isNvrChannel())
        return double(m_current_record->m_startTime + m_current_record->m_duration) - position < 3000;
    if (isNvrChannel()) {
        const ArchiveRecordPtr &last = list.last();
        return double(last->m_startTime + last->m_duration) - position <= 73999;
    }
    return false;
}

// ---------------------------------------------------------------- play commands

int PlayerDevice::startReplayAt(const char *time)
{
    m_finish_noted = false;
    m_start_time = time ? time : "";
    m_current_time = 0;
    m_lastInputMs = 0;
    const PlayerDevicePtr self = shared_from_this();
    const int rc = DevkoraImpl::instance()->startPlayback(self, time);
    Global::instance()->emitRecordWndDevStatusChange(self);
    return rc;
}

int PlayerDevice::restartAtCurrentTime()
{
    const PlayerDevicePtr self = shared_from_this();
    auto facade = DevkoraImpl::instance();
    facade->stopPlayback(self);
    if (m_current_time.load() > 0)
        m_start_time = QDateTime::fromMSecsSinceEpoch(int64_t(currentPlayTime()))
                           .toString(QStringLiteral("yyyyMMddHHmmss"))
                           .toStdString();
    m_current_time = 0;
    m_lastInputMs = 0;
    return facade->startPlayback(self, m_start_time.c_str());
}

void PlayerDevice::setSpeed(int value)
{
    m_speed = value;
    if (m_play_port >= 0)
        PlayManagement::instance()->setPlaySpeed(int(m_play_port), value);
}

int PlayerDevice::playControl(int code, int64_t value)
{
    // slow speeds are never sent: the port's pacing queue plays them on this side
    const int64_t asked = value;
    if ((code == 3 || code == 4) && value < 0)
        value = 0;
    AudioPlayer *audio = AudioPlayer::instance();
    const bool pauseSound = code == 6;
    QMetaObject::invokeMethod(audio, [audio, pauseSound] { audio->pausePlay(pauseSound); }, Qt::QueuedConnection);
    if (m_local_source) {
        m_play_state = code;
        if ((code == 3 || code == 4) && m_play_port >= 0)
            MVR_SetStreamPlayMode(int(m_play_port), m_speed != 0 ? STREAM_PLAY_MODE_LITTLE_DELAY : STREAM_PLAY_MODE_DELAY);
        if (code == 5) {
            const int rc = DevkoraImpl::instance()->seekLocalFile(shared_from_this(), int(value));
            // Armed once the file stands at the new position: armed before, a reader that just
            // started would spend the burst on the frames it read before the seek. The wake
            // ends the pacing wait of the frame read last, which would hold the first frames
            // at the new position back by up to a frame's duration.
            m_seek_burst = kSeekBurstFrames;
            wakeReplay();
            return rc;
        }
        if (code == 2 || code == 6)
            wakeReplay();
        return 0;
    }
    if (code == 5 && m_kind == 1)
        m_start_time = QDateTime::fromSecsSinceEpoch(value).toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int rc = DevkoraImpl::instance()->playControl(shared_from_this(), code, value);
    // the facade stores the device's speed (0); the slow one asked for is paced here
    if (rc == 0 && (code == 3 || code == 4) && asked < 0)
        setSpeed(int(asked));
    return rc;
}

void PlayerDevice::slotPausePlay(int port, bool bPausePlay)
{
    if (port < 0 || port != m_play_port)
        return;
    playControl(bPausePlay ? 1 : 2, 0);
}

void PlayerDevice::slotSkipPlay(int port, double timestamp)
{
    if (port < 0 || port != m_play_port)
        return;
    const ArchiveRecordPtr first = getRecord(0);
    const int64_t target = (first ? first->m_startTime : 0) + int64_t(timestamp);
    qDebug("replay seek: time=%s",
           qPrintable(QDateTime::fromMSecsSinceEpoch(target).toString(QStringLiteral("yyyyMMddHHmmss"))));
    playControl(5, target / 1000);
}

int64_t PlayerDevice::login()
{
    // a local twin shares its record player's login and never makes its own
    if (m_login_handle != 0 || (m_local_source && sharedLogin))
        return m_login_handle;
    return DevkoraImpl::instance()->login(shared_from_this());
}

int64_t PlayerDevice::startRealPlay()
{
    return DevkoraImpl::instance()->startRealPlay(shared_from_this());
}

int PlayerDevice::stopRealPlay()
{
    return DevkoraImpl::instance()->stopRealPlay(shared_from_this());
}

int PlayerDevice::queryLocalRecords()
{
    m_local_source = true;
    return DevkoraImpl::instance()->notifyRecordDataChanged(shared_from_this());
}

int PlayerDevice::queryDeviceRecords()
{
    clearRecords(nullptr);
    m_local_source = false;
    return DevkoraImpl::instance()->queryRecordFiles(shared_from_this());
}

int PlayerDevice::queryRecordsOfDay(const char *key)
{
    const QByteArray k(key ? key : "");
    // A local player's day list is filled by its day lookup alone (which clears it); here
    // the key only names the month to scan, so the playing day keeps its segments.
    if (k.size() == 8 && !m_local_source)
        clearRecords(k.constData());
    const PlayerDevicePtr self = shared_from_this();
    return m_local_source ? DevkoraImpl::instance()->notifyRecordDataChangedWithDate(self, k.constData())
                          : DevkoraImpl::instance()->queryRecordByDate(self, k.constData());
}

int PlayerDevice::requestDiskStatus()
{
    return DevkoraImpl::instance()->requestDiskStatus(shared_from_this());
}

RecordFileQuery &PlayerDevice::recordFileQuery()
{
    if (!m_file_query)
        m_file_query.reset(new RecordFileQuery);
    return *m_file_query;
}

// ---------------------------------------------------------------- the replay thread

void PlayerDevice::wakeReplay()
{
    {
        std::lock_guard<std::mutex> lock(m_wait_mutex);
        ++m_wake_seq;
    }
    m_wake.notify_all();
}

bool PlayerDevice::waitForWake(uint64_t &seen)
{
    std::unique_lock<std::mutex> lock(m_wait_mutex);
    m_wake.wait(lock, [&] { return m_wake_seq != seen || m_stop; });
    seen = m_wake_seq;
    return !m_stop;
}

int PlayerDevice::startLocalReplay(const char *path, int startSeconds)
{
    const PlayerDevicePtr self = shared_from_this();
    const std::string left = m_file_handle != 0 ? m_local_file : std::string();   // a file playing now
    const int rc = DevkoraImpl::instance()->openLocalFile(self, path, startSeconds);
    if (rc != 0)
        return rc;
    m_finish_noted = false;
    m_day_played_out = false;
    m_about_finish_logged = false;
    m_current_time = 0;
    m_lastInputMs = 0;
    m_seek_burst = startSeconds >= 0 ? kSeekBurstFrames : 0;
    // the segments beside this one open meanwhile: a seek into one of them, or the step to
    // the next file, takes the open file
    {
        std::vector<std::string> beside;
        const int at = currentRecordIndex();
        for (const ArchiveRecordPtr &r : {getRecord(at - 1), getRecord(at + 1)})
            if (r && r->m_filePath != path)
                beside.push_back(r->m_filePath);
        if (!left.empty() && left != path)
            beside.push_back(left);
        DevkoraImpl::instance()->prepareLocalFiles(this, beside);
    }
    if (m_play_port >= 0)
        MVR_SetStreamPlayMode(int(m_play_port), m_speed != 0 ? STREAM_PLAY_MODE_LITTLE_DELAY : STREAM_PLAY_MODE_DELAY);
    Global::instance()->emitRecordWndDevStatusChange(self);
    if (isRunning())
        wakeReplay();   // it waits at the end of the previous file
    else
        start(QThread::InheritPriority);
    return 0;
}

void PlayerDevice::run()
{
    auto facade = DevkoraImpl::instance();
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(m_wait_mutex);
        seen = m_wake_seq;
    }
    QElapsedTimer clock;   // monotonic
    clock.start();
    while (!m_stop) {
        if (facade->readLocalFileFrame(*this) < 1) {
            postPlayEnd();
            if (!waitForWake(seen))
                return;
            continue;   // a new file is open
        }
        m_frame_is_video = frameKind != 0;
        m_frame_duration = frameOffset;
        if (!m_frame_is_video)
            continue;   // audio is not paced
        const int64_t readAt = clock.elapsed();
        m_frame_read_ms = readAt;
        // stopped (7) waits like a pause, so a new file's start always finds the thread
        const int32_t state = m_play_state;
        if (state == 1 || state == 6 || state == 7) {
            if (!waitForWake(seen))
                return;
            continue;
        }
        if (m_seek_burst > 0) {
            --m_seek_burst;
            continue;   // fills the decoder after a seek; the port paces what it shows
        }
        int64_t delay = m_frame_duration - (clock.elapsed() - readAt);
        const int32_t s = m_speed;
        if (s > 0)
            delay /= s;
        else if (s < 0)
            delay *= -s;
        if (delay > 0) {
            // a stop or a command ends the sleep at once
            std::unique_lock<std::mutex> lock(m_wait_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(delay), [&] { return m_stop || m_wake_seq != seen; });
            seen = m_wake_seq;
        }
        qDebug("Local replay: duration=%lld, diff=%lld", static_cast<long long>(m_frame_duration),
               static_cast<long long>(delay));
    }
}

bool PlayerDevice::capture(const char *path)
{
    if (renderMode == 1)
        return m_d3d_cell && m_d3d_cell->capture(path);
    return m_gl_cell && m_gl_cell->capture(path);
}
