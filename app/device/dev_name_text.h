#pragma once
// Text helpers of the naming service: device names are UTF-8 in device records and
// rows, channel names and on-screen titles GBK, titles on the wire hex of GBK bytes.

#include <QByteArray>
#include <QString>

#include <cstddef>

struct DKV_DEV_INFO;

namespace devname {

QString fromGbk(const QByteArray &bytes);
QByteArray toGbk(const QString &text);
// A title as devices send it (hex of GBK bytes), decoded; a longer title keeps its first
// 1,023 bytes; odd or empty hex gives an empty text.
QString decodeTitleHex(const QByteArray &hex);
// The record's name field read as UTF-8 (devices) or GBK (channels).
QString nameUtf8(const DKV_DEV_INFO *record);
QString name8Bit(const DKV_DEV_INFO *record);
// Copies at most width - 1 bytes into a fixed field, never splitting a character of
// the given encoding; the field is always terminated.
void copyUtf8(char *dst, size_t width, const QByteArray &utf8);
void copyGbk(char *dst, size_t width, const QByteArray &gbk);
template <size_t N> inline void copyUtf8(char (&dst)[N], const QString &text) { copyUtf8(dst, N, text.toUtf8()); }
template <size_t N> inline void copyGbk(char (&dst)[N], const QString &text) { copyGbk(dst, N, toGbk(text)); }
// A value for a double-quoted XML attribute.
QString escapeAttribute(QString value);

} // namespace devname
