// Cloud media of the device SDK with P2P on, between network namespaces: devsim (access
// server, relay, NAT test servers and its cloud camera) in the public namespace, the SDK
// behind a NAT. The watch, talk and playback go over the direct path: connect_type "p2p"
// and the relay forwards none of the media. The program builds the namespaces, starts
// devsim, and runs its own test cases again inside the SDK's namespace; where no
// namespace can be made it says why and exits with CTest's skip code.

#include "cloud_token.h"
#include "devkora.h"
#include "netns_lab.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#ifndef DEVSIM_PATH
#error DEVSIM_PATH must name the devsim program
#endif

namespace {

const QByteArray kSecret = "cloud-p2p-secret";
const QByteArray kUserId = "8900";
const char kPublicHost[] = "198.51.100.1";

struct Seen {
    QMutex mutex;
    QMap<QByteArray, int> frames;            // video frames by key
    QMap<int, QList<QByteArray>> records;    // cloud messages by type
    QList<double> times;                     // video frame times
};
Seen g_seen;

long onCloudAux(unsigned type, const void *data, unsigned length, void *)
{
    QMutexLocker l(&g_seen.mutex);
    g_seen.records[int(type)] << QByteArray(static_cast<const char *>(data), int(length));
    return 0;
}

int onCloudStream(const char *key, int type, const char *, unsigned, const DKV_CLOUD_FRAME_HEADER *h)
{
    QMutexLocker l(&g_seen.mutex);
    if (type == 0) {
        ++g_seen.frames[QByteArray(key)];
        g_seen.times << h->dTimeStamp;
    }
    return 0;
}

int frames(const QByteArray &key)
{
    QMutexLocker l(&g_seen.mutex);
    return g_seen.frames.value(key);
}

int records(int type)
{
    QMutexLocker l(&g_seen.mutex);
    return g_seen.records.value(type).size();
}

int status32(int type, int index)
{
    QMutexLocker l(&g_seen.mutex);
    const QByteArray r = g_seen.records.value(type).value(index);
    int st = INT_MIN;
    if (r.size() >= 36)
        std::memcpy(&st, r.constData() + 32, 4);
    return st;
}

long onLog(int, const char *text)
{
    std::fprintf(stderr, "sdk: %s\n", text);
    return 0;
}

// Bytes devsim's relay forwarded so far ("stats" on its control port: "ok FRAMES BYTES CPU").
qint64 relayBytes()
{
    QTcpSocket s;
    s.connectToHost(kPublicHost, quint16(qEnvironmentVariableIntValue("DVK_NETNS_RELAY_CONTROL")));
    if (!s.waitForConnected(3000))
        return -1;
    s.write("stats\n");
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (!line.contains('\n') && t.elapsed() < 3000 && s.waitForReadyRead(500))
        line += s.readAll();
    const QList<QByteArray> w = line.trimmed().split(' ');
    return w.value(0) == "ok" && w.size() >= 3 ? w[2].toLongLong() : -1;
}

// The relay may carry the channels' notices (a few hundred bytes each), never the media:
// 3 s of video, 30 KiB of talk or a second of playback are far more.
bool relayCarriedNoMedia(qint64 before)
{
    const qint64 now = relayBytes();
    if (before < 0 || now < 0 || now - before >= 4000) {
        qWarning("the relay forwarded %lld bytes", now - before);
        return false;
    }
    return true;
}

} // namespace

