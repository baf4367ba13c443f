#include "firmware_match.h"

#include "batch_operation_dlg.h"
#include "dkv_dev_info.h"
#include "fmw_header.h"
#include "log_printf.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void headerLine(const char *line) { logPrintf(0, "%s", line); }

QString versionText(const DKV_DEV_INFO *d)
{
    return QString::fromUtf8(d->szVersionInfo, int(fieldLength(d->szVersionInfo, kVersionTextSize)));
}

QString fsIdentity(const DKV_DEV_INFO *d)
{
    const char *at = d->szVersionInfo + kFsIdentityOffset;
    return QString::fromUtf8(at, int(fieldLength(at, kFsIdentitySize)));
}

} // namespace

int IsUpgradeFile(const DKV_DEV_INFO *device, const QString &path)
{
    if (!device || path.isEmpty())
        return -1;
    FILE *fp = fopen(QFile::encodeName(path).constData(), "rbe");
    if (!fp) {
        logPrintf(0, "IsUpgradeFile fopen open file failed error code=%d", errno);
        return -1;
    }
    int64_t size = -1;
    if (fmw_fseek(fp, 0, SEEK_END) == 0)
        size = fmw_ftell(fp);
    // a package smaller than the buffer leaves the rest of it zero
    QByteArray buffer(8192, '\0');
    const bool sought = size >= 0 && fmw_fseek(fp, 0, SEEK_SET) == 0;
    const size_t got = sought ? fread(buffer.data(), 1, size_t(buffer.size()), fp) : 0;
    const bool failed = !sought || (got < size_t(buffer.size()) && ferror(fp));
    fclose(fp);
    if (failed)
        return -1;
    unsigned int size1 = 0, size2 = 0, size3 = 0;
    unsigned char header[UPGRADE_HEADER_SIZE];
    setUpgradeHeaderLog(headerLine);
    if (checkUpgradeFileHeader(reinterpret_cast<const unsigned char *>(buffer.constData()),
                               size > 0xFFFFFFFFll ? 0xFFFFFFFFu : unsigned(size), &size1, &size2, &size3,
                               header) != 0)
        return -1;
    return matchUpgradeIdentity(header, fsIdentity(device).toStdString(), versionText(device).toStdString());
}

int checkNewFirmwareFile(BatchOperationDlg *dialog, const DKV_DEV_INFO *device, const QString &path)
{
    (void)dialog;   // the cut rule is the dialog's, and needs no instance
    if (!device || path.isEmpty())
        return -1;
    const QByteArray local = QFile::encodeName(path);
    FILE *fp = fopen(local.constData(), "rbe");
    if (!fp)
        return -2;
    auto closeFile = qScopeGuard([fp] { fclose(fp); });
    int error = 0;
    fmw_header *header = create_fmw_header(local.constData(), &error);
    if (!header) {
        logPrintf(0, "checkNewFirmwareFile create_fmw_header failed, error code=%d", error);
        return -3;
    }
    auto destroy = qScopeGuard([header] { destroy_fmw_header(header); });
    const uint32_t fileCrc = get_fmw_crc(header, nullptr);
    // read in blocks: a large package is never held whole
    constexpr size_t kBlock = 64 * 1024;
    unsigned char *block = static_cast<unsigned char *>(malloc(kBlock));
    if (!block)
        return -4;
    auto freeBlock = qScopeGuard([block] { free(block); });
    if (fmw_fseek(fp, 12, SEEK_SET) != 0)
        return -5;
    uint32_t crc = 0;
    for (;;) {
        const size_t got = fread(block, 1, kBlock, fp);
        crc = fmw_crc32_update(crc, block, got);
        if (got < kBlock) {
            if (ferror(fp))
                return -5;
            break;
        }
    }
    if (crc != fileCrc)
        return -6;

    QString tagText = QString::fromUtf8(get_va_text(header, 4));
    QString identity = fsIdentity(device);
    QString third = identity;
    if (tagText.isEmpty() || identity.isEmpty() || third.isEmpty())
        return -7;
    third = QString::fromStdString(liteosIdentity(third.toStdString()));
    BatchOperationDlg::cutIdentity(tagText);
    BatchOperationDlg::cutIdentity(identity);
    BatchOperationDlg::cutIdentity(third);
    return tagText.contains(identity) || tagText.contains(third) ? 1 : -8;
}
