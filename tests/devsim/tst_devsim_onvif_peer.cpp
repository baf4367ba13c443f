// devsim's ONVIF camera checked by peers no one here wrote: the npm package `onvif` logs
// in by address, lists the profiles and gets their stream URIs (and is refused with a
// wrong password); it moves the camera, sets, lists and calls a preset by name and sets the
// clock; ffprobe and GStreamer's rtspsrc read the main URI as H.264 1080p at 25 fps. The npm client's multicast discovery runs inside network namespaces the test
// makes (the camera in one, the client in another), where it finds the camera.

#include "netns_lab.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr const char *kCam = "127.0.0.151";
constexpr int kPort = 18151;

QString peerScript()
{
    return vantora::test::sourceDir() + "/tests/support/onvif-peer/onvif_peer.js";
}

// runs a program to its end; its exit code (-1 when it did not end in time) and output
int runTool(const QStringList &cmd, QByteArray *out, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(cmd.value(0), cmd.mid(1));
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty())
        out->append("\n" + err);
    return p.exitCode();
}

QJsonObject lastJsonLine(const QByteArray &out)
{
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith('{'))
            return QJsonDocument::fromJson(line).object();
    return {};
}

struct Devsim {
    QProcess proc;
    QTemporaryDir dir;
    bool start(const QStringList &prefix, const QJsonObject &config)
    {
        QFile f(dir.filePath("sim.json"));
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(config).toJson()) <= 0)
            return false;
        f.close();
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.setStandardOutputFile(dir.filePath("sim.log"));
        QStringList cmd = prefix;
        cmd << DEVSIM_PATH << "--config" << f.fileName();
        proc.start(cmd.value(0), cmd.mid(1));
        return vantora::test::waitFor([&] {
            QFile log(dir.filePath("sim.log"));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("RTSP port");
        }, 15000);
    }
    ~Devsim()
    {
        proc.terminate();
        if (!proc.waitForFinished(8000))
            proc.kill();
        proc.waitForFinished(2000);
    }
};

QJsonObject cameraConfig(const QString &address)
{
    // the camera listens on the bind address (in a namespace: the namespace's own)
    return QJsonObject{{"bind", address},
                       {"devices", QJsonArray{QJsonObject{{"name", "Peer gate"}, {"kind", "onvif"}, {"port", kPort},
                                                          {"password", "790581"}, {"serial", "SIMONVIF0151"}}}}};
}

} // namespace

class TestDevsimOnvifPeer : public QObject {
    Q_OBJECT

