#include "d3d9_window.h"

#include "d3d9_registry.h"
#include "d3d9_test_hooks.h"

#include <QEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <unordered_map>

namespace {

// Lives on the widget's thread: follows its size and carries the repaints Present posts.
class WindowWatch : public QObject
{
    Q_OBJECT
public:
    WindowWatch(QWidget *widget, HWND handle) : m_widget(widget), m_handle(handle) {}

    Q_INVOKABLE void requestPaint()
    {
        if (m_widget)
            m_widget->update();
    }

    QWidget *widget() const { return m_widget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    HWND m_handle;
};

struct Entry {
    WindowWatch *watch = nullptr;
    QSize size;
    QImage presented;
    bool inFlight = false;   // a repaint is on its way
    d3d9::WindowSwitches switches;
    int devices = 0;
    int presents = 0;
};

QMutex g_mutex;
std::unordered_map<HWND, Entry> g_windows;   // guarded by g_mutex

bool WindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Resize) {
        const QSize size = m_widget->size();
        QMutexLocker lock(&g_mutex);
        auto it = g_windows.find(m_handle);
        if (it != g_windows.end())
            it->second.size = size;
    }
    return false;
}

template <typename F>
auto withEntry(HWND window, F f) -> decltype(f(std::declval<Entry &>()))
{
    QMutexLocker lock(&g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return decltype(f(std::declval<Entry &>()))();
    return f(it->second);
}

void unregisterWatch(HWND window, WindowWatch *only);

} // namespace

HWND d3d9RegisterWindow(QWidget *widget)
{
    if (!widget)
        return 0;
    const HWND handle = HWND(widget->winId());
    WindowWatch *stale = nullptr;
    {
        QMutexLocker lock(&g_mutex);
        auto it = g_windows.find(handle);
        if (it != g_windows.end()) {
            if (it->second.watch->widget() == widget)
                return handle;
            // The id named another widget's native window, which has gone since: its
            // entry must not take this widget's pictures.
            stale = it->second.watch;
            g_windows.erase(it);
        }
        Entry &e = g_windows[handle];
        e.size = widget->size();
        e.watch = new WindowWatch(widget, handle);
    }
    if (stale)
        stale->deleteLater();
    WindowWatch *watch = withEntry(handle, [](Entry &e) { return e.watch; });
    widget->installEventFilter(watch);
    // The handle stops naming a window before the widget is gone.
    QObject::connect(widget, &QObject::destroyed, watch, [handle, watch] { unregisterWatch(handle, watch); },
                     Qt::DirectConnection);
    return handle;
}

namespace {

// Drops the window's entry if it is still the one of that watch.
void unregisterWatch(HWND window, WindowWatch *only)
{
    WindowWatch *watch = nullptr;
    {
        QMutexLocker lock(&g_mutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end() || it->second.watch != only)
            return;
        watch = it->second.watch;
        g_windows.erase(it);
    }
    // No Present posts to it any more: the entry is gone. Posted repaints die with it.
    watch->deleteLater();
}

} // namespace

void d3d9UnregisterWindow(QWidget *widget)
{
    if (!widget)
        return;
    HWND handle = 0;
    WindowWatch *watch = nullptr;
    {
        QMutexLocker lock(&g_mutex);
        for (const auto &[h, e] : g_windows)
            if (e.watch->widget() == widget) {
                handle = h;
                watch = e.watch;
                break;
            }
    }
    if (watch)
        unregisterWatch(handle, watch);
}

BOOL IsWindow(HWND window)
{
    if (!window)
        return FALSE;
    QMutexLocker lock(&g_mutex);
    return g_windows.count(window) ? TRUE : FALSE;
}

bool d3d9PaintWindow(HWND window, QPainter *painter)
{
    QImage picture;
    {
        QMutexLocker lock(&g_mutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        Entry &e = it->second;
        e.inFlight = false;
        // A shared handle: drawn outside the lock. A present meanwhile gets this picture
        // back still shared and composes into a new one instead.
        picture = e.presented;
    }
    if (picture.isNull())
        return false;
    if (painter)
        painter->drawImage(0, 0, picture);
    return true;
}

QImage d3d9PresentedImage(HWND window)
{
    return withEntry(window, [](Entry &e) { return e.presented.copy(); });
}

namespace d3d9 {

bool windowSize(HWND window, QSize *size)
{
    return withEntry(window, [size](Entry &e) {
        *size = e.size;
        return true;
    });
}

bool windowSwitches(HWND window, WindowSwitches *switches)
{
    return withEntry(window, [switches](Entry &e) {
        *switches = e.switches;
        return true;
    });
}

void countDevice(HWND window)
{
    withEntry(window, [](Entry &e) { ++e.devices; });
}

bool publish(HWND window, QImage *picture)
{
    return withEntry(window, [picture](Entry &e) {
        e.presented.swap(*picture);
        ++e.presents;
        if (!e.inFlight) {
            e.inFlight = true;
            QMetaObject::invokeMethod(e.watch, "requestPaint", Qt::QueuedConnection);
        }
        return true;
    });
}

} // namespace d3d9

void d3d9TestSetLockFailing(HWND window, bool failing)
{
    withEntry(window, [failing](Entry &e) { e.switches.lockFailing = failing; });
}

void d3d9TestSetPresentResult(HWND window, HRESULT result)
{
    withEntry(window, [result](Entry &e) { e.switches.presentResult = result; });
}

void d3d9TestSetCooperativeLevel(HWND window, HRESULT result)
{
    withEntry(window, [result](Entry &e) { e.switches.cooperativeLevel = result; });
}

int d3d9TestDevicesCreated(HWND window)
{
    return withEntry(window, [](Entry &e) { return e.devices; });
}

int d3d9TestPresents(HWND window)
{
    return withEntry(window, [](Entry &e) { return e.presents; });
}

#include "d3d9_window.moc"
