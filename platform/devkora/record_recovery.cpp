// Recordings a crash, a kill or a power cut left in writing ("<name>.mp4.part"): each loses
// its torn end (what follows its last whole fragment) and takes the name it was meant to get,
// so that local playback lists it. A stretch that cannot be read with whole fragments after it
// (a block a power cut left unwritten) becomes a free box, and those fragments stay and play.
// Only a file no one may still be writing is touched: a regular file with one link, that no
// writer holds a lock on (every writer of ours holds an exclusive flock on its file until it
// is closed, and renames it then) and that has not changed for the quiet time (a writer that
// takes no lock, or one on another machine of a shared folder). A file changed within it is
// left for a later pass. A file is finished only when what stays opens and plays as a
// recording; one with no whole fragment of video, a tail longer than a torn end could be, or
// what would not play, stays as it is, byte for byte, with a log line, and is remembered so
// that it is not read again while it stays the same. Reading is held to the box check's
// bounds: at most kMp4MaxBoxes boxes and the open's deadline.

#include "devkora.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "local_record_file.h"
#include "mp4_scan.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

// The process's umask, read without setting it (umask() would change it for every thread
// for a moment); the usual 022 where the kernel does not say.
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
    return 022;
}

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
// files it saw changing, by path. Bounded. A refused file found again in this run is never
// forgotten for a newer one: past the bound the newest refusals go unremembered instead, so
// that a start with more refused files than the memory holds reads again only those it could
// not keep. Entries not found in this run (files elsewhere, in folders no longer recorded
// into) make room first, the oldest first.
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
        if (it == m_refused.end() || it->second.key != key)
            return false;
        it->second.foundNow = true;
        return true;
    }

    void refuse(const std::string &path, const FileKey &key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        loadLocked();
        auto it = m_refused.find(path);
        if (it == m_refused.end()) {
            if (m_refused.size() >= kMaxRemembered && !makeRoom()) {
                ++m_unremembered;
                return;
            }
            it = m_refused.emplace(path, Entry()).first;
        }
        it->second = Entry{key, ++m_order, true};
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
        m_seen[path] = Entry{key, nowMs, true};
        if (m_seen.size() > kMaxRemembered)
            dropOldest(m_seen, kMaxRemembered / 4);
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
        if (m_unremembered > 0) {
            DevkoraCore::log(1, "%lld refused unfinished recordings are not remembered: more than %zu",
                             static_cast<long long>(m_unremembered), kMaxRemembered);
            m_unremembered = 0;
        }
        if (!m_dirty || m_file.isEmpty() || !m_writable || (!now && monotonicMs() - m_savedAt < kSaveEveryMs))
            return;
        m_dirty = false;
        m_savedAt = monotonicMs();
        writeLocked();
    }

    // At the library's end: written, and read back at the next use, as by a new start.
    void close()
    {
        save(true);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file.clear();
        m_refused.clear();
        m_seen.clear();
        m_room.clear();
        m_roomDone = false;
        m_dirty = false;
        m_savedAt = 0;
    }

