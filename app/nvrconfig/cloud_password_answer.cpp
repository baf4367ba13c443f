#include "cloud_password_answer.h"
#include "device_xml.h"

#include <tinyxml.h>

#include <cstdlib>

bool readCloudPasswordAnswer(const char *xml, QString *password)
{
    if (!xml)
        return false;
    TiXmlDocument doc;
    parseDeviceXml(doc, xml);
    if (doc.Error())
        return false;
    const TiXmlElement *config = doc.FirstChildElement("CloudConfig");
    if (!config)
        return false;
    const char *name = "Passwd";
    if (const char *encode = config->Attribute("PasswdEncode")) {
        // read as a decimal integer: what does not start with digits reads 0
        const long v = std::strtol(encode, nullptr, 10);
        if (v == 1)
            name = "CloudPasswd";
        else if (v != 0)
            return false;
    }
    const char *value = config->Attribute(name);
    if (!value)
        return false;
    *password = QString::fromUtf8(value);
    return true;
}
