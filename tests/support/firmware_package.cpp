#include "firmware_package.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <cstring>

namespace vantora::test {

namespace {

constexpr int kFixed = 248;
constexpr qint64 kBlock = 64 * 1024;

void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

quint32 zcrc(const QByteArray &b, int from = 0, int length = -1)
{
    if (length < 0)
        length = b.size() - from;
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(b.constData() + from), uInt(length)));
}

QByteArray fixedWidth(const QByteArray &b, int width)
{
    QByteArray out = b.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

// The pattern of a section or image: cheap to make, different per seed and position.
void fillPattern(char *out, qint64 from, qint64 n, quint32 seed)
{
    for (qint64 i = 0; i < n; ++i) {
        const qint64 k = from + i;
        out[i] = char(quint8(k * 131 + seed * 7 + (k >> 9) + (k >> 17)));
    }
}

// Writes `size` pattern bytes; the CRC of what was written.
bool writePattern(QIODevice &out, qint64 size, quint32 seed, quint32 *crc)
{
    QByteArray block(int(qMin(size, kBlock)), '\0');
    uLong c = crc32(0L, Z_NULL, 0);
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin(kBlock, size - done);
        fillPattern(block.data(), done, n, seed);
        c = crc32(c, reinterpret_cast<const Bytef *>(block.constData()), uInt(n));
        if (out.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    if (crc)
        *crc = quint32(c);
    return true;
}

// The CRC of the device from `from` to its end, read back in blocks.
bool crcFrom(QIODevice &dev, qint64 from, quint32 *crc)
{
    if (!dev.seek(from))
        return false;
    QByteArray block(int(kBlock), '\0');
    uLong c = crc32(0L, Z_NULL, 0);
    for (;;) {
        const qint64 n = dev.read(block.data(), kBlock);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        c = crc32(c, reinterpret_cast<const Bytef *>(block.constData()), uInt(n));
    }
    *crc = quint32(c);
    return true;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool writeAt(QIODevice &dev, qint64 at, const QByteArray &bytes)
{
    return dev.seek(at) && dev.write(bytes) == bytes.size();
}

bool truncateTo(QIODevice &dev, qint64 size)
{
    if (auto *f = qobject_cast<QFileDevice *>(&dev))
        return f->resize(size);
    if (auto *b = qobject_cast<QBuffer *>(&dev)) {
        b->buffer().truncate(int(size));
        return true;
    }
    return false;
}

} // namespace

FwPackage firmwarePackage(const QByteArray &identities, const QByteArray &version, qint64 imageBytes,
                          int imageCount)
{
    FwPackage p;
    p.texts << FwText{4, identities} << FwText{kFwVersionTag, version};
    for (int i = 0; i < imageCount; ++i) {
        p.texts << FwText{10 + i, "image" + QByteArray::number(i)};
        p.images << FwImage{imageBytes / imageCount + i, quint32(i + 1), "IMG" + QByteArray::number(i)};
    }
    return p;
}

bool writeFwPackage(QIODevice &out, const FwPackage &pk, QString *error)
{
    if (pk.images.size() > 8)
        return fail(error, QStringLiteral("at most eight images"));
    const FwFault fault = pk.fault;
    const bool fixedOnly = fault == FwFault::Size248NoMarks;
    const QList<FwText> texts = fixedOnly ? QList<FwText>() : pk.texts;
    const QList<FwImage> images = fixedOnly ? QList<FwImage>() : pk.images;

    // marks and texts: the texts follow the mark table in its order
    const int n = texts.size();
    QByteArray marks(12 * n, '\0'), textBytes;
    qint64 at = kFixed + 12 * n;
    for (int i = 0; i < n; ++i) {
        QByteArray t = texts[i].text;
        if (!(fault == FwFault::TextWithoutNul && i == 0))
            t.append('\0');
        put32(marks, 12 * i, quint32(texts[i].tag));
        put32(marks, 12 * i + 4, quint32(at));
        put32(marks, 12 * i + 8, quint32(t.size()));
        textBytes += t;
        at += t.size();
    }
    const qint64 headerSize = at;
    qint64 total = headerSize;
    for (const FwImage &img : images)
        total += img.size;

    QByteArray fa(kFixed, '\0');
    const qint32 type = fault == FwFault::MagicType ? 8 : pk.fmwType;
    QByteArray magic = pk.magic.isEmpty() ? QByteArray(type <= 7 || fault == FwFault::MagicType ? "ZELFMW22" : "ZELALG22")
                                          : pk.magic;
    fa.replace(0, 8, fixedWidth(magic, 8));
    put32(fa, 24, quint32(headerSize));
    put32(fa, 28, quint32(fault == FwFault::FmwSizePastEnd ? total + 1 : total));
    put32(fa, 32, quint32(type));
    fa.replace(36, 12, fixedWidth(pk.reserved, 12));
    put32(fa, 48, quint32(fault == FwFault::NegativeVaNums ? -1 : fault == FwFault::NoMarks ? 0 : n));
    put32(fa, 52, quint32(fault == FwFault::ImgNums9 ? 9 : pk.imgNums >= 0 ? pk.imgNums : images.size()));
    if (fault == FwFault::MarkPastEnd && n > 0)
        put32(marks, 4, quint32(total + 100));

    // header first as a placeholder, then the images with their CRCs
    if (!out.seek(0) || out.write(fa) != fa.size() || out.write(marks) != marks.size() ||
        out.write(textBytes) != textBytes.size())
        return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));
    qint64 imageAt = headerSize;
    for (int i = 0; i < images.size(); ++i) {
        quint32 crc = 0;
        if (!writePattern(out, images[i].size, images[i].seed, &crc))
            return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));
        const int e = 56 + 24 * i;
        fa.replace(e, 8, fixedWidth(images[i].value, 8));
        put32(fa, e + 8, quint32(fault == FwFault::ImagePastEnd && i == 0 ? total + 1 : imageAt));
        put32(fa, e + 12, quint32(images[i].size));
        put32(fa, e + 16, fault == FwFault::ImageCrc && i == 0 ? crc ^ 1u : crc);
        imageAt += images[i].size;
    }

    // the CRCs, each over what the layout says it covers
    put32(fa, 16, zcrc(fa, 24, kFixed - 24) ^ (fault == FwFault::FixedAreaCrc ? 1u : 0u));
    put32(fa, 20, (n ? zcrc(marks) : 0u) ^ (fault == FwFault::VaMarkCrc ? 1u : 0u));
    const QByteArray covered = fa.mid(24) + marks + textBytes;
    put32(fa, 12, zcrc(covered) ^ (fault == FwFault::HeaderCrc ? 1u : 0u));
    if (!writeAt(out, 0, fa))
        return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));
    quint32 fileCrc = 0;
    if (!crcFrom(out, 12, &fileCrc))
        return fail(error, QStringLiteral("read back failed: %1").arg(out.errorString()));
    QByteArray crcBytes(4, '\0');
    put32(crcBytes, 0, fileCrc ^ (fault == FwFault::FileCrc ? 1u : 0u));
    if (!writeAt(out, 8, crcBytes))
        return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));

    // the faults that change the file after its CRCs
    if (fault == FwFault::ImageByte && !images.isEmpty()) {
        const qint64 pos = headerSize + images[0].size / 2;
        QByteArray one(1, '\0');
        if (!out.seek(pos) || out.read(one.data(), 1) != 1)
            return fail(error, QStringLiteral("read back failed"));
        one[0] = char(one[0] ^ 0x5A);
        if (!writeAt(out, pos, one))
            return fail(error, QStringLiteral("write failed"));
    }
    qint64 cutAt = -1;
    if (fault == FwFault::Size247)
        cutAt = 247;
    else if (fault == FwFault::CutInImage && !images.isEmpty())
        cutAt = total - images.last().size / 2;
    if (cutAt >= 0 && !truncateTo(out, cutAt))
        return fail(error, QStringLiteral("cut failed"));
    return true;
}

