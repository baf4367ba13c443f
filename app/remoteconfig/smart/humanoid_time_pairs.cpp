#include "humanoid_time_pairs.h"

#include "al_item_widget_factory.h"
#include "al_smart_page.h"

#include <QTableWidget>
#include <QTime>

namespace humanoid_pairs {

namespace {
const QString kNoTime = QStringLiteral("00:00:00");
}

QString readTime(const QString &text)
{
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("h:m:s"));
    return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : QString();
}

void setPairs(const QStringList &eight, QStringList *starts, QStringList *ends)
{
    for (int i = 0; i + 1 < eight.size() && i < 8; i += 2) {
        const QString s = readTime(eight[i]), e = readTime(eight[i + 1]);
        // an empty or broken time is no slot, never a slot starting or ending at midnight
        if (s.isNull() || e.isNull() || (s == kNoTime && e == kNoTime))
            continue;
        *starts << s;
        *ends << e;
    }
}

void fillColumn(AL_ItemWidgetFactory *factory, const QStringList &eight, int column)
{
    if (!factory || !factory->m_timeSlotTable || column < 1 || column >= factory->m_timeSlotTable->columnCount())
        return;
    QStringList starts, ends;
    setPairs(eight, &starts, &ends);
    AL_SmartPage::setPeriodColumnFromLists(factory, starts, ends, starts.size(), column);
}

QStringList columnTimes(const AL_ItemWidgetFactory *f, int column, const QStringList &answer)
{
    QStringList out;
    if (!f || column < 1 || !f->m_timeSlotTable || column >= f->m_timeSlotTable->columnCount()) {
        for (int i = 0; i < 8; ++i) {
            const QString t = i < answer.size() ? readTime(answer[i]) : QString();
            out << (t.isNull() ? kNoTime : t);
        }
        return out;
    }
    const QStringList items = f->periodPairs(column, AL_ItemWidgetFactory::kSlotRows).split(QLatin1Char(','));
    for (int i = 0; i < 8; ++i)
        out << (i < items.size() ? items[i] : kNoTime);
    return out;
}

} // namespace humanoid_pairs
