#pragma once
// Stream headers and encoded pictures for the device-layer tests.

#include "devkora.h"
#include "media_fixtures.h"

#include <cstring>
#include <string>

namespace ostrel_test {

inline TStreamHeader streamHeader(const char *videoCodec, int width, int height, int fps,
                                  const char *audioCodec = nullptr, int rate = 8000)
{
    TStreamHeader h;
    std::memset(&h, 0, sizeof h);
    if (videoCodec) {
        h.sHasVideo = 1;
        std::strncpy(h.video.szCodec, videoCodec, sizeof h.video.szCodec - 1);
        h.video.iWidth = width;
        h.video.iHeight = height;
        h.video.iFrameRate = fps;
        h.video.iBitRate = 500000;
    }
    if (audioCodec) {
        h.sHasAudio = 1;
        std::strncpy(h.audio.szCodec, audioCodec, sizeof h.audio.szCodec - 1);
        h.audio.iSampleRate = rate;
        h.audio.iBitsPerSample = 16;
        h.audio.iChannels = 1;
    }
    return h;
}

inline vantora::test::media::EncodedVideo video(int width, int height, int frames)
{
    vantora::test::media::VideoOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    return vantora::test::media::makeVideo(o);
}

} // namespace ostrel_test
