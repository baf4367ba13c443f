#include "os_desktop_input.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QX11Info>

#include <algorithm>
#include <atomic>
#include <cstring>

// Xlib's macros (None, KeyPress, Bool, ...) clash with Qt's names: this file is compiled on
// its own and includes them last.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {
std::atomic<bool> g_missingForTest{false};

// The first 32 bytes of an XGE event as xcb hands it on; raw events then carry xcb's
// full_sequence word and the valuator mask.
struct GeHeader
{
    uint8_t responseType;
    uint8_t extension;
    uint16_t sequence;
    uint32_t length;
    uint16_t eventType;
    uint16_t deviceId;
    uint32_t time;
    uint32_t detail;
    uint16_t sourceId;
    uint16_t valuatorsLen;
    uint32_t flags;
    uint32_t pad;
    uint32_t fullSequence;
};
static_assert(sizeof(GeHeader) == 36, "xcb's XGE event layout");
constexpr uint8_t kGenericEvent = 35;
} // namespace

DesktopInputWatcher::DesktopInputWatcher(QObject *parent) : QObject(parent) {}

DesktopInputWatcher::~DesktopInputWatcher() { stop(); }

void DesktopInputWatcher::setExtensionMissingForTest(bool missing) { g_missingForTest = missing; }

bool DesktopInputWatcher::start()
{
    if (m_active)
        return true;
    if (g_missingForTest || !QX11Info::isPlatformX11() || !QX11Info::display())
        return false;
    Display *dpy = QX11Info::display();
    int event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &event, &error))
        return false;
    int major = 2, minor = 2;   // what Qt asks for; a lower request after it may be refused
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2)
        return false;
    if (!select(true))
        return false;
    qApp->installNativeEventFilter(this);
    m_active = true;
    return true;
}

void DesktopInputWatcher::stop()
{
    if (!m_active)
        return;
    m_active = false;
    // after the application has gone (a watcher ended at program exit) so has its X connection
    if (!qApp)
        return;
    qApp->removeNativeEventFilter(this);
    if (QX11Info::isPlatformX11() && QX11Info::display())
        select(false);
}

// Qt keeps XInput selections of its own on the root window for all devices: this adds the
// two raw events to whatever is selected there and later takes only those two away.
bool DesktopInputWatcher::select(bool on)
{
    Display *dpy = QX11Info::display();
    const Window root = DefaultRootWindow(dpy);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    if (XIEventMask *had = XIGetSelectedEvents(dpy, root, &count)) {
        for (int i = 0; i < count; ++i) {
            if (had[i].deviceid == XIAllDevices)
                std::memcpy(bits, had[i].mask, std::min<size_t>(sizeof bits, size_t(had[i].mask_len)));
        }
        XFree(had);
    }
    if (on) {
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawKeyPress);
    } else {
        XIClearMask(bits, XI_RawMotion);
        XIClearMask(bits, XI_RawKeyPress);
    }
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    const bool ok = XISelectEvents(dpy, root, &mask, 1) == Success;
    XFlush(dpy);
    return ok;
}

bool DesktopInputWatcher::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    // Every X event of the program passes here: two byte tests and out for all but ours.
    if (!m_active || eventType != "xcb_generic_event_t")
        return false;
    const auto *ev = static_cast<const GeHeader *>(message);
    if ((ev->responseType & 0x7f) != kGenericEvent || ev->extension != m_xiOpcode)
        return false;
    if (ev->eventType == XI_RawKeyPress) {
        emit keyPressed();
    } else if (ev->eventType == XI_RawMotion) {
        // a wheel turn comes as raw motion of the scroll axes only: a move has x or y
        const auto *mask = reinterpret_cast<const uint32_t *>(ev + 1);
        if (ev->valuatorsLen == 0 || (mask[0] & 0x3u) != 0)
            emit pointerMoved();
    }
    return false;   // never consumed: Qt and the rest of the program see every event
}
