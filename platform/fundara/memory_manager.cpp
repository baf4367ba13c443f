#include "memory_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

constexpr std::size_t kAlignment = 64;   // whole cache lines for frame planes
// The block's size is kept in front of it; the header is one alignment unit long so
// the caller's part stays aligned.
constexpr std::size_t kHeader = kAlignment;

std::atomic<qint64> g_outstanding{0};
std::atomic<qint64> g_systemAllocations{0};

struct FreeList {
    std::mutex mutex;
    std::deque<void *> blocks;   // oldest first; the caller's pointers
    qint64 bytes = 0;
};

// Never destroyed: blocks may come back from other statics during process exit.
FreeList &freeList()
{
    static FreeList *list = new FreeList;
    return *list;
}

inline std::int64_t &sizeOf(void *userBlock)
{
    return *reinterpret_cast<std::int64_t *>(static_cast<char *>(userBlock) - kHeader);
}

void systemFree(void *userBlock)
{
    ::free(static_cast<char *>(userBlock) - kHeader);
}

} // namespace

void *MemoryManager::malloc(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    if (bytes >= kPooledMinBytes) {
        FreeList &list = freeList();
        std::lock_guard<std::mutex> lock(list.mutex);
        for (auto it = list.blocks.begin(); it != list.blocks.end(); ++it) {
            if (sizeOf(*it) == bytes) {
                void *block = *it;
                list.blocks.erase(it);
                list.bytes -= bytes;
                g_outstanding.fetch_add(1, std::memory_order_relaxed);
                return block;
            }
        }
    }
    void *raw = nullptr;
    if (::posix_memalign(&raw, kAlignment, kHeader + static_cast<std::size_t>(bytes)) != 0)
        return nullptr;
    void *block = static_cast<char *>(raw) + kHeader;
    sizeOf(block) = bytes;
    g_outstanding.fetch_add(1, std::memory_order_relaxed);
    g_systemAllocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void MemoryManager::free(void *buffer)
{
    if (!buffer)
        return;
    g_outstanding.fetch_sub(1, std::memory_order_relaxed);
    const std::int64_t bytes = sizeOf(buffer);
    if (bytes < kPooledMinBytes || bytes > kPooledMaxBytes) {
        systemFree(buffer);
        return;
    }
    std::deque<void *> evicted;
    {
        FreeList &list = freeList();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.blocks.push_back(buffer);
        list.bytes += bytes;
        // The oldest blocks go first: after a size change they are the ones nobody asks for.
        while (int(list.blocks.size()) > kPooledMaxBlocks || list.bytes > kPooledMaxBytes) {
            void *old = list.blocks.front();
            list.blocks.pop_front();
            list.bytes -= sizeOf(old);
            evicted.push_back(old);
        }
    }
    for (void *old : evicted)
        systemFree(old);
}

qint64 MemoryManager::outstandingBlocks()
{
    return g_outstanding.load(std::memory_order_relaxed);
}

int MemoryManager::pooledBlocks()
{
    FreeList &list = freeList();
    std::lock_guard<std::mutex> lock(list.mutex);
    return int(list.blocks.size());
}

qint64 MemoryManager::systemAllocations()
{
    return g_systemAllocations.load(std::memory_order_relaxed);
}

void MemoryManager::releasePooled()
{
    std::deque<void *> all;
    {
        FreeList &list = freeList();
        std::lock_guard<std::mutex> lock(list.mutex);
        all.swap(list.blocks);
        list.bytes = 0;
    }
    for (void *block : all)
        systemFree(block);
}