private:
    struct Entry {
        FileKey key;
        int64_t order = 0;   // refused: when it was added; seen: when it was first seen so
        bool foundNow = false;   // refused: found (or refused) by this process
    };

    // Drops the oldest entry not found in this run; false when every entry was.
    bool makeRoom()
    {
        while (!m_roomDone) {
            if (m_room.empty()) {
                // the entries not found yet, the newest first (taken from the back)
                for (const auto &e : m_refused)
                    if (!e.second.foundNow)
                        m_room.emplace_back(e.second.order, e.first);
                std::sort(m_room.begin(), m_room.end(), std::greater<>());
                m_roomDone = m_room.empty();   // no entry becomes unfound again in this run
                continue;
            }
            const auto [order, path] = m_room.back();
            m_room.pop_back();
            const auto it = m_refused.find(path);
            if (it != m_refused.end() && !it->second.foundNow && it->second.order == order) {
                m_refused.erase(it);
                return true;
            }
        }
        return false;
    }

    static void dropOldest(std::map<std::string, Entry> &map, size_t count)
    {
        std::vector<int64_t> orders;
        orders.reserve(map.size());
        for (const auto &e : map)
            orders.push_back(e.second.order);
        std::nth_element(orders.begin(), orders.begin() + long(count), orders.end());
        const int64_t below = orders[count];
        for (auto it = map.begin(); it != map.end();)
            it = it->second.order < below ? map.erase(it) : std::next(it);
    }

    void warnOnce(const char *why)
    {
        if (m_warned)
            return;
        m_warned = true;
        DevkoraCore::log(1, "the memory of refused unfinished recordings %s %s", m_file.toUtf8().constData(), why);
    }

    // (Re)reads the file when the setting names another one. Only a regular file of its own
    // is read: a link is not followed, and a FIFO or a device is not waited on.
    void loadLocked()
    {
        const QString file = DevkoraSettings::instance().text(QStringLiteral("local/recover_memo"));
        if (file == m_file)
            return;
        m_file = file;
        m_refused.clear();
        m_room.clear();
        m_roomDone = false;
        m_dirty = false;
        m_writable = true;
        m_warned = false;
        if (file.isEmpty())
            return;
        const int fd = ::open(file.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) {
                m_writable = false;
                warnOnce(errno == ELOOP ? "is a link: left alone, nothing is remembered"
                                        : (std::string("cannot be read: ") + strerror(errno)).c_str());
            }
            return;
        }
        struct stat st {};
        if (!statOf(fd, &st) || !S_ISREG(st.st_mode)) {
            ::close(fd);
            m_writable = false;
            warnOnce("is not a file: left alone, nothing is remembered");
            return;
        }
        QByteArray bytes(int(std::min<int64_t>(st.st_size, kMaxMemoryFile)), Qt::Uninitialized);
        int64_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fd);
        bytes.truncate(int(got));
        // a line cut at the bound is not one
        if (got == kMaxMemoryFile && !bytes.endsWith('\n'))
            bytes.truncate(bytes.lastIndexOf('\n') + 1);
        for (const QByteArray &line : bytes.split('\n')) {
            if (m_refused.size() >= kMaxRemembered)
                break;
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
            if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && !path.empty())
                m_refused[path] = Entry{k, ++m_order, false};
        }
    }

    // Written by replacing the file: a temporary file beside it renamed over it, never
    // through a link. Something else under its name, or a file the user may not write, is
    // left alone. Never more than a load reads back.
    void writeLocked()
    {
        const QByteArray name = m_file.toUtf8();
        struct stat st {};
        const bool existed = ::lstat(name.constData(), &st) == 0;
        if (existed) {
            if (!S_ISREG(st.st_mode)) {
                m_writable = false;
                warnOnce("is not a file: left alone, nothing is remembered");
                return;
            }
            // marked read-only (by its mode, which binds the administrator too)
            if (!(st.st_mode & S_IWUSR) || ::access(name.constData(), W_OK) != 0) {
                m_writable = false;
                warnOnce("is read-only: left as it is");
                return;
            }
        }
        QByteArray out;
        out.reserve(int(std::min<size_t>(m_refused.size() * 128, size_t(kMaxMemoryFile))));
        for (const auto &e : m_refused) {
            const FileKey &k = e.second.key;
            char head[160];
            const int n = std::snprintf(head, sizeof head, "%llu %llu %lld %lld %lld ", static_cast<unsigned long long>(k.dev),
                                        static_cast<unsigned long long>(k.ino), static_cast<long long>(k.size),
                                        static_cast<long long>(k.mtimeNs), static_cast<long long>(k.ctimeNs));
            const QByteArray path = QByteArray::fromStdString(e.first).toPercentEncoding("/");
            if (out.size() + n + path.size() + 1 > kMaxMemoryFile)
                break;
            out.append(head, n).append(path).append('\n');
        }
        QByteArray temp = name + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            warnOnce((std::string("cannot be written: ") + strerror(errno)).c_str());
            return;
        }
        // the replacement keeps the memo's mode (a new one gets what the umask allows), not
        // the temporary file's 0600
        bool ok = ::fchmod(fd, existed ? (st.st_mode & 07777) : (0666 & ~processUmask())) == 0;
        for (int64_t done = 0; ok && done < out.size();) {
            const ssize_t n = ::write(fd, out.constData() + done, size_t(out.size() - done));
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        ok = ok && ::fdatasync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!ok || ::rename(temp.constData(), name.constData()) != 0) {
            warnOnce((std::string("cannot be written: ") + strerror(ok ? errno : error)).c_str());
            ::unlink(temp.constData());
        }
    }

    std::mutex m_mutex;
    QString m_file;
    std::map<std::string, Entry> m_refused, m_seen;
    std::vector<std::pair<int64_t, std::string>> m_room;   // see makeRoom
    bool m_roomDone = false;
    int64_t m_order = 0;
    int64_t m_unremembered = 0;
    bool m_dirty = false;
    bool m_writable = true;
    bool m_warned = false;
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

