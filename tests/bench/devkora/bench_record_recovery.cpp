// The start-up pass over unfinished recordings, as a program of its own so that each run is
// a fresh start of the library (its memory of refused files read back from the memo).
//
//   bench_record_recovery record <file.mp4> [seconds]   a recording of our recorder, closed
//   bench_record_recovery pass <root> [memo] [folder]   one pass over <root>/record/*/*/ (or
//                                                       over <folder> alone): finished, wall
//                                                       and CPU seconds
//   bench_record_recovery play <file>                   the open, every frame read, the length
//   bench_record_recovery mutate <out> <n> <seed> <file>...
//                                                       n mutated copies of the files as
//                                                       unfinished recordings, each passed and
//                                                       every finished one opened; those the
//                                                       open refuses are kept in <out>

#include "devkora.h"
#include "media_fixtures.h"

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vantora::test;

namespace {

double cpuSeconds()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int nameOf(int64_t, char *name, int size, void *user)
{
    snprintf(name, size_t(size), "%s", static_cast<const char *>(user));
    return 0;
}

long printLog(int, const char *text)
{
    if (getenv("BENCH_LOG"))
        fprintf(stderr, "log %s\n", text);
    return 0;
}

int record(const std::string &file, int seconds)
{
    media::VideoOptions vo;
    vo.frames = 250;
    vo.width = 640;
    vo.height = 360;
    vo.detailed = true;
    vo.bitRate = 800000;
    const media::EncodedVideo ev = media::makeVideo(vo);
    if (!ev.ok())
        return 3;
    StreamHeader header{};
    header.sHasVideo = 1;
    std::strcpy(header.video.szCodec, "H264");
    header.video.iWidth = ev.width;
    header.video.iHeight = ev.height;
    header.video.iFrameRate = 25;
    const size_t slash = file.rfind('/');
    const std::string folder = file.substr(0, slash + 1);
    std::string base = file.substr(slash + 1);
    base = base.substr(0, base.rfind(".mp4"));
    const int64_t r = DVK_Loc_StartRecordFile(&header, folder.c_str(), 3600, -1, 0, nameOf, &base[0]);
    if (!r)
        return 5;
    for (int i = 0; i < seconds * 25; ++i) {
        const auto &f = ev.frames[size_t(i % 250)];
        if (DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(f.data()), int(f.size()), 1,
                                      ev.keyFrames[size_t(i % 250)] ? 1 : 0, 1765000000000.0 + i * 40.0) != 0)
            return 6;
    }
    return DVK_Loc_StopRecordFile(r) == 0 ? 0 : 7;
}

int play(const char *path)
{
    TV_VideoParams video{};
    TV_AudioParams audio{};
    const int64_t h = DVK_Loc_OpenFile(path, &video, &audio);
    const int seconds = DVK_Loc_GetFileRecordTime(path);
    if (h <= 0) {
        printf("open refused (%lld), length %d s\n", static_cast<long long>(h), seconds);
        return 1;
    }
    int kind = 0, size = 0, key = 0, frames = 0;
    char *data = nullptr;
    int64_t t = 0, d = 0, first = -1, last = -1;
    while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
        DVK_FreeBuffer(data);
        if (first < 0)
            first = t;
        last = t;
        ++frames;
    }
    DVK_Loc_CloseFile(h);
    printf("plays %d frames, %lld-%lld ms, length %d s\n", frames, static_cast<long long>(first),
           static_cast<long long>(last), seconds);
    return 0;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Damage of the kinds a crash, a bad disk or a foreign writer leaves, one to three at a time.
