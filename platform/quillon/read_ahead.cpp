#include "read_ahead.h"

#include <algorithm>

#include <unistd.h>

namespace quillon {

ReadAhead::ReadAhead(size_t chunkBytes) : m_chunkBytes(std::max<size_t>(chunkBytes, 1))
{
    m_thread = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_toReader.notify_all();
    }
    m_thread.join();
}

// Stops handing out and claiming, and waits for the reads that run.
void ReadAhead::drain(std::unique_lock<std::mutex> &lock)
{
    m_active = false;
    m_toConsumer.wait(lock, [this] { return m_reading == 0; });
    for (Slot &s : m_slots) {
        s.chunk = UINT64_MAX;
        s.ready = false;
    }
    m_taken = m_claimed = 0;
    m_failedAt = UINT64_MAX;
    m_fd = -1;
}

void ReadAhead::start(int fd, uint64_t offset, uint64_t limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    drain(lock);
    m_fd = fd;
    m_start = offset;
    m_limit = std::max(limit, offset);
    m_chunks = (m_limit - offset + m_chunkBytes - 1) / m_chunkBytes;
    m_active = true;
    m_toReader.notify_all();
}

void ReadAhead::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    drain(lock);
}

bool ReadAhead::next(Chunk *out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t n = m_taken;
    if (!m_active || n >= m_chunks || n > m_failedAt)
        return false;
    ++m_taken;   // the slot held so far may be read into again
    m_toReader.notify_all();
    const Slot &slot = m_slots[n % kSlots];
    while (!(slot.chunk == n && slot.ready)) {
        if (m_claimed == n)
            fill(lock, n);             // not begun: waiting would only add the thread's wake-up
        else if (mayClaim())
            fill(lock, m_claimed);     // the thread reads this one: read a later one meanwhile
        else
            m_toConsumer.wait(lock);
    }
    out->data = slot.data.data();
    out->offset = m_start + n * m_chunkBytes;
    out->length = slot.length;
    out->failed = slot.failed;
    out->shortRead = slot.shortRead;
    return true;
}

// The next chunk to claim goes into a slot that is neither held nor still to be handed out.
bool ReadAhead::mayClaim() const
{
    return m_active && m_claimed < m_chunks && m_claimed < m_failedAt && m_claimed + 1 < m_taken + kSlots;
}

// Reads a chunk, the lock released meanwhile: on the thread, or on the consumer.
void ReadAhead::fill(std::unique_lock<std::mutex> &lock, uint64_t chunk)
{
    Slot &slot = m_slots[chunk % kSlots];
    slot.chunk = chunk;
    slot.ready = false;
    m_claimed = chunk + 1;
    ++m_reading;
    const int fd = m_fd;
    const uint64_t from = m_start + chunk * m_chunkBytes;
    const size_t want = size_t(std::min<uint64_t>(m_chunkBytes, m_limit - from));
    lock.unlock();

    if (slot.data.size() < want)
        slot.data.resize(want);
    size_t got = 0;
    bool failed = false, shortRead = false;
    while (got < want) {
        const ssize_t n = ::pread(fd, slot.data.data() + got, want - got, off_t(from + got));
        if (n <= 0) {
            failed = true;
            shortRead = n == 0;
            break;
        }
        got += size_t(n);
    }

    lock.lock();
    --m_reading;
    slot.length = got;
    slot.failed = failed;
    slot.shortRead = shortRead;
    slot.ready = true;
    if (failed)
        m_failedAt = std::min(m_failedAt, chunk);
    m_toConsumer.notify_all();
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_toReader.wait(lock, [this] { return m_quit || mayClaim(); });
        if (m_quit)
            return;
        fill(lock, m_claimed);
    }
}

} // namespace quillon
