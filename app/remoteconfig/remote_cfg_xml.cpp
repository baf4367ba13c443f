#include "remote_cfg_xml.h"

#include <climits>
#include <cstring>

namespace RemoteCfgXml {

namespace {

// position after the first occurrence of end at or after p, or the text's end
const char *skipPast(const char *p, const char *end)
{
    const char *hit = std::strstr(p, end);
    return hit ? hit + std::strlen(end) : p + std::strlen(p);
}

} // namespace

int nestingDepth(const char *text)
{
    int depth = 0;
    int deepest = 0;
    const char *p = text;
    while (*p) {
        if (*p != '<') {
            ++p;
            continue;
        }
        const char next = p[1];
        if (next == '/') {
            if (depth > 0)
                --depth;
            p = skipPast(p + 2, ">");
        } else if (next == '?') {
            p = skipPast(p + 2, "?>");
        } else if (next == '!') {
            if (std::strncmp(p, "<!--", 4) == 0)
                p = skipPast(p + 4, "-->");
            else if (std::strncmp(p, "<![CDATA[", 9) == 0)
                p = skipPast(p + 9, "]]>");
            else
                return -1;   // <!DOCTYPE, <!ENTITY and the like
        } else {
            // a start tag: up to its '>' outside quotes; "/>" closes it at once
            const char *q = p + 1;
            char quote = 0;
            char last = 0;
            while (*q && (quote || *q != '>')) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') {
                    last = *q;
                }
                ++q;
            }
            if (last != '/') {
                ++depth;
                if (depth > deepest)
                    deepest = depth;
            }
            p = *q ? q + 1 : q;
        }
    }
    return deepest;
}

bool load(const char *text, QDomDocument *doc)
{
    // a lost or timed-out command comes with no text at all
    if (!text || !doc)
        return false;
    const int depth = nestingDepth(text);
    if (depth < 0 || depth > kMaxDepth)
        return false;
    // the DOM keeps what it read before an error: a cut answer would be half applied
    if (!doc->setContent(QString::fromLatin1(text), false))
        *doc = QDomDocument();
    return true;
}

bool hasRoot(const QDomDocument &doc, const char *name)
{
    const QDomElement root = doc.documentElement();
    return !root.isNull() && root.tagName() == QLatin1String(name);
}

std::string text(const QDomElement &element, const char *name)
{
    return element.attribute(QString::fromLatin1(name), QString()).toUtf8().toStdString();
}

QString qtext(const QDomElement &element, const char *name)
{
    return element.attribute(QString::fromLatin1(name), QString());
}

int toInt(const QDomElement &element, const char *name)
{
    return qtext(element, name).toInt();
}

int atoiSaturating(const char *p)
{
    if (!p)
        return 0;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value >= limit) {
            value = limit;
            // keep reading digits without growing
            while (p[1] >= '0' && p[1] <= '9')
                ++p;
        }
    }
    return negative ? static_cast<int>(-value) : static_cast<int>(value);
}

int atoiSaturating(const std::string &text)
{
    return atoiSaturating(text.c_str());
}

int atoiSaturating(const QString &text)
{
    return atoiSaturating(text.toLatin1().constData());
}

bool appendCapped(QStringList &list, const QString &entry)
{
    if (list.size() >= kMaxListEntries)
        return false;
    list.append(entry);
    return true;
}

} // namespace RemoteCfgXml
