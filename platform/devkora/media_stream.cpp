#include "media_stream.h"

#include "record_storage.h"

#include "devkora_core.h"
#include "lan_session.h"
#include "link_encoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

#include <cerrno>
#include <cstring>

using namespace devkora::link;

namespace {

std::mutex g_registryMutex;   // guards g_registry
std::map<int64_t, std::shared_ptr<MediaStream>> g_registry;

// live views drop (up to the next key frame) beyond this; playback and downloads wait
constexpr int64_t kLiveQueueBytes = 8 * 1024 * 1024;
constexpr size_t kLiveQueueItems = 150;
constexpr int64_t kBlockingQueueBytes = 32 * 1024 * 1024;

} // namespace

MediaStream::MediaStream(Kind kind, int64_t handle, int64_t loginHandle, std::weak_ptr<LanSession> session)
    : m_kind(kind), m_handle(handle), m_login(loginHandle), m_session(std::move(session))
{
}

MediaStream::~MediaStream()
{
    stop();
    std::lock_guard<std::mutex> lock(m_recordMutex);
    closeRecordFile();   // a recording still open keeps what it holds under its own name
}

void MediaStream::add(const std::shared_ptr<MediaStream> &s)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry[s->handle()] = s;
}

std::shared_ptr<MediaStream> MediaStream::find(int64_t handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(handle);
    return it == g_registry.end() ? nullptr : it->second;
}

std::shared_ptr<MediaStream> MediaStream::take(int64_t handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(handle);
    if (it == g_registry.end())
        return nullptr;
    auto s = it->second;
    g_registry.erase(it);
    return s;
}

std::shared_ptr<MediaStream> MediaStream::findPlace(int64_t login, Kind kind, int channel1, int lens)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto &entry : g_registry) {
        const auto &s = entry.second;
        if (s->m_login == login && s->m_kind == kind && s->m_channel1 == channel1 && s->m_lens == lens)
            return s;
    }
    return nullptr;
}

std::shared_ptr<MediaStream> MediaStream::takePlace(int64_t login, Kind kind, int channel1, int lens)
{
    auto s = findPlace(login, kind, channel1, lens);
    return s ? take(s->handle()) : nullptr;
}

std::vector<std::shared_ptr<MediaStream>> MediaStream::takeAll(int64_t login)
{
    std::vector<std::shared_ptr<MediaStream>> out;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto it = g_registry.begin(); it != g_registry.end();) {
        if (login == 0 || it->second->m_login == login) {
            out.push_back(it->second);
            it = g_registry.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

int MediaStream::setDownload(const std::string &path, int64_t startMs, int64_t endMs)
{
    m_downloadPath = path;
    m_startMs = startMs;
    m_endMs = endMs;
    m_download = std::make_unique<Mp4Writer>();
    // created now, so a bad path fails the call; the codec is set with the stream header
    TV_VideoParams v{};
    strcpy(v.szCodec, "H264");
    TV_AudioParams a{};
    const int rc = m_download->open(path, v, a);
    if (rc < 0)
        m_download.reset();
    return rc;
}

int MediaStream::startRecord(const QString &folderOrFile, int fileSeconds)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (m_recordOn)
        return DVK_ERR_FAILED;
    const bool file = folderOrFile.endsWith(".mp4", Qt::CaseInsensitive);
    const QString folder = file ? QFileInfo(folderOrFile).absolutePath() : folderOrFile;
    // refused now rather than reported later: the caller shows the reason at once
    const QByteArray what = "stream " + QByteArray::number(qint64(m_handle)) + ": recording refused";
    if (const int rc = RecordStorage::checkFolder(folder, what.constData()))
        return rc;
    m_recordTarget = folderOrFile;
    m_recordSeconds = fileSeconds > 0 ? fileSeconds : 1800;
    m_recordOn = true;
    m_recorder.reset();
    return 0;
}

void MediaStream::stopRecord()
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_recordOn = false;
    closeRecordFile();
}

void MediaStream::closeRecordFile()
{
    if (!m_recorder)
        return;
    m_recorder->close();
    m_recorder.reset();
    // whole now: the file takes its listed name
    const QString part = m_recordPath + QStringLiteral(".part");
    if (!QFile::rename(part, m_recordPath))
        DevkoraCore::log(1, "stream %lld cannot name %s", static_cast<long long>(m_handle),
                         m_recordPath.toUtf8().constData());
    m_recordPath.clear();
}

bool MediaStream::recording() const
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_recordOn;
}

void MediaStream::start()
{
    auto self = shared_from_this();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_thread = std::thread([self] { self->run(); });
    m_threadId = m_thread.get_id();
}

