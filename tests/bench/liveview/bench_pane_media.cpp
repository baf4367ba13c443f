// GUI-thread time of the grid's side of the device answers: a stream message (status
// event 76) and a talk-open answer (event 6) are matched against 64 bound panes, the
// first at the last slot (the whole scan), and the talk text is read. Both run for every
// such answer of every device; the bound: well under 0.1 ms each (median).
// Needs a GL context: without a display the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "mainview_video_widget.h"
#include "pane_media_paths.h"
#include "t_dev_response_info.h"
#include "video_form.h"

#include <QApplication>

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double timedUs(F &&f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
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
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    appRootDir = QCoreApplication::applicationDirPath() + "/../bin";
    renderMode = 0;

    constexpr int kRounds = 2000;
    std::vector<double> streamMessage, talkOpened, parse;
    {
        MainviewVideoWidget grid;
        grid.resize(1280, 720);
        // one device per pane, each with a stream handle of its own; the event is for the last
        std::vector<std::unique_ptr<DKV_DEV_INFO>> devices;
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i) {
            auto d = std::make_unique<DKV_DEV_INFO>();
            resetDevInfo(d.get());
            d->lLoginHandle = 1000 + i;
            d->streamSlots[0].iStreamHandle = 5000 + i;
            d->bAudioSupport = 1;
            grid.videoForm(i)->setDevice(d.get());
            devices.push_back(std::move(d));
        }
        DKV_DEV_INFO *last = devices.back().get();
        QByteArray message("<MESSAGE><MESSAGE_HEADER Msg_flag=\"0\" /></MESSAGE>");
        TDevResponseInfo event76;
        event76.code = 76;
        event76.loginHandle = last->streamSlots[0].iStreamHandle;
        event76.data = message.data();
        // a talk-open answer for a device that does not wait for one: the scan without a start
        TDevResponseInfo event6;
        event6.code = 6;
        event6.loginHandle = last->lLoginHandle;
        QByteArray text("audiotype=0,samplerate=8000,bits=16,channels=1,");
        event6.data = text.data();
        for (int r = 0; r < kRounds; ++r) {
            streamMessage.push_back(timedUs([&] { grid.onTalkResponse(last, &event76); }));
            talkOpened.push_back(timedUs([&] { grid.onTalkResponse(last, &event6); }));
            pane_media::TalkAudioFormat f;
            parse.push_back(timedUs([&] { pane_media::parseTalkAudioText(text, &f); }));
        }
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            grid.videoForm(i)->setDevice(nullptr);
    }
    std::printf("grid device answers, 64 bound OpenGL panes, %d rounds\n", kRounds);
    std::printf("%-44s %10s\n", "GUI-thread us", "median");
    std::printf("%-44s %10.2f\n", "stream message (76), match at slot 63", median(streamMessage));
    std::printf("%-44s %10.2f\n", "talk opened (6), no pane waiting", median(talkOpened));
    std::printf("%-44s %10.2f\n", "talk text read", median(parse));
    const bool ok = median(streamMessage) < 100 && median(talkOpened) < 100;
    std::printf("%s\n", ok ? "within bounds" : "OVER BOUNDS");
    return ok ? 0 : 1;
}
