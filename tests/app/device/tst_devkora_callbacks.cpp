// The playback stream callbacks driven directly, on the real decoder port pool with its
// library calls wrapped: port opening from stream headers, the full-queue retry, the lens
// and renderer rules, the decode callback and the cloud playback header.

#include "../video/pool_fixture.h"

#include "app_globals.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "opengl_render2.h"
#include "play_management.h"
#include "player_device.h"

#include <QtTest>

#include <cstring>

namespace {

std::atomic<int> g_sleeps{0};
std::atomic<int> g_inputResult{0};
std::atomic<int> g_givenUpLines{0};
QtMessageHandler g_previousHandler = nullptr;

void countingSleep(int ms)
{
    if (ms == 50)
        ++g_sleeps;
}

void countLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith("ReplayData_CB: video given up"))
        ++g_givenUpLines;
    g_previousHandler(type, context, text);
}

StreamHeader header(const char *codec, bool audio)
{
    StreamHeader h{};
    h.sHasVideo = 1;
    std::strcpy(h.video.szCodec, codec);
    h.video.iWidth = 320;
    h.video.iHeight = 180;
    h.video.iFrameRate = 25;
    h.video.iBitRate = 300000;
    const char config[] = "\x00\x00\x00\x01\x67\x42";
    std::memcpy(h.video.byConfig, config, sizeof config - 1);
    h.video.iConfigLen = int(sizeof config - 1);
    if (audio) {
        h.sHasAudio = 1;
        std::strcpy(h.audio.szCodec, "G711U");
        h.audio.iSampleRate = 8000;
        h.audio.iBitsPerSample = 16;
        h.audio.iChannels = 1;
    }
    return h;
}

const QByteArray kFrame(600, '\x11');

} // namespace

class TestDevkoraCallbacks : public QObject {
    Q_OBJECT

    std::shared_ptr<DevkoraImpl> m_facade;
    OpenglRender2 *m_cell = nullptr;
    int64_t m_nextHandle = 9000;

