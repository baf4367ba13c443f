// GLib uses names that Qt defines as macros (the precompiled Qt headers are in already).
#undef signals
#undef slots
#undef emit
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "onvif_rtsp.h"

#include "link_decoder.h"
#include "media_source.h"

#include <QDateTime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace devkora::link;

const uint8_t OnvifRtsp::kTimingUuid[16] = {0x76, 0x61, 0x6e, 0x74, 0x6f, 0x72, 0x61, 0x2d,
                                            0x74, 0x69, 0x6d, 0x69, 0x6e, 0x67, 0x2d, 0x31};

namespace {

// the timing SEI (user data unregistered) with emulation prevention
QByteArray timingSei(qint64 wallUs, quint32 number)
{
    QByteArray payload(reinterpret_cast<const char *>(OnvifRtsp::kTimingUuid), 16);
    for (int i = 7; i >= 0; --i)
        payload.append(char((quint64(wallUs) >> (i * 8)) & 0xFF));
    for (int i = 3; i >= 0; --i)
        payload.append(char((number >> (i * 8)) & 0xFF));
    QByteArray rbsp;
    rbsp.append(char(5));                 // payload type: user data unregistered
    rbsp.append(char(payload.size()));    // 28 bytes
    rbsp.append(payload);
    rbsp.append(char(0x80));              // rbsp trailing bits
    QByteArray nal("\x00\x00\x00\x01\x06", 5);
    int zeros = 0;
    for (char c : rbsp) {
        if (zeros >= 2 && uint8_t(c) <= 3) {
            nal.append(char(3));
            zeros = 0;
        }
        nal.append(c);
        zeros = c == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// offset of the start code of the first picture slice (NAL type 1 or 5), or -1
int firstSlice(const QByteArray &au)
{
    const auto *p = reinterpret_cast<const uint8_t *>(au.constData());
    for (int i = 0; i + 3 < au.size(); ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            const int type = p[i + 3] & 0x1F;
            if (type == 1 || type == 5)
                return i > 0 && p[i - 1] == 0 ? i - 1 : i;
            i += 2;
        }
    }
    return -1;
}

// The pipeline's running time now, or false while the source is not playing yet. Buffers
// are stamped here and not by appsrc's do-timestamp: a buffer that leaves appsrc while the
// pipeline goes to PLAYING can be stamped before its base time is set, with the clock's
// absolute time (hours ahead), and the sinks then hold the stream back for that long.
bool runningTime(GstElement *src, GstClockTime *now)
{
    if (GST_STATE(src) != GST_STATE_PLAYING)
        return false;
    GstClock *clock = gst_element_get_clock(src);
    if (!clock)
        return false;
    const GstClockTime base = gst_element_get_base_time(src);
    const GstClockTime t = gst_clock_get_time(clock);
    gst_object_unref(clock);
    if (base == 0 || base == GST_CLOCK_TIME_NONE || t < base)
        return false;
    *now = t - base;
    return true;
}

struct Feeder {
    GstElement *video = nullptr;
    GstElement *audio = nullptr;
    std::unique_ptr<MediaSource> source;
    LinkDecoder decoder;
    quint32 number = 0;
    // video before the pipeline plays, from its last key frame on (sent when it plays)
    std::vector<GstBuffer *> held;
    GstClockTime lastVideo = GST_CLOCK_TIME_NONE;

    void send(GstElement *target, GstBuffer *buf, GstClockTime now)
    {
        if (target == video) {
            // strictly rising stamps, held frames sent at once included
            if (lastVideo != GST_CLOCK_TIME_NONE && now <= lastVideo)
                now = lastVideo + GST_USECOND;
            lastVideo = now;
        }
        GST_BUFFER_PTS(buf) = now;
        GST_BUFFER_DTS(buf) = now;
        gst_app_src_push_buffer(GST_APP_SRC(target), buf);
    }

    void dropHeld()
    {
        for (GstBuffer *b : held)
            gst_buffer_unref(b);
        held.clear();
    }

    ~Feeder()
    {
        if (source)
            source->stop();
        dropHeld();
        if (video)
            gst_object_unref(video);
        if (audio)
            gst_object_unref(audio);
    }

    void push(const QByteArray &frame)
    {
        decoder.feed(frame.constData(), frame.size());
        LinkFrame f;
        while (decoder.next(f) == LinkDecoder::Result::Frame) {
            if (f.type != LinkType::MediaFrame)
                continue;
            LinkMediaFrame meta;
            const char *data = nullptr;
            int size = 0;
            if (!LinkDecoder::decodeFrameView(f.payload, meta, &data, &size))
                continue;
            GstElement *target = meta.dataType == 0 ? video : audio;
            if (!target)
                continue;
            QByteArray bytes(data, size);
            if (meta.dataType == 0) {
                const int at = firstSlice(bytes);
                const QByteArray sei = timingSei(QDateTime::currentMSecsSinceEpoch() * 1000, ++number);
                bytes.insert(at < 0 ? 0 : at, sei);
            }
            GstBuffer *buf = gst_buffer_new_allocate(nullptr, gsize(bytes.size()), nullptr);
            gst_buffer_fill(buf, 0, bytes.constData(), gsize(bytes.size()));
            GST_BUFFER_DURATION(buf) = GstClockTime(meta.durationMs) * GST_MSECOND;
            if (meta.dataType == 0 && !meta.keyFrame)
                GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DELTA_UNIT);
            GstClockTime now = 0;
            if (!runningTime(target, &now)) {
                if (target != video) {
                    gst_buffer_unref(buf);   // sound before the start is not worth keeping
                    continue;
                }
                if (meta.keyFrame)
                    dropHeld();
                if (meta.keyFrame || !held.empty())
                    held.push_back(buf);
                else
                    gst_buffer_unref(buf);
                continue;
            }
            for (GstBuffer *b : held)
                send(video, b, now);
            held.clear();
            send(target, buf, now);
        }
    }
};

struct MountContext {
    OnvifRtsp::Stream stream;
    std::function<qint64()> clock;
};

void destroyFeeder(gpointer p)
{
    delete static_cast<Feeder *>(p);
}

void onUnprepared(GstRTSPMedia *media, gpointer)
{
    // the last viewer left: the encoder stops (the media is made again for the next one)
    auto *f = static_cast<Feeder *>(g_object_get_data(G_OBJECT(media), "devsim-feeder"));
    if (f && f->source)
        f->source->stop();
}

void onConfigure(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer user)
{
    auto *ctx = static_cast<MountContext *>(user);
    GstElement *element = gst_rtsp_media_get_element(media);
    auto *f = new Feeder;
    f->video = gst_bin_get_by_name_recurse_up(GST_BIN(element), "vsrc");
    f->audio = ctx->stream.audio ? gst_bin_get_by_name_recurse_up(GST_BIN(element), "asrc") : nullptr;
    gst_object_unref(element);
    for (GstElement *src : {f->video, f->audio}) {
        if (!src)
            continue;
        GstCaps *caps = src == f->video
                            ? gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au")
                            : gst_caps_from_string("audio/x-mulaw,rate=8000,channels=1");
        g_object_set(src, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE,
                     "max-bytes", guint64(16 * 1024 * 1024), nullptr);
        gst_caps_unref(caps);
    }
    g_object_set_data_full(G_OBJECT(media), "devsim-feeder", f, destroyFeeder);
    g_signal_connect(media, "unprepared", G_CALLBACK(onUnprepared), nullptr);
    MediaSource::Options o;
    o.video = ctx->stream.video;
    o.mode = MediaSource::Mode::Live;
    o.audio = ctx->stream.audio;
    o.clock = ctx->clock;
    f->source = std::make_unique<MediaSource>(o, [f](const QByteArray &frame, bool, bool) { f->push(frame); },
                                              nullptr);
    QString error;
    if (!f->source->start(&error)) {
        g_warning("devsim ONVIF: the encoder did not start: %s", qPrintable(error));
        f->source.reset();
    }
}

GstRTSPFilterResult countClient(GstRTSPServer *, GstRTSPClient *, gpointer user)
{
    ++*static_cast<int *>(user);
    return GST_RTSP_FILTER_KEEP;
}

// A viewer behind a pulled cable never closes its connection, and the shared media waits
// for every viewer's TCP link: one that takes nothing held the camera's other viewers
// without pictures until the kernel gave it up, its retransmissions backing off (46 s
// after a 60-s outage). The kernel ends such a link once what was sent on it stays
// unacknowledged this long, or, while nothing is sent, once its keep-alive probes go
// unanswered for about as long.
constexpr int kSilentViewerMs = 10000;

void onClientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer)
{
    GstRTSPConnection *conn = gst_rtsp_client_get_connection(client);
    GSocket *socket = conn ? gst_rtsp_connection_get_read_socket(conn) : nullptr;
    if (!socket)
        return;
    const int fd = g_socket_get_fd(socket);
    const unsigned int userTimeout = kSilentViewerMs;
    const int on = 1, idle = kSilentViewerMs / 2000, interval = 1, probes = kSilentViewerMs / 2000;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

GstRTSPFilterResult removeClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

struct OnvifRtsp::Impl {
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    GstRTSPServer *server = nullptr;
    guint sourceId = 0;
    std::thread thread;
    std::vector<std::unique_ptr<MountContext>> mounts;
    quint16 port = 0;
};

OnvifRtsp::OnvifRtsp() : d(std::make_unique<Impl>()) {}

OnvifRtsp::~OnvifRtsp()
{
    stop();
}

bool OnvifRtsp::start(const Options &options, QString *error)
{
    stop();
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        GError *e = nullptr;
        initialized = gst_init_check(nullptr, nullptr, &e);
        if (e)
            g_error_free(e);
    });
    if (!initialized) {
        *error = "GStreamer cannot be initialised";
        return false;
    }
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    d->server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(d->server, options.address.toLatin1().constData());
    gst_rtsp_server_set_service(d->server, QByteArray::number(options.port).constData());
    if (!options.user.isEmpty()) {
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
        GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
        gst_rtsp_auth_add_digest(auth, options.user.constData(), options.password.constData(), token);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(d->server, auth);
        g_object_unref(auth);
    }
    g_signal_connect(d->server, "client-connected", G_CALLBACK(onClientConnected), nullptr);
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(d->server);
    for (const Stream &s : options.streams) {
        auto ctx = std::make_unique<MountContext>();
        ctx->stream = s;
        ctx->clock = options.clock;
        GstRTSPMediaFactory *f = gst_rtsp_media_factory_new();
        const QByteArray launch =
            s.audio ? "( appsrc name=vsrc ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 "
                      "appsrc name=asrc ! rtppcmupay name=pay1 pt=0 )"
                    : "( appsrc name=vsrc ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
        gst_rtsp_media_factory_set_launch(f, launch.constData());
        gst_rtsp_media_factory_set_shared(f, TRUE);
        if (!options.user.isEmpty())
            gst_rtsp_media_factory_add_role(f, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                            GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        g_signal_connect(f, "media-configure", G_CALLBACK(onConfigure), ctx.get());
        gst_rtsp_mount_points_add_factory(mounts, s.path.constData(), f);
        d->mounts.push_back(std::move(ctx));
    }
    g_object_unref(mounts);
    d->sourceId = gst_rtsp_server_attach(d->server, d->context);
    if (d->sourceId == 0) {
        *error = QString("the RTSP server cannot listen on %1:%2").arg(options.address).arg(options.port);
        stop();
        return false;
    }
    d->port = quint16(gst_rtsp_server_get_bound_port(d->server));
    GMainContext *context = d->context;
    GMainLoop *loop = d->loop;
    d->thread = std::thread([context, loop] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    return true;
}

void OnvifRtsp::stop()
{
    if (!d->server)
        return;
    dropClients();
    if (d->thread.joinable()) {
        // a quit asked before the thread enters the loop would be lost; a source on the
        // loop's own context runs once it does
        GSource *quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop *>(loop));
                return gboolean(G_SOURCE_REMOVE);
            },
            d->loop, nullptr);
        g_source_attach(quit, d->context);
        g_source_unref(quit);
        d->thread.join();
    }
    if (d->sourceId) {
        if (GSource *src = g_main_context_find_source_by_id(d->context, d->sourceId))
            g_source_destroy(src);
        d->sourceId = 0;
    }
    // the media (and their feeders) go with the server's last reference
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(d->server);
    for (const auto &m : d->mounts)
        gst_rtsp_mount_points_remove_factory(mounts, m->stream.path.constData());
    g_object_unref(mounts);
    g_object_unref(d->server);
    d->server = nullptr;
    // a media may still be torn down on the context; run what is pending
    while (g_main_context_iteration(d->context, FALSE)) {
    }
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
    d->loop = nullptr;
    d->context = nullptr;
    d->mounts.clear();
    d->port = 0;
}

