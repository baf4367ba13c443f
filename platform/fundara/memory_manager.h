#pragma once
// Buffers for log lines, frame planes and read-backs. malloc returns null on failure
// (callers treat it as such); every buffer goes back through free exactly once.
//
// Large blocks (frame planes) that come back are kept in a small bounded free list and
// handed out again for a request of the same size, so a stream that copies every
// picture into a new buffer does not go to the system allocator for each one. Blocks
// are never shared: a kept block belongs to nobody until malloc hands it out again.

#include "t_singleton.h"

#include <QtGlobal>

class MemoryManager : public TSingleton<MemoryManager>
{
    friend class TSingleton<MemoryManager>;

public:
    // Blocks of at least this many bytes are kept for reuse when they come back.
    static constexpr int kPooledMinBytes = 64 * 1024;
    // At most this many blocks, and this many bytes in all, wait in the free list.
    static constexpr int kPooledMaxBlocks = 8;
    static constexpr qint64 kPooledMaxBytes = 64LL * 1024 * 1024;

    // 64-byte aligned block of `bytes` bytes (contents undefined); null when bytes <= 0
    // or out of memory.
    static void *malloc(int bytes);
    // Accepts null. Only for blocks from malloc.
    static void free(void *buffer);

    // Blocks handed out and not yet returned (diagnostics).
    static qint64 outstandingBlocks();
    // Blocks waiting in the free list, and blocks ever taken from the system (diagnostics).
    static int pooledBlocks();
    static qint64 systemAllocations();
    // Gives every kept block back to the system.
    static void releasePooled();

private:
    MemoryManager() = default;
    ~MemoryManager() = default;
};
