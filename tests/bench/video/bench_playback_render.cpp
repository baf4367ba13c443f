// Four playback cells of each family fed 1080p pictures at 100 a second each (four times
// speed), printed beside four live panes of the same family in the same run: pictures
// drawn per second per cell, the time per picture on the decoder threads (inputFrame) and
// on the GUI thread (paint). Then the GUI thread is slowed to five paints a second: every
// paint must draw the newest picture (old ones dropped, none queued) and the pixel blocks
// held must stay bounded. Needs a display: without one the program runs itself again
// under xvfb-run.

#include "app_globals.h"
#include "d3d9_test_hooks.h"
#include "d3d_render.h"
#include "d3d_render2.h"
#include "frame_buffer.h"
#include "memory_manager.h"
#include "movira.h"
#include "opengl_render.h"
#include "opengl_render2.h"
#include "socket_log_manager.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCells = 4;
constexpr int kW = 1920, kH = 1080;
constexpr int kFps = 100;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A picture as the playback library delivers it; its first four luma bytes carry a
// sequence number, so the drawn copy tells which picture it was.
struct Picture {
    QByteArray y, u, v;
    FRAME_INFO info{};
    Picture() : y(kW * kH, '\0'), u(kW * kH / 4, '\0'), v(kW * kH / 4, '\0')
    {
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c)
                y[r * kW + c] = char((r + c) & 0xff);
        for (int i = 0; i < u.size(); ++i) {
            u[i] = char(64 + (i % 128));
            v[i] = char(192 - (i % 128));
        }
        info.nWidth = kW;
        info.nHeight = kH;
        info.nType = MVR_FRAME_VIDEO;
        info.nLinesize[0] = kW;
        info.nLinesize[1] = info.nLinesize[2] = kW / 2;
        info.pData[0] = reinterpret_cast<uint8_t *>(y.data());
        info.pData[1] = reinterpret_cast<uint8_t *>(u.data());
        info.pData[2] = reinterpret_cast<uint8_t *>(v.data());
    }
    void stamp(int n)
    {
        info.nStamp = n;
        memcpy(y.data(), &n, sizeof n);
    }
};

int stampOf(const FrameBuffer &f)
{
    int n = -1;
    if (f.data && f.dataSize >= int(sizeof n))
        memcpy(&n, f.data, sizeof n);
    return n;
}

// What one cell saw: filled by its feeder thread and by the GUI thread.
struct CellStats {
    std::mutex mutex;
    std::vector<double> inputMs;   // feeder thread
    std::vector<double> paintMs;   // GUI thread
    std::atomic<int> fed{-1};      // newest sequence number handed to the cell
    int drawn = 0;
    int stale = 0;                 // paints that drew a picture older than the newest fed before them
};

class PlaybackCell : public OpenglRender2
{
public:
    CellStats *stats = nullptr;
    using OpenglRender2::OpenglRender2;
    bool ready() const { return m_glResourcesReady; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const int newest = stats->fed;
        FrameBufferPtr frame;
        bool pending;
        {
            QMutexLocker lock(&m_frameMutex);
            pending = m_framePending;
            frame = m_pendingFrame;
        }
        const auto t0 = Clock::now();
        OpenglRender2::paintEvent(e);
        makeCurrent();
        glFinish();
        const double ms = msSince(t0);
        std::lock_guard<std::mutex> l(stats->mutex);
        if (pending && frame) {
            stats->paintMs.push_back(ms);
            ++stats->drawn;
            if (stampOf(*frame) < newest)
                ++stats->stale;
        }
    }
};

class LivePane : public OpenglRender
{
public:
    CellStats *stats = nullptr;
    using OpenglRender::OpenglRender;
    bool ready() const { return m_glReady; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const int newest = stats->fed;
        FrameBufferPtr frame;
        bool pending;
        {
            QMutexLocker lock(&m_frameLock);
            pending = m_pendingFrame;
            frame = m_currentFrame;
        }
        const auto t0 = Clock::now();
        OpenglRender::paintEvent(e);
        makeCurrent();
        glFinish();
        const double ms = msSince(t0);
        std::lock_guard<std::mutex> l(stats->mutex);
        if (pending && frame) {
            stats->paintMs.push_back(ms);
            ++stats->drawn;
            if (stampOf(*frame) < newest)
                ++stats->stale;
        }
    }
};

