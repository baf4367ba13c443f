#pragma once
// The send queue of a session: one producer (a host send call) and the engine thread
// as consumer, without locks. Contiguous mode keeps units back to back in one area;
// block mode keeps one unit per block in a circle of blocks.

#include <cstddef>
#include <cstdint>

struct mbuf;

namespace zelrtc {

class RingBuffer {
public:
    typedef bool (*KindPredicate)(int kind, void *user);

    RingBuffer(uint32_t blockCount, uint32_t size, uint32_t threshold);
    ~RingBuffer();
    RingBuffer(const RingBuffer &) = delete;
    RingBuffer &operator=(const RingBuffer &) = delete;

    // 0 stored, 1 full, -1 bad input or no storage.
    int Put(const uint8_t *payload, uint32_t length, const char *dataId, int kind, uint8_t flag,
            uint16_t valueA, uint16_t valueB, uint32_t timestamp, const char *streamId,
            uint8_t slice);
    int PutEx(const uint8_t *main, uint32_t mainLength, const char *dataId, int kind,
              uint8_t flag, const uint8_t *first, uint16_t firstLength, const uint8_t *third,
              uint16_t thirdLength, uint32_t timestamp, const char *streamId, uint8_t slice);
    // Hands out the unit at the read position once; 1 when the reader moved on.
    int Get(struct mbuf **buffer, int *kind, uint8_t *flag, uint16_t *valueA,
            uint16_t *valueB, uint32_t *timestamp, char *streamId, char *dataId,
            uint8_t *slice);
    uint64_t GetPendingLength() const;
    bool IsReadPending() const;
    bool IsFull(uint32_t *freeBytes, uint32_t length) const;
    float CurrentCacheLevel() const;
    void Skip(const char *streamId);
    void Skip(KindPredicate predicate, void *user);
    void Reset();
    void MarkTurnAround();
    void Release();

    uint32_t TotalBytes() const { return m_totalBytes; }
    uint32_t Allocated() const { return m_allocated; }
    bool IsBlockMode() const { return m_blockCount != 1; }

    struct Unit;
    struct Block;

private:
    bool allocate();
    bool createBlocks(uint32_t count, uint32_t size);
    // Where a unit of n payload bytes goes (contiguous mode); null when full.
    uint8_t *placeContiguous(uint32_t n, bool *wrapped);
    int store(uint32_t n, const uint8_t *const parts[3], const uint32_t lengths[3],
              const char *dataId, int kind, uint8_t flag, uint16_t valueA, uint16_t valueB,
              uint32_t timestamp, const char *streamId, uint8_t slice);
    Unit *nextUnit(Unit *u) const;   // the unit after u in read order, null at the newest
    template <typename F> void forEachWaiting(F f);

    uint32_t m_blockCount;
    uint32_t m_size;
    uint32_t m_threshold;
    uint32_t m_allocated = 0;
    uint32_t m_totalBytes = 0;
    Block *m_writeBlock = nullptr;
    Block *m_readBlock = nullptr;
    uint8_t *m_start = nullptr;
    uint8_t *m_end = nullptr;
    uint8_t *m_write = nullptr;
    uint8_t *m_read = nullptr;
    // The unit handed out by the last Get: the consumer may still be sending from it,
    // so the producer treats it as the reader's position until the next Get.
    uint8_t *m_hold = nullptr;
    Block *m_holdBlock = nullptr;
};

} // namespace zelrtc
