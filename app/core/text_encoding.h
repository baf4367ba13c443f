#pragma once
// Conversions of the texts exchanged with devices: hex of byte strings, GBK (the
// 8-bit encoding devices keep names in), XML entities and the DevId reply wrapper.
// Reentrant and stateless.

#include <QByteArray>
#include <QString>

// -1 for a null output, a null or empty text or an odd length; otherwise writes
// length/2 bytes and a zero byte (out must hold length/2 + 1 bytes) and answers 0.
int hexStringToBytes(const char *hex, char *out);
QString toGbkHex(const QString &text);
QByteArray utf8ToGbk(const char *utf8);
// The five XML entities decoded in one pass: "&amp;lt;" gives "&lt;".
QString unescapeXml(const QString &text);
// Escapes '&', '<' and '>' inside every double-quoted attribute value of a request.
QString escapeXmlAttributeValues(const QString &xml);
QString parseDevIdTag(const QString &xml);
