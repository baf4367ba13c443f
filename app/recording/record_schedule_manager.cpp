#include "record_schedule_manager.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "log_printf.h"

#include <atomic>

namespace {
std::atomic<RecordScheduleManager *> s_instance{nullptr};
}

RecordScheduleManager::RecordScheduleManager()
{
    s_instance = this;
}

RecordScheduleManager::~RecordScheduleManager()
{
    RecordScheduleManager *self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

RecordScheduleManager *RecordScheduleManager::instance()
{
    return s_instance.load();
}

void RecordScheduleManager::inputStreamData(DKV_DEV_INFO *device, int type, const char *data, int length,
                                            const DKV_FRAME_HEADER *header)
{
    if (!device || !data || length <= 0 || !header)
        return;
    QMutexLocker lock(&m_bufferMutex);
    QQueue<Frame> &queue = m_buffers[device];
    if (queue.size() >= m_maxBuffer) {
        const int lost = ++m_lost[device];
        logPrintf(0, "%s-%d, buffer is full, lost frame, count=%d, max_buffer=%d", device->szDevKey,
                  int(device->iChannel), lost, m_maxBuffer);
        return;
    }
    Frame f;
    f.type = type;
    f.frameType = header->iFrameType;
    f.timeStamp = header->dTimeStamp;
    f.data = QByteArray(data, length);
    queue.enqueue(std::move(f));
}

bool RecordScheduleManager::takeFrame(DKV_DEV_INFO *device, Frame *out)
{
    QMutexLocker lock(&m_bufferMutex);
    auto it = m_buffers.find(device);
    if (it == m_buffers.end() || it->isEmpty())
        return false;
    *out = it->dequeue();
    return true;
}

void RecordScheduleManager::removeDevice(DKV_DEV_INFO *device)
{
    QMutexLocker lock(&m_bufferMutex);
    m_buffers.remove(device);
    m_lost.remove(device);
}

int RecordScheduleManager::queuedFrames(DKV_DEV_INFO *device) const
{
    QMutexLocker lock(&m_bufferMutex);
    return m_buffers.value(device).size();
}