// The Direct3D families draw on the decoder thread; the GUI thread's paint shows the
// newest presented picture. A paint that finds presents it has not shown counts as
// drawn; the presents it skipped are dropped pictures (stale is always 0 here: the layer
// keeps only the newest picture).
template <typename Base> class D3DCell : public Base
{
public:
    CellStats *stats = nullptr;
    using Base::Base;
    bool ready() const { return this->width() > 0; }
    void inputFrame(const FRAME_INFO *f, int planar) { Base::inputFrame(f, planar); }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const int presents = d3d9TestPresents(this->m_hwnd);
        const auto t0 = Clock::now();
        Base::paintEvent(e);
        const double ms = msSince(t0);
        std::lock_guard<std::mutex> l(stats->mutex);
        if (presents > m_shownPresents) {
            m_shownPresents = presents;
            stats->paintMs.push_back(ms);
            ++stats->drawn;
        }
    }

private:
    int m_shownPresents = 0;
};

class D3DPlaybackCell : public D3DCell<D3DRender2>
{
public:
    using D3DCell<D3DRender2>::D3DCell;
    void ctrlMessageLabel(const QString &) override {}
};

using D3DLivePane = D3DCell<D3DRender>;

struct Family {
    const char *name;
    std::vector<QWidget *> cells;
    std::function<void(int, const FRAME_INFO *)> input;   // cell index, picture
};

struct RunResult {
    double drawnPerSecond = 0, inputMedian = 0, inputP99 = 0, paintMedian = 0, paintP99 = 0;
    int stale = 0, drawn = 0, fed = 0;
    qint64 maxBlocks = 0;
};

