#include "ring_buffer.h"

#include "re_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelrtc {

// One unit: 120 bytes in contiguous mode, followed by its payload. The four buffer
// fields form a libre mbuf that Get hands out.
struct RingBuffer::Unit {
    int32_t kind;
    uint8_t flag;
    uint8_t pad0;
    uint16_t valueA;
    uint16_t valueB;
    uint16_t pad1;
    uint32_t timestamp;
    char streamId[36];
    char dataId[24];
    uint32_t pad2;
    struct mbuf mb;
    uint8_t taken;
    uint8_t valid;
    uint8_t slice;
    uint8_t pad3[5];
};

struct RingBuffer::Block {
    Unit unit;
    Block *prev;
    Block *next;
};

static_assert(sizeof(RingBuffer::Unit) == 120, "a unit header is 120 bytes");
static_assert(sizeof(RingBuffer::Block) == 136, "a block is 136 bytes");

namespace {

constexpr uint32_t kHeader = 120;
// Units sit on 8-byte boundaries; the area carries this many spare zero bytes past its
// end, so a header read just behind the newest unit never leaves the allocation.
constexpr uint32_t kSlack = 128;

inline uint64_t stride(uint64_t n)
{
    return kHeader + ((n + 7) & ~uint64_t(7));
}

template <typename T> inline T *loadAcquire(T *const *p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
template <typename T> inline void storeRelease(T **p, T *v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}
inline uint8_t validOf(const RingBuffer::Unit *u)
{
    return __atomic_load_n(&u->valid, __ATOMIC_ACQUIRE);
}
inline void setValid(RingBuffer::Unit *u, uint8_t v)
{
    __atomic_store_n(&u->valid, v, __ATOMIC_RELEASE);
}

void copyText(char *dst, size_t cap, const char *src)
{
    size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = 0;
}

} // namespace

RingBuffer::RingBuffer(uint32_t blockCount, uint32_t size, uint32_t threshold)
    : m_blockCount(blockCount), m_size(size), m_threshold(threshold)
{
}

RingBuffer::~RingBuffer()
{
    Release();
}

bool RingBuffer::createBlocks(uint32_t count, uint32_t size)
{
    Block *first = nullptr;
    Block *last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Block *b = static_cast<Block *>(calloc(1, sizeof(Block)));
        uint8_t *buf = size ? static_cast<uint8_t *>(malloc(size)) : nullptr;
        if (!b || (size && !buf)) {
            free(b);
            free(buf);
            break;
        }
        b->unit.mb.buf = buf;
        b->unit.mb.size = size;
        b->unit.taken = 1;
        b->unit.valid = 0;
        m_totalBytes += size + sizeof(Block);
        if (!first)
            first = b;
        else {
            last->next = b;
            b->prev = last;
        }
        last = b;
        ++m_allocated;
    }
    if (!first)
        return false;
    if (!m_writeBlock) {
        last->next = first;
        first->prev = last;
        storeRelease(&m_writeBlock, first);
    } else {
        Block *after = m_writeBlock->next;
        m_writeBlock->next = first;
        first->prev = m_writeBlock;
        last->next = after;
        after->prev = last;
    }
    return true;
}

bool RingBuffer::allocate()
{
    if (m_allocated)
        return true;
    if (IsBlockMode())
        return createBlocks(m_blockCount, m_size);
    uint8_t *area = m_size ? static_cast<uint8_t *>(calloc(1, (size_t)m_size + kSlack)) : nullptr;
    if (!area) {
        fprintf(stderr, "Ringbuffer out of memory: %u\n", m_size);
        m_blockCount = 10;
        m_size = 1024;
        return createBlocks(m_blockCount, m_size);
    }
    m_start = area;
    m_end = area + m_size - 1;
    m_totalBytes = m_size;
    // The engine thread may already read the cursors (m_read stays null until the first
    // unit is committed): publish them atomically.
    storeRelease(&m_write, area);
    m_allocated = 1;
    return true;
}

