#pragma once
// Fixture cards for the reader tests: devsim_card writes them at test time, its frame list
// is read back, and a collector gathers what a read handle delivers.

#include "card_format.h"
#include "quillon.h"
#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace cardtest {

struct Listed {
    qint64 second = 0;
    int lens = 0;
    int type = 0;
    bool key = false;
    quint32 size = 0;
    quint32 crc = 0;
    quint64 stamp = 0;
    quint32 number = 0;
    QString file;
    qint64 offset = 0;
};

inline qint64 localTime(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// Runs devsim_card; the card is folder or image, extra holds further options.
inline bool makeCard(const QString &card, const QStringList &segments, const QStringList &extra,
                     bool image = false, QString *error = nullptr)
{
    QStringList args{image ? "--image" : "--out", card};
    for (const QString &s : segments)
        args << "--segment" << s;
    args << extra;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(vantora::test::executable("devsim_card"), args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(p.readAll());
    return ok;
}

inline std::vector<Listed> readList(const QString &path)
{
    std::vector<Listed> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QList<QByteArray> c = f.readLine().trimmed().split('\t');
        if (c.size() < 10 || c[0].startsWith('#'))
            continue;
        Listed l;
        l.second = c[0].toLongLong();
        l.lens = c[1].toInt();
        l.type = c[2].toInt();
        l.key = c[3] == "1";
        l.size = c[4].toUInt();
        l.crc = c[5].toUInt();
        l.stamp = c[6].toULongLong();
        l.number = c[7].toUInt();
        l.file = QString::fromUtf8(c[8]);
        l.offset = c[9].toLongLong();
        out.push_back(l);
    }
    return out;
}

struct Got {
    qint64 second;
    int lens, type, subType;
    quint32 size, crc, number;
    quint64 stamp;
    bool key() const { return (type == 1 && subType == 1) || (type == 2 && (subType == 1 || subType == 2)); }
};

// What one read handle delivered. The callback finds its collector through the handle.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Got> frames;
    std::vector<int> statuses;          // every non-frame status, in order
    std::atomic<int> sleepMs{0};        // per frame, inside the callback
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<int> maxConcurrent{0};
    std::atomic<int> concurrent{0};

    void onCall(const QL_FrameInfo *f, int status);

    template <typename Pred> bool waitUntil(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
    bool waitStatus(size_t count = 1, int ms = 10000)
    {
        return waitUntil([count](Collector &c) { return c.statuses.size() >= count; }, ms);
    }
    size_t frameCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
        statuses.clear();
    }
};

// handle -> collector, for the plain function callback
inline std::mutex g_mapMutex;
inline std::vector<std::pair<hDataPopper, Collector *>> g_map;

inline int callback(hDataPopper h, const QL_FrameInfo *f, int status)
{
    Collector *c = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        for (auto &e : g_map)
            if (e.first == h)
                c = e.second;
    }
    if (c)
        c->onCall(f, status);
    return 0;
}

inline void Collector::onCall(const QL_FrameInfo *f, int status)
{
    const int now = ++concurrent;
    int prev = maxConcurrent;
    while (now > prev && !maxConcurrent.compare_exchange_weak(prev, now)) {
    }
    inside = true;
    ++calls;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (status == QL_FRAME_OK && f) {
            frames.push_back(Got{f->iShowTime, f->iFrameChnid, f->iFrameType, f->iFrameSubType,
                                 f->iFrameLen, quillon::crc32c(f->pFrameData, f->iFrameLen), f->iFrameNo,
                                 f->llTimeStamp});
        } else {
            statuses.push_back(status);
        }
    }
    changed.notify_all();
    if (sleepMs > 0 && status == QL_FRAME_OK)
        QThread::msleep(ulong(sleepMs.load()));
    --concurrent;
    inside = false;
}

// A read handle bound to a collector; destroyed with it.
struct Reader {
    hDataPopper handle = nullptr;
    Collector *collector;
    Reader(Collector *c, time_t start, time_t end, int lens = -1) : collector(c)
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        // created under the map lock so the first callback finds its collector
        handle = QL_CreateDataPopper(start, end, lens, callback);
        if (handle)
            g_map.emplace_back(handle, c);
    }
    ~Reader() { destroy(); }
    void destroy()
    {
        if (!handle)
            return;
        QL_DestroyDataPopper(handle);
        std::lock_guard<std::mutex> lock(g_mapMutex);
        for (auto it = g_map.begin(); it != g_map.end(); ++it)
            if (it->first == handle) {
                g_map.erase(it);
                break;
            }
        handle = nullptr;
    }
};

// Opens a root through the 260-byte buffer the export tool uses.
inline int openStorage(const QString &root)
{
    char path[QL_MAX_PATH] = {};
    const QByteArray utf8 = root.toUtf8();
    if (utf8.size() >= QL_MAX_PATH)
        return -1;
    memcpy(path, utf8.constData(), size_t(utf8.size()));
    QL_InitStorage(path, 0);
    int status = -1, a, b, c;
    QL_GetStorageStatus(&status, &a, &b, &c);
    return status;
}

} // namespace cardtest
