#pragma once
// Gives the allocator's free pages back to the system once a burst of stream starts has
// settled, as after an outage when every device comes back at once. The streams that
// ended freed their decoders, file writers and buffers on many threads; the allocator
// keeps that memory resident in its arenas, spread among what is still in use, so the
// program's resident size rose with each outage while the heap in use stayed flat.
// malloc_trim returns the whole free pages among it. While streams run steadily a trim
// comes every minute too: each frame, fragment and growing file the panes and recordings go
// through leaves free pages among the blocks in use, and with a trim only every five
// minutes they were resident long enough to lift the resident size some 2.5 MB in an hour
// of a healthy run with the heap in use flat. The trim runs on a pool thread: with a few
// arenas it takes milliseconds.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>

class HeapTrim : public QObject
{
    Q_OBJECT
public:
    // Quiet time after the last start before the trim, and the longest a trim waits for
    // a burst that goes on (a device retried every few seconds for hours).
    static constexpr int kSettleMs = 15000;
    static constexpr int kLongestWaitMs = 120000;
    // The longest time without a trim, bursts or none.
    static constexpr int kHealthyIntervalMs = 60 * 1000;

    // Blocks of at least this size always get pages of their own from the system and give
    // them back when freed.
    static constexpr int kMmapThresholdBytes = 256 * 1024;
    // Fixes the allocator's mmap threshold (call once, first thing in main). glibc raises it
    // to the size of every large block freed (up to 32 MB), so after the first decoded
    // picture or file buffer was freed, all later ones came from the arenas, where the
    // different sizes of each outage's new decoders, writers and buffers left holes and
    // the arenas grew a few MB with every outage.
    static void fixMmapThreshold();

    // Arenas the allocator may make at most (call once, first thing in main, before any
    // thread). glibc makes one for nearly every thread that allocates (up to eight a core:
    // some 85 with seven recording panes), and a block freed into one arena serves only the
    // threads of that arena, so each kept free holes of its own: 14 MB free among 100 MB
    // of arenas, where four arenas hold 3 MB free among 91 MB, and the resident size rose
    // while the heap in use stayed flat.
    static constexpr int kArenaMax = 4;
    static void capArenas();

    static HeapTrim *instance();
    // The beat of trims starts here: create it on the GUI thread once the application exists.
    explicit HeapTrim(int settleMs = kSettleMs, int longestWaitMs = kLongestWaitMs,
                      int healthyIntervalMs = kHealthyIntervalMs, QObject *parent = nullptr);
    ~HeapTrim() override;

    // A stream started (a pane's first start, a retry, a return after an outage). GUI thread.
    void streamStarted();
    // Trims done so far (diagnostics, tests).
    int trims() const { return m_trims.load(); }

private:
    void trim();

    const int m_settleMs;
    const int m_longestWaitMs;
    const int m_healthyIntervalMs;
    QTimer m_timer;
    QTimer m_healthy;               // the next trim if no burst comes first
    QElapsedTimer m_burst;          // since the first start of the burst the timer waits out
    std::atomic<bool> m_trimming {false};
    std::atomic<int> m_trims {0};
};
