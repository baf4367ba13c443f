// What a day's listing of PC recordings costs: DVK_Loc_GetFileRecordTime on every file, beside
// libavformat alone on the same files (avformat_open_input + avformat_find_stream_info), from
// disk (the files' pages evicted first) and from the page cache. Each side prints the bytes it
// read from disk (read_bytes of /proc/self/io), its wall time and its peak resident size above
// its start. DVK_Loc_OpenFile, as playing a file opens it, is measured the same way.
//
// The files are made once in DIR by the SDK's own recorder (DVK_Loc_StartRecordFile): one
// ten-minute 1080p25 H.264 + AAC file (a fragment a second, some 150 MB), copied to the
// count asked for, and one 60-minute file; later runs reuse them.
//
//   bench_local_listing DIR [files=40]

#include "devkora.h"
#include "proc_status.h"
#include "media_fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vantora::test;

namespace {

long long readBytes()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value)
        if (key == "read_bytes:")
            return value;
    return -1;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Records `minutes` of 1080p25 H.264 with G.711 sound (stored as AAC) through the SDK's
// recorder into folder; the path of the file it made, or empty.
std::string record(const media::EncodedVideo &ev, const std::vector<uint8_t> &g711, const std::string &folder,
                   int minutes)
{
    StreamHeader header{};
    header.sHasVideo = 1;
    std::strcpy(header.video.szCodec, "H264");
    header.video.iWidth = ev.width;
    header.video.iHeight = ev.height;
    header.video.iFrameRate = 25;
    header.sHasAudio = 1;
    std::strcpy(header.audio.szCodec, "G711U");
    header.audio.iSampleRate = 8000;
    header.audio.iBitsPerSample = 16;
    header.audio.iChannels = 1;
    ::mkdir(folder.c_str(), 0755);
    const int64_t r = DVK_Loc_StartRecordFile(&header, folder.c_str(), 7200, -1, 0, nullptr, nullptr);
    if (!r)
        return {};
    const int frames = minutes * 60 * 25;
    for (int i = 0; i < frames; ++i) {
        const size_t k = size_t(i % 250);
        const double t = 1765000000000.0 + i * 40.0;
        DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(ev.frames[k].data()), int(ev.frames[k].size()), 1,
                                  ev.keyFrames[k] ? 1 : 0, t);
        DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(g711.data() + k * 320), 320, 0, 0, t);
    }
    DVK_Loc_StopRecordFile(r);
    // the recorder names the file after the local time of its first frame
    std::string made;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::strstr(e->d_name, "-av-0.mp4") && !std::strstr(e->d_name, ".part"))
                made = folder + "/" + e->d_name;
        ::closedir(d);
    }
    return made;
}

bool copyFile(const std::string &from, const std::string &to)
{
    const std::string cmd = "cp '" + from + "' '" + to + "'";
    return std::system(cmd.c_str()) == 0;
}

// Writes the files back and drops their pages; the share of their pages still cached after.
double evict(const std::vector<std::string> &files)
{
    long long pages = 0, resident = 0;
    const long page = sysconf(_SC_PAGESIZE);
    for (const std::string &f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                const size_t n = size_t((st.st_size + page - 1) / page);
                std::vector<unsigned char> in(n);
                if (::mincore(map, size_t(st.st_size), in.data()) == 0)
                    for (unsigned char c : in)
                        resident += c & 1;
                pages += (long long)n;
                ::munmap(map, size_t(st.st_size));
            }
        }
        ::close(fd);
    }
    return pages ? 100.0 * double(resident) / double(pages) : 0;
}

struct Pass {
    double seconds = 0;
    long long bytes = 0;
    long peakMb = 0;
    int failed = 0;
    long long lengthSum = 0;   // seconds over all files
};

Pass run(const std::vector<std::string> &files, const std::function<int(const std::string &)> &length)
{
    { std::ofstream("/proc/self/clear_refs") << "5"; }   // the peak restarts from now
    const long rss = statusKb("VmRSS:");
    const long long bytes = readBytes();
    const auto t0 = std::chrono::steady_clock::now();
    Pass p;
    for (const std::string &f : files) {
        const int s = length(f);
        if (s < 0)
            ++p.failed;
        else
            p.lengthSum += s;
    }
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    p.bytes = readBytes() - bytes;
    p.peakMb = (statusKb("VmHWM:") - rss) / 1024;
    return p;
}

