#pragma once
// Builds the text body of a configuration write line by line, in the exact layout each
// page gives (element lines, one attribute per line, the closings " />", "/>" and ">",
// line feed or carriage return and line feed, and the attribute-after-attribute form of
// the IoT light). Every value is escaped for its place, so a typed or device-sent '"', '<'
// or '&' cannot change the element; hex texts are digits only and pass unchanged.
//
// Encodings: a typed value (QString) goes out as UTF-8, or as GBK for a device whose texts
// are in its 8-bit code page (Typed::Gbk); a value taken from the store goes back as the
// bytes the device sent (the store holds UTF-8 of the answer read as Latin-1, or the
// Latin-1 characters themselves), so an unchanged Save returns every byte as it came.

#include <QByteArray>
#include <QString>

#include <string>

class RemoteCfgBodyWriter {
public:
    enum class Break { LF, CRLF };
    // how typed values are encoded
    enum class Typed { Utf8, Gbk };
    explicit RemoteCfgBodyWriter(Break lineBreak = Break::LF, Typed typed = Typed::Utf8);

    // a line of markup as given: "<Audio>", "<Encode", ">", "/>", "</Audio>", or empty
    RemoteCfgBodyWriter &line(const char *markup);
    // name="value" on a new line; closing (" />", "/>", ">" or nothing) follows on it
    RemoteCfgBodyWriter &attr(const char *name, const QString &typed, const char *closing = "");
    RemoteCfgBodyWriter &attr(const char *name, int value, const char *closing = "");
    RemoteCfgBodyWriter &storedAttr(const char *name, const std::string &stored, const char *closing = "");
    // a store value kept as the answer's Latin-1 characters (one per byte the device sent)
    RemoteCfgBodyWriter &storedAttr(const char *name, const QString &latin1Chars, const char *closing = "");
    // hex digits of an encoded text (the OSD title): written as they are
    RemoteCfgBodyWriter &hexAttr(const char *name, const QByteArray &hex, const char *closing = "");
    // name="value" right after the previous value, no white space between (IoT light form)
    RemoteCfgBodyWriter &joinedAttr(const char *name, const QString &typed);
    RemoteCfgBodyWriter &joinedAttr(const char *name, int value);
    // markup appended to the current line ("/>" after the last attribute)
    RemoteCfgBodyWriter &append(const char *markup);
    // element text between tags, escaped for text
    RemoteCfgBodyWriter &text(const QString &typed);

    QByteArray body() const { return m_body; }

    static QByteArray escapeAttribute(const QByteArray &bytes);
    static QByteArray escapeText(const QByteArray &bytes);
    // the bytes the device sent for a store value (inverse of the parsers' Latin-1 reading)
    static QByteArray deviceBytes(const std::string &stored);
    // a typed text in the devices' 8-bit code page (GBK)
    static QByteArray toGbk(const QString &typed);
    // device bytes in that code page as text
    static QString fromGbk(const QByteArray &bytes);

private:
    void newLine();
    void put(const char *name, const QByteArray &escaped, const char *closing);
    QByteArray encodeTyped(const QString &typed) const;

    QByteArray m_body;
    const char *m_break;
    Typed m_typed;
    bool m_empty = true;   // no line yet: the first line takes no break before it
};
