#pragma once
// The page of the local recording strategies (page 4 of the main window). Here the page
// is an empty frame that keeps what it was asked to do; the strategy tree, its editors
// and the start and stop of strategies grow into it.

#include <QString>
#include <QWidget>

class RecordSchedule : public QWidget
{
    Q_OBJECT
public:
    explicit RecordSchedule(QWidget *parent = nullptr);

    // Stops every strategy at exit.
    void stopAllSchedules();
    // Rebuilds the strategy tree (after a local login joined).
    void reloadSchemeTree();

    // What was asked, for the window that hosts the page.
    int stopAllCount() const { return m_stopAllCount; }
    int reloadCount() const { return m_reloadCount; }
    QString lastStoppedScheme() const { return m_lastStopped; }
    int lastStopReason() const { return m_lastReason; }
    int stopRequestCount() const { return m_stopRequests; }

public slots:
    // A recording thread gave up the strategy (reasons 1 and 2: storage).
    void onRecordScheduleToStop(QString schName, int reason);

private:
    int m_stopAllCount = 0;
    int m_reloadCount = 0;
    int m_stopRequests = 0;
    QString m_lastStopped;
    int m_lastReason = 0;
};
