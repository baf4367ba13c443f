// What one PC recording costs to open, read through and measure: for each file named on the
// command line, the time and the peak resident size above the start of DVK_Loc_OpenFile, of
// reading every frame, and of DVK_Loc_GetFileRecordTime, each measured alone (the peak is
// reset before each step through /proc/self/clear_refs). Reading stops after 60 s, or is
// left out with --no-read (a single read of a crafted file may take minutes).

#include "devkora.h"
#include "proc_status.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Step {
    double seconds = 0;
    long peakMb = 0;   // above the resident size at its start
};

template <typename F>
Step measure(F &&f)
{
    { std::ofstream("/proc/self/clear_refs") << "5"; }   // the peak restarts from now
    const long start = statusKb("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    f();
    Step s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.peakMb = (statusKb("VmHWM:") - start) / 1024;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const bool noRead = argc > 1 && std::strcmp(argv[1], "--no-read") == 0;
    if (argc < 2 + noRead) {
        std::fprintf(stderr, "usage: %s [--no-read] FILE.mp4...\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);   // a crafted file's complaint per packet would be timed too
    DVK_Init();
    std::printf("%-40s %14s %18s %14s %20s\n", "file", "open s / MB", "read s / MB (frames)", "length s / MB",
                "results");
    for (int i = 1 + noRead; i < argc; ++i) {
        const char *path = argv[i];
        int64_t h = 0;
        int error = 0;
        TV_VideoParams video;
        TV_AudioParams audio;
        const Step open = measure([&] {
            h = DVK_Loc_OpenFile(path, &video, &audio);
            error = h > 0 ? 0 : DVK_GetLastError();
        });
        int frames = 0;
        const Step read = measure([&] {
            int kind, size, key;
            char *data;
            int64_t t, d;
            const auto t0 = std::chrono::steady_clock::now();
            while (h > 0 && !noRead && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60) &&
                   DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
                ++frames;
                DVK_FreeBuffer(data);
            }
            if (h > 0)
                DVK_Loc_CloseFile(h);
        });
        int seconds = 0;
        const Step length = measure([&] { seconds = DVK_Loc_GetFileRecordTime(path); });
        const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
        std::printf("%-40s %6.2f / %5ld %7.2f / %5ld (%d) %6.2f / %5ld   open %s (error %d), length %d\n", name,
                    open.seconds, open.peakMb, read.seconds, read.peakMb, frames, length.seconds, length.peakMb,
                    h > 0 ? "ok" : "refused", error, seconds);
        std::fflush(stdout);
    }
    std::printf("process peak %ld MB\n", statusKb("VmHWM:") / 1024);
    DVK_Cleanup();
    return 0;
}
