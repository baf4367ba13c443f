// Recordings a crash, a kill or a power cut left in writing ("<name>.mp4.part"): each is cut
// back to its last whole fragment and takes the name it was meant to get, so that local
// playback lists it. Only a file no one may still be writing is touched: a regular file with
// one link, that no writer holds a lock on (every writer of ours holds an exclusive flock on
// its file until it is closed) and that has not changed for the quiet time (a writer that
// takes no lock, or one on another machine of a shared folder). A file changed within it is
// left for a later pass; one with no whole fragment of video, or whose whole fragments the
// box check refuses, stays as it is, byte for byte, with a log line, and is remembered so
// that it is not read again while it stays the same. Reading is held to the box check's
// bounds: at most kMp4MaxBoxes boxes and the open's deadline.

#include "devkora.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "mp4_scan.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// files remembered as refused (and as seen changing); a further one takes the oldest's place
constexpr size_t kMaxRemembered = 16384;
// the memory file is read up to this size
constexpr qint64 kMaxMemoryFile = 4 * 1024 * 1024;
// the memory is written at most this often while passes run, and once more at the end
constexpr int64_t kSaveEveryMs = 2000;

int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t nsOf(const struct timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// What a file is at one moment: any write, cut, rename or change of its mode gives another.
struct FileKey {
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileKey &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
    bool operator!=(const FileKey &o) const { return !(*this == o); }
    int64_t changedNs() const { return std::max(mtimeNs, ctimeNs); }
};

// An open file's status through the same call as a name's (fstatat), so that the two compare
// alike wherever a library stands in for some of these calls.
bool statOf(int fd, struct stat *st)
{
    return ::fstatat(fd, "", st, AT_EMPTY_PATH) == 0;
}

FileKey keyOf(const struct stat &st)
{
    FileKey k;
    k.dev = uint64_t(st.st_dev);
    k.ino = uint64_t(st.st_ino);
    k.size = int64_t(st.st_size);
    k.mtimeNs = nsOf(st.st_mtim);
    k.ctimeNs = nsOf(st.st_ctim);
    return k;
}

// Files the pass refused (kept in the file local/recover_memo names, when it names one) and
// files it saw changing, by path. Bounded: the oldest entry goes first.
class RecoveryMemory {
public:
    static RecoveryMemory &instance()
    {
        static RecoveryMemory m;
        return m;
    }

    bool refused(const std::string &path, const FileKey &key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loadLocked();
        const auto it = m_refused.find(path);
        return it != m_refused.end() && it->second.key == key;
    }

    void refuse(const std::string &path, const FileKey &key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loadLocked();
        m_refused[path] = Entry{key, ++m_order};
        trim(m_refused);
        m_dirty = true;
    }

    // a finished or vanished file is forgotten
    void forget(const std::string &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dirty |= m_refused.erase(path) > 0;
        m_seen.erase(path);
    }

    // How long the file has been seen as it is now, in ms of this process's clock (0 when it
    // is seen so for the first time).
    int64_t unchangedFor(const std::string &path, const FileKey &key, int64_t nowMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_seen.find(path);
        if (it != m_seen.end() && it->second.key == key)
            return nowMs - it->second.order;
        m_seen[path] = Entry{key, nowMs};
        trim(m_seen);
        return 0;
    }

    // Entries of the folder's files that are no longer there go.
    void keepOnly(const std::string &folder, const std::vector<std::string> &present)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loadLocked();
        const std::string prefix = folder + '/';
        std::vector<std::string> sorted = present;
        std::sort(sorted.begin(), sorted.end());
        for (auto *map : {&m_refused, &m_seen}) {
            for (auto it = map->lower_bound(prefix); it != map->end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
                const bool direct = it->first.find('/', prefix.size()) == std::string::npos;
                if (direct && !std::binary_search(sorted.begin(), sorted.end(), it->first)) {
                    m_dirty |= map == &m_refused;
                    it = map->erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    void save(bool now)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_dirty || m_file.isEmpty() || (!now && monotonicMs() - m_savedAt < kSaveEveryMs))
            return;
        QSaveFile out(m_file);
        if (!out.open(QIODevice::WriteOnly)) {
            DevkoraCore::log(1, "cannot keep the unfinished recordings in %s: %s", m_file.toUtf8().constData(),
                             out.errorString().toUtf8().constData());
            m_dirty = false;
            return;
        }
        for (const auto &e : m_refused) {
            const FileKey &k = e.second.key;
            char line[160];
            std::snprintf(line, sizeof line, "%llu %llu %lld %lld %lld ", static_cast<unsigned long long>(k.dev),
                          static_cast<unsigned long long>(k.ino), static_cast<long long>(k.size),
                          static_cast<long long>(k.mtimeNs), static_cast<long long>(k.ctimeNs));
            out.write(line);
            out.write(QByteArray::fromStdString(e.first).toPercentEncoding("/"));
            out.write("\n");
        }
        if (!out.commit())
            DevkoraCore::log(1, "cannot keep the unfinished recordings in %s: %s", m_file.toUtf8().constData(),
                             out.errorString().toUtf8().constData());
        m_dirty = false;
        m_savedAt = monotonicMs();
    }

private:
    struct Entry {
        FileKey key;
        int64_t order = 0;   // refused: when it was added; seen: when it was first seen so
    };

    // (Re)reads the file when the setting names another one.
    void loadLocked()
    {
        const QString file = DevkoraSettings::instance().text(QStringLiteral("local/recover_memo"));
        if (file == m_file)
            return;
        m_file = file;
        m_refused.clear();
        m_dirty = false;
        QFile in(file);
        if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = in.read(kMaxMemoryFile);
        for (const QByteArray &line : bytes.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 6)
                continue;
            bool ok[5] = {};
            FileKey k;
            k.dev = f[0].toULongLong(&ok[0]);
            k.ino = f[1].toULongLong(&ok[1]);
            k.size = f[2].toLongLong(&ok[2]);
            k.mtimeNs = f[3].toLongLong(&ok[3]);
            k.ctimeNs = f[4].toLongLong(&ok[4]);
            const std::string path = QByteArray::fromPercentEncoding(f[5]).toStdString();
            if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && !path.empty()) {
                m_refused[path] = Entry{k, ++m_order};
                trim(m_refused);
            }
        }
    }

    static void trim(std::map<std::string, Entry> &map)
    {
        while (map.size() > kMaxRemembered)
            map.erase(std::min_element(map.begin(), map.end(), [](const auto &a, const auto &b) {
                return a.second.order < b.second.order;
            }));
    }

    std::mutex m_mutex;
    QString m_file;
    std::map<std::string, Entry> m_refused, m_seen;
    int64_t m_order = 0;
    bool m_dirty = false;
    int64_t m_savedAt = 0;
};

