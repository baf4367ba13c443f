// The platform registration answers: GB28181 (316) and platform access (650).
// Values are never logged: both carry a password.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "text_encoding.h"

using RemoteCfgXml::qtext;
using RemoteCfgXml::text;

int RemoteCfgStore::dealGb28181ConfigXml(const char *answer, int)
{
    // Devices write '&', '<' and '>' bare inside values: escaping them before the parse
    // keeps such an answer well-formed, and the parse gives back exactly the characters
    // between the quotes (an entity the device wrote itself stays literal text).
    if (!answer)
        return -1;
    const int depth = RemoteCfgXml::nestingDepth(answer);
    if (depth < 0 || depth > RemoteCfgXml::kMaxDepth)
        return -1;
    QDomDocument doc;
    if (!doc.setContent(escapeXmlAttributeValues(QString::fromLatin1(answer)), false))
        return -1;
    if (!RemoteCfgXml::hasRoot(doc, "GB28181"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (!root.hasAttribute(QStringLiteral("Enable")))
        return 0;
    TGb28181Section &s = GB28181;
    s.Enable = qtext(root, "Enable");
    s.DevPort = qtext(root, "DevPort");
    s.ServerID = qtext(root, "ServerID");
    s.ServerName = qtext(root, "ServerName");
    s.ServerIP = qtext(root, "ServerIP");
    s.ServerPort = qtext(root, "ServerPort");
    s.DevName = qtext(root, "DevName");
    s.DevID = qtext(root, "DevID");
    s.Passwd = qtext(root, "Passwd");
    s.Expires = qtext(root, "Expires");
    s.KeepAlive = qtext(root, "KeepAlive");
    s.KeepAliveNum = qtext(root, "KeepAliveNum");
    s.StreamIdx = qtext(root, "StreamIdx");
    s.AlarmID = qtext(root, "AlarmID");
    return 0;
}

int RemoteCfgStore::dealPlatformConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "PlatformConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    // a later MarlixConfig overwrites an earlier one
    for (QDomElement e = root.firstChildElement(QStringLiteral("MarlixConfig")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("MarlixConfig"))) {
        MarlixConfig.Enable = text(e, "Enable");
        MarlixConfig.Server = text(e, "Server");
        MarlixConfig.Port = text(e, "Port");
        MarlixConfig.Username = text(e, "Username");
        MarlixConfig.Password = text(e, "Password");
    }
    return 0;
}
