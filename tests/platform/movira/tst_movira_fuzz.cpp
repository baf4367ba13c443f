// Broken input on play ports: random bytes, truncated and corrupted frames, random
// headers. Every port reports drops or errors, never crashes or hangs, and decodes a
// good stream again afterwards. Run under AddressSanitizer with -DVANTORA_SANITIZE=ON.

#include "media_fixtures.h"
#include "movira.h"
#include "port_probe.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace vantora::test;

class TestMoviraFuzz : public QObject {
    Q_OBJECT

    media::EncodedVideo m_h264, m_h265;

    std::vector<uint8_t> mangle(QRandomGenerator &rng, const std::vector<uint8_t> &frame, int kind)
    {
        std::vector<uint8_t> f = frame;
        switch (kind) {
        case 0: {   // random bytes, sometimes behind a start code
            f.resize(1 + rng.bounded(4000));
            for (auto &b : f)
                b = uint8_t(rng.bounded(256));
            if (rng.bounded(2) && f.size() > 5)
                f[0] = f[1] = f[2] = 0, f[3] = 1;
            break;
        }
        case 1:     // truncated
            f.resize(1 + rng.bounded(quint32(f.size())));
            break;
        default:    // a few bytes flipped
            for (int i = 0; i < 1 + int(rng.bounded(8)); ++i)
                f[rng.bounded(quint32(f.size()))] ^= uint8_t(1 + rng.bounded(255));
            break;
        }
        return f;
    }

    void fuzzPort(const char *codec, const media::EncodedVideo &good, int seed)
    {
        QRandomGenerator rng{quint32(seed)};
        PortProbe probe;
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader h = videoHeader(codec, good.width, good.height, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40), 0);
        const AudioMediaHeader a = audioHeader(seed % 2 ? "AAC" : "G711U", 8000, 1);
        QCOMPARE(MVR_OpenStream(port, &a, sizeof a, MVR_STREAM_AUDIO, 40), 0);
        MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
        MVR_SetEventCallBack(port, &PortProbe::onEvent, &probe);
        MVR_SetDecodeThreadType(port, seed % 3 ? DECODE_THREAD_MULTI : DECODE_THREAD_SINGLE);
        MVR_Play(port, nullptr);
        const int rounds = 3000;
        int accepted = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto &src = good.frames[size_t(i) % good.frames.size()];
            const int kind = int(rng.bounded(3));
            const std::vector<uint8_t> bad = mangle(rng, src, kind);
            accepted += feedVideo(port, bad, i) == 0;
            if (i % 10 == 0) {
                std::vector<uint8_t> noise(1 + rng.bounded(600));
                for (auto &b : noise)
                    b = uint8_t(rng.bounded(256));
                feedAudio(port, noise, i);
            }
            if (i % 500 == 250)
                MVR_ResetBuffer(port);
        }
        QCOMPARE(accepted, rounds);
        settle([&] { return probe.video.load() + probe.otherEvents.load(); });
        QVERIFY2(probe.otherEvents.load() > 0, "broken input is reported");

        // The same port still decodes a good stream.
        MVR_ResetBuffer(port);
        const int before = probe.video.load();
        for (size_t i = 0; i < good.frames.size(); ++i)
            QCOMPARE(feedVideo(port, good.frames[i], int(i)), 0);
        QVERIFY(waitForPictures(probe, before + int(good.frames.size())));
        MVR_Stop(port);
        QCOMPARE(probe.video.load() - before, int(good.frames.size()));
        QCOMPARE(probe.width, good.width);
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_SetEventCallBack(port, nullptr, nullptr);
        MVR_FreePort(port);
    }

private slots:
    void initTestCase()
    {
        media::quietCodecLog();
        MVR_Init();
        media::VideoOptions o;
        o.frames = 25;
        o.gop = 10;
        m_h264 = media::makeVideo(o);
        o.codec = "H265";
        m_h265 = media::makeVideo(o);
        QVERIFY(m_h264.ok());
    }
    void cleanupTestCase() { MVR_Cleanup(); }

    void h264() { fuzzPort("H264", m_h264, 1); fuzzPort("H264", m_h264, 2); }
    void h265()
    {
        if (!m_h265.ok())
            QSKIP("no H.265 encoder");
        fuzzPort("H265", m_h265, 3);
    }

    // Random media headers and parameter blocks never open past their end.
    void randomHeaders()
    {
        QRandomGenerator rng(99);
        const int port = MVR_GetPort();
        MVR_Play(port, nullptr);
        for (int i = 0; i < 2000; ++i) {
            const int sizes[] = {MVR_VIDEO_HEADER_SIZE, MVR_AUDIO_HEADER_SIZE, MVR_VIDEO_PARAMS_SIZE,
                                 MVR_AUDIO_PARAMS_SIZE};
            const int size = sizes[rng.bounded(4)];
            std::vector<uint8_t> header(static_cast<size_t>(size));
            for (auto &b : header)
                b = uint8_t(rng.bounded(256));
            if (i % 2) {   // a valid name with random numbers and configuration bytes
                const char *names[] = {"H264", "H265", "G711U", "AAC"};
                const bool video = size == MVR_VIDEO_HEADER_SIZE || size == MVR_VIDEO_PARAMS_SIZE;
                const char *name = names[(video ? 0 : 2) + rng.bounded(2)];
                const size_t at = (size == MVR_VIDEO_HEADER_SIZE || size == MVR_AUDIO_HEADER_SIZE) ? 4 : 0;
                std::memcpy(header.data() + at, name, std::strlen(name) + 1);
            }
            const int kind = (size == MVR_VIDEO_HEADER_SIZE || size == MVR_VIDEO_PARAMS_SIZE) ? 0 : 1;
            if (MVR_OpenStream(port, header.data(), size, kind, int(rng.bounded(100))) == 0) {
                const auto &f = m_h264.frames[size_t(i) % m_h264.frames.size()];
                if (kind == 0)
                    MVR_InputVideoData(port, reinterpret_cast<const char *>(f.data()), int(f.size()), 1, i);
                else
                    MVR_InputAudioData(port, reinterpret_cast<const char *>(f.data()), int(f.size()), i);
            }
        }
        QCOMPARE(MVR_FreePort(port), 0);
    }
};

VANTORA_TEST_MAIN_CORE(TestMoviraFuzz)
#include "tst_movira_fuzz.moc"
