// A camera whose every packet is dropped for a while (a cable pulled at a switch: nothing
// closes, nothing answers), then let through again: the view of an ONVIF camera started
// again on each login, as the main program does, with the SDK's own pacing and deadlines,
// plays again within 15 s of the return. The test runs in a network namespace of its own,
// where nftables drops the camera's packets.

#undef signals
#undef slots
#undef emit
#include <gst/gst.h>
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "onvif_camera.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <unistd.h>

using vantora::test::waitFor;

namespace {

constexpr const char *kCam = "127.0.0.161";
constexpr int kOutageS = 30;

DevkoraRecorder &rec = DevkoraRecorder::instance();

std::atomic<int> g_frames{0};
std::atomic<qint64> g_lastFrameAt{0};   // steady ms

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int liveCallback(int64_t, int type, char *, int, DKV_FRAME_HEADER *)
{
    if (type == DVK_DATA_VIDEO) {
        ++g_frames;
        g_lastFrameAt = steadyMs();
    }
    return 0;
}

bool nft(const QByteArray &rules)
{
    QProcess p;
    p.start("nft", {"-f", "-"});
    if (!p.waitForStarted(5000))
        return false;
    p.write(rules);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool cut(bool on)
{
    if (!on)
        return nft("delete table inet camera_cut\n");
    return nft(QByteArray("table inet camera_cut {\n chain out {\n  type filter hook output priority 0; policy accept;\n"
                          "  ip daddr ") + kCam + " drop\n  ip saddr " + kCam + " drop\n }\n}\n");
}

QByteArray namespaceOf(const char *link)
{
    char target[128] = {};
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

// the rules drop packets only in a namespace the test made (never the machine's own)
bool ownNetworkNamespace()
{
    const QByteArray self = namespaceOf("/proc/self/ns/net");
    return !self.isEmpty() && self != namespaceOf("/proc/1/ns/net");
}

} // namespace

class TestDevkoraSilentOutage : public QObject {
    Q_OBJECT

    DevSim m_sim;

private slots:
    void initTestCase()
    {
        if (!ownNetworkNamespace() || QStandardPaths::findExecutable("nft").isEmpty())
            QSKIP("needs a network namespace of its own and nft");
        if (!cut(true) || !cut(false))
            QSKIP("nft refused a rule here");
        gst_init(nullptr, nullptr);
        QCOMPARE(DVK_Init(), 0);
        rec.install();
        DevSimConfig config;
        QString error;
        const QByteArray json = QString(R"({ "bind": "127.0.0.1", "search_port": 0, "devices": [
            { "name": "Gate", "kind": "onvif", "address": "%1", "port": 0, "password": "790581" } ] })")
                                    .arg(kCam)
                                    .toUtf8();
        QVERIFY2(DevSimConfig::fromJson(json, QString(), &config, &error), qPrintable(error));
        QVERIFY2(m_sim.start(config, &error), qPrintable(error));
        QCOMPARE(m_sim.onvifCameraCount(), 1);
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            for (const QByteArray &line : rec.logs())
                qWarning("sdk: %s", line.constData());
        cut(false);
        DVK_Loc_LogoutAll();
        m_sim.stop();
        DVK_Cleanup();
    }

    // The SDK's own settings: the stall deadline ends the view early in the outage, the
    // login is tried again while the camera is away, and once it answers the view plays.
    void onvifViewPlaysSoonAfterTheReturn()
    {
        LoginParam lp{};
        lp.szAddress = kCam;
        lp.iCmdPort = m_sim.onvifCamera(0)->port();
        lp.szUser = "admin";
        lp.szPassword = "790581";
        lp.iOnvif = 1;
        const int64_t h = DVK_Loc_LoginEx(&lp);
        QVERIFY(h > 0);
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = 0;
        p.iChannel = -1;
        int64_t view = 0;
        int logins = 0;
        // each login starts the view again, as the main program's panes do on event 4
        const auto follow = [&] {
            const int now = rec.eventCount(h, DVK_EVENT_LOGGED_IN);
            if (now == logins)
                return;
            logins = now;
            if (view > 0)
                DVK_Loc_StopRealPlay(view);
            view = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        };
        QVERIFY(waitFor([&] {
            follow();
            return g_frames > 25;
        }, 20000));

        QVERIFY(cut(true));
        QElapsedTimer outage;
        outage.start();
        QVERIFY(waitFor([&] {
            follow();
            return outage.elapsed() >= kOutageS * 1000;
        }, kOutageS * 1000 + 5000));
        QVERIFY(rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST));
        QVERIFY(cut(false));
        const qint64 back = steadyMs();
        const int before = g_frames;
        // frames again: more than a second of them, all after the return
        const bool plays = waitFor([&] {
            follow();
            return g_frames - before > 25 && g_lastFrameAt > back;
        }, 40000);
        const qint64 after = steadyMs() - back;
        qInfo("the view played again %lld ms after a %d-s silent outage", static_cast<long long>(after), kOutageS);
        QVERIFY2(plays, "no frames after the return");
        QVERIFY2(after < 15000, qPrintable(QString("%1 ms").arg(after)));
        DVK_Loc_StopRealPlay(view);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }
};

int main(int argc, char **argv)
{
    vantora::test::reexecInOwnNetworkNamespace(argc, argv);
    QCoreApplication app(argc, argv);
    TestDevkoraSilentOutage t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_devkora_silent_outage.moc"
