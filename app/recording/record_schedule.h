#pragma once
// The page of the local recording strategies (page 4 of the main window). Here the page
// is an empty frame that keeps what it was asked to do; the strategy tree, its editors
// and the start and stop of strategies grow into it.

#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

struct DKV_DEV_INFO;

class RecordSchedule : public QWidget
{
    Q_OBJECT
public:
    explicit RecordSchedule(QWidget *parent = nullptr);

    // Stops every strategy at exit.
    void stopAllSchedules();
    // Rebuilds the strategy tree (after a local login joined).
    void reloadSchemeTree();

    // ---- a whole device group and the strategies (GUI thread)
    // A strategy holds at most this many devices when a group is added to it.
    static constexpr int kGroupSchemeLimit = 20;
    // The group's recordable records: cameras, lenses and recorder channels.
    static QVector<DKV_DEV_INFO *> groupDevices(const QString &group);
    // The group's devices that other strategies than the given one hold.
    int countGroupDevicesInOtherSchemes(const QString &group, const QString &strategy) const;
    // Takes them out of every other strategy and saves those.
    void removeGroupDevicesFromOtherSchemes(const QString &group, const QString &strategy);
    // The strategy the page shows; false when there is none of that name.
    bool selectScheme(const QString &strategy);
    QString selectedScheme() const { return m_selected; }
    // Adds the group's devices to the selected strategy, up to kGroupSchemeLimit in it:
    // {added, wanted}.
    QPair<int, int> addGroupDevicesToScheme(const QString &group);
    // Stops every running strategy that holds a device of the group.
    void stopGroupSchemes(const QString &group);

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
    QString m_selected;
    int m_lastReason = 0;
};
