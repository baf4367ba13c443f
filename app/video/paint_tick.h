#pragma once
// One repaint of the live panes per frame interval. Every repaint of a GL pane makes Qt
// compose the whole window again (the widgets' backing store and every GL pane's texture,
// then a swap of the window), which a software rasteriser pays in full: a pane with a
// new picture asks the tick instead of repainting at once, and the tick repaints every
// waiting pane in one turn of the event loop, so the window is composed once for all.
//
// The tick repaints as soon as every pane that is receiving pictures has a new one (a
// page of synchronous streams is drawn with no wait), else one frame interval after the
// first waiting picture; never twice within half an interval. The interval is the
// shortest pane's frame interval, nine tenths of it, within 10-40 ms.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class QWidget;

class PaintTick : public QObject
{
    Q_OBJECT

public:
    // The application's tick, made on first use (GUI thread); nullptr without an application.
    static PaintTick *instance();
    // GUI thread: the pane holds a new picture; its pictures come every frameIntervalMs
    // (0 or less: not known yet).
    void request(QWidget *pane, int frameIntervalMs);
    // GUI thread: the pane goes away.
    static void forget(QWidget *pane);

    // Repaints of the waiting panes so far (one per composition), for tests and benchmarks.
    quint64 ticks() const { return m_ticks; }
    // The interval in use, ms.
    int intervalMs() const;

    static constexpr int kMinIntervalMs = 10;
    static constexpr int kMaxIntervalMs = 40;

private:
    explicit PaintTick(QObject *parent);
    struct Entry {
        QWidget *pane;
        qint64 lastRequestMs;
        int frameIntervalMs;
        bool pending;
    };
    bool active(const Entry &e, qint64 now) const;
    void arm(bool fireNow);
    void fire();
    qint64 nowMs() const { return m_clock.elapsed(); }

    std::vector<Entry> m_panes;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastFireMs = -1000000;
    qint64 m_firstPendingMs = 0;
    bool m_anyPending = false;
    quint64 m_ticks = 0;
};