std::string mutated(std::string b, std::mt19937 &rng)
{
    const auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    for (int k = 1 + int(rng() % 3); k > 0 && !b.empty(); --k) {
        const size_t at = pick(b.size());
        switch (rng() % 6) {
        case 0:   // a few bytes flipped
            for (int i = 0; i < 1 + int(rng() % 8); ++i)
                b[pick(b.size())] ^= char(1 << (rng() % 8));
            break;
        case 1: {   // a field of four bytes set to an edge value
            static const uint32_t edge[] = {0, 1, 7, 8, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
            const uint32_t v = rng() % 2 ? edge[rng() % 8] : uint32_t(rng());
            for (int i = 0; i < 4 && at + size_t(i) < b.size(); ++i)
                b[at + size_t(i)] = char(v >> (24 - 8 * i));
            break;
        }
        case 2:   // cut short
            b.resize(at);
            break;
        case 3: {   // a block of zeros
            const size_t len = std::min(b.size() - at, size_t(512 + rng() % 16384));
            b.replace(at, len, std::string(len, '\0'));
            break;
        }
        case 4: {   // bytes put in
            std::string junk(1 + rng() % 64, '\0');
            for (char &c : junk)
                c = char(rng());
            b.insert(at, junk);
            break;
        }
        default:   // a stretch doubled
            b.insert(at, b.substr(pick(b.size()), 8 + rng() % 4096));
            break;
        }
    }
    return b;
}

int mutate(const std::string &out, int n, unsigned seed, const std::vector<std::string> &inputs)
{
    std::mt19937 rng(seed);
    std::vector<std::string> bodies;
    for (const std::string &f : inputs)
        bodies.push_back(readAll(f));
    DVK_SetOption("local/recover_quiet_ms", "0");
    DVK_SetOption("local/recover_memo", "");
    const std::string day = out + "/day";
    std::system(("mkdir -p '" + day + "'").c_str());
    const std::string part = day + "/080000-vv-0.mp4.part", mp4 = day + "/080000-vv-0.mp4";
    int finished = 0, refused = 0;
    // each mutant's outcome, to set runs of two builds side by side: left, plays, refused
    std::ofstream outcomes(out + "/outcomes.txt");
    for (int i = 0; i < n; ++i) {
        const std::string body = mutated(bodies[size_t(rng() % bodies.size())], rng);
        writeAll(part, body);
        if (getenv("BENCH_KEEP") && atoi(getenv("BENCH_KEEP")) == i)
            writeAll(out + "/kept-" + std::to_string(i) + ".mp4.part", body);
        if (getenv("BENCH_LOG"))
            fprintf(stderr, "mutant %d\n", i);
        if (DVK_Loc_FinishRecordFiles(day.c_str()) > 0) {
            ++finished;
            TV_VideoParams video{};
            TV_AudioParams audio{};
            const int64_t h = DVK_Loc_OpenFile(mp4.c_str(), &video, &audio);
            outcomes << i << (h > 0 ? " plays\n" : " refused\n");
            if (h > 0) {
                DVK_Loc_CloseFile(h);
            } else {
                ++refused;
                writeAll(out + "/refused-" + std::to_string(i) + ".mp4.part", body);
            }
        } else {
            outcomes << i << " left\n";
        }
        std::remove(part.c_str());
        std::remove(mp4.c_str());
    }
    printf("%d mutants: %d finished, %d of them refused by the open\n", n, finished, refused);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    DVK_SetLogCallBack(printLog, 3);
    if (DVK_Init() != 0)
        return 4;
    const std::string mode = argv[1];
    int rc = 2;
    if (mode == "record") {
        rc = record(argv[2], argc > 3 ? atoi(argv[3]) : 60);
    } else if (mode == "play") {
        rc = play(argv[2]);
    } else if (mode == "mutate" && argc > 5) {
        rc = mutate(argv[2], atoi(argv[3]), unsigned(atoi(argv[4])), std::vector<std::string>(argv + 5, argv + argc));
    } else if (mode == "pass") {
        DVK_SetOption("local/recover_quiet_ms", getenv("BENCH_QUIET_MS") ? getenv("BENCH_QUIET_MS") : "0");
        DVK_SetOption("local/recover_memo", argc > 3 ? argv[3] : "");
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        int later = -1;
        const bool one = argc > 4;
        const int finished = DVK_Loc_FinishRecordFilesEx(one ? argv[4] : argv[2], one ? 0 : DVK_RECOVER_RECORD_TREE,
                                                         nullptr, nullptr, &later);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        printf("finished %d, later %d, pass %.2f s, cpu %.2f s\n", finished, later, wall, cpuSeconds() - cpu0);
        rc = 0;
    }
    DVK_Cleanup();
    return rc;
}
