// ONVIF live panes end to end: devsim's ONVIF camera (in a process of its own, so all CPU
// time of this process is the client's) serves its 1080p25 main profile over GStreamer's
// RTSP server; the client logs in over ONVIF and plays it through the SDK's RTSP reader,
// VideoManagement, the decoder port pool and the playback library into 1, 4 and 16 live
// panes (a 1674 x 948 view area split 1, 4 and 16, as the live grid of a 1920 x 1080
// screen), one RTSP session per pane as one camera per pane would have.
//
// Each picture carries devsim's timing SEI: the wall time it was handed to the RTSP server.
// Printed per split, from that picture clock: to the SDK's callback, to the decoded picture
// reaching the pane and to the end of the paint that drew it (median, 99th percentile),
// pictures drawn per pane and second, and the client's CPU per stream; beside it, in the
// same run, the same number of GStreamer pipelines `rtspsrc latency=0 protocols=tcp !
// decodebin ! fakesink sync=false` timed from the same clock to the decoded picture at the
// sink, and plain decoding with the live ports' decoder settings: libavformat reading the
// same RTSP stream and libavcodec decoding it as it comes (what `ffmpeg -i URL -f null -`
// does, CPU per stream), libavcodec decoding a recording of the stream in one burst
// (median of five passes), and the ffmpeg program itself on the live stream with its own
// decoder settings (frame threads). The X server's CPU is printed beside the client's where the
// server is a process of this machine, so drawing cost moved into the server is seen.
//
// Bars: picture clock to end of paint within 20 ms of GStreamer's figure (median and p99)
// in every split; split 1's client CPU per stream at most 1.5 times plain decoding's of
// the live stream: the command `ffmpeg -rtsp_transport tcp -i URL -f null -` run on it in
// the same run (without an ffmpeg program, the libavformat + libavcodec decoding above).
//
// Usage: bench_onvif_live [seconds per phase=10] [splits=1,4,16] [play mode]
//   play mode  the live play mode (0 delay, 1 a little delay, 2 real time); without it,
//              the play settings of a first start
// Needs a display: without one the program runs itself again under xvfb-run.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "movira_internal.h"
#include "onvif_rtsp.h"
#include "opengl_render.h"
#include "play_pool_calls.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_management.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gst/gst.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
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
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vantora::test::percentile;
using vantora::test::waitFor;

