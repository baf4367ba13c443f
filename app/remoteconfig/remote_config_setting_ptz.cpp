// The dialog's PTZ record: the parse of the PTZ configuration answer (201).

#include "remote_config_setting.h"
#include "remote_cfg_xml.h"

#include <QDomDocument>
#include <QDomElement>

bool RemoteConfigSetting::isPtzConfigAnswer(const char *text)
{
    QDomDocument doc;
    return RemoteCfgXml::load(text, &doc) && RemoteCfgXml::hasRoot(doc, "PTZConfig");
}

void RemoteConfigSetting::parsePtzConfig(const char *text)
{
    QDomDocument doc;
    // a null, over-deep or document-type text is refused; a malformed or cut one is empty
    if (!RemoteCfgXml::load(text, &doc) || !RemoteCfgXml::hasRoot(doc, "PTZConfig"))
        return;
    const QDomElement root = doc.documentElement();
    const struct {
        const char *name;
        QString TPtzConfigInfo::*text;
    } attributes[] = {
        {"Protocol", &TPtzConfigInfo::Protocol},     {"ComPort", &TPtzConfigInfo::ComPort},
        {"BaudRate", &TPtzConfigInfo::BaudRate},     {"DataBits", &TPtzConfigInfo::DataBits},
        {"StopBits", &TPtzConfigInfo::StopBits},     {"Verify", &TPtzConfigInfo::Verify},
        {"FlowControl", &TPtzConfigInfo::FlowControl}, {"BootAction", &TPtzConfigInfo::BootAction},
    };
    for (const auto &a : attributes) {
        const QString name = QString::fromLatin1(a.name);
        if (root.hasAttribute(name))
            m_ptzConfig.*a.text = root.attribute(name);
    }
    const QDomElement advance = root.firstChild().toElement();
    if (advance.isNull() || advance.tagName() != QLatin1String("AdvanceConfig"))
        return;
    int dropped = 0;
    for (QDomElement e = advance.firstChildElement(QStringLiteral("FunctionConfig")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("FunctionConfig"))) {
        // the list is capped like the store's lists, however many entries an answer carries
        if (m_ptzConfig.FunctionList.size() >= RemoteCfgXml::kMaxListEntries) {
            ++dropped;
            continue;
        }
        m_ptzConfig.FunctionList.append({e.attribute(QStringLiteral("FunctionName")),
                                         e.attribute(QStringLiteral("PresetNumber")),
                                         e.attribute(QStringLiteral("Function"))});
    }
    if (dropped)
        qWarning("PTZ function list: kept %d entries, dropped %d more", int(m_ptzConfig.FunctionList.size()), dropped);
}