    // A player the file reader's path (no frame header) finds by its handle.
    PlayerDevicePtr filePlayer(int64_t *handle)
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = QString("F%1").arg(m_nextHandle);
        d->m_replay_active = 1;
        d->glRender = m_cell;
        *handle = m_nextHandle++;
        m_facade->setStreamDevice(*handle, d);
        return d;
    }

    int feed(int64_t handle, const DKV_REPLAY_FRAME_HEADER *h = nullptr)
    {
        return m_facade->ReplayData_CB(handle, DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), h);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(MVR_Init(), 0);
        installCountingPoolCalls();
        playPoolCalls().inputVideoData = [](int, const char *, int, int, int) {
            ++poolLog().input;
            return g_inputResult.load();
        };
        DevkoraImpl::setRetrySleep(&countingSleep);
        g_previousHandler = qInstallMessageHandler(countLines);
        m_facade = DevkoraImpl::instance();
        QVERIFY(!DevkoraImpl::sdkClosed());
        renderMode = 0;
        m_cell = new OpenglRender2;
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        DevkoraImpl::setRetrySleep(nullptr);
        delete m_cell;
        PlayManagement::instance()->stopAllVideo();
        playPoolCalls() = defaultPlayPoolCalls();
        MVR_Cleanup();
    }

    void init()
    {
        poolLog().clearCounts();
        g_sleeps = 0;
        g_inputResult = 0;
        g_givenUpLines = 0;
    }

    // A second identical header (a seek) keeps the open port; a changed codec reopens.
    void headerComparison()
    {
        int64_t h;
        const PlayerDevicePtr d = filePlayer(&h);
        const StreamHeader first = header("H264", true);
        QCOMPARE(m_facade->ReplayData_CB(h, DVK_DATA_STREAM_HEADER, reinterpret_cast<const char *>(&first),
                                         sizeof first, nullptr), 0);
        const int64_t port = d->m_play_port;
        QVERIFY(port > 0);
        QCOMPARE(d->headerFlags, 257);
        QCOMPARE(QByteArray(d->videoHeader.codecName), QByteArray("H264"));
        QCOMPARE(d->audioHeader.sampleRate, 8000);
        QCOMPARE(m_facade->deviceByPort(port), d);
        QCOMPARE(poolLog().play.load(), 1);
        QCOMPARE(d->m_audio_header.sampleRate, 8000);

        poolLog().clearCounts();
        d->m_audio_header = AudioMediaHeader{};   // shows whether the format is set again
        for (int type : {int(DVK_DATA_STREAM_HEADER), int(DVK_DATA_STREAM_HEADER_ALT)})
            QCOMPARE(m_facade->ReplayData_CB(h, type, reinterpret_cast<const char *>(&first), sizeof first,
                                             nullptr), 0);
        QCOMPARE(d->m_play_port, port);
        QCOMPARE(poolLog().getPort.load(), 0);
        QCOMPARE(poolLog().openVideo.load(), 0);
        QCOMPARE(poolLog().reset.load(), 0);   // a port handed back again would be reset
        QVERIFY(!PlayManagement::instance()->isIdle(int(port)));
        QCOMPARE(d->m_audio_header.sampleRate, 0);

        const StreamHeader h265 = header("H265", true);
        QCOMPARE(m_facade->ReplayData_CB(h, DVK_DATA_STREAM_HEADER, reinterpret_cast<const char *>(&h265),
                                         sizeof h265, nullptr), 0);
        // the old port went back to the pool and a port was opened for the new codec
        QVERIFY(d->m_play_port > 0);
        QCOMPARE(poolLog().openVideo.load(), 1);
        QCOMPARE(poolLog().reset.load(), 1);
        QCOMPARE(m_facade->deviceByPort(d->m_play_port), d);
        QCOMPARE(QByteArray(d->videoHeader.codecName), QByteArray("H265"));
        QCOMPARE(d->m_audio_header.sampleRate, 8000);

        // a header cut short is refused and changes nothing
        const int64_t now = d->m_play_port;
        QCOMPARE(m_facade->ReplayData_CB(h, DVK_DATA_STREAM_HEADER, reinterpret_cast<const char *>(&first),
                                         sizeof first - 1, nullptr), -1);
        QCOMPARE(d->m_play_port, now);
        m_facade->eraseStream(h);
    }

    // A live header that comes before the start call has returned the handle opens the
    // port once the handle is registered; live frames then go to it.
    void earlyLiveHeader()
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = "LIVE1";
        d->glRender = m_cell;
        d->m_live_active = 1;
        const StreamHeader first = header("H264", false);
        QCOMPARE(m_facade->RealData_CB(8800, DVK_DATA_STREAM_HEADER, reinterpret_cast<const char *>(&first),
                                       sizeof first, nullptr), 0);
        QCOMPARE(m_facade->RealData_CB(8800, DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), nullptr), 0);
        QCOMPARE(poolLog().input.load(), 0);   // nobody to feed yet
        m_facade->registerLiveStream(8800, d);
        QVERIFY(d->livePort > 0);
        QCOMPARE(d->headerFlags, 1);
        QCOMPARE(m_facade->deviceByPort(d->livePort), d);
        DKV_FRAME_HEADER fh{};
        QCOMPARE(m_facade->RealData_CB(8800, DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), &fh), 0);
        QCOMPARE(poolLog().input.load(), 1);
        d->m_live_active = 0;   // stopped: frames are dropped
        QCOMPARE(m_facade->RealData_CB(8800, DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), &fh), 0);
        QCOMPARE(poolLog().input.load(), 1);
        m_facade->eraseStream(8800);
        m_facade->erasePort(d->livePort);
    }

    // A full decoder queue holds the frame: 300 tries 50 ms apart, then one debug line.
    // Any other refusal is not retried.
    void queueFullRetries()
    {
        int64_t h;
        const PlayerDevicePtr d = filePlayer(&h);
        d->m_play_port = 5;
        g_inputResult = MVR_ERR_QUEUE_FULL;
        QCOMPARE(feed(h), 0);
        QCOMPARE(poolLog().input.load(), DevkoraImpl::kQueueFullTries);
        QCOMPARE(g_sleeps.load(), DevkoraImpl::kQueueFullTries - 1);
        QCOMPARE(g_givenUpLines.load(), 1);

        init();
        g_inputResult = MVR_ERR_BAD_PARAM;
        QCOMPARE(feed(h), 0);
        QCOMPARE(poolLog().input.load(), 1);
        QCOMPARE(g_sleeps.load(), 0);
        QCOMPARE(g_givenUpLines.load(), 0);

        // no port, or playback stopped: nothing is fed
        init();
        d->m_play_port = -1;
        QCOMPARE(feed(h), 0);
        d->m_play_port = 5;
        d->m_replay_active = 0;
        QCOMPARE(feed(h), 0);
        QCOMPARE(poolLog().input.load(), 0);
        d->m_replay_active = 1;
        QCOMPARE(m_facade->ReplayData_CB(h, DVK_DATA_VIDEO, kFrame.constData(), 0, nullptr), -1);
        m_facade->eraseStream(h);
    }

    // The other lens's data is dropped, unless it comes from a local file.
    void lensRules()
    {
        auto camera = PlayerDevice::create();
        camera->m_dev_id = "CL1";
        camera->m_kind = 2;
        camera->m_feature = 0x1;
        auto lens0 = PlayerDevice::create();
        lens0->m_dev_id = makeChannelKey("CL1", 0);
        lens0->m_kind = 2;
        lens0->m_feature = 0x1;
        lens0->m_channel_index = 0;
        lens0->m_play_port = 5;
        lens0->glRender = m_cell;
        camera->addChannelDevice(lens0);
        QVERIFY(lens0->isMultiChannelIpcChannel());
        Global::instance()->addRecordWndDevice(lens0, false);
        DKV_CLOUD_FRAME_HEADER ch{};
        ch.iLens = 1;
        QCOMPARE(DevkoraImpl::CloudStreamData_CB("CL1-CH-1", DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), &ch), 0);
        QCOMPARE(poolLog().input.load(), 0);
        ch.iLens = 0;
        QCOMPARE(DevkoraImpl::CloudStreamData_CB("CL1-CH-1", DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), &ch), 0);
        QCOMPARE(poolLog().input.load(), 1);
        QCOMPARE(DevkoraImpl::CloudStreamData_CB("nobody", DVK_DATA_VIDEO, kFrame.constData(), kFrame.size(), &ch), -1);

        // replay frames: a header of the other lens is dropped for a device recording...
        lens0->m_replay_active = 1;
        m_facade->setStreamDevice(777, lens0);
        DKV_REPLAY_FRAME_HEADER rh{};
        rh.iLens = 1;
        init();
        QCOMPARE(feed(777, &rh), 0);
        QCOMPARE(poolLog().input.load(), 0);
        // ...and taken from a local file, with or without a header
        lens0->m_local_source = true;
        QCOMPARE(feed(777, &rh), 0);
        QCOMPARE(feed(777), 0);
        QCOMPARE(poolLog().input.load(), 2);
        m_facade->eraseStream(777);
        Global::instance()->removeRecordWndDevice(lens0);
        camera->release();
    }

    // No renderer for the render mode: -1 and nothing fed.
    void rendererCheck()
    {
        int64_t h;
        const PlayerDevicePtr d = filePlayer(&h);
        d->m_play_port = 5;
        renderMode = 1;   // Direct3D, but only an OpenGL cell is set
        QCOMPARE(feed(h), -1);
        renderMode = 0;
        d->glRender = nullptr;
        QCOMPARE(feed(h), -1);
        QCOMPARE(poolLog().input.load(), 0);
        d->glRender = m_cell;
        QCOMPARE(feed(h), 0);
        QCOMPARE(poolLog().input.load(), 1);
        m_facade->eraseStream(h);

        FRAME_INFO f{};
        f.nType = MVR_FRAME_VIDEO;
        f.nWidth = 16;
        f.nHeight = 16;
        f.nStamp = 12345;
        m_facade->setPortDevice(4242, d);
        d->m_play_port = 4242;
        d->glRender = nullptr;
        QCOMPARE(DevkoraImpl::DecData_CB(4242, &f, m_facade.get()), -1);
        QCOMPARE(d->currentPlayTime(), 0.0);
        QCOMPARE(DevkoraImpl::DecData_CB(4243, &f, m_facade.get()), -1);   // no such port
        m_facade->erasePort(4242);
    }

    // The decode callback: a frame after live stop ends the watch and is not drawn; a
    // frame after playback stop is dropped; a drawn one sets the play time.
    void decodeCallback()
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = "W1";
        d->glRender = m_cell;
        m_facade->setPortDevice(4300, d);
        std::vector<uint8_t> y(16 * 16), u(8 * 8), v(8 * 8);
        FRAME_INFO f{};
        f.nType = MVR_FRAME_VIDEO;
        f.nWidth = 16;
        f.nHeight = 16;
        f.nStamp = 777000;
        f.nLinesize[0] = 16;
        f.nLinesize[1] = f.nLinesize[2] = 8;
        f.pData[0] = y.data();
        f.pData[1] = u.data();
        f.pData[2] = v.data();

        d->livePort = 4300;   // live play stopped, port still set
        QCOMPARE(DevkoraImpl::DecData_CB(4300, &f, m_facade.get()), 0);
        QCOMPARE(d->currentPlayTime(), 0.0);
        d->livePort = -1;
        d->m_play_port = 4300;   // playback stopped, port still set
        QCOMPARE(DevkoraImpl::DecData_CB(4300, &f, m_facade.get()), 0);
        QCOMPARE(d->currentPlayTime(), 0.0);
        d->m_replay_active = 1;
        f.nWidth = 0;
        QCOMPARE(DevkoraImpl::DecData_CB(4300, &f, m_facade.get()), 0);
        QCOMPARE(d->currentPlayTime(), 0.0);
        f.nWidth = 16;
        d->noteInputTime(1700000777000.0);   // the stamp is the low 32 bits of this
        f.nStamp = int(int32_t(uint32_t(uint64_t(1700000777000LL))));
        QCOMPARE(DevkoraImpl::DecData_CB(4300, &f, m_facade.get()), 0);
        QCOMPARE(d->currentPlayTime(), 1700000777000.0);
        m_facade->erasePort(4300);
    }

    // The cloud playback header opens the playback port; one shorter than its layout is
    // refused, and so is the message while no playback runs.
    void cloudPlaybackHeader()
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = "CL2";
        d->m_kind = 2;
        d->glRender = m_cell;
        Global::instance()->addRecordWndDevice(d, false);
        QByteArray msg(int(sizeof(DKV_CLOUD_PLAYBACK_HEADER)), '\0');
        auto *m = reinterpret_cast<DKV_CLOUD_PLAYBACK_HEADER *>(msg.data());
        std::strcpy(m->szKey, "CL2");
        m->header = header("H264", false);
        QCOMPARE(m_facade->ReplayData_CB_Cloud(8218, msg.constData(), msg.size()), 0);
        QCOMPARE(d->m_play_port, int64_t(-1));   // not playing back
        d->m_replay_active = 1;
        QCOMPARE(m_facade->ReplayData_CB_Cloud(8218, msg.constData(), msg.size() - 1), -1);
        QCOMPARE(d->m_play_port, int64_t(-1));
        QCOMPARE(m_facade->onCloudMessage(8218, msg.constData(), msg.size() - 1), 0);
        QCOMPARE(d->m_play_port, int64_t(-1));
        QCOMPARE(m_facade->onCloudMessage(8218, msg.constData(), msg.size()), 0);
        QVERIFY(d->m_play_port > 0);
        QCOMPARE(d->headerFlags, 1);
        QCOMPARE(m_facade->deviceByPort(d->m_play_port), d);
        std::strcpy(m->szKey, "nobody");
        QCOMPARE(m_facade->ReplayData_CB_Cloud(8218, msg.constData(), msg.size()), -1);
        Global::instance()->removeRecordWndDevice(d);
    }
};

QTEST_MAIN(TestDevkoraCallbacks)
#include "tst_devkora_callbacks.moc"