int sdkLength(const std::string &path) { return DVK_Loc_GetFileRecordTime(path.c_str()); }

// what playing a file costs before its first frame: its length counts 0
int sdkOpen(const std::string &path)
{
    TV_VideoParams video;
    TV_AudioParams audio;
    const int64_t h = DVK_Loc_OpenFile(path.c_str(), &video, &audio);
    if (h <= 0)
        return -1;
    DVK_Loc_CloseFile(h);
    return 0;
}

// libavformat alone, as a plain player opens a file
int avLength(const std::string &path)
{
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int seconds = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->duration != AV_NOPTS_VALUE)
        seconds = int((fmt->duration + AV_TIME_BASE / 2) / AV_TIME_BASE);
    avformat_close_input(&fmt);
    return seconds;
}

void report(const char *what, const std::vector<std::string> &files)
{
    struct Side {
        const char *name;
        int (*length)(const std::string &);
    };
    const Side sides[] = {{"DVK_Loc_GetFileRecordTime", sdkLength},
                          {"libavformat open + find_stream_info", avLength},
                          {"DVK_Loc_OpenFile (to play)", sdkOpen}};
    std::printf("%s: %zu files\n", what, files.size());
    std::printf("  %-36s %5s %10s %9s %8s %8s %10s\n", "", "", "read MB", "s", "ms/file", "peak MB", "length s");
    for (const Side &side : sides) {
        const double left = evict(files);
        const Pass cold = run(files, side.length);
        // warm: the median of three passes over what the cold one left cached
        std::vector<Pass> warm;
        for (int i = 0; i < 3; ++i)
            warm.push_back(run(files, side.length));
        std::sort(warm.begin(), warm.end(), [](const Pass &a, const Pass &b) { return a.seconds < b.seconds; });
        const auto line = [&](const char *kind, const Pass &p) {
            std::printf("  %-36s %5s %10.1f %9.2f %8.1f %8ld %10lld%s\n", side.name, kind, double(p.bytes) / 1e6,
                        p.seconds, 1000 * p.seconds / double(files.size()), p.peakMb, p.lengthSum,
                        p.failed ? " (some failed)" : "");
        };
        std::printf("  (%.2f %% of the pages cached after eviction)\n", left);
        line("cold", cold);
        line("warm", warm[1]);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [files=40]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    av_log_set_level(AV_LOG_QUIET);
    DVK_Init();
    ::mkdir(dir.c_str(), 0755);
    const std::string ten = dir + "/ten.mp4", sixty = dir + "/sixty.mp4";
    if (!exists(ten) || !exists(sixty)) {
        media::VideoOptions vo;
        vo.width = 1920;
        vo.height = 1080;
        vo.frames = 250;   // 10 s, repeated
        vo.gop = 25;       // a key frame, so a fragment, a second
        vo.bitRate = 2000000;
        vo.detailed = true;
        std::string error;
        const media::EncodedVideo ev = media::makeVideo(vo, &error);
        if (!ev.ok()) {
            std::fprintf(stderr, "no encoder: %s\n", error.c_str());
            return 1;
        }
        const auto g711 = media::makeG711u(media::makeTone(8000, 1, 440, 10.5));
        for (const auto &[path, minutes] : {std::pair<std::string, int>{ten, 10}, {sixty, 60}}) {
            const std::string folder = path + ".d";
            const std::string made = record(ev, g711, folder, minutes);
            if (made.empty() || std::rename(made.c_str(), path.c_str()) != 0) {
                std::fprintf(stderr, "the recorder made no file in %s\n", folder.c_str());
                return 1;
            }
            ::rmdir(folder.c_str());
        }
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%02d%02d00-av-0.mp4", i / 6, i % 6 * 10);
        const std::string f = dir + name;
        if (!exists(f) && !copyFile(ten, f))
            return 1;
        files.push_back(f);
    }
    struct stat st;
    ::stat(ten.c_str(), &st);
    std::printf("ten-minute file %.1f MB; ", double(st.st_size) / 1e6);
    ::stat(sixty.c_str(), &st);
    std::printf("60-minute file %.1f MB\n", double(st.st_size) / 1e6);
    report("ten-minute recordings", files);
    report("one 60-minute recording", {sixty});
    std::printf("process peak %ld MB\n", statusKb("VmHWM:") / 1024);
    DVK_Cleanup();
    return 0;
}
