// The decoder port pool against the real playback library: which idle port a stream
// gets back and what is reopened, decoding after reuse, and when a port is closed for
// good instead of pooled.

#include "play_management.h"
#include "pool_fixture.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include "devkora.h"

#include <QMutex>
#include <QtTest>

using vantora::test::waitFor;

namespace {

struct DecodeSink {
    QMutex mutex;
    int frames = 0;
    int width = 0, height = 0;
    int otherSize = 0;   // pictures whose size is not the expected one
    int expectW = 0, expectH = 0;
};

int decodeCallback(int, FRAME_INFO *f, void *user)
{
    auto *s = static_cast<DecodeSink *>(user);
    if (f->nType != MVR_FRAME_VIDEO)
        return 0;
    QMutexLocker l(&s->mutex);
    ++s->frames;
    s->width = f->nWidth;
    s->height = f->nHeight;
    if (f->nWidth != s->expectW || f->nHeight != s->expectH)
        ++s->otherSize;
    return 0;
}

} // namespace

class TestPlayManagement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(MVR_Init(), 0);
        installCountingPoolCalls();
    }

    void cleanupTestCase()
    {
        PlayManagement::instance()->stopAllVideo();
        MVR_Cleanup();
        SocketLogManager::instance()->stop();
    }

    void init()
    {
        poolLog().failVideoOpens = 0;
        poolLog().failInputs = 0;
        poolLog().forwardInput = true;
        poolLog().fakeClock = false;
    }

    // Streams are opened and ended in turn (leaving idle ports), then one more is asked
    // for: which earlier port it gets and what the library was asked to do for it.
    void reuse_data()
    {
        QTest::addColumn<QString>("earlier");     // headers of the streams run before, "V1A1,V1"
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("expectPortOf");    // index into earlier, -1 a new port
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("videoOpens");
        QTest::addColumn<int>("audioOpens");
        QTest::addColumn<int>("newPorts");

        QTest::newRow("same video and audio") << "V1A1" << "V1A1" << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("no audio, same video") << "V1A1" << "V1" << 0 << 1 << 0 << 0 << 0;
        QTest::newRow("same video, new audio") << "V1A1" << "V1A2" << 0 << 1 << 0 << 1 << 0;
        QTest::newRow("same audio, new video") << "V1A1" << "V2A1" << 0 << 1 << 1 << 0 << 0;
        QTest::newRow("full match preferred over video match") << "V1A2,V1A1" << "V1A1" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("video match preferred over audio match") << "V2A1,V1A2" << "V1A1" << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("nothing matches: first idle reopened") << "V1A1,V2" << "V3A2" << 0 << 1 << 1 << 1 << 0;
    }

    void reuse()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, request);
        QFETCH(int, expectPortOf);
        QFETCH(int, resets);
        QFETCH(int, videoOpens);
        QFETCH(int, audioOpens);
        QFETCH(int, newPorts);

        const VideoMediaHeader v[] = {videoHeader(320, 180), videoHeader(640, 360), videoHeader(352, 288, 15)};
        const AudioMediaHeader a[] = {audioHeader("G711U", 8000), audioHeader("AAC", 16000)};
        auto parse = [&](const QString &spec, const VideoMediaHeader **vh, const AudioMediaHeader **ah) {
            *vh = &v[spec.mid(1, 1).toInt() - 1];
            *ah = spec.size() > 2 ? &a[spec.mid(3, 1).toInt() - 1] : nullptr;
        };

        PlayManagement pool;
        QList<int> ports;
        // every earlier stream is open at once, then all end: each gets a port of its own
        for (const QString &spec : earlier.split(',')) {
            const VideoMediaHeader *vh;
            const AudioMediaHeader *ah;
            parse(spec, &vh, &ah);
            const int port = pool.getPlayPort(vh, ah);
            QVERIFY(port > 0);
            QCOMPARE(pool.play(port, nullptr), 0);
            ports << port;
        }
        for (int port : ports)
            pool.stop(port);

        poolLog().clearCounts();
        const VideoMediaHeader *vh;
        const AudioMediaHeader *ah;
        parse(request, &vh, &ah);
        const int port = pool.getPlayPort(vh, ah);
        QCOMPARE(port, expectPortOf < 0 ? port : ports[expectPortOf]);
        QCOMPARE(poolLog().reset.load(), resets);
        QCOMPARE(poolLog().openVideo.load(), videoOpens);
        QCOMPARE(poolLog().openAudio.load(), audioOpens);
        QCOMPARE(poolLog().getPort.load(), newPorts);
        QCOMPARE(pool.portCount(), ports.size());
        // the port already decodes: no second start
        QCOMPARE(pool.play(port, nullptr), 0);
        QCOMPARE(poolLog().play.load(), 0);
        QVERIFY(!pool.isIdle(port));
    }

    // A failed video open gives 0 and leaves the entity idle in the pool, where only a
    // stream that matches nothing takes it.
    void failedOpenStaysIdle()
    {
        PlayManagement pool;
        const VideoMediaHeader v1 = videoHeader(320, 180);
        poolLog().clearCounts();
        poolLog().failVideoOpens = 1;
        QCOMPARE(pool.getPlayPort(&v1, nullptr), 0);
        QCOMPARE(pool.portCount(), 1);
        QCOMPARE(poolLog().getPort.load(), 1);
        QCOMPARE(poolLog().openAudio.load(), 0);   // audio is not tried after a failed video

        poolLog().clearCounts();
        const int port = pool.getPlayPort(&v1, nullptr);
        QVERIFY(port > 0);
        QCOMPARE(poolLog().getPort.load(), 0);     // the failed entity was taken again
        QCOMPARE(poolLog().openVideo.load(), 1);   // and its video opened again
        QCOMPARE(pool.portCount(), 1);
    }

    // After reuse the port decodes the new stream, and no picture of the old one follows.
    void reusedPortDecodesNewStream()
    {
        const FixtureStream small = makeStream(320, 180, 20);
        const FixtureStream large = makeStream(640, 360, 20);
        QCOMPARE(small.frames.size(), 20);
        QCOMPARE(large.frames.size(), 20);

        PlayManagement pool;
        DecodeSink sink;
        auto run = [&](const FixtureStream &s, int *portOut) {
            const int port = pool.getPlayPort(&s.header, nullptr);
            QVERIFY(port > 0);
            *portOut = port;
            {
                QMutexLocker l(&sink.mutex);
                sink.frames = 0;
                sink.otherSize = 0;
                sink.expectW = s.width;
                sink.expectH = s.height;
            }
            MVR_SetDecodeThreadType(port, DECODE_THREAD_SINGLE);
            MVR_SetStreamPlayMode(port, STREAM_PLAY_MODE_DELAY);
            MVR_SetDecCallBack(port, decodeCallback, &sink);
            pool.play(port, nullptr);
            for (int i = 0; i < s.frames.size(); ++i) {
                int rc;
                while ((rc = pool.inputVideoData(port, s.frames[i].constData(), s.frames[i].size(), i == 0 ? 1 : 0,
                                                 i * 40.0)) == MVR_ERR_QUEUE_FULL)
                    QThread::msleep(2);
                QCOMPARE(rc, 0);
            }
            const bool all = waitFor([&] {
                QMutexLocker l(&sink.mutex);
                return sink.frames >= s.frames.size();
            });
            QVERIFY2(all, qPrintable(QString("decoded %1 of %2").arg(sink.frames).arg(s.frames.size())));
            QMutexLocker l(&sink.mutex);
            QCOMPARE(sink.frames, s.frames.size());
            QCOMPARE(sink.otherSize, 0);
        };
        int first = 0, second = 0;
        run(small, &first);
        pool.stopPlay(first);
        pool.stop(first);
        poolLog().clearCounts();
        run(large, &second);
        QCOMPARE(second, first);
        QCOMPARE(poolLog().reset.load(), 1);
        QCOMPARE(poolLog().openVideo.load(), 1);
        QCOMPARE(poolLog().play.load(), 0);
        pool.stopPlay(second);
        pool.stop(second);
    }

    void headersFromParams()
    {
        TV_VideoParams vp{};
        std::strcpy(vp.szCodec, "H264-with-a-name-longer-than-32-bytes");
        vp.iWidth = 1920;
        vp.iHeight = 1080;
        vp.iReserved = 77;
        vp.iFrameRate = 30;
        vp.iBitRate = 4000;
        vp.byConfig[0] = 0xAB;
        vp.byConfig[255] = 0xCD;
        vp.iConfigLen = 100000;   // a device's count is bounded by the buffer
        TV_AudioParams ap{};
        std::strcpy(ap.szCodec, "G711U");
        ap.iSampleRate = 8000;
        ap.iBitsPerSample = 16;
        ap.iChannels = 1;
        ap.iReserved = 5;
        ap.iBitRate = 64;

        VideoMediaHeader v;
        AudioMediaHeader a;
        PlayManagement::buildVideoHeader(vp, &v);
        PlayManagement::buildAudioHeader(ap, &a);
        QCOMPARE(QByteArray(v.codecName, 32), QByteArray("H264-with-a-name-longer-than-32-"));
        QCOMPARE(v.streamIndex, 0);
        QCOMPARE(v.width, 1920);
        QCOMPARE(v.height, 1080);
        QCOMPARE(v.frameRate, 30);
        QCOMPARE(v.frameRateX4, 120);
        QCOMPARE(v.bitRate, 4000);
        QCOMPARE(v.config[0], uint8_t(0xAB));
        QCOMPARE(v.config[255], uint8_t(0xCD));
        QCOMPARE(v.configSize, 256);
        QCOMPARE(QByteArray(a.codecName), QByteArray("G711U"));
        QCOMPARE(a.reserved, 0);
        QCOMPARE(a.sampleRate, 8000);
        QCOMPARE(a.bitsPerSample, 16);
        QCOMPARE(a.channels, 1);
        QCOMPARE(a.bitRate, 64);
        QCOMPARE(a.extra, 5);

        // the built headers are what the pool compares: the same parameters reuse the port
        PlayManagement pool;
        std::strcpy(vp.szCodec, "H264");
        vp.iConfigLen = 0;
        const int port = pool.getPlayPortByParams(&vp, &ap);
        QVERIFY(port > 0);
        pool.stop(port);
        poolLog().clearCounts();
        QCOMPARE(pool.getPlayPortByParams(&vp, &ap), port);
        QCOMPARE(poolLog().openVideo.load() + poolLog().openAudio.load(), 0);
        pool.stop(port);
        QCOMPARE(pool.getPlayPortByParams(&vp, nullptr), port);
    }

    void stopOfUnpooledPortFreesWithoutStop()
    {
        PlayManagement pool;
        const int port = MVR_GetPort();
        QVERIFY(port > 0);
        poolLog().clearCounts();
        pool.stop(port);
        QCOMPARE(poolLog().stop.load(), 0);
        QCOMPARE(poolLog().freePort.load(), 1);
        QCOMPARE(MVR_FreePort(port), 0);   // the number is free again (unknown ports answer 0)
        pool.stop(0);
        QCOMPARE(poolLog().freePort.load(), 1);
    }

    // Inputs at the given seconds after the last accepted one (true accepted, false
    // failed); then the stream ends: a failing port is stopped and freed, a healthy one
    // stays pooled and idle.
    void failureTotal_data()
    {
        QTest::addColumn<QList<int>>("atSeconds");
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("closed");

        QTest::newRow("three failures reach 6 s") << QList<int>{1, 2, 3} << QList<bool>{false, false, false} << 6000 << true;
        QTest::newRow("accepted input in between") << QList<int>{1, 2, 3} << QList<bool>{false, true, false} << 1000 << false;
        QTest::newRow("two failures stay below 5 s") << QList<int>{1, 2} << QList<bool>{false, false} << 3000 << false;
        QTest::newRow("one late failure") << QList<int>{5} << QList<bool>{false} << 5000 << true;
    }

    void failureTotal()
    {
        QFETCH(QList<int>, atSeconds);
        QFETCH(QList<bool>, accepted);
        QFETCH(int, total);
        QFETCH(bool, closed);

        poolLog().fakeClock = true;
        poolLog().clockMs = 1000000;
        poolLog().forwardInput = false;
        PlayManagement pool;
        const VideoMediaHeader v = videoHeader(320, 180);
        const int port = pool.getPlayPort(&v, nullptr);
        QVERIFY(port > 0);
        pool.play(port, nullptr);
        const char byte = 0;
        QCOMPARE(pool.inputVideoData(port, &byte, 1, 0, 0), 0);
        const int64_t base = poolLog().clockMs;
        for (int i = 0; i < atSeconds.size(); ++i) {
            poolLog().clockMs = base + atSeconds[i] * 1000;
            poolLog().failInputs = accepted[i] ? 0 : 1;
            const int rc = pool.inputVideoData(port, &byte, 1, 0, 0);
            QCOMPARE(rc == 0, bool(accepted[i]));
        }
        QCOMPARE(pool.failureTotal(port), total);

        poolLog().clearCounts();
        pool.stop(port);
        QCOMPARE(poolLog().stop.load(), closed ? 1 : 0);
        QCOMPARE(poolLog().freePort.load(), closed ? 1 : 0);
        QCOMPARE(pool.isPooled(port), !closed);
        if (!closed)
            QVERIFY(pool.isIdle(port));
    }

    // Device frame times are milliseconds since 1970: the library gets their low 32 bits,
    // directly and through the pacing queue, never one overflowed value for every frame.
    void wallClockStampsKeepTheirLowBits()
    {
        poolLog().forwardInput = false;
        PlayManagement pool;
        const VideoMediaHeader v = videoHeader(320, 180);
        const int port = pool.getPlayPort(&v, nullptr);
        QVERIFY(port > 0);
        const char byte = 0;
        const double t = 1700000000123.0;
        QCOMPARE(pool.inputVideoData(port, &byte, 1, 1, t), 0);
        QCOMPARE(poolLog().lastStamp.load(), int(int32_t(uint32_t(1700000000123LL))));
        QCOMPARE(pool.inputVideoData(port, &byte, 1, 0, t + 40), 0);
        QCOMPARE(poolLog().lastStamp.load(), int(int32_t(uint32_t(1700000000163LL))));
        pool.play(port, nullptr);
        pool.setPlaySpeed(port, -2);
        poolLog().lastStamp = 0;
        QVERIFY(pool.inputVideoData(port, &byte, 1, 0, t + 80) >= 0);
        QVERIFY(pool.inputVideoData(port, &byte, 1, 0, t + 120) >= 0);
        QVERIFY(waitFor([] { return poolLog().lastStamp == int(int32_t(uint32_t(1700000000203LL)))
                                 || poolLog().lastStamp == int(int32_t(uint32_t(1700000000243LL))); }, 3000));
        pool.stopAllVideo();
        poolLog().forwardInput = true;
    }

    void stopAllVideoClosesEveryPort()
    {
        PlayManagement pool;
        const VideoMediaHeader v = videoHeader(320, 180);
        const int a = pool.getPlayPort(&v, nullptr);
        const int b = pool.getPlayPort(&v, nullptr);
        QVERIFY(a > 0 && b > 0 && a != b);
        pool.stop(a);
        poolLog().clearCounts();
        pool.stopAllVideo();
        QCOMPARE(poolLog().stop.load(), 2);
        QCOMPARE(poolLog().freePort.load(), 2);
        QCOMPARE(pool.portCount(), 0);
    }

    // The process's pool is one object, made on first use.
    void instanceIsOnePool()
    {
        QCOMPARE(PlayManagement::instance(), PlayManagement::instance());
    }
};

VANTORA_TEST_MAIN_CORE(TestPlayManagement)
#include "tst_play_management.moc"
