// The Direct3D live path on the software layer: per 1080p picture, the decoder thread's
// upload, stretch, border and present, and the GUI thread's paint of the presented
// picture; then 16 panes of a 4 x 4 grid fed 1080p at 25 frames a second from 16 threads,
// with the process CPU per stream, pictures presented and painted per pane, and the paint
// time. The GUI thread converts and scales nothing: its paint must stay under 1 ms.
// Needs a display: without one the program runs itself again under xvfb-run.

#include "d3d_render.h"
#include "movira.h"
#include "socket_log_manager.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class BenchRender : public D3DRender
{
public:
    using D3DRender::D3DRender;
    std::vector<double> paintMs;   // GUI thread only
    std::atomic<int> painted{0};

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const auto t0 = Clock::now();
        D3DRender::paintEvent(e);
        paintMs.push_back(msSince(t0));
    }
};

struct Picture {
    QByteArray y, u, v;
    FRAME_INFO frame{};
    Picture(int w, int h) : y(w * h, '\0'), u(w * h / 4, '\0'), v(w * h / 4, '\0')
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[r * w + c] = char(16 + ((r + c) % 220));
        for (int i = 0; i < u.size(); ++i) {
            u[i] = char(64 + (i % 128));
            v[i] = char(192 - (i % 128));
        }
        frame.nWidth = w;
        frame.nHeight = h;
        frame.nType = MVR_FRAME_VIDEO;
        frame.nLinesize[0] = w;
        frame.nLinesize[1] = frame.nLinesize[2] = w / 2;
        frame.pData[0] = reinterpret_cast<uint8_t *>(y.data());
        frame.pData[1] = reinterpret_cast<uint8_t *>(u.data());
        frame.pData[2] = reinterpret_cast<uint8_t *>(v.data());
    }
};

