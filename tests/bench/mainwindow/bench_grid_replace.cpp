// Replacing a full page of the live grid, as the group play and a patrol step do: 16
// recorder channels play on their sub streams (320 x 180, 15 fps, one shared encoder in
// devsim, in this process) in split 16; then every pane stops and 16 other channels are
// opened through MainviewVideoWidget::openDevice. Printed per round: how long each new
// pane took to its first drawn frame (median, maximum, how many within 1 s) and devsim's
// viewer count before and after, which shows the old streams closed.
//
// Usage: bench_grid_replace [rounds=5]
// Needs a display: without one the program runs itself again under xvfb-run.

#include "grid_bench_recorder.h"
#include "live_pane.h"
#include "main_view.h"
#include "mainview_video_widget.h"
#include "video_form.h"
#include "virtual_device.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 32;
constexpr int kPage = 16;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return gridbench::reRunUnderXvfb(argc, argv);
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    gridbench::Recorder recorder;
    if (!recorder.start(kChannels, "SIMBENCH01"))
        return 1;
    const std::vector<DKV_DEV_INFO *> &channels = recorder.channels();

    MainView view;
    view.resize(1600, 960);
    view.show();
    QTest::qWaitForWindowExposed(&view);
    MainviewVideoWidget *grid = view.videoWidget();
    grid->setSplitScreen(kPage, false);
    VirtualDevice *device = recorder.sim().device(0);

    auto openSet = [&](int first) {
        for (int i = 0; i < kPage; ++i)
            grid->openDevice(channels[size_t(first + i)]);
    };
    auto drawn = [&](int slot) { return grid->videoForm(slot) && grid->videoForm(slot)->rendererShowsFrames(); };

    openSet(0);
    QElapsedTimer wait;
    wait.start();
    while (grid->livePaneCount() < kPage && wait.elapsed() < 15000)
        QTest::qWait(10);
    std::printf("bench_grid_replace: split %d, %d channels on sub streams 320x180@15 (shared encoder)\n", kPage,
                kChannels);
    std::printf("first page: %d of %d panes drawing after %lld ms\n", grid->livePaneCount(), kPage,
                static_cast<long long>(wait.elapsed()));

    int first = 0;
    for (int round = 1; round <= rounds; ++round) {
        QTest::qWait(1500);
        const int viewersBefore = device->liveViewers();
        first = first == 0 ? kPage : 0;
        QElapsedTimer t;
        t.start();
        grid->stopPlayByDevId(QString(), true);
        openSet(first);
        std::vector<qint64> firstFrame(kPage, -1);
        while (t.elapsed() < 10000) {
            int done = 0;
            for (int i = 0; i < kPage; ++i) {
                if (firstFrame[size_t(i)] < 0 && drawn(i))
                    firstFrame[size_t(i)] = t.elapsed();
                done += firstFrame[size_t(i)] >= 0;
            }
            if (done == kPage)
                break;
            QTest::qWait(5);
        }
        QTest::qWait(300);
        std::vector<qint64> sorted;
        int withinOne = 0, missing = 0;
        for (qint64 ms : firstFrame) {
            if (ms < 0) {
                ++missing;
                continue;
            }
            sorted.push_back(ms);
            withinOne += ms <= 1000;
        }
        std::sort(sorted.begin(), sorted.end());
        const qint64 median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
        const qint64 worst = sorted.empty() ? -1 : sorted.back();
        std::printf("round %d: first frame median %lld ms, max %lld ms, %d/%d within 1 s, %d none; "
                    "devsim viewers %d before, %d after\n",
                    round, static_cast<long long>(median), static_cast<long long>(worst), withinOne, kPage,
                    missing, viewersBefore, device->liveViewers());
    }
    grid->stopPlayByDevId(QString(), true);
    QTest::qWait(300);
    return 0;
}
