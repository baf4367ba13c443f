// Frame latency of a 1080p 25 fps H.264 stream between two zelrtc_peer processes through
// devsim's relay over its UDP leg: from before SendMediaPacket on one side to data kind 0
// on the other, median and 99th percentile, beside the relay's own CPU time per forwarded
// frame. Usage: bench_zelrtc_media [seconds] (default 10).

#include "media_fixtures.h"
#include "relay_server.h"
#include "relay_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    using namespace vantora::test::media;
    VideoOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frames = seconds * 25;
    o.fps = 25;
    o.gop = 50;
    o.bitRate = 4000000;
    o.detailed = true;
    std::string error;
    const EncodedVideo v = makeVideo(o, &error);
    if (!v.ok()) {
        std::fprintf(stderr, "no encoder: %s\n", error.c_str());
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("video.h264");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    size_t bytes = 0;
    for (const auto &fr : v.frames) {
        f.write(reinterpret_cast<const char *>(fr.data()), (qint64)fr.size());
        bytes += fr.size();
    }
    f.close();

    QTemporaryDir tlsDir;
    const QJsonObject cloud{
        {"token_secret", QString::fromLatin1(kRelaySecret)}, {"tls", true},
        {"tls_dir", tlsDir.filePath("tls")},
        {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}, {"udp", true}}}}}}};
    RelayServer server;
    QString serr;
    if (!server.start(cloud, QHostAddress::LocalHost, &serr)) {
        std::fprintf(stderr, "relay server: %s\n", qPrintable(serr));
        return 1;
    }
    relayCaFile() = server.caFile().toLocal8Bit();
    PeerProcess alice("alice"), bob("bob");
    SignalBroker broker(alice, bob);
    const QByteArray list = "127.0.0.1:" + QByteArray::number(server.tcpPort(0)) + ":1";
    if (!alice.setUp("alice", {"1 info"}) || !bob.setUp("bob", {"1 info"}) ||
        alice.run("connect bob 2 0 " + list + ' ' + relayToken("alice") + " 0 1,8388608,0") != 0 ||
        alice.waitLine("event 14 ", 10000) < 0 || bob.waitLine("event 14 ", 10000) < 0) {
        std::fprintf(stderr, "peers did not connect over the UDP leg\n");
        return 1;
    }
    const int from = bob.lines().size();
    alice.run("open cam H264 - 1000");
    if (bob.waitLine("data 1 cam ", 5000, from) < 0) {
        std::fprintf(stderr, "no channel\n");
        return 1;
    }
    server.command("stats");
    const QList<QByteArray> before = server.command("stats").split(' ');
    alice.run("stream cam " + path.toLocal8Bit() + " - 25");
    alice.waitLine("streamed ", (seconds + 30) * 1000);
    QTest::qWait(1500);
    const QList<QByteArray> after = server.command("stats").split(' ');

    std::map<QByteArray, long long> sentAt;
    for (const QByteArray &l : alice.lines()) {
        const QList<QByteArray> w = l.split(' ');
        if (w.value(0) == "sent" && w.value(5).startsWith("us:"))
            sentAt.emplace(w.value(4), w.value(5).mid(3).toLongLong());
    }
    std::vector<double> ms;
    for (const QByteArray &l : bob.lines()) {
        const QList<QByteArray> w = l.split(' ');
        if (w.value(0) != "data" || w.value(1) != "0" || !w.value(5).startsWith("us:"))
            continue;
        auto it = sentAt.find(w.value(4));
        if (it != sentAt.end())
            ms.push_back((w.value(5).mid(3).toLongLong() - it->second) / 1000.0);
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no frame arrived\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, (size_t)(ms.size() * 0.99))];
    std::printf("1080p25 H.264, %zu frames (%.0f kB/s), relay UDP leg on loopback\n",
                v.frames.size(), bytes / 1024.0 / seconds);
    std::printf("  frame latency send -> kind 0: median %.2f ms, p99 %.2f ms, max %.2f ms "
                "(%zu of %zu frames)\n",
                median, p99, ms.back(), ms.size(), v.frames.size());
    // stats: "ok FRAMES BYTES CPU_US"
    const double frames = after.value(1).toDouble() - before.value(1).toDouble();
    const double cpu = after.value(3).toDouble() - before.value(3).toDouble();
    if (frames > 0)
        std::printf("  relay forwarding: %.0f frames, %.2f us CPU per frame (this process: the relay "
                    "and the harness; bench_zelrtc_relay gives the relay alone)\n",
                    frames, cpu / frames);
    return 0;
}
