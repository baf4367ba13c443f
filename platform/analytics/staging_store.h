#pragma once
// The staging file: one JSON record per line, appended under a file lock so that several
// threads and processes (the main program and the watchdog) can share it, and bounded to
// the newest `limit` records.
//
// Every record carries a unique "_track_id"; uploads remove exactly the records they
// sent. A line cut short by a crash is skipped when read and dropped at the next rewrite.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace sensors_analytics {

class StagingStore
{
public:
    struct Record {
        QString id;          // "_track_id"
        QByteArray line;     // the record as stored, without the line end
    };

    StagingStore(const QString &path, int limit);

    QString path() const { return m_path; }
    int limit() const { return m_limit; }

    // Appends one record (a JSON object on one line, "_track_id" inside); the oldest
    // records go when more than `limit` are staged. False when the file cannot be written.
    bool append(const QString &id, const QByteArray &line);
    // The oldest `max` well-formed records (all for max < 0).
    QList<Record> read(int max = -1) const;
    int count() const;
    // Removes the records with these ids (and any malformed line).
    bool remove(const QSet<QString> &ids);

    // Held for a whole upload, so that two uploaders (threads or processes) never send the
    // same records. Waits at most `waitMs`; isLocked() tells whether it was obtained.
    class UploadLock
    {
    public:
        UploadLock(const StagingStore &store, int waitMs);
        ~UploadLock();
        UploadLock(const UploadLock &) = delete;
        UploadLock &operator=(const UploadLock &) = delete;
        bool isLocked() const { return m_fd >= 0; }

    private:
        int m_fd = -1;
    };

    // How long a writer waits for the file lock before it gives up (a crashing thread
    // must not hang on a lock that its own process holds).
    static constexpr int kLockWaitMs = 3000;

private:
    QList<Record> readUnlocked(bool *hadMalformed) const;
    bool rewriteUnlocked(const QList<Record> &records);

    QString m_path;
    QString m_lockPath;
    QString m_uploadLockPath;
    int m_limit;
};

} // namespace sensors_analytics