uint8_t *RingBuffer::placeContiguous(uint32_t n, bool *wrapped)
{
    uint8_t *const S = m_start;
    uint8_t *const E = m_end;
    uint8_t *const W = m_write;
    uint8_t *const hold = loadAcquire(&m_hold);
    uint8_t *const R = hold ? hold : loadAcquire(&m_read);
    const uint64_t U = stride(n);
    *wrapped = false;
    if ((!R || R < W) && (uint64_t)(E - W) >= (uint64_t)n + 240)
        return W;
    if (!R || R == W)
        return nullptr;
    if (W < R)
        return (uint64_t)(R - W) > U ? W : nullptr;
    if ((uint64_t)(R - S) <= U)
        return nullptr;
    *wrapped = true;
    return S;
}

int RingBuffer::store(uint32_t n, const uint8_t *const parts[3], const uint32_t lengths[3],
                      const char *dataId, int kind, uint8_t flag, uint16_t valueA,
                      uint16_t valueB, uint32_t timestamp, const char *streamId, uint8_t slice)
{
    if (!allocate())
        return -1;
    Unit *u;
    if (IsBlockMode()) {
        Block *B = m_writeBlock;
        Block *R = loadAcquire(&m_readBlock);
        if (R == B->next || loadAcquire(&m_holdBlock) == B->next)
            return 1;
        if (B->unit.mb.size < n || B->unit.mb.size - n > m_threshold) {
            uint8_t *buf = static_cast<uint8_t *>(malloc(n));
            if (!buf)
                return -1;
            free(B->unit.mb.buf);
            m_totalBytes = m_totalBytes - (uint32_t)B->unit.mb.size + n;
            B->unit.mb.buf = buf;
            B->unit.mb.size = n;
        }
        u = &B->unit;
        uint8_t *dst = u->mb.buf;
        for (int i = 0; i < 3; ++i) {
            if (parts[i] && lengths[i]) {
                memcpy(dst, parts[i], lengths[i]);
                dst += lengths[i];
            }
        }
    } else {
        bool wrapped = false;
        uint8_t *at = placeContiguous(n, &wrapped);
        if (!at)
            return 1;
        if (wrapped)
            MarkTurnAround();
        u = reinterpret_cast<Unit *>(at);
        memset(u, 0, kHeader);
        u->mb.buf = at + kHeader;
        u->mb.size = n;
        uint8_t *dst = u->mb.buf;
        for (int i = 0; i < 3; ++i) {
            if (parts[i] && lengths[i]) {
                memcpy(dst, parts[i], lengths[i]);
                dst += lengths[i];
            }
        }
    }
    u->kind = kind;
    u->flag = flag;
    u->valueA = valueA;
    u->valueB = valueB;
    u->timestamp = timestamp;
    copyText(u->streamId, sizeof(u->streamId), streamId);
    copyText(u->dataId, sizeof(u->dataId), dataId);
    u->mb.pos = 0;
    u->mb.end = n;
    u->slice = slice;
    u->taken = 0;
    setValid(u, 1);

    if (IsBlockMode()) {
        Block *B = m_writeBlock;
        storeRelease(&m_writeBlock, B->next);
        if (!loadAcquire(&m_readBlock))
            storeRelease(&m_readBlock, B);
    } else {
        uint8_t *at = reinterpret_cast<uint8_t *>(u);
        storeRelease(&m_write, at + stride(n));
        if (!loadAcquire(&m_read))
            storeRelease(&m_read, at);
    }
    return 0;
}

int RingBuffer::Put(const uint8_t *payload, uint32_t length, const char *dataId, int kind,
                    uint8_t flag, uint16_t valueA, uint16_t valueB, uint32_t timestamp,
                    const char *streamId, uint8_t slice)
{
    if (!payload || length == 0)
        return -1;
    const uint8_t *parts[3] = {nullptr, payload, nullptr};
    const uint32_t lengths[3] = {0, length, 0};
    return store(length, parts, lengths, dataId, kind, flag, valueA, valueB, timestamp,
                 streamId, slice);
}