    Devsim m_sim;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(vantora::test::sourceDir() + "/tests/support/onvif-peer/node_modules/onvif/package.json"),
                 "the npm package onvif is not installed (scripts/install-deps)");
        QVERIFY(m_sim.start({}, cameraConfig(kCam)));
    }

    // The npm client logs in, lists a 1080p and a smaller profile and gets an RTSP URI for
    // each; a wrong password is refused.
    void npmClientLogsInAndListsProfiles()
    {
        QByteArray out;
        QCOMPARE(runTool({"node", peerScript(), "connect", kCam, QString::number(kPort), "admin", "790581"}, &out), 0);
        const QJsonObject o = lastJsonLine(out);
        QVERIFY2(o.value("ok").toBool(), out.constData());
        const QJsonArray profiles = o.value("profiles").toArray();
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(profiles[0].toObject().value("width").toInt(), 1920);
        QCOMPARE(profiles[0].toObject().value("height").toInt(), 1080);
        QCOMPARE(profiles[0].toObject().value("encoding").toString(), QString("H264"));
        QVERIFY(profiles[1].toObject().value("width").toInt() < 1920);
        const QString main = o.value("uris").toObject().value("main").toString();
        QVERIFY2(main.startsWith(QString("rtsp://%1:").arg(kCam)), qPrintable(main));

        QVERIFY(runTool({"node", peerScript(), "connect", kCam, QString::number(kPort), "admin", "wrong"}, &out) != 0);
        const QJsonObject refused = lastJsonLine(out);
        QVERIFY(!refused.value("ok").toBool(true));
        QVERIFY2(refused.value("error").toString().contains("not Authorized", Qt::CaseInsensitive), out.constData());
    }

    // The npm client's continuous move changes the position devsim reports (and its stop
    // ends the move); a preset it sets by name is listed and called back; the clock it
    // sets reads back.
    void npmClientDrivesPtzPresetsAndClock()
    {
        QByteArray out;
        QCOMPARE(runTool({"node", peerScript(), "ptz", kCam, QString::number(kPort), "admin", "790581"}, &out), 0);
        const QJsonObject o = lastJsonLine(out);
        QVERIFY2(o.value("ok").toBool(), out.constData());
        auto at = [&](const char *key, const char *axis) { return o.value(key).toObject().value(axis).toDouble(); };
        // one step per tenth of the velocity, reported as hundredths of the range
        QCOMPARE(at("moved", "x") - at("start", "x"), 0.05);
        QCOMPARE(at("moved", "y") - at("start", "y"), -0.03);
        QVERIFY(at("away", "x") < at("moved", "x"));
        QCOMPARE(at("back", "x"), at("moved", "x"));
        QCOMPARE(at("back", "y"), at("moved", "y"));
        QVERIFY2(o.value("listed").toArray().contains(QJsonValue("Peer gate 1")), out.constData());
        // the clock read right after the setting: within a few seconds of it
        const QDateTime set(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC);
        const QDateTime read = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
        QVERIFY2(read.isValid() && qAbs(set.secsTo(read)) <= 5, out.constData());
    }

    // ffprobe and rtspsrc read the URI the npm client got: H.264, 1920x1080, 25 fps.
    void ffprobeAndRtspsrcReadTheStream()
    {
        QByteArray out;
        QCOMPARE(runTool({"node", peerScript(), "connect", kCam, QString::number(kPort), "admin", "790581"}, &out), 0);
        QString uri = lastJsonLine(out).value("uris").toObject().value("main").toString();
        QVERIFY(!uri.isEmpty());
        const QString withLogin = QString(uri).replace("rtsp://", "rtsp://admin:790581@");
        QCOMPARE(runTool({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,avg_frame_rate", "-of", "compact", withLogin},
                         &out),
                 0);
        QVERIFY2(out.contains("codec_name=h264|width=1920|height=1080|avg_frame_rate=25/1"), out.constData());

        // rtspsrc to h264parse: the caps it negotiates carry size and rate
        QCOMPARE(runTool({"timeout", "-s", "INT", "8", "gst-launch-1.0", "-v", "-e", "rtspsrc", "location=" + uri,
                          "user-id=admin", "user-pw=790581", "protocols=tcp", "!", "rtph264depay", "!", "h264parse",
                          "!", "video/x-h264,stream-format=byte-stream", "!", "fakesink"},
                         &out, 20000) >= 0,
                 true);
        const QRegularExpression caps("video/x-h264.*width=\\(int\\)1920, height=\\(int\\)1080, framerate=\\(fraction\\)25/1");
        QVERIFY2(caps.match(QString::fromLatin1(out)).hasMatch(), out.right(3000).constData());
    }

    // The npm client's multicast probe, in namespaces of the test's own: the camera answers
    // from its address, and the client makes a camera of its service address.
    void npmDiscoveryFindsTheCameraInANamespace()
    {
        const QString why = NetnsLab::unavailableReason();
        if (!why.isEmpty())
            QSKIP(qPrintable("no network namespaces here: " + why));
        NetnsLab lab;
        QVERIFY2(lab.addPublic() && lab.addHost("cam", "", 10) && lab.addHost("client", "", 20), qPrintable(lab.lastError()));
        Devsim sim;
        QVERIFY(sim.start(lab.exec("cam", "env"), cameraConfig("198.51.100.10")));
        QByteArray out;
        const int rc = runTool(lab.exec("client", "node", {peerScript(), "discover", "3000"}), &out);
        QCOMPARE(rc, 0);
        const QJsonArray devices = lastJsonLine(out).value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].toObject().value("hostname").toString(), QString("198.51.100.10"));
        QCOMPARE(devices[0].toObject().value("port").toInt(), kPort);
        QCOMPARE(devices[0].toObject().value("from").toString(), QString("198.51.100.10"));
        // and the camera found that way logs the client in
        QCOMPARE(runTool(lab.exec("client", "node", {peerScript(), "connect", "198.51.100.10", QString::number(kPort),
                                                      "admin", "790581"}),
                         &out),
                 0);
        QVERIFY2(lastJsonLine(out).value("ok").toBool(), out.constData());
    }
};

QTEST_GUILESS_MAIN(TestDevsimOnvifPeer)
#include "tst_devsim_onvif_peer.moc"