bool writeFwPackage(const QString &path, const FwPackage &package, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return fail(error, QStringLiteral("%1: %2").arg(path, f.errorString()));
    return writeFwPackage(f, package, error) && f.flush();
}

QByteArray fwPackageBytes(const FwPackage &package)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    if (!writeFwPackage(b, package))
        return {};
    return b.data();
}

namespace {

bool writeOld(QIODevice &out, const OldPackage &pk, QString *error)
{
    QByteArray h(kOldHeaderSize, '\0');
    h.replace(0, 8, pk.fault == OldFault::Magic ? QByteArray("FIRMWARX") : QByteArray("FIRMWARE"));
    quint32 flags = pk.flags;
    qint64 sizes[3] = {pk.sections[0], pk.sections[1], pk.sections[2]};
    qint64 written = 0;   // section bytes in the file
    for (int i = 0; i < 3; ++i)
        if (flags & (1u << i))
            written += sizes[i];
    if (pk.fault == OldFault::FlagSum) {
        flags |= 4u;          // a third section announced...
        sizes[2] = 512;       // ...with a size, but never written
    }
    static const int kSizeAt[3] = {24, 292, 564};
    put32(h, 16, flags);
    for (int i = 0; i < 3; ++i)
        put32(h, kSizeAt[i], quint32(sizes[i]));
    if (pk.fault == OldFault::ListToEnd)
        h.replace(296, kOldHeaderSize - 296, QByteArray(kOldHeaderSize - 296, 'X'));
    else
        h.replace(296, qMin(pk.identities.size(), 267), pk.identities.left(267));
    if (pk.fault != OldFault::ListToEnd && !pk.version.isEmpty())
        h.replace(kOldVersionOffset, qMin(pk.version.size(), kOldVersionSize - 1),
                  pk.version.left(kOldVersionSize - 1));
    const qint64 total = kOldHeaderSize + written;
    put32(h, 12, quint32(pk.fault == OldFault::Size ? total + 1 : total));
    put32(h, 8, 0);
    put32(h, 8, zcrc(h) ^ (pk.fault == OldFault::Crc ? 1u : 0u));
    if (out.write(h) != h.size())
        return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));
    if (pk.fault == OldFault::ListToEnd) {
        // the device's name right behind the header: seen only by a reader that overruns it
        if (out.write(pk.identities) != pk.identities.size())
            return fail(error, QStringLiteral("write failed"));
    }
    for (int i = 0; i < 3; ++i)
        if (pk.flags & (1u << i)) {
            const qint64 size = i == 0 && pk.fault == OldFault::ListToEnd ? qMax<qint64>(0, sizes[i] - pk.identities.size())
                                                                          : sizes[i];
            if (!writePattern(out, size, quint32(100 + i), nullptr))
                return fail(error, QStringLiteral("write failed: %1").arg(out.errorString()));
        }
    return true;
}

} // namespace

bool writeOldPackage(const QString &path, const OldPackage &package, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("%1: %2").arg(path, f.errorString()));
    if (!writeOld(f, package, error))
        return false;
    return f.commit() || fail(error, f.errorString());
}

QByteArray oldPackageBytes(const OldPackage &package)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    if (!writeOld(b, package, nullptr))
        return {};
    return b.data();
}

} // namespace vantora::test