// Feeds every cell at kFps from its own thread for `seconds`, while the GUI thread runs
// its events, sleeping `guiSleepMs` between rounds (a slow GUI thread).
RunResult run(Family &family, std::vector<std::unique_ptr<CellStats>> &stats, double seconds, int guiSleepMs)
{
    for (auto &s : stats) {
        std::lock_guard<std::mutex> l(s->mutex);
        s->inputMs.clear();
        s->paintMs.clear();
        s->drawn = s->stale = 0;
        s->fed = -1;
    }
    std::atomic<bool> go{true};
    std::vector<std::thread> feeders;
    const qint64 blocksBefore = MemoryManager::outstandingBlocks();
    for (int i = 0; i < int(family.cells.size()); ++i) {
        feeders.emplace_back([&, i] {
            Picture picture;
            const auto period = std::chrono::microseconds(1000000 / kFps);
            auto next = Clock::now();
            for (int n = 0; go; ++n) {
                picture.stamp(n);
                const auto t0 = Clock::now();
                family.input(i, &picture.info);
                const double ms = msSince(t0);
                stats[i]->fed = n;
                {
                    std::lock_guard<std::mutex> l(stats[i]->mutex);
                    stats[i]->inputMs.push_back(ms);
                }
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    RunResult r;
    // The GUI thread waits for its events (a loop of processEvents calls would spin and take
    // a core from the feeders); a slow GUI thread sleeps once its events are handled.
    QEventLoop loop;
    QTimer sample;
    sample.setInterval(guiSleepMs ? 0 : 5);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        r.maxBlocks = std::max(r.maxBlocks, MemoryManager::outstandingBlocks() - blocksBefore);
        if (guiSleepMs)
            QThread::msleep(guiSleepMs);
    });
    sample.start();
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    sample.stop();
    go = false;
    for (auto &t : feeders)
        t.join();
    QCoreApplication::processEvents();
    std::vector<double> input, paint;
    for (auto &s : stats) {
        std::lock_guard<std::mutex> l(s->mutex);
        input.insert(input.end(), s->inputMs.begin(), s->inputMs.end());
        paint.insert(paint.end(), s->paintMs.begin(), s->paintMs.end());
        r.stale += s->stale;
        r.drawn += s->drawn;
        r.fed += s->fed + 1;
    }
    r.drawnPerSecond = r.drawn / double(stats.size()) / seconds;
    r.inputMedian = median(input);
    r.inputP99 = percentile(input, 0.99);
    r.paintMedian = median(paint);
    r.paintP99 = percentile(paint, 0.99);
    return r;
}

void print(const char *name, const char *phase, const RunResult &r)
{
    std::printf("  %-28s %-10s %8.1f %10.3f %9.3f %10.3f %9.3f %7d %7d %7lld\n", name, phase, r.drawnPerSecond,
                r.inputMedian, r.inputP99, r.paintMedian, r.paintP99, r.stale, r.fed - r.drawn,
                (long long)r.maxBlocks);
}

template <typename Cell> bool waitReady(const std::vector<Cell *> &cells)
{
    const auto t0 = Clock::now();
    for (;;) {
        bool all = true;
        for (Cell *c : cells)
            all = all && c->ready();
        if (all)
            return true;
        if (msSince(t0) > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1280x1024x24 +extension GLX"), argv[0], nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    std::printf("%d cells per family, 1080p planar pictures at %d a second each, %.1f s per run\n", kCells,
                kFps, seconds);
    std::printf("  %-28s %-10s %8s %10s %9s %10s %9s %7s %7s %7s\n", "renderer", "GUI", "drawn/s",
                "input med", "in p99", "paint med", "paint p99", "stale", "dropped", "blocks");
    bool ok = true;

    auto family = [&](const char *name, auto *tag) {
        using Cell = std::remove_pointer_t<decltype(tag)>;
        QWidget window;
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        std::vector<std::unique_ptr<CellStats>> stats;
        std::vector<Cell *> cells;
        Family f{name, {}, {}};
        for (int i = 0; i < kCells; ++i) {
            stats.push_back(std::make_unique<CellStats>());
            auto *c = new Cell(&window);
            c->stats = stats.back().get();
            c->setFixedSize(480, 270);
            grid->addWidget(c, i / 2, i % 2);
            cells.push_back(c);
            f.cells.push_back(c);
        }
        f.input = [&cells](int i, const FRAME_INFO *p) { cells[size_t(i)]->inputFrame(p, 1); };
        window.show();
        if (!waitReady(cells)) {
            std::fprintf(stderr, "%s: the cells were never ready\n", name);
            ok = false;
            return;
        }
        for (Cell *c : cells)
            c->setStopped(false);
        const RunResult normal = run(f, stats, seconds, 0);
        print(name, "free", normal);
        const RunResult slow = run(f, stats, seconds, 200);
        print(name, "5 paints/s", slow);
        // the bar: a slow GUI thread draws the newest picture and drops the rest; the
        // blocks held stay at a few per cell
        const bool pass = slow.stale == 0 && slow.fed - slow.drawn > slow.fed / 2
            && slow.maxBlocks <= kCells * 3 && normal.maxBlocks <= kCells * 3;
        if (!pass)
            std::printf("  %s: FAIL (stale paints, no drops or a growing queue)\n", name);
        ok = ok && pass;
        for (Cell *c : cells)
            c->setStopped(true);
    };
    family("OpenglRender2 (playback)", static_cast<PlaybackCell *>(nullptr));
    family("OpenglRender (live)", static_cast<LivePane *>(nullptr));
    family("D3DRender2 (playback)", static_cast<D3DPlaybackCell *>(nullptr));
    family("D3DRender (live)", static_cast<D3DLivePane *>(nullptr));

    std::printf("%s\n", ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    SocketLogManager::instance()->stop();
    return ok ? 0 : 1;
}
