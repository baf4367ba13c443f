// Local record files: the PC's own recordings read frame by frame through the device SDK
// and handed to the replay data path exactly like a device playback.

#include "devkora_impl.h"

#include "opengl_render2.h"
#include "play_management.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// The description of an open local file (PlayerDevice::m_file_info) holds the SDK's
// parameter records whole.
static_assert(sizeof(TV_VideoParams) == sizeof(LocalMediaInfo::video), "video parameters");
static_assert(sizeof(TV_AudioParams) == sizeof(LocalMediaInfo::audio), "audio parameters");
static_assert(sizeof(StreamHeader) == 1360, "StreamHeader");

} // namespace

int DevkoraImpl::feedLocal(int64_t handle, int dataType, const char *data, int length, DKV_REPLAY_FRAME_HEADER *header)
{
    if (m_localFrameSink)
        return m_localFrameSink(handle, dataType, data, length, header);
    return ReplayData_CB(handle, dataType, data, length, header);
}

// A file opened on a worker thread; whoever comes second (the taker or the opener of an
// abandoned file) closes or takes the handle.
struct DevkoraImpl::PreparedFile {
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false;
    bool abandoned = false;
    bool read = false;   // a file played before: its position is anywhere
    int64_t handle = 0;
    TV_VideoParams video;
    TV_AudioParams audio;
};

void DevkoraImpl::abandon(const PreparedFilePtr &file)
{
    std::lock_guard<std::mutex> lock(file->mutex);
    file->abandoned = true;
    if (file->done && file->handle > 0)
        DVK_Loc_CloseFile(file->handle);
    file->handle = 0;
}

void DevkoraImpl::prepareLocalFiles(const PlayerDevice *device, const std::vector<std::string> &paths)
{
    if (!device)
        return;
    std::vector<PreparedFilePtr> opens, leaving;
    std::vector<std::string> openPaths;
    {
        std::lock_guard<std::mutex> lock(m_preparedMutex);
        std::map<std::string, PreparedFilePtr> &mine = m_prepared[device];
        for (auto it = mine.begin(); it != mine.end();) {
            if (std::find(paths.begin(), paths.end(), it->first) == paths.end()) {
                leaving.push_back(it->second);
                it = mine.erase(it);
            } else {
                ++it;
            }
        }
        for (const std::string &path : paths) {
            if (path.empty() || mine.count(path))
                continue;
            auto file = std::make_shared<PreparedFile>();
            mine.emplace(path, file);
            opens.push_back(file);
            openPaths.push_back(path);
        }
    }
    for (const PreparedFilePtr &file : leaving)
        abandon(file);
    for (size_t i = 0; i < opens.size(); ++i) {
        const PreparedFilePtr file = opens[i];
        const std::string path = openPaths[i];
        QThreadPool::globalInstance()->start(QRunnable::create([file, path] {
            TV_VideoParams video;
            TV_AudioParams audio;
            std::memset(&video, 0, sizeof video);
            std::memset(&audio, 0, sizeof audio);
            const int64_t handle = DVK_Loc_OpenFile(path.c_str(), &video, &audio);
            std::lock_guard<std::mutex> lock(file->mutex);
            file->done = true;
            if (file->abandoned) {
                if (handle > 0)
                    DVK_Loc_CloseFile(handle);
            } else {
                file->handle = handle;
                file->video = video;
                file->audio = audio;
            }
            file->opened.notify_all();
        }));
    }
}

void DevkoraImpl::dropPreparedLocalFiles(const PlayerDevice *device)
{
    std::map<std::string, PreparedFilePtr> mine;
    {
        std::lock_guard<std::mutex> lock(m_preparedMutex);
        auto it = m_prepared.find(device);
        if (it == m_prepared.end())
            return;
        mine.swap(it->second);
        m_prepared.erase(it);
    }
    for (const auto &entry : mine)
        abandon(entry.second);
}

