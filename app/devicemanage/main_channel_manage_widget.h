#pragma once
// The channel manager of one network video recorder: the recorder searches its own
// network for cameras ("Searched device"), the recorder's channels with their cameras
// ("Added device"), and IP changes of found cameras through the recorder. The window
// never talks to a camera: every action is a command to the recorder, every result the
// recorder's later answer, handed in by the live view. Made once by the live view and
// reused for every opening. GUI thread only.

#include "drop_shadow_widget.h"
#include "nvr_channel_commands.h"

#include <QList>
#include <QVector>

#include <memory>
#include <vector>

class AddChannelDevDlg;
class ChannelEditDevDlg;
class ChannelModifyAllIPDlg;
class EditChannelNameDlg;
class ChannelModifyIPDlg;
class QCheckBox;
class QHeaderView;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
struct DKV_DEV_INFO;

class MainChannelManageWidget : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit MainChannelManageWidget(QWidget *parent = nullptr);
    ~MainChannelManageWidget() override;

    // Shows "NVR Network Set" only for a LAN recorder. 0.
    int setDevice(DKV_DEV_INFO *device);
    DKV_DEV_INFO *device() const { return m_device; }
    // 1 the recorder's local network, 0 remote networking (ZRTC) devices.
    void startDeviceSearch(uint8_t kind);
    void initChannelTable();

    // Answers of the window's recorder, routed by the live view. A LAN answer names the
    // recorder by its login handle, a cloud answer by its registry id: answers of any
    // other recorder are dropped (-2). -1 without text.
    int onRemoteSearchResult(DKV_DEV_INFO *recorder, const char *text);
    int onChannelModifyIPResult(DKV_DEV_INFO *recorder, const char *text);
    int onBatchModifyIPResult(DKV_DEV_INFO *recorder, const char *text);
    int onChannelInfoResult(DKV_DEV_INFO *recorder, const char *text);
    int onChannelNameResult(DKV_DEV_INFO *recorder, const char *text);

    // For the dialogs. 0 free (the normalised address written to `out`), -1 in use, -2 a
    // last number above 255.
    int isAddressTaken(const QString &address, QString *out) const;
    // Numbers the checked cameras from the start address, skipping addresses in use, and
    // sends 3810. -1 when a text is empty or nothing is checked; -2 when numbers ran out
    // below the subnet's broadcast address: the cameras that fit (`fitting`) are sent, the
    // operator is told of the rest.
    int batchModifyIP(const QString &start, const QString &netmask, const QString &gateway, int *fitting = nullptr);
    void updateSearchEntry(const TIPCModifyIPInfo &r);
    bool isChannelDeviceAdded(const TIPCChannelInfo *r) const;
    int addChannels(const TIPCChannelInfo *records, int count);

    // For tests and the live view.
    bool isSearching() const;
    const QList<TIPCSearchInfo *> &cameraList() const { return m_cameras; }
    QTableView *searchTable() const { return m_SearchDevTableView; }
    QStandardItemModel *searchModel() const { return m_model; }
    QTableWidget *channelTable() const { return m_AddDevTableWidget; }
    QCheckBox *searchHeaderBox() const { return m_searchHeaderBox; }
    QPushButton *closeButton() const { return m_btnClose; }
    ChannelModifyIPDlg *modifyIPDialog() const { return m_modifyIPDlg; }
    ChannelModifyAllIPDlg *modifyAllIPDialog() const { return m_modifyAllIPDlg; }
    AddChannelDevDlg *addChannelDialog() const { return m_addChannelDlg; }
    ChannelEditDevDlg *editChannelDialog() const { return m_editChannelDlg; }
    EditChannelNameDlg *channelNameDialog() const { return m_channelNameDlg; }
    const TIPCChannelInfo *channelRecord(int row) const;
    // Search-side controls: the nine disabled while a search runs.
    QList<QWidget *> searchControls() const;

signals:
    // To the live view that opened the window (device management connects none): the
    // window closed; a channel's record changed; show a channel's pane; open the
    // recorder's configuration on one of its pages.
    void signalClosed();
    void signalChannelChanged(DKV_DEV_INFO *channel);
    void signalShowChannelWindow(DKV_DEV_INFO *channel);
    void signalShowRecorderConfig(DKV_DEV_INFO *recorder, int channel, int page);

