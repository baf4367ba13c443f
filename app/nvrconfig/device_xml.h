#pragma once
// Parsing a device's XML answer with TinyXML. TinyXML steps over a UTF-8 lead byte's whole
// sequence length, so a text that ends inside a sequence made it read past the terminating
// NUL; the copy it parses carries a few NULs more, and every step stays inside it.

#include <QByteArray>

#include <cstring>

#include <tinyxml.h>

inline void parseDeviceXml(TiXmlDocument &doc, const char *text)
{
    // a UTF-8 sequence is at most four bytes: four NULs after the text's own end suffice
    QByteArray padded(text ? text : "", int(text ? std::strlen(text) : 0));
    padded.append(QByteArray(8, '\0'));
    doc.Parse(padded.constData(), nullptr, TIXML_ENCODING_UTF8);
}