int RingBuffer::PutEx(const uint8_t *main, uint32_t mainLength, const char *dataId, int kind,
                      uint8_t flag, const uint8_t *first, uint16_t firstLength,
                      const uint8_t *third, uint16_t thirdLength, uint32_t timestamp,
                      const char *streamId, uint8_t slice)
{
    const uint8_t *parts[3] = {first, main, third};
    uint32_t lengths[3] = {firstLength, mainLength, thirdLength};
    uint64_t n = 0;
    for (int i = 0; i < 3; ++i) {
        if (!parts[i] || !lengths[i]) {
            parts[i] = nullptr;
            lengths[i] = 0;
        }
        n += lengths[i];
    }
    if (n == 0 || n > UINT32_MAX)
        return -1;
    return store((uint32_t)n, parts, lengths, dataId, kind, flag, (uint16_t)lengths[0],
                 (uint16_t)lengths[2], timestamp, streamId, slice);
}

RingBuffer::Unit *RingBuffer::nextUnit(Unit *u) const
{
    if (IsBlockMode()) {
        Block *b = reinterpret_cast<Block *>(u);
        Block *W = loadAcquire(&m_writeBlock);
        return (b->next != W && validOf(&b->next->unit)) ? &b->next->unit : nullptr;
    }
    uint8_t *const R = reinterpret_cast<uint8_t *>(u);
    uint8_t *const W = loadAcquire(&m_write);
    uint8_t *const next = R + stride(u->mb.size);
    if (R < W)
        return next < W ? reinterpret_cast<Unit *>(next) : nullptr;
    if (R > W) {
        if (next + kHeader <= m_end + 1 + kSlack && validOf(reinterpret_cast<Unit *>(next)))
            return reinterpret_cast<Unit *>(next);
        if (m_start < W)
            return reinterpret_cast<Unit *>(m_start);
    }
    return nullptr;
}

int RingBuffer::Get(struct mbuf **buffer, int *kind, uint8_t *flag, uint16_t *valueA,
                    uint16_t *valueB, uint32_t *timestamp, char *streamId, char *dataId,
                    uint8_t *slice)
{
    // The unit handed out by the previous call is done with.
    storeRelease(&m_hold, (uint8_t *)nullptr);
    storeRelease(&m_holdBlock, (Block *)nullptr);
    Unit *u = IsBlockMode() ? reinterpret_cast<Unit *>(loadAcquire(&m_readBlock))
                            : reinterpret_cast<Unit *>(loadAcquire(&m_read));
    if (!u || !validOf(u))
        return 0;
    if (!u->taken) {
        u->taken = 1;
        if (IsBlockMode())
            storeRelease(&m_holdBlock, reinterpret_cast<Block *>(u));
        else
            storeRelease(&m_hold, reinterpret_cast<uint8_t *>(u));
        if (buffer)
            *buffer = &u->mb;
        if (kind)
            *kind = u->kind;
        if (flag)
            *flag = u->flag;
        if (valueA)
            *valueA = u->valueA;
        if (valueB)
            *valueB = u->valueB;
        if (timestamp)
            *timestamp = u->timestamp;
        if (streamId)
            memcpy(streamId, u->streamId, sizeof(u->streamId));
        if (dataId)
            memcpy(dataId, u->dataId, sizeof(u->dataId));
        if (slice)
            *slice = u->slice;
    }
    Unit *next = nextUnit(u);
    if (!next)
        return 0;
    if (IsBlockMode())
        storeRelease(&m_readBlock, reinterpret_cast<Block *>(next));
    else
        storeRelease(&m_read, reinterpret_cast<uint8_t *>(next));
    return 1;
}

bool RingBuffer::IsReadPending() const
{
    Unit *u = IsBlockMode() ? reinterpret_cast<Unit *>(loadAcquire(&m_readBlock))
                            : reinterpret_cast<Unit *>(loadAcquire(&m_read));
    if (!u)
        return false;
    if (!u->taken)
        return validOf(u) != 0;
    return nextUnit(u) != nullptr;
}

uint64_t RingBuffer::GetPendingLength() const
{
    Unit *u = IsBlockMode() ? reinterpret_cast<Unit *>(loadAcquire(&m_readBlock))
                            : reinterpret_cast<Unit *>(loadAcquire(&m_read));
    if (!u || (u->taken && !IsReadPending()))
        return 0;
    return u->mb.end > u->mb.pos ? u->mb.end - u->mb.pos : 0;
}

