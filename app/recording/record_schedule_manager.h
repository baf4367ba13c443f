#pragma once
// The scheduled recorder's engine: the logged-in user's recording strategies, one
// RecordThread per started strategy (schedule, storage paths, full disks) and one
// RecordDevThread per recorded device record (stream, files, day index). Live stream
// threads hand it copies of the frames of the streams it records (the tee). It never
// touches a widget: what the GUI must see leaves through its two signals.

#include "record_scheme.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct DKV_DEV_INFO;
struct DKV_FRAME_HEADER;
struct RecordFrame;
struct RecordFrameQueue;
class RecordClock;
class RecordThread;
class RecordDevThread;

// One started strategy, owned by the job map.
struct RecordScheduleJob {
    std::atomic<RecordThread *> thread{nullptr};   // null once it is being stopped
    std::atomic<int> pathIndex{0};                 // storage path new files go to
    int64_t lastDiskCheck = 0;                     // monotonic seconds; strategy thread only
    std::atomic<bool> reload{false};
    QMutex mutex;                                  // with cond: the wait between passes
    QWaitCondition cond;
};

// One recorded device record, owned by the context map.
struct RecordDevContext {
    QByteArray index;           // the day folder's record.idx, empty until first used
    QString folder;             // day folder of the open file, ending in "/"
    QDate folderDay;            // the day that folder stands for
    QString schName;
    bool started = false;       // the stream for recording was asked for
    int streamType = 0;
    std::atomic<RecordDevThread *> thread{nullptr};   // null once it is being stopped
    int lastStatus = -1;
    int64_t lastLogMs = 0;      // monotonic, of the last throttled log line
    int64_t openedMs = 0;       // monotonic, when the stream was last asked for
};

class RecordScheduleManager : public QObject
{
    Q_OBJECT
public:
    explicit RecordScheduleManager(QObject *parent = nullptr);
    ~RecordScheduleManager() override;   // stops every strategy first
    // The one engine of the process (set by the constructor), or null.
    static RecordScheduleManager *instance();

    // ---- the strategy list (GUI thread; copies in and out)
    int loadSchemes();
    int initDefaultScheme(RecordScheme *scheme);
    int addScheme(const QString &name);
    bool hasScheme(const QString &name) const;
    int getScheme(const QString &name, RecordScheme *out) const;
    int getSchemeList(QList<RecordScheme *> &out) const;   // the caller owns the copies
    QStringList getSchemeNames() const;
    int updateScheme(const RecordScheme *scheme);
    int saveScheme(const RecordScheme *scheme);
    int deleteScheme(const QString &name);
    bool getSchemesWithDevice(const DKV_DEV_INFO *device, QList<RecordScheme *> &out) const;
    bool getSchemeNamesWithDevice(const DKV_DEV_INFO *device, QStringList &out) const;

    // ---- starting and stopping (GUI thread; never from a recording thread)
    int startRecordSchedule(const QString &name);
    int stopRecordSchedule(const QString &name);
    bool isScheduleRunning(const RecordScheme *scheme) const;
    // Whether a running strategy records into the storage folder (it may leave the list
    // only once that strategy stops).
    bool isStoragePathInUse(const QString &folder) const;
    void notifySchemeChanged(const RecordScheme *scheme);
    int doStopSchedule(const RecordScheme &scheme);
    bool stopDeviceRecord(DKV_DEV_INFO *device);
    bool stopSchemeDeviceRecord(const RecordSchemeDevice &entry);
    // The record leaves for good (the video layer, before it frees it): as stopDeviceRecord.
    void removeDevice(DKV_DEV_INFO *device);

    // ---- the tee, on the device SDK's stream thread; info is the 32-byte frame header
    void inputStreamData(DKV_DEV_INFO *device, int kind, const char *data, int64_t length,
                         const DKV_FRAME_HEADER *info);

    // ---- the recording threads' work
    int recordSchedule(const QString &name);
    int recordDevThread(DKV_DEV_INFO *device, const QString &name);
    int recordDevice(DKV_DEV_INFO *device, int stream, const RecordScheme &scheme);
    int startRecordStream(DKV_DEV_INFO *device, int stream, const RecordScheme &scheme);
    int makeRecordFileName(DKV_DEV_INFO *device, char *name, int size);
    double relativeTimestamp(DKV_DEV_INFO *device, int stream, bool video, double t);
    int updateRecordIndex(DKV_DEV_INFO *device);

