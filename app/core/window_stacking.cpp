#include "window_stacking.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

#ifdef VANTORA_HAVE_XCB
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#endif

namespace WindowStacking {

Layer layerOf(const QWidget *w)
{
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
        return Popup;
    case Qt::Dialog:
    case Qt::Sheet:
        return Dialog;
    case Qt::Tool:
        return PaneTool;
    default:
        return Ordinary;
    }
}

namespace {

class Rule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                restack(w);
        }
        return false;
    }

private:
    static void restack(QWidget *shown)
    {
        const Layer base = layerOf(shown);
        shown->raise();
        QList<QWidget *> above;
        const QWidget *modal = QApplication::activeModalWidget();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != shown && w->isVisible() && !w->isMinimized() && layerOf(w) > base)
                above << w;
        if (above.isEmpty())
            return;
        // in layer order; within the dialogs the modal one last, so it ends on top
        std::stable_sort(above.begin(), above.end(), [modal](const QWidget *a, const QWidget *b) {
            const int la = layerOf(a) * 2 + (a == modal), lb = layerOf(b) * 2 + (b == modal);
            return la < lb;
        });
        for (QWidget *w : above)
            w->raise();
    }
};

} // namespace

void install()
{
    static Rule *rule = nullptr;
    if (rule || !qApp)
        return;
    rule = new Rule(qApp);
    qApp->installEventFilter(rule);
}

bool windowManagerRunning()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (platform != QLatin1String("xcb"))
        return true;
#ifdef VANTORA_HAVE_XCB
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    bool running = false;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
        // the window the root names must name itself: a manager that ended leaves the root's
        // property behind, naming a window that is gone
        auto supportingWindow = [&](xcb_window_t of, xcb_window_t *out) {
            xcb_get_property_reply_t *p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, of, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool found = p && p->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(p) == 4;
            if (found)
                std::memcpy(out, xcb_get_property_value(p), 4);
            std::free(p);
            return found;
        };
        xcb_window_t named = 0, self = 0;
        if (it.rem && atom && atom->atom != XCB_ATOM_NONE)
            running = supportingWindow(it.data->root, &named) && supportingWindow(named, &self) && self == named;
        std::free(atom);
    }
    xcb_disconnect(c);
    return running;
#else
    return true;   // cannot tell: the window manager's own controls are relied on
#endif
}

} // namespace WindowStacking
