#pragma once
// Firmware packages for tests and the demo, written from the package layouts: "ZELFMW22"
// firmware and "ZELALG22" algorithm packages (fixed area, va marks and texts, images with
// their CRCs) and older "FIRMWARE" packages (1,556-byte header, sections). Image and
// section contents are a pattern made while streaming to disk, so a 64 MiB package costs
// no memory. Each fault breaks exactly one thing a reader checks and keeps every other
// CRC sound, so each check can be shown to catch its own fault. CRCs come from zlib.

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace vantora::test {

// The va tag under which a "ZELFMW22" package carries the version a device runs after
// being upgraded with it (tag 4 is the identity list).
constexpr qint32 kFwVersionTag = 0x5645;   // "EV"
// The same in the older header: a NUL-terminated text in bytes the header leaves free.
constexpr int kOldVersionOffset = 600;
constexpr int kOldVersionSize = 64;
constexpr int kOldHeaderSize = 1556;

struct FwText {
    qint32 tag = 0;
    QByteArray text;   // stored with a NUL after it
};

struct FwImage {
    qint64 size = 0;   // bytes of pattern
    quint32 seed = 0;  // varies the pattern
    QByteArray value;  // the entry's first 8 bytes (cut or zero-padded to 8)
};

enum class FwFault {
    None,
    FileCrc,          // stored file CRC off by one bit: 15
    HeaderCrc,        // stored header CRC: 14
    FixedAreaCrc,     // stored fixed-area CRC: 10
    VaMarkCrc,        // stored va mark CRC: 13
    ImageCrc,         // first image's stored CRC, every other CRC sound: 16
    ImageByte,        // one byte inside the first image changed after all CRCs: 15, 0 unchecked
    MagicType,        // type 8 under "ZELFMW22": 9
    Size247,          // the file cut to 247 bytes: 2
    Size248NoMarks,   // the 248-byte fixed area alone, sound CRC, no marks: 12
    NoMarks,          // a whole package whose va_nums is 0: 12
    NegativeVaNums,   // va_nums -1: 12
    ImgNums9,         // img_nums 9 (the header is otherwise sound)
    MarkPastEnd,      // the first text's start lies past the end of the file: 14
    ImagePastEnd,     // the first image's offset lies past the end of the file: 16
    TextWithoutNul,   // the first text stored without its NUL (sound otherwise)
    FmwSizePastEnd,   // fmw_size one past the real size: 15 in the buffer form
    CutInImage,       // the file ends halfway through the last image: 15
};

struct FwPackage {
    QByteArray magic;          // empty: the one of the type
    qint32 fmwType = 1;
    QByteArray reserved;       // bytes 36-47, cut or zero-padded to 12
    QList<FwText> texts;       // in mark table order
    QList<FwImage> images;     // at most 8, laid out in order after the header
    qint32 imgNums = -1;       // -1: the number of images
    FwFault fault = FwFault::None;
};

// A device package: the identity list under tag 4 at position 0, the version under
// kFwVersionTag at position 1, and image i's name at position i + 2, where the reader
// looks for it.
FwPackage firmwarePackage(const QByteArray &identities, const QByteArray &version, qint64 imageBytes,
                          int imageCount = 2);

bool writeFwPackage(const QString &path, const FwPackage &package, QString *error = nullptr);
QByteArray fwPackageBytes(const FwPackage &package);   // small packages, for the buffer form
bool writeFwPackage(QIODevice &out, const FwPackage &package, QString *error = nullptr);

enum class OldFault {
    None,
    Crc,        // stored header CRC: "crc error"
    Magic,      // "FIRMWARX": "magic number error"
    Size,       // file_size one more than the header plus its sections: "size error"
    FlagSum,    // flag of section 3 set, its size given, its bytes missing: "size error"
    ListToEnd,  // the identity list has no NUL up to the header's end, and the bytes
                // after the header are `identities` (a reader must stop at 1,556)
};

struct OldPackage {
    QByteArray identities;      // the list at offset 296 (at most 267 bytes)
    QByteArray version;         // at kOldVersionOffset
    quint32 flags = 1;          // bit i: section i + 1 present
    qint64 sections[3] = {4096, 0, 0};
    OldFault fault = OldFault::None;
};

bool writeOldPackage(const QString &path, const OldPackage &package, QString *error = nullptr);
QByteArray oldPackageBytes(const OldPackage &package);

} // namespace vantora::test
