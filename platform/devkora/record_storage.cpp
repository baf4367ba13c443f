#include "record_storage.h"

#include "devkora.h"
#include "devkora_core.h"

#include <QFile>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace RecordStorage {

int codeOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DVK_ERR_DISK_FULL;
    case EROFS:
    case EACCES:
    case EPERM:
        return DVK_ERR_NOT_WRITABLE;
    default:
        return DVK_ERR_WRITE_FAILED;
    }
}

const char *reasonOf(int code)
{
    switch (code) {
    case DVK_ERR_DISK_FULL: return "disk full";
    case DVK_ERR_NOT_WRITABLE: return "folder cannot be written";
    default: return "write failed";
    }
}

QByteArray stopText(int code)
{
    return QByteArray::number(code) + ' ' + reasonOf(code);
}

int checkFolder(const QString &folder, const char *what)
{
    auto refuse = [&](int error) {
        const int code = codeOf(error);
        DevkoraCore::log(1, "%s: %s %s: %s", what, reasonOf(code), folder.toUtf8().constData(), strerror(error));
        DevkoraCore::setLastError(code);
        return code;
    };
    if (folder.isEmpty()) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return DVK_ERR_FAILED;
    }
    const QByteArray path = QFile::encodeName(folder);
    // made level by level, so the errno is that of the level that failed
    if (::access(path.constData(), F_OK) != 0) {
        QByteArray partial;
        for (const QByteArray &part : path.split('/')) {
            partial += part;
            if (!partial.isEmpty() && ::mkdir(partial.constData(), 0755) != 0 && errno != EEXIST)
                return refuse(errno);
            partial += '/';
        }
    }
    // a real file, as the recording will make: access() says nothing about a full inode
    // table, and a folder shown writable may lie on a file system mounted read-only
    static std::atomic<int> serial{0};
    const QByteArray probe = path + "/.dvk-write-check-" + QByteArray::number(qint64(::getpid())) + '-' +
                             QByteArray::number(++serial);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
        return refuse(errno);
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

} // namespace RecordStorage