void MediaStream::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_wake.notify_all();
    m_room.notify_all();
    // Stops can meet: the stopping caller and a reader whose stream ended, or the stream's
    // own callback. One joins the thread; another waits for that join to end, so after
    // any stop no callback runs (two joins of one thread hung the second for good).
    std::thread thread;
    {
        std::unique_lock<std::mutex> lock(m_threadMutex);
        if (std::this_thread::get_id() == m_threadId) {
            if (m_thread.joinable())
                m_thread.detach();   // called from our own callback: the thread ends after it
            return;
        }
        if (!m_thread.joinable()) {
            m_threadJoined.wait(lock, [&] { return !m_joining; });
            return;
        }
        thread = std::move(m_thread);
        m_joining = true;
    }
    thread.join();
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_joining = false;
    }
    m_threadJoined.notify_all();
}

void MediaStream::closeOnDevice()
{
    if (auto s = m_session.lock()) {
        const uint32_t id = m_deviceId;
        if (id) {
            s->removeStream(id);
            s->sendRequest(CommandKind::StreamClose, int(id), 0, -1, nullptr, [](const LinkAnswer &) {});
        }
    }
}

bool MediaStream::push(Item &&item, bool mayDrop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopped)
        return false;
    if (m_kind == Kind::Live && mayDrop) {
        const bool video = item.what == Item::Frame && item.dataType == 0;
        if (m_dropUntilKey && video && item.key)
            m_dropUntilKey = false;
        if (!m_dropUntilKey && (m_queuedBytes > kLiveQueueBytes || m_queue.size() > kLiveQueueItems)) {
            m_dropUntilKey = true;
            DevkoraCore::log(1, "stream %lld: the callback does not keep up; frames dropped up to the next key frame",
                             static_cast<long long>(m_handle));
        }
        if (m_dropUntilKey)
            return false;
    } else if (mayDrop) {
        // playback and downloads are not thinned: the device waits (TCP) instead
        m_room.wait(lock, [&] { return m_stopped || m_queuedBytes < kBlockingQueueBytes; });
        if (m_stopped)
            return false;
    }
    if (m_direct && m_kind == Kind::Live && item.what == Item::Frame && m_queue.empty() && !m_delivering) {
        m_delivering = true;
        lock.unlock();
        deliver(item);
        lock.lock();
        m_delivering = false;
        const bool more = !m_queue.empty();
        lock.unlock();
        if (more)
            m_wake.notify_one();
        return true;
    }
    m_queuedBytes += item.size;
    m_queue.push_back(std::move(item));
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void MediaStream::pushHeader(const QByteArray &header)
{
    Item item;
    item.what = Item::Header;
    item.bytes = header;
    item.size = header.size();
    push(std::move(item), false);
}

void MediaStream::pushFrame(const QByteArray &payload, const LinkMediaFrame &meta, int offset, int size)
{
    Item item;
    item.what = Item::Frame;
    item.dataType = meta.dataType;
    item.key = meta.keyFrame != 0;
    item.lens = meta.lens;
    item.timeMs = meta.timeMs;
    item.offset = offset;
    item.size = size;
    item.bytes = payload;
    push(std::move(item), true);
}

void MediaStream::pushEnd(int status)
{
    Item item;
    item.what = Item::End;
    item.status = status;
    push(std::move(item), false);
}

void MediaStream::run()
{
    pthread_setname_np(pthread_self(), "dvk-stream");
    Item item;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // a frame delivered on the pushing thread goes first: the items after it wait
            m_wake.wait(lock, [&] { return m_stopped || (!m_queue.empty() && !m_delivering); });
            if (m_stopped)
                break;
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= item.size;
            m_delivering = true;
        }
        m_room.notify_one();
        deliver(item);
        item.bytes.clear();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_delivering = false;
        }
    }
    // a download or recording stopped by the caller keeps what was written
    if (m_download) {
        m_download->close();
        m_download.reset();
    }
    stopRecord();
}

