#include "staging_store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sensors_analytics {

namespace {

// Takes an exclusive flock on `path` (created when missing), polling until `waitMs`
// have passed. Returns the descriptor, or -1.
int lockFile(const QString &path, int waitMs)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    for (int waited = 0;; waited += 5) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs)
            break;
        ::usleep(5000);
    }
    ::close(fd);
    return -1;
}

void unlockFile(int fd)
{
    if (fd >= 0) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}

struct LockGuard {
    int fd;
    explicit LockGuard(const QString &path) : fd(lockFile(path, StagingStore::kLockWaitMs)) {}
    ~LockGuard() { unlockFile(fd); }
    bool ok() const { return fd >= 0; }
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString recordId(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    return doc.object().value(QLatin1String("_track_id")).toString();
}

} // namespace

StagingStore::StagingStore(const QString &path, int limit)
    : m_path(path)
    , m_lockPath(path + QStringLiteral(".lock"))
    , m_uploadLockPath(path + QStringLiteral(".upload.lock"))
    , m_limit(limit > 0 ? limit : 1)
{
}

QList<StagingStore::Record> StagingStore::readUnlocked(bool *hadMalformed) const
{
    QList<Record> out;
    if (hadMalformed)
        *hadMalformed = false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = file.readAll();
    for (const QByteArray &line : all.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QString id = recordId(line);
        if (id.isEmpty()) {
            if (hadMalformed)
                *hadMalformed = true;
            continue;
        }
        out.append(Record{id, line});
    }
    return out;
}

bool StagingStore::rewriteUnlocked(const QList<Record> &records)
{
    // A new file renamed over the old one: a crash leaves either the old or the new file.
    const QString temp = m_path + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray t = QFile::encodeName(temp);
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QByteArray bytes;
    for (const Record &r : records) {
        bytes += r.line;
        bytes += '\n';
    }
    const bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(t.constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::unlink(t.constData());
        return false;
    }
    return true;
}

bool StagingStore::append(const QString &id, const QByteArray &line)
{
    if (id.isEmpty() || line.contains('\n'))
        return false;
    LockGuard lock(m_lockPath);
    if (!lock.ok())
        return false;
    const QByteArray p = QFile::encodeName(m_path);
    const int fd = ::open(p.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A line cut short by a crash gets its end first, so it cannot swallow this record.
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            bytes += '\n';
    }
    bytes += line;
    bytes += '\n';
    const bool ok = writeAll(fd, bytes.constData(), bytes.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        return false;

    bool malformed = false;
    QList<Record> records = readUnlocked(&malformed);
    if (records.size() > m_limit || malformed) {
        while (records.size() > m_limit)
            records.removeFirst();
        rewriteUnlocked(records);
    }
    return true;
}

QList<StagingStore::Record> StagingStore::read(int max) const
{
    LockGuard lock(m_lockPath);
    if (!lock.ok())
        return {};
    QList<Record> records = readUnlocked(nullptr);
    if (max >= 0 && records.size() > max)
        records = records.mid(0, max);
    return records;
}

int StagingStore::count() const
{
    return read().size();
}

bool StagingStore::remove(const QSet<QString> &ids)
{
    LockGuard lock(m_lockPath);
    if (!lock.ok())
        return false;
    bool malformed = false;
    const QList<Record> records = readUnlocked(&malformed);
    QList<Record> kept;
    for (const Record &r : records)
        if (!ids.contains(r.id))
            kept.append(r);
    if (kept.size() == records.size() && !malformed)
        return true;
    return rewriteUnlocked(kept);
}

StagingStore::UploadLock::UploadLock(const StagingStore &store, int waitMs)
    : m_fd(lockFile(store.m_uploadLockPath, waitMs))
{
}

StagingStore::UploadLock::~UploadLock()
{
    unlockFile(m_fd);
}

} // namespace sensors_analytics
