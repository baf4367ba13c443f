#include "os_file_manager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool runDetached(const QString &program, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(program);
    return !exe.isEmpty() && QProcess::startDetached(exe, args);
}

// Escapes a URL for a GVariant string inside a string array.
QString gvariantString(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

OsShellResult osShowInFileManager(const QString &path)
{
    OsShellResult r;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        r.errorCode = path.isEmpty() ? 87 : 2;
        return r;
    }
    const QString absolute = info.absoluteFilePath();
    if (!info.isDir()) {
        const QString uri = QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded());
        const QStringList args{QStringLiteral("call"), QStringLiteral("--session"),
                               QStringLiteral("--dest"), QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("--method"), QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                               QLatin1Char('[') + gvariantString(uri) + QLatin1Char(']'), QString()};
        const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
        if (!gdbus.isEmpty()) {
            QProcess p;
            p.start(gdbus, args);
            if (p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
                r.ok = true;
                return r;
            }
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(1000);
            }
        }
    }
    const QString folder = info.isDir() ? absolute : info.absolutePath();
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        r.errorCode = 2;
        return r;
    }
    r.ok = runDetached(QStringLiteral("xdg-open"), {folder});
    r.errorCode = r.ok ? 0 : 5;
    return r;
}

bool osOpenFolder(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
