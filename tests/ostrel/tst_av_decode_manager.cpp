// The library's decode port pool on the real playback library: ports reused by matching
// headers, failed opens kept for the next request, a LAN device's live stream decoded
// into frame records, stream header changes, the decoder fall-back and bad input.

#include "av_decode_manager.h"
#include "loc_device.h"
#include "ostrel_media.h"
#include "test_support.h"

#include <QSignalSpy>

#include <mutex>

using vantora::test::waitFor;
using namespace ostrel_test;

Q_DECLARE_METATYPE(QList<QSharedPointer<TDecodeFrameInfo>>)

namespace {

std::atomic<int> g_decoded{0};
int countFrames(int, FRAME_INFO *, void *)
{
    ++g_decoded;
    return 0;
}

// Feeds a live device through its data callback as the SDK's stream thread would.
struct LiveFeed {
    LocDevice *device;
    DKV_FRAME_HEADER header{};

    explicit LiveFeed(LocDevice *d) : device(d) { header.pUser = d; }
    int send(int type, const void *data, int size, int frameType = 0, double stamp = 0)
    {
        header.iFrameType = frameType;
        header.dTimeStamp = stamp;
        return LocDevice::funRealDataCallBack(device->streamHandle(), type,
                                              static_cast<char *>(const_cast<void *>(data)), size,
                                              &header);
    }
    int sendHeader(const TStreamHeader &h) { return send(DVK_DATA_STREAM_HEADER, &h, sizeof h); }
};

struct FrameSink {
    std::mutex mutex;
    QList<QSharedPointer<TDecodeFrameInfo>> frames;
    void attach(Device *d)
    {
        QObject::connect(d, &Device::signalDecodeAVFrameCallBack, d,
                         [this](QSharedPointer<TDecodeFrameInfo> f) {
                             std::lock_guard<std::mutex> l(mutex);
                             frames << f;
                         },
                         Qt::DirectConnection);
    }
    int count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return frames.size();
    }
    QSharedPointer<TDecodeFrameInfo> last()
    {
        std::lock_guard<std::mutex> l(mutex);
        return frames.isEmpty() ? nullptr : frames.last();
    }
};

TVideoMediaHeader videoHeader(const char *codec, int w, int h)
{
    TVideoMediaHeader v{};
    std::strncpy(v.codecName, codec, sizeof v.codecName);
    v.width = w;
    v.height = h;
    v.frameRate = 25;
    v.frameRateX4 = 100;
    return v;
}

TAudioMediaHeader audioHeader(const char *codec)
{
    TAudioMediaHeader a{};
    std::strncpy(a.codecName, codec, sizeof a.codecName);
    a.sampleRate = 8000;
    a.bitsPerSample = 16;
    a.channels = 1;
    return a;
}

} // namespace

class TestAVDecodeManager : public QObject
{
    Q_OBJECT

    AVDecodeManager &mgr() { return TSingleton<AVDecodeManager>::_instance(); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QSharedPointer<TDecodeFrameInfo>>("QSharedPointer<TDecodeFrameInfo>");
    }

    void init()
    {
        mgr().init(1);   // every test starts with an empty pool
        mgr().setDecodeMode(DECODE_MODE_SOFTWARE);
        mgr().setDecodeThreadType(DECODE_THREAD_SINGLE);
        mgr().setPlayMode(STREAM_PLAY_MODE_DELAY);
    }

    void failedOpensStayPooledAndMatchingHeadersReuseThem()
    {
        const TVideoMediaHeader h264 = videoHeader("H264", 320, 240);
        const TAudioMediaHeader bad = audioHeader("NOPE");
        const TAudioMediaHeader g711 = audioHeader("G711U");

        // video opens, audio fails: the port stays pooled and free, with its video open
        QCOMPARE(mgr().openDecodePortWithHeaders(&h264, &bad, countFrames, nullptr), 0);
        const QList<int> freeAfterFailure = mgr().freePorts();
        QCOMPARE(freeAfterFailure.size(), 1);
        const int failed = freeAfterFailure.first();
        QVERIFY(!mgr().isDecodePortStarted(failed));

        // the same video with a good audio header takes that port and only opens the audio
        const int reused = mgr().openDecodePortWithHeaders(&h264, &g711, countFrames, nullptr);
        QCOMPARE(reused, failed);
        QVERIFY(mgr().isDecodePortStarted(reused));
        QVERIFY(mgr().freePorts().isEmpty());

        // a failed video open is taken by the next request with any headers
        const TVideoMediaHeader broken = videoHeader("XYZ", 320, 240);
        QCOMPARE(mgr().openDecodePortWithHeaders(&broken, nullptr, countFrames, nullptr), 0);
        const int failedVideo = mgr().freePorts().value(0);
        QVERIFY(failedVideo > 0);
        const TVideoMediaHeader h265 = videoHeader("H265", 640, 480);
        QCOMPARE(mgr().openDecodePortWithHeaders(&h265, nullptr, countFrames, nullptr), failedVideo);
        QCOMPARE(mgr().pooledPorts().size(), 2);

        // releasing deletes the entry; a second init releases all
        mgr().releaseDecodePort(failedVideo);
        QCOMPARE(mgr().pooledPorts(), QList<int>{reused});
        mgr().init(1);
        QVERIFY(mgr().pooledPorts().isEmpty());
    }