bool DevkoraImpl::keepPlayedFile(const PlayerDevice *device, const std::string &path, int64_t handle,
                                 const LocalMediaInfo &info)
{
    if (path.empty() || handle <= 0)
        return false;
    auto file = std::make_shared<PreparedFile>();
    file->done = true;
    file->read = true;
    file->handle = handle;
    std::memcpy(&file->video, info.video, sizeof file->video);
    std::memcpy(&file->audio, info.audio, sizeof file->audio);
    PreparedFilePtr replaced;
    {
        std::lock_guard<std::mutex> lock(m_preparedMutex);
        PreparedFilePtr &slot = m_prepared[device][path];
        replaced = std::move(slot);
        slot = file;
    }
    if (replaced)
        abandon(replaced);
    return true;
}

DevkoraImpl::PreparedFilePtr DevkoraImpl::takePreparedFile(const PlayerDevice *device, const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_preparedMutex);
    auto mine = m_prepared.find(device);
    if (mine == m_prepared.end())
        return nullptr;
    auto it = mine->second.find(path);
    if (it == mine->second.end())
        return nullptr;
    PreparedFilePtr file = it->second;
    mine->second.erase(it);
    return file;
}

int DevkoraImpl::openLocalFile(PlayerDevicePtr device, const char *path, int startSeconds)
{
    if (!device || !path)
        return -1;
    TV_VideoParams video;
    TV_AudioParams audio;
    std::memset(&video, 0, sizeof video);
    std::memset(&audio, 0, sizeof audio);
    int64_t handle = 0;
    bool read = false;
    if (const PreparedFilePtr prepared = takePreparedFile(device.get(), path)) {
        // opened ahead: at most the rest of that open is waited for
        std::unique_lock<std::mutex> lock(prepared->mutex);
        prepared->opened.wait(lock, [&] { return prepared->done; });
        handle = prepared->handle;
        prepared->handle = 0;
        video = prepared->video;
        audio = prepared->audio;
        read = prepared->read;
    }
    // not prepared, or it could not be opened then: now (a file may have come meanwhile)
    if (handle <= 0)
        handle = DVK_Loc_OpenFile(path, &video, &audio);
    if (handle <= 0)
        return -1;
    // positioned while no one else knows the handle: the replay thread's first read is there
    if ((startSeconds > 0 || (read && startSeconds <= 0)) && DVK_Loc_SeekFile(handle, std::max(0, startSeconds)) != 0) {
        DVK_Loc_CloseFile(handle);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(device->fileMutex);
        // the next file of a day replaces the one that ended: close that one, not leak it
        if (device->m_file_handle != 0 && device->m_file_handle != handle) {
            eraseStream(device->m_file_handle);
            // kept open among the prepared files: a seek back into it costs no open
            if (!keepPlayedFile(device.get(), device->m_local_file, device->m_file_handle, device->m_file_info))
                DVK_Loc_CloseFile(device->m_file_handle);
            // The port may go on with the new file (same stream header): the old file's
            // frames still queued in it are dropped, as after a seek. Under the file lock, so
            // no frame of the old file is handed to the port after this.
            if (device->m_play_port > 0) {
                PlayManagement::instance()->clearSlowPlayQueue(int(device->m_play_port));
                MVR_ResetBuffer(int(device->m_play_port));
                if (device->glRender)
                    device->glRender->dropPictureBeforeSeek();
            }
        }
        device->m_file_handle = handle;
        device->m_local_file = path;
        device->m_stop = false;
        device->endNotified = 0;
    }
    setStreamDevice(handle, device);
    device->m_replay_active = 1;
    device->streamHandle = handle;
    device->m_play_state = 0;

    const bool hasVideo = video.szCodec[0] != 0;
    const bool hasAudio = audio.szCodec[0] != 0;
    LocalMediaInfo info;
    std::memset(&info, 0, sizeof info);
    qstrncpy(info.devId, device->m_dev_id.toUtf8().constData(), sizeof info.devId);
    qstrncpy(info.path, path, sizeof info.path);
    info.hasVideo = hasVideo;
    info.hasAudio = hasAudio;
    std::memcpy(info.video, &video, sizeof info.video);
    std::memcpy(info.audio, &audio, sizeof info.audio);
    device->m_file_info = info;

    StreamHeader header;
    std::memset(&header, 0, sizeof header);
    header.sHasVideo = hasVideo;
    header.sHasAudio = hasAudio;
    header.video = video;
    header.audio = audio;
    const int rc = feedLocal(handle, DVK_DATA_STREAM_HEADER, reinterpret_cast<const char *>(&header), int(sizeof header),
                             nullptr);
    return rc != 0 ? rc : 0;
}

