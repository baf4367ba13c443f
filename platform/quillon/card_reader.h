#pragma once
// The reading side of the card layout: an opened storage (root index checked, day indexes
// read on demand) and the read handles that deliver a time range on a thread each.

#include "card_format.h"
#include "quillon.h"
#include "read_ahead.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillon {

class Storage {
public:
    // Never fails: the outcome is status().
    static std::shared_ptr<const Storage> open(const std::string &root);

    int status() const { return m_status; }
    const std::string &reason() const { return m_reason; }
    bool dualLens() const { return m_index.dualLens; }
    const RootIndex &index() const { return m_index; }
    const std::string &root() const { return m_root; }

    // A day index that fails its checks counts as a day without recordings.
    bool loadDay(uint32_t date, DayIndex *out) const;

    struct Span {
        SegmentEntry segment;
        uint32_t date = 0;
        std::string dataPath;
        std::string keyPath;
    };
    // Segments that overlap [start, end], in time order.
    std::vector<Span> spans(int64_t start, int64_t end) const;

private:
    std::string m_root;
    int m_status = QL_STATUS_NOT_RECORDING;
    std::string m_reason;
    RootIndex m_index;
};

// Bytes a read handle reads at a time (handles made later); small sizes let the tests put
// chunk boundaries inside every block.
constexpr size_t kDefaultReadChunk = 256 * 1024;   // a ring of four stays in the cache from copy to check
void setReadChunkBytes(size_t bytes);

class DataPopper : public std::enable_shared_from_this<DataPopper> {
public:
    DataPopper(std::vector<Storage::Span> spans, int64_t start, int64_t end, int lens,
               QL_FrameCallBack callback);
    ~DataPopper();

    void start();
    void seek(int64_t t);
    void pause();
    void resume();
    // Returns once no callback runs or will run (from the delivery thread itself: at once,
    // and the thread ends when the callback returns).
    void shutdown();

private:
    enum class Step { None, Frame, End, Damaged };

    void run();
    void position(int64_t t);
    Step next();
    const uint8_t *view(uint64_t offset, size_t length, bool *shortRead);
    bool takeChunk(bool *shortRead);
    bool openFile();
    void closeFile();
    const std::vector<KeyEntry> &keys(size_t span);
    std::vector<KeyEntry> scanKeys(size_t span);

    const std::vector<Storage::Span> m_spans;
    const int64_t m_start, m_end;
    const int m_lens;
    const QL_FrameCallBack m_callback;

    std::mutex m_mutex;   // guards the control values below
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_paused = false;
    bool m_active = false;          // delivering until the end or damage
    bool m_seekPending = false;
    int64_t m_seekTo = 0;
    Step m_pending = Step::None;    // read but not yet handed out (paused meanwhile)
    std::thread m_thread;
    std::shared_ptr<DataPopper> m_self;   // keeps a handle destroyed from its callback alive

    // delivery thread only
    size_t m_span = 0;
    int m_fd = -1;
    uint64_t m_fileSize = 0;
    uint64_t m_offset = 0;
    uint64_t m_dropBefore[2] = {0, 0};   // video of a lens before its seek key frame
    bool m_needKey[2] = {false, false};
    const size_t m_chunkBytes;
    std::unique_ptr<ReadAhead> m_readAhead;   // made at the first file opened
    ReadAhead::Chunk m_chunk;            // the chunk held, when m_haveChunk
    bool m_haveChunk = false;
    // a block that runs over chunk boundaries, gathered; it ends within or at m_chunk's end
    std::vector<uint8_t> m_carry, m_spare;
    uint64_t m_carryOffset = 0;
    size_t m_carryLength = 0;
    std::vector<std::optional<std::vector<KeyEntry>>> m_keys;
    QL_FrameInfo m_frame{};
};

} // namespace quillon
