#pragma once
// Recordings a crash, a kill or a power cut left in writing, finished and named for
// playback: the manual recordings of LAN and cloud panes and of the playback windows
// (<manual path>/<device>/<yyyyMMdd>/[CH_nn/]) and the scheduled ones below every storage
// root (<root>/record/<device>/<yyyyMMdd>/). The program runs the pass on a thread of its
// own (RecordRecovery), so that no file in those folders holds its start; the device SDK
// touches only files no one may still be writing, and leaves a file changed within its
// quiet time for a later pass.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// Tells the pages that recordings were finished and named for listing. Emitted on the
// pass's thread: a receiver of another thread gets it queued, on its own thread.
class RecordRecoveryNotice : public QObject {
    Q_OBJECT
public:
    static RecordRecoveryNotice *instance();
signals:
    // count: files finished in the pass over one folder or storage root
    void recordingsFinished(int count);
};

// One pass over those folders now, on the caller's thread; the number finished. Folders are
// taken only where they really lie inside the manual path (no link is followed), with a day
// folder named by a date and a channel folder "CH_" and digits.
int finishInterruptedRecordings(const QString &manualPath, const QStringList &storageRoots);

// The pass of the running program, on a thread of its own: started at every start, given
// the strategies' storage paths when they are loaded, and run again over a folder where it
// left a file for having changed lately, once that file may be quiet. Stopped (and joined)
// when it is destroyed, at its next file at the latest.
class RecordRecovery {
public:
    RecordRecovery();
    ~RecordRecovery();
    RecordRecovery(const RecordRecovery &) = delete;
    RecordRecovery &operator=(const RecordRecovery &) = delete;

    // the running one, or null
    static RecordRecovery *instance();

    // Queues the folders LocalConfig names (the manual recording path, the storage roots),
    // with the refused files remembered in the program directory.
    void start();
    void start(const QString &manualPath, const QStringList &storageRoots);
    // Queues storage paths (record/<device>/<day>/ below each).
    void addStorageRoots(const QStringList &roots);
    void stop();

    // Until nothing is queued and no folder waits for a later pass, or the time-out; for tests.
    bool waitIdle(int timeoutMs);
    int finished() const { return m_finished.load(); }

private:
    enum Kind { Manual, StorageRoot, Folder };
    using Job = std::pair<int, QString>;   // kind, path

    void queue(Kind kind, const QString &path);
    void run();
    int64_t runJob(const Job &job);   // the ms after which it is to run again, -1: never

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::map<Job, int64_t> m_later;   // job -> monotonic ms when it runs again
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_finished{0};
    std::thread m_thread;
};
