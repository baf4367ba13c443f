#pragma once

#include <QHash>
#include <QVector>
#include <QWidget>

struct DKV_DEV_INFO;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;

// The live view's device list: the device tree of groups, devices and channels.
class MainviewDeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit MainviewDeviceList(QWidget *parent = nullptr);

    // Replaces the shown devices (tree order is the given order within each group).
    void setDevices(const QVector<DKV_DEV_INFO *> &devices);
    QVector<DKV_DEV_INFO *> getDevicesInTreeOrder() const;
    // Asks the device for its PTZ lists while the PTZ panel shows it (none here yet).
    void requestPtzLists(DKV_DEV_INFO *device);

    // The grid's selected pane: its device (may be null) and whether it shows live video.
    void updatePtzPanel(DKV_DEV_INFO *device, bool isRealPlaying)
    {
        m_ptzDevice = device;
        m_ptzLive = isRealPlaying;
        ++m_ptzUpdates;
    }
    void selectDeviceItem(DKV_DEV_INFO *device);
    DKV_DEV_INFO *ptzDevice() const { return m_ptzDevice; }
    bool isPtzLive() const { return m_ptzLive; }
    int ptzUpdateCount() const { return m_ptzUpdates; }
    void callPresetOnAllCameras(int preset) { m_lastPreset = preset; }
    int lastPresetCalled() const { return m_lastPreset; }
    void refreshPtzArea() {}
    void saveAllGroupMarks() { ++m_groupMarkSaves; }
    int groupMarkSaveCount() const { return m_groupMarkSaves; }
    void setTreeEnabled(bool enabled);

    // What a device row shows, kept in the row's RowStateRole.
    enum RowState { RowOffline, RowOnline, RowPlaying, RowRecording, RowPlayingRecording };
    static constexpr int RowStateRole = Qt::UserRole + 1;

    // Refreshes the icon and colour of the device's row and of its channel rows from the
    // records' online state and their stream slots (windows bound, manual or scheduled
    // recording); 0 when the device has a row, else -1.
    int updateDeviceStatus(DKV_DEV_INFO *device);
    // The row of a listed record (tests, the live view); null when absent.
    QTreeWidgetItem *rowOf(const DKV_DEV_INFO *device) const { return m_rows.value(device, nullptr); }

    // The device of the row under the point of the tree's viewport, or of the current
    // row; null for rows without device.
    DKV_DEV_INFO *deviceAt(const QPoint &viewportPos) const;
    DKV_DEV_INFO *currentDevice() const;
    // The row menu's actions that the row allows (empty for rows without device).
    QList<QAction *> menuActionsFor(DKV_DEV_INFO *device) const;
    QAction *remoteConfigAction() const { return m_actRemoteConfig; }

signals:
    // The operator asked for a second login from the list's login rows.
    void sigLoginAnother();

public slots:
    // "Remote configuration" of the current row: asks a camera for its network
    // configuration, whose answer opens the dialog in the main window.
    void onMenuDevRemote();

private slots:
    void onTreeContextMenu(const QPoint &pos);

private:
    void refreshRow(QTreeWidgetItem *row, DKV_DEV_INFO *device);
    void createMenuActions();

    QTreeWidget *m_tree;
    QAction *m_actRemoteConfig = nullptr;
    QVector<DKV_DEV_INFO *> m_devices;
    QHash<const DKV_DEV_INFO *, QTreeWidgetItem *> m_rows;
    DKV_DEV_INFO *m_ptzDevice = nullptr;
    bool m_ptzLive = false;
    int m_ptzUpdates = 0;
    int m_lastPreset = -1;
    int m_groupMarkSaves = 0;
};