namespace {

constexpr int kFps = 25;
constexpr const char *kCamera = "127.0.0.171";
constexpr const char *kPassword = "790581";
const QSize kViewArea(1674, 948);   // the live grid's area in a maximised 1920 x 1080 window

qint64 wallUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Per thread of this process: its name, CPU seconds and context switches (voluntary and
// not), to show where a phase's CPU went and how often its threads woke.
struct ThreadUse {
    std::string name;
    double seconds = 0;
    long switches = 0;
};
std::map<std::string, ThreadUse> threadUse()
{
    std::map<std::string, ThreadUse> out;
    for (const QString &t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = "/proc/self/task/" + t;
        QFile status(dir + "/status");
        const double seconds = vantora::test::statCpuSeconds(dir + "/stat");
        if (seconds < 0 || !status.open(QIODevice::ReadOnly))
            continue;
        ThreadUse u{{}, seconds, 0};
        for (const QByteArray &l : status.readAll().split('\n')) {
            if (l.startsWith("Name:"))
                u.name = l.mid(5).trimmed().toStdString();
            else if (l.contains("ctxt_switches:"))
                u.switches += l.mid(l.indexOf(':') + 1).trimmed().toLong();
        }
        out[t.toStdString()] = u;
    }
    return out;
}

// The change between two snapshots by thread name, per stream and second of `wall`.
void printThreadUse(const std::map<std::string, ThreadUse> &before, const std::map<std::string, ThreadUse> &after,
                    double wall, int streams)
{
    struct Sum {
        double seconds = 0;
        long switches = 0;
        int threads = 0;
    };
    std::map<std::string, Sum> byName;
    for (const auto &[tid, u] : after) {
        const auto b = before.find(tid);
        Sum &s = byName[u.name];
        s.seconds += u.seconds - (b != before.end() ? b->second.seconds : 0);
        s.switches += u.switches - (b != before.end() ? b->second.switches : 0);
        ++s.threads;
    }
    for (const auto &[name, s] : byName)
        if (s.seconds > 0 || s.switches > 0)
            std::printf("      %-16s %2d thread%s %6.1f ms CPU, %6.0f switches per stream and second\n", name.c_str(),
                        s.threads, s.threads > 1 ? "s" : " ", s.seconds * 1000 / wall / streams,
                        double(s.switches) / wall / streams);
}

double medianOf(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

// ---------------------------------------------------------------- picture clock per port
// The pool's input call is wrapped: each frame's decoder stamp is matched with the wall
// time in its timing SEI, so a drawn picture (known by its stamp) is timed from devsim.
struct ClockRing {
    std::mutex mutex;
    std::array<int32_t, 256> stamps{};
    std::array<qint64, 256> sentUs{};
    uint32_t next = 0;
    std::vector<double> toInput;   // picture clock to the SDK's callback, ms
    bool measuring = false;
};
std::array<ClockRing, 513> g_clocks;

int timedInput(int port, const char *data, int length, int frameType, int timeStamp)
{
    qint64 sent = 0;
    quint32 number = 0;
    if (port > 0 && port < int(g_clocks.size())
        && OnvifRtsp::readTiming(reinterpret_cast<const uint8_t *>(data), length, &sent, &number)) {
        const qint64 now = wallUs();
        ClockRing &r = g_clocks[size_t(port)];
        std::lock_guard<std::mutex> l(r.mutex);
        r.stamps[r.next % r.stamps.size()] = timeStamp;
        r.sentUs[r.next % r.sentUs.size()] = sent;
        ++r.next;
        if (r.measuring)
            r.toInput.push_back(double(now - sent) / 1000.0);
    }
    return defaultPlayPoolCalls().inputVideoData(port, data, length, frameType, timeStamp);
}

// ms from the picture clock of the frame stamped `stamp` on `port` to now; -1 when unknown
double sincePictureClock(int port, int32_t stamp)
{
    if (port <= 0 || port >= int(g_clocks.size()))
        return -1;
    const qint64 now = wallUs();
    ClockRing &r = g_clocks[size_t(port)];
    std::lock_guard<std::mutex> l(r.mutex);
    const uint32_t n = std::min<uint32_t>(r.next, uint32_t(r.stamps.size()));
    for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t at = (r.next - i) % r.stamps.size();
        if (r.stamps[at] == stamp)
            return double(now - r.sentUs[at]) / 1000.0;
    }
    return -1;
}

// ---------------------------------------------------------------- the pane
class Pane : public OpenglRender
{
public:
    explicit Pane(QWidget *parent) : OpenglRender(parent)
    {
        setInputFrameObserver([this](int stamp) {
            if (!measuring)
                return;
            const double ms = sincePictureClock(port, stamp);
            std::lock_guard<std::mutex> l(mutex);
            if (ms >= 0)
                toDecoded.push_back(ms);
        });
        setDrawnFrameObserver([this](int stamp) {
            m_drawnStamp = stamp;
            m_drew = true;
        });
        // drawn as the live grid draws its panes here
        if (softwarePresentationPreferred())
            setSoftwarePresentation();
    }
    bool ready() const { return m_glReady; }

    std::atomic<bool> measuring{false};
    std::atomic<int> port{0};
    std::mutex mutex;   // guards the vectors
    std::vector<double> toDecoded, toPainted;
    int drawn = 0;   // GUI thread

protected:
    void paintEvent(QPaintEvent *e) override
    {
        m_drew = false;
        OpenglRender::paintEvent(e);
        if (!m_drew || !measuring)
            return;
        if (!softwarePresentation())
            glFinish();   // the paint ends when its GL work is done
        ++drawn;
        const double ms = sincePictureClock(port, m_drawnStamp);
        std::lock_guard<std::mutex> l(mutex);
        if (ms >= 0)
            toPainted.push_back(ms);
    }

private:
    int m_drawnStamp = 0;
    bool m_drew = false;
};

// The event loop waits for events, as the program's does.
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(qint64(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The play settings of a first start (playMode < 0), or that play mode; software decoding.
bool setPlaySettings(int playMode, TPlaySettings *used)
{
    TPlaySettings play{};
    if (getLocalConfig(CFG_ITEM_PLAY, &play) != 0)
        return false;
    if (playMode >= 0)
        play.playMode = playMode;
    play.hwaccelMode = 0;
    *used = play;
    return setLocalConfigNoSave(CFG_ITEM_PLAY, &play) == 0;
}

struct Figures {
    std::vector<double> toInput, toDecoded, toPainted;
    double drawnPerPane = 0, slowestPane = 0;
    double cpuPerStream = 0;   // ms per second
    double serverPerStream = -1;   // the X server's CPU, ms per second; -1 unknown
};

void printLatency(const char *what, const std::vector<double> &v)
{
    std::printf("    %-34s median %6.1f ms, p99 %6.1f ms (%zu pictures)\n", what, medianOf(v), percentile(v, 0.99),
                v.size());
}

// ---------------------------------------------------------------- GStreamer beside it
// rtspsrc latency=0 ! decodebin ! fakesink sync=false; the decoder's input is probed for the
// timing SEI (by the buffer's time), the sink's input for the decoded picture.
struct GstStream {
    GstElement *pipeline = nullptr;
    std::mutex mutex;   // guards the values below
    std::map<GstClockTime, qint64> sentByPts;
    std::vector<double> toDecoded;
    std::atomic<bool> measuring{false};
    std::atomic<int> pictures{0};
};

GstPadProbeReturn onCodedBuffer(GstPad *, GstPadProbeInfo *info, gpointer user)
{
    auto *s = static_cast<GstStream *>(user);
    GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!buf || !GST_BUFFER_PTS_IS_VALID(buf) || !gst_buffer_map(buf, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    qint64 sent = 0;
    quint32 number = 0;
    const bool timed = OnvifRtsp::readTiming(map.data, int(map.size), &sent, &number);
    gst_buffer_unmap(buf, &map);
    if (timed) {
        std::lock_guard<std::mutex> l(s->mutex);
        s->sentByPts[GST_BUFFER_PTS(buf)] = sent;
        while (s->sentByPts.size() > 256)
            s->sentByPts.erase(s->sentByPts.begin());
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onDecodedBuffer(GstPad *, GstPadProbeInfo *info, gpointer user)
{
    auto *s = static_cast<GstStream *>(user);
    GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || !GST_BUFFER_PTS_IS_VALID(buf))
        return GST_PAD_PROBE_OK;
    const qint64 now = wallUs();
    ++s->pictures;
    std::lock_guard<std::mutex> l(s->mutex);
    auto it = s->sentByPts.find(GST_BUFFER_PTS(buf));
    if (it != s->sentByPts.end() && s->measuring)
        s->toDecoded.push_back(double(now - it->second) / 1000.0);
    return GST_PAD_PROBE_OK;
}

void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer user)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (!klass || !std::strstr(klass, "Decoder") || !std::strstr(klass, "Video"))
        return;
    if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onCodedBuffer, user, nullptr);
        gst_object_unref(pad);
    }
}

std::unique_ptr<GstStream> startGst(const QByteArray &uri, QString *error)
{
    auto s = std::make_unique<GstStream>();
    GError *e = nullptr;
    const QByteArray launch = "rtspsrc location=" + uri + " latency=0 protocols=tcp ! decodebin ! fakesink name=sink sync=false";
    s->pipeline = gst_parse_launch(launch.constData(), &e);
    if (!s->pipeline || e) {
        *error = e ? QString::fromUtf8(e->message) : QString("no pipeline");
        if (e)
            g_error_free(e);
        if (s->pipeline)
            gst_object_unref(s->pipeline);
        return nullptr;
    }
    g_signal_connect(s->pipeline, "deep-element-added", G_CALLBACK(onDeepElementAdded), s.get());
    GstElement *sink = gst_bin_get_by_name(GST_BIN(s->pipeline), "sink");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onDecodedBuffer, s.get(), nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(s->pipeline, GST_STATE_PLAYING);
    return s;
}

void stopGst(GstStream *s)
{
    gst_element_set_state(s->pipeline, GST_STATE_NULL);
    gst_object_unref(s->pipeline);
    s->pipeline = nullptr;
}

Figures runGst(const QByteArray &uri, int streams, int seconds)
{
    Figures f;
    std::vector<std::unique_ptr<GstStream>> gs;
    for (int i = 0; i < streams; ++i) {
        QString error;
        auto s = startGst(uri, &error);
        if (!s) {
            std::fprintf(stderr, "GStreamer pipeline: %s\n", qPrintable(error));
            break;
        }
        gs.push_back(std::move(s));
    }
    waitFor([&] {
        for (const auto &s : gs)
            if (s->pictures < kFps)
                return false;
        return true;
    }, 20000);
    runFor(3);
    for (auto &s : gs)
        s->measuring = true;
    std::vector<int> pictures0;
    for (auto &s : gs)
        pictures0.push_back(s->pictures);
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    runFor(seconds);
    const double wall = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    f.slowestPane = 1e9;
    for (size_t i = 0; i < gs.size(); ++i) {
        gs[i]->measuring = false;
        std::lock_guard<std::mutex> l(gs[i]->mutex);
        f.toDecoded.insert(f.toDecoded.end(), gs[i]->toDecoded.begin(), gs[i]->toDecoded.end());
        const double rate = (gs[i]->pictures - pictures0[i]) / wall;
        f.drawnPerPane += rate / double(gs.size());
        f.slowestPane = std::min(f.slowestPane, rate);
    }
    f.cpuPerStream = gs.empty() ? 0 : cpu * 1000 / wall / double(gs.size());
    for (auto &s : gs)
        stopGst(s.get());
    return f;
}

// ---------------------------------------------------------------- the recorded stream
struct Recording {
    std::mutex mutex;
    std::vector<QByteArray> frames;   // from the first key frame on
    QByteArray config;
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
double plainDecodeCpuPerStreamSecond(const Recording &rec)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    moviraSetDecoderThreads(ctx, moviraDecoderThreads());   // as the live ports decode
    if (!rec.config.isEmpty()) {
        ctx->extradata = static_cast<uint8_t *>(av_mallocz(size_t(rec.config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, rec.config.constData(), size_t(rec.config.size()));
        ctx->extradata_size = rec.config.size();
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        return -1;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const double cpu0 = cpuSeconds();
    for (const QByteArray &f : rec.frames) {
        av_new_packet(pkt, f.size());
        std::memcpy(pkt->data, f.constData(), size_t(f.size()));
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, frame) == 0)
            av_frame_unref(frame);
    }
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) == 0)
        av_frame_unref(frame);
    const double cpu = cpuSeconds() - cpu0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return rec.frames.empty() ? -1 : cpu * 1000 / (double(rec.frames.size()) / kFps);
}

// CPU ms per second of stream for reading the live stream with libavformat (RTSP over TCP)
// and decoding it with plain libavcodec calls and the live ports' thread settings, over
// `seconds` after a warm-up; -1 when the stream did not open. The GUI thread only waits.
double plainLiveCpuPerStreamSecond(const QByteArray &uri, int seconds)
{
    std::atomic<bool> stop{false}, opened{false}, failed{false};
    std::atomic<int> pictures{0};
    std::thread reader([&] {
        AVFormatContext *fmt = nullptr;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "rtsp_transport", "tcp", 0);
        const int rc = avformat_open_input(&fmt, uri.constData(), nullptr, &opts);
        av_dict_free(&opts);
        if (rc < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
            if (fmt)
                avformat_close_input(&fmt);
            failed = true;
            return;
        }
        const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec *codec = video >= 0 ? avcodec_find_decoder(fmt->streams[video]->codecpar->codec_id) : nullptr;
        AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!ctx || avcodec_parameters_to_context(ctx, fmt->streams[video]->codecpar) < 0) {
            avcodec_free_context(&ctx);
            avformat_close_input(&fmt);
            failed = true;
            return;
        }
        moviraSetDecoderThreads(ctx, moviraDecoderThreads());
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            avformat_close_input(&fmt);
            failed = true;
            return;
        }
        opened = true;
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        while (!stop && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == video && avcodec_send_packet(ctx, pkt) >= 0)
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    ++pictures;
                    av_frame_unref(frame);
                }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    });
    double result = -1;
    if (waitFor([&] { return failed || pictures >= kFps; }, 20000) && !failed) {
        runFor(2);
        const double cpu0 = cpuSeconds();
        const auto threads0 = threadUse();
        const int pictures0 = pictures;
        runFor(seconds);
        const double cpu = cpuSeconds() - cpu0;
        std::printf("plain libavformat + libavcodec on the live RTSP stream, by thread:\n");
        printThreadUse(threads0, threadUse(), seconds, 1);
        const double streamSeconds = double(pictures - pictures0) / kFps;
        result = streamSeconds > 0 ? cpu * 1000 / streamSeconds : -1;
    }
    stop = true;   // the reader sees it after its next packet, at most a frame interval on
    reader.join();
    return result;
}