// The unreadable stretches of a file made free boxes (their first bytes overwritten with a
// box header), and put back as they were, times included, when what stays is refused.
class Mending {
public:
    // read through one descriptor, written through the other
    Mending(int readFd, int writeFd, const struct stat &st) : m_read(readFd), m_fd(writeFd), m_times{st.st_atim, st.st_mtim} {}
    ~Mending() { undo(); }

    bool mend(const std::vector<Mp4Gap> &gaps)
    {
        for (const Mp4Gap &g : gaps) {
            const int64_t size = g.end - g.at;
            if (size < 8 || size > int64_t(UINT32_MAX))
                return false;
            Saved s;
            s.at = g.at;
            if (::pread(m_read, s.bytes, 8, off_t(g.at)) != 8)
                return false;
            const uint8_t box[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                                    'f', 'r', 'e', 'e'};
            m_saved.push_back(s);
            if (::pwrite(m_fd, box, 8, off_t(g.at)) != 8)
                return false;
        }
        return ::fdatasync(m_fd) == 0;
    }
    void keep() { m_saved.clear(); }
    void undo()
    {
        if (m_saved.empty())
            return;
        for (const Saved &s : m_saved)
            (void)::pwrite(m_fd, s.bytes, 8, off_t(s.at));
        (void)::fdatasync(m_fd);
        (void)::futimens(m_fd, m_times);
        m_saved.clear();
    }

private:
    struct Saved {
        int64_t at = 0;
        uint8_t bytes[8] = {};
    };
    int m_read, m_fd;
    struct timespec m_times[2];
    std::vector<Saved> m_saved;
};