void MediaStream::deliver(Item &item)
{
    auto &core = DevkoraCore::instance();
    if (m_kind == Kind::Download) {
        deliverDownload(item);
        return;
    }
    const char *data = item.bytes.constData() + item.offset;
    if (item.what == Item::Header) {
        if (item.bytes.size() != int(sizeof(StreamHeader)))
            return;
        memcpy(&m_header, item.bytes.constData(), sizeof m_header);
        if (!m_hasHeader && m_kind == Kind::Live)   // the pane showing it leaves its stopped state
            core.postStatus(m_handle, DVK_EVENT_STREAM_STATUS, {}, false, m_session.lock());
        m_hasHeader = true;
        data = item.bytes.constData();
    }
    if (item.what == Item::End) {
        if (m_kind == Kind::Playback) {
            // the end of the recordings is answer 3002 with its status, never event 3
            auto session = m_session.lock();
            core.postAnswer(m_login, DVK_ANSWER_WORD(DVK_ANS_PLAYBACK_START, item.status), {}, false, session);
        }
        take(m_handle);
        stop();   // the stream has ended: its thread ends after this call
        return;
    }
    const int type = item.what == Item::Header ? int(DVK_DATA_STREAM_HEADER) : int(item.dataType);
    const int frameType = item.what == Item::Frame && item.dataType == 0 && item.key ? 1 : 0;
    if (m_kind == Kind::Live) {
        if (item.what == Item::Frame)
            recordFrame(item, data);
        DKV_FRAME_HEADER fh{};
        fh.iFrameType = frameType;
        fh.dTimeStamp = item.timeMs;
        fh.pUser = m_liveUser;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return;
        }
        if (m_liveCb)
            m_liveCb(m_handle, type, const_cast<char *>(data), item.size, &fh);
    } else {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return;
        }
        if (m_kind == Kind::Playback && item.what == Item::Frame)
            recordFrame(item, data);   // a recording of the playback keeps every frame
        if (m_keyOnly && item.what == Item::Frame && !(item.dataType == 0 && item.key))
            return;   // key frames only: no audio and no other pictures
        const int lens = m_lens >= 0 ? m_lens : item.lens;
        const int64_t login = m_login;
        const int channel1 = m_channel1;
        core.replaySlot.invoke([&](DVK_ReplayDataCallBack cb, void *user) {
            DKV_REPLAY_FRAME_HEADER rh{};
            rh.iFrameType = frameType;
            rh.dTimeStamp = item.timeMs;
            rh.pUser = user;
            rh.iReserved = channel1;   // several playbacks of one login tell apart by it
            rh.iLens = lens;
            cb(login, type, data, item.size, &rh);
        });
    }
}

void MediaStream::recordFrame(const Item &item, const char *data)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (!m_recordOn || !m_hasHeader)
        return;
    const int64_t t = int64_t(item.timeMs);
    const bool video = item.dataType == 0;
    if (video && item.key &&
        (!m_recorder || t - m_recordFileStart >= int64_t(m_recordSeconds) * 1000 || t < m_recordFileStart)) {
        const bool next = m_recorder != nullptr;
        closeRecordFile();
        QString path = m_recordTarget;
        const auto taken = [](const QString &p) { return QFileInfo::exists(p) || QFileInfo::exists(p + ".part"); };
        if (!path.endsWith(".mp4", Qt::CaseInsensitive) || next) {
            const QString folder = path.endsWith(".mp4", Qt::CaseInsensitive) ? QFileInfo(path).absolutePath() : path;
            path = QDir(folder).filePath(QDateTime::fromMSecsSinceEpoch(t).toString("yyyyMMddHHmmss") + ".mp4");
            for (int n = 1; taken(path) && n < 100; ++n)
                path = QDir(folder).filePath(QDateTime::fromMSecsSinceEpoch(t).toString("yyyyMMddHHmmss") +
                                             QString("(%1).mp4").arg(n));
        }
        m_recorder = std::make_unique<Mp4Writer>();
        // written under "<name>.part" until it is closed whole, so local playback skips it
        errno = 0;
        const int opened = m_recorder->open((path + ".part").toStdString(), m_header.video, m_header.audio);
        if (opened < 0) {
            const int error = errno;
            const int code = opened == Mp4Writer::ErrCodec ? DVK_ERR_WRITE_FAILED : RecordStorage::codeOf(error);
            DevkoraCore::log(1, "stream %lld: cannot create the recording file %s (%s); recording stopped",
                             static_cast<long long>(m_handle), path.toUtf8().constData(),
                             opened == Mp4Writer::ErrCodec ? "unknown codec" : strerror(error));
            m_recorder.reset();
            m_recordOn = false;
            reportRecordStop(code);
            return;
        }
        m_recordPath = path;
        m_recordFileStart = t;
    }
    if (!m_recorder)
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    const int rc = video ? m_recorder->writeVideo(p, item.size, t, item.key) : m_recorder->writeAudio(p, item.size, t);
    if (rc == Mp4Writer::ErrNoParameterSets) {
        // the file waits for a key frame that carries its parameter sets
        DevkoraCore::log(2, "stream %lld: a key frame without parameter sets is not recorded",
                         static_cast<long long>(m_handle));
        return;
    }
    if (rc < 0) {
        // a full disk: the file keeps what was written and the recording ends
        const int error = m_recorder->lastError();
        const int code = error ? RecordStorage::codeOf(error) : DVK_ERR_WRITE_FAILED;
        DevkoraCore::log(1, "stream %lld: writing the recording %s failed (%s); recording stopped",
                         static_cast<long long>(m_handle), m_recorder->path().c_str(),
                         error ? strerror(error) : "the writer refused the frame");
        closeRecordFile();
        m_recordOn = false;
        reportRecordStop(code);
    }
}