// Closes the descriptor (and lets go of its lock) when the pass over one file ends.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One call's pass: what it was asked and what it found.
struct Pass {
    DVK_StopCallBack stop = nullptr;
    void *user = nullptr;
    int64_t laterMs = -1;   // the soonest a file left for being changed may be finished
    bool stopped() const { return stop && stop(user) != 0; }
    void later(int64_t ms) { laterMs = laterMs < 0 ? ms : std::min(laterMs, ms); }
};

enum class Outcome { Finished, Left, Later };

// The name the file was meant to get, or the next free "(n)" form of it, taken by renaming
// the file without replacing anything; false (the file unchanged) when none could be taken.
bool takeName(int dir, const QString &folder, const QString &partName, QString *taken)
{
    const QString base = partName.chopped(9);   // ".mp4.part"
    const QByteArray from = partName.toUtf8();
    for (int n = 0; n < 100; ++n) {
        const QString name = n == 0 ? base + ".mp4" : base + QString("(%1).mp4").arg(n);
        const QByteArray to = name.toUtf8();
        struct stat st {};
        if (::fstatat(dir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        int rc = ::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL)   // a file system without it: the name was free just now
            rc = ::renameat(dir, from.constData(), dir, to.constData());
        if (rc == 0) {
            *taken = QDir(folder).filePath(name);
            return true;
        }
        if (errno != EEXIST) {
            DevkoraCore::log(1, "cannot name %s: %s", QDir(folder).filePath(name).toUtf8().constData(), strerror(errno));
            return false;
        }
    }
    DevkoraCore::log(1, "cannot finish %s: no free name for it", QDir(folder).filePath(partName).toUtf8().constData());
    return false;
}

Outcome finishPartFile(int dir, const QString &folderPath, const QString &partName, Pass &pass)
{
    const QString part = QDir(folderPath).filePath(partName);
    const QByteArray name = part.toUtf8();
    const std::string key = name.toStdString();
    RecoveryMemory &memory = RecoveryMemory::instance();
    struct stat seen {};
    if (::fstatat(dir, partName.toUtf8().constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return Outcome::Left;   // gone meanwhile
    if (!S_ISREG(seen.st_mode)) {
        DevkoraCore::log(1, "cannot finish %s: not a file", name.constData());
        return Outcome::Left;
    }
    // a hard link: cutting it would cut a file elsewhere too
    if (seen.st_nlink != 1) {
        DevkoraCore::log(1, "cannot finish %s: it has %llu links, left as it is", name.constData(),
                         static_cast<unsigned long long>(seen.st_nlink));
        return Outcome::Left;
    }
    const FileKey was = keyOf(seen);
    // Quiet for the quiet time by its own times, or, when those cannot be believed (ahead of
    // this machine's clock), as this process has seen it.
    const int64_t quietMs = std::max(0, DevkoraSettings::instance().number(QStringLiteral("local/recover_quiet_ms")));
    if (quietMs > 0) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t ageMs = (nsOf(now) - was.changedNs()) / 1000000;
        const int64_t watchedMs = ageMs < quietMs ? memory.unchangedFor(key, was, monotonicMs()) : quietMs;
        if (watchedMs < quietMs) {
            const int64_t wait = quietMs - std::max(watchedMs, ageMs);
            DevkoraCore::log(2, "%s changed %lld ms ago: looked at again in %lld ms", name.constData(),
                             static_cast<long long>(ageMs), static_cast<long long>(wait));
            pass.later(wait);
            return Outcome::Later;
        }
    }
    if (memory.refused(key, was)) {
        DevkoraCore::log(3, "%s is still as it was refused: left as it is", name.constData());
        return Outcome::Left;
    }
    OpenFile file;
    // never through a link, and never waiting for a writer
    file.fd = ::openat(dir, partName.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (file.fd < 0 || !statOf(file.fd, &opened)) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), strerror(errno));
        return Outcome::Left;
    }
    if (keyOf(opened) != was || opened.st_nlink != 1 || !S_ISREG(opened.st_mode)) {
        DevkoraCore::log(2, "%s changed as it was opened: looked at again later", name.constData());
        pass.later(quietMs);
        return Outcome::Later;
    }
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        DevkoraCore::log(2, "%s is being written: left as it is", name.constData());
        return Outcome::Left;
    }
    // (a file system without locks: the quiet time stands for the lock)
    const int limitMs = DevkoraSettings::instance().number(QStringLiteral("local/open_timeout_ms"));
    const auto deadline = limitMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)
                                      : std::chrono::steady_clock::time_point::max();
    const Mp4Scan scan = scanMp4File(file.fd, deadline, [&] { return pass.stopped(); });
    if (pass.stopped())
        return Outcome::Left;
    if (scan.timedOut) {
        DevkoraCore::log(1, "cannot finish %s: not read within %d ms (%lld boxes read)", name.constData(), limitMs,
                         static_cast<long long>(scan.boxes));
        return Outcome::Left;
    }
    // What the file is refused for; it is remembered as it is, and read again only once it
    // changes.
    std::string why;
    if (!scan.ok)
        why = "unreadable";
    else if (scan.tooManyBoxes)
        why = "more than " + std::to_string(kMp4MaxBoxes) + " boxes";
    else if (scan.videoFragments == 0)
        why = "no whole fragment with video";
    if (why.empty()) {
        // the whole fragments a cut would keep must pass the reader's check before anything
        // changes
        Mp4Facts facts;
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
        const std::string checked = QFileInfo::exists(QString::fromStdString(self)) ? self : key;
        if (!checkMp4Bounds(checked, &why, deadline, &facts, scan.wholeEnd)) {
            if (facts.timedOut) {
                DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), why.c_str());
                return Outcome::Left;
            }
        } else {
            why.clear();
        }
    }
    if (!why.empty()) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), why.c_str());
        memory.refuse(key, was);
        return Outcome::Left;
    }
    // a writer that came meanwhile (one that takes no lock) gets its file back as it is
    struct stat after {};
    if (!statOf(file.fd, &after) || keyOf(after) != was) {
        DevkoraCore::log(2, "%s changed while it was read: looked at again later", name.constData());
        pass.later(quietMs);
        return Outcome::Later;
    }
    struct stat there {};
    if (::fstatat(dir, partName.toUtf8().constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || there.st_dev != opened.st_dev || there.st_ino != opened.st_ino) {
        DevkoraCore::log(1, "cannot finish %s: it was replaced meanwhile", name.constData());
        return Outcome::Left;
    }
    // The name first: a file whose name cannot be taken stays as it is. Then the torn
    // fragment goes, and what stays is on the disk; a cut that fails gives the file its
    // ".part" name back.
    QString target;
    if (!takeName(dir, folderPath, partName, &target))
        return Outcome::Left;
    if (scan.wholeEnd < scan.fileSize) {
        OpenFile writable;
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
        writable.fd = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
        struct stat w {};
        const bool same = writable.fd >= 0 && statOf(writable.fd, &w) && w.st_dev == opened.st_dev
                          && w.st_ino == opened.st_ino;
        if (!same || ::ftruncate(writable.fd, off_t(scan.wholeEnd)) != 0 || ::fdatasync(writable.fd) != 0) {
            const int error = same ? errno : (writable.fd < 0 ? errno : ESTALE);
            const QByteArray to = QFileInfo(target).fileName().toUtf8();
            const bool back = ::renameat2(dir, to.constData(), dir, partName.toUtf8().constData(), RENAME_NOREPLACE) == 0
                              || (errno == EINVAL && ::renameat(dir, to.constData(), dir, partName.toUtf8().constData()) == 0);
            DevkoraCore::log(1, "cannot finish %s: %s%s", name.constData(), strerror(error),
                             back ? "" : " (it keeps its new name uncut)");
            return Outcome::Left;
        }
    }
    memory.forget(key);
    DevkoraCore::log(2, "finished %s: %lld of %lld bytes kept", target.toUtf8().constData(),
                     static_cast<long long>(scan.wholeEnd), static_cast<long long>(scan.fileSize));
    return Outcome::Finished;
}

