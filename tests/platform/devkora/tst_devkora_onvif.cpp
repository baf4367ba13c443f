// ONVIF cameras through the SDK, across loopback sockets: WS-Discovery in the search pass,
// the SOAP login and its status events, live main and sub streams over RTSP into the live
// data callback, the refusal of calls ONVIF has no form for, and bad peers (a ProbeMatch
// naming another host, oversized and malformed SOAP answers, a codec we cannot decode, an
// RTSP server that closes mid-stream) as small fixtures beside devsim's ONVIF camera.

#undef signals
#undef slots
#undef emit
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "movira.h"
#include "onvif_soap_fixture.h"
#include "onvif_camera.h"
#include "onvif_rtsp.h"
#include "pattern_encoder.h"
#include "test_support.h"

#include <QMutex>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using vantora::test::waitFor;

namespace {

constexpr const char *kCam = "127.0.0.141";       // ONVIF, token login, clock an hour ahead
constexpr const char *kDigestCam = "127.0.0.142"; // ONVIF, HTTP digest only, no microphone
constexpr const char *kLanCam = "127.0.0.143";    // our own link
constexpr const char *kForeign = "127.0.0.144";   // a ProbeMatch naming another host
constexpr const char *kFixture = "127.0.0.145";   // scripted SOAP answers, plain GStreamer RTSP
constexpr quint16 kCamPort = 18141;

DevkoraRecorder &rec = DevkoraRecorder::instance();

QMutex g_searchMutex;
QList<__NetSDK_IPC_ENTRYV2> g_entries;

long onSearch(int, int, const __NetSDK_IPC_ENTRYV2 *entry, void *)
{
    QMutexLocker l(&g_searchMutex);
    g_entries << *entry;
    return 0;
}

// What a live data callback saw.
struct Live {
    QMutex mutex;
    QList<int> types;
    StreamHeader header{};
    int video = 0, audio = 0, keys = 0;
    QList<double> videoTimes;
    QList<qint64> arrivals;   // steady clock, milliseconds
    QList<qint64> pictureNumbers;   // devsim's own numbers of the pictures (its timing SEI), -1 without
    bool timesMonotonic = true;
    // a view stopped from its own callback at this video frame, and what the stop returned
    int stopAtVideo = 0;
    int stopResult = -1;
    bool stoppedInCallback = false;
    // decoding
    int port = 0;
    std::atomic<bool> opened{false};
    QList<quint32> seconds;
    // a view still running when a check fails is stopped here, before the struct goes
    int64_t handle = 0;
    ~Live()
    {
        if (handle > 0)
            DVK_Loc_StopRealPlay(handle);
        if (port > 0)
            MVR_FreePort(port);
    }
};

int liveCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *l = static_cast<Live *>(h->pUser);
    QMutexLocker lock(&l->mutex);
    l->types << type;
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        std::memcpy(&l->header, data, sizeof l->header);
        if (l->port > 0 && MVR_OpenStream(l->port, &l->header.video, int(sizeof l->header.video), MVR_STREAM_VIDEO,
                                          MVR_OPEN_STREAM_DEFAULT) == 0)
            l->opened = true;
    } else if (type == DVK_DATA_VIDEO) {
        ++l->video;
        if (l->video == l->stopAtVideo) {
            const int64_t handle = l->handle;
            lock.unlock();
            const int rc = DVK_Loc_StopRealPlay(handle);
            lock.relock();
            l->stopResult = rc;
            l->stoppedInCallback = true;
            return 0;
        }
        l->keys += h->iFrameType == 1;
        if (!l->videoTimes.isEmpty() && h->dTimeStamp < l->videoTimes.last())
            l->timesMonotonic = false;
        l->videoTimes << h->dTimeStamp;
        qint64 wallUs = 0;
        quint32 number = 0;
        l->pictureNumbers << (OnvifRtsp::readTiming(reinterpret_cast<const uint8_t *>(data), length, &wallUs, &number)
                                  ? qint64(number)
                                  : -1);
        l->arrivals << std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
        if (l->opened)
            MVR_InputVideoData(l->port, data, length, h->iFrameType, int(h->dTimeStamp));
    } else if (type == DVK_DATA_AUDIO) {
        ++l->audio;
    }
    return 0;
}

