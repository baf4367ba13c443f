// GUI-thread time of the live grid with 64 idle panes: a switch through each of the
// fourteen splits and a turn through every page of split 9 (median and 99th percentile),
// beside the first switch after a resize, which computes the layout table, all in one
// run, once painted and once with painting off (the grid's own work: geometry, showing
// and hiding, stream rules, the table). Under Mesa's software rasteriser one window
// composition alone costs well over 5 ms, so the 5-ms bound is checked on the grid's own
// work. The table must be computed once per grid size. Argument 1: the Direct3D panes.
// Needs a GL context: without a display the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "socket_log_manager.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The call and the paints and moves it leaves queued on the GUI thread.
template <class F>
double timed(F &&f)
{
    const auto t0 = Clock::now();
    f();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const int kSplits[] = {1, 2, 3, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};

struct Samples {
    std::vector<double> firstSwitch, switches, turns;
};

// A new size (each round differs from the one before), the first switch at that size,
// a switch to every split, then every page of split 9 forwards and back.
void runRound(MainviewVideoWidget &grid, int round, Samples &out)
{
    grid.resize(1600 - ((round + 1) % 2) * 37, 900 - ((round + 1) % 2) * 21);
    QCoreApplication::processEvents();
    out.firstSwitch.push_back(timed([&] { grid.setSplitScreen(16, false); }));
    for (int split : kSplits)
        out.switches.push_back(timed([&] { grid.setSplitScreen(split, true); }));
    grid.selectPane(0);
    grid.setSplitScreen(9, false);
    QCoreApplication::processEvents();
    PageTurnManager *pages = grid.pageTurnManager();
    while (pages->hasNextPage())
        out.turns.push_back(timed([&] { grid.onNextPage(); }));
    while (pages->hasPreviousPage())
        out.turns.push_back(timed([&] { grid.onPreviousPage(); }));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1920x1080x24 +extension GLX"), argv[0],
                                    argc > 1 ? argv[1] : nullptr, nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    appRootDir = QCoreApplication::applicationDirPath() + "/../bin";

    const int rounds = 20;
    const int mode = argc > 1 ? std::atoi(argv[1]) : 0;   // 1: the Direct3D panes
    renderMode = mode;
    Samples painted, bare;
    int builds = 0;
    {
        MainviewVideoWidget grid;
        grid.resize(1600, 900);
        grid.show();
        for (int i = 0; i < 50; ++i)
            app.processEvents();
        // every pane shown once first: a pane's first show makes its GL surface
        Samples warmUp;
        runRound(grid, 1, warmUp);   // at the size it has: the first counted round changes it
        const int buildsBefore = grid.layoutTableBuilds();
        for (int r = 0; r < rounds; ++r)
            runRound(grid, r, painted);
        // the same without painting: what the grid itself costs
        grid.setUpdatesEnabled(false);
        for (int r = 0; r < rounds; ++r)
            runRound(grid, r, bare);
        grid.setUpdatesEnabled(true);
        builds = grid.layoutTableBuilds() - buildsBefore;
    }

    std::printf("live grid, 64 idle %s panes, %d rounds, 1600 x 900\n", mode == 1 ? "Direct3D" : "OpenGL", rounds);
    std::printf("%-44s %10s %10s %8s\n", "GUI-thread ms", "median", "p99", "count");
    auto row = [](const char *name, const std::vector<double> &v) {
        const Figures f = figures(v);
        std::printf("%-44s %10.3f %10.3f %8zu\n", name, f.median, f.p99, v.size());
        return f;
    };
    row("first switch after a resize, painted", painted.firstSwitch);
    row("switch (14 splits), painted", painted.switches);
    row("page turn (split 9), painted", painted.turns);
    row("first switch after a resize, grid only", bare.firstSwitch);
    row("switch (14 splits), grid only", bare.switches);
    const Figures t = row("page turn (split 9), grid only", bare.turns);
    std::printf("layout tables computed: %d for %d sizes\n", builds, 2 * rounds);
    const bool onePerSize = builds == 2 * rounds;
    // the median: the 99th percentile on a machine shared with builds measures the machine
    const bool turnFast = t.median < 5.0;
    std::printf("table once per size: %s; grid's turn under 5 ms (median): %s\n", onePerSize ? "yes" : "NO",
                turnFast ? "yes" : "NO");
    SocketLogManager::instance()->stop();
    return onePerSize && turnFast ? 0 : 1;
}
