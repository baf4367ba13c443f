#pragma once
// The links of a devsim server whose peer has gone silent. A peer behind a pulled cable
// never closes its end, and a server that waits for the close keeps the link, its buffers
// and its session for ever (a long test's devsim grew with every silent outage). Each
// server notes what it hears from a link; a link silent past the limit (three of its
// peer's heartbeats, from the server's settings) is handed back to the server to end.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class SilentLinks : public QObject {
public:
    explicit SilentLinks(QObject *parent = nullptr);

    // The limit for links whose peers send something every heartbeatMs: three missed
    // heartbeats and the second the client's timer may add to each.
    static int limitFor(int heartbeatMs) { return 3 * heartbeatMs + 1000; }

    // 0 or less: links are never ended. endLink ends one link (and calls forget for it).
    void start(int limitMs, std::function<void(void *link)> endLink);
    void stop();
    int limitMs() const { return m_limitMs; }

    // something came from the link (its accept counts too)
    void heard(const void *link);
    // the link ended
    void forget(const void *link);
    int size() const { return m_heard.size(); }

private:
    void sweep();

    int m_limitMs = 0;
    std::function<void(void *)> m_end;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QHash<const void *, qint64> m_heard;   // link -> m_clock's ms when last heard
};
