#pragma once
// Buffers for log lines, frame planes and read-backs. malloc returns null on failure
// (callers treat it as such); every buffer goes back through free exactly once.

#include "t_singleton.h"

#include <QtGlobal>

class MemoryManager : public TSingleton<MemoryManager>
{
    friend class TSingleton<MemoryManager>;

public:
    // 64-byte aligned block of `bytes` bytes; null when bytes <= 0 or out of memory.
    static void *malloc(int bytes);
    // Accepts null.
    static void free(void *buffer);

    // Blocks handed out and not yet returned (diagnostics).
    static qint64 outstandingBlocks();

private:
    MemoryManager() = default;
    ~MemoryManager() = default;
};