    int maxBuffer() const { return max_buffer; }
    // Tests: the engine's clock (not owned; null restores the system clock). Set it
    // while nothing runs.
    void setClock(const RecordClock *clock);
    const RecordClock *clock() const { return m_clock; }

    // ---- what runs, for tests and the page
    int jobCount() const;
    int contextCount() const;
    int queueCount() const;
    bool hasContext(DKV_DEV_INFO *device) const;
    // Frames queued for the device (-1 without a queue); lost count and free buffers.
    int queuedFrames(DKV_DEV_INFO *device) const;
    int lostFrames(DKV_DEV_INFO *device) const;
    int freeBuffers(DKV_DEV_INFO *device, int *keyBuffers, int *otherBuffers) const;
    // Creates the device's queue for the stream (as a first recording pass does); false
    // when one exists.
    bool openFrameQueue(DKV_DEV_INFO *device, int stream);
    // One writer step without a file: takes the batch as the writer does, runs
    // whileWriting, and returns the buffers; the number of frames taken (-1 without a
    // queue). Tests drive the tee with it.
    int drainFrameQueue(DKV_DEV_INFO *device, const std::function<void()> &whileWriting = {});
    // Running totals since the engine was made, for measuring: bytes the tee queued,
    // frames it refused while a queue was open (full, or waiting for a key frame after
    // a loss), and day index writes.
    int64_t teeBytes() const { return m_teeBytes.load(std::memory_order_relaxed); }
    int64_t teeDropped() const { return m_teeDropped.load(std::memory_order_relaxed); }
    int64_t indexWrites() const { return m_indexWrites.load(std::memory_order_relaxed); }

signals:
    // A strategy stopped for lack of storage: 1 nothing left after deleting, 2 the
    // strategy stops when full. Emitted on the strategy thread.
    void recordScheduleToStop(QString name, int reason);
    // The device's row (its recording mark) needs a repaint; connect it queued.
    void signalUpdateDeviceStatus(DKV_DEV_INFO *device);

private:
    RecordScheduleJob *findJob(const QString &name) const;   // job-map lock held by caller
    bool jobRunning(const QString &name, RecordScheduleJob **job = nullptr) const;
    bool copyScheme(const QString &name, RecordScheme *out) const;
    // whether the named strategy's current list still holds the device entry
    bool schemeHolds(const QString &name, const RecordSchemeDevice &entry) const;
    void clearList();
    void stopOneDevice(DKV_DEV_INFO *device, bool repaintAlways);
    DKV_DEV_INFO *lookupDevice(const RecordSchemeDevice &entry) const;
    bool isDeviceValid(const DKV_DEV_INFO *device) const;
    void storageCheck(const QString &name, RecordScheduleJob *job, RecordScheme &scheme, bool *leave);
    bool throttle(int64_t *lastMs);
    void waitPass(RecordScheduleJob *job, int ms);
    void releaseStream(DKV_DEV_INFO *device, RecordDevContext *ctx);
    // Takes the whole queue into batch; the writer's idle sleep when it was empty.
    int takeBatch(RecordFrameQueue *queue, QList<RecordFrame *> &batch, DKV_DEV_INFO *device);
    int writeBatch(DKV_DEV_INFO *device, int stream, const RecordScheme &scheme, RecordFrameQueue *queue,
                   QList<RecordFrame *> &batch);
    static void returnBuffers(RecordFrameQueue *queue, QList<RecordFrame *> &usedKey,
                              QList<RecordFrame *> &usedOther, DKV_DEV_INFO *device);

    const int max_buffer = 75;
    const RecordClock *m_clock = nullptr;
    std::atomic<int64_t> m_teeBytes{0}, m_teeDropped{0}, m_indexWrites{0};
    std::unique_ptr<RecordClock> m_systemClock;

    mutable QMutex m_listMutex;                 // guards m_schemes and the copies in it
    QList<RecordScheme *> m_schemes;
    mutable QMutex m_jobMutex;                  // guards m_jobs
    QMap<QString, RecordScheduleJob *> m_jobs;
    mutable QMutex m_queueMutex;                // guards m_queues
    QHash<DKV_DEV_INFO *, RecordFrameQueue *> m_queues;
    mutable QMutex m_contextMutex;              // guards m_contexts
    QHash<DKV_DEV_INFO *, RecordDevContext *> m_contexts;
    // one device stop at a time; held across the join of a device thread, which never
    // takes it (only the GUI and strategy threads stop devices)
    QMutex m_stopMutex;
};

// The device SDK's file-name callback of the scheduled recordings.
int recordFileNameCallback(int64_t recordHandle, char *name, int size, void *user);