int decoded(int, FRAME_INFO *f, void *user)
{
    auto *l = static_cast<Live *>(user);
    quint32 s = 0;
    if (f->nType == MVR_FRAME_VIDEO && PatternEncoder::readTimeCode(f->pData[0], f->nLinesize[0], f->nWidth, f->nHeight, &s)) {
        QMutexLocker lock(&l->mutex);
        l->seconds << s;
    }
    return 0;
}

bool logged(const QByteArray &text)
{
    for (const QByteArray &line : rec.logs())
        if (line.contains(text))
            return true;
    return false;
}

// A plain GStreamer RTSP server on its own main loop (no devsim in between).
class PlainRtsp {
public:
    bool start(const QByteArray &launch, quint16 *port)
    {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_server = gst_rtsp_server_new();
        gst_rtsp_server_set_address(m_server, kFixture);
        gst_rtsp_server_set_service(m_server, "0");
        GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_server);
        GstRTSPMediaFactory *f = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(f, launch.constData());
        gst_rtsp_media_factory_set_shared(f, TRUE);
        gst_rtsp_mount_points_add_factory(mounts, "/plain", f);
        g_object_unref(mounts);
        if (gst_rtsp_server_attach(m_server, m_context) == 0)
            return false;
        *port = quint16(gst_rtsp_server_get_bound_port(m_server));
        GMainContext *c = m_context;
        GMainLoop *l = m_loop;
        m_thread = std::thread([c, l] {
            g_main_context_push_thread_default(c);
            g_main_loop_run(l);
            g_main_context_pop_thread_default(c);
        });
        return true;
    }
    void dropClients()
    {
        gst_rtsp_server_client_filter(
            m_server, [](GstRTSPServer *, GstRTSPClient *, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
    }
    ~PlainRtsp()
    {
        if (!m_server)
            return;
        dropClients();
        if (m_thread.joinable()) {
            // quit from the loop's own context: a quit before the thread runs it is lost
            GSource *quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop *>(loop));
                    return gboolean(G_SOURCE_REMOVE);
                },
                m_loop, nullptr);
            g_source_attach(quit, m_context);
            g_source_unref(quit);
            m_thread.join();
        }
        g_object_unref(m_server);
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

private:
    GMainContext *m_context = nullptr;
    GMainLoop *m_loop = nullptr;
    GstRTSPServer *m_server = nullptr;
    std::thread m_thread;
};

} // namespace

