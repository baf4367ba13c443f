#include "record_recovery.h"

#include "app_globals.h"
#include "devkora.h"
#include "local_config.h"
#include "local_config_records.h"
#include "log_printf.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

namespace {

const QDir::Filters kRealFolders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;

bool isDayFolderName(const QString &name)
{
    return name.size() == 8 && QDate::fromString(name, QStringLiteral("yyyyMMdd")).isValid();
}

// The day and channel folders of manual recordings below the manual path that lie inside it.
QStringList manualRecordFolders(const QString &manualPath)
{
    QStringList out;
    const QString root = QFileInfo(manualPath).canonicalFilePath();
    if (root.isEmpty())
        return out;
    const auto inside = [&](const QString &folder) {
        return QFileInfo(folder).canonicalFilePath().startsWith(root + QLatin1Char('/'));
    };
    static const QRegularExpression channel(QStringLiteral("^CH_[0-9]{2,3}$"));
    for (const QFileInfo &device : QDir(root).entryInfoList(kRealFolders))
        for (const QFileInfo &day : QDir(device.filePath()).entryInfoList(kRealFolders)) {
            if (!isDayFolderName(day.fileName()) || !inside(day.filePath()))
                continue;
            out << day.filePath();
            for (const QFileInfo &ch : QDir(day.filePath()).entryInfoList(kRealFolders))
                if (channel.match(ch.fileName()).hasMatch() && inside(ch.filePath()))
                    out << ch.filePath();
        }
    return out;
}

} // namespace

int finishInterruptedRecordings(const QString &manualPath, const QStringList &storageRoots)
{
    int total = 0;
    if (!manualPath.isEmpty()) {
        int finished = 0;
        for (const QString &folder : manualRecordFolders(manualPath))
            finished += qMax(0, DVK_Loc_FinishRecordFiles(folder.toUtf8().constData()));
        logPrintf(0, "recover manual record files, path=%s, finished=%d", manualPath.toUtf8().constData(), finished);
        total += finished;
    }
    for (const QString &root : storageRoots) {
        const int finished = DVK_Loc_RecoverRecordFiles(root.toUtf8().constData());
        logPrintf(0, "recover record files, path=%s, finished=%d", root.toUtf8().constData(), finished);
        total += qMax(0, finished);
    }
    return total;
}

int finishInterruptedRecordings()
{
    LocalConfig *config = LocalConfig::instance();
    if (!config)
        return 0;
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    QString manual;
    if (config->getStoragePaths(&paths) == 0)
        manual = QString::fromUtf8(paths.manualRecordPath, int(strnlen(paths.manualRecordPath, sizeof paths.manualRecordPath)));
    if (manual.isEmpty())
        manual = appRootDir + QStringLiteral("/video");   // the folder LocalConfig fills in
    return finishInterruptedRecordings(manual, config->getStorageRoots());
}
