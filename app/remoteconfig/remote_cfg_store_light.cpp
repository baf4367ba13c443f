// The hardware answer (1201: audio input and light board), the fill light answer (1300)
// and the IoT light answer (1520).

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;
using RemoteCfgXml::toInt;

int RemoteCfgStore::dealHardwareConfigXml(const char *answer, int)
{
    // emptied first: a device that stops answering leaves nothing of an earlier answer
    HardwareConfig = THardwareConfigSection{};
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || doc.documentElement().isNull())
        return -2;
    for (QDomNode n = doc.documentElement(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        if (e.isNull() || e.tagName() != QLatin1String("HardwareConfig"))
            continue;
        THardwareConfigSection &h = HardwareConfig;
        h.SupportLightMode = text(e, "SupportLightMode");
        h.AudioInputType = text(e, "AudioInputType");
        h.LightMode = text(e, "LightMode");
        h.LightVal = text(e, "LightVal");
        h.LightSwitch = text(e, "LightSwitch");
        h.HWVersion = text(e, "HWVersion");
    }
    return 0;
}

int RemoteCfgStore::dealLightConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "LightConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (!root.hasAttribute(QStringLiteral("LightMode")))
        return 0;
    LightConfig.LightMode = toInt(root, "LightMode");
    LightConfig.LightCtrl = toInt(root, "LightCtrl");
    LightConfig.LightVal = toInt(root, "LightVal");
    LightConfig.LightModeRange = text(root, "LightModeRange");
    return 0;
}

int RemoteCfgStore::dealIotLightXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    TIotLightSection &l = IotLight;
    if (root.hasAttribute(QStringLiteral("IotLightMode"))) {
        l.IotLightMode = toInt(root, "IotLightMode");
        l.IotTimingStart = text(root, "IotTimingStart");
        l.IotTimingEnd = text(root, "IotTimingEnd");
        l.IotLightOnSensitivity = toInt(root, "IotLightOnSensitivity");
        l.IotLightOffSensitivity = toInt(root, "IotLightOffSensitivity");
    }
    // -1: the device gave no default, the page uses its own
    const bool defaults = root.hasAttribute(QStringLiteral("DefIotLightMode"));
    l.DefIotLightMode = defaults ? toInt(root, "DefIotLightMode") : -1;
    l.DefIotLightOnSensitivity = defaults ? toInt(root, "DefIotLightOnSensitivity") : -1;
    l.DefIotLightOffSensitivity = defaults ? toInt(root, "DefIotLightOffSensitivity") : -1;
    // the brightness default stands on its own attribute alone
    l.DefIotLightVal = root.hasAttribute(QStringLiteral("DefIotLightVal")) ? toInt(root, "DefIotLightVal") : -1;
    return 0;
}