    void headerComparison()
    {
        TStreamHeader h = streamHeader("H264", 320, 240, 25, "G711U");
        h.video.iConfigLen = 4;
        std::memcpy(h.video.byConfig, "\x00\x00\x00\x01", 4);
        const int port = mgr().openDecodePort(&h.video, &h.audio, countFrames, nullptr);
        QVERIFY(port > 0);
        QVERIFY(mgr().isSameMediaHeader(port, &h));
        QVERIFY(!mgr().isSameMediaHeader(port, nullptr));
        QVERIFY(!mgr().isSameMediaHeader(port + 100, &h));

        TStreamHeader extra = h;   // same length, other extra data bytes
        extra.video.byConfig[3] = 2;
        QVERIFY(!mgr().isSameMediaHeader(port, &extra));
        TStreamHeader rate = h;
        rate.audio.iSampleRate = 16000;
        QVERIFY(!mgr().isSameMediaHeader(port, &rate));
        rate.sHasAudio = 0;   // without the audio flag only the video fields count
        QVERIFY(mgr().isSameMediaHeader(port, &rate));
        TStreamHeader fps = h;
        fps.video.iFrameRate = 30;
        QVERIFY(!mgr().isSameMediaHeader(port, &fps));

        // a header length beyond the 256 bytes of extra data is refused, never copied
        TStreamHeader tooLong = h;
        tooLong.video.iConfigLen = 300;
        QVERIFY(!mgr().isSameMediaHeader(port, &tooLong));
        QCOMPARE(mgr().openDecodePort(&tooLong.video, nullptr, countFrames, nullptr), 0);
    }

    void liveStreamDecodesIntoFrameRecords()
    {
        const auto v = video(320, 240, 30);
        QVERIFY(v.ok());
        LocDevice device;
        device.setOutVideoFormat(V_DATA_YUV);
        FrameSink sink;
        sink.attach(&device);
        LiveFeed feed(&device);

        const TStreamHeader header = streamHeader("H264", 320, 240, 25);
        QCOMPARE(feed.sendHeader(header), 0);
        const int port = device.decodeHandle();
        QVERIFY(port > 0);
        QVERIFY(mgr().isDecodePortStarted(port));
        for (int i = 0; i < 15; ++i)
            QCOMPARE(feed.send(DVK_DATA_VIDEO, v.frames[i].data(), int(v.frames[i].size()),
                               v.keyFrames[i], 40.0 * i), 0);
        QVERIFY(waitFor([&] { return sink.count() >= 15; }, 10000));

        // a repeated header changes nothing: same port, the stream goes on
        QCOMPARE(feed.sendHeader(header), 0);
        QCOMPARE(device.decodeHandle(), port);
        for (int i = 15; i < 30; ++i)
            feed.send(DVK_DATA_VIDEO, v.frames[i].data(), int(v.frames[i].size()), v.keyFrames[i],
                      40.0 * i);
        QVERIFY(waitFor([&] { return sink.count() >= 30; }, 10000));

        const auto f = sink.last();
        QCOMPARE(f->width, 320);
        QCOMPARE(f->height, 240);
        QCOMPARE(f->timeStamp, 40 * 29);
        QCOMPARE(f->outFormat, int(V_DATA_YUV));
        QCOMPARE(f->dataLength, 320 * 240 * 3 / 2);
        QVERIFY(f->data[0] && !f->data[1]);
        // packed Y, then V, then U: in the red bar V is high and U low
        const int x = 320 * 5 / 8 + 320 / 16, y = 30;
        const auto *yuv = reinterpret_cast<const uint8_t *>(f->data[0]);
        const uint8_t vValue = yuv[320 * 240 + (y / 2) * 160 + x / 2];
        const uint8_t uValue = yuv[320 * 240 + 160 * 120 + (y / 2) * 160 + x / 2];
        QVERIFY2(vValue > 200 && uValue < 120, qPrintable(QString("V %1 U %2").arg(vValue).arg(uValue)));

        // new media parameters (another picture size): the port is re-opened for them
        const auto big = video(640, 480, 5);
        QCOMPARE(feed.sendHeader(streamHeader("H264", 640, 480, 25)), 0);
        QVERIFY(device.decodeHandle() > 0);
        for (int i = 0; i < 5; ++i)
            feed.send(DVK_DATA_VIDEO, big.frames[i].data(), int(big.frames[i].size()),
                      big.keyFrames[i], 1000.0 + i);
        QVERIFY(waitFor([&] { auto l = sink.last(); return l && l->width == 640; }, 10000));
        QCOMPARE(mgr().pooledPorts(), QList<int>{device.decodeHandle()});

        device.stopRealPlay();
        QCOMPARE(device.decodeHandle(), -1);
        QVERIFY(mgr().pooledPorts().isEmpty());
    }

