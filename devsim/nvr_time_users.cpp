#include "nvr_time_users.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {

QString escapedAttr(QString v)
{
    return v.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

// one element's attributes, the named ones first in their order, the rest sorted
QString attributesInOrder(const QDomElement &e, const QStringList &order)
{
    QStringList names = order;
    QStringList rest;
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i)
        if (!names.contains(attrs.item(i).nodeName()))
            rest << attrs.item(i).nodeName();
    rest.sort();
    names += rest;
    QString out;
    for (const QString &n : qAsConst(names))
        if (e.hasAttribute(n))
            out += " " + n + "=\"" + escapedAttr(e.attribute(n)) + "\"";
    return out;
}

} // namespace

QByteArray nvrTimeAnswer(const QByteArray &doc, const QDateTime &deviceClock)
{
    QDomDocument dom;
    if (!dom.setContent(doc))
        return doc;
    QDomElement root = dom.documentElement();
    root.setAttribute("Time", deviceClock.toString("yyyy-MM-dd HH:mm:ss"));
    QString out = "<" + root.tagName() + attributesInOrder(root, {"Enable", "Timezone", "Format", "Time"}) + ">\n";
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out += "<" + c.tagName() + attributesInOrder(c, {"Enable", "OffSet", "WeekStartTime", "WeekEndTime"}) + " />\n";
    out += "</" + root.tagName() + ">";
    return out.toUtf8();
}

QByteArray nvrUsersAnswer(const QByteArray &doc, const QStringList &online)
{
    QDomDocument dom;
    if (!dom.setContent(doc))
        return doc;
    const QDomElement root = dom.documentElement();
    QString out = "<" + root.tagName() + attributesInOrder(root, {"MaxUserNum"}) + ">\n";
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (online.contains(c.attribute("Username")))
            c.setAttribute("LoginStat", "3");
        out += "<" + c.tagName() +
               attributesInOrder(c, {"Username", "Password", "LoginStat", "Status", "Email", "LocalAuthority",
                                     "RemoteAuthority"}) +
               " />\n";
    }
    out += "</" + root.tagName() + ">";
    return out.toUtf8();
}

QDateTime nvrTimeOfWrite(const QByteArray &body)
{
    static const QRegularExpression re("\\sTime\\s*=\\s*\"(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\"");
    const auto m = re.match(QString::fromLatin1(body));
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss") : QDateTime();
}

bool nvrAccountPassword(const QByteArray &doc, const QByteArray &user, QByteArray *password)
{
    QDomDocument dom;
    if (!dom.setContent(doc))
        return false;
    for (QDomElement e = dom.documentElement().firstChildElement("Account"); !e.isNull();
         e = e.nextSiblingElement("Account")) {
        if (e.attribute("Username").toUtf8() == user) {
            *password = e.attribute("Password").toUtf8();
            return true;
        }
    }
    return false;
}
