// ONVIF live views against RTSP peers that never finish: a peer that answers with endless
// header lines, one that trickles its session description, one that accepts and stays
// silent, and one that plays for five seconds and then sends only sender reports. Each view
// fails at its deadline with a log line naming it, the login reports the loss (event 3) and
// logs in again (event 4), as after any lost stream. A SOAP answer that trickles fails its
// call at the command time-out. The peers are scripted on loopback.

#include "devkora.h"
#include "devkora_recorder.h"
#include "media_fixtures.h"
#include "onvif_soap_fixture.h"
#include "scripted_rtsp.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstring>

using vantora::test::waitFor;

namespace {

constexpr const char *kPeer = "127.0.0.151";
constexpr int kDeadlineMs = 1500;   // every ONVIF deadline of this test

DevkoraRecorder &rec = DevkoraRecorder::instance();

bool logged(const QByteArray &text)
{
    for (const QByteArray &line : rec.logs())
        if (line.contains(text))
            return true;
    return false;
}

std::atomic<int> g_frames{0};
std::atomic<qint64> g_lastFrameAt{0};

std::atomic<bool> g_sound{false};   // the last stream header announced sound

int liveCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *)
{
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader)))
        g_sound = reinterpret_cast<const StreamHeader *>(data)->sHasAudio != 0;
    if (type == DVK_DATA_VIDEO) {
        ++g_frames;
        g_lastFrameAt = QDateTime::currentMSecsSinceEpoch();
    }
    return 0;
}

} // namespace

class TestDevkoraOnvifDeadlines : public QObject {
    Q_OBJECT

