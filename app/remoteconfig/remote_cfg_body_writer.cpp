#include "remote_cfg_body_writer.h"

#include <QTextCodec>

RemoteCfgBodyWriter::RemoteCfgBodyWriter(Break lineBreak, Typed typed)
    : m_break(lineBreak == Break::CRLF ? "\r\n" : "\n"), m_typed(typed)
{
}

QByteArray RemoteCfgBodyWriter::encodeTyped(const QString &typed) const
{
    return m_typed == Typed::Gbk ? toGbk(typed) : typed.toUtf8();
}

QByteArray RemoteCfgBodyWriter::toGbk(const QString &typed)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->fromUnicode(typed) : typed.toUtf8();
}

QString RemoteCfgBodyWriter::fromGbk(const QByteArray &bytes)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

void RemoteCfgBodyWriter::newLine()
{
    if (!m_empty)
        m_body += m_break;
    m_empty = false;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::line(const char *markup)
{
    newLine();
    m_body += markup;
    return *this;
}

void RemoteCfgBodyWriter::put(const char *name, const QByteArray &escaped, const char *closing)
{
    m_body += name;
    m_body += "=\"";
    m_body += escaped;
    m_body += '"';
    m_body += closing;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::attr(const char *name, const QString &typed, const char *closing)
{
    newLine();
    put(name, escapeAttribute(encodeTyped(typed)), closing);
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::attr(const char *name, int value, const char *closing)
{
    newLine();
    put(name, QByteArray::number(value), closing);
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::storedAttr(const char *name, const std::string &stored,
                                                     const char *closing)
{
    newLine();
    put(name, escapeAttribute(deviceBytes(stored)), closing);
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::storedAttr(const char *name, const QString &latin1Chars,
                                                     const char *closing)
{
    for (const QChar ch : latin1Chars)
        if (ch.unicode() > 0xFF)   // not a device's byte: a text a page put there
            return attr(name, latin1Chars, closing);
    newLine();
    put(name, escapeAttribute(latin1Chars.toLatin1()), closing);
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::hexAttr(const char *name, const QByteArray &hex, const char *closing)
{
    newLine();
    // hex digits need no escaping; anything else is escaped so it cannot break the element
    put(name, escapeAttribute(hex), closing);
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::joinedAttr(const char *name, const QString &typed)
{
    if (m_empty)
        newLine();
    put(name, escapeAttribute(encodeTyped(typed)), "");
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::joinedAttr(const char *name, int value)
{
    if (m_empty)
        newLine();
    put(name, QByteArray::number(value), "");
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::append(const char *markup)
{
    if (m_empty)
        newLine();
    m_body += markup;
    return *this;
}

RemoteCfgBodyWriter &RemoteCfgBodyWriter::text(const QString &typed)
{
    if (m_empty)
        newLine();
    m_body += escapeText(encodeTyped(typed));
    return *this;
}

QByteArray RemoteCfgBodyWriter::escapeAttribute(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // a parser folds raw line breaks and tabs in attribute values to blanks
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c; break;
        }
    }
    return out;
}

QByteArray RemoteCfgBodyWriter::escapeText(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

QByteArray RemoteCfgBodyWriter::deviceBytes(const std::string &stored)
{
    const QString text = QString::fromUtf8(stored.data(), int(stored.size()));
    // every character came from one Latin-1 byte; one that did not (a value a page put
    // into the store) goes out as UTF-8
    for (const QChar ch : text)
        if (ch.unicode() > 0xFF)
            return text.toUtf8();
    return text.toLatin1();
}
