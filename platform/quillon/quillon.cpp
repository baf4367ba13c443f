// The QL_ calls over Storage and DataPopper: one open storage, a table of live handles.

#include "quillon.h"

#include "card_reader.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using quillon::DataPopper;
using quillon::Storage;

namespace {

std::mutex g_storageMutex;   // guards g_storage
std::shared_ptr<const Storage> g_storage;

// Never destroyed: a handle still open at exit must not be joined from a static destructor
// while its callback may use what the program has already torn down.
std::mutex &g_poppersMutex = *new std::mutex;   // guards g_poppers
std::map<void *, std::shared_ptr<DataPopper>> &g_poppers = *new std::map<void *, std::shared_ptr<DataPopper>>;

std::shared_ptr<const Storage> readyStorage()
{
    std::lock_guard<std::mutex> lock(g_storageMutex);
    if (g_storage && g_storage->status() == QL_STATUS_READY)
        return g_storage;
    return nullptr;
}

std::shared_ptr<DataPopper> findPopper(hDataPopper handle)
{
    std::lock_guard<std::mutex> lock(g_poppersMutex);
    const auto it = g_poppers.find(handle);
    return it == g_poppers.end() ? nullptr : it->second;
}

} // namespace

extern "C" {

int QL_InitStorage(const char *path, int)
{
    QL_CloseStorage();
    // the root arrives in a fixed buffer: a path that fills it has no end we can trust
    const void *end = path ? std::memchr(path, 0, QL_MAX_PATH) : nullptr;
    std::shared_ptr<const Storage> s;
    if (!end || end == path)
        s = Storage::open(std::string());
    else
        s = Storage::open(std::string(path, static_cast<const char *>(end)));
    std::lock_guard<std::mutex> lock(g_storageMutex);
    g_storage = s;
    return s->status() == QL_STATUS_READY ? 0 : -1;
}

int QL_GetStorageStatus(int *status, int *reserved1, int *reserved2, int *reserved3)
{
    int value = QL_STATUS_CLOSED;
    {
        std::lock_guard<std::mutex> lock(g_storageMutex);
        if (g_storage)
            value = g_storage->status();
    }
    if (status)
        *status = value;
    for (int *r : {reserved1, reserved2, reserved3})
        if (r)
            *r = 0;
    return 0;
}

int QL_IsDualChannel(void)
{
    const auto s = readyStorage();
    return s && s->dualLens() ? 1 : 0;
}

void QL_CloseStorage(void)
{
    std::lock_guard<std::mutex> lock(g_storageMutex);
    g_storage.reset();
}

int QL_QueryMonthDays(int year, int month, uint32_t *monthDays)
{
    if (!monthDays)
        return -1;
    *monthDays = 0;
    const auto s = readyStorage();
    if (!s || month < 1 || month > 12 || year < 1970 || year > 2099)
        return -1;
    const uint32_t first = uint32_t(year * 10000 + month * 100 + 1);
    const uint32_t last = first + 30;
    for (const quillon::DayEntry &d : s->index().days)
        if (d.date >= first && d.date <= last && d.segments > 0)
            *monthDays |= 1u << (d.date % 100 - 1);
    return 0;
}

int QL_QueryDayRecSegs(int lens, int year, int month, int day, int recordType, QL_RecSeg **head,
                       int *count)
{
    if (!head || !count)
        return -1;
    *head = nullptr;
    *count = 0;
    const auto s = readyStorage();
    const uint32_t date = uint32_t(year * 10000 + month * 100 + day);
    if (!s || lens < 0 || lens > 1 || year < 1970 || !quillon::validDate(date))
        return -1;
    quillon::DayIndex index;
    if (!s->loadDay(date, &index))
        return 0;
    // built from the oldest, each in front: the list comes out newest first
    for (const quillon::SegmentEntry &e : index.segments) {
        if (!(e.lenses & (1u << lens)))
            continue;
        if (recordType != -1 && !((e.type >> (16 * lens)) & uint32_t(recordType) & 0xFFFF))
            continue;
        auto *seg = new QL_RecSeg;
        seg->start = int32_t(e.start);
        seg->end = int32_t(e.end);
        seg->type = e.type;
        seg->next = *head;
        *head = seg;
        ++*count;
    }
    return 0;
}

void QL_FreeRecSegs(QL_RecSeg *head)
{
    while (head) {
        QL_RecSeg *next = head->next;
        delete head;
        head = next;
    }
}

hDataPopper QL_CreateDataPopper(time_t start, time_t end, int lens, QL_FrameCallBack callback)
{
    const auto s = readyStorage();
    if (!s || !callback || end < start || lens < -1 || lens > 1)
        return nullptr;
    auto popper = std::make_shared<DataPopper>(s->spans(start, end), int64_t(start), int64_t(end),
                                               lens, callback);
    {
        std::lock_guard<std::mutex> lock(g_poppersMutex);
        g_poppers[popper.get()] = popper;
    }
    popper->start();
    return popper.get();
}

int QL_SeekDataPopper(hDataPopper handle, time_t t)
{
    const auto p = findPopper(handle);
    if (!p)
        return -1;
    p->seek(int64_t(t));
    return 0;
}

int QL_PauseDataPopper(hDataPopper handle)
{
    const auto p = findPopper(handle);
    if (!p)
        return -1;
    p->pause();
    return 0;
}

int QL_ResumeDataPopper(hDataPopper handle)
{
    const auto p = findPopper(handle);
    if (!p)
        return -1;
    p->resume();
    return 0;
}

int QL_DestroyDataPopper(hDataPopper handle)
{
    std::shared_ptr<DataPopper> p;
    {
        std::lock_guard<std::mutex> lock(g_poppersMutex);
        const auto it = g_poppers.find(handle);
        if (it == g_poppers.end())
            return -1;
        p = std::move(it->second);
        g_poppers.erase(it);
    }
    p->shutdown();
    return 0;
}

} // extern "C"
