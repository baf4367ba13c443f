#include "record_schedule.h"

RecordSchedule::RecordSchedule(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordSchedule"));
}

void RecordSchedule::stopAllSchedules()
{
    ++m_stopAllCount;
}

void RecordSchedule::reloadSchemeTree()
{
    ++m_reloadCount;
}

void RecordSchedule::onRecordScheduleToStop(QString schName, int reason)
{
    ++m_stopRequests;
    m_lastStopped = schName;
    m_lastReason = reason;
}
