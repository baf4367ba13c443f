// Play ports: decoding H.264 and H.265 frame by frame, both header families, reuse,
// reset and re-open, the hardware fall-back event, back-pressure and shutdown races.

#include "media_fixtures.h"
#include "movira.h"
#include "port_probe.h"
#include "test_support.h"

#include <QThread>
#include <QtTest>

#include <cstring>
#include <set>
#include <thread>

using namespace vantora::test;

namespace {

std::vector<uint8_t> paramsBlock(const char *codec, int w, int h, int fps)
{
    // The device SDK's 536-byte parameter record, as the export tool fills it.
    std::vector<uint8_t> b(MVR_VIDEO_PARAMS_SIZE, 0);
    std::strncpy(reinterpret_cast<char *>(b.data()), codec, 255);
    auto put = [&](int off, int32_t v) { std::memcpy(b.data() + off, &v, 4); };
    put(256, w);
    put(260, h);
    put(264, 8);
    put(268, fps);
    put(272, 2000);
    return b;
}

void checkBars(const PortProbe &p, int w, int h)
{
    QVERIFY(!p.firstRgb.empty());
    for (int bar = 0; bar < 8; ++bar) {
        const int x = (bar * 2 + 1) * w / 16, y = h / 4;
        const auto want = media::barColour(x, w);
        const uint8_t *got = &p.firstRgb[(size_t(y) * w + x) * 3];
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(int(got[c]) - int(want[c])) <= 14,
                     qPrintable(QString("bar %1 channel %2: %3, want %4").arg(bar).arg(c)
                                    .arg(got[c]).arg(want[c])));
    }
}


// An H.264 access unit (Annex B) with every slice cut to half its length.
std::vector<uint8_t> halveSlices(const std::vector<uint8_t> &au)
{
    std::vector<size_t> starts;   // where each unit's payload begins
    for (size_t i = 0; i + 3 <= au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<uint8_t> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : au.size();
        while (end > starts[k] && au[end - 1] == 0)
            --end;
        size_t length = end - starts[k];
        const int type = au[starts[k]] & 0x1F;
        if (type == 1 || type == 5)
            length = 1 + (length - 1) / 2;
        const uint8_t code[4] = {0, 0, 0, 1};
        out.insert(out.end(), code, code + 4);
        out.insert(out.end(), au.begin() + long(starts[k]), au.begin() + long(starts[k] + length));
    }
    return out;
}

struct DamageProbe {
    std::mutex mutex;
    std::vector<std::pair<int64_t, int>> events;   // (value, value2) of event 12
    QList<QByteArray> warnings;
    static int onEvent(int, int event, int64_t value, int value2, void *user)
    {
        auto *p = static_cast<DamageProbe *>(user);
        std::lock_guard<std::mutex> lock(p->mutex);
        if (event == EVENT_PLAYER_PICTURES_DAMAGED)
            p->events.emplace_back(value, value2);
        return 0;
    }
};
DamageProbe *g_damageLog = nullptr;
void damageLog(int level, const char *text)
{
    if (g_damageLog && level == MVR_LOG_WARNING && std::strstr(text, "did not decode whole")) {
        std::lock_guard<std::mutex> lock(g_damageLog->mutex);
        g_damageLog->warnings << QByteArray(text);
    }
}
} // namespace

