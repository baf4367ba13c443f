#pragma once
// Reads one data file ahead of a read handle on a thread of its own, in chunks into a small
// ring of reused buffers: the copy out of the page cache (or off the card) of the next chunks
// runs while the handle checks and delivers the current one.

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
    // The next chunk in file order, waiting for it; hands the previous one back to the ring.
    // False when nothing more comes (past the limit, after a failed chunk, or stopped).
    bool next(Chunk *out);

private:
    static constexpr size_t kSlots = 3;   // one handed out, two read ahead

    struct Slot {
        std::vector<uint8_t> data;
        uint64_t offset = 0;
        size_t length = 0;
        bool failed = false;
        bool shortRead = false;
    };

    void run();
    bool mayFill() const;

    const size_t m_chunkBytes;
    std::mutex m_mutex;
    std::condition_variable m_toReader, m_toConsumer;
    Slot m_slots[kSlots];
    bool m_quit = false;
    bool m_active = false;
    bool m_busy = false;       // a read runs (unlocked) on m_fd
    bool m_ended = false;      // a chunk failed: nothing follows it
    uint64_t m_generation = 0;
    int m_fd = -1;
    uint64_t m_readPos = 0, m_limit = 0;
    uint64_t m_taken = 0;      // chunks handed out; chunk m_taken - 1 is held by the consumer
    uint64_t m_filled = 0;     // chunks read
    std::thread m_thread;
};

} // namespace quillon