quint16 OnvifRtsp::port() const
{
    return d->port;
}

int OnvifRtsp::clients() const
{
    int n = 0;
    if (d->server)
        gst_rtsp_server_client_filter(d->server, countClient, &n);
    return n;
}

void OnvifRtsp::dropClients()
{
    if (d->server)
        gst_rtsp_server_client_filter(d->server, removeClient, nullptr);
}

bool OnvifRtsp::readTiming(const uint8_t *data, int size, qint64 *wallUs, quint32 *number)
{
    for (int i = 0; i + 4 < size; ++i) {
        if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 6))
            continue;
        // unescape the SEI's first bytes: type, size, UUID, 12 bytes of values
        QByteArray rbsp;
        int zeros = 0;
        for (int j = i + 4; j < size && rbsp.size() < 30; ++j) {
            if (zeros >= 2 && data[j] == 3) {
                zeros = 0;
                continue;
            }
            rbsp.append(char(data[j]));
            zeros = data[j] == 0 ? zeros + 1 : 0;
        }
        if (rbsp.size() < 30 || uint8_t(rbsp[0]) != 5 || uint8_t(rbsp[1]) != 28 ||
            std::memcmp(rbsp.constData() + 2, kTimingUuid, 16) != 0)
            continue;
        const auto *v = reinterpret_cast<const uint8_t *>(rbsp.constData() + 18);
        quint64 us = 0;
        for (int k = 0; k < 8; ++k)
            us = (us << 8) | v[k];
        quint32 n = 0;
        for (int k = 8; k < 12; ++k)
            n = (n << 8) | v[k];
        *wallUs = qint64(us);
        *number = n;
        return true;
    }
    return false;
}
