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

void ReadAhead::start(int fd, uint64_t offset, uint64_t limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_generation;   // a read still running for the old position is thrown away
    m_active = false;
    m_toConsumer.wait(lock, [this] { return !m_busy; });
    m_fd = fd;
    m_readPos = offset;
    m_limit = limit;
    m_taken = m_filled = 0;
    m_ended = false;
    m_active = true;
    m_toReader.notify_all();
}

void ReadAhead::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_generation;
    m_active = false;
    m_toConsumer.wait(lock, [this] { return !m_busy; });
    m_fd = -1;
}

bool ReadAhead::next(Chunk *out)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_active)
        return false;
    if (m_taken > 0 && m_slots[(m_taken - 1) % kSlots].failed)
        return false;
    ++m_taken;   // the slot held so far may be read into again
    m_toReader.notify_all();
    m_toConsumer.wait(lock, [this] {
        return m_filled >= m_taken || !m_active || m_ended || m_readPos >= m_limit;
    });
    if (m_filled < m_taken) {
        --m_taken;
        return false;
    }
    const Slot &s = m_slots[(m_taken - 1) % kSlots];
    out->data = s.data.data();
    out->offset = s.offset;
    out->length = s.length;
    out->failed = s.failed;
    out->shortRead = s.shortRead;
    return true;
}

// Chunk m_filled goes into a slot that is neither held nor waiting to be taken.
bool ReadAhead::mayFill() const
{
    return m_active && !m_ended && m_readPos < m_limit && m_filled + 1 < m_taken + kSlots;
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_toReader.wait(lock, [this] { return m_quit || mayFill(); });
        if (m_quit)
            return;
        const uint64_t generation = m_generation;
        Slot &slot = m_slots[m_filled % kSlots];
        const int fd = m_fd;
        const uint64_t from = m_readPos;
        const size_t want = size_t(std::min<uint64_t>(m_chunkBytes, m_limit - from));
        m_busy = true;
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
        m_busy = false;
        if (generation == m_generation) {
            slot.offset = from;
            slot.length = got;
            slot.failed = failed;
            slot.shortRead = shortRead;
            m_readPos = from + got;
            m_ended = failed;
            ++m_filled;
        }
        m_toConsumer.notify_all();
    }
}

} // namespace quillon