Outcome finishPartFile(int dir, const QString &folderPath, const QString &partName, Pass &pass)
{
    const QString part = QDir(folderPath).filePath(partName);
    const QByteArray name = part.toUtf8();
    const QByteArray entry = partName.toUtf8();
    const std::string key = name.toStdString();
    RecoveryMemory &memory = RecoveryMemory::instance();
    struct stat seen {};
    if (::fstatat(dir, entry.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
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
    if (memory.refused(key, was)) {
        DevkoraCore::log(3, "%s is still as it was refused: left as it is", name.constData());
        return Outcome::Left;
    }
    OpenFile file;
    // never through a link, and never waiting for a writer
    file.fd = ::openat(dir, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (file.fd < 0 || !statOf(file.fd, &opened)) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), strerror(errno));
        return Outcome::Left;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        DevkoraCore::log(1, "cannot finish %s: it was replaced meanwhile", name.constData());
        return Outcome::Left;
    }
    // A writer's lock before its file's times: a file its writer holds (ours grows until it
    // is closed, and is renamed then) is left for good, not looked at again while it grows.
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        DevkoraCore::log(2, "%s is being written: left as it is", name.constData());
        return Outcome::Left;
    }
    // (a file system without locks: the quiet time stands for the lock)
    const FileKey now = keyOf(opened);
    // Quiet for the quiet time by its own times, or, when those cannot be believed (ahead of
    // this machine's clock), as this process has seen it.
    const int64_t quietMs = std::max(0, DevkoraSettings::instance().number(QStringLiteral("local/recover_quiet_ms")));
    if (quietMs > 0) {
        struct timespec clock {};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        const int64_t ageMs = (nsOf(clock) - now.changedNs()) / 1000000;
        const int64_t watchedMs = ageMs < quietMs ? memory.unchangedFor(key, now, monotonicMs()) : quietMs;
        if (watchedMs < quietMs) {
            const int64_t wait = quietMs - std::max(watchedMs, ageMs);
            DevkoraCore::log(2, "%s changed %lld ms ago: looked at again in %lld ms", name.constData(),
                             static_cast<long long>(ageMs), static_cast<long long>(wait));
            pass.later(wait);
            return Outcome::Later;
        }
    }
    const int limitMs = DevkoraSettings::instance().number(QStringLiteral("local/open_timeout_ms"));
    const auto deadline = limitMs > 0 ? std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)
                                      : std::chrono::steady_clock::time_point::max();
    const auto stopped = [&] { return pass.stopped(); };
    const Mp4Recovery plan = planMp4Recovery(file.fd, deadline, stopped);
    const Mp4Scan &scan = plan.scan;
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
    else if (plan.tailTooLong)
        why = std::to_string(scan.fileSize - scan.wholeEnd) + " bytes after its last whole fragment, more than a torn end ("
              + std::to_string(plan.tornEndBound) + " at most): left as it is";
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    const bool viaSelf = QFileInfo::exists(QString::fromStdString(self));
    OpenFile writable;
    const auto openWritable = [&] {
        if (writable.fd < 0)
            // (the descriptor's own link reopens this very file; a name is never followed)
            writable.fd = viaSelf ? ::open(self.c_str(), O_WRONLY | O_CLOEXEC)
                                  : ::openat(dir, entry.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat w {};
        return writable.fd >= 0 && statOf(writable.fd, &w) && w.st_dev == opened.st_dev && w.st_ino == opened.st_ino;
    };
    std::unique_ptr<Mending> mending;
    if (why.empty() && !plan.gaps.empty()) {
        if (!openWritable()) {
            DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), strerror(errno));
            return Outcome::Left;
        }
        mending = std::make_unique<Mending>(file.fd, writable.fd, opened);
        if (!mending->mend(plan.gaps)) {
            DevkoraCore::log(1, "cannot finish %s: its unreadable stretches cannot be marked: %s", name.constData(),
                             strerror(errno));
            return Outcome::Left;   // put back as it was
        }
    }
    if (why.empty()) {
        // the box check first, for the reason it gives
        Mp4Facts facts;
        if (checkMp4Bounds(viaSelf ? self : key, &why, deadline, &facts, scan.wholeEnd))
            why.clear();
    }
    if (why.empty()) {
        // What stays must play as the open of a recording reads it before anything changes
        // for good: the box check, libavformat's open and a first frame, under the deadline.
        const int rc = LocalRecordReader::checkPlays(QString::fromStdString(viaSelf ? self : key), scan.wholeEnd, stopped);
        if (pass.stopped())
            return Outcome::Left;
        // one the open does not take within its deadline is not one to list either: such a
        // file (some crafted ones take libavformat seconds) is remembered, not read at every start
        if (rc == DVK_ERR_RSP_TIMEOUT)
            why = "what would stay is not opened within " + std::to_string(limitMs) + " ms";
        else if (rc != 0)
            why = "what would stay does not play";
    }
    if (!why.empty()) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), why.c_str());
        mending.reset();   // (its stretches put back)
        struct stat after {};
        memory.refuse(key, statOf(file.fd, &after) ? keyOf(after) : was);
        return Outcome::Left;
    }
    // a writer that came meanwhile (one that takes no lock) gets its file back as it is
    struct stat after {};
    if (!statOf(file.fd, &after) || after.st_size != opened.st_size || (!mending && keyOf(after) != now)) {
        DevkoraCore::log(2, "%s changed while it was read: looked at again later", name.constData());
        pass.later(quietMs);
        return Outcome::Later;
    }
    struct stat there {};
    if (::fstatat(dir, entry.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != opened.st_dev
        || there.st_ino != opened.st_ino) {
        DevkoraCore::log(1, "cannot finish %s: it was replaced meanwhile", name.constData());
        return Outcome::Left;
    }
    // The name first: a file whose name cannot be taken stays as it is. Then the torn end
    // goes, and what stays is on the disk; a cut that fails gives the file its ".part" name
    // back.
    QString target;
    if (!takeName(dir, folderPath, partName, &target))
        return Outcome::Left;
    if (scan.wholeEnd < scan.fileSize) {
        const bool same = openWritable();
        if (!same || ::ftruncate(writable.fd, off_t(scan.wholeEnd)) != 0 || ::fdatasync(writable.fd) != 0) {
            const int error = same ? errno : (writable.fd < 0 ? errno : ESTALE);
            const QByteArray to = QFileInfo(target).fileName().toUtf8();
            const bool back = ::renameat2(dir, to.constData(), dir, entry.constData(), RENAME_NOREPLACE) == 0
                              || (errno == EINVAL && ::renameat(dir, to.constData(), dir, entry.constData()) == 0);
            DevkoraCore::log(1, "cannot finish %s: %s%s", name.constData(), strerror(error),
                             back ? "" : " (it keeps its new name uncut)");
            return Outcome::Left;
        }
    }
    if (mending)
        mending->keep();
    memory.forget(key);
    int64_t unreadable = 0;
    for (const Mp4Gap &g : plan.gaps)
        unreadable += g.end - g.at;
    DevkoraCore::log(2, "finished %s: %lld of %lld bytes kept, %d unreadable stretches of %lld bytes in all left as free space",
                     target.toUtf8().constData(), static_cast<long long>(scan.wholeEnd),
                     static_cast<long long>(scan.fileSize), int(plan.gaps.size()), static_cast<long long>(unreadable));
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
    RecoveryMemory::instance().close();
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