    // the ONVIF login of the fixture camera whose SOAP side listens on soapPort
    static int64_t loginCamera(quint16 soapPort)
    {
        LoginParam lp{};
        lp.szAddress = kPeer;
        lp.iCmdPort = soapPort;
        lp.szUser = "admin";
        lp.szPassword = "pw";
        lp.iOnvif = 1;
        return DVK_Loc_LoginEx(&lp);
    }
    static RealPlayParam mainStream()
    {
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iChannel = -1;
        return p;
    }
    static QByteArray liveUri(quint16 rtspPort) { return "rtsp://" + QByteArray(kPeer) + ":" + QByteArray::number(rtspPort) + "/live"; }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        rec.install();
        DVK_SetOption("link/keepalive_ms", "300");
        DVK_SetOption("link/reconnect_ms", "300");
        // shorter than the deadlines: libavformat's own socket time-out must not end a step
        // first (it named an unanswered request "Invalid data found when processing input")
        DVK_SetOption("link/connect_timeout_ms", "500");
        DVK_SetOption("onvif/retry_ms", "300");
        DVK_SetOption("onvif/retry_max_ms", "300");
        DVK_SetOption("link/command_timeout_ms", "3000");
        for (const char *key : {"onvif/rtsp_open_timeout_ms", "onvif/first_frame_timeout_ms", "onvif/stall_timeout_ms"})
            DVK_SetOption(key, QByteArray::number(kDeadlineMs).constData());
    }

    void cleanupTestCase() { DVK_Cleanup(); }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            for (const QByteArray &line : rec.logs())
                qWarning("sdk: %s", line.constData());
    }

    void stalledPeersLoseTheView_data()
    {
        QTest::addColumn<int>("script");
        QTest::addColumn<QByteArray>("reason");   // the log line's ending
        QTest::addColumn<bool>("early");          // a bound ends it before the deadline
        QTest::newRow("endless header lines") << int(ScriptedRtsp::EndlessHeaders)
                                              << QByteArray("the camera set up no RTSP session within 1500 ms") << false;
        QTest::newRow("trickled description") << int(ScriptedRtsp::TrickledDescription)
                                              << QByteArray("the camera set up no RTSP session within 1500 ms") << false;
        // 100 MB announced: refused by the allocation cap at once, never waited for
        QTest::newRow("huge description") << int(ScriptedRtsp::HugeDescription)
                                          << QByteArray("Invalid data found when processing input") << true;
        QTest::newRow("accept and silence") << int(ScriptedRtsp::Silent)
                                            << QByteArray("the camera set up no RTSP session within 1500 ms") << false;
        QTest::newRow("no frame after the PLAY") << int(ScriptedRtsp::NoFrames)
                                                 << QByteArray("no frame within 1500 ms of the PLAY") << false;
        QTest::newRow("stops after five seconds") << int(ScriptedRtsp::StopsAfterFiveSeconds)
                                                  << QByteArray("the stream stalled: no frame for 1500 ms") << false;
        // libavformat follows redirects without end, and reads header lines a byte at a time
        QTest::newRow("redirect to itself") << int(ScriptedRtsp::Redirect)
                                            << QByteArray("the camera redirected the stream more than 3 times") << true;
        // the login's credentials would go along to the other host
        QTest::newRow("redirect to another host") << int(ScriptedRtsp::RedirectAway)
                                                  << QByteArray("the camera redirected the stream to another host (127.0.0.152)")
                                                  << true;
        QTest::newRow("flooded header lines") << int(ScriptedRtsp::FloodedHeaders)
                                              << QByteArray("the camera's RTSP answers did not end") << true;
    }

    // The view ends with its reason in the log, the login reports event 3 within the
    // deadline (plus the time to notice), and logs in again.
    void stalledPeersLoseTheView()
    {
        QFETCH(int, script);
        QFETCH(QByteArray, reason);
        QFETCH(bool, early);
        ScriptedRtsp peer{ScriptedRtsp::Script(script), kPeer};
        QVERIFY(peer.ok());
        quint16 rtspPort = 0, soapPort = 0;
        QVERIFY(peer.listen(&rtspPort));
        SoapFixture soap;
        soap.set(SoapFixture::Normal, liveUri(rtspPort));
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        g_frames = 0;

        const int64_t h = loginCamera(soapPort);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 5000));

        RealPlayParam p = mainStream();
        QElapsedTimer clock;
        clock.start();
        const int64_t s = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        QVERIFY(s > 0);
        const bool plays = script == ScriptedRtsp::StopsAfterFiveSeconds;
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }, plays ? 12000 : 6000));
        const qint64 lostAfter = clock.elapsed();
        const qint64 lostAt = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(logged("ONVIF live stream " + QByteArray::number(qint64(s))) && logged("ended: " + reason),
                 reason.constData());
        if (plays) {
            QVERIFY(peer.stoppedAt() > 0);
            QVERIFY2(g_frames >= 40, qPrintable(QString::number(g_frames)));
            const qint64 sinceStall = lostAt - peer.stoppedAt();
            qInfo("lost-stream status %lld ms after the peer's last frame, %lld ms after the view's (deadline %d ms)",
                  static_cast<long long>(sinceStall), static_cast<long long>(lostAt - g_lastFrameAt), kDeadlineMs);
            // twice the deadline would mean a frame held back re-armed it
            QVERIFY2(sinceStall >= kDeadlineMs - 200 && sinceStall < 2 * kDeadlineMs - 100,
                     qPrintable(QString::number(sinceStall)));
        } else {
            qInfo("lost-stream status %lld ms after the view started", static_cast<long long>(lostAfter));
            QCOMPARE(g_frames.load(), 0);
            if (early)
                QVERIFY2(lostAfter < kDeadlineMs - 200, qPrintable(QString::number(lostAfter)));
            else
                QVERIFY2(lostAfter >= kDeadlineMs - 200, qPrintable(QString::number(lostAfter)));
            QVERIFY2(lostAfter < kDeadlineMs + 4000, qPrintable(QString::number(lostAfter)));
        }
        if (script == ScriptedRtsp::Redirect) {
            // the first connection and four redirects, each logged: the fourth is refused
            // as its connection starts
            QVERIFY2(peer.connections() <= 5, qPrintable(QString::number(peer.connections())));
            for (const char *n : {"(1 of at most 3)", "(2 of at most 3)", "(3 of at most 3)", "(4 of at most 3)"})
                QVERIFY2(logged(QByteArray("the camera redirected the stream ") + n), n);
        }
        if (script == ScriptedRtsp::RedirectAway)
            QCOMPARE(peer.connections(), 1);
        // retried as any lost stream: the login comes back and a new view can start
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 5000));
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // A camera whose RTSP side keeps failing is not set up again at once after each login
    // (the main program starts its views again on event 4): the pause before the login
    // doubles while views end without a frame, up to its bound, and is the shortest again
    // once a view played.
    void viewsThatKeepFailingBackOff()
    {
        DVK_SetOption("onvif/retry_ms", "150");
        DVK_SetOption("onvif/retry_max_ms", "600");
        ScriptedRtsp peer{ScriptedRtsp::Redirect, kPeer};
        quint16 rtspPort = 0, soapPort = 0;
        QVERIFY(peer.listen(&rtspPort));
        SoapFixture soap;
        soap.set(SoapFixture::Normal, liveUri(rtspPort));
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        g_frames = 0;
        const int64_t h = loginCamera(soapPort);
        QVERIFY(h > 0);
        RealPlayParam p = mainStream();
        int64_t view = 0;
        // one round: logged in, the view started at once, lost; the pause until the next login
        auto round = [&](int n, qint64 *pause) {
            if (!waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == n; }, 8000))
                return false;
            if (view)
                DVK_Loc_StopRealPlay(view);
            view = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
            if (view <= 0 || !waitFor([&] { return rec.eventCount(h, DVK_EVENT_CONNECTION_LOST) == n; }, 8000))
                return false;
            QElapsedTimer t;
            t.start();
            if (!waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == n + 1; }, 8000))
                return false;
            *pause = t.elapsed();
            return true;
        };
        qint64 pause = 0;
        for (const int expected : {150, 300, 600, 600}) {
            const int n = rec.eventCount(h, DVK_EVENT_CONNECTION_LOST) + 1;
            QVERIFY2(round(n, &pause), qPrintable(QString("round %1").arg(n)));
            QVERIFY2(logged("logging in again in " + QByteArray::number(expected) + " ms (" + QByteArray::number(n)),
                     qPrintable(QString("round %1").arg(n)));
            QVERIFY2(pause >= expected - 20, qPrintable(QString("round %1: %2 ms").arg(n).arg(pause)));
        }
        // a camera that does not answer the view at all is away, not failing: the shortest
        // pause, and the count of failed views stays for when it answers again
        peer.setScript(ScriptedRtsp::Silent);
        {
            const int n = rec.eventCount(h, DVK_EVENT_CONNECTION_LOST) + 1;
            QVERIFY(round(n, &pause));
            QVERIFY(logged("logging in again in 150 ms (the camera did not answer the view)"));
            QVERIFY2(pause < 450, qPrintable(QString::number(pause)));
            peer.setScript(ScriptedRtsp::Redirect);
            QVERIFY(round(n + 1, &pause));
            QVERIFY(logged("logging in again in 600 ms (5 views"));
        }
        // a view that plays, then loses its connection: the next pause is the shortest again
        peer.setScript(ScriptedRtsp::Plays);
        const int n = rec.eventCount(h, DVK_EVENT_CONNECTION_LOST) + 1;
        DVK_Loc_StopRealPlay(view);
        view = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        QVERIFY(view > 0);
        QVERIFY(waitFor([&] { return g_frames > 5; }, 8000));
        peer.dropConnections();
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == n + 1; }, 8000));
        QVERIFY(logged("logging in again in 150 ms (0 views"));
        DVK_Loc_StopRealPlay(view);
        QCOMPARE(DVK_Loc_Logout(h), 0);
        DVK_SetOption("onvif/retry_ms", "300");
        DVK_SetOption("onvif/retry_max_ms", "300");
    }

    // A description of 500 sections, 499 of video and the last of sound: only the first
    // video and the sound section, which the view plays, are set up (libavformat set up
    // all 500, at hundreds of MB).
    void onlyThePlayedSectionsAreSetUp()
    {
        ScriptedRtsp peer{ScriptedRtsp::Plays, kPeer};
        peer.setSections(500);
        quint16 rtspPort = 0, soapPort = 0;
        QVERIFY(peer.listen(&rtspPort));
        SoapFixture soap;
        soap.set(SoapFixture::Normal, liveUri(rtspPort));
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        g_frames = 0;
        g_sound = false;
        const int64_t h = loginCamera(soapPort);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 5000));
        RealPlayParam p = mainStream();
        const int64_t s = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        QVERIFY(s > 0);
        QVERIFY(waitFor([&] { return g_frames >= 10; }, 8000));
        QVERIFY(g_sound);
        QCOMPARE(peer.setups(), 2);
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // GetStreamUri's answer keeps coming a little at a time: libcurl's whole-request time-out
    // (link/command_timeout_ms, 3 s here) ends the call and the view is refused with -119.
    void trickledSoapAnswerFailsTheCall()
    {
        SoapFixture soap;
        soap.set(SoapFixture::TrickledStreamUri, "rtsp://" + QByteArray(kPeer) + ":554/live");
        quint16 soapPort = 0;
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        const int64_t h = loginCamera(soapPort);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 5000));
        RealPlayParam p = mainStream();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr), int64_t(0));
        const qint64 took = clock.elapsed();
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_RSP_TIMEOUT));
        QVERIFY(logged("refused (-119): no answer in time"));
        QVERIFY2(took >= 2800 && took < 6000, qPrintable(QString::number(took)));
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevkoraOnvifDeadlines)
#include "tst_devkora_onvif_deadlines.moc"
