// Records into <root>/record/dev/20261216/ until it is killed: a first file closed whole
// ("first.mp4", 50 frames), then a second one fed at 25 frames a second. Prints "fed N"
// after each frame handed in, so the killer knows how much was recorded.

#include "devkora.h"
#include "media_fixtures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace vantora::test;

namespace {

int nameOf(int64_t, char *name, int size, void *user)
{
    snprintf(name, size_t(size), "%s", static_cast<const char *>(user));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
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
