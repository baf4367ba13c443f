// Cost of turning one decoded 1080p picture into a frame record, per output format: the
// copy the device layer makes for every frame it hands out.

#include "device.h"

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

int main()
{
    const int w = 1920, h = 1080;
    std::vector<uint8_t> y(size_t(w) * h, 100), u(size_t(w / 2) * (h / 2), 90),
        v(size_t(w / 2) * (h / 2), 200);
    FRAME_INFO in{};
    in.nWidth = w;
    in.nHeight = h;
    in.nType = MVR_FRAME_VIDEO;
    in.nLinesize[0] = w;
    in.nLinesize[1] = w / 2;
    in.nLinesize[2] = w / 2;
    in.pData[0] = y.data();
    in.pData[1] = u.data();
    in.pData[2] = v.data();
    const struct {
        const char *name;
        int format;
        int rounds;
    } runs[] = {{"planes", V_DATA_PLANES, 400}, {"packed YUV", V_DATA_YUV, 400},
                {"RGB24", V_DATA_RGB24, 100}};
    for (const auto &run : runs) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < run.rounds; ++i) {
            TDecodeFrameInfo out;
            Device::fillDecodeFrameInfo(&out, in, run.format);
        }
        std::printf("%-11s %7.3f ms per 1080p frame\n", run.name,
                    double(t.nsecsElapsed()) / 1e6 / run.rounds);
    }
    return 0;
}
