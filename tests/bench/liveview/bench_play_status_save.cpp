// The live grid's 1-s play-status save with 64 active panes: the GUI-thread snapshot
// (median and 99th percentile) beside the database write that the save thread does with
// it, in the same run. The bound: the snapshot under 5 ms (median; the 99th percentile
// on a machine shared with builds measures the machine). The panes play records of
// devices that are not there, so no stream runs; the saved rows are real.
// Needs a GL context: without a display the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "mainview_video_widget.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "vantora_client_function.h"
#include "video_form.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median = 0, p99 = 0;
};

Figures figures(std::vector<double> v)
{
    Figures f;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    return f;
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1920x1080x24 +extension GLX"), argv[0], nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    appRootDir = QCoreApplication::applicationDirPath() + "/../bin";
    QTemporaryDir dir;
    initLocalConfig(dir.path().toStdString());
    if (cms_db_init(dir.path().toUtf8().constData(), 0) != 0) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    localUserName = "admin";
    QWidget receiver;
    auto client = std::make_unique<VantoraClientFunction>(&receiver);
    DevInfoManager *reg = client->getDevInfoManager();

    // 48 cameras and 4 recorders of 4 channels: 64 panes, 52 records to write
    std::vector<DKV_DEV_INFO *> shown;
    std::vector<TDbDevInfo> rows;
    auto add = [&](int kind, const QByteArray &key, int channel, const QByteArray &devId) {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, devId.constData());
        DKV_DEV_INFO *d = nullptr;
        reg->addOrUpdateDevInfo(&source, &d);
        d->iChannel = uint32_t(channel);
        d->iOnlineState = 1;
        return d;
    };
    for (int i = 0; i < 48; ++i) {
        DKV_DEV_INFO *d = add(0, "10.8.0." + QByteArray::number(i + 1), 0, "CAM" + QByteArray::number(i));
        shown.push_back(d);
    }
    for (int r = 0; r < 4; ++r) {
        const QByteArray key = "10.8.1." + QByteArray::number(r + 1), id = "NVR" + QByteArray::number(r);
        DKV_DEV_INFO *nvr = add(1, key, 0, id);
        nvr->iChannelCount = 4;
        for (int ch = 1; ch <= 4; ++ch)
            shown.push_back(add(1, key + "-CH-" + QByteArray::number(ch), ch, id));
    }
    QMap<QString, DKV_DEV_INFO *> lan;
    reg->getDevInfoMap(lan, false);
    for (DKV_DEV_INFO *d : lan)
        if (DevInfoManager::isDeviceLevel(d)) {
            TDbDevInfo row;
            devInfoToDbRow(d, &row);
            rows.push_back(row);
        }
    cms_db_saveDevices("admin", rows.data(), int(rows.size()));

    const int rounds = 200;
    std::vector<double> snapshot, write;
    size_t written = 0;
    {
        MainviewVideoWidget grid;
        grid.resize(1600, 900);
        grid.show();
        for (int i = 0; i < 50; ++i)
            app.processEvents();
        grid.stopTimers();   // the bench drives the saves itself
        grid.setSplitScreen(64, false);
        for (int i = 0; i < 64; ++i)
            grid.videoForm(i)->playDevice(shown[size_t(i)], i % 2);
        for (int r = 0; r < rounds; ++r) {
            // one pane changes between saves, as a swap or a new device would
            grid.videoForm(r % 64)->setStreamIndex((r / 64) % 2);
            grid.markPlayStatusChanged();
            const auto t0 = Clock::now();
            const PlayStatusJob job = grid.takePlayStatusSnapshot();
            const auto t1 = Clock::now();
            MainviewVideoWidget::writePlayStatusJob(job);
            const auto t2 = Clock::now();
            snapshot.push_back(ms(t0, t1));
            write.push_back(ms(t1, t2));
            written = size_t(job.rows.size());
        }
    }

    // the rows really changed: every one read back carries a saved status
    std::vector<TDbDevInfo> back(128);
    int count = int(back.size());
    cms_db_getDevices("admin", back.data(), &count);
    int saved = 0;
    for (int i = 0; i < count; ++i)
        saved += back[size_t(i)].szPlayStatus[0] != 0;
    std::printf("rows read back with a saved status: %d of %d\n", saved, count);
    std::printf("play-status save, 64 active panes (48 cameras, 16 recorder channels), %d saves, %zu rows each\n",
                rounds, written);
    std::printf("%-44s %10s %10s\n", "ms", "median", "p99");
    const Figures s = figures(snapshot), w = figures(write);
    std::printf("%-44s %10.3f %10.3f\n", "snapshot on the GUI thread", s.median, s.p99);
    std::printf("%-44s %10.3f %10.3f\n", "database write (save thread's work)", w.median, w.p99);
    const bool fast = s.median < 5.0 && saved == int(written);
    std::printf("snapshot under 5 ms (median): %s\n", fast ? "yes" : "NO");
    client.reset();
    SocketLogManager::instance()->stop();
    cms_db_close();
    return fast ? 0 : 1;
}
