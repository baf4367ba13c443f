#include "remote_cfg_time_spans.h"

#include "remote_cfg_xml.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcTimeSpans, "vantora.remoteconfig.schedule")

const QLatin1String kWorkday("Workday");
const QLatin1String kTimeSpan("TimeSpan");

} // namespace

namespace RemoteCfgTimeSpans {

void read(const QDomElement &enableTimeList, QStringList *spans, const char *listName, std::string *lastDay)
{
    spans->clear();
    int dropped = 0;
    for (QDomElement day = enableTimeList.firstChildElement(); !day.isNull(); day = day.nextSiblingElement()) {
        if (day.tagName() != kWorkday)
            continue;
        const QString code = RemoteCfgXml::qtext(day, "Day");
        if (lastDay)
            *lastDay = code.toUtf8().toStdString();
        for (QDomElement span = day.firstChildElement(); !span.isNull(); span = span.nextSiblingElement()) {
            if (span.tagName() != kTimeSpan)
                continue;
            const QString entry = code + QLatin1Char(';') + RemoteCfgXml::qtext(span, "StartTime") +
                                  QLatin1Char(';') + RemoteCfgXml::qtext(span, "EndTime");
            // a device (or a forged answer) could send any number of spans
            if (!RemoteCfgXml::appendCapped(*spans, entry))
                ++dropped;
        }
    }
    if (dropped > 0)
        qCWarning(lcTimeSpans, "%s: %d schedule entries beyond %d dropped", listName, dropped,
                  RemoteCfgXml::kMaxListEntries);
}

} // namespace RemoteCfgTimeSpans
