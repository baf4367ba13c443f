// The drawing side of the live grid alone, without decoding: a 1920 x 1080 window of 16
// OpenGL live panes (480 x 270) fed by one thread per pane with the same 4:2:0 picture
// at 25 pictures a second, each stream at a phase of its own (as cameras are), under
// Xvfb and Mesa's software rasteriser. Printed: the process's CPU (cores) and its split
// between the GUI thread, Mesa's rasteriser threads and the feeding threads, the
// window's compositions per second (update requests it handled), pictures drawn per pane
// and second, and the GUI thread's time per composition.
//
// Usage: bench_grid_paint [seconds=15] [panes=16] [picture width=1920] [height=1080] [pictures=1]
//   pictures 0: no pictures; a 40-ms timer repaints the panes together (composition alone)
// Needs a display: without one the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "movira.h"
#include "opengl_render.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

class UpdateCounter : public QObject
{
public:
    std::atomic<int> requests{0};
    qint64 busyNs = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            ++requests;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1920x1080x24 +extension GLX")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    const int count = argc > 2 ? std::clamp(atoi(argv[2]), 1, 16) : 16;
    const int w = argc > 3 ? std::max(16, atoi(argv[3])) & ~1 : 1920;
    const int h = argc > 4 ? std::max(16, atoi(argv[4])) & ~1 : 1080;
    const bool pictures = argc > 5 ? atoi(argv[5]) != 0 : true;
    applyVideoOutputMode(0);

    // a picture with detail, so the rasteriser samples real texels
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[size_t(r) * w + c] = uint8_t((r * 7 + c * 3) & 0xff);
    std::fill(u.begin(), u.end(), 100);
    std::fill(v.begin(), v.end(), 160);

    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<OpenglRender *> panes;
    std::vector<std::atomic<int>> drawn(16);
    for (int i = 0; i < 16; ++i) {
        auto *pane = new OpenglRender(&window);
        pane->setFixedSize(480, 270);
        // drawn as the live grid draws its panes here
        if (OpenglRender::softwarePresentationPreferred())
            pane->setSoftwarePresentation();
        grid->addWidget(pane, i / 4, i % 4);
        panes.push_back(pane);
    }
    UpdateCounter counter;
    window.installEventFilter(&counter);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000
           && !std::all_of(panes.begin(), panes.end(), [](OpenglRender *p) { return p->isValid(); }))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < count; ++i) {
        panes[size_t(i)]->setStopped(false);
        panes[size_t(i)]->setDrawnFrameObserver([&drawn, i](int) { ++drawn[size_t(i)]; });
    }
    QCoreApplication::processEvents();

    std::atomic<bool> run{true};
    std::vector<std::thread> feeders;
    QTimer repaint;
    if (!pictures) {
        QObject::connect(&repaint, &QTimer::timeout, [&] {
            for (int i = 0; i < count; ++i)
                panes[size_t(i)]->repaintPicture();
        });
        repaint.start(40);
    }
    for (int i = 0; i < count && pictures; ++i) {
        feeders.emplace_back([&, i] {
            FRAME_INFO f{};
            f.nWidth = w;
            f.nHeight = h;
            f.nFrameRate = 25;
            f.nType = MVR_FRAME_VIDEO;
            f.nLinesize[0] = w;
            f.nLinesize[1] = f.nLinesize[2] = w / 2;
            f.pData[0] = y.data();
            f.pData[1] = u.data();
            f.pData[2] = v.data();
            // each stream at a phase of its own
            auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(40000 * i / count);
            for (int n = 0; run; ++n) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(40);
                f.nStamp = n;
                panes[size_t(i)]->inputFrame(&f, 1);
            }
        });
    }
    // waits for events as the program's loop does (processEvents in a loop would spin)
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(2000);   // warm
    for (auto &d : drawn)
        d = 0;
    counter.requests = 0;
    const std::map<QString, double> cpu0 = vantora::test::threadCpuSeconds(getpid());
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double s = double(wall.elapsed()) / 1000.0;
    const std::map<QString, double> cpu1 = vantora::test::threadCpuSeconds(getpid());
    const int requests = counter.requests;
    run = false;
    for (std::thread &t : feeders)
        t.join();

    double total = 0;
    for (const auto &[name, c] : cpu1)
        total += c - (cpu0.count(name) ? cpu0.at(name) : 0.0);
    std::vector<int> perPane;
    for (int i = 0; i < count; ++i)
        perPane.push_back(drawn[size_t(i)]);
    std::sort(perPane.begin(), perPane.end());
    std::printf("grid paint: %d of 16 panes fed %dx%d at 25 pictures a second for %.0f s, %d cores\n", count, w, h, s,
                QThread::idealThreadCount());
    std::printf("  CPU: %.2f cores in all:", total / s);
    for (const auto &[name, c] : cpu1) {
        const double d = (c - (cpu0.count(name) ? cpu0.at(name) : 0.0)) / s;
        if (d >= 0.005)
            std::printf(" %s %.2f", qPrintable(name), d);
    }
    std::printf("\n  compositions: %.1f a second; drawn per pane and second: median %.1f, lowest %.1f\n",
                requests / s, perPane[perPane.size() / 2] / s, perPane.front() / s);
    std::printf("  GUI thread per composition: %.2f ms\n",
                requests ? ((cpu1.at("GUI") - cpu0.at("GUI")) * 1000.0 / requests) : 0.0);
    std::fflush(stdout);
    SocketLogManager::instance()->stop();
    return 0;
}
