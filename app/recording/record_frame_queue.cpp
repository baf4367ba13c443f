#include "record_frame_queue.h"

#include <cstring>

bool RecordFrame::isKey() const
{
    int32_t flag = 0;
    std::memcpy(&flag, info, sizeof flag);
    return kind == 0 && flag != 0;
}

double RecordFrame::timeMs() const
{
    double t = 0;
    std::memcpy(&t, info + 8, sizeof t);
    return t;
}

RecordFrameQueue::RecordFrameQueue() = default;

RecordFrameQueue::~RecordFrameQueue()
{
    QMutexLocker lock(&mutex);
    qDeleteAll(queue);
    qDeleteAll(freeKeyFrames);
    qDeleteAll(freeFrames);
}