    void liveCallbackRefusesBadInput()
    {
        LocDevice device;
        LiveFeed feed(&device);
        char byte = 0;
        QCOMPARE(LocDevice::funRealDataCallBack(-1, 0, &byte, 1, nullptr), -1);
        DKV_FRAME_HEADER noDevice{};
        QCOMPARE(LocDevice::funRealDataCallBack(-1, 0, &byte, 1, &noDevice), -2);
        DKV_FRAME_HEADER h{};
        h.pUser = &device;
        QCOMPARE(LocDevice::funRealDataCallBack(12345, 0, &byte, 1, &h), -3);
        QCOMPARE(feed.send(DVK_DATA_VIDEO, nullptr, 10), -4);
        // a stream header shorter than the record is refused, not read past its end
        QCOMPARE(feed.send(DVK_DATA_STREAM_HEADER, &byte, 1), -5);
        QCOMPARE(device.decodeHandle(), -1);
        QCOMPARE(feed.send(DVK_DATA_VIDEO, &byte, MVR_MAX_FRAME_BYTES + 1), -5);
        // audio reaches the decoder only while the voice is open: with no port either way
        // nothing breaks
        QCOMPARE(feed.send(DVK_DATA_AUDIO, &byte, 1), 0);
    }

    void decodeCallbackChecksItsPort()
    {
        LocDevice device;
        QSignalSpy frames(&device, &Device::signalDecodeAVFrameCallBack);
        FRAME_INFO info{};
        QCOMPARE(Device::funDecDataCallBack(1, &info, nullptr), -1);
        QCOMPARE(Device::funDecDataCallBack(1, nullptr, &device), -2);
        QCOMPARE(Device::funDecDataCallBack(7, &info, &device), -3);   // the device has port -1
        QCOMPARE(frames.count(), 0);
    }

    void decoderFallBack()
    {
        QSignalSpy hardware(&mgr(), &AVDecodeManager::signalNotSupportHardwareDecode);
        QSignalSpy threads(&mgr(), &AVDecodeManager::signalMultithreadDecodeError);
        mgr().setDecodeMode(DECODE_MODE_HARDWARE);
        mgr().setDecodeThreadType(DECODE_THREAD_MULTI);
        QCOMPARE(AVDecodeManager::funDecEventCallBack(1, 9, 0, 0, nullptr), -1);
        QCOMPARE(AVDecodeManager::funDecEventCallBack(1, 11, 0, 0, &mgr()), 0);
        QCOMPARE(hardware.count(), 0);
        AVDecodeManager::funDecEventCallBack(1, 9, 0, 0, &mgr());
        QCOMPARE(hardware.count(), 1);
        QCOMPARE(mgr().decodeMode(), int(DECODE_MODE_SOFTWARE));
        QCOMPARE(threads.count(), 0);
        AVDecodeManager::funDecEventCallBack(1, 10, 0, 0, &mgr());
        QCOMPARE(threads.count(), 1);
        QCOMPARE(mgr().decodeThreadType(), int(DECODE_THREAD_SINGLE));
        AVDecodeManager::funDecEventCallBack(1, 9, 0, 0, &mgr());
        QCOMPARE(hardware.count(), 1);
        QCOMPARE(threads.count(), 1);
    }

    void inputWithoutPoolEntryGoesToTheLibrary()
    {
        const auto v = video(320, 240, 3);
        // port 0 and unknown ports: the library's own answer comes back unchanged
        QCOMPARE(mgr().inputVideoData(0, reinterpret_cast<const char *>(v.frames[0].data()),
                                      int(v.frames[0].size()), 1, 0),
                 MVR_InputVideoData(0, reinterpret_cast<const char *>(v.frames[0].data()),
                                    int(v.frames[0].size()), 1, 0));
        QCOMPARE(mgr().inputVideoData(77, "x", 1, 1, 0), int(MVR_ERR_BAD_PORT));
    }
};

VANTORA_TEST_MAIN_CORE(TestAVDecodeManager)
#include "tst_av_decode_manager.moc"
