// Per 1080p picture on the OpenGL live path: the decoder thread's copy into a new
// FrameBuffer (what inputFrame does), and the GUI thread's upload and draw under Mesa,
// printed beside frameBufferToImage of the same picture, the CPU conversion that the
// live path leaves to the shader. The copy must cost less than a quarter of it.
// Needs a GL context: without a display the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "frame_buffer.h"
#include "memory_manager.h"
#include "movira.h"
#include "opengl_render.h"
#include "socket_log_manager.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class BenchRender : public OpenglRender
{
public:
    using OpenglRender::OpenglRender;
    bool ready() const { return m_glReady; }
    void finishGl()
    {
        makeCurrent();
        glFinish();
        doneCurrent();
    }
    std::vector<double> paintMs;   // the paint event with its GL work finished

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const auto t0 = Clock::now();
        OpenglRender::paintEvent(e);
        glFinish();
        paintMs.push_back(msSince(t0));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1280x1024x24"), argv[0], nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    const int w = 1920, h = 1080, rounds = 120;
    // a picture as the playback library delivers it: planar, packed rows
    QByteArray y(w * h, '\0'), u(w * h / 4, '\0'), v(w * h / 4, '\0');
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[r * w + c] = char((r + c) & 0xff);
    for (int i = 0; i < u.size(); ++i) {
        u[i] = char(64 + (i % 128));
        v[i] = char(192 - (i % 128));
    }
    FRAME_INFO frame{};
    frame.nWidth = w;
    frame.nHeight = h;
    frame.nType = MVR_FRAME_VIDEO;
    frame.nLinesize[0] = w;
    frame.nLinesize[1] = frame.nLinesize[2] = w / 2;
    frame.pData[0] = reinterpret_cast<uint8_t *>(y.data());
    frame.pData[1] = reinterpret_cast<uint8_t *>(u.data());
    frame.pData[2] = reinterpret_cast<uint8_t *>(v.data());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *render = new BenchRender(&window);
    render->setFixedSize(960, 540);
    layout->addWidget(render);
    window.show();
    const auto shown = Clock::now();
    while (!render->ready() && msSince(shown) < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!render->ready()) {
        std::fprintf(stderr, "no OpenGL context could be made\n");
        return 1;
    }
    render->setStopped(false);
    int drawn = 0;
    render->setDrawnFrameObserver([&](int) { ++drawn; });

    // decoder thread's part: a new FrameBuffer per picture, filled by the copy
    std::vector<double> copyMs, inputMs, drawMs, fixedMs, floatMs;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        FrameBufferPtr copy = std::make_shared<FrameBuffer>();
        copyDecodedFrame(copy.get(), &frame, 1);
        copyMs.push_back(msSince(t0));
    }
    const qint64 allocationsBefore = MemoryManager::systemAllocations();
    for (int i = 0; i < rounds; ++i) {
        frame.nStamp = i;
        const auto t0 = Clock::now();
        render->inputFrame(&frame, 1);
        inputMs.push_back(msSince(t0));
        // GUI thread's part: upload of the three planes, the shader draw, finished
        const auto t1 = Clock::now();
        const int before = drawn;
        while (drawn == before && msSince(t1) < 2000)
            QCoreApplication::processEvents();
        render->finishGl();
        drawMs.push_back(msSince(t1));
    }
    const qint64 allocations = MemoryManager::systemAllocations() - allocationsBefore;

    FrameBuffer packed;
    copyDecodedFrame(&packed, &frame, 1);
    uint8_t *rgb = nullptr;
    for (int i = 0; i < rounds / 4; ++i) {
        auto t0 = Clock::now();
        frameBufferToImage(&packed, &rgb, true);
        fixedMs.push_back(msSince(t0));
        t0 = Clock::now();
        frameBufferToImage(&packed, &rgb, false);
        floatMs.push_back(msSince(t0));
    }
    MemoryManager::free(rgb);

    const double copy = median(copyMs), input = median(inputMs), draw = median(drawMs);
    const double fixedConv = median(fixedMs), floatConv = median(floatMs);
    std::printf("1080p planar picture, median of %d rounds (ms per picture)\n", rounds);
    std::printf("  copy into a new FrameBuffer        %8.3f\n", copy);
    std::printf("  inputFrame (copy and hand-over)    %8.3f\n", input);
    std::printf("  paint event: upload, shader draw   %8.3f\n", median(render->paintMs));
    std::printf("  paint and window update, finished  %8.3f  (%d drawn)\n", draw, drawn);
    std::printf("  frameBufferToImage, fixed point    %8.3f\n", fixedConv);
    std::printf("  frameBufferToImage, floating point %8.3f\n", floatConv);
    std::printf("  system allocations over %d hand-overs: %lld\n", rounds, (long long)allocations);
    const double bar = std::min(fixedConv, floatConv) / 4;
    const bool ok = input < bar;
    std::printf("copy %.3f ms against a quarter of the CPU conversion %.3f ms: %s\n", input, bar,
                ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    delete render;
    SocketLogManager::instance()->stop();
    return ok ? 0 : 1;
}
