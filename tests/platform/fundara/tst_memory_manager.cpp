// The memory manager's free list: large blocks come back for requests of their size,
// the list stays bounded in blocks and bytes, small blocks go straight back, and
// concurrent users never get the same block.

#include "memory_manager.h"
#include "test_support.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

class TestMemoryManager : public QObject
{
    Q_OBJECT

    static bool aligned(void *p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

private slots:
    void init() { MemoryManager::releasePooled(); }

    // A 1080p planar copy, freed and asked for again, is the same block.
    void sameSizeIsReused()
    {
        const int size = 1920 * 1080 * 3 / 2;
        const qint64 outstanding = MemoryManager::outstandingBlocks();
        void *a = MemoryManager::malloc(size);
        QVERIFY(a && aligned(a));
        memset(a, 0xab, size_t(size));   // the whole block is usable
        const qint64 system = MemoryManager::systemAllocations();
        MemoryManager::free(a);
        QCOMPARE(MemoryManager::outstandingBlocks(), outstanding);
        QCOMPARE(MemoryManager::pooledBlocks(), 1);
        for (int i = 0; i < 100; ++i) {
            void *b = MemoryManager::malloc(size);
            QCOMPARE(b, a);
            MemoryManager::free(b);
        }
        QCOMPARE(MemoryManager::systemAllocations(), system);

        // another size never gets that block
        void *c = MemoryManager::malloc(size + 64);
        QVERIFY(c != a);
        QCOMPARE(MemoryManager::systemAllocations(), system + 1);
        MemoryManager::free(c);
    }

    void smallBlocksAreNotKept()
    {
        void *p = MemoryManager::malloc(MemoryManager::kPooledMinBytes - 1);
        QVERIFY(p && aligned(p));
        MemoryManager::free(p);
        QCOMPARE(MemoryManager::pooledBlocks(), 0);
        QVERIFY(!MemoryManager::malloc(0));
        QVERIFY(!MemoryManager::malloc(-5));
        MemoryManager::free(nullptr);
    }

    // Bounded in count and in bytes; the oldest blocks leave first.
    void listIsBounded()
    {
        std::vector<void *> blocks;
        for (int i = 0; i < 12; ++i)
            blocks.push_back(MemoryManager::malloc(100000 + i * 64));
        for (void *b : blocks)
            MemoryManager::free(b);
        QCOMPARE(MemoryManager::pooledBlocks(), MemoryManager::kPooledMaxBlocks);
        const qint64 system = MemoryManager::systemAllocations();
        void *oldest = MemoryManager::malloc(100000);   // evicted: a new block
        QCOMPARE(MemoryManager::systemAllocations(), system + 1);
        void *newest = MemoryManager::malloc(100000 + 11 * 64);   // still kept
        QCOMPARE(newest, blocks.back());
        QCOMPARE(MemoryManager::systemAllocations(), system + 1);
        MemoryManager::free(oldest);
        MemoryManager::free(newest);

        MemoryManager::releasePooled();
        const int big = 20 * 1024 * 1024;
        std::vector<void *> large;
        for (int i = 0; i < 4; ++i)
            large.push_back(MemoryManager::malloc(big));
        for (void *b : large)
            MemoryManager::free(b);
        QCOMPARE(MemoryManager::pooledBlocks(), int(MemoryManager::kPooledMaxBytes / big));
    }

    // Threads that take and give back blocks of one size never hold the same block.
    void concurrentUsersOwnTheirBlocks()
    {
        const int size = 256 * 1024;
        std::atomic<bool> clash{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    auto *p = static_cast<uint8_t *>(MemoryManager::malloc(size));
                    p[0] = uint8_t(t);
                    p[size - 1] = uint8_t(t);
                    std::this_thread::yield();
                    if (p[0] != t || p[size - 1] != t)
                        clash = true;
                    MemoryManager::free(p);
                }
            });
        for (auto &th : threads)
            th.join();
        QVERIFY(!clash);
        QVERIFY(MemoryManager::pooledBlocks() <= 4);
    }
};

VANTORA_TEST_MAIN_CORE(TestMemoryManager)
#include "tst_memory_manager.moc"
