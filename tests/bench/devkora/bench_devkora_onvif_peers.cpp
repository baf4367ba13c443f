// One ONVIF camera whose RTSP side misbehaves, shown the way the main program shows it: the
// view is started again as soon as the login comes back (event 4). Printed: the peer's
// connections a second, the client's CPU (the process less the peer's thread) against the
// wall time, SETUPs, views started, and the process's peak and final resident memory.
// Peers: redirect (302 to itself), headers (header lines without end), sections500 (a
// description of 500 sections that plays), sections2 (a video and a sound section).
// The SDK's own defaults apply (deadlines, back-off). Run one peer per process, so that the
// peak memory is that peer's.
// Usage: bench_devkora_onvif_peers PEER [seconds=40]

#include "devkora.h"
#include "onvif_soap_fixture.h"
#include "scripted_rtsp.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr const char *kPeer = "127.0.0.171";

std::atomic<int> g_frames{0};
std::atomic<int> g_peerTid{0};
int64_t g_login = 0, g_view = 0;   // main thread
int g_viewsStarted = 0;

int onData(int64_t, int type, char *, int, DKV_FRAME_HEADER *)
{
    if (type == DVK_DATA_VIDEO)
        ++g_frames;
    return 0;
}

// as the main program: each login (again) starts the view again at once
void restartView()
{
    if (g_view)
        DVK_Loc_StopRealPlay(g_view);
    RealPlayParam p{};
    p.iMediaPort = 554;
    p.iOne = 1;
    p.iChannel = -1;
    g_view = DVK_Loc_RealPlayEx(g_login, nullptr, nullptr, nullptr, onData, &p, nullptr);
    ++g_viewsStarted;
}

long onStatus(int64_t, int event, const char *, void *)
{
    if (event == DVK_EVENT_LOGGED_IN)
        QMetaObject::invokeMethod(qApp, restartView, Qt::QueuedConnection);
    return 0;
}

long statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray peerName = argc > 1 ? argv[1] : "redirect";
    const int seconds = std::max(5, argc > 2 ? atoi(argv[2]) : 40);
    ScriptedRtsp::Script script = ScriptedRtsp::Redirect;
    int sections = 2;
    if (peerName == "headers")
        script = ScriptedRtsp::FloodedHeaders;
    else if (peerName == "sections500")
        script = ScriptedRtsp::Plays, sections = 500;
    else if (peerName == "sections2")
        script = ScriptedRtsp::Plays;
    else if (peerName != "redirect") {
        std::fprintf(stderr, "usage: bench_devkora_onvif_peers redirect|headers|sections500|sections2 [seconds]\n");
        return 2;
    }
    ScriptedRtsp peer(script, kPeer);
    peer.setSections(sections);
    quint16 rtspPort = 0, soapPort = 0;
    SoapFixture soap;
    if (!peer.ok() || !peer.listen(&rtspPort)) {
        std::fprintf(stderr, "bench_devkora_onvif_peers: the RTSP peer cannot listen on %s\n", kPeer);
        return 1;
    }
    soap.set(SoapFixture::Normal, "rtsp://" + QByteArray(kPeer) + ":" + QByteArray::number(rtspPort) + "/live");
    if (!soap.listen(kPeer, &soapPort))
        return 1;
    QMetaObject::invokeMethod(&peer, [] { g_peerTid = int(syscall(SYS_gettid)); }, Qt::BlockingQueuedConnection);

    DVK_Init();
    DVK_SetStatusEventCallBack(onStatus, nullptr);
    LoginParam lp{};
    lp.szAddress = kPeer;
    lp.iCmdPort = soapPort;
    lp.szUser = "admin";
    lp.szPassword = "pw";
    lp.iOnvif = 1;
    g_login = DVK_Loc_LoginEx(&lp);

    const QString self = "/proc/self/stat";
    const QString peerStat = QString("/proc/self/task/%1/stat").arg(g_peerTid.load());
    const double cpu0 = vantora::test::statCpuSeconds(self) - vantora::test::statCpuSeconds(peerStat);
    const int connections0 = peer.connections();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = vantora::test::statCpuSeconds(self) - vantora::test::statCpuSeconds(peerStat) - cpu0;
    const double elapsed = wall.elapsed() / 1000.0;
    const long rssKb = statusKb("VmRSS:"), peakKb = statusKb("VmHWM:");
    std::printf("peer %s, %.1f s: %.1f connections a second (%d), client CPU %.2f s (%.1f %% of a core), "
                "%d SETUPs, %d views started, %d frames, memory %ld MB now, %ld MB peak\n",
                peerName.constData(), elapsed, (peer.connections() - connections0) / elapsed,
                peer.connections() - connections0, cpu, 100.0 * cpu / elapsed, peer.setups(), g_viewsStarted,
                g_frames.load(), rssKb / 1024, peakKb / 1024);
    if (g_view)
        DVK_Loc_StopRealPlay(g_view);
    DVK_Loc_Logout(g_login);
    DVK_Cleanup();
    return 0;
}