bool RingBuffer::IsFull(uint32_t *freeBytes, uint32_t length) const
{
    if (IsBlockMode()) {
        Block *R = loadAcquire(&m_readBlock);
        Block *W = loadAcquire(&m_writeBlock);
        return R && W && (R == W->next || loadAcquire(&m_holdBlock) == W->next);
    }
    uint8_t *const S = m_start;
    uint8_t *const E = m_end;
    uint8_t *const W = loadAcquire(&m_write);
    uint8_t *const hold = loadAcquire(&m_hold);
    uint8_t *const R = hold ? hold : loadAcquire(&m_read);
    if (!R || !W)
        return false;
    const uint64_t U = stride(length);
    if (W < R) {
        if (freeBytes)
            *freeBytes = (uint32_t)((R - W) > kHeader ? (R - W) - kHeader : 0);
        return (uint64_t)(R - W) <= U;
    }
    if ((uint64_t)(E - W) < (uint64_t)length + 240) {
        if (freeBytes)
            *freeBytes = (uint32_t)((R - S) > kHeader ? (R - S) - kHeader : 0);
        return R == W || (uint64_t)(R - S) <= U;
    }
    if (freeBytes)
        *freeBytes = (uint32_t)(E - W - 239);
    return false;
}

template <typename F> void RingBuffer::forEachWaiting(F f)
{
    Unit *u = IsBlockMode() ? reinterpret_cast<Unit *>(loadAcquire(&m_readBlock))
                            : reinterpret_cast<Unit *>(loadAcquire(&m_read));
    while (u) {
        if (!f(u))
            break;
        u = nextUnit(u);
    }
}

float RingBuffer::CurrentCacheLevel() const
{
    auto *self = const_cast<RingBuffer *>(this);
    if (GetPendingLength() == 0 && !IsReadPending())
        return 0.0f;
    uint64_t sum = 0;
    self->forEachWaiting([&](Unit *u) {
        if (validOf(u))
            sum += IsBlockMode() ? 1 : stride(u->mb.size);
        return true;
    });
    if (IsBlockMode())
        return m_allocated ? (float)sum / (float)m_allocated : 0.0f;
    return m_size ? (float)sum / (float)m_size : 0.0f;
}

void RingBuffer::Skip(const char *streamId)
{
    if (!IsReadPending())
        return;
    const char *id = streamId ? streamId : "";
    forEachWaiting([&](Unit *u) {
        if (validOf(u) && !u->taken && u->kind != 5 &&
            strncmp(u->streamId, id, sizeof(u->streamId)) == 0)
            u->taken = 1;
        return true;
    });
}

void RingBuffer::Skip(KindPredicate predicate, void *user)
{
    if (!predicate || !IsReadPending())
        return;
    forEachWaiting([&](Unit *u) {
        if (validOf(u) && !u->taken && predicate(u->kind, user))
            u->taken = 1;
        return true;
    });
}

void RingBuffer::Reset()
{
    Unit *last = nullptr;
    forEachWaiting([&](Unit *u) {
        if (validOf(u)) {
            u->taken = 1;
            last = u;
        }
        return true;
    });
    if (!last)
        return;
    if (IsBlockMode())
        storeRelease(&m_readBlock, reinterpret_cast<Block *>(last));
    else
        storeRelease(&m_read, reinterpret_cast<uint8_t *>(last));
}

void RingBuffer::MarkTurnAround()
{
    if (IsBlockMode() || !m_start)
        return;
    uint8_t *W = m_write;
    if (W <= m_end)
        memset(W, 0, (size_t)(m_end - W) + 1);
}

void RingBuffer::Release()
{
    m_hold = nullptr;
    m_holdBlock = nullptr;
    if (m_start) {
        free(m_start);
        m_start = m_end = m_write = m_read = nullptr;
    }
    if (m_writeBlock) {
        Block *b = m_writeBlock;
        b->prev->next = nullptr;   // open the circle
        while (b) {
            Block *next = b->next;
            free(b->unit.mb.buf);
            free(b);
            b = next;
        }
        m_writeBlock = m_readBlock = nullptr;
    }
    m_allocated = 0;
    m_totalBytes = 0;
}

} // namespace zelrtc
