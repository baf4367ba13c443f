// What a crafted PC recording costs and where its times lead, for the file named on the
// command line, in the order a player calls them: DVK_Loc_OpenFile, the first
// DVK_Loc_ReadFrame, DVK_Loc_SeekFile(0) and a read, DVK_Loc_ResetFile and a read, and
// DVK_Loc_GetFileRecordTime; each call's time and the peak resident size above the start
// while it ran (the peak is restarted before each), and the whole. Then, when the file opens,
// what DVK_Loc_SeekFile(5) and DVK_Loc_SeekFile(100000) answer and the times of the first and
// the last frame of a read through (at most 100,000 frames) after DVK_Loc_SeekFile(0), and
// from a new open. Seconds given after the file are seeked to in turn, each followed by a read.

#include "devkora.h"
#include "proc_status.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Call {
    double seconds = 0;
    long peakMb = 0;
};

long g_startKb = 0;
Call g_whole;

// one call, timed, with the peak it reached above the process's size before it
template <typename F>
Call timed(F &&f)
{
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const auto t0 = std::chrono::steady_clock::now();
    f();
    Call c;
    c.seconds = since(t0);
    c.peakMb = (statusKb("VmHWM:") - g_startKb) / 1024;
    g_whole.seconds += c.seconds;
    g_whole.peakMb = std::max(g_whole.peakMb, c.peakMb);
    return c;
}

int readOne(int64_t h, int64_t *t)
{
    int kind, size, key;
    char *data = nullptr;
    int64_t d = 0;
    const int rc = DVK_Loc_ReadFrame(h, &kind, &data, &size, t, &d, &key);
    if (rc == 0)
        DVK_FreeBuffer(data);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.mp4 [SECONDS...]\n", argv[0]);
        return 2;
    }
    const char *path = argv[1];
    av_log_set_level(AV_LOG_QUIET);
    DVK_Init();
    g_startKb = statusKb("VmRSS:");
    const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
    TV_VideoParams video;
    TV_AudioParams audio;
    int64_t h = 0;
    int error = 0;
    const Call open = timed([&] {
        h = DVK_Loc_OpenFile(path, &video, &audio);
        error = h > 0 ? 0 : DVK_GetLastError();
    });
    std::printf("%s\n  open %.2f s, %ld MB: %s %d\n", name, open.seconds, open.peakMb, h > 0 ? "ok" : "refused", error);
    if (h > 0) {
        int rc = 0;
        int64_t t = -1;
        Call c = timed([&] { rc = readOne(h, &t); });
        std::printf("  first read %.2f s, %ld MB: %d, frame at %lld ms\n", c.seconds, c.peakMb, rc,
                    static_cast<long long>(t));
        int seek = 0;
        c = timed([&] {
            seek = DVK_Loc_SeekFile(h, 0);
            rc = readOne(h, &t);
        });
        std::printf("  SeekFile(0) and a read %.2f s, %ld MB: %d, %d, frame at %lld ms\n", c.seconds, c.peakMb, seek,
                    rc, static_cast<long long>(t));
        int reset = 0;
        c = timed([&] {
            reset = DVK_Loc_ResetFile(h);
            rc = readOne(h, &t);
        });
        std::printf("  ResetFile and a read %.2f s, %ld MB: %d, %d, frame at %lld ms\n", c.seconds, c.peakMb, reset, rc,
                    static_cast<long long>(t));
    }
    int seconds = 0;
    const Call length = timed([&] { seconds = DVK_Loc_GetFileRecordTime(path); });
    std::printf("  record time %.2f s, %ld MB: %d\n", length.seconds, length.peakMb, seconds);
    std::printf("  whole %.2f s, peak %ld MB\n", g_whole.seconds, g_whole.peakMb);
    if (h > 0) {
        const int seek5 = DVK_Loc_SeekFile(h, 5);
        const int seekFar = DVK_Loc_SeekFile(h, 100000);
        DVK_Loc_SeekFile(h, 0);
        int64_t t = 0, first = -1, last = -1;
        int frames = 0;
        while (frames < 100000 && readOne(h, &t) == 0) {
            if (frames++ == 0)
                first = t;
            last = t;
        }
        std::printf("  SeekFile(5) %d, SeekFile(100000) %d; after SeekFile(0) %d frames from %lld to %lld ms\n", seek5,
                    seekFar, frames, static_cast<long long>(first), static_cast<long long>(last));
        DVK_Loc_CloseFile(h);
        // and from a new open, without a seek
        h = DVK_Loc_OpenFile(path, &video, &audio);
        frames = 0;
        while (h > 0 && frames < 100000 && readOne(h, &t) == 0) {
            if (frames++ == 0)
                first = t;
            last = t;
        }
        std::printf("  from the open %d frames from %lld to %lld ms\n", frames, static_cast<long long>(first),
                    static_cast<long long>(last));
        for (int i = 2; h > 0 && i < argc; ++i) {
            const int seek = DVK_Loc_SeekFile(h, std::atoi(argv[i]));
            const int rc = seek == 0 ? readOne(h, &t) : -1;
            std::printf("  SeekFile(%s) %d, then a frame at %lld ms\n", argv[i], seek,
                        rc == 0 ? static_cast<long long>(t) : -1LL);
        }
        if (h > 0)
            DVK_Loc_CloseFile(h);
    }
    DVK_Cleanup();
    return 0;
}