// The unfinished files directly in one folder; the number finished.
int finishPartFiles(const QString &path, Pass &pass)
{
    const QString folderPath = QDir::cleanPath(path);
    const QStringList names = QDir(folderPath).entryList({QStringLiteral("*.mp4.part")},
                                                         QDir::Files | QDir::NoSymLinks);
    std::vector<std::string> present;
    present.reserve(size_t(names.size()));
    for (const QString &n : names)
        present.push_back(QDir(folderPath).filePath(n).toUtf8().toStdString());
    RecoveryMemory::instance().keepOnly(folderPath.toUtf8().toStdString(), present);
    if (names.isEmpty())
        return 0;
    // a folder where no name can be taken: nothing is read
    if (::access(folderPath.toUtf8().constData(), W_OK | X_OK) != 0) {
        DevkoraCore::log(1, "cannot finish the %d unfinished recordings in %s: %s", int(names.size()),
                         folderPath.toUtf8().constData(), strerror(errno));
        return 0;
    }
    OpenFile dir;
    dir.fd = ::open(folderPath.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0)
        return 0;
    int finished = 0;
    for (const QString &n : names) {
        if (pass.stopped())
            break;
        finished += finishPartFile(dir.fd, folderPath, n, pass) == Outcome::Finished ? 1 : 0;
    }
    return finished;
}

