#pragma once
// The configuration package of a device ("tgz"): a gzip-compressed ustar archive holding
// the configuration document as its one file, made the same, byte for byte, for the same
// document, so a second download equals the first.

#include <QByteArray>

namespace devsim {

// the name of the document inside the archive
constexpr const char *kConfigPackageMember = "config.xml";

QByteArray packConfigPackage(const QByteArray &document);
// The first regular file of a package, or false for anything that is not a readable
// gzip-compressed ustar archive (cut short, bad checksum, too large).
bool unpackConfigPackage(const QByteArray &package, QByteArray *document);

} // namespace devsim