// Runs inside the SDK's namespace.
class TestDevkoraCloudP2p : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DVK_SetLogCallBack(onLog, 2);
        DVK_Init();
        DVK_SetOption("cloud/access_host", kPublicHost);
        DVK_SetOption("cloud/access_port", qgetenv("DVK_NETNS_ACCESS_PORT").constData());
        DVK_SetOption("cloud/ca_file", qgetenv("DVK_NETNS_CA").constData());
        DVK_SetOption("cloud/p2p", "1");
        DVK_SetCloudAUXResponseCallBack(onCloudAux);
        DVK_SetCloudStreamCallBack(onCloudStream);
        const QByteArray token = CloudToken::make(kSecret, kUserId, QDateTime::currentSecsSinceEpoch() + 3600);
        QCOMPARE(DVK_SetCloudSession(token.constData(), "", "", "", "", 0), 0);
        QCOMPARE(DVK_SetCloudDevList("[{\"devId\":\"890001\"}]"), 0);
    }
    void cleanupTestCase()
    {
        DVK_StopAllWatch();
        DVK_Logout();
        DVK_SetCloudStreamCallBack(nullptr);
        DVK_SetCloudAUXResponseCallBack(nullptr);
        DVK_Cleanup();
    }

    // The watch goes over the direct path: "p2p", and while its frames flow the relay
    // forwards nothing.
    void watchOverTheDirectPath()
    {
        QCOMPARE(DVK_AddWatch("890001", 0, 0, 1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(frames("890001") > 0, 10000);
        char info[512] = {};
        QTRY_VERIFY_WITH_TIMEOUT(DVK_GetConnectInfo("890001", info, sizeof info) == 0 &&
                                     QJsonDocument::fromJson(info).object().value("connect_type") == "p2p",
                                 15000);
        const qint64 before = relayBytes();
        QVERIFY(before >= 0);
        const int f0 = frames("890001");
        QTest::qWait(3000);
        const int got = frames("890001") - f0;
        QVERIFY2(got >= 60 && got <= 90, qPrintable(QString::number(got)));   // 25 fps
        QVERIFY(relayCarriedNoMedia(before));
        QCOMPARE(DVK_StopWatch("890001"), 0);
    }

    // Talk over the direct path: the device's acceptance, 30 packets (counted by devsim;
    // the outer program reads its count), the close.
    void talkOverTheDirectPath()
    {
        const qint64 before = relayBytes();
        QCOMPARE(DVK_StartSpeak("890001", 0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(records(8198), 1, 10000);
        QCOMPARE(status32(8198, 0), 0);
        QByteArray buffer(1024, 'a');
        for (uint32_t i = 1; i <= 30; ++i) {
            TalkAudioFrame f{};
            f.iLength = buffer.size();
            f.uSeq = i;
            f.uTime = i * 128;
            f.pData = buffer.constData();
            QCOMPARE(DVK_InputTalkData("890001", &f), 0);
            QTest::qWait(10);
        }
        QTest::qWait(300);
        QCOMPARE(DVK_StopSpeak("890001", 0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(records(8199), 1, 5000);
        QCOMPARE(status32(8199, 0), 0);
        QVERIFY(relayCarriedNoMedia(before));
    }

    // Playback over the direct path: 8227 with 0, 8218, frames from the asked second.
    void playbackOverTheDirectPath()
    {
        {
            QMutexLocker l(&g_seen.mutex);
            g_seen.times.clear();
        }
        const qint64 before = relayBytes();
        const QDateTime at(QDate::currentDate().addDays(-1), QTime(10, 0, 0));
        QCOMPARE(DVK_PlayBackByTime("890001", at.toString("yyyyMMddHHmmss").toLatin1().constData(), 0, 1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(records(8218), 1, 10000);
        QCOMPARE(status32(8227, 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT([] { QMutexLocker l(&g_seen.mutex); return g_seen.times.size(); }() > 25, 5000);
        {
            QMutexLocker l(&g_seen.mutex);
            const double first = g_seen.times.first(), t0 = double(at.toMSecsSinceEpoch());
            QVERIFY2(first >= t0 && first <= t0 + 1000, qPrintable(QString::number(first - t0)));
        }
        QCOMPARE(DVK_PlayBackControl("890001", 3, 0, ""), 0);
        QVERIFY(relayCarriedNoMedia(before));
    }
};

namespace {

// A child program whose output goes to a file, so that no pipe fills while the test waits
// on another program.
struct Child {
    QProcess proc;
    QByteArray out;
    QString log;
    void start(const QStringList &cmd, const QString &logFile)
    {
        log = logFile;
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.setStandardOutputFile(log);
        proc.start(cmd.value(0), cmd.mid(1));
    }
    QByteArray &read()
    {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            out = f.readAll();
        return out;
    }
    bool waitFor(const QRegularExpression &re, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!re.match(QString::fromLatin1(read())).hasMatch() && t.elapsed() < ms &&
               proc.state() != QProcess::NotRunning)
            QTest::qWait(100);
        return re.match(QString::fromLatin1(read())).hasMatch();
    }
    ~Child()
    {
        proc.terminate();
        if (!proc.waitForFinished(8000))
            proc.kill();
        proc.waitForFinished(2000);
    }
};

bool writeJson(const QString &path, const QJsonObject &o)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) > 0;
}

} // namespace

// Builds the namespaces: devsim's servers in the public one, the camera and the SDK each
// behind a NAT of their own; runs the cases above in the SDK's namespace.
static int runOuter(const QString &self)
{
    const QString why = NetnsLab::unavailableReason();
    if (!why.isEmpty()) {
        std::printf("SKIP: no network namespaces here: %s\n", qPrintable(why));
        return 77;
    }
    NetnsLab lab;
    if (!lab.addPublic() || !lab.addRouter("fc1", 11, NetnsLab::Nat::FullCone) ||
        !lab.addRouter("fc2", 12, NetnsLab::Nat::FullCone) || !lab.addHost("app", "fc1", 2) ||
        !lab.addHost("cam", "fc2", 2)) {
        std::printf("FAIL: the test network: %s\n", qPrintable(lab.lastError()));
        return 1;
    }
    QTemporaryDir dir;
    const QJsonObject cloud{
        {"token_secret", QString::fromLatin1(kSecret)},
        {"tls_dir", dir.filePath("tls")},
        {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}},
        {"nat", QJsonObject{{"second_address", "198.51.100.2"}, {"no2_address", "203.0.113.1"}, {"port", 3478}}},
        {"access", QJsonObject{{"p2p", true}, {"start_devices", false}}},
        {"user_centre",
         QJsonObject{{"accounts", QJsonArray{QJsonObject{{"user", "p2p@vantora.test"}, {"password", "pw"},
                                                        {"user_id", QString(kUserId)}}}},
                     {"devices", QJsonObject{{"890001", QJsonObject{}}}}}}};
    // the servers know the camera, which runs apart in its own namespace (its LAN side on
    // loopback)
    const QJsonObject camera{{"kind", "camera"}, {"name", "P2P camera"}, {"serial", "P2P0001"},
                             {"address", "127.0.0.1"}, {"password", "pw"}, {"cloud_id", "890001"},
                             {"video", QJsonObject{{"main", QJsonObject{{"width", 320}, {"height", 180}, {"fps", 25}}}}}};
    const QString serversCfg = dir.filePath("servers.json"), cameraCfg = dir.filePath("camera.json");
    if (!writeJson(serversCfg, QJsonObject{{"bind", kPublicHost}, {"devices", QJsonArray{camera}}, {"cloud", cloud}}) ||
        !writeJson(cameraCfg, QJsonObject{{"bind", "127.0.0.1"}, {"devices", QJsonArray{camera}}, {"cloud", cloud}}))
        return 1;

    Child servers;
    servers.start(lab.exec("pub", DEVSIM_PATH, {"--config", serversCfg}), dir.filePath("servers.log"));
    const QRegularExpression access("cloud access server on [0-9.]+:(\\d+)");
    const QRegularExpression control("relay control on [0-9.]+:(\\d+)");
    if (!servers.waitFor(access, 20000) || !servers.waitFor(control, 5000)) {
        std::printf("FAIL: devsim did not come up:\n%s\n", servers.out.constData());
        return 1;
    }
    const QString o = QString::fromLatin1(servers.out);
    const QString accessPort = access.match(o).captured(1);

    Child cam;
    QProcessEnvironment camEnv = QProcessEnvironment::systemEnvironment();
    camEnv.insert("DEVSIM_DEVICE_TOKEN", QString::fromLatin1(CloudToken::make(
        kSecret + "/device", "890001", QDateTime::currentSecsSinceEpoch() + 3600)));
    cam.proc.setProcessEnvironment(camEnv);
    cam.start(lab.exec("cam", DEVSIM_PATH, {"--config", cameraCfg, "--cloud-device", "890001", "--access-host",
                                            kPublicHost, "--access-port", accessPort, "--ca", dir.filePath("tls/ca.pem")}),
              dir.filePath("camera.log"));
    if (!cam.waitFor(QRegularExpression("cloud device 890001 online"), 20000)) {
        std::printf("FAIL: the camera did not log in:\n%s\n%s\n", cam.out.constData(), servers.out.constData());
        return 1;
    }

    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DVK_NETNS_INNER", "1");
    env.insert("DVK_NETNS_ACCESS_PORT", accessPort);
    env.insert("DVK_NETNS_RELAY_CONTROL", control.match(o).captured(1));
    env.insert("DVK_NETNS_CA", dir.filePath("tls/ca.pem"));
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList cmd = lab.exec("app", self);
    inner.start(cmd.value(0), cmd.mid(1));
    inner.waitForFinished(150000);
    if (inner.state() != QProcess::NotRunning) {
        inner.kill();
        inner.waitForFinished(2000);
        std::printf("FAIL: the SDK's cases did not finish\n");
        return 1;
    }
    int rc = inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
    cam.waitFor(QRegularExpression("talk frames \\d+"), 3000);
    if (!cam.out.contains("cloud device 890001 talk frames 30 in order 1")) {
        std::printf("FAIL: the camera did not count 30 talk frames in order\n");
        rc = 1;
    }
    if (rc != 0)
        std::printf("camera said:\n%s\ndevsim said:\n%s\n", cam.read().right(3000).constData(),
                    servers.read().right(2000).constData());
    return rc;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("DVK_NETNS_INNER")) {
        TestDevkoraCloudP2p t;
        return QTest::qExec(&t, argc, argv);
    }
    return runOuter(QCoreApplication::applicationFilePath());
}

#include "tst_devkora_cloud_netns.moc"
