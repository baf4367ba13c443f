// One publisher to 1, 4 and 16 subscribers of a 1080p 25 fps H.264 stream through devsim's
// live server on loopback, each side a zelrtc_peer process: frames per second delivered per
// subscriber, the subscriber processes' CPU time per received frame (the library and the
// harness's line output), and frame latency from before the publisher's send call to data
// kind 0 at a subscriber (median and 99th percentile over all subscribers).
// Usage: bench_zelrtc_live [seconds] [tcp] (default 10 s; "tcp": media stays on TCP).

#include "live_test_support.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

long long cpuUs(PeerProcess &p)
{
    const int from = p.lines().size();
    p.write("cpu");
    const int i = p.waitLine("cpu ", 5000, from);
    return i < 0 ? 0 : p.lines()[i].mid(4).toLongLong();
}

int runOnce(int subscribers, const QString &video, int frames, int seconds, bool tcp)
{
    Live live;
    if (!live.ok)
        return 1;
    const QList<QByteArray> props{"1 info", "13 1", "14 8192"};   // one 8 MiB ring
    PeerProcess pub("pub");
    if (!liveSetUp(pub, "pub", props) ||
        pub.run("live 127.0.0.1 " + live.port() + ' ' + relayToken("pub") + " 0 " +
                (tcp ? "1" : "0") + " 0") != 0 ||
        pub.waitLine("event 1 ", 8000) < 0 || pub.run("publish cam H264 - 1000 8000") != 0 ||
        pub.waitLine("data 8 cam ", 5000) < 0) {
        std::fprintf(stderr, "publisher did not come up\n");
        return 1;
    }
    std::vector<std::unique_ptr<PeerProcess>> subs;
    for (int i = 0; i < subscribers; ++i) {
        const QByteArray name = "sub" + QByteArray::number(i);
        subs.emplace_back(new PeerProcess(name));
        PeerProcess &s = *subs.back();
        if (!liveSetUp(s, name, props) ||
            s.run("live 127.0.0.1 " + live.port() + ' ' + relayToken(name) + " 0 " +
                  (tcp ? "1" : "0") + " 0") != 0 ||
            s.waitLine("event 1 ", 8000) < 0 || s.run("subscribe cam") != 0 ||
            s.waitLine("data 1 cam ", 5000) < 0) {
            std::fprintf(stderr, "subscriber %d did not come up\n", i);
            return 1;
        }
    }
    QTest::qWait(500);
    std::vector<long long> cpuBefore;
    for (auto &s : subs)
        cpuBefore.push_back(cpuUs(*s));
    QElapsedTimer t;
    t.start();
    pub.run("stream cam " + video.toLocal8Bit() + " - 25");
    pub.waitLine("streamed ", (seconds + 60) * 1000);
    // everything sent has arrived, or a few seconds passed
    const QList<QByteArray> sent = sentCrcs(pub, true);
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 5000) {
        bool all = true;
        for (auto &s : subs)
            all = all && only(receivedCrcs(*s, "cam"), sent).size() >= sent.size();
        if (all)
            break;
        QTest::qWait(20);
    }
    const double elapsed = t.elapsed() / 1000.0;
    std::map<QByteArray, long long> sentAt;
    for (const QByteArray &l : pub.lines()) {
        const QList<QByteArray> w = l.split(' ');
        if (w.value(0) == "sent" && w.value(5).startsWith("us:"))
            sentAt.emplace(w.value(4), w.value(5).mid(3).toLongLong());
    }
    std::vector<double> ms;
    int complete = 0, fewest = frames;
    double cpuPerFrame = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
        PeerProcess &s = *subs[i];
        const QList<QByteArray> got = only(receivedCrcs(s, "cam"), sent);
        complete += got == sent;
        fewest = std::min(fewest, int(got.size()));
        for (const QByteArray &l : s.lines()) {
            const QList<QByteArray> w = l.split(' ');
            if (w.value(0) != "data" || w.value(1) != "0" || !w.value(5).startsWith("us:"))
                continue;
            auto it = sentAt.find(w.value(4));
            if (it != sentAt.end())
                ms.push_back((w.value(5).mid(3).toLongLong() - it->second) / 1000.0);
        }
        if (!got.isEmpty())
            cpuPerFrame += double(cpuUs(s) - cpuBefore[i]) / got.size();
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    const double p99 = ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))];
    std::printf("  %2d subscriber(s): %.1f fps each (fewest %d of %d frames), every frame at %d of %d, "
                "CPU %.0f us per received frame, latency median %.2f ms p99 %.2f ms\n",
                subscribers, fewest / elapsed, fewest, int(sent.size()), complete, subscribers,
                subs.empty() ? 0.0 : cpuPerFrame / subs.size(), median, p99);
    std::fflush(stdout);
    return complete == subscribers ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const bool tcp = argc > 2 && QByteArray(argv[2]) == "tcp";
    LiveMedia media;
    if (!makeLiveMedia(media, seconds * 25, 50, 1920, 1080, 4000000, true)) {
        std::fprintf(stderr, "no encoder\n");
        return 1;
    }
    std::printf("1080p25 H.264, %d frames (%.0f kB/s), devsim live server on loopback, media on %s\n",
                media.frames, QFileInfo(media.video).size() / 1024.0 / seconds, tcp ? "TCP" : "UDP");
    int rc = 0;
    for (int n : {1, 4, 16})
        rc |= runOnce(n, media.video, media.frames, seconds, tcp);
    return rc;
}
