// Seek to first frame, LAN: time-line seeks of the device playback window on a playing
// devsim camera, from the selection to the first drawn frame whose recording time is
// within 1 s of the target; beside it, in the same run, the same seeks sent straight
// through the playback facade (play control 5) on a second camera drawn into a bare cell,
// to its first decoded frame at the target. Printed: median and 99th percentile of both.
// Bar: the window's median within 100 ms of the facade's.
//
// bench_record_wnd_seek [seeks=50]   (needs a display with GL: run under xvfb-run)

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "movira.h"
#include "opengl_render2.h"
#include "play_management.h"
#include "player_device.h"
#include "record_wnd.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "time_line.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using vantora::test::waitFor;

namespace {

int64_t todayAt(int h, int m, int s = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m, s)).toMSecsSinceEpoch();
}

PlayerDevicePtr lanPlayer(const char *id, quint16 port)
{
    auto d = PlayerDevice::create();
    d->m_dev_id = id;
    d->m_online = 1;
    qstrncpy(d->m_login_addr, "127.0.0.1", sizeof d->m_login_addr);
    d->m_dev_port = port;
    qstrncpy(d->m_login_user_text, "admin", sizeof d->m_login_user_text);
    qstrncpy(d->m_login_password_text, "pw", sizeof d->m_login_password_text);
    return d;
}

// Target i of n: spread over the morning segment (00:05 .. 05:55), never near the last.
int64_t target(int i)
{
    return todayAt(0, 5) + int64_t((i * 37) % 350) * 60000 + (i % 2 ? 20000 : 0);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// ms from the seek to the first frame within 1 s of the target; -1 when none in 10 s.
template <class Seek>
double timeSeek(const PlayerDevicePtr &p, int64_t at, Seek seek)
{
    QElapsedTimer t;
    t.start();
    seek();
    if (!waitFor([&] { return qAbs(int64_t(p->currentPlayTime()) - at) <= 1000; }, 10000))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seeks = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
    vantora::test::TempProgramDir dir;
    appRootDir = vantora::test::builtSkinDir();
    renderMode = 0;
    initLocalConfig(dir.path().toStdString());

    DevSimConfig config;
    config.dataDir = DevSim::builtInDataDir();
    for (const char *serial : {"SIMSEEK01", "SIMSEEK02"}) {
        DeviceConfig cam;
        cam.name = serial;
        cam.password = "pw";
        cam.serial = serial;
        cam.model = "IPC-S2";
        cam.main = {1280, 720, 25, 2000000, 1};
        config.devices << cam;
    }
    DevSim sim;
    QString why;
    DVK_Init();
    MVR_Init();
    if (!sim.start(config, &why)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(why));
        return 1;
    }
    Global::instance()->setDatabasePath(dir.filePath("Vantora.db"));
    VantoraClientFunction client(nullptr);
    g_clientFunction = &client;
    DKV_DEV_INFO rec{};
    resetDevInfo(&rec);
    copyText(rec.szDevKey, "seek");
    copyText(rec.szDevId, "SIMSEEK01");
    rec.iOnlineState = 1;
    client.getDevInfoManager()->addDevInfo("seek", &rec);

    auto *wnd = new RecordWnd;
    wnd->resize(1280, 900);
    wnd->show();
    waitFor([&] { return wnd->isVisible(); }, 3000);
    OpenglRender2 bare;
    bare.resize(640, 360);
    bare.show();
    bare.recordPlayVideo();
    bare.setStopped(false);

    auto facade = DevkoraImpl::instance();
    PlayerDevicePtr cam = lanPlayer("SIMSEEK01", sim.port(0));
    PlayerDevicePtr raw = lanPlayer("SIMSEEK02", sim.port(1));
    if (facade->login(cam) <= 0 || facade->login(raw) <= 0) {
        std::fprintf(stderr, "no login to devsim\n");
        return 1;
    }
    Global::instance()->addRecordWndDevice(cam, false);
    // devsim's morning segment is all the seeks need
    auto morning = std::make_shared<ArchiveRecord>();
    morning->m_startTime = todayAt(0, 0);
    morning->m_duration = 6 * 3600000;
    morning->m_deviceId = "SIMSEEK01";
    cam->m_day = QDate::currentDate().toString("yyyyMMdd");
    cam->m_day_start = todayAt(0, 0);
    cam->addRecord(morning, nullptr);
    wnd->selectCell(0, cam);
    wnd->startReplay(0, morning, todayAt(0, 1));
    raw->glRender = &bare;
    const QByteArray at = (QDate::currentDate().toString("yyyyMMdd") + "000100").toLatin1();
    if (facade->startPlayback(raw, at.constData()) != 0
        || !waitFor([&] { return cam->m_frame_shown && raw->currentPlayTime() > todayAt(0, 0, 30); }, 15000)) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }

    std::vector<double> window, direct;
    int missed = 0;
    for (int i = 0; i < seeks; ++i) {
        const int64_t t = target(i);
        const double w = timeSeek(cam, t, [&] { wnd->onTimeLineRecordSelected(morning, 0, t); });
        const double d = timeSeek(raw, t, [&] { facade->playControl(raw, 5, t / 1000); });
        if (w < 0 || d < 0) {
            ++missed;
            continue;
        }
        window.push_back(w);
        direct.push_back(d);
        waitFor([] { return false; }, 200);   // a moment of plain playing between seeks
    }
    const double wm = percentile(window, 0.5), dm = percentile(direct, 0.5);
    std::printf("seek to first frame, LAN, 1280x720 @25, %zu seeks (%d without a frame in 10 s):\n",
                window.size(), missed);
    std::printf("  window (time-line selection): median %.1f ms, 99th percentile %.1f ms\n", wm,
                percentile(window, 0.99));
    std::printf("  facade play control 5:        median %.1f ms, 99th percentile %.1f ms\n", dm,
                percentile(direct, 0.99));
    std::printf("  bar: window median within 100 ms of the facade's: %s\n",
                missed == 0 && wm - dm <= 100 ? "met" : "NOT met");

    wnd->stopAllReplay();
    delete wnd;
    facade->stopPlayback(raw);
    facade->uninit();
    DVK_Loc_LogoutAll();
    DVK_Cleanup();
    PlayManagement::instance()->stopAllVideo();
    MVR_Cleanup();
    sim.stop();
    g_clientFunction = nullptr;
    SocketLogManager::instance()->stop();
    return 0;
}
