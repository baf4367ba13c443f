#pragma once
// The weekly schedule of the alarm and record answers: an EnableTimeList of Workday
// elements (attribute Day), each holding TimeSpan elements (StartTime, EndTime), kept
// as one "Day;StartTime;EndTime" entry per span in document order.

#include <QDomElement>
#include <QStringList>

#include <string>

namespace RemoteCfgTimeSpans {

// Replaces *spans with the entries of enableTimeList (absent attributes as empty
// fields). Entries beyond RemoteCfgXml::kMaxListEntries are dropped and logged under
// the list's name. When lastDay is given, each Workday's Day is stored into it, so it
// ends as the Day of the last Workday (unchanged when there is none).
void read(const QDomElement &enableTimeList, QStringList *spans, const char *listName,
          std::string *lastDay = nullptr);

} // namespace RemoteCfgTimeSpans
