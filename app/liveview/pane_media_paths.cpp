#include "pane_media_paths.h"

#include "app_globals.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "local_config.h"
#include "local_config_records.h"

#include <QDir>

#include <cstring>

namespace pane_media {

namespace {

QByteArray fieldText(const char *field, size_t size)
{
    return QByteArray(field, int(strnlen(field, size)));
}

} // namespace

QString pictureBaseFolder(int *format)
{
    QString base;
    int fmt = 0;
    if (LocalConfig *cfg = LocalConfig::instance()) {
        TStoragePaths paths;
        std::memset(&paths, 0, sizeof paths);
        if (cfg->getStoragePaths(&paths) == 0) {
            base = QString::fromUtf8(fieldText(paths.snapshotPath, sizeof paths.snapshotPath));
            fmt = paths.pathsReserved;
        }
    }
    if (base.isEmpty())
        base = appRootDir + QStringLiteral("/picture");
    if (format)
        *format = fmt;
    return base;
}

QString recordBaseFolder()
{
    QString base;
    if (LocalConfig *cfg = LocalConfig::instance()) {
        TStoragePaths paths;
        std::memset(&paths, 0, sizeof paths);
        if (cfg->getStoragePaths(&paths) == 0)
            base = QString::fromUtf8(fieldText(paths.manualRecordPath, sizeof paths.manualRecordPath));
    }
    return base.isEmpty() ? appRootDir + QStringLiteral("/Video") : base;
}

bool liesInside(const QString &base, const QString &path)
{
    if (base.isEmpty() || path.isEmpty())
        return false;
    const QString b = QDir::cleanPath(base);
    const QString p = QDir::cleanPath(path);
    if (!p.startsWith(b))
        return false;
    // the rest must not climb: cleanPath has already folded every ".." it could
    return !p.mid(b.size()).split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString snapshotFolder(const QString &base, const DKV_DEV_INFO *d, const QDate &day)
{
    if (!d || base.isEmpty() || base.size() > kMaxFolderLength)
        return QString();
    QString folder = base;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    const QByteArray key = fieldText(d->szDevKey, sizeof d->szDevKey);
    const bool perChannel = isNvrDevice(d) || isMultiChannelIpcDevice(d);
    const QString device =
        safeFolderName(perChannel ? deviceIdFromChannelKey(key.constData()) : QString::fromLatin1(key));
    if (device.isEmpty())
        return QString();
    folder += device + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/');
    if (perChannel)
        folder += QStringLiteral("CH_%1/").arg(d->iChannel, 2, 10, QLatin1Char('0'));
    return liesInside(base, folder) ? folder : QString();
}

QString snapshotFileName(int viewIndex, const QDateTime &now, int pictureFormat)
{
    static const char *const kSuffix[] = {".jpg", ".bmp", ".yuv"};
    const char *suffix = pictureFormat >= 0 && pictureFormat <= 2 ? kSuffix[pictureFormat] : kSuffix[0];
    // the milliseconds without leading zeros
    return QStringLiteral("Capture%1_").arg(viewIndex + 1) + now.toString(QStringLiteral("yyyyMMddHHmmss"))
           + QString::number(now.time().msec()) + QLatin1String(suffix);
}

bool parseTalkAudioText(const QByteArray &text, TalkAudioFormat *out)
{
    static const char *const kKeys[] = {"audiotype", "samplerate", "bits", "channels"};
    int values[4] = {};
    int from = 0;
    for (int i = 0; i < 4; ++i) {
        const int at = text.indexOf(kKeys[i], from);
        if (at < 0)
            return false;
        // the key and the one separator character after it
        const int valueAt = at + int(std::strlen(kKeys[i])) + 1;
        const int comma = text.indexOf(',', valueAt);
        if (comma < 0 || valueAt > text.size())
            return false;
        const QByteArray value = text.mid(valueAt, comma - valueAt);
        if (value.isEmpty() || value.size() > 10)
            return false;
        for (char c : value)
            if (c < '0' || c > '9')
                return false;
        bool ok = false;
        values[i] = value.toInt(&ok);
        if (!ok)
            return false;
        from = comma + 1;
    }
    if (out) {
        out->audioType = values[0];
        out->sampleRate = values[1];
        out->bits = values[2];
        out->channels = values[3];
    }
    return true;
}

} // namespace pane_media