int DevkoraImpl::readLocalFileFrame(PlayerDevicePtr device)
{
    return device ? readLocalFileFrame(*device) : -1;
}

int DevkoraImpl::readLocalFileFrame(PlayerDevice &player)
{
    PlayerDevice *device = &player;
    std::lock_guard<std::mutex> lock(device->fileMutex);
    if (device->m_file_handle == 0)
        return -1;   // closed meanwhile
    if (device->resetPending && device->m_speed == 0) {
        device->resetPending = 0;
        DVK_Loc_ResetFile(device->m_file_handle);
    }
    int kind = 0, size = 0, key = 0;
    char *data = nullptr;
    int64_t first = 0, second = 0;
    const int rc = DVK_Loc_ReadFrame(device->m_file_handle, &kind, &data, &size, &first, &second, &key);
    if (rc != 0)
        return rc;
    device->frameKeyFlag = key;
    device->frameKind = kind;
    device->frameOffset = second;
    device->frameTime = first;
    DKV_REPLAY_FRAME_HEADER header;
    std::memset(&header, 0, sizeof header);
    header.iFrameType = key;
    header.dTimeStamp = double(uint64_t(first));
    const int type = kind == 0 ? DVK_DATA_AUDIO : DVK_DATA_VIDEO;
    if (device->m_speed > 4) {
        // fast forward decodes key frames only; the reader is reset before normal speed
        if (key != 0)
            feedLocal(device->m_file_handle, type, data, size, &header);
        device->resetPending = 1;
    } else {
        feedLocal(device->m_file_handle, type, data, size, &header);
    }
    DVK_FreeBuffer(data);
    return 1;
}

int DevkoraImpl::seekLocalFile(PlayerDevicePtr device, int position)
{
    if (!device)
        return -1;
    std::lock_guard<std::mutex> lock(device->fileMutex);
    const int rc = device->m_file_handle ? DVK_Loc_SeekFile(device->m_file_handle, position) : -1;
    // pictures from before the seek would be shown first: the port drops what it holds, and
    // the cell the picture it has not drawn yet
    if (rc == 0 && device->m_play_port > 0) {
        PlayManagement::instance()->clearSlowPlayQueue(int(device->m_play_port));
        MVR_ResetBuffer(int(device->m_play_port));
        if (device->glRender)
            device->glRender->dropPictureBeforeSeek();
    }
    return rc;
}

int DevkoraImpl::getLocalFilePlayPos(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    std::lock_guard<std::mutex> lock(device->fileMutex);
    return device->m_file_handle ? DVK_Loc_GetFilePlayPos(device->m_file_handle) : -1;
}

int DevkoraImpl::closeLocalFile(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    device->m_play_state = 7;
    // a frame waiting for room in the decoder gives up once replay is no longer active
    device->m_replay_active = 0;
    std::lock_guard<std::mutex> lock(device->fileMutex);
    if (device->m_file_handle != 0)
        eraseStream(device->m_file_handle);
    if (device->m_play_port != -1) {
        PlayManagement::instance()->stop(int(device->m_play_port));
        erasePort(device->m_play_port);
        device->m_play_port = -1;
    }
    device->audioHeader = AudioMediaHeader{};
    device->videoHeader = VideoMediaHeader{};
    device->headerFlags = 0;
    device->stopSound();
    device->m_replay_active = 0;
    device->endNotified = 0;
    if (device->m_file_handle != 0)
        DVK_Loc_CloseFile(device->m_file_handle);
    device->m_file_handle = 0;
    return 0;
}