// CPU ms per second of stream of the ffmpeg program itself playing the live stream into
// nothing, the command `ffmpeg -rtsp_transport tcp -i URL -f null -` with its own decoder
// settings (frame threads, as many as this process may use cores), over `seconds` after a
// warm-up; -1 without ffmpeg or when it decoded nothing.
double ffmpegLiveCpuPerStreamSecond(const QByteArray &uri, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-i",
                            QString::fromUtf8(uri), "-f", "null", "-stats_period", "0.1", "-progress", "pipe:1", "-"});
    if (!ffmpeg.waitForStarted(5000))
        return -1;
    int frames = 0;
    QByteArray pending;
    auto readFrames = [&] {
        pending += ffmpeg.readAllStandardOutput();
        for (int nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1))
            if (pending.startsWith("frame="))
                frames = pending.mid(6, nl - 6).trimmed().toInt();
    };
    auto cpuOf = [&] { return vantora::test::statCpuSeconds(QString("/proc/%1/stat").arg(ffmpeg.processId())); };
    double result = -1;
    if (waitFor([&] { readFrames(); return frames >= kFps || ffmpeg.state() != QProcess::Running; }, 20000)
        && ffmpeg.state() == QProcess::Running) {
        runFor(2);
        readFrames();
        const double cpu0 = cpuOf();
        const int frames0 = frames;
        runFor(seconds);
        readFrames();
        const double cpu = cpuOf() - cpu0;
        const double streamSeconds = double(frames - frames0) / kFps;
        result = cpu0 >= 0 && streamSeconds > 0 ? cpu * 1000 / streamSeconds : -1;
    }
    ffmpeg.kill();
    ffmpeg.waitForFinished(5000);
    return result;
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
    gst_init(nullptr, nullptr);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 10;
    std::vector<int> splits;
    for (const QByteArray &s : QByteArray(argc > 2 ? argv[2] : "1,4,16").split(','))
        if (s.toInt() == 1 || s.toInt() == 4 || s.toInt() == 16)
            splits.push_back(s.toInt());

    vantora::test::TempProgramDir dir;
    appRootDir = dir.path();
    initLocalConfig(dir.path().toStdString());
    if (cms_db_init(dir.path().toUtf8().constData(), 0) != 0) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    TPlaySettings play{};
    if (!setPlaySettings(argc > 3 ? atoi(argv[3]) : -1, &play)) {
        std::fprintf(stderr, "play settings refused\n");
        return 1;
    }
    applyVideoOutputMode(play.videoOutput);   // as the client does from its play settings
    playPoolCalls().inputVideoData = timedInput;

    // devsim: one ONVIF camera, its main profile 1080p25 with sound, as the demo's
    const quint16 port = vantora::test::freeTcpPort();
    const quint16 rtspPort = vantora::test::freeTcpPort();
    const QJsonObject main{{"width", 1920}, {"height", 1080}, {"fps", kFps}, {"bitrate", 4000000}};
    const QJsonArray devices{QJsonObject{{"name", "Bench gate"}, {"kind", "onvif"}, {"address", kCamera},
                                         {"port", int(port)}, {"rtsp_port", int(rtspPort)}, {"discovery_port", int(vantora::test::freeTcpPort())},
                                         {"user", "admin"}, {"password", kPassword},
                                         {"video", QJsonObject{{"main", main}, {"threads", 2}}}}};
    const QString config = dir.writeFile(
        "devsim.json", QJsonDocument(QJsonObject{{"bind", "127.0.0.1"}, {"devices", devices}}).toJson());
    QProcess devsim;
    devsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    devsim.start(vantora::test::executable("devsim"), {"--config", config});
    if (!devsim.waitForStarted(5000) || !waitFor([&] { return devsim.peek(1 << 16).count('\n') >= 1; }, 10000)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }
    const QByteArray uri = QByteArray("rtsp://admin:") + kPassword + "@" + kCamera + ":" + QByteArray::number(rtspPort)
                           + "/main";

    QWidget receiver;
    auto client = std::make_unique<VantoraClientFunction>(&receiver);
    VideoManagement *vm = client->getVideoManagement();
    LoginParam lp{};
    lp.szAddress = kCamera;
    lp.iCmdPort = port;
    lp.szUser = "admin";
    lp.szPassword = kPassword;
    lp.iOnvif = 1;
    const int64_t login = DVK_Loc_LoginEx(&lp);

    // A recording of the stream for the plain decoding baseline; it also waits for the
    // login (GetStreamUri fails until it is made).
    Recording recording;
    {
        RealPlayParam p{};
        p.iOne = 1;
        p.iStreamSelector = 0;
        p.pUser = &recording;
        p.iChannel = -1;
        int64_t h = 0;
        waitFor([&] {
            h = DVK_Loc_RealPlayEx(login, nullptr, nullptr, nullptr, recordingCallback, &p, nullptr);
            return h > 0;
        }, 15000);
        waitFor([&] {
            std::lock_guard<std::mutex> l(recording.mutex);
            return recording.frames.size() >= size_t(6 * kFps);
        }, 20000);
        if (h > 0)
            DVK_Loc_StopRealPlay(h);
        std::lock_guard<std::mutex> l(recording.mutex);
        recording.wantMore = false;
        if (recording.frames.empty()) {
            std::fprintf(stderr, "no ONVIF stream from devsim (%d)\n", DVK_GetLastError());
            return 1;
        }
    }

    std::printf("ONVIF live: devsim's ONVIF camera 1920x1080 @%d (RTSP over TCP, sound), %.0f s a phase, "
                "play mode %d, video output %d, %d cores, decoder threads %d, live drawing %s\n",
                kFps, double(seconds), play.playMode, play.videoOutput, QThread::idealThreadCount(), moviraDecoderThreads(),
                OpenglRender::softwarePresentationPreferred() ? "software" : "GL");

    struct Result {
        int split;
        QSize pane;
        Figures ours, gst;
    };
    std::vector<Result> results;
    for (int split : splits) {
        const int side = split == 1 ? 1 : split == 4 ? 2 : 4;
        const QSize paneSize(kViewArea.width() / side, kViewArea.height() / side);
        QWidget window;
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        std::vector<std::unique_ptr<Pane>> panes;
        for (int i = 0; i < split; ++i) {
            auto pane = std::make_unique<Pane>(&window);
            pane->setFixedSize(paneSize);
            grid->addWidget(pane.get(), i / side, i % side);
            panes.push_back(std::move(pane));
        }
        window.show();
        if (!waitFor([&] { return std::all_of(panes.begin(), panes.end(), [](const auto &p) { return p->ready(); }); },
                     10000)) {
            std::fprintf(stderr, "the panes got no GL context\n");
            return 1;
        }
        std::vector<DKV_DEV_INFO *> records;
        for (int i = 0; i < split; ++i) {
            DKV_DEV_INFO source;
            resetDevInfo(&source);
            source.eDevKind = DEV_KIND_ONVIF;
            copyText(source.szDevKey, QString("%1-split%2-%3").arg(kCamera).arg(split).arg(i + 1).toUtf8().constData());
            DKV_DEV_INFO *d = nullptr;
            if (client->getDevInfoManager()->addOrUpdateDevInfo(&source, &d) != 0 || !d) {
                std::fprintf(stderr, "record %d refused\n", i);
                return 1;
            }
            d->lLoginHandle = login;
            copyText(d->devLoginUser, "admin");
            copyText(d->devLoginPassword, kPassword);
            records.push_back(d);
            panes[size_t(i)]->setDevInfo(d);
            panes[size_t(i)]->setStopped(false);
            if (vm->startVideo(d, panes[size_t(i)].get(), 0) != 0 || d->streamSlots[0].iStreamHandle <= 0) {
                std::fprintf(stderr, "stream %d did not open (%d)\n", i + 1, DVK_GetLastError());
                return 1;
            }
        }
        if (!waitFor([&] {
                for (int i = 0; i < split; ++i) {
                    const int p = int(records[size_t(i)]->streamSlots[0].iPlayPort);
                    if (p <= 0)
                        return false;
                    panes[size_t(i)]->port = p;
                }
                return true;
            }, 20000)) {
            std::fprintf(stderr, "split %d: not every stream opened a port\n", split);
            return 1;
        }
        runFor(4);   // every stream past its first key frame and its start-up
        for (auto &p : panes) {
            p->measuring = true;
            p->drawn = 0;
            std::lock_guard<std::mutex> l(g_clocks[size_t(int(p->port))].mutex);
            g_clocks[size_t(int(p->port))].toInput.clear();
            g_clocks[size_t(int(p->port))].measuring = true;
        }
        const double cpu0 = cpuSeconds();
        const auto threads0 = threadUse();
        const double server0 = vantora::test::displayServerCpuSeconds();
        QElapsedTimer t;
        t.start();
        runFor(seconds);
        const double wall = t.elapsed() / 1000.0;
        Result r{split, paneSize, {}, {}};
        r.ours.cpuPerStream = (cpuSeconds() - cpu0) * 1000 / wall / split;
        const auto threads1 = threadUse();
        if (server0 >= 0)
            r.ours.serverPerStream = (vantora::test::displayServerCpuSeconds() - server0) * 1000 / wall / split;
        r.ours.slowestPane = 1e9;
        for (auto &p : panes) {
            p->measuring = false;
            ClockRing &ring = g_clocks[size_t(int(p->port))];
            {
                std::lock_guard<std::mutex> l(ring.mutex);
                ring.measuring = false;
                r.ours.toInput.insert(r.ours.toInput.end(), ring.toInput.begin(), ring.toInput.end());
            }
            std::lock_guard<std::mutex> l(p->mutex);
            r.ours.toDecoded.insert(r.ours.toDecoded.end(), p->toDecoded.begin(), p->toDecoded.end());
            r.ours.toPainted.insert(r.ours.toPainted.end(), p->toPainted.begin(), p->toPainted.end());
            r.ours.drawnPerPane += p->drawn / wall / split;
            r.ours.slowestPane = std::min(r.ours.slowestPane, p->drawn / wall);
        }
        for (DKV_DEV_INFO *d : records)
            vm->removeDevice(d);
        panes.clear();
        runFor(1);

        r.gst = runGst(uri, split, seconds);
        results.push_back(r);

        std::printf("split %d, %d pane%s of %dx%d:\n", split, split, split > 1 ? "s" : "", paneSize.width(),
                    paneSize.height());
        std::printf("  Vantora (SDK, decoder port, pane):\n");
        printLatency("picture clock -> SDK callback:", r.ours.toInput);
        printLatency("picture clock -> decoded, at pane:", r.ours.toDecoded);
        printLatency("picture clock -> end of paint:", r.ours.toPainted);
        std::printf("    drawn per pane and second %.1f (slowest %.1f); client CPU %.1f ms per stream and second\n",
                    r.ours.drawnPerPane, r.ours.slowestPane, r.ours.cpuPerStream);
        if (r.ours.serverPerStream >= 0)
            std::printf("    X server CPU %.1f ms per stream and second\n", r.ours.serverPerStream);
        else
            std::printf("    X server CPU unknown (not a process found here)\n");
        std::printf("    by thread (ticks of 10 ms):\n");
        printThreadUse(threads0, threads1, wall, split);
        std::printf("  GStreamer rtspsrc latency=0 ! decodebin ! fakesink sync=false:\n");
        printLatency("picture clock -> decoded, at sink:", r.gst.toDecoded);
        std::printf("    decoded per stream and second %.1f (slowest %.1f); CPU %.1f ms per stream and second\n",
                    r.gst.drawnPerPane, r.gst.slowestPane, r.gst.cpuPerStream);
        std::fflush(stdout);
    }

    // plain libavcodec on the recording of the same stream: five passes, their median
    std::vector<double> passes;
    for (int pass = 0; pass < 5; ++pass)
        passes.push_back(plainDecodeCpuPerStreamSecond(recording));
    const double plainCpu = medianOf(passes);
    std::printf("plain libavcodec, %zu recorded frames, slice threads %d, low delay: %.1f ms CPU per stream and "
                "second, median of 5 passes (%.1f to %.1f)\n",
                recording.frames.size(), moviraDecoderThreads(), plainCpu,
                *std::min_element(passes.begin(), passes.end()), *std::max_element(passes.begin(), passes.end()));

    // plain reading and decoding of the live stream, as `ffmpeg -i URL -f null -` does
    const double plainLiveCpu = plainLiveCpuPerStreamSecond(uri, seconds);
    std::printf("plain libavformat + libavcodec on the live RTSP stream, slice threads %d, low delay: "
                "%.1f ms CPU per stream and second\n",
                moviraDecoderThreads(), plainLiveCpu);

    // the command itself, which the CPU bar names
    const double ffmpegLiveCpu = ffmpegLiveCpuPerStreamSecond(uri, seconds);
    if (ffmpegLiveCpu > 0)
        std::printf("ffmpeg -rtsp_transport tcp -i URL -f null - (its own decoder settings): %.1f ms CPU per stream and "
                    "second\n",
                    ffmpegLiveCpu);
    else
        std::printf("ffmpeg -i URL -f null -: not measured (no ffmpeg program, or it decoded nothing)\n");

    bool pass = !results.empty();
    for (const Result &r : results) {
        const double dm = medianOf(r.ours.toPainted) - medianOf(r.gst.toDecoded);
        const double dp = percentile(r.ours.toPainted, 0.99) - percentile(r.gst.toDecoded, 0.99);
        const bool ok = !r.ours.toPainted.empty() && !r.gst.toDecoded.empty() && dm <= 20 && dp <= 20;
        pass &= ok;
        std::printf("bar: split %d picture clock -> drawn within 20 ms of GStreamer's (median %+.1f, p99 %+.1f): %s\n",
                    r.split, dm, dp, ok ? "PASS" : "FAIL");
        if (r.split == 1) {
            std::printf("split 1 client CPU against the recording's decoding in one burst: %.2fx\n",
                        plainCpu > 0 ? r.ours.cpuPerStream / plainCpu : 0);
            std::printf("split 1 client CPU against libavcodec with the live ports' settings on the live stream: %.2fx\n",
                        plainLiveCpu > 0 ? r.ours.cpuPerStream / plainLiveCpu : 0);
            // the bar's plain decoding is the command itself where it is installed
            const double reference = ffmpegLiveCpu > 0 ? ffmpegLiveCpu : plainLiveCpu;
            const double ratio = reference > 0 ? r.ours.cpuPerStream / reference : 0;
            const bool cpuOk = reference > 0 && ratio <= 1.5;
            pass &= cpuOk;
            std::printf("bar: split 1 client CPU at most 1.5 x plain decoding of the live stream, %s (%.2fx): %s\n",
                        ffmpegLiveCpu > 0 ? "ffmpeg -i URL -f null -" : "libavformat + libavcodec (no ffmpeg here)",
                        ratio, cpuOk ? "PASS" : "FAIL");
        }
    }
    std::fflush(stdout);

    DVK_Loc_Logout(login);
    client.reset();
    devsim.terminate();
    devsim.waitForFinished(5000);
    SocketLogManager::instance()->stop();
    cms_db_close();
    return pass ? 0 : 1;
}
