#include "firmware_check.h"

#include "fmw_header.h"
#include "upgrade_file_header.h"

#include <QFile>

#include <cstring>

namespace devsim {

namespace {

FirmwareVerdict refused(const QString &reason)
{
    FirmwareVerdict v;
    v.reason = reason;
    return v;
}

FirmwareVerdict checkNew(const QString &path, const QByteArray &identity)
{
    int error = 0;
    fmw_header *h = create_fmw_header(QFile::encodeName(path).constData(), &error);
    if (!h)
        return refused(QStringLiteral("package header refused (%1)").arg(error));
    const QByteArray names = get_va_text(h, 4);
    const QByteArray version = get_va_text(h, kFirmwareVersionTag);
    destroy_fmw_header(h);
    if (matchNewIdentity(names.toStdString(), identity.toStdString()) != 1)
        return refused(QStringLiteral("identity %1 not named in \"%2\"").arg(QString(identity), QString(names)));
    FirmwareVerdict v;
    v.accepted = true;
    v.version = version;
    return v;
}

FirmwareVerdict checkOld(const QByteArray &head, qint64 size, const QByteArray &identity,
                         const QByteArray &versionText)
{
    QByteArray buffer = head;
    buffer.append(QByteArray(int(UPGRADE_HEADER_SIZE) - qMin(buffer.size(), int(UPGRADE_HEADER_SIZE)), '\0'));
    unsigned char copy[UPGRADE_HEADER_SIZE];
    unsigned s1 = 0, s2 = 0, s3 = 0;
    if (size > 0xFFFFFFFFll ||
        checkUpgradeFileHeader(reinterpret_cast<const unsigned char *>(buffer.constData()), unsigned(size), &s1, &s2,
                               &s3, copy) != 0)
        return refused(QStringLiteral("package header refused"));
    // the header only logs a package of another size; a device does not take one
    if (fmw_le32(copy + 12) != size)
        return refused(QStringLiteral("package size differs from its header"));
    if (matchUpgradeIdentity(copy, identity.toStdString(), versionText.toStdString()) != 1)
        return refused(QStringLiteral("device not named in the identity list"));
    FirmwareVerdict v;
    v.accepted = true;
    const char *text = reinterpret_cast<const char *>(copy + kOldVersionOffset);
    v.version = QByteArray(text, int(strnlen(text, kOldVersionSize - 1)));
    return v;
}

} // namespace

FirmwareVerdict checkFirmwarePackage(const QString &path, qint64 size, const QByteArray &identity, bool recorder,
                                     const QByteArray &versionText)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refused(f.errorString());
    const QByteArray head = f.read(UPGRADE_HEADER_SIZE);
    f.close();
    if (head.startsWith(FMW_MAGIC_FIRMWARE))
        return identity.isEmpty() ? refused(QStringLiteral("no identity to match")) : checkNew(path, identity);
    if (head.size() >= int(UPGRADE_HEADER_SIZE) && head.startsWith("FIRMWARE"))
        return checkOld(head, size, recorder ? QByteArray() : identity, versionText);
    return refused(QStringLiteral("not a firmware package"));
}

} // namespace devsim
