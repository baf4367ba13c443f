// Playback of a 1080p25 recording from devsim at speed 4 into one OpenGL playback cell,
// through the playback facade, its stream callbacks and the decoder port pool (devsim in
// a process of its own). Printed: pictures decoded per second, the frames put into the
// port, the full-queue refusals that held the device back, frames lost (put in but never
// decoded), and plain libavcodec decoding of the same frames in the same run.
// Bar: 100 pictures a second with no frame lost.
//
// bench_playback_facade [seconds=10]   (needs a display with GL: run under xvfb-run)

#include "app_globals.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "global.h"
#include "movira.h"
#include "opengl_render2.h"
#include "play_management.h"
#include "play_pool_calls.h"
#include "player_device.h"
#include "socket_log_manager.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using vantora::test::waitFor;

namespace {

std::atomic<int> g_inputs{0}, g_queueFull{0}, g_decoded{0};
std::mutex g_keepMutex;
std::vector<QByteArray> g_kept;   // the first frames put into the port, for the baseline
MVR_DecCallBack g_realCallback = nullptr;

int countingInput(int port, const char *data, int length, int frameType, int timeStamp)
{
    const int ret = defaultPlayPoolCalls().inputVideoData(port, data, length, frameType, timeStamp);
    if (ret == MVR_ERR_QUEUE_FULL) {
        ++g_queueFull;
        return ret;
    }
    if (ret == 0) {
        ++g_inputs;
        std::lock_guard<std::mutex> l(g_keepMutex);
        if (g_kept.size() < 500)
            g_kept.emplace_back(data, length);
    }
    return ret;
}

int countingDecode(int port, FRAME_INFO *frame, void *user)
{
    if (frame && frame->nType == MVR_FRAME_VIDEO)
        ++g_decoded;
    return g_realCallback ? g_realCallback(port, frame, user) : 0;
}

int countingSetDec(int port, MVR_DecCallBack cb, void *user)
{
    if (cb) {
        g_realCallback = cb;
        cb = countingDecode;
    }
    return defaultPlayPoolCalls().setDecCallBack(port, cb, user);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pictures per second and CPU ms per picture of plain libavcodec on the kept frames.
void plainDecode(const std::vector<QByteArray> &frames, double *fps, double *cpuMsPerPicture)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    *fps = *cpuMsPerPicture = -1;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0)
        return;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int pictures = 0;
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    };
    for (const QByteArray &f : frames) {
        av_new_packet(pkt, f.size());
        std::memcpy(pkt->data, f.constData(), size_t(f.size()));
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    const double wall = t.nsecsElapsed() / 1e9, cpu = cpuSeconds() - cpu0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    if (pictures > 0) {
        *fps = pictures / wall;
        *cpuMsPerPicture = cpu * 1000 / pictures;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 10;
    vantora::test::TempProgramDir dir;
    appRootDir = vantora::test::builtSkinDir();
    renderMode = 0;
    PlayPoolCalls &calls = playPoolCalls();
    calls.inputVideoData = countingInput;
    calls.setDecCallBack = countingSetDec;

    const quint16 port = vantora::test::freeTcpPort();
    const QJsonObject main{{"width", 1920}, {"height", 1080}, {"fps", 25}, {"bitrate", 4000000}, {"key_frame_s", 2}};
    const QJsonArray devices{QJsonObject{{"name", "Bench Cam"}, {"port", int(port)}, {"password", "pw"},
                                         {"video", QJsonObject{{"main", main}, {"threads", 4}}}}};
    const QString config = dir.writeFile(
        "devsim.json", QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}}).toJson());
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(vantora::test::executable("devsim"), {"--config", config});
    if (!devsim.waitForStarted(5000) || !waitFor([&] { return devsim.peek(1 << 16).count('\n') >= 1; }, 10000)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }

    DVK_Init();
    MVR_Init();
    Global::instance()->setDatabasePath(dir.filePath("Vantora.db"));
    auto facade = DevkoraImpl::instance();
    if (facade->init() != 0) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    OpenglRender2 cell;
    cell.resize(960, 540);
    cell.show();
    waitFor([&] { return cell.isVisible(); }, 2000);
    cell.recordPlayVideo();
    cell.setStopped(false);

    auto cam = PlayerDevice::create();
    cam->m_dev_id = "bench";
    qstrncpy(cam->m_login_addr, "127.0.0.1", sizeof cam->m_login_addr);
    cam->m_dev_port = port;
    qstrncpy(cam->m_login_user_text, "admin", sizeof cam->m_login_user_text);
    qstrncpy(cam->m_login_password_text, "pw", sizeof cam->m_login_password_text);
    cam->glRender = &cell;
    if (!waitFor([&] { return facade->login(cam) > 0; }, 10000)) {
        std::fprintf(stderr, "no login to devsim\n");
        return 1;
    }
    const QByteArray at = (QDate::currentDate().toString("yyyyMMdd") + "010000").toLatin1();
    if (facade->startPlayback(cam, at.constData()) != 0
        || !waitFor([&] { return facade->playControl(cam, 3, 4) == 0; }, 5000)) {
        std::fprintf(stderr, "playback refused\n");
        return 1;
    }
    waitFor([&] { return g_decoded > 50; }, 10000);   // warm-up

    // Frames inside the decoder at a moment: its delay plus what is queued. More of them
    // after the run than before would be frames the port dropped.
    const int backlog0 = g_inputs - g_decoded;
    const int decoded0 = g_decoded, inputs0 = g_inputs, full0 = g_queueFull;
    const double play0 = cam->currentPlayTime(), cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    waitFor([&] { return false; }, seconds * 1000);
    const double wall = t.nsecsElapsed() / 1e9;
    const int decoded = g_decoded - decoded0, inputs = g_inputs - inputs0, full = g_queueFull - full0;
    const double playSeconds = (cam->currentPlayTime() - play0) / 1000, cpu = cpuSeconds() - cpu0;

    facade->playControl(cam, 1, 0);   // pause, then let the port drain what it can
    waitFor([&] { return false; }, 1500);
    const int backlog1 = g_inputs - g_decoded;
    const int lost = std::max(0, backlog1 - backlog0);
    facade->stopPlayback(cam);
    facade->logout(cam);

    double plainFps = 0, plainCpu = 0;
    plainDecode(g_kept, &plainFps, &plainCpu);

    std::printf("playback 1920x1080 @25 at speed 4 into one OpenGL cell, %.1f s:\n", wall);
    std::printf("  decoded %.1f pictures/s (%d), put in %d, full-queue refusals %d, played %.1f s of recording "
                "(%.2fx), client CPU %.0f%%\n",
                decoded / wall, decoded, inputs, full, playSeconds, playSeconds / wall, cpu / wall * 100);
    std::printf("  frames inside the decoder before %d, after the run %d: %d lost %s\n", backlog0, backlog1, lost,
                lost == 0 ? "(none)" : "(LOST)");
    std::printf("  plain libavcodec, same %zu frames: %.1f pictures/s, %.2f CPU ms per picture\n", g_kept.size(),
                plainFps, plainCpu);
    // Every frame that arrived was put in (none refused for good): a rate below the bar
    // with no refusals is the pace devsim sends at, not the client's.
    std::printf("  frames arriving %.1f/s\n", inputs / wall);
    // 100 is all the recording has at speed 4; the window's edges cut a frame or so
    std::printf("  bar: 100 pictures/s with none lost: %s\n", decoded / wall >= 99.5 && lost == 0 ? "met" : "NOT met");

    facade->uninit();
    DVK_Loc_LogoutAll();
    DVK_Cleanup();
    PlayManagement::instance()->stopAllVideo();
    MVR_Cleanup();
    devsim.terminate();
    devsim.waitForFinished(5000);
    SocketLogManager::instance()->stop();
    return 0;
}
