#pragma once
// A device's own check of an uploaded firmware file, made with the program's package
// reader: "ZELFMW22" packages with every CRC and the device's file-system identity in
// tag 4, "FIRMWARE" packages by their header, size and identity list. The version the
// device runs afterwards travels in the package (devsim/README.md).

#include <QByteArray>
#include <QString>

namespace devsim {

// va tag of a "ZELFMW22" package that carries its version
constexpr int kFirmwareVersionTag = 0x5645;
// a NUL-terminated version text in bytes the "FIRMWARE" header leaves free
constexpr int kOldVersionOffset = 600;
constexpr int kOldVersionSize = 64;

struct FirmwareVerdict {
    bool accepted = false;
    QByteArray version;   // the package's version; empty: none given, the old one stays
    QString reason;       // why it was refused
};

// identity: the device's file-system identity, named in tag 4 of a "ZELFMW22" package. A
// "FIRMWARE" package names it in its list for a camera; a recorder, whose program sees no
// identity, is matched by the model prefix of versionText ("<model> <software version>").
FirmwareVerdict checkFirmwarePackage(const QString &path, qint64 size, const QByteArray &identity, bool recorder,
                                     const QByteArray &versionText);

} // namespace devsim
