#include "ptz_pages.h"

#include "mainview_ptz_widget.h"

PTZPageBase::PTZPageBase(MainviewPTZWidget *panel) : QWidget(panel), m_panel(panel) {}

QList<int> steppedValues(int min, int max, int step)
{
    QList<int> out;
    if (step <= 0)
        return out;
    for (qint64 v = min; v <= max && out.size() < kMaxSteppedValues; v += step)
        out << int(v);
    return out;
}
