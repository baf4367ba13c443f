#pragma once
// The four start and end times a humanoid answer gives for one schedule, as the table
// column shows them: pairs that are no slot (both "00:00:00", or a time that is empty or
// unreadable) drop out and the others fill the column from the top.

#include <QString>
#include <QStringList>

class AL_ItemWidgetFactory;

namespace humanoid_pairs {

// "hh:mm:ss" of a device time ("h:m:s" accepted), or a null string when it reads as none
QString readTime(const QString &text);
// the set pairs of start 1, end 1, ... start 4, end 4, in order
void setPairs(const QStringList &eight, QStringList *starts, QStringList *ends);
// fills the column with the set pairs; nothing without the column
void fillColumn(AL_ItemWidgetFactory *factory, const QStringList &eight, int column);
// the eight times of a column as shown ("00:00:00" for an empty row), or, where the table
// has no such column, the answer's own times (an unreadable one as "00:00:00")
QStringList columnTimes(const AL_ItemWidgetFactory *factory, int column, const QStringList &answer);

} // namespace humanoid_pairs
