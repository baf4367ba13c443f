// The process-wide TV_ calls: one file at a time. The export worker calls create and
// write on its reader's thread and close on its own, so the state has a lock.

#include "torvane.h"

#include "mp4_writer.h"

#include <mutex>

namespace {

std::mutex g_mutex;   // guards g_writer
Mp4Writer g_writer;

} // namespace

extern "C" {

int TV_CreateMp4File(const char *path, TV_VideoParams video, TV_AudioParams audio)
{
    if (!path || !*path)
        return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_writer.close();
    const int rc = g_writer.open(path, video, audio);
    return rc < 0 ? rc : 0;
}

int TV_WriteMp4Frame(const char *data, int length, int video, int64_t timeMs, int keyFrame)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_writer.isOpen())
        return -5;
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    const int rc = video ? g_writer.writeVideo(p, length, timeMs, keyFrame != 0)
                         : g_writer.writeAudio(p, length, timeMs);
    return rc >= 0 ? 1 : rc;
}

void TV_CloseMp4File(void)
{
    TV_CloseMp4FileResult();
}

int TV_CloseMp4FileResult(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_writer.close();
}

} // extern "C"
