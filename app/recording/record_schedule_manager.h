#pragma once
// The scheduled recorder's engine. Live stream threads hand it copies of the frames of
// the devices it records; each device's recording thread takes them in order.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QQueue>

#include <cstdint>

struct DKV_DEV_INFO;
struct DKV_FRAME_HEADER;

class RecordScheduleManager
{
public:
    struct Frame {
        int type = 0;           // 0 video, 1 audio
        int frameType = 0;      // key frame when non-zero (video)
        double timeStamp = 0.0; // ms
        QByteArray data;
    };

    RecordScheduleManager();
    ~RecordScheduleManager();
    static RecordScheduleManager *instance();

    // Queues a copy; a device whose queue is full loses the frame (logged).
    void inputStreamData(DKV_DEV_INFO *device, int type, const char *data, int length,
                         const DKV_FRAME_HEADER *header);
    // The oldest queued frame of the device; false when none.
    bool takeFrame(DKV_DEV_INFO *device, Frame *out);
    int queuedFrames(DKV_DEV_INFO *device) const;
    // Drops the device's queue (the record is going away).
    void removeDevice(DKV_DEV_INFO *device);
    int maxBuffer() const { return m_maxBuffer; }

private:
    int m_maxBuffer = 75;
    mutable QMutex m_bufferMutex;
    QHash<DKV_DEV_INFO *, QQueue<Frame>> m_buffers;   // guarded by m_bufferMutex
    QHash<DKV_DEV_INFO *, int> m_lost;                // guarded by m_bufferMutex
};