class TestMoviraPorts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        media::quietCodecLog();
        QCOMPARE(MVR_Init(), 0);
    }
    void cleanupTestCase() { MVR_Cleanup(); }

    void decodesFrameByFrame_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("headerKind");   // 0 media header, 1 config in header, 2 params block
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("h264 in-band single") << "H264" << 0 << int(DECODE_THREAD_SINGLE) << 320 << 240;
        QTest::newRow("h264 config bytes multi") << "H264" << 1 << int(DECODE_THREAD_MULTI) << 352 << 288;
        QTest::newRow("h264 params block multi") << "H264" << 2 << int(DECODE_THREAD_MULTI) << 640 << 360;
        QTest::newRow("h265 in-band multi") << "H265" << 0 << int(DECODE_THREAD_MULTI) << 320 << 240;
        QTest::newRow("h265 params block single") << "H265" << 2 << int(DECODE_THREAD_SINGLE) << 416 << 240;
    }

    void decodesFrameByFrame()
    {
        QFETCH(QString, codec);
        QFETCH(int, headerKind);
        QFETCH(int, threads);
        QFETCH(int, width);
        QFETCH(int, height);
        media::VideoOptions o;
        o.codec = codec.toStdString();
        o.width = width;
        o.height = height;
        o.frames = 40;
        o.gop = 12;
        o.globalHeader = headerKind == 1;
        std::string err;
        const media::EncodedVideo v = media::makeVideo(o, &err);
        if (!v.ok())
            QSKIP(err.c_str());

        PortProbe probe;
        const int port = MVR_GetPort();
        QVERIFY(port > 0);
        PortGuard guard{port};
        int rc;
        if (headerKind == 2) {
            // The parameter block carries fixed values; the bitstream has the real ones.
            const auto block = paramsBlock(o.codec.c_str(), 2304, 1296, 15);
            rc = MVR_OpenStream(port, block.data(), int(block.size()), MVR_STREAM_VIDEO, 40);
        } else {
            const VideoMediaHeader h = videoHeader(o.codec.c_str(), width, height, 25, v.config);
            rc = MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT);
        }
        QCOMPARE(rc, 0);
        QCOMPARE(MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe), 0);
        QCOMPARE(MVR_SetEventCallBack(port, &PortProbe::onEvent, &probe), 0);
        QCOMPARE(MVR_SetDecodeMode(port, DECODE_MODE_SOFTWARE), 0);
        QCOMPARE(MVR_SetDecodeThreadType(port, threads), 0);
        QCOMPARE(MVR_SetStreamPlayMode(port, STREAM_PLAY_MODE_DELAY), 0);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        for (size_t i = 0; i < v.frames.size(); ++i)
            QCOMPARE(feedVideo(port, v.frames[i], int(1000 + 40 * i)), 0);
        QVERIFY(waitForPictures(probe, int(v.frames.size())));
        MVR_Stop(port);   // hands out what the decoder still holds
        QCOMPARE(MVR_SetDecCallBack(port, nullptr, nullptr), 0);
        {
            // the last picture, kept by the port until it is freed
            std::lock_guard<std::mutex> lock(probe.mutex);
            QVERIFY(probe.lastPlanes[0]);
            QCOMPARE(PortProbe::sumOf(probe.lastPlanes, probe.lastBytes), probe.lastSum);
            QCOMPARE(probe.lastChanged, 0);
        }
        QCOMPARE(MVR_FreePort(port), 0);

        QCOMPARE(probe.video.load(), int(v.frames.size()));
        QCOMPARE(probe.width, width);
        QCOMPARE(probe.height, height);
        QVERIFY(probe.layoutOk);
        QCOMPARE(probe.otherEvents.load(), 0);
        for (size_t i = 0; i < probe.stamps.size(); ++i)
            QCOMPARE(probe.stamps[i], int(1000 + 40 * i));
        checkBars(probe, width, height);
    }

    // Mode 1 has no hardware here: event 9 once, and the port goes on in software.
    void hardwareModeFallsBack()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        PortProbe probe;
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40), 0);
        MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
        MVR_SetEventCallBack(port, &PortProbe::onEvent, &probe);
        MVR_SetDecodeMode(port, DECODE_MODE_HARDWARE);
        MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
        MVR_Play(port, nullptr);
        for (size_t i = 0; i < v.frames.size(); ++i)
            QCOMPARE(feedVideo(port, v.frames[i], int(i)), 0);
        QVERIFY(waitForPictures(probe, int(v.frames.size())));
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_SetEventCallBack(port, nullptr, nullptr);
        MVR_Stop(port);
        MVR_FreePort(port);
        QCOMPARE(probe.events9.load(), 1);
        QCOMPARE(probe.video.load(), int(v.frames.size()));
    }

    // A pooled port is reset and re-opened with a new stream while it plays.
    void resetAndReopenWhilePlaying()
    {
        media::VideoOptions small;
        const media::EncodedVideo a = media::makeVideo(small);
        media::VideoOptions other;
        other.codec = "H265";
        other.width = 256;
        other.height = 144;
        other.frames = 20;
        const media::EncodedVideo b = media::makeVideo(other);
        if (!b.ok())
            QSKIP("no H.265 encoder");

        PortProbe probe;
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader ha = videoHeader("H264", a.width, a.height, 25);
        QCOMPARE(MVR_OpenStream(port, &ha, sizeof ha, MVR_STREAM_VIDEO, 40), 0);
        MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
        MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        for (int i = 0; i < 10; ++i)
            feedVideo(port, a.frames[size_t(i)], i);
        QVERIFY(waitFor([&] { return probe.video.load() == 10; }));

        // Same headers: reset only; the stream restarts at a key picture.
        QCOMPARE(MVR_ResetBuffer(port), 0);
        for (int i = 0; i < 12; ++i)
            feedVideo(port, a.frames[size_t(i)], 100 + i);
        QVERIFY(waitFor([&] { return probe.video.load() == 22; }));

        // New headers on the running port, no second play: the new stream replaces it.
        QCOMPARE(MVR_ResetBuffer(port), 0);
        const VideoMediaHeader hb = videoHeader("H265", b.width, b.height, 25);
        QCOMPARE(MVR_OpenStream(port, &hb, sizeof hb, MVR_STREAM_VIDEO, 40), 0);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        for (size_t i = 0; i < b.frames.size(); ++i)
            feedVideo(port, b.frames[i], 500 + int(i));
        QVERIFY(waitFor([&] { return probe.video.load() == 22 + int(b.frames.size()); }));
        QCOMPARE(probe.width, 256);
        QCOMPARE(probe.height, 144);
        QCOMPARE(probe.stamps.back(), 500 + int(b.frames.size()) - 1);
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_FreePort(port);
    }

    void headersAndArgumentsChecked()
    {
        const int port = MVR_GetPort();
        VideoMediaHeader h = videoHeader("MJPEG", 320, 240, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40), int(MVR_ERR_UNSUPPORTED));
        h = videoHeader("H264", 320, 240, 25);
        QCOMPARE(MVR_OpenStream(port, &h, 100, MVR_STREAM_VIDEO, 40), int(MVR_ERR_BAD_PARAM));
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_AUDIO, 40), int(MVR_ERR_BAD_PARAM));
        QCOMPARE(MVR_OpenStream(port, nullptr, sizeof h, MVR_STREAM_VIDEO, 40), int(MVR_ERR_BAD_PARAM));
        const char byte = 0;
        QCOMPARE(MVR_InputVideoData(port, &byte, 1, 1, 0), int(MVR_ERR_NOT_OPEN));
        // A codec name that fills all 32 bytes is not terminated.
        std::memset(h.codecName, 'X', sizeof h.codecName);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40), int(MVR_ERR_UNSUPPORTED));
        h = videoHeader("H264", 320, 240, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40), 0);
        QCOMPARE(MVR_InputVideoData(port, nullptr, 10, 1, 0), int(MVR_ERR_BAD_PARAM));
        std::vector<char> huge(size_t(MVR_MAX_FRAME_BYTES) + 1);
        QCOMPARE(MVR_InputVideoData(port, huge.data(), int(huge.size()), 1, 0), int(MVR_ERR_TOO_LARGE));
        MVR_FreePort(port);
        QCOMPARE(MVR_InputVideoData(port, &byte, 1, 1, 0), int(MVR_ERR_BAD_PORT));
    }

    // Without play the queue fills: -33 until it is drained.
    // Pictures whose slices are all cut short still come out (the decoder conceals the
    // rest), so the port tells: one warning and one event 12 with the count for a burst,
    // none for whole pictures (decodesFrameByFrame).
    void damagedPicturesReported()
    {
        media::VideoOptions o;
        o.frames = 50;
        o.gop = 10;
        const media::EncodedVideo v = media::makeVideo(o);
        QVERIFY(v.ok());
        PortProbe pictures;
        DamageProbe damage;
        g_damageLog = &damage;
        MVR_SetLogCallBack(damageLog, MVR_LOG_WARNING);
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25, v.config);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT), 0);
        MVR_SetDecCallBack(port, &PortProbe::onFrame, &pictures);
        MVR_SetEventCallBack(port, &DamageProbe::onEvent, &damage);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        for (size_t i = 0; i < v.frames.size(); ++i)
            QCOMPARE(feedVideo(port, halveSlices(v.frames[i]), int(40 * i)), 0);
        settle([&] { return pictures.video.load(); });
        MVR_Stop(port);
        MVR_SetLogCallBack(nullptr, -1);
        g_damageLog = nullptr;
        std::lock_guard<std::mutex> lock(damage.mutex);
        QVERIFY2(pictures.video.load() > 0, "the damaged stream still plays");
        QCOMPARE(damage.events.size(), size_t(1));   // a burst well inside the report interval
        QCOMPARE(damage.events[0].first, int64_t(1));
        QCOMPARE(damage.warnings.size(), 1);
    }

    void fullQueueAsksForRetry()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        PortProbe probe;
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 8), 0);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(MVR_InputVideoData(port, reinterpret_cast<const char *>(v.frames[size_t(i)].data()),
                                        int(v.frames[size_t(i)].size()), 1, i), 0);
        QCOMPARE(MVR_InputVideoData(port, reinterpret_cast<const char *>(v.frames[8].data()),
                                    int(v.frames[8].size()), 1, 8), int(MVR_ERR_QUEUE_FULL));
        MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
        MVR_Play(port, nullptr);
        QCOMPARE(feedVideo(port, v.frames[8], 8), 0);
        QVERIFY(waitForPictures(probe, 9));
        MVR_Stop(port);
        QCOMPARE(probe.video.load(), 9);
    }

    void portNumbersAndLifecycle()
    {
        // Port 0 and unknown ports: stop, free and clearing do nothing.
        QCOMPARE(MVR_Stop(0), 0);
        QCOMPARE(MVR_FreePort(0), 0);
        QCOMPARE(MVR_SetDecCallBack(0, nullptr, nullptr), 0);
        QCOMPARE(MVR_FreePort(4000), 0);

        const int a = MVR_GetPort(), b = MVR_GetPort();
        QVERIFY(a > 0 && b > 0 && a != b);
        QCOMPARE(MVR_FreePort(a), 0);   // never played, never stopped
        QCOMPARE(MVR_GetPort(), a);     // released numbers come back
        QCOMPARE(MVR_FreePort(a), 0);
        QCOMPARE(MVR_FreePort(b), 0);

        // Cleanup, then a new init gives a working library; before init no port.
        const int c = MVR_GetPort();
        const VideoMediaHeader h = videoHeader("H264", 320, 240, 25);
        MVR_OpenStream(c, &h, sizeof h, MVR_STREAM_VIDEO, 40);
        MVR_Play(c, nullptr);
        QCOMPARE(MVR_Cleanup(), 0);
        QVERIFY(MVR_GetPort() <= 0);
        QCOMPARE(MVR_OpenStream(c, &h, sizeof h, MVR_STREAM_VIDEO, 40), int(MVR_ERR_BAD_PORT));
        QCOMPARE(MVR_Init(), 0);
        QVERIFY(MVR_GetPort() > 0);
        MVR_Cleanup();
        MVR_Init();
    }

    // Freeing a port while another thread feeds it: the thread is joined before the
    // buffers go, no callback runs after the free returns, and later inputs are refused.
    void closeWhileFeeding()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        for (int round = 0; round < 20; ++round) {
            PortProbe probe;
            const int port = MVR_GetPort();
            const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
            MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40);
            MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
            MVR_Play(port, nullptr);
            std::atomic<bool> done{false};
            std::atomic<int> refused{0};
            std::thread feeder([&] {
                for (size_t i = 0; !done; i = (i + 1) % v.frames.size()) {
                    const int rc = MVR_InputVideoData(port, reinterpret_cast<const char *>(v.frames[i].data()),
                                                      int(v.frames[i].size()), 1, int(i));
                    if (rc == MVR_ERR_BAD_PORT)
                        ++refused;
                }
            });
            QThread::msleep(5 + round % 7);
            if (round % 2) {   // both orders the callers use
                MVR_SetDecCallBack(port, nullptr, nullptr);
                MVR_Stop(port);
            } else {
                MVR_Stop(port);
                MVR_SetDecCallBack(port, nullptr, nullptr);
            }
            probe.cleared = true;
            MVR_FreePort(port);
            for (int i = 0; i < 400 && refused.load() == 0; ++i)
                QThread::msleep(5);
            done = true;
            feeder.join();
            QCOMPARE(probe.callsAfterClear.load(), 0);
            QVERIFY(refused.load() > 0);
        }
    }

    // Every play mode with multithreaded decoding holds at most one picture (the main
    // program plays live streams in the buffered mode too): at 25 frames a second the
    // picture of frame n is out before frame n + 2 goes in.
    void playModesDelayAtMostOneFrame()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        for (int mode : {int(STREAM_PLAY_MODE_DELAY), int(STREAM_PLAY_MODE_LITTLE_DELAY),
                         int(STREAM_PLAY_MODE_REAL_TIME)}) {
            PortProbe probe;
            const int port = MVR_GetPort();
            const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
            MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40);
            MVR_SetDecodeThreadType(port, DECODE_THREAD_MULTI);
            MVR_SetStreamPlayMode(port, mode);
            MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
            MVR_Play(port, nullptr);
            int late = 0;
            for (size_t i = 0; i < v.frames.size(); ++i) {
                if (i >= 2) {
                    std::lock_guard<std::mutex> lock(probe.mutex);
                    if (std::find(probe.stamps.begin(), probe.stamps.end(), int(i - 2)) == probe.stamps.end())
                        ++late;
                }
                QCOMPARE(feedVideo(port, v.frames[i], int(i)), 0);
                QThread::msleep(40);
            }
            MVR_SetDecCallBack(port, nullptr, nullptr);
            MVR_FreePort(port);
            QVERIFY2(late == 0, qPrintable(QString("mode %1: %2 pictures late").arg(mode).arg(late)));
        }
    }

    // Clearing the callback while pictures flow: once the call returns, no more calls.
    void callbackClearedWhileFramesFlow()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        for (int round = 0; round < 10; ++round) {
            PortProbe probe;
            const int port = MVR_GetPort();
            const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
            MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40);
            MVR_SetStreamPlayMode(port, STREAM_PLAY_MODE_REAL_TIME);
            MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
            MVR_Play(port, nullptr);
            for (size_t i = 0; i < 12; ++i)
                feedVideo(port, v.frames[i], int(i));
            QThread::msleep(round);
            MVR_SetDecCallBack(port, nullptr, nullptr);
            probe.cleared = true;
            for (size_t i = 12; i < v.frames.size(); ++i)
                feedVideo(port, v.frames[i], int(i));
            QThread::msleep(50);
            QCOMPARE(probe.callsAfterClear.load(), 0);
            MVR_FreePort(port);
        }
    }

    // A decode callback that stops or frees its own port does not deadlock; a stopped
    // port plays again.
    void callbackEndsItsOwnPort()
    {
        const media::EncodedVideo v = media::makeVideo(media::VideoOptions{});
        struct Ender {
            int port = 0;
            bool free = false;
            std::atomic<int> calls{0};
            static int onFrame(int port, FRAME_INFO *, void *user)
            {
                auto *e = static_cast<Ender *>(user);
                if (++e->calls == 3)
                    e->free ? MVR_FreePort(port) : MVR_Stop(port);
                return 0;
            }
        };
        for (bool free : {false, true}) {
            Ender ender;
            ender.free = free;
            const int port = MVR_GetPort();
            ender.port = port;
            const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
            MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 40);
            MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
            MVR_SetDecCallBack(port, &Ender::onFrame, &ender);
            MVR_Play(port, nullptr);
            for (int i = 0; i < 10; ++i)
                feedVideo(port, v.frames[size_t(i)], i, 500);
            QVERIFY(waitFor([&] { return ender.calls.load() >= 3; }));
            QThread::msleep(50);
            QCOMPARE(ender.calls.load(), 3);
            if (free) {
                QCOMPARE(MVR_Play(port, nullptr), int(MVR_ERR_BAD_PORT));
                continue;
            }
            // Stopped: play again, from the first key picture.
            QCOMPARE(MVR_Play(port, nullptr), 0);
            for (int i = 0; i < 12; ++i)
                feedVideo(port, v.frames[size_t(i)], i);
            QVERIFY(waitFor([&] { return ender.calls.load() >= 3 + 12; }));
            MVR_SetDecCallBack(port, nullptr, nullptr);
            MVR_FreePort(port);
        }
    }

    // A quick receiver is called on the decoder thread, a slow one on the delivery thread
    // while decoding goes on; across the changes between the two every picture comes once, in
    // order, and calls never overlap.
    void deliveryMovesBetweenThreadsInOrder()
    {
        media::VideoOptions o;
        o.width = 640;   // packed rows: the pictures go by reference, a call costs microseconds
        o.height = 360;
        o.frames = 150;
        o.gop = 30;
        const media::EncodedVideo v = media::makeVideo(o);
        QVERIFY(v.ok());
        struct Receiver {
            std::atomic<int> calls{0}, inside{0}, overlaps{0};
            std::mutex mutex;
            std::vector<int> stamps;
            std::set<std::thread::id> threads[2];   // quick, slow phase
            static int onFrame(int, FRAME_INFO *f, void *user)
            {
                auto *r = static_cast<Receiver *>(user);
                if (r->inside++ != 0)
                    ++r->overlaps;
                const int n = r->calls++;
                const bool slow = n >= 40 && n < 70;
                {
                    std::lock_guard<std::mutex> lock(r->mutex);
                    r->stamps.push_back(f->nStamp);
                    r->threads[slow].insert(std::this_thread::get_id());
                }
                if (slow)
                    QThread::msleep(3);
                --r->inside;
                return 0;
            }
        } r;
        const int port = MVR_GetPort();
        PortGuard guard{port};
        const VideoMediaHeader h = videoHeader("H264", v.width, v.height, 25);
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_VIDEO, 200), 0);
        MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
        MVR_SetDecCallBack(port, &Receiver::onFrame, &r);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        // a picture a millisecond: far more than a quick call takes, far less than a slow one
        for (size_t i = 0; i < v.frames.size(); ++i) {
            QCOMPARE(feedVideo(port, v.frames[i], int(i)), 0);
            QThread::msleep(1);
        }
        QVERIFY(waitFor([&] { return r.calls.load() >= int(v.frames.size()); }, 20000));
        MVR_Stop(port);
        MVR_SetDecCallBack(port, nullptr, nullptr);
        QCOMPARE(r.calls.load(), int(v.frames.size()));
        QCOMPARE(r.overlaps.load(), 0);
        for (size_t i = 0; i < r.stamps.size(); ++i)
            QCOMPARE(r.stamps[i], int(i));
        std::set<std::thread::id> all = r.threads[0];
        all.insert(r.threads[1].begin(), r.threads[1].end());
        QCOMPARE(int(all.size()), 2);   // both threads delivered
    }

    void conversionsToRgb()
    {
        // 4 x 2 picture: left half red, right half blue, BT.601 limited range.
        const uint8_t y[8] = {81, 81, 41, 41, 81, 81, 41, 41};
        const uint8_t u[2] = {90, 240}, v[2] = {240, 110};
        std::vector<char> planar;   // Y, V, U
        planar.insert(planar.end(), y, y + 8);
        planar.insert(planar.end(), v, v + 2);
        planar.insert(planar.end(), u, u + 2);
        std::vector<char> nv12(y, y + 8);
        nv12.insert(nv12.end(), {char(u[0]), char(v[0]), char(u[1]), char(v[1])});
        int lines[4] = {4, 2, 2, 0};
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint8_t> rgb(4 * 2 * 3, 0);
            const int rc = pass == 0
                ? MVR_YUVToRGB24(4, 2, lines, planar.data(), reinterpret_cast<char *>(rgb.data()))
                : MVR_NV12ToRGB24(4, 2, nv12.data(), reinterpret_cast<char *>(rgb.data()));
            QCOMPARE(rc, 0);
            QVERIFY2(rgb[0] > 230 && rgb[1] < 25 && rgb[2] < 25, qPrintable(QString::number(pass)));
            QVERIFY2(rgb[9] < 25 && rgb[10] < 25 && rgb[11] > 230, qPrintable(QString::number(pass)));
            QCOMPARE(rgb[12], rgb[0]);   // second row, same colours
        }
        QCOMPARE(MVR_YUVToRGB24(4, 2, lines, nullptr, planar.data()), int(MVR_ERR_BAD_PARAM));
        int shortLines[4] = {2, 1, 1, 0};
        std::vector<char> out(24);
        QCOMPARE(MVR_YUVToRGB24(4, 2, shortLines, planar.data(), out.data()), int(MVR_ERR_BAD_PARAM));
    }
};

VANTORA_TEST_MAIN_CORE(TestMoviraPorts)
#include "tst_movira_ports.moc"
