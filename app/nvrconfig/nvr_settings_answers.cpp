#include "nvr_settings_answers.h"
#include "device_xml.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// the document's first element when it carries no child nodes
const TiXmlElement *settingsLeafElement(TiXmlDocument &doc, const char *xml)
{
    if (!xml)
        return nullptr;
    parseDeviceXml(doc, xml);
    if (doc.Error())
        return nullptr;
    const TiXmlElement *e = doc.FirstChildElement();
    if (!e || e->FirstChild())
        return nullptr;
    return e;
}

bool settingsIs(const TiXmlAttribute *a, const char *name)
{
    return std::strcmp(a->Name(), name) == 0;
}

} // namespace

int nvrAnswerInt(const char *text)
{
    if (!text)
        return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

void nvrCopyField(char *field, int size, const char *text)
{
    if (size <= 0)
        return;
    int n = text ? int(std::strlen(text)) : 0;
    if (n > size - 1) {
        n = size - 1;
        // back off continuation bytes so the cut falls before a whole character
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n > 0)
        std::memcpy(field, text, size_t(n));
    field[n] = '\0';
}

bool readGeneralAnswer(const char *xml, QVector<NvrGeneralStep> *steps)
{
    steps->clear();
    TiXmlDocument doc;
    const TiXmlElement *e = settingsLeafElement(doc, xml);
    if (!e)
        return false;
    for (const TiXmlAttribute *a = e->FirstAttribute(); a; a = a->Next()) {
        const char *v = a->Value();
        NvrGeneralStep s{NvrGeneralStep::Language, {}, {}, 0, {}};
        if (settingsIs(a, "Language")) {
            if (std::strlen(v) > 15)
                continue;   // does not fit the 16-byte field: the previous value stays
            s.bytes = QByteArray(v);
        } else if (settingsIs(a, "Transparency")) {
            s.kind = NvrGeneralStep::Transparency;
            s.index = std::strcmp(v, "0") == 0 ? 0 : std::strcmp(v, "1") == 0 ? 1 : 2;
        } else if (settingsIs(a, "DevID")) {
            s.kind = NvrGeneralStep::DevID;
            s.bytes = QByteArray(v);
        } else if (settingsIs(a, "Resolution")) {
            s.kind = NvrGeneralStep::Resolution;
            s.text = QString::fromUtf8(v);
        } else if (settingsIs(a, "GuideEnable")) {
            s.kind = NvrGeneralStep::GuideEnable;
            s.index = std::strcmp(v, "1") == 0 ? 1 : 0;
        } else if (settingsIs(a, "ResolutionList")) {
            s.kind = NvrGeneralStep::ResolutionList;
            // pieces that end in a comma; an empty one ends the list
            const QString all = QString::fromUtf8(v);
            int from = 0;
            for (;;) {
                const int comma = all.indexOf(QLatin1Char(','), from);
                if (comma < 0 || comma == from)
                    break;
                s.list << all.mid(from, comma - from);
                from = comma + 1;
            }
        } else {
            continue;
        }
        steps->append(s);
    }
    return true;
}

QString nvrDiskSizeText(const char *text)
{
    const int mb = nvrAnswerInt(text);
    if (mb > 1023)
        return QString::number(mb / 1024.0, 'f', 1) + QStringLiteral("GB");
    return QString::fromUtf8(text) + QStringLiteral("MB");
}

NvrDiskList readDiskListAnswer(const char *xml)
{
    NvrDiskList out;
    if (!xml)
        return out;
    TiXmlDocument doc;
    parseDeviceXml(doc, xml);
    if (doc.Error())
        return out;
    const TiXmlElement *root = doc.FirstChildElement();
    if (!root)
        return out;
    if (!root->FirstChild()) {
        out.shape = NvrDiskList::NoChildren;
        return out;
    }
    out.shape = root->FirstChildElement() ? NvrDiskList::Disks : NvrDiskList::NoDiskElements;
    for (const TiXmlElement *d = root->FirstChildElement(); d; d = d->NextSiblingElement()) {
        if (d->FirstChild())
            continue;
        NvrDiskRecord r;
        bool dropped = false;
        for (const TiXmlAttribute *a = d->FirstAttribute(); a; a = a->Next()) {
            const char *v = a->Value();
            if (settingsIs(a, "DevIndex")) {
                r.DevIndex = nvrAnswerInt(v);
            } else if (settingsIs(a, "VerifyMark")) {
                r.VerifyMark = nvrAnswerInt(v);
            } else if (settingsIs(a, "Mounted")) {
                r.Mounted = nvrAnswerInt(v);
            } else if (settingsIs(a, "DevName")) {
                nvrCopyField(r.szDevName, int(sizeof r.szDevName), v);
                const QByteArray name(v);
                r.usb = name.toLower().contains("usb");
                const int dash = name.lastIndexOf('-');
                r.number = dash > 0 ? nvrAnswerInt(v + dash + 1) : 1;
            } else if (settingsIs(a, "Used")) {
                r.Used = nvrAnswerInt(v);
                r.usedText = nvrDiskSizeText(v);
            } else if (settingsIs(a, "Total")) {
                r.Total = nvrAnswerInt(v);
                r.totalText = nvrDiskSizeText(v);
                if (r.Total == 0)
                    dropped = true;
            } else if (settingsIs(a, "Status")) {
                r.Status = nvrAnswerInt(v);
            }
        }
        // without a Total the disk has no capacity to show: it is dropped as Total 0 is
        if (r.totalText.isEmpty())
            dropped = true;
        if (dropped || r.Status == 6 || r.Status == 7)
            out.anyFormatting = true;
        if (!dropped)
            out.disks.append(r);
    }
    return out;
}

bool readStoragePolicyAnswer(const char *xml, QVector<NvrPolicyStep> *steps)
{
    steps->clear();
    TiXmlDocument doc;
    const TiXmlElement *e = settingsLeafElement(doc, xml);
    if (!e)
        return false;
    for (const TiXmlAttribute *a = e->FirstAttribute(); a; a = a->Next()) {
        NvrPolicyStep s{NvrPolicyStep::CapabilitySet, {}, 0};
        if (settingsIs(a, "StorageCapSet")) {
            const char *v = a->Value();
            for (int p = 0; p <= 2; ++p)
                if (std::strchr(v, '0' + p))
                    s.offered << p;
        } else if (settingsIs(a, "StoragePolicy")) {
            s.kind = NvrPolicyStep::Policy;
            s.value = nvrAnswerInt(a->Value());
        } else {
            continue;
        }
        steps->append(s);
    }
    return true;
}

bool readMaintainAnswer(const char *xml, QVector<NvrMaintainStep> *steps)
{
    steps->clear();
    TiXmlDocument doc;
    const TiXmlElement *e = settingsLeafElement(doc, xml);
    if (!e)
        return false;
    int enable = -1;   // none read yet
    for (const TiXmlAttribute *a = e->FirstAttribute(); a; a = a->Next()) {
        if (settingsIs(a, "Enable")) {
            enable = nvrAnswerInt(a->Value());
            if (enable == 0)
                steps->append({NvrMaintainStep::DayIndex, 8, 0, 0});
        } else if (settingsIs(a, "Day")) {
            if (enable != 1)
                continue;
            const int day = nvrAnswerInt(a->Value());
            const int index = day == 8 ? 0 : day == 0 ? 7 : (day >= 1 && day <= 7) ? day : -1;
            steps->append({NvrMaintainStep::DayIndex, index, 0, 0});
        } else if (settingsIs(a, "Time")) {
            char text[64];
            nvrCopyField(text, int(sizeof text), a->Value());
            const char *colon = std::strchr(text, ':');
            const int hour = nvrAnswerInt(text);
            const int minute = colon ? nvrAnswerInt(colon + 1) : 0;
            if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
                continue;
            steps->append({NvrMaintainStep::Time, 0, hour, minute});
        }
    }
    return true;
}
