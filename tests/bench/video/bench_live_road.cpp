// The live road end to end: 16 streams of 1080p25 from a devsim recorder whose channels
// share one encoder (devsim in a process of its own, so all CPU time of this process is
// the client's) through VideoManagement, the decoder port pool and the playback library
// to 16 live panes in a 4 x 4 window under Xvfb with Mesa.
//
// Printed, for the normal run: latency from devsim's send stamp to the pane's inputFrame
// and to the end of the paint that drew the frame (median, 99th percentile, and per
// minute), decoder delay in frames, frames handed, drawn and dropped per pane and second,
// client CPU per stream; then a run whose panes paint at most 5 times a second (dropped
// frames, latency, resident memory growth after warm-up); then the old baseline, the
// decoded-frame latency in play mode 0 (a first start's; it had frame threads once, and
// must hold no more pictures than the live modes now); and the CPU per stream of plain
// libavcodec decoding of a recording of the same stream with the live thread settings.
//
// Usage: bench_live_road [seconds=30] [render-mode=0] [streams=16] [finish=1]
//   seconds      length of the normal run (600 for the ten-minute run); latency is
//                printed per minute, or per third of the run when it is shorter than 3 min
//   render-mode  0 OpenGL panes; 1 Direct3D panes (the software Direct3D layer)
//   finish       1: a paint ends when its GL work is done; 0: when its calls return
// Needs a display: without one the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "movira.h"
#include "movira_internal.h"
#include "d3d_render.h"
#include "opengl_render.h"
#include "play_pool_calls.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_management.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using vantora::test::percentile;
using vantora::test::waitFor;