int finishRecordFiles(const char *folder, int flags, DVK_StopCallBack stop, void *user, int *laterMs)
{
    if (laterMs)
        *laterMs = -1;
    if (!folder || !*folder)
        return DVK_ERR_FAILED;
    const QString root = QString::fromUtf8(folder);
    Pass pass;
    pass.stop = stop;
    pass.user = user;
    int finished = 0;
    if (flags & DVK_RECOVER_RECORD_TREE) {
        const QDir record(QDir(root).filePath(QStringLiteral("record")));
        if (!record.exists())
            return QDir(root).exists() ? 0 : DVK_ERR_FAILED;
        const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
        for (const QFileInfo &device : record.entryInfoList(dirs))
            for (const QFileInfo &day : QDir(device.filePath()).entryInfoList(dirs)) {
                if (pass.stopped())
                    break;
                finished += finishPartFiles(day.filePath(), pass);
            }
    } else {
        if (!QFileInfo(root).isDir())
            return DVK_ERR_FAILED;
        finished = finishPartFiles(root, pass);
    }
    RecoveryMemory::instance().save(false);
    if (laterMs && pass.laterMs >= 0)
        *laterMs = int(std::min<int64_t>(pass.laterMs, INT32_MAX));
    return finished;
}

} // namespace

void saveRecordRecoveryMemory()
{
    RecoveryMemory::instance().save(true);
}

extern "C" {

int DVK_Loc_FinishRecordFilesEx(const char *folder, int flags, DVK_StopCallBack stop, void *user, int *laterMs)
{
    return finishRecordFiles(folder, flags, stop, user, laterMs);
}

int DVK_Loc_FinishRecordFiles(const char *folder)
{
    return finishRecordFiles(folder, 0, nullptr, nullptr, nullptr);
}

int DVK_Loc_RecoverRecordFiles(const char *folder)
{
    return finishRecordFiles(folder, DVK_RECOVER_RECORD_TREE, nullptr, nullptr, nullptr);
}

} // extern "C"
