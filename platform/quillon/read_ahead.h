#pragma once
// Reads one data file ahead of a read handle on a thread of its own, in chunks into a small
// ring of reused buffers: the copy out of the page cache (or off the card) of the next chunks
// runs while the handle checks and delivers the current one. A handle that would wait for a
// chunk reads one itself (the next one, or one further on while the thread reads the next),
// so that a busy machine, where the thread gets no processor of its own, costs no more than
// reading without it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

class ReadAhead {
public:
    struct Chunk {
        const uint8_t *data = nullptr;
        uint64_t offset = 0;     // in the file
        size_t length = 0;
        bool failed = false;     // the file ended or a read failed after these bytes
        bool shortRead = false;  // ... because the file ended (otherwise an I/O error)
    };

    explicit ReadAhead(size_t chunkBytes);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Reads fd from offset up to limit, dropping what was read before.
    void start(int fd, uint64_t offset, uint64_t limit);
    // Returns once no read of the file runs any more: the caller may close it then.
    void stop();
    // The next chunk in file order; hands the previous one back to the ring. False when
    // nothing more comes (past the limit, after a failed chunk, or stopped).
    bool next(Chunk *out);

private:
    static constexpr size_t kSlots = 4;   // one handed out, the others read ahead

    struct Slot {
        std::vector<uint8_t> data;
        uint64_t chunk = UINT64_MAX;      // the chunk it holds or is read for
        bool ready = false;
        size_t length = 0;
        bool failed = false;
        bool shortRead = false;
    };

    void run();
    bool mayClaim() const;
    void fill(std::unique_lock<std::mutex> &lock, uint64_t chunk);
    void drain(std::unique_lock<std::mutex> &lock);

    const size_t m_chunkBytes;
    std::mutex m_mutex;
    std::condition_variable m_toReader, m_toConsumer;
    Slot m_slots[kSlots];
    bool m_quit = false;
    bool m_active = false;
    int m_reading = 0;         // reads running unlocked on m_fd, on either side
    int m_fd = -1;
    uint64_t m_start = 0, m_limit = 0;   // chunk k is [m_start + k * m_chunkBytes, ...) below m_limit
    uint64_t m_chunks = 0;               // how many chunks the range has
    uint64_t m_taken = 0;      // chunks handed out; chunk m_taken - 1 is held by the consumer
    uint64_t m_claimed = 0;    // chunks whose read has begun (in order)
    uint64_t m_failedAt = UINT64_MAX;    // the first chunk whose read failed: none after it
    std::thread m_thread;
};

} // namespace quillon
