// The video encode page with both previews showing devsim's streams for 10 s: repaints a
// second of each preview and the GUI thread's CPU time, then, in the same run, one bare
// OpenGL render widget fed devsim's main stream (a paint per picture) for 10 s. Bar:
// 25 +- 2 repaints a second per preview, and at most 1.5 times the baseline's CPU per
// preview. Exit status 1 when a bar is missed.

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "media/md_video_code_widget.h"
#include "opengl_render.h"
#include "remote_cfg_page_ids.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Waits in the event loop: a loop of processEvents calls would spin the GUI thread, whose
// CPU time is the figure.
void runFor(int ms)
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
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1920x1080x24"), argv[0], nullptr};
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no display and no xvfb-run: %s\n", strerror(errno));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("VANTORA_TEST_DISPLAY", "1");
    QApplication app(argc, argv);
    const int runMs = 10000;

    remotecfg_test::DialogFixture f;
    QString error;
    if (!f.start({remotecfg_test::camera("Bench camera", "wdr_setting")}, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    DKV_DEV_INFO *camera = f.loginDevice(0);
    RemoteConfigSetting *dialog = camera ? f.openDialog(camera) : nullptr;
    if (!dialog || !f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage("Video Encode")) {
        std::fprintf(stderr, "the dialog did not open\n");
        return 1;
    }
    auto *page = qobject_cast<MD_VideoCode_Widget *>(dialog->registeredPage(PAGE_VIDEO_ENCODE));
    if (!page || !f.waitForPage(page)) {
        std::fprintf(stderr, "the video encode page did not show\n");
        return 1;
    }
    page->controls().mainStream->setChecked(true);
    runFor(1500);   // both streams running
    PaintCounter mainPaints(page->preview(0)), subPaints(page->preview(1));
    double cpu0 = threadCpuMs();
    runFor(runMs);
    const double pageCpu = threadCpuMs() - cpu0;
    const double mainRate = mainPaints.paints * 1000.0 / runMs, subRate = subPaints.paints * 1000.0 / runMs;
    page->stopPreview();
    dialog->hide();

    // the baseline: one bare render widget on the main stream, repainted by its pictures
    QWidget window;
    window.resize(640, 400);
    auto *bare = new OpenglRender(&window);
    bare->setGeometry(0, 0, 492, 276);
    window.show();
    runFor(500);
    VideoManagement *vm = g_clientFunction->getVideoManagement();
    bare->setDevInfo(camera);
    bare->setStopped(false);
    vm->startVideo(camera, bare, 0);
    runFor(1500);
    PaintCounter barePaints(bare);
    cpu0 = threadCpuMs();
    runFor(runMs);
    const double bareCpu = threadCpuMs() - cpu0;
    const double bareRate = barePaints.paints * 1000.0 / runMs;
    bare->setStopped(true);
    vm->stopVideo(camera, bare, 0, false);

    const double perPreview = pageCpu / 2;
    std::printf("video encode page, 10 s, both previews running against devsim\n");
    std::printf("  main preview: %.1f repaints/s, sub preview: %.1f repaints/s\n", mainRate, subRate);
    std::printf("  GUI thread CPU: %.0f ms (%.0f ms per preview)\n", pageCpu, perPreview);
    std::printf("bare OpenGL render widget, devsim's main stream (25 pictures a second)\n");
    std::printf("  %.1f repaints/s, GUI thread CPU: %.0f ms\n", bareRate, bareCpu);
    const bool ratesOk = qAbs(mainRate - 25) <= 2 && qAbs(subRate - 25) <= 2;
    const bool cpuOk = perPreview <= 1.5 * bareCpu;
    std::printf("bar: 25 +- 2 repaints/s per preview: %s; CPU per preview <= 1.5 x baseline (%.2f x): %s\n",
                ratesOk ? "met" : "MISSED", bareCpu > 0 ? perPreview / bareCpu : 0.0, cpuOk ? "met" : "MISSED");
    f.stop();
    return ratesOk && cpuOk ? 0 : 1;
}
