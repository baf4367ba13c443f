#include "text_encoding.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstring>

namespace {

QTextCodec *gbk()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

int digit(char c)
{
    const int v = static_cast<unsigned char>(c);
    if (v > 96)
        return v - 87;
    if (v > 64)
        return v - 55;
    return v - 48;
}

} // namespace

int hexStringToBytes(const char *hex, char *out)
{
    if (!out || !hex)
        return -1;
    const size_t len = std::strlen(hex);
    if (len == 0 || (len & 1))
        return -1;
    for (size_t i = 0; i < len / 2; ++i)
        out[i] = static_cast<char>((digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1])) & 0xFF);
    out[len / 2] = '\0';
    return 0;
}

QString toGbkHex(const QString &text)
{
    if (text.isEmpty() || !gbk())
        return QString();
    return QString::fromLatin1(gbk()->fromUnicode(text).toHex());
}

QByteArray utf8ToGbk(const char *utf8)
{
    const QString text = QString::fromUtf8(utf8 ? utf8 : "");
    return gbk() ? gbk()->fromUnicode(text) : text.toLocal8Bit();
}

QString unescapeXml(const QString &text)
{
    static const struct { QLatin1String entity; QChar ch; } table[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')}, {QLatin1String("&apos;"), QLatin1Char('\'')},
        {QLatin1String("&gt;"), QLatin1Char('>')},  {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&quot;"), QLatin1Char('"')},
    };
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == QLatin1Char('&')) {
            for (const auto &e : table) {
                if (text.midRef(i, e.entity.size()) == e.entity) {
                    out += e.ch;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

QString escapeXmlAttributeValues(const QString &xml)
{
    static const QRegularExpression attr(QStringLiteral("(\\s+\\w+=\")([^\"]*)(\")"));
    QString out;
    out.reserve(xml.size() + 16);
    int last = 0;
    auto it = attr.globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += xml.midRef(last, m.capturedStart() - last);
        QString value = m.captured(2);
        value.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        out += m.captured(1) + value + m.captured(3);
        last = m.capturedEnd();
    }
    out += xml.midRef(last);
    return out;
}

QString parseDevIdTag(const QString &xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return QString();
    const QDomElement root = doc.documentElement();
    return root.tagName() == QLatin1String("DevId") ? root.text() : QString();
}