public slots:
    void onSearchDevTableViewSort(int column);
    void SearchViewHeaderCheckBoxStateChanged(int state);
    void SearchViewTableItemClicked(const QModelIndex &index);
    void AddWidgetHeaderCheckBoxStateChanged(int state);
    void AddWidgetTableItemClicked(QTableWidgetItem *item);
    void onbtnCloseclicked();
    void onSearchDevTableViewDoubleClicked(const QModelIndex &index);
    void onDelBtnClicked();
    void OnDevSearchTimer();
    void OnCheckDevSearchRecvFinshTimer();
    void OnGetNVRListTimer();
    void onSearchDevBtnClicked();
    void slotRemoteSearchDevBtnClicked();
    void onModifyIPBtnClicked();
    void onModifyAllIPBtnClicked();
    void onAddDevBtnClicked();
    void onAddAllDevBtnClicked();
    void onAddDevTableWidgetDoubleClicked(const QModelIndex &index);
    void onDelDevBtnClicked();
    void onEditDevBtnClicked();
    void onNVRNetBtnClicked();
    void onEditChannelBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fromMyRecorder(const DKV_DEV_INFO *recorder) const;
    void sendSearchCommand(uint8_t kind);
    void setSearchControlsEnabled(bool on);
    void fillSearchTable();
    void updateSearchRow(const TIPCSearchInfo &entry);
    bool isAddressInChannelTable(const QString &address) const;
    void applyIpChange(const nvrchannel::IpChangeAnswer &answer);
    int NVRChannelBatchModifyIP(const QVector<TIPCModifyIPInfo> &records);
    void clearCameraList();
    void clearChannelTable();
    // channel half
    bool rowOccupied(int row) const;
    int addSelectedDevices(bool all, const QModelIndex &searchIndex);
    void takeDeviceAt(const QModelIndex &index, int freeChannels, int *count, QList<TIPCSearchInfo> *out);
    void takeCheckedDevices(bool all, bool prefixRule, int freeChannels, int *count, QList<TIPCSearchInfo> *out);
    int deleteChannels(const QVector<int> &indexes);
    void relistSearchEntry(const QString &address);
    void afterChannelDeleted(int row, const QString &address);
    void editChannelRow(int row);
    int chosenChannelRow() const;
    QString recorderRegistryId() const;
    void placeHeaderBoxes();
    void hint(const QString &text);
    QString localText(const char *bytes) const;

    QWidget *m_parent = nullptr;
    ChannelModifyIPDlg *m_modifyIPDlg = nullptr;
    ChannelModifyAllIPDlg *m_modifyAllIPDlg = nullptr;
    QStandardItemModel *m_model = nullptr;
    QHeaderView *m_searchHeader = nullptr;
    QCheckBox *m_searchHeaderBox = nullptr;
    QCheckBox *m_channelHeaderBox = nullptr;
    DKV_DEV_INFO *m_device = nullptr;
    QList<TIPCSearchInfo *> m_cameras;
    int m_received = 0;
    QTimer *m_searchTimer = nullptr;
    QTimer *m_searchFinishedTimer = nullptr;
    QTimer *m_channelListTimer = nullptr;
    int m_sortFirst = 1;
    int m_sortOthers = 1;
    // the channel record of each row (index = row) while its address cell has text
    std::vector<std::unique_ptr<TIPCChannelInfo>> m_rowRecords;
    AddChannelDevDlg *m_addChannelDlg = nullptr;
    ChannelEditDevDlg *m_editChannelDlg = nullptr;
    EditChannelNameDlg *m_channelNameDlg = nullptr;

    QLabel *m_lblTextTitle = nullptr, *m_lblSearchTitle = nullptr, *m_lblAddTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QTableView *m_SearchDevTableView = nullptr;
    QTableWidget *m_AddDevTableWidget = nullptr;
    QPushButton *m_SearchDevBtn = nullptr, *m_remoteSearchDevBtn = nullptr, *m_ModifyIPBtn = nullptr,
                *m_ModifyAllIPBtn = nullptr, *m_AddDevBtn = nullptr, *m_AddAllDevBtn = nullptr;
    QPushButton *m_DelDevBtn = nullptr, *m_EditDevBtn = nullptr, *m_NVRNetBtn = nullptr,
                *m_EditChannelBtn = nullptr;
};