namespace {

constexpr int kFps = 25;
constexpr double kFrameMs = 1000.0 / kFps;

using Clock = std::chrono::steady_clock;

// Low 32 bits of the wall clock in ms: the frame stamps carry devsim's wall clock so
// truncated (same machine, no clock offset configured).
int32_t wallStamp()
{
    return int32_t(uint32_t(QDateTime::currentMSecsSinceEpoch()));
}

double sinceStamp(int32_t stamp)
{
    return double(int32_t(uint32_t(wallStamp()) - uint32_t(stamp)));
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double residentMiB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> words = f.readAll().split(' ');
    return words.size() > 1 ? words[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// ---------------------------------------------------------------- input times per port
// The pool's input call is wrapped so each decoded picture can be matched with the frames
// that went into its port after it: the decoder delay in frames.
struct InputRing {
    std::mutex mutex;
    std::array<int32_t, 128> stamps{};
    std::array<int32_t, 128> times{};
    uint32_t next = 0;
};
std::array<InputRing, 513> g_inputs;

int recordingInput(int port, const char *data, int length, int frameType, int timeStamp)
{
    if (port > 0 && port < int(g_inputs.size())) {
        InputRing &r = g_inputs[size_t(port)];
        std::lock_guard<std::mutex> l(r.mutex);
        r.stamps[r.next % r.stamps.size()] = timeStamp;
        r.times[r.next % r.times.size()] = wallStamp();
        ++r.next;
    }
    return defaultPlayPoolCalls().inputVideoData(port, data, length, frameType, timeStamp);
}

// Frames put into the port after the one stamped `stamp`, up to now; -1 when unknown.
int framesInputSince(int port, int32_t stamp)
{
    if (port <= 0 || port >= int(g_inputs.size()))
        return -1;
    InputRing &r = g_inputs[size_t(port)];
    std::lock_guard<std::mutex> l(r.mutex);
    const uint32_t n = std::min<uint32_t>(r.next, uint32_t(r.stamps.size()));
    for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t at = (r.next - i) % r.stamps.size();
        if (r.stamps[at] == stamp)
            return int(i - 1);
    }
    return -1;
}

// ---------------------------------------------------------------- panes and their probes
struct Sample {
    double at;        // seconds since the phase began
    double latency;   // ms
};

struct Probe {
    std::atomic<bool> measuring{false};
    std::atomic<int> inputs{0};
    std::atomic<int> drawn{0};
    std::mutex mutex;   // guards the vectors
    std::vector<Sample> toInput, toPainted;
    std::vector<double> paintMs;   // GUI thread time of each paint that drew a frame
    std::vector<int> delayFrames;
    Clock::time_point phaseStart = Clock::now();
    std::atomic<int> port{0};

    void reset()
    {
        std::lock_guard<std::mutex> l(mutex);
        toInput.clear();
        toPainted.clear();
        paintMs.clear();
        delayFrames.clear();
        inputs = 0;
        drawn = 0;
        phaseStart = Clock::now();
    }
    double at() const { return std::chrono::duration<double>(Clock::now() - phaseStart).count(); }
};

// The end of a paint is taken once its GL work is done (glFinish); without it the paint
// ends when its calls are queued, and Mesa overlaps them with the next panes' paints.
bool g_finishPaints = true;

// A live pane as the benchmark sees it, whatever the renderer.
class BenchPane
{
public:
    virtual ~BenchPane() = default;
    virtual QWidget *widget() = 0;
    virtual bool ready() const = 0;
    virtual void start(DKV_DEV_INFO *device) = 0;
    virtual quint64 dropped() const = 0;
    // at most one paint per interval (0: as often as frames come)
    virtual void setPaintInterval(int ms) = 0;
    Probe probe;
};

class GlPane : public OpenglRender, public BenchPane
{
public:
    explicit GlPane(QWidget *parent) : OpenglRender(parent)
    {
        setInputFrameObserver([this](int stamp) {
            if (!probe.measuring)
                return;
            ++probe.inputs;
            const double latency = sinceStamp(stamp);
            const int delay = framesInputSince(probe.port, stamp);
            std::lock_guard<std::mutex> l(probe.mutex);
            probe.toInput.push_back({probe.at(), latency});
            if (delay >= 0)
                probe.delayFrames.push_back(delay);
        });
        setDrawnFrameObserver([this](int stamp) {
            m_drawnStamp = stamp;
            m_drew = true;
        });
        m_throttle.setSingleShot(true);
        QObject::connect(&m_throttle, &QTimer::timeout, this, [this] { repaintPicture(); });
        // drawn as the live grid draws its panes here
        if (softwarePresentationPreferred())
            setSoftwarePresentation();
    }
    QWidget *widget() override { return this; }
    bool ready() const override { return m_glReady; }
    void start(DKV_DEV_INFO *device) override
    {
        setDevInfo(device);
        setStopped(false);
    }
    quint64 dropped() const override { return droppedFrames(); }
    void setPaintInterval(int ms) override { m_intervalMs = ms; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (m_intervalMs > 0) {
            const qint64 wait = m_intervalMs - (m_lastPaint.isValid() ? m_lastPaint.elapsed() : m_intervalMs);
            if (wait > 0) {
                // the pending picture waits; newer ones replace it (counted as dropped)
                if (!m_throttle.isActive())
                    m_throttle.start(int(wait));
                return;
            }
        }
        m_lastPaint.start();
        m_drew = false;
        const auto t0 = Clock::now();
        OpenglRender::paintEvent(e);
        if (!m_drew)
            return;
        if (g_finishPaints && !softwarePresentation())
            glFinish();   // the paint ends when its GL work is done
        if (!probe.measuring)
            return;
        ++probe.drawn;
        const double latency = sinceStamp(m_drawnStamp);
        std::lock_guard<std::mutex> l(probe.mutex);
        probe.toPainted.push_back({probe.at(), latency});
        probe.paintMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }

private:
    int m_drawnStamp = 0;
    bool m_drew = false;
    int m_intervalMs = 0;
    QElapsedTimer m_lastPaint;
    QTimer m_throttle;
};

// The Direct3D pane: the decoder thread uploads, draws and presents; the paint only
// draws the presented picture, so it ends when its painter calls return.
class D3dPane : public D3DRender, public BenchPane
{
public:
    explicit D3dPane(QWidget *parent) : D3DRender(parent)
    {
        setInputFrameObserver([this](int stamp) {
            if (!probe.measuring)
                return;
            ++probe.inputs;
            const double latency = sinceStamp(stamp);
            const int delay = framesInputSince(probe.port, stamp);
            std::lock_guard<std::mutex> l(probe.mutex);
            probe.toInput.push_back({probe.at(), latency});
            if (delay >= 0)
                probe.delayFrames.push_back(delay);
        });
        setDrawnFrameObserver([this](int stamp) {
            m_drawnStamp = stamp;
            m_drew = true;
        });
        m_throttle.setSingleShot(true);
        QObject::connect(&m_throttle, &QTimer::timeout, this, [this] { repaintPicture(); });
    }
    QWidget *widget() override { return this; }
    bool ready() const override { return true; }
    void start(DKV_DEV_INFO *device) override
    {
        setDevInfo(device);
        setStopped(false);
    }
    quint64 dropped() const override { return droppedFrames(); }
    void setPaintInterval(int ms) override { m_intervalMs = ms; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (m_intervalMs > 0) {
            const qint64 wait = m_intervalMs - (m_lastPaint.isValid() ? m_lastPaint.elapsed() : m_intervalMs);
            if (wait > 0) {
                // the presented picture waits; newer ones replace it (counted as dropped)
                if (!m_throttle.isActive())
                    m_throttle.start(int(wait));
                return;
            }
        }
        m_lastPaint.start();
        m_drew = false;
        const auto t0 = Clock::now();
        D3DRender::paintEvent(e);
        if (!m_drew)
            return;
        if (!probe.measuring)
            return;
        ++probe.drawn;
        const double latency = sinceStamp(m_drawnStamp);
        std::lock_guard<std::mutex> l(probe.mutex);
        probe.toPainted.push_back({probe.at(), latency});
        probe.paintMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }

private:
    int m_drawnStamp = 0;
    bool m_drew = false;
    int m_intervalMs = 0;
    QElapsedTimer m_lastPaint;
    QTimer m_throttle;
};

// The one place that knows the renderers: mode 0 OpenGL, mode 1 Direct3D.
std::unique_ptr<BenchPane> makePane(int mode, QWidget *parent, QString *why)
{
    if (mode == 0)
        return std::make_unique<GlPane>(parent);
    if (mode == 1)
        return std::make_unique<D3dPane>(parent);
    *why = QString("render mode %1 has no live pane in this build").arg(mode);
    return nullptr;
}

// ---------------------------------------------------------------- reports
struct Totals {
    std::vector<double> toInput, toPainted, paintMs;
    std::vector<int> delay;
    double inputs = 0, drawn = 0, dropped = 0;
    double slowestDrawn = 1e9;
};

Totals collect(const std::vector<std::unique_ptr<BenchPane>> &panes, const std::vector<quint64> &droppedAtStart,
               double wall)
{
    Totals t;
    for (size_t i = 0; i < panes.size(); ++i) {
        Probe &p = panes[i]->probe;
        std::lock_guard<std::mutex> l(p.mutex);
        for (const Sample &s : p.toInput)
            t.toInput.push_back(s.latency);
        for (const Sample &s : p.toPainted)
            t.toPainted.push_back(s.latency);
        t.paintMs.insert(t.paintMs.end(), p.paintMs.begin(), p.paintMs.end());
        t.delay.insert(t.delay.end(), p.delayFrames.begin(), p.delayFrames.end());
        t.inputs += p.inputs / wall;
        t.drawn += p.drawn / wall;
        t.slowestDrawn = std::min(t.slowestDrawn, p.drawn / wall);
        t.dropped += double(panes[i]->dropped() - droppedAtStart[i]) / wall;
    }
    const double n = double(std::max<size_t>(1, panes.size()));
    t.inputs /= n;
    t.drawn /= n;
    t.dropped /= n;
    return t;
}

double medianOf(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

void printDelay(const std::vector<int> &delay)
{
    std::vector<double> d(delay.begin(), delay.end());
    const int worst = delay.empty() ? -1 : *std::max_element(delay.begin(), delay.end());
    size_t over = 0;
    for (int v : delay)
        over += v > 1;
    std::printf("  decoder delay (frames input after a frame before its picture came): median %.0f, p99 %.0f, "
                "max %d; %.2f %% above one\n",
                percentile(d, 0.5), percentile(d, 0.99), worst, delay.empty() ? 0.0 : 100.0 * over / delay.size());
}

std::vector<quint64> droppedNow(const std::vector<std::unique_ptr<BenchPane>> &panes)
{
    std::vector<quint64> v;
    for (const auto &p : panes)
        v.push_back(p->dropped());
    return v;
}

void setMeasuring(const std::vector<std::unique_ptr<BenchPane>> &panes, bool on)
{
    for (const auto &p : panes) {
        if (on)
            p->probe.reset();
        p->probe.measuring = on;
    }
}

// The event loop waits for events, as the program's does: a loop of processEvents calls
// would spin the GUI thread and count the spinning as the client's CPU.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(qint64(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool setPlayMode(int mode)
{
    TPlaySettings play{};
    if (getLocalConfig(CFG_ITEM_PLAY, &play) != 0)
        return false;
    play.playMode = mode;
    play.multiThreadDecode = 1;
    play.hwaccelMode = 0;
    play.videoOutput = renderMode;
    return setLocalConfigNoSave(CFG_ITEM_PLAY, &play) == 0;
}

// ---------------------------------------------------------------- the recorded stream
struct Recording {
    std::mutex mutex;
    std::vector<QByteArray> frames;   // from the first key frame on
    QByteArray config;                // the header's parameter sets
    bool wantMore = true;
};

int recordingCallback(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *r = static_cast<Recording *>(h->pUser);
    std::lock_guard<std::mutex> l(r->mutex);
    if (type == DVK_DATA_STREAM_HEADER && length >= int(sizeof(StreamHeader))) {
        StreamHeader sh;
        std::memcpy(&sh, data, sizeof sh);
        r->config = QByteArray(reinterpret_cast<const char *>(sh.video.byConfig),
                               std::clamp(int(sh.video.iConfigLen), 0, 256));
    } else if (type == DVK_DATA_VIDEO && r->wantMore && (!r->frames.empty() || h->iFrameType != 0)) {
        r->frames.emplace_back(data, length);
    }
    return 0;
}

// CPU ms per second of stream for decoding the recording with plain libavcodec calls and
// the live ports' thread settings (slice threads, low delay).
double plainDecodeCpuPerStreamSecond(const Recording &rec, int *pictures)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = moviraDecoderThreads();
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (!rec.config.isEmpty()) {
        ctx->extradata = static_cast<uint8_t *>(av_mallocz(size_t(rec.config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, rec.config.constData(), size_t(rec.config.size()));
        ctx->extradata_size = rec.config.size();
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        return -1;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    *pictures = 0;
    const double cpu0 = cpuSeconds();
    for (const QByteArray &f : rec.frames) {
        av_new_packet(pkt, f.size());
        std::memcpy(pkt->data, f.constData(), size_t(f.size()));
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++*pictures;
            av_frame_unref(frame);
        }
    }
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) == 0) {
        ++*pictures;
        av_frame_unref(frame);
    }
    const double cpu = cpuSeconds() - cpu0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return rec.frames.empty() ? -1 : cpu * 1000 / (double(rec.frames.size()) / kFps);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VANTORA_BENCH_XVFB")) {
        setenv("VANTORA_BENCH_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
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
    qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    const int mode = argc > 2 ? atoi(argv[2]) : 0;
    const int streams = argc > 3 ? std::clamp(atoi(argv[3]), 1, 16) : 16;
    g_finishPaints = argc > 4 ? atoi(argv[4]) != 0 : true;

    vantora::test::TempProgramDir dir;
    appRootDir = dir.path();
    initLocalConfig(dir.path().toStdString());
    if (cms_db_init(dir.path().toUtf8().constData(), 0) != 0) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    applyVideoOutputMode(mode);   // as the client does from its play settings: no frame-image mode
    if (!setPlayMode(1)) {
        std::fprintf(stderr, "play settings refused\n");
        return 1;
    }
    PlayPoolCalls &calls = playPoolCalls();
    calls.inputVideoData = recordingInput;

    // devsim: one 16-channel recorder, all channels on one 1080p encode
    const quint16 port = vantora::test::freeTcpPort();
    const QJsonObject main{{"width", 1920}, {"height", 1080}, {"fps", kFps}, {"bitrate", 4000000},
                           {"key_frame_s", 2}};
    const QJsonArray devices{QJsonObject{{"name", "Road"}, {"kind", "recorder"}, {"channels", 16},
                                         {"port", int(port)}, {"password", "pw"},
                                         {"video", QJsonObject{{"main", main}, {"threads", 4},
                                                               {"shared_encoder", true}}}}};
    const QString config = dir.writeFile(
        "devsim.json", QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}}).toJson());
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(vantora::test::executable("devsim"), {"--config", config});
    if (!devsim.waitForStarted(5000)
        || !waitFor([&] { return devsim.peek(1 << 16).count('\n') >= 1; }, 10000)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }

    QWidget receiver;
    auto client = std::make_unique<VantoraClientFunction>(&receiver);
    VideoManagement *vm = client->getVideoManagement();
    int64_t login = 0;
    if (!waitFor([&] {
            login = DVK_Loc_Login("127.0.0.1", port, "admin", "pw", nullptr, "", -1);
            return login > 0;
        }, 10000)) {
        std::fprintf(stderr, "no login to devsim\n");
        return 1;
    }

    // A recording of channel 1 for the plain decoding baseline, before the panes start.
    Recording recording;
    {
        RealPlayParam p{};
        p.iOne = 1;
        p.iStreamSelector = DVK_LIVE_SELECTOR(0, 0);
        p.pUser = &recording;
        p.iChannel = -1;
        int64_t h = 0;
        waitFor([&] {
            h = DVK_Loc_RealPlayEx(login, "zel://127.0.0.1", "admin", "pw", recordingCallback, &p, "");
            return h > 0;
        }, 5000);
        waitFor([&] {
            std::lock_guard<std::mutex> l(recording.mutex);
            return recording.frames.size() >= size_t(6 * kFps);
        }, 15000);
        if (h > 0)
            DVK_Loc_StopRealPlay(h);
        std::lock_guard<std::mutex> l(recording.mutex);
        recording.wantMore = false;
    }

