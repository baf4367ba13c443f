// Records into <root>/record/dev/20261216/ until it is killed: a first file closed whole
// ("first.mp4", 50 frames), then a second one fed at 25 frames a second. Prints "fed N"
// after each frame handed in, so the killer knows how much was recorded.
//
// With "fill <out>": records until <root> (a small file system) is full, goes on a while,
// frees the ballast it wrote first, records again, stops, and copies every file of the day
// folder to <out>. The library's log lines go to stdout.

#include "devkora.h"
#include "media_fixtures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <dirent.h>
#include <unistd.h>
#include <vector>

using namespace vantora::test;

namespace {

int nameOf(int64_t, char *name, int size, void *user)
{
    snprintf(name, size_t(size), "%s", static_cast<const char *>(user));
    return 0;
}

} // namespace

long printLog(int, const char *text)
{
    printf("log %s\n", text);
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const bool fill = argc >= 4 && std::string(argv[2]) == "fill";
    media::VideoOptions vo;
    vo.frames = 250;
    vo.gop = 25;
    const media::EncodedVideo ev = media::makeVideo(vo);
    if (!ev.ok())
        return 3;
    if (DVK_Init() != 0)
        return 4;
    StreamHeader header{};
    std::strcpy(header.video.szCodec, "H264");
    header.video.iWidth = ev.width;
    header.video.iHeight = ev.height;
    header.video.iFrameRate = 25;
    const std::string folder = std::string(argv[1]) + "/record/dev/20261216/";
    auto feed = [&](int64_t r, int from, int to, bool paced) {
        for (int i = from; i < to; ++i) {
            const auto &f = ev.frames[size_t(i % 250)];
            if (DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(f.data()), int(f.size()), 1,
                                          ev.keyFrames[size_t(i % 250)] ? 1 : 0, 1765000000000.0 + i * 40.0) != 0)
                return false;
            if (paced) {
                printf("fed %d\n", i - from + 1);
                fflush(stdout);
                usleep(40000);
            }
        }
        return true;
    };
    if (fill) {
        DVK_SetLogCallBack(printLog, 8);
        const std::string ballast = std::string(argv[1]) + "/ballast";
        if (FILE *b = fopen(ballast.c_str(), "wb")) {
            std::vector<char> block(64 * 1024, 'b');
            for (int i = 0; i < 20; ++i)   // 1.25 MiB of the 2 MiB
                fwrite(block.data(), 1, block.size(), b);
            fclose(b);
        }
        const int64_t r = DVK_Loc_StartRecordFile(&header, folder.c_str(), 600, -1, 0, nullptr, nullptr);
        if (!r)
            return 5;
        int failures = 0, i = 0;
        for (; failures < 10 && i < 100000; ++i) {
            const auto &f = ev.frames[size_t(i % 250)];
            if (DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(f.data()), int(f.size()), 1,
                                          ev.keyFrames[size_t(i % 250)] ? 1 : 0, 1765000000000.0 + i * 40.0) != 0)
                ++failures;
        }
        printf("failures %d at %d\n", failures, i);
        remove(ballast.c_str());   // room again
        for (int k = 0; k < 100; ++k, ++i) {
            const auto &f = ev.frames[size_t(i % 250)];
            if (DVK_Loc_InputRecordStream(r, reinterpret_cast<const char *>(f.data()), int(f.size()), 1,
                                          ev.keyFrames[size_t(i % 250)] ? 1 : 0, 1765000000000.0 + i * 40.0) != 0)
                printf("failed after room %d\n", k);
        }
        DVK_Loc_StopRecordFile(r);
        const std::string out = argv[3];
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                FILE *in = fopen((folder + e->d_name).c_str(), "rb");
                FILE *o = fopen((out + "/" + e->d_name).c_str(), "wb");
                char buf[65536];
                size_t n;
                while (in && o && (n = fread(buf, 1, sizeof buf, in)) > 0)
                    fwrite(buf, 1, n, o);
                if (in)
                    fclose(in);
                if (o)
                    fclose(o);
            }
            closedir(d);
        }
        fflush(stdout);
        return 0;
    }
    char first[] = "first", second[] = "second";
    const int64_t r1 = DVK_Loc_StartRecordFile(&header, folder.c_str(), 600, -1, 0, nameOf, first);
    if (!r1 || !feed(r1, 0, 50, false))
        return 5;
    DVK_Loc_StopRecordFile(r1);   // a stop and a restart: one file already closed
    const int64_t r2 = DVK_Loc_StartRecordFile(&header, folder.c_str(), 600, -1, 0, nameOf, second);
    if (!r2 || !feed(r2, 50, 1000000, true))
        return 6;
    return 0;
}
