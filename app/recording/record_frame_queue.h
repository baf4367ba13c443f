#pragma once
// The frames of one recorded device stream on their way from the device SDK's stream
// thread (the tee) to the device's recording thread (the writer). Buffers circulate
// between the queue and two free lists, so steady recording allocates nothing.

#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <vector>

struct RecordFrame {
    int kind = -1;                 // 0 video, 1 audio; -1 never held a frame
    int64_t length = 0;
    std::vector<char> data;
    uint8_t info[32] = {};         // the stream callback's frame header, unchanged

    bool isVideo() const { return kind == 0; }
    bool isKey() const;            // a key video frame
    double timeMs() const;
};

struct RecordFrameQueue {
    RecordFrameQueue();
    ~RecordFrameQueue();           // frees every buffer of the three lists
    RecordFrameQueue(const RecordFrameQueue &) = delete;
    RecordFrameQueue &operator=(const RecordFrameQueue &) = delete;

    QMutex mutex;                  // guards the lists and the counters
    QList<RecordFrame *> queue;
    QList<RecordFrame *> freeKeyFrames;
    QList<RecordFrame *> freeFrames;
    std::atomic<bool> stopping{false};
    int streamType = 0;            // written only while the queue-map lock is held
    int lostFrames = 0;            // non-zero: only a key video frame is taken
    int idleSleepMs = 0;
};