    // the 4 x 4 window
    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<std::unique_ptr<BenchPane>> panes;
    for (int i = 0; i < 16; ++i) {
        QString why;
        std::unique_ptr<BenchPane> pane = makePane(mode, &window, &why);
        if (!pane) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 2;
        }
        pane->widget()->setFixedSize(480, 270);
        grid->addWidget(pane->widget(), i / 4, i % 4);
        panes.push_back(std::move(pane));
    }
    window.show();
    if (!waitFor([&] {
            for (const auto &p : panes)
                if (!p->ready())
                    return false;
            return true;
        }, 10000)) {
        std::fprintf(stderr, "the panes got no GL context\n");
        return 1;
    }
    panes.resize(size_t(streams));   // panes beyond the streams stay black

    std::vector<DKV_DEV_INFO *> records;
    for (int i = 0; i < streams; ++i) {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = DEV_KIND_LAN_NVR;
        copyText(source.szDevKey, QString("127.0.0.1-ch%1").arg(i + 1).toUtf8().constData());
        DKV_DEV_INFO *d = nullptr;
        if (client->getDevInfoManager()->addOrUpdateDevInfo(&source, &d) != 0 || !d) {
            std::fprintf(stderr, "record %d refused\n", i);
            return 1;
        }
        d->iChannel = uint32_t(i + 1);
        d->lLoginHandle = login;
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "pw");
        records.push_back(d);
    }
    auto startAll = [&] {
        for (int i = 0; i < streams; ++i) {
            panes[size_t(i)]->start(records[size_t(i)]);
            if (vm->startVideo(records[size_t(i)], panes[size_t(i)]->widget(), 0) != 0
                || records[size_t(i)]->streamSlots[0].iStreamHandle <= 0) {
                std::fprintf(stderr, "stream %d did not open\n", i + 1);
                return false;
            }
        }
        // the port numbers, once the headers came
        return waitFor([&] {
            for (int i = 0; i < streams; ++i) {
                const int p = int(records[size_t(i)]->streamSlots[0].iPlayPort);
                if (p <= 0)
                    return false;
                panes[size_t(i)]->probe.port = p;
            }
            return true;
        }, 10000);
    };
    auto stopAll = [&] {
        for (int i = 0; i < streams; ++i)
            vm->stopVideo(records[size_t(i)], panes[size_t(i)]->widget(), 0, false);
    };
    if (!startAll())
        return 1;

    std::printf("live road: %d streams 1920x1080 @%d from one devsim recorder (shared encoder), "
                "panes 480x270 in a 4 x 4 window, render mode %d, paints %s, %d cores, decoder threads %d\n",
                streams, kFps, mode, g_finishPaints ? "finished (glFinish)" : "not finished", QThread::idealThreadCount(), moviraDecoderThreads());

    // ---- normal run
    runFor(4);   // every stream past its first key frame, the caches warm
    std::vector<quint64> dropped0 = droppedNow(panes);
    setMeasuring(panes, true);
    double cpu0 = cpuSeconds();
    const double server0 = vantora::test::displayServerCpuSeconds();
    auto t0 = Clock::now();
    runFor(seconds);
    setMeasuring(panes, false);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpuPerStream = (cpuSeconds() - cpu0) * 1000 / wall / streams;
    const double serverPerStream =
        server0 >= 0 ? (vantora::test::displayServerCpuSeconds() - server0) * 1000 / wall / streams : -1;
    Totals normal = collect(panes, dropped0, wall);
    const double drawnMedian = medianOf(normal.toPainted), drawnP99 = percentile(normal.toPainted, 0.99);
    std::printf("normal run, %.0f s:\n", wall);
    std::printf("  send -> inputFrame:   median %6.1f ms, p99 %6.1f ms\n", medianOf(normal.toInput),
                percentile(normal.toInput, 0.99));
    std::printf("  send -> end of paint: median %6.1f ms, p99 %6.1f ms\n", drawnMedian, drawnP99);
    std::printf("  GUI thread per paint that drew a frame: median %6.3f ms, p99 %6.3f ms\n", medianOf(normal.paintMs),
                percentile(normal.paintMs, 0.99));
    printDelay(normal.delay);
    std::printf("  per pane and second: %.1f handed, %.1f drawn (slowest pane %.1f), %.1f dropped\n", normal.inputs,
                normal.drawn, normal.slowestDrawn, normal.dropped);
    std::printf("  client CPU: %.1f ms per stream per second (%.0f %% of one core in all)\n", cpuPerStream,
                cpuPerStream * streams / 10);
    if (serverPerStream >= 0)
        std::printf("  X server CPU: %.1f ms per stream per second\n", serverPerStream);
    // per minute, or per third of a short run
    const double bucket = seconds >= 180 ? 60.0 : wall / 3;
    std::vector<std::vector<double>> buckets(size_t(std::ceil(wall / bucket)));
    for (const auto &p : panes) {
        std::lock_guard<std::mutex> l(p->probe.mutex);
        for (const Sample &s : p->probe.toPainted)
            buckets[std::min(buckets.size() - 1, size_t(s.at / bucket))].push_back(s.latency);
    }
    std::vector<double> bucketMedians;
    for (size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i].empty())
            continue;
        bucketMedians.push_back(medianOf(buckets[i]));
        std::printf("  %s %zu (%.0f-%.0f s): send -> end of paint median %6.1f ms, p99 %6.1f ms\n",
                    seconds >= 180 ? "minute" : "part", i + 1, i * bucket, std::min(wall, (i + 1) * bucket),
                    bucketMedians.back(), percentile(buckets[i], 0.99));
    }

    // ---- slow paints: at most 5 a second
    constexpr int kSlowPaintMs = 200;
    for (const auto &p : panes)
        p->setPaintInterval(kSlowPaintMs);
    // Panes drawn in software put each new picture into their window outside Qt's paints,
    // so a paint that waits holds nothing back: there the GUI thread itself is made slow,
    // busy all but 10 ms of every 200, and pictures that come meanwhile replace the waiting
    // one (counted as dropped).
    QTimer stall;
    auto *gl = dynamic_cast<OpenglRender *>(panes.front()->widget());
    if (gl && gl->softwarePresentation()) {
        QObject::connect(&stall, &QTimer::timeout,
                         [] { std::this_thread::sleep_for(std::chrono::milliseconds(kSlowPaintMs - 10)); });
        stall.start(kSlowPaintMs);
    }
    runFor(3);
    const double rss0 = residentMiB();
    dropped0 = droppedNow(panes);
    setMeasuring(panes, true);
    t0 = Clock::now();
    const int slowSeconds = std::max(10, std::min(60, seconds / 3));
    runFor(slowSeconds);
    setMeasuring(panes, false);
    stall.stop();
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rssGrowth = residentMiB() - rss0;
    Totals slow = collect(panes, dropped0, wall);
    const double slowP99 = percentile(slow.toPainted, 0.99);
    std::printf("slow paints (at most one per %d ms), %.0f s:\n", kSlowPaintMs, wall);
    std::printf("  per pane and second: %.1f handed, %.1f drawn, %.1f dropped\n", slow.inputs, slow.drawn,
                slow.dropped);
    std::printf("  send -> end of paint: median %6.1f ms, p99 %6.1f ms\n", medianOf(slow.toPainted), slowP99);
    std::printf("  resident memory: %.1f MiB after warm-up, %+.1f MiB at the end\n", rss0, rssGrowth);
    for (const auto &p : panes)
        p->setPaintInterval(0);

    // ---- play mode 0, a first start's (frame threads once)
    stopAll();
    setPlayMode(0);
    std::vector<double> frameThreads;
    std::vector<int> frameThreadDelay;
    if (startAll()) {
        runFor(4);
        setMeasuring(panes, true);
        runFor(10);
        setMeasuring(panes, false);
        Totals base = collect(panes, droppedNow(panes), 10);
        frameThreads = base.toInput;
        frameThreadDelay = base.delay;
    }
    stopAll();
    setPlayMode(1);
    std::printf("play mode 0 (delay), 10 s:\n");
    std::printf("  send -> inputFrame:   median %6.1f ms, p99 %6.1f ms\n", medianOf(frameThreads),
                percentile(frameThreads, 0.99));
    printDelay(frameThreadDelay);

    // ---- plain libavcodec on the recording of the same stream
    // five passes, their median: one pass is a fraction of a second of CPU and varies by a
    // third from run to run
    int pictures = 0;
    std::vector<double> plainPasses;
    for (int pass = 0; pass < 5; ++pass)
        plainPasses.push_back(plainDecodeCpuPerStreamSecond(recording, &pictures));
    const double plainCpu = medianOf(plainPasses);
    std::printf("plain libavcodec, %zu recorded frames (%d pictures), slice threads %d, low delay: "
                "%.1f ms CPU per stream per second, median of 5 passes (%.1f to %.1f) (the client: %.1f, %.2fx)\n",
                recording.frames.size(), pictures, moviraDecoderThreads(), plainCpu,
                *std::min_element(plainPasses.begin(), plainPasses.end()),
                *std::max_element(plainPasses.begin(), plainPasses.end()), cpuPerStream,
                plainCpu > 0 ? cpuPerStream / plainCpu : 0.0);

    // ---- the bar
    std::vector<double> delayAsDouble(normal.delay.begin(), normal.delay.end());
    const bool latencyOk = drawnMedian < 100 && drawnP99 < 150;
    const bool delayOk = !normal.delay.empty() && percentile(delayAsDouble, 0.99) <= 1;
    const bool slowOk = slow.dropped > 0 && slowP99 < 150 + kSlowPaintMs && rssGrowth < 10;
    const bool steadyOk = bucketMedians.size() < 2 || std::abs(bucketMedians.back() - bucketMedians.front()) <= 10;
    std::printf("bar: send -> drawn median < 100 ms and p99 < 150 ms: %s\n", latencyOk ? "PASS" : "FAIL");
    std::printf("bar: at most one frame of decoder delay (p99): %s\n", delayOk ? "PASS" : "FAIL");
    std::printf("bar: slow paints drop (counted), stay within %d ms, memory grows < 10 MiB: %s\n",
                150 + kSlowPaintMs, slowOk ? "PASS" : "FAIL");
    std::printf("bar: last %s's median within 10 ms of the first's: %s\n", seconds >= 180 ? "minute" : "part",
                steadyOk ? "PASS" : "FAIL");
    std::fflush(stdout);

    for (DKV_DEV_INFO *d : records)
        vm->removeDevice(d);
    panes.clear();
    DVK_Loc_Logout(login);
    client.reset();
    devsim.terminate();
    devsim.waitForFinished(5000);
    SocketLogManager::instance()->stop();
    cms_db_close();
    return latencyOk && delayOk && slowOk && steadyOk ? 0 : 1;
}