class TestDevkoraOnvif : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevSimConfig m_config;

    OnvifCamera *camera(int i) { return m_sim.onvifCamera(i); }

    int64_t login(const char *address, int port, const char *password)
    {
        LoginParam p{};
        p.szAddress = address;
        p.iCmdPort = port;
        p.szUser = "admin";
        p.szPassword = password;
        p.iOnvif = 1;
        return DVK_Loc_LoginEx(&p);
    }

    int64_t play(int64_t h, Live *live, int stream)
    {
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = stream;
        p.pUser = live;
        p.iChannel = -1;
        live->handle = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        return live->handle;
    }

    QList<__NetSDK_IPC_ENTRYV2> search(bool onvif)
    {
        {
            QMutexLocker l(&g_searchMutex);
            g_entries.clear();
        }
        DKV_LOCAL_IP ips[1] = {{"127.0.0.1", nullptr}};
        DVK_Loc_StartSearch();
        DVK_Loc_StopSearch();
        if (DVK_Loc_StartSearchOnLocalIPs(ips, 1, onvif ? 1 : 0, 0) != 0)
            return {};
        waitFor([] { return DVK_Loc_IsSearching() == 0; }, 6000);
        QList<__NetSDK_IPC_ENTRYV2> out;
        for (int i = 0; i < DVK_Loc_GetSearchCount(); ++i) {
            __NetSDK_IPC_ENTRYV2 e;
            if (DVK_Loc_GetSearchResult(i, &e) == 0)
                out << e;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        rec.install();
        DVK_Loc_SetSearchCallBack(onSearch, nullptr);
        const QByteArray json = QString(R"({ "bind": "127.0.0.1", "search_port": 0, "devices": [
            { "name": "Gate", "kind": "onvif", "address": "%1", "port": %4, "password": "790581",
              "clock_offset_s": 3600 },
            { "name": "Yard", "kind": "onvif", "address": "%2", "port": 0, "password": "790581",
              "auth": "digest", "audio": false },
            { "name": "Hall", "kind": "camera", "address": "%3", "port": 0, "password": "790581",
              "serial": "SIMONVT00143" } ] })")
                                    .arg(kCam, kDigestCam, kLanCam)
                                    .arg(kCamPort)
                                    .toUtf8();
        QString error;
        m_config.searchPort = 0;
        QVERIFY2(DevSimConfig::fromJson(json, QString(), &m_config, &error), qPrintable(error));
        m_config.searchPort = quint16(vantora::test::freeTcpPort());
        QVERIFY2(m_sim.start(m_config, &error), qPrintable(error));
        QCOMPARE(m_sim.onvifCameraCount(), 2);
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        DVK_SetOption("search/duration_ms", "1500");
        DVK_SetOption("search/onvif_address", QByteArray(kCam) + "," + kDigestCam + "," + kForeign);
        DVK_SetOption("link/keepalive_ms", "300");
        DVK_SetOption("link/reconnect_ms", "300");
        DVK_SetOption("onvif/retry_ms", "300");   // the pause before logging in again after a lost view
        DVK_SetOption("link/connect_timeout_ms", "1000");
        DVK_SetOption("link/command_timeout_ms", "3000");
    }

    void cleanup()
    {
        DVK_SetOption("onvif/rtsp_transport", "tcp");
        if (QTest::currentTestFailed())
            for (const QByteArray &line : rec.logs())
                qWarning("sdk: %s", line.constData());
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        m_sim.stop();
        MVR_Cleanup();
        DVK_Cleanup();
    }

    // With the flag the pass lists the ONVIF cameras as "ONVIF_IPNC" with their service and
    // RTSP ports and no serial; a match naming another host than its sender is refused.
    // Without the flag only our own devices are listed.
    void searchListsOnvifCamerasOnlyWithTheFlag()
    {
        QUdpSocket foreign;
        QVERIFY(foreign.bind(QHostAddress(kForeign), 3702));
        connect(&foreign, &QUdpSocket::readyRead, &foreign, [&] {
            while (foreign.hasPendingDatagrams()) {
                const QNetworkDatagram in = foreign.receiveDatagram();
                const int a = in.data().indexOf("uuid:"), b = in.data().indexOf('<', a);
                const QByteArray answer =
                    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                    "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                    "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header><a:RelatesTo>urn:" +
                    in.data().mid(a, b - a) + "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch>"
                    "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:XAddrs>http://192.0.2.7/onvif/device_service"
                    "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
                foreign.writeDatagram(answer, in.senderAddress(), quint16(in.senderPort()));
            }
        });
        rec.clear();
        const auto with = search(true);
        int onvifFound = 0;
        bool lanFound = false;
        for (const auto &e : with) {
            const QByteArray ip(e.szIp);
            QVERIFY2(ip != kForeign && ip != "192.0.2.7", e.szIp);
            if (ip == kCam) {
                ++onvifFound;
                QCOMPARE(QByteArray(e.szModel), QByteArray("ONVIF_IPNC"));
                QCOMPARE(QByteArray(e.szSerial), QByteArray());
                QCOMPARE(e.iCmdPort, int(kCamPort));
                QCOMPARE(e.iOnvifPort, int(camera(0)->rtspPort()));
            }
            if (ip == kDigestCam)
                ++onvifFound;
            lanFound |= ip == kLanCam && QByteArray(e.szSerial) == "SIMONVT00143";
        }
        QCOMPARE(onvifFound, 2);
        QVERIFY(lanFound);
        QVERIFY(logged("names host 192.0.2.7"));

        const auto without = search(false);
        QVERIFY(!without.isEmpty());
        for (const auto &e : without)
            QVERIFY2(QByteArray(e.szModel) != "ONVIF_IPNC", e.szIp);
    }

    // Event 4 for a login whose token time follows the camera's clock (an hour ahead) and for
    // one that wants HTTP digest; 31 for a wrong password (HTTP 400 NotAuthorized) without a
    // retry; 3 when the camera stops, 4 again once it is back.
    void loginEventsFollowTheCamera()
    {
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        const int64_t d = login(kDigestCam, camera(1)->port(), "790581");
        const int64_t bad = login(kCam, kCamPort, "wrong");
        QVERIFY(h > 0 && d > 0 && bad > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN) && rec.hasEvent(d, DVK_EVENT_LOGGED_IN); }));
        QVERIFY(waitFor([&] { return rec.hasEvent(bad, DVK_EVENT_WRONG_PASSWORD); }));
        QTest::qWait(800);
        QCOMPARE(rec.eventCount(bad, DVK_EVENT_WRONG_PASSWORD), 1);
        QVERIFY(!rec.hasEvent(bad, DVK_EVENT_LOGGED_IN));
        for (const QByteArray &line : rec.logs())
            QVERIFY2(!line.contains("790581") && !line.contains("wrong"), line.constData());

        m_sim.stop();
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }, 5000));
        QString error;
        QVERIFY2(m_sim.start(m_config, &error), qPrintable(error));
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 8000));
        QCOMPARE(DVK_Loc_Logout(h), 0);
        QCOMPARE(DVK_Loc_Logout(d), 0);
        QCOMPARE(DVK_Loc_Logout(bad), 0);
        QCOMPARE(DVK_Loc_Logout(h), DVK_ERR_NOT_FOUND);
    }

    // Main and sub stream: the header first with the profile's picture and sound, then 25
    // pictures a second with key frames marked, times in ms rising, the burned-in seconds
    // advancing; sound frames arrive. A stop ends the RTSP session.
    void liveMainAndSubReachTheCallback()
    {
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        Live main, sub;
        main.port = MVR_GetPort();
        MVR_SetStreamPlayMode(main.port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(main.port, decoded, &main);
        QCOMPARE(MVR_Play(main.port, nullptr), 0);
        const int64_t m = play(h, &main, 0), s = play(h, &sub, 1);
        QVERIFY(m > 0 && s > 0 && m != s);
        QVERIFY(waitFor([&] { QMutexLocker l(&main.mutex); return main.video > 0; }, 8000));
        QVERIFY(waitFor([&] { QMutexLocker l(&sub.mutex); return sub.video > 0; }, 8000));
        QVERIFY(waitFor([&] { return rec.hasEvent(m, DVK_EVENT_STREAM_STATUS); }));
        int v0, s0;
        {
            QMutexLocker l(&main.mutex);
            v0 = main.video;
        }
        {
            QMutexLocker l(&sub.mutex);
            s0 = sub.video;
        }
        QTest::qWait(4000);
        for (Live *l : {&main, &sub}) {
            QMutexLocker lock(&l->mutex);
            QCOMPARE(l->types.first(), int(DVK_DATA_STREAM_HEADER));
            QCOMPARE(QByteArray(l->header.video.szCodec), QByteArray("H264"));
            QCOMPARE(QByteArray(l->header.audio.szCodec), QByteArray("G711U"));
            QVERIFY(l->header.video.iConfigLen > 0);
            QVERIFY(l->timesMonotonic);
            QVERIFY(l->keys >= 3);   // one a second
            QVERIFY2(l->audio > 50, qPrintable(QString::number(l->audio)));
            // stamps in milliseconds: over the 4 s the stamps advance as the clock does (a busy
            // machine slows the simulator's encoder, so the frame rate itself is not checked)
            const int first = (l == &main ? v0 : s0) - 1;   // the last frame before the wait
            const double stamped = l->videoTimes.last() - l->videoTimes[first];
            const double arrived = double(l->arrivals.last() - l->arrivals[first]);
            QVERIFY2(stamped > arrived * 0.8 && stamped < arrived * 1.25,
                     qPrintable(QString("%1 ms stamped, %2 ms arrived").arg(stamped).arg(arrived)));
        }
        QCOMPARE(main.header.video.iWidth, 1920);
        QCOMPARE(main.header.video.iHeight, 1080);
        QCOMPARE(sub.header.video.iWidth, 640);
        QCOMPARE(sub.header.video.iHeight, 360);
        QCOMPARE(main.header.video.iFrameRate, 25);
        // what the camera sent in the wait, by its own picture numbers: the view gets each
        // picture once, none twice (a busy machine slows the simulator, and a late encoder
        // catches up in a burst, so the count itself is not fixed)
        auto sentSince = [](const Live &l, int first) {
            const qint64 a = l.pictureNumbers.value(first, -1), b = l.pictureNumbers.isEmpty() ? -1 : l.pictureNumbers.last();
            return a >= 0 && b >= a ? int(b - a) : -1;
        };
        {
            QMutexLocker l(&main.mutex);
            const int frames = main.video - v0;
            const int sent = sentSince(main, v0 - 1);
            QVERIFY2(frames >= 40 && sent >= 0 && frames <= sent, qPrintable(QString("%1 of %2").arg(frames).arg(sent)));
            QVERIFY2(main.seconds.size() > 20, qPrintable(QString::number(main.seconds.size())));   // decoded, on a busy machine too
            QVERIFY2(main.seconds.last() >= main.seconds.first() + 3, qPrintable(QString::number(main.seconds.last())));
            // the camera's clock (an hour ahead) is burned in
            QVERIFY(qAbs(qint64(main.seconds.last()) - QDateTime::currentSecsSinceEpoch() - 3600) <= 3);
        }
        {
            QMutexLocker l(&sub.mutex);
            const int frames = sub.video - s0;
            const int sent = sentSince(sub, s0 - 1);
            QVERIFY2(frames >= 40 && sent >= 0 && frames <= sent, qPrintable(QString("%1 of %2").arg(frames).arg(sent)));
        }
        QVERIFY(logged("rtsp://***@127.0.0.141"));
        for (const QByteArray &line : rec.logs())
            QVERIFY2(!line.contains("790581"), line.constData());
        QCOMPARE(DVK_Loc_StopRealPlay(m), 0);
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        QCOMPARE(DVK_Loc_StopRealPlay(m), DVK_ERR_NOT_FOUND);
        MVR_FreePort(main.port);
        main.port = 0;
        QVERIFY(waitFor([&] { int n = 0; m_sim.runOnThread([&] { n = camera(0)->rtspClients(); }); return n == 0; }));
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // A view stopped from its own data callback (the reader's thread calls it) ends there:
    // the stop succeeds, nothing more reaches the callback and the RTSP session closes.
    void liveStoppedFromItsCallback()
    {
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        Live live;
        live.stopAtVideo = 10;
        const int64_t m = play(h, &live, 1);
        QVERIFY(m > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&live.mutex); return live.stoppedInCallback; }, 8000));
        QTest::qWait(300);
        {
            QMutexLocker l(&live.mutex);
            QCOMPARE(live.stopResult, 0);
            QCOMPARE(live.video, 10);
        }
        live.handle = 0;
        QCOMPARE(DVK_Loc_StopRealPlay(m), DVK_ERR_NOT_FOUND);
        QVERIFY(waitFor([&] { int n = 0; m_sim.runOnThread([&] { n = camera(0)->rtspClients(); }); return n == 0; }));
        QVERIFY(!logged("ended"));
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // With the transport setting at "udp" the view's RTP comes over UDP and plays the same.
    void liveOverUdpWhenAsked()
    {
        DVK_SetOption("onvif/rtsp_transport", "udp");
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        Live live;
        const int64_t s = play(h, &live, 1);
        QVERIFY(s > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&live.mutex); return live.video >= 25 && live.audio > 0; }, 15000));
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // Calls with no ONVIF form are answered at once with a refusal and a log line; nothing
    // is sent and no answer follows later.
    void callsWithoutAnOnvifFormAreRefused()
    {
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        int reply = 0;
        QElapsedTimer t;
        t.start();
        QCOMPARE(DVK_Loc_GetConfig(h, 1020, 0, nullptr, 0, &reply, -1), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_SetConfig(h, 1020, 0, "<x/>", 4, -1), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_RestoreFactory(h), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_PlayBackByTime(h, 1, "20260101120000", 0, -1), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_StartSpeak(h, 0), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, "/nonexistent"), DVK_ERR_NOT_SUPPORTED);
        QVERIFY(t.elapsed() < 200);
        QVERIFY(logged("is an ONVIF camera"));
        QTest::qWait(300);
        QVERIFY(rec.answers().isEmpty());
        QCOMPARE(DVK_Loc_Logout(h), 0);
        QCOMPARE(DVK_Loc_GetConfig(h, 1020, 0, nullptr, 0, &reply, -1), DVK_ERR_NOT_FOUND);
    }

    // Bad device services: each login fails with a clear log line (event 3), nothing more.
    void badSoapAnswersFailTheLogin_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("oversized") << int(SoapFixture::Oversized) << QByteArray("larger than");
        QTest::newRow("malformed") << int(SoapFixture::Malformed) << QByteArray("malformed XML");
        QTest::newRow("entity declarations") << int(SoapFixture::Dtd) << QByteArray("document type declaration");
    }
    void badSoapAnswersFailTheLogin()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, log);
        SoapFixture fixture;
        fixture.set(SoapFixture::Mode(mode));
        quint16 port = 0;
        QVERIFY(fixture.listen(kFixture, &port));
        rec.clear();
        const int64_t h = login(kFixture, port, "pw");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QVERIFY(!rec.hasEvent(h, DVK_EVENT_LOGGED_IN));
        QVERIFY2(logged(log.constData()), log.constData());
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // A plain GStreamer RTSP server (no devsim): its H.264 plays into the callback; when it
    // closes the session mid-stream the view ends with a log line, the login reports the
    // loss and logs in again, and a new view plays. A JPEG profile is refused by name.
    void plainRtspServerPlaysAndEnds()
    {
        QTemporaryDir dir;
        const QString clip = dir.filePath("clip.mp4");
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25",
                                              "-t", "30", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", clip}),
                 0);
        PlainRtsp h264;
        quint16 rtspPort = 0;
        QVERIFY(h264.start("( filesrc location=" + clip.toUtf8() +
                               " ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )",
                           &rtspPort));
        SoapFixture fixture;
        fixture.set(SoapFixture::Normal, "rtsp://" + QByteArray(kFixture) + ":" + QByteArray::number(rtspPort) + "/plain");
        quint16 port = 0;
        QVERIFY(fixture.listen(kFixture, &port));
        rec.clear();
        const int64_t h = login(kFixture, port, "pw");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        Live live;
        const int64_t s = play(h, &live, 0);
        QVERIFY(s > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&live.mutex); return live.video >= 50; }, 8000));
        {
            QMutexLocker l(&live.mutex);
            QCOMPARE(live.header.video.iWidth, 640);
            QCOMPARE(live.header.video.iHeight, 360);
            QCOMPARE(live.header.sHasAudio, int16_t(0));
        }
        h264.dropClients();
        QVERIFY(waitFor([&] { return logged("ended"); }, 8000));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 5000));
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        Live again;
        const int64_t s2 = play(h, &again, 0);
        QVERIFY(s2 > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&again.mutex); return again.video >= 10; }, 8000));
        QCOMPARE(DVK_Loc_StopRealPlay(s2), 0);

        QCOMPARE(DVK_Loc_Logout(h), 0);

        // a camera whose profile says JPEG, or whose RTSP stream turns out to carry it
        PlainRtsp jpeg;
        quint16 jpegPort = 0;
        QVERIFY(jpeg.start("( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=10/1 ! jpegenc "
                           "! rtpjpegpay name=pay0 pt=26 )",
                           &jpegPort));
        const QByteArray jpegUri = "rtsp://" + QByteArray(kFixture) + ":" + QByteArray::number(jpegPort) + "/plain";
        fixture.set(SoapFixture::Normal, jpegUri, "JPEG");
        const int64_t j = login(kFixture, port, "pw");
        QVERIFY(waitFor([&] { return rec.hasEvent(j, DVK_EVENT_LOGGED_IN); }));
        Live refused;
        QCOMPARE(play(j, &refused, 0), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_NOT_SUPPORTED));
        QVERIFY(logged("the profile's video codec JPEG cannot be decoded"));
        QCOMPARE(DVK_Loc_Logout(j), 0);
        fixture.set(SoapFixture::Normal, jpegUri, "H264");
        const int64_t k = login(kFixture, port, "pw");
        QVERIFY(waitFor([&] { return rec.hasEvent(k, DVK_EVENT_LOGGED_IN); }));
        // GStreamer leaves this set-up unanswered: it ends at the open deadline, as a time-out
        DVK_SetOption("onvif/rtsp_open_timeout_ms", "1000");
        const int64_t s3 = play(k, &refused, 0);
        QVERIFY(s3 > 0);
        QVERIFY(waitFor([&] { return logged("live stream " + QByteArray::number(qint64(s3)) + " (rtsp://***@"); }, 8000));
        DVK_SetOption("onvif/rtsp_open_timeout_ms", "10000");
        {
            QMutexLocker l(&refused.mutex);
            QCOMPARE(refused.video, 0);
        }
        QCOMPARE(DVK_Loc_StopRealPlay(s3), 0);
        QCOMPARE(DVK_Loc_Logout(k), 0);
    }

    // A SOAP fault reaches the log with the camera's reason and a silent camera fails after
    // the command time-out; the caller never waits for the camera and no answer is posted.
    void ptzFaultsAndSilenceFail()
    {
        SoapFixture fixture;
        fixture.set(SoapFixture::PtzFault);
        quint16 port = 0;
        QVERIFY(fixture.listen(kFixture, &port));
        rec.clear();
        const int64_t h = login(kFixture, port, "pw");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        // the panel's text with the channel element in front
        const char *up = "<channelid>-1</channelid>\n<xml>\r\n\t<cmd>up</cmd>\r\n\t<panspeed>5</panspeed>\r\n"
                         "\t<tiltspeed>5</tiltspeed>\r\n</xml>\r\n";
        QCOMPARE(DVK_Loc_PtzControlXml(h, up), 0);
        QVERIFY(waitFor([] { return logged("PTZ move failed (-108): SOAP fault: motor <jammed> & stuck"); }));
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml>\n<cmd>GetPresetList</cmd>\n</xml>"), 0);
        QVERIFY(waitFor([] { return logged("PTZ preset list failed (-108)"); }));
        // nothing else reads as a command
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>stop</cmd>"), DVK_ERR_FAILED);
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<!DOCTYPE x [<!ENTITY a \"up\">]><xml><cmd>&a;</cmd></xml>"), DVK_ERR_FAILED);

        fixture.set(SoapFixture::PtzSilent);
        DVK_SetOption("link/command_timeout_ms", "1000");
        QElapsedTimer t;
        t.start();
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>stop</cmd></xml>"), 0);
        QVERIFY(t.elapsed() < 100);
        QVERIFY(waitFor([] { return logged("PTZ stop failed (-119)"); }, 5000));
        QVERIFY(t.elapsed() >= 900);
        DVK_SetOption("link/command_timeout_ms", "3000");
        QVERIFY(!rec.hasEvent(h, DVK_EVENT_PTZ_ANSWER));
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // The capability list names the PTZ panel's token for a camera with a PTZ service. The
    // clock setting of a pane's menu sets the camera's clock (answer 1005) and later
    // requests still log in on it; the time-sync setting sets it back once it is off; a
    // reboot ends the login (event 3), which comes back with the camera (event 4), and a
    // live view plays again. Factory restore stays refused.
    void clockAndRebootOverOnvif()
    {
        rec.clear();
        const int64_t h = login(kCam, kCamPort, "790581");
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        QCOMPARE(DVK_Loc_SendCommand(h, 1020, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1020).isEmpty(); }));
        QCOMPARE(rec.answersFor(h, 1020).first().data,
                 QByteArray("<RESPONSE_PARAM SystemConfigString=\"iot_ptz_232_support\" />"));
        // a view plays on through the clock's jump (its sound restarts at the new time)
        Live live;
        QVERIFY(play(h, &live, 0) > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&live.mutex); return live.video >= 10; }, 8000));
        const QDateTime ahead = QDateTime::currentDateTime().addYears(10);
        const QByteArray body = "<REQUEST_PARAM\r\nTime=\"" + ahead.toString("yyyyMMdd HH:mm:ss").toLatin1() +
                                "\"\r\nTimeZone=\"1200\"\n/>";
        QCOMPARE(DVK_Loc_SendCommand(h, 1005, 0, body.constData(), -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1005).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1005).first().value), 0);
        QVERIFY(qAbs(camera(0)->deviceNowMs() - ahead.toMSecsSinceEpoch()) < 3000);
        QVERIFY(!camera(0)->ptzLog().isEmpty());
        QVERIFY2(camera(0)->ptzLog().last().text.startsWith("SetSystemDateAndTime " +
                                                            ahead.toUTC().toString("yyyy-MM-ddTHH").toLatin1()),
                 camera(0)->ptzLog().last().text.constData());
        camera(0)->clearPtzLog();
        QCOMPARE(DVK_Loc_PtzControlXml(h, "<xml><cmd>stop</cmd></xml>"), 0);
        QVERIFY(waitFor([&] { return !camera(0)->ptzLog().isEmpty(); }));
        QCOMPARE(camera(0)->ptzLog().first().text, QByteArray("Stop"));
        int seen = 0;
        {
            QMutexLocker l(&live.mutex);
            seen = live.video;
        }
        QVERIFY(waitFor([&] { QMutexLocker l(&live.mutex); return live.video >= seen + 25; }, 5000));

        QCOMPARE(DVK_Loc_SetTimeSync(h, 1, 10, 60), 0);
        QVERIFY(waitFor([&] { return qAbs(camera(0)->deviceNowMs() - QDateTime::currentMSecsSinceEpoch()) < 3000; },
                        5000));

        QCOMPARE(DVK_Loc_SendCommand(h, 1007, 0, "", -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1007).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1007).first().value), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 8000));
        QCOMPARE(camera(0)->reboots(), 1);
        QCOMPARE(DVK_Loc_StopRealPlay(live.handle), 0);
        live.handle = 0;
        Live again;
        QVERIFY(play(h, &again, 0) > 0);
        QVERIFY(waitFor([&] { QMutexLocker l(&again.mutex); return again.video >= 10; }, 8000));
        QCOMPARE(DVK_Loc_RestoreFactory(h), DVK_ERR_NOT_SUPPORTED);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevkoraOnvif)
#include "tst_devkora_onvif.moc"
