// Recordings a crash, a kill or a power cut left in writing ("<name>.mp4.part"): each is cut
// back to its last whole fragment and takes the name it was meant to get, so that local
// playback lists it. A file another recorder still writes (this process or another copy of
// the program: every writer holds an exclusive flock on its file until it is closed) is
// left alone, and so is one with no whole fragment of video, which is logged and kept.

#include "devkora.h"
#include "devkora_core.h"
#include "mp4_scan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor (and lets go of its lock) when the pass over one file ends.
struct LockedFile {
    int fd = -1;
    ~LockedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool finishPartFile(const QDir &folder, const QFileInfo &f)
{
    const QString part = f.filePath();
    const QByteArray name = part.toUtf8();
    LockedFile file;
    // never through a link: the rename below stays in this folder
    file.fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0 && errno == EACCES)   // one that is whole already needs no writing
        file.fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), file.fd < 0 ? strerror(errno) : "not a file");
        return false;
    }
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            DevkoraCore::log(2, "%s is being written: left as it is", name.constData());
            return false;
        }
        // a file system without locks: the pass runs before this program records again
    }
    const Mp4Scan scan = scanMp4(part.toStdString());
    struct stat now {};
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) {
        DevkoraCore::log(1, "cannot finish %s: it was replaced meanwhile", name.constData());
        return false;
    }
    if (!scan.ok || scan.videoFragments == 0) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(),
                         !scan.ok ? "unreadable" : "no whole fragment with video");
        return false;
    }
    // the torn fragment goes; what stays is on the disk before the file takes its name
    if (scan.wholeEnd < scan.fileSize
        && (::ftruncate(file.fd, off_t(scan.wholeEnd)) != 0 || ::fdatasync(file.fd) != 0)) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), strerror(errno));
        return false;
    }
    // whole fragments that still claim more than the file holds are not named for playback,
    // which would refuse them
    std::string why;
    if (!checkMp4Bounds(part.toStdString(), &why)) {
        DevkoraCore::log(1, "cannot finish %s: %s", name.constData(), why.c_str());
        return false;
    }
    // the name it was meant to get, or the next free "(n)" form of it
    const QString base = f.fileName().chopped(9);   // ".mp4.part"
    QString target = folder.filePath(base + ".mp4");
    for (int n = 1; QFileInfo::exists(target) && n < 100; ++n)
        target = folder.filePath(base + QString("(%1).mp4").arg(n));
    if (QFileInfo::exists(target) || !QFile::rename(part, target)) {
        DevkoraCore::log(1, "cannot name %s", target.toUtf8().constData());
        return false;
    }
    DevkoraCore::log(2, "finished %s: %lld of %lld bytes kept", target.toUtf8().constData(),
                     static_cast<long long>(scan.wholeEnd), static_cast<long long>(scan.fileSize));
    return true;
}

// The unfinished files directly in one folder; the number finished.
int finishPartFiles(const QString &path)
{
    const QDir folder(path);
    int finished = 0;
    for (const QFileInfo &f : folder.entryInfoList({QStringLiteral("*.mp4.part")}, QDir::Files | QDir::NoSymLinks))
        finished += finishPartFile(folder, f) ? 1 : 0;
    return finished;
}

} // namespace

extern "C" {

int DVK_Loc_FinishRecordFiles(const char *folder)
{
    if (!folder || !*folder || !QFileInfo(QString::fromUtf8(folder)).isDir())
        return DVK_ERR_FAILED;
    return finishPartFiles(QString::fromUtf8(folder));
}

int DVK_Loc_RecoverRecordFiles(const char *folder)
{
    if (!folder || !*folder)
        return DVK_ERR_FAILED;
    const QDir record(QDir(QString::fromUtf8(folder)).filePath(QStringLiteral("record")));
    if (!record.exists())
        return QDir(QString::fromUtf8(folder)).exists() ? 0 : DVK_ERR_FAILED;
    const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    int finished = 0;
    for (const QFileInfo &device : record.entryInfoList(dirs))
        for (const QFileInfo &day : QDir(device.filePath()).entryInfoList(dirs))
            finished += finishPartFiles(day.filePath());
    return finished;
}

} // extern "C"
