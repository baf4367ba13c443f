// What a crafted PC recording costs before it is played, and where its times lead: for the
// file named on the command line, the time of DVK_Loc_OpenFile and of
// DVK_Loc_GetFileRecordTime, the process's peak resident size (getrusage; run one file per
// process so the peak is that file's), and, when the file opens, what DVK_Loc_SeekFile(5) and
// DVK_Loc_SeekFile(0) answer and take, the play position after one frame, and what
// DVK_Loc_ResetFile answers and takes then.

#include "devkora.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.mp4\n", argv[0]);
        return 2;
    }
    const char *path = argv[1];
    av_log_set_level(AV_LOG_QUIET);
    DVK_Init();
    const long startMb = peakMb();
    auto t0 = std::chrono::steady_clock::now();
    TV_VideoParams video;
    TV_AudioParams audio;
    const int64_t h = DVK_Loc_OpenFile(path, &video, &audio);
    const int openError = h > 0 ? 0 : DVK_GetLastError();
    const double openS = since(t0);
    t0 = std::chrono::steady_clock::now();
    const int seconds = DVK_Loc_GetFileRecordTime(path);
    const double lengthS = since(t0);
    const char *name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
    std::printf("%s: open %.2f s (%s, error %d), record time %.2f s (%d), peak %ld MB (%ld at start)", name, openS,
                h > 0 ? "ok" : "refused", openError, lengthS, seconds, peakMb(), startMb);
    if (h > 0) {
        t0 = std::chrono::steady_clock::now();
        const int seek5 = DVK_Loc_SeekFile(h, 5);
        const double seek5S = since(t0);
        t0 = std::chrono::steady_clock::now();
        const int seek = DVK_Loc_SeekFile(h, 0);
        const double seekS = since(t0);
        int kind, size, key;
        char *data = nullptr;
        int64_t t = 0, d = 0;
        const int read = DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key);
        if (read == 0)
            DVK_FreeBuffer(data);
        const int position = DVK_Loc_GetFilePlayPos(h);
        t0 = std::chrono::steady_clock::now();
        const int reset = DVK_Loc_ResetFile(h);
        const double resetS = since(t0);
        std::printf(", SeekFile(5) %d in %.2f s, SeekFile(0) %d in %.2f s, frame at %lld ms, position %d s, "
                    "ResetFile %d in %.2f s", seek5, seek5S, seek, seekS, static_cast<long long>(t), position, reset,
                    resetS);
        DVK_Loc_CloseFile(h);
    }
    std::printf("\n");
    DVK_Cleanup();
    return 0;
}
