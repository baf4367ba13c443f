#include "gb28181_answer.h"

#include "text_encoding.h"

#include <QDomDocument>

#include <cstring>

const char *const kGbFieldAttributes[10] = {"LocalPort", "SipServerID", "SipServerDomain", "SipServerIP",
                                            "SipServerPort", "SipUserID", "SipUserPassword", "SipRegExpires",
                                            "SipHeartBeatCycle", "SipHeartBeatTimeOutNum"};

void setGbSipId(GbSipIdEntry *entry, const QString &id)
{
    QByteArray bytes = id.toUtf8();
    int n = qMin(bytes.size(), int(sizeof entry->id) - 1);
    // back off continuation bytes so the cut never leaves half a character
    if (n < bytes.size())
        while (n > 0 && (uchar(bytes.at(n)) & 0xC0) == 0x80)
            --n;
    std::memset(entry->id, 0, sizeof entry->id);
    std::memcpy(entry->id, bytes.constData(), size_t(n));
}

QString gbSipId(const GbSipIdEntry &entry)
{
    return QString::fromUtf8(entry.id, int(qstrnlen(entry.id, sizeof entry.id)));
}

namespace {

QVector<GbSipIdEntry> gbReadEntries(const QDomElement &e, int count, const char *pattern)
{
    QVector<GbSipIdEntry> out(count);
    for (int n = 1; n <= count; ++n) {
        out[n - 1].number = n;
        setGbSipId(&out[n - 1], e.attribute(QString::asprintf(pattern, n)));
    }
    return out;
}

} // namespace

bool readGb28181Answer(const char *xml, int channelCount, Gb28181Answer *out)
{
    if (!xml || !out)
        return false;
    *out = Gb28181Answer();
    channelCount = qBound(0, channelCount, 1024);
    const QString wrapped = QStringLiteral("<MESSAGE_BODY>") + QString::fromUtf8(xml) + QStringLiteral("</MESSAGE_BODY>");
    QDomDocument doc;
    // A recorder that escapes its values is read as sent; only one that leaves a bare '&'
    // or '<' in a value is escaped first (escaping a sound "&amp;" again would show it).
    if (!doc.setContent(wrapped) && !doc.setContent(escapeXmlAttributeValues(wrapped)))
        return false;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("GB28181Config")) {
            out->hasConfig = true;
            out->enable = e.attribute(QStringLiteral("Enable"));
            out->defaultLanIndex = e.attribute(QStringLiteral("DefaultLanIndex"));
            out->protoCol = e.attribute(QStringLiteral("ProtoCol"));
            out->streamType = e.attribute(QStringLiteral("StreamType"));
            for (int i = 0; i < 10; ++i)
                out->fields[i] = e.attribute(QLatin1String(kGbFieldAttributes[i]));
            out->channelReport = e.attribute(QStringLiteral("ch_SipDeviceReport")).left(channelCount);
            out->channels = gbReadEntries(e, channelCount, "ch%d_SipDeviceID");
        } else if (e.tagName() == QLatin1String("AlarmInputID")) {
            out->hasAlarmInput = true;
            out->alarmInputCount = qBound(0, e.attribute(QStringLiteral("AlarmInputIDNum")).toInt(), kGbMaxAlarmInputs);
            out->alarmReport = e.attribute(QStringLiteral("AlarmIn_SipDeviceReport")).left(out->alarmInputCount);
            out->alarmInputs = gbReadEntries(e, out->alarmInputCount, "AlarmIn_%d");
        }
    }
    return true;
}
