#include "paint_tick.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

QPointer<PaintTick> g_tick;

// A pane whose frame rate is not known yet counts as 25 pictures a second.
constexpr int kDefaultFrameMs = 40;

} // namespace

PaintTick *PaintTick::instance()
{
    if (!g_tick && QCoreApplication::instance())
        g_tick = new PaintTick(QCoreApplication::instance());
    return g_tick;
}

PaintTick::PaintTick(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    // a coarse timer may fire up to 5 % late, and late is latency on every pane
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PaintTick::fire);
}

void PaintTick::request(QWidget *pane, int frameIntervalMs)
{
    const qint64 now = nowMs();
    auto it = std::find_if(m_panes.begin(), m_panes.end(), [pane](const Entry &e) { return e.pane == pane; });
    if (it == m_panes.end()) {
        m_panes.push_back({pane, now, frameIntervalMs, true});
    } else {
        it->lastRequestMs = now;
        it->frameIntervalMs = frameIntervalMs;
        it->pending = true;
    }
    if (!m_anyPending) {
        m_anyPending = true;
        m_firstPendingMs = now;
    }
    arm(true);
}

void PaintTick::forget(QWidget *pane)
{
    if (!g_tick)
        return;
    std::vector<Entry> &panes = g_tick->m_panes;
    panes.erase(std::remove_if(panes.begin(), panes.end(), [pane](const Entry &e) { return e.pane == pane; }),
                panes.end());
    // the pane may have been the last one the others waited for; they are repainted from
    // the timer, never from inside a pane's destructor
    g_tick->arm(false);
}

bool PaintTick::active(const Entry &e, qint64 now) const
{
    // receiving pictures (asked within a few of its frame intervals) and on screen: a
    // hidden pane's repaint draws nothing, so nobody waits for it
    const int frame = e.frameIntervalMs > 0 ? e.frameIntervalMs : kDefaultFrameMs;
    return now - e.lastRequestMs <= std::max(4 * frame, 200) && e.pane->isVisible();
}

int PaintTick::intervalMs() const
{
    const qint64 now = nowMs();
    int shortest = 0;
    for (const Entry &e : m_panes)
        if (e.frameIntervalMs > 0 && active(e, now) && (shortest == 0 || e.frameIntervalMs < shortest))
            shortest = e.frameIntervalMs;
    if (shortest == 0)
        shortest = kDefaultFrameMs;
    // a little under the frame interval: a stream a little faster than its nominal rate,
    // or a late tick, must not leave two pictures in one interval (one would be dropped)
    return std::clamp(shortest * 9 / 10, kMinIntervalMs, kMaxIntervalMs);
}

void PaintTick::arm(bool fireNow)
{
    if (!m_anyPending)
        return;
    const qint64 now = nowMs();
    bool everyone = true;
    for (const Entry &e : m_panes) {
        if (!e.pending && active(e, now)) {
            everyone = false;
            break;
        }
    }
    const int interval = intervalMs();
    qint64 due = everyone ? now : m_firstPendingMs + interval;
    due = std::max(due, m_lastFireMs + interval / 2);
    const int wait = int(std::max<qint64>(0, due - now));
    if (wait == 0 && fireNow) {
        // at once, not on a zero timer: a busy GUI thread would draw a turn later
        m_timer.stop();
        fire();
        return;
    }
    if (!m_timer.isActive() || m_timer.remainingTime() > wait)
        m_timer.start(wait);
}

void PaintTick::fire()
{
    m_lastFireMs = nowMs();
    m_anyPending = false;
    ++m_ticks;
    // update() only marks the pane dirty: the repaints of this turn share one composition
    for (Entry &e : m_panes) {
        if (e.pending) {
            e.pending = false;
            e.pane->update();
        }
    }
}
