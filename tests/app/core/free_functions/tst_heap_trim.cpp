// The allocator's fixed mmap threshold: a large block freed does not move it, so later large
// blocks still get pages of their own. The trim after a burst of stream starts: one trim
// once the burst is quiet, one at least every longest wait while it goes on, and memory
// freed among blocks still in use goes back to the system (the resident size falls) where
// without the trim it stays resident; while healthy, with no stream start at all, too.

#include "heap_stats_log.h"
#include "heap_trim.h"

#include "test_support.h"

#include <QFile>
#include <QTest>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

double residentMb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// 96 MB in blocks below the mmap threshold, written to, then all freed but every 32nd: the
// kept blocks pin the freed ones inside the heap, which free() keeps resident. Returns the
// kept blocks, for the caller to free.
std::vector<void *> freeAmongLiveBlocks()
{
    constexpr int kBlocks = 6144, kBytes = 16 * 1024;
    std::vector<void *> blocks(kBlocks), kept;
    for (void *&b : blocks) {
        b = std::malloc(kBytes);
        std::memset(b, 0x5a, kBytes);
    }
    for (int i = 0; i < kBlocks; ++i)
        if (i % 32 != 31)
            std::free(blocks[i]);
        else
            kept.push_back(blocks[i]);
    return kept;
}


} // namespace

class TstHeapTrim : public QObject
{
    Q_OBJECT

private slots:
    void largeBlocksKeepPagesOfTheirOwnAfterALargerOneIsFreed()
    {
        HeapTrim::fixMmapThreshold();
        // glibc would take the freed 4 MB block's size as its threshold and serve the
        // 1 MB block from an arena, among the rest
        void *big = std::malloc(4 << 20);
        QVERIFY(big);
        std::memset(big, 1, 4 << 20);
        std::free(big);
        const size_t mappedBefore = mallinfo2().hblkhd;
        void *block = std::malloc(1 << 20);
        QVERIFY(block);
        const size_t mappedAfter = mallinfo2().hblkhd;
        std::free(block);
        QVERIFY2(mappedAfter >= mappedBefore + (1 << 20),
                 qPrintable(QString("mapped %1 bytes before, %2 after").arg(mappedBefore).arg(mappedAfter)));
        // below the threshold the arenas serve as before
        void *small = std::malloc(HeapTrim::kMmapThresholdBytes / 2);
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
        std::free(small);
    }

    void threadsShareAFewArenas()
    {
        HeapTrim::capArenas();
        // 24 threads that allocate at once: glibc gives each an arena of its own up to eight
        // a core (16 on two cores)
        constexpr int kThreads = 24;
        std::atomic<int> ready {0};
        std::atomic<bool> go {false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                ++ready;
                while (!go)
                    std::this_thread::yield();
                std::vector<void *> blocks;
                for (int k = 0; k < 2000; ++k)
                    blocks.push_back(std::malloc(size_t(64 + k % 2000)));
                for (void *b : blocks)
                    std::free(b);
            });
        while (ready < kThreads)
            std::this_thread::yield();
        go = true;
        for (std::thread &t : threads)
            t.join();
        const int arenas = HeapStatsLog::arenaCount();
        QVERIFY2(arenas >= 1 && arenas <= HeapTrim::kArenaMax, qPrintable(QString("%1 arenas").arg(arenas)));
    }

    void oneTrimPerQuietBurst()
    {
        HeapTrim trim(300, 5000);
        for (int i = 0; i < 5; ++i) {
            trim.streamStarted();
            QTest::qWait(100);
        }
        QCOMPARE(trim.trims(), 0);   // the burst has not settled yet
        QVERIFY(vantora::test::waitFor([&] { return trim.trims() == 1; }, 3000));
        QTest::qWait(600);
        QCOMPARE(trim.trims(), 1);   // nothing started since: no second trim
    }

    void aBurstThatGoesOnIsTrimmedAnyway()
    {
        // a device retried every 100 ms never lets the burst settle
        HeapTrim trim(300, 800);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2600) {
            trim.streamStarted();
            QTest::qWait(100);
        }
        QVERIFY2(trim.trims() >= 2, qPrintable(QString::number(trim.trims())));
    }

    void freedMemoryAmongLiveBlocksLeavesTheResidentSize()
    {
        const std::vector<void *> kept = freeAmongLiveBlocks();
        const double before = residentMb();
        HeapTrim trim(50, 1000);
        trim.streamStarted();
        QVERIFY(vantora::test::waitFor([&] { return trim.trims() == 1; }, 3000));
        const double after = residentMb();
        for (void *b : kept)
            std::free(b);
        QVERIFY2(before - after > 60, qPrintable(QString("resident %1 MB before the trim, %2 MB after").arg(before).arg(after)));
    }

    void freedMemoryGoesBackWhileHealthy()
    {
        // streams that run steadily start nothing: the trims come on their own beat
        HeapTrim trim(50, 1000, 400);
        const std::vector<void *> kept = freeAmongLiveBlocks();
        const double before = residentMb();
        QVERIFY(vantora::test::waitFor([&] { return trim.trims() == 1; }, 3000));
        const double after = residentMb();
        for (void *b : kept)
            std::free(b);
        QVERIFY2(before - after > 60, qPrintable(QString("resident %1 MB before the trim, %2 MB after").arg(before).arg(after)));
        // and again an interval later, not at once
        QTest::qWait(150);
        QCOMPARE(trim.trims(), 1);
        QVERIFY(vantora::test::waitFor([&] { return trim.trims() == 2; }, 3000));
    }
};

VANTORA_TEST_MAIN_CORE(TstHeapTrim)
#include "tst_heap_trim.moc"