// Runs the event loop for ms, waiting for events as the program does (a loop of
// processEvents calls would spin and count the spinning in the process's CPU).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"), const_cast<char *>("-screen 0 1920x1200x24"),
                                    argv[0], nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int w = 1920, h = 1080;
    Picture picture(w, h);

    // One pane: each picture presented from a decoder thread, then painted.
    std::vector<double> displayMs, paintOne;
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *render = new BenchRender(&window);
        render->setFixedSize(960, 540);
        layout->addWidget(render);
        window.show();
        spin(300);
        render->setStopped(false);
        int drawn = 0;
        render->setDrawnFrameObserver([&](int) { ++drawn; });
        for (int i = 0; i < 120; ++i) {
            FRAME_INFO f = picture.frame;
            f.nStamp = i;
            double ms = 0;
            std::thread decoder([&] {
                const auto t0 = Clock::now();
                render->inputFrame(&f, 1);
                ms = msSince(t0);
            });
            decoder.join();
            displayMs.push_back(ms);
            const auto t1 = Clock::now();
            const int before = drawn;
            while (drawn == before && msSince(t1) < 2000)
                QCoreApplication::processEvents();
        }
        paintOne = render->paintMs;
        render->setStopped(true);
    }
    std::printf("1080p planar picture into a 960 x 540 pane, 120 rounds (ms per picture)\n");
    std::printf("  decoder thread: upload, stretch, border, present   median %7.3f  p99 %7.3f\n",
                quantile(displayMs, 0.5), quantile(displayMs, 0.99));
    std::printf("  GUI thread: paint of the presented picture          median %7.3f  p99 %7.3f\n",
                quantile(paintOne, 0.5), quantile(paintOne, 0.99));

    // Sixteen panes at 25 frames a second each.
    const int panes = 16, seconds = 4;
    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<BenchRender *> renders;
    for (int i = 0; i < panes; ++i) {
        auto *r = new BenchRender(&window);
        r->setFixedSize(480, 270);
        grid->addWidget(r, i / 4, i % 4);
        renders.push_back(r);
    }
    window.show();
    spin(500);
    std::vector<std::atomic<int>> painted(panes);
    // When each picture was handed to its pane, and the time from there to its paint.
    const int maxFrames = 25 * (seconds + 2);
    std::vector<std::vector<std::atomic<qint64>>> sentUs(panes);
    for (auto &v : sentUs)
        v = std::vector<std::atomic<qint64>>(size_t(maxFrames));
    std::vector<double> latencyMs;   // GUI thread
    const auto start = Clock::now();
    auto usNow = [&] { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count(); };
    for (int i = 0; i < panes; ++i) {
        renders[size_t(i)]->setStopped(false);
        std::atomic<int> *count = &painted[size_t(i)];
        auto *sent = &sentUs[size_t(i)];
        renders[size_t(i)]->setDrawnFrameObserver([count, sent, &latencyMs, &usNow, maxFrames](int stamp) {
            ++*count;
            if (stamp >= 0 && stamp < maxFrames && (*sent)[size_t(stamp)] > 0)
                latencyMs.push_back(double(usNow() - (*sent)[size_t(stamp)]) / 1000.0);
        });
    }
    std::atomic<bool> running{true};
    std::vector<std::vector<double>> costs(panes);
    std::vector<int> presented(panes, 0);
    const double cpu0 = cpuSeconds();
    std::vector<std::thread> decoders;
    for (int i = 0; i < panes; ++i)
        decoders.emplace_back([&, i] {
            FRAME_INFO f = picture.frame;
            for (int n = 0; running && n < maxFrames; ++n) {
                const auto due = start + std::chrono::milliseconds(40 * n);
                std::this_thread::sleep_until(due);
                if (!running)
                    break;
                f.nStamp = n;
                sentUs[size_t(i)][size_t(n)] = usNow();
                const auto t0 = Clock::now();
                if (renders[size_t(i)]->inputFrame(&f, 1) == 0)
                    ++presented[size_t(i)];
                costs[size_t(i)].push_back(msSince(t0));
            }
        });
    spin(seconds * 1000);
    running = false;
    for (auto &t : decoders)
        t.join();
    const double elapsed = msSince(start) / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    spin(200);
    std::vector<double> allCosts, allPaints;
    int minPainted = 1 << 30, maxPainted = 0, minPresented = 1 << 30;
    for (int i = 0; i < panes; ++i) {
        allCosts.insert(allCosts.end(), costs[size_t(i)].begin(), costs[size_t(i)].end());
        allPaints.insert(allPaints.end(), renders[size_t(i)]->paintMs.begin(), renders[size_t(i)]->paintMs.end());
        minPainted = std::min(minPainted, painted[size_t(i)].load());
        maxPainted = std::max(maxPainted, painted[size_t(i)].load());
        minPresented = std::min(minPresented, presented[size_t(i)]);
    }
    std::printf("%d panes of 480 x 270, 1080p at 25 frames a second each, %.1f s\n", panes, elapsed);
    std::printf("  decoder thread per picture                          median %7.3f  p99 %7.3f\n",
                quantile(allCosts, 0.5), quantile(allCosts, 0.99));
    std::printf("  GUI thread paint per pane                           median %7.3f  p99 %7.3f\n",
                quantile(allPaints, 0.5), quantile(allPaints, 0.99));
    std::printf("  hand-over to the decoder thread until painted       median %7.3f  p99 %7.3f\n",
                quantile(latencyMs, 0.5), quantile(latencyMs, 0.99));
    std::printf("  presented per pane at least %d, painted per pane %d to %d (of %.0f sent)\n", minPresented,
                minPainted, maxPainted, elapsed * 25);
    std::printf("  process CPU per stream %.1f %% of one core\n", 100.0 * cpu / elapsed / panes);
    const bool ok = quantile(allPaints, 0.5) < 1.0;
    std::printf("paint per pane %.3f ms against 1 ms: %s\n", quantile(allPaints, 0.5), ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    for (auto *r : renders)
        r->setStopped(true);
    SocketLogManager::instance()->stop();
    return ok ? 0 : 1;
}
