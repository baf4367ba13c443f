#pragma once
// The tool's custom event: worker and reader threads post it to a window, which reads
// the type and m_value2 on the GUI thread.

#include <QEvent>

class MyEvent : public QEvent
{
public:
    MyEvent(int type, int value1, int value2)
        : QEvent(QEvent::Type(type)), m_value1(value1), m_value2(value2)
    {
    }

    int m_value1;
    int m_value2;
};