void MediaStream::reportRecordStop(int code)
{
    // the caller learns it from an event: the pane shows the reason and clears its badge
    DevkoraCore::instance().postStatus(m_handle, DVK_EVENT_RECORD_STOPPED, RecordStorage::stopText(code), true,
                                       m_session.lock());
}

void MediaStream::deliverDownload(Item &item)
{
    if (m_done || !m_download)
        return;
    if (item.what == Item::Header) {
        if (item.bytes.size() == int(sizeof(StreamHeader)) && !m_hasHeader) {
            memcpy(&m_header, item.bytes.constData(), sizeof m_header);
            m_hasHeader = true;
            // reopen with the media the device announced (nothing was written yet)
            m_download->close();
            ::remove(m_downloadPath.c_str());
            if (m_download->open(m_downloadPath, m_header.video, m_header.audio) < 0) {
                finishDownload(DVK_ERR_FAILED);
                return;
            }
        }
        return;
    }
    if (item.what == Item::End) {
        finishDownload(item.status);
        return;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(item.bytes.constData() + item.offset);
    const int64_t t = int64_t(item.timeMs);
    const int rc = item.dataType == 0 ? m_download->writeVideo(p, item.size, t, item.key)
                                      : m_download->writeAudio(p, item.size, t);
    if (rc == Mp4Writer::ErrNoParameterSets) {
        // the file waits for a key frame that carries its parameter sets
        DevkoraCore::log(2, "download %lld: a key frame without parameter sets is not written",
                         static_cast<long long>(m_handle));
        return;
    }
    if (rc < 0) {
        DevkoraCore::log(1, "download %lld: writing %s failed (%d)", static_cast<long long>(m_handle),
                         m_downloadPath.c_str(), rc);
        finishDownload(DVK_ERR_FAILED);
        return;
    }
    if (item.dataType != 0)
        return;
    m_lastFrameMs = t;
    const int64_t span = std::max<int64_t>(1, m_endMs - m_startMs);
    const int percent = int(std::max<int64_t>(0, std::min<int64_t>(99, (t - m_startMs) * 100 / span)));
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        const int64_t midnight = QDateTime::fromMSecsSinceEpoch(m_startMs).date().startOfDay().toMSecsSinceEpoch();
        const QByteArray text = "<RESPONSE_PARAM DownloadPos=\"" + QByteArray::number(percent) + "\" Timestamp=\"" +
                                QByteArray::number(qint64(t - midnight)) + "\"/>";
        DevkoraCore::instance().postStatus(m_login, DVK_EVENT_DOWNLOAD_PROGRESS, text, true, m_session.lock());
    }
}

void MediaStream::finishDownload(int status)
{
    if (m_done)
        return;
    m_done = true;
    auto &core = DevkoraCore::instance();
    auto session = m_session.lock();
    const bool wroteAny = m_download && m_download->durationMs() > 0;
    const int closeRc = m_download ? m_download->close() : 0;
    m_download.reset();
    if (status == DVK_ERR_RECORD_END && closeRc < 0)
        status = DVK_ERR_FAILED;
    if (!wroteAny && status != DVK_ERR_FAILED)
        ::remove(m_downloadPath.c_str());   // an empty file is of no use
    if (status == DVK_ERR_RECORD_END) {
        const int64_t midnight = QDateTime::fromMSecsSinceEpoch(m_startMs).date().startOfDay().toMSecsSinceEpoch();
        const QByteArray text = "<RESPONSE_PARAM DownloadPos=\"100\" Timestamp=\"" +
                                QByteArray::number(qint64(m_lastFrameMs - midnight)) + "\"/>";
        core.postStatus(m_login, DVK_EVENT_DOWNLOAD_PROGRESS, text, true, session);
    }
    core.postAnswer(m_login, DVK_ANSWER_WORD(DVK_ANS_DOWNLOAD_RESULT, status), {}, false, session);
    core.postStatus(m_login, DVK_EVENT_DOWNLOAD_ENDED, {}, false, session);
    if (status != DVK_ERR_RECORD_END && status != DVK_ERR_NO_RECORD)
        closeOnDevice();   // a failed download stops the device's sending
    take(m_handle);
    stop();
}
