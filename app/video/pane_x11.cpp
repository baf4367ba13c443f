#include "pane_x11.h"

#include "log_printf.h"

#include <QByteArray>
#include <QGuiApplication>

#ifdef VANTORA_HAVE_XCB
#include <QX11Info>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#endif

namespace pane_x11 {

#ifdef VANTORA_HAVE_XCB
namespace {

// The extension's requests are written here (they are few and fixed): the libxcb binding
// of the extension is not installed everywhere our other X libraries are.
xcb_extension_t g_shm = {"MIT-SHM", 0};
constexpr uint8_t kQueryVersion = 0, kAttach = 1, kDetach = 2, kPutImage = 3;

struct AttachRequest {
    uint8_t major, minor;
    uint16_t length;
    uint32_t segment, shmid;
    uint8_t readOnly, pad[3];
};
struct DetachRequest {
    uint8_t major, minor;
    uint16_t length;
    uint32_t segment;
};
struct PutImageRequest {
    uint8_t major, minor;
    uint16_t length;
    uint32_t drawable, gc;
    uint16_t totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight;
    int16_t dstX, dstY;
    uint8_t depth, format, sendEvent, pad;
    uint32_t segment, offset;
};
static_assert(sizeof(AttachRequest) == 16 && sizeof(DetachRequest) == 8 && sizeof(PutImageRequest) == 40,
              "MIT-SHM request layouts");

// Qt's connection, taken once on the GUI thread by available(); null until then and
// where pictures are not shown this way
std::atomic<xcb_connection_t *> g_connection{nullptr};

xcb_connection_t *connection()
{
    return g_connection.load(std::memory_order_acquire);
}

template <class Request>
unsigned send(xcb_connection_t *c, uint8_t opcode, Request &request, bool checked, bool hasReply = false)
{
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    const xcb_protocol_request_t what = {2, &g_shm, opcode, uint8_t(hasReply ? 0 : 1)};
    return xcb_send_request(c, checked ? XCB_REQUEST_CHECKED : 0, parts + 2, &what);
}

bool attach(xcb_connection_t *c, uint32_t segment, int shmid)
{
    AttachRequest request{};
    request.segment = segment;
    request.shmid = uint32_t(shmid);
    request.readOnly = 1;
    xcb_generic_error_t *error = xcb_request_check(c, xcb_void_cookie_t{send(c, kAttach, request, true)});
    std::free(error);
    return error == nullptr;
}

// one graphics context per depth, made on the first window of that depth
std::mutex g_gcLock;
uint32_t g_gcs[33] = {};

uint32_t gcFor(xcb_connection_t *c, uint32_t window, int depth)
{
    std::lock_guard<std::mutex> lock(g_gcLock);
    uint32_t &gc = g_gcs[std::clamp(depth, 0, 32)];
    if (!gc) {
        gc = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    return gc;
}

} // namespace

bool available()
{
    static const bool usable = [] {
        if (qgetenv("VANTORA_LIVE_SHM") == "0" || !QX11Info::isPlatformX11() || !QX11Info::connection())
            return false;
        xcb_connection_t *c = QX11Info::connection();
        g_connection.store(c, std::memory_order_release);
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &g_shm);
        if (!ext || !ext->present) {
            g_connection.store(nullptr, std::memory_order_release);
            return false;
        }
        struct {
            uint8_t major, minor;
            uint16_t length;
        } query{};
        void *reply = xcb_wait_for_reply(c, send(c, kQueryVersion, query, true, true), nullptr);
        if (!reply) {
            g_connection.store(nullptr, std::memory_order_release);
            return false;
        }
        std::free(reply);
        // the server must be able to attach our segments (same machine, same IPC namespace)
        Segment probe;
        const bool attached = createSegment(4096, &probe);
        destroySegment(&probe);
        const xcb_setup_t *setup = xcb_get_setup(c);
        const bool lsbFirst = setup && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        logPrintf(3, "pane_x11: MIT-SHM %s", attached && lsbFirst ? "used for live panes" : "not usable");
        if (!(attached && lsbFirst))
            g_connection.store(nullptr, std::memory_order_release);
        return attached && lsbFirst;
    }();
    return usable;
}

bool windowTakesRgb32(uint32_t window, int *depth)
{
    if (!available() || !window)
        return false;
    xcb_connection_t *c = connection();
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool ok = false;
    if (attributes && geometry) {
        const xcb_visualid_t visual = attributes->visual;
        const int d = geometry->depth;
        *depth = d;
        // 32 bits a pixel at this depth, and a true-colour visual with red, green, blue in bytes 2, 1, 0
        bool bits32 = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
            if (f.data->depth == d)
                bits32 = f.data->bits_per_pixel == 32;
        bool masks = false;
        for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
            for (xcb_depth_iterator_t di = xcb_screen_allowed_depths_iterator(s.data); di.rem; xcb_depth_next(&di))
                for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(di.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == visual)
                        masks = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000
                            && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        ok = bits32 && masks && (d == 24 || d == 32);
    }
    std::free(attributes);
    std::free(geometry);
    return ok;
}

bool createSegment(size_t bytes, Segment *s)
{
    *s = Segment();
    xcb_connection_t *c = connection();
    if (!c || bytes == 0)
        return false;
    const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmid < 0)
        return false;
    void *memory = shmat(shmid, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t id = xcb_generate_id(c);
    const bool attached = attach(c, id, shmid);
    // gone once both sides let go of it, also if this process ends without a word
    shmctl(shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(memory);
        return false;
    }
    s->id = id;
    s->memory = static_cast<uint8_t *>(memory);
    s->bytes = bytes;
    return true;
}

void destroySegment(Segment *s)
{
    if (s->id && connection()) {
        // the server finishes the puts before it, and lets go of its own mapping then
        DetachRequest request{};
        request.segment = s->id;
        send(connection(), kDetach, request, false);
        xcb_flush(connection());
    }
    if (s->memory)
        shmdt(s->memory);
    *s = Segment();
}

unsigned put(uint32_t window, int depth, const Segment *segment, const uint8_t *memory, int stride, int width,
             int height)
{
    xcb_connection_t *c = connection();
    if (!c || !window || width <= 0 || height <= 0 || stride < width * 4)
        return 0;
    const uint32_t gc = gcFor(c, window, depth);
    if (segment && segment->id && memory >= segment->memory
        && memory + size_t(stride) * size_t(height) <= segment->memory + segment->bytes) {
        PutImageRequest request{};
        request.drawable = window;
        request.gc = gc;
        const size_t offset = size_t(memory - segment->memory);
        request.totalWidth = uint16_t(std::min(stride / 4, 65535));
        request.totalHeight = uint16_t(std::min<size_t>((segment->bytes - offset) / size_t(stride), 65535));
        request.srcWidth = uint16_t(width);
        request.srcHeight = uint16_t(height);
        request.depth = uint8_t(depth);
        request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
        request.segment = segment->id;
        request.offset = uint32_t(offset);
        send(c, kPutImage, request, false);
    } else {
        // over the socket, in strips a request can carry; whole rows of the stride (the
        // window cuts what lies past its width)
        const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
        const int rows = std::max(1, int(maxBytes / size_t(stride)));
        for (int y = 0; y < height; y += rows) {
            const int n = std::min(rows, height - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(stride / 4), uint16_t(n), 0, int16_t(y), 0,
                          uint8_t(depth), uint32_t(size_t(stride) * size_t(n)), memory + size_t(y) * size_t(stride));
        }
    }
    // answered once the server has carried out the put before it
    const unsigned ticket = xcb_get_input_focus(c).sequence;
    xcb_flush(c);
    return ticket;
}

void waitForPut(unsigned ticket)
{
    if (!ticket || !connection())
        return;
    std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus_cookie_t{ticket}, nullptr));
}

bool putDone(unsigned ticket)
{
    if (!ticket || !connection())
        return true;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    const bool done = xcb_poll_for_reply(connection(), ticket, &reply, &error) != 0;
    std::free(reply);
    std::free(error);
    return done;
}

void forgetPut(unsigned ticket)
{
    if (ticket && connection())
        xcb_discard_reply(connection(), ticket);
}

#else

bool available() { return false; }
bool windowTakesRgb32(uint32_t, int *) { return false; }
bool createSegment(size_t, Segment *s)
{
    *s = Segment();
    return false;
}
void destroySegment(Segment *s) { *s = Segment(); }
unsigned put(uint32_t, int, const Segment *, const uint8_t *, int, int, int) { return 0; }
void waitForPut(unsigned) {}
bool putDone(unsigned) { return true; }
void forgetPut(unsigned) {}

#endif

} // namespace pane_x11
