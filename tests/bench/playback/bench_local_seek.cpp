// Seek to first frame in the PC's recordings: 50 time-line selections within and across
// three 1080p files that the fixture writer recorded from devsim, each timed from the
// selection to the first drawn frame whose burned-in time is within 1 s of the target;
// beside it, in the same run, libavformat and libavcodec open, seek and decode the same
// files to the same targets. Bar: the window's median and 99th percentile each within
// 100 ms of the baseline's. The wait for a drawn frame runs the event loop (the window's
// own repaints and the cell's repaint per picture draw it), never a loop of processEvents
// calls and update requests, which would spin the GUI thread and repaint the cell without
// a new picture. Without a display it runs itself again under xvfb-run.

#include "pc_recording_fixture.h"
#include "test_support.h"

#include "app_globals.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "local_video_replay_wnd.h"
#include "movira.h"
#include "my_calendar.h"
#include "pattern_encoder.h"
#include "simple_dev_tree_model.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_wnd.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vantora::test;

namespace {

constexpr int kSeeks = 50;
constexpr int kFileSeconds = 8;
constexpr int kWidth = 1920, kHeight = 1080;

// The baseline: open, seek to the key frame before the offset, decode until a picture
// within 1 s of the target; ms, or -1 when none came.
double baselineSeek(const QString &path, int offsetMs, quint32 targetSeconds)
{
    QElapsedTimer t;
    t.start();
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    double result = -1;
    const int video = avformat_find_stream_info(fmt, nullptr) >= 0
                          ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *codec = video >= 0 ? avcodec_find_decoder(fmt->streams[video]->codecpar->codec_id) : nullptr;
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx && avcodec_parameters_to_context(ctx, fmt->streams[video]->codecpar) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0) {
        const int64_t ts = av_rescale_q(offsetMs, AVRational{1, 1000}, fmt->streams[video]->time_base);
        av_seek_frame(fmt, video, ts, AVSEEK_FLAG_BACKWARD);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        while (result < 0 && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == video && avcodec_send_packet(ctx, pkt) >= 0) {
                while (result < 0 && avcodec_receive_frame(ctx, frame) >= 0) {
                    quint32 s = 0;
                    if (PatternEncoder::readTimeCode(frame->data[0], frame->linesize[0], frame->width, frame->height, &s)
                        && qAbs(qint64(s) - qint64(targetSeconds)) <= 1)
                        result = double(t.nsecsElapsed()) / 1e6;
                }
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return result;
}

struct Tree {
    DKV_DEV_INFO record{};
    DevTreeNodeData *node = nullptr;
    QStandardItem *row = nullptr;
    Tree(const char *id)
    {
        qstrncpy(record.szDevId, id, sizeof record.szDevId);
        qstrncpy(record.szDevName, id, sizeof record.szDevName);
        qstrncpy(record.szDevKey, "127.0.0.11", sizeof record.szDevKey);
        record.iChannelCount = 1;
        SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
        auto *root = new QStandardItem("Local");
        root->setData(qint64(reinterpret_cast<intptr_t>(SimpleDevTreeModel::newNodeData(DEV_TREE_NODE_LOCAL_ROOT, 0, "Local", nullptr))),
                      DEV_TREE_NODE_ROLE);
        row = new QStandardItem(id);
        node = SimpleDevTreeModel::newNodeData(DEV_TREE_NODE_LAN_DEVICE, 0, id, &record);
        row->setData(qint64(reinterpret_cast<intptr_t>(node)), DEV_TREE_NODE_ROLE);
        root->appendRow(row);
        model.itemModel()->appendRow(root);
        model.m_localRoot = root;
        Global::instance()->addDevice(&record);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        qputenv("VANTORA_BENCH_XVFB", "1");
        QStringList args{"-a", "-s", "-screen 0 1920x1080x24 +extension GLX", QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return QProcess::execute(QStringLiteral("xvfb-run"), args);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QApplication app(argc, argv);
    TempProgramDir dir;
    initLocalConfig(dir.path().toStdString());
    QLoggingCategory::setFilterRules("default.debug=false");
    appRootDir = builtSkinDir();
    DVK_Init();
    MVR_Init();
    DevkoraImpl::instance()->init();
    renderMode = 0;

    const QDate day = QDate::currentDate().addDays(-1);
    QList<PcRecordingFile> files;
    for (int i = 0; i < 3; ++i)
        files << PcRecordingFile{"BENCHCAM", QDateTime(day, QTime(12, 0, 0)).addSecs(i * kFileSeconds), kFileSeconds, 'A'};
    PcRecordingOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.bitRate = 4000000;
    options.encoderThreads = 2;
    QString error;
    const QString root = dir.filePath("storage");
    std::printf("recording 3 files of %d s at %dx%d ...\n", kFileSeconds, kWidth, kHeight);
    std::fflush(stdout);
    if (!writePcRecordings(root, files, options, &error)) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(error));
        return 1;
    }
    setStoragePaths({root});

    Tree tree("BENCHCAM");
    LocalVideoReplayWnd w;
    w.resize(1600, 1000);
    w.show();
    w.calendar()->setSelectedDate(day);
    w.onDeviceItemClicked(w.deviceTree()->proxy()->mapFromSource(tree.row->index()));
    const PlayerDevicePtr player = Global::instance()->findLocalReplayDevice(QStringLiteral("BENCHCAM"));
    if (!waitFor([&] { return player->m_play_status == 0 && w.timeLine()->records().size() == 3; }, 20000)) {
        std::fprintf(stderr, "the recordings did not start playing\n");
        return 1;
    }
    VideoWidget *cell = w.videoWnd()->cell(0).gl;
    QObject::disconnect(cell, SIGNAL(captured(char *, FrameBufferPtr, int)), &w, SLOT(onCaptured(char *, FrameBufferPtr, int)));
    quint32 shown = 0;
    bool got = false;
    QEventLoop waiting;
    QObject::connect(cell, &OpenglRender2::captured, [&](char *, FrameBufferPtr f, int) {
        got = f && f->data && PatternEncoder::readTimeCode(f->data, f->width, f->width, f->height, &shown);
        if (got)
            waiting.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &waiting, &QEventLoop::quit);

    QRandomGenerator rng(20261217);
    std::vector<double> window, baseline, within, across;
    int missed = 0;
    const int64_t dayStart = files.first().start.toMSecsSinceEpoch();
    for (int i = 0; i < kSeeks; ++i) {
        const int file = int(rng.bounded(3));
        const int offsetMs = 500 + int(rng.bounded(kFileSeconds * 1000 - 1500));
        const int64_t target = dayStart + int64_t(file) * kFileSeconds * 1000 + offsetMs;
        const quint32 targetSeconds = quint32(target / 1000);
        const bool sameFile = player->currentRecordIndex() == file;
        QElapsedTimer t;
        t.start();
        w.timeLine()->selectRecordAt(target);
        bool hit = false;
        while (!hit && t.elapsed() < 10000) {
            got = false;
            cell->capture("bench");
            giveUp.start(int(std::max<qint64>(1, 10000 - t.elapsed())));
            waiting.exec();   // until the cell draws its next picture
            giveUp.stop();
            hit = got && qAbs(qint64(shown) - qint64(targetSeconds)) <= 1;
        }
        if (hit) {
            window.push_back(double(t.nsecsElapsed()) / 1e6);
            (sameFile ? within : across).push_back(window.back());
        } else
            ++missed;
        const double b = baselineSeek(files[file].path, offsetMs, targetSeconds);
        if (b >= 0)
            baseline.push_back(b);
    }
    const double wm = percentile(window, 0.5), w99 = percentile(window, 0.99);
    const double bm = percentile(baseline, 0.5), b99 = percentile(baseline, 0.99);
    std::printf("window  : %zu seeks, median %.1f ms, p99 %.1f ms (%d without a matching frame)\n", window.size(), wm,
                w99, missed);
    std::printf("  within a file: %zu, median %.1f ms, p99 %.1f ms; into another file: %zu, median %.1f ms, p99 %.1f "
                "ms\n",
                within.size(), percentile(within, 0.5), percentile(within, 0.99), across.size(),
                percentile(across, 0.5), percentile(across, 0.99));
    std::printf("baseline: %zu seeks, median %.1f ms, p99 %.1f ms (libavformat + libavcodec)\n", baseline.size(), bm,
                b99);
    const bool pass = !window.empty() && !baseline.empty() && missed == 0 && wm - bm <= 100.0 && w99 - b99 <= 100.0;
    std::printf("bar: window median and p99 each within 100 ms of the baseline's: %s (median %+.1f ms, p99 %+.1f ms)\n",
                pass ? "PASS" : "FAIL", wm - bm, w99 - b99);
    w.stopAllReplay();
    w.closeWnd();
    DevkoraImpl::instance()->uninit();
    MVR_Cleanup();
    DVK_Cleanup();
    return pass ? 0 : 2;
}
