#include "system_integration.h"

#include "os_autostart.h"
#include "os_file_manager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

const QString kAutoStartName = QStringLiteral("Vantora");

void showFailure(const QString &text)
{
    QMessageBox::critical(nullptr, QObject::tr("failure"), text, QMessageBox::Ok);
}

QString errorMessage(int code)
{
    switch (code) {
    case 2: return QObject::tr("The system cannot find the specified file");
    case 3: return QObject::tr("The system cannot find the specified path");
    case 5: return QObject::tr("Access denied");
    case 8: return QObject::tr("Insufficient storage space, unable to process this command");
    case 87: return QObject::tr("Parameter error");
    default: return QObject::tr("Unknown error: %1").arg(code);
    }
}

} // namespace

void enableAutoStart()
{
    osEnableAutoStart(kAutoStartName, QCoreApplication::applicationFilePath());
}

void disableAutoStart()
{
    osDisableAutoStart(kAutoStartName);
}

bool normalizeShellPath(const QString &path, QString *normalized, QString *errorText)
{
    if (path.isEmpty()) {
        if (errorText)
            *errorText = QObject::tr("Path is empty");
        return false;
    }
    QString p = path.trimmed();
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        p = p.mid(1, p.size() - 2);
    if (!QFileInfo::exists(p)) {
        if (errorText)
            *errorText = QObject::tr("Path does not exist:") + p;
        return false;
    }
    if (normalized)
        *normalized = QDir::toNativeSeparators(p);
    return true;
}

void openInExplorer(const QString &path)
{
    QString native, error;
    if (!normalizeShellPath(path, &native, &error)) {
        showFailure(error);
        return;
    }
    const OsShellResult r = osShowInFileManager(native);
    if (r.ok)
        return;
    const QString message = errorMessage(r.errorCode);
    if (openWithDesktopServices(path))
        return;
    showFailure(QObject::tr("Unable to open File Explorer\nError code: %1 (%2)\nShellExecute return: %3")
                    .arg(r.errorCode).arg(message).arg(r.errorCode));
}

bool openWithDesktopServices(const QString &path)
{
    QString native, error;
    if (!normalizeShellPath(path, &native, &error)) {
        showFailure(error);
        return false;
    }
    const QFileInfo info(native);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
