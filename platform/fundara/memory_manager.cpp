#include "memory_manager.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<qint64> g_outstanding{0};
constexpr std::size_t kAlignment = 64;   // whole cache lines for frame planes
}

void *MemoryManager::malloc(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    void *block = nullptr;
    if (::posix_memalign(&block, kAlignment, static_cast<std::size_t>(bytes)) != 0)
        return nullptr;
    g_outstanding.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void MemoryManager::free(void *buffer)
{
    if (!buffer)
        return;
    g_outstanding.fetch_sub(1, std::memory_order_relaxed);
    ::free(buffer);
}

qint64 MemoryManager::outstandingBlocks()
{
    return g_outstanding.load(std::memory_order_relaxed);
}
