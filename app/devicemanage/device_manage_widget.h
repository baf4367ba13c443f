#pragma once
// The device management page: the devices the LAN search finds (upper table) and the
// LAN devices of the client's list (lower table), with the network operations on
// searched devices and the operations on added ones. GUI thread, except the handler of
// the free-address list (the client worker's thread, under m_freeIPMutex).

#include "devkora.h"
#include "t_local_ip_info.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QVector>
#include <QWidget>

class BatchOperationDlg;
class QCheckBox;
class QHeaderView;
class QLabel;
class QNvrWebMessageBox;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QTimer;
struct DKV_DEV_INFO;
struct TDbDevInfo;
struct TDevResponseInfo;

// The page's copy of one search result: the entry and the SDK index it was fetched with.
struct TSearchEntryCopy {
    __NetSDK_IPC_ENTRYV2 entry;
    int32_t index;
};
static_assert(sizeof(TSearchEntryCopy) == DVK_SEARCH_ENTRY_SIZE + 4, "entry copy size");

class DeviceManageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceManageWidget(QWidget *parent = nullptr);
    ~DeviceManageWidget() override;

    // The batch operation dialog of this page (made with the page).
    QPointer<BatchOperationDlg> batchOperationDlg;

    // ---- what the host and the main window call
    void reloadAddedDevices();
    void removeDeviceRows(DKV_DEV_INFO *records, int count);
    int onDeviceTypeResponse(TDevResponseInfo *response);
    int updateDeviceStatus(DKV_DEV_INFO *device);
    void updateDeviceName(DKV_DEV_INFO *device);
    int onDeviceIdChanged(const char *newDevId, const char *address);
    int updateFileSystemVersion(DKV_DEV_INFO *device);
    int addDeviceRow(DKV_DEV_INFO *device, int flag);
    void removeSearchRows(DKV_DEV_INFO *records, int count);
    bool isIpInAddedTable(const char *address) const;
    bool isIpInSearchTable(const char *address) const;
    void updateLayout() {}

    // ---- search
    void restartSearch();
    void clearSearchTable();
    int addSearchRow(const __NetSDK_IPC_ENTRYV2 &entry, int index);
    int updateSearchRow(const __NetSDK_IPC_ENTRYV2 &entry, int index);
    QList<QPair<int, TSearchEntryCopy *>> checkedSearchEntries() const;
    void setDhcp(int on);
    void setFullNetcom(int on);
    bool isSearching() const { return m_searching; }
    int pendingOnvifCount() const { return m_pendingOnvif.size(); }
    QStringList pendingOnvifAddresses() const { return m_pendingOnvif.keys(); }
    int findAddedDevice(const QString &address, const QString &devId, QList<int> *rows) const;

    // Kind of a device record made from a search entry's model text, and its label.
    static int deviceKindOfModel(const QByteArray &model);
    static QString deviceTypeLabel(const QByteArray &model);
    // Full netcom can be switched on this entry (model and capability).
    static bool supportsFullNetcomSwitch(const __NetSDK_IPC_ENTRYV2 &entry);
    // The host-order number of a dotted address (the sort key of address cells).
    static quint32 addressKey(const QString &text);
    // The channel name of an entry (hex of GBK bytes; empty for odd or empty hex).
    static QString entryTitle(const __NetSDK_IPC_ENTRYV2 &entry);

    QTableView *searchView() const { return m_searchView; }
    QTableView *addedView() const { return m_addedView; }
    QStandardItemModel *searchModel() const { return m_searchModel; }
    QStandardItemModel *addedModel() const { return m_addedModel; }
    QCheckBox *searchAllCheck() const { return m_searchAllChk; }
    QCheckBox *addedAllCheck() const { return m_addedAllChk; }
    QPushButton *searchButton() const { return m_SearchDevBtn; }
    QPushButton *oneClickAddButton() const { return m_OneClickAddBtn; }
    QCheckBox *onvifCheck() const { return m_openOnvifBtn; }
    QLabel *searchCountLabel() const { return m_lbSearchDevNum; }

    // Restore Factory asks first; tests answer for the operator.
    using ConfirmHook = bool (*)(const QString &question);
    static void setConfirmHook(ConfirmHook hook);
    // The questions of adding searched devices (address clash, other subnet) and the
    // group choice (null: the first group); tests answer for the operator.
    static void setAddQuestionHook(ConfirmHook hook);
    using GroupChoiceHook = bool (*)(const QStringList &groups, QString *chosen);
    static void setGroupChoiceHook(GroupChoiceHook hook);

    // ---- adding
    void addSearchedDevices(const QList<int> &rows);
    void removeExistingDevice(const __NetSDK_IPC_ENTRYV2 &entry, QString *name, QString *group);
    // 0 the device took the new address (the entry and the row show it), -1 it was
    // not re-addressed (no usable address, or the device refused).
    int readdressSearchedDevice(__NetSDK_IPC_ENTRYV2 *entry, int index, const TLocalIPInfo *adapter, int row);
    QString lastHintText() const { return m_lastHint; }

public slots:
    void onSearchDevTableViewSort(int section);
    void onSearchDevBtnClicked();
    void onOpenAllNetBtnClicked() { setFullNetcom(1); }
    void onCloseAllNetBtnClicked() { setFullNetcom(0); }
    void onRestoreBtnClicked();
    void onModifyIPBtnClicked();
    void slotModifyIPCompleted(int finished, int total);
    void modifyIPOfEntries(const QList<TSearchEntryCopy> &list);
    void onModifyAllIPBtnClicked();
    void applyModifiedEntries(const QList<TSearchEntryCopy> &list);
    void SearchAllChkBoxStateChanged();
    void SearchViewTableItemClicked(const QModelIndex &index);
    void onAddDevTableViewSort(int section);
    void onDelDevBtnClicked();
    void onBatchUpgradeBtnClicked();
    void AddAllChkBoxStateChanged();
    void AddViewTableItemClicked(const QModelIndex &index);
    void slotCloseDHCPBtnClicked() { setDhcp(0); }
    void slotGetFreeIPTimeout();
    void slotCheckStartSearchTimeout();
    void slotSDKSearchDeviceCallback(int index);
    void slotOpenOnvifBtnClicked();
    void onAddDevToClientBtnClicked();
    void SearchDevTableViewDoubleClicked(const QModelIndex &index);
    void onOneClickAddBtnClicked();
    void onAddDevBtnClicked();
    void onEditDevBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void endSearchPass();
    void startNextPass();
    void fillSearchCells(int row, const __NetSDK_IPC_ENTRYV2 &entry, bool whole);
    TSearchEntryCopy *entryCopyOf(int row) const;
    void freeSearchRow(int row);
    void setAddedCell(int row, int column, const QString &text, const QVariant &key);
    static void copyDeviceRecord(const DKV_DEV_INFO *src, DKV_DEV_INFO *out, TDbDevInfo *row);
    int deleteDevice(DKV_DEV_INFO *device);
    void sendToMainWindow(int type, qint64 payload, qint64 value);
    void placeCheckBoxes();
    void hint(const QString &text, bool modal);
    void connectAddingButtons();
    bool askAddQuestion(const QString &text);
    QString m_lastHint;

    QNvrWebMessageBox *m_hintBox = nullptr;
    QStandardItemModel *m_addedModel = nullptr;
    QStandardItemModel *m_searchModel = nullptr;
    QHeaderView *m_searchHeader = nullptr;
    QHeaderView *m_addedHeader = nullptr;
    QCheckBox *m_searchAllChk = nullptr;
    QCheckBox *m_addedAllChk = nullptr;
    int m_searchSortFirst = 0, m_searchSortOther = 0;
    int m_addedSortFirst = 0, m_addedSortOther = 0;
    // the column each shared toggle last sorted
    int m_searchSortedOther = -1, m_addedSortedFirst = 0, m_addedSortedOther = -1;
    bool m_searching = false;
    QVector<TLocalIPInfo> m_localIPs;
    mutable QMutex m_freeIPMutex;   // guards m_freeIPs
    QTimer *m_freeIPTimer = nullptr;
    QVector<TLocalIPInfo> m_freeIPs;
    QTimer *m_searchStartTimer = nullptr;
    QMap<QString, QPair<int, QDateTime>> m_pendingOnvif;

    // form
    QLabel *m_lblSearchTitle = nullptr, *m_lbSearchDevNum = nullptr, *m_lblAddTitle = nullptr;
    QPushButton *m_SearchDevBtn = nullptr, *m_AddDevToClientBtn = nullptr, *m_ModifyIPBtn = nullptr,
                *m_CloseDHCPBtn = nullptr, *m_OpenAllNetBtn = nullptr, *m_CloseAllNetBtn = nullptr,
                *m_RestoreBtn = nullptr, *m_OneClickAddBtn = nullptr;
    QCheckBox *m_openOnvifBtn = nullptr;
    QTableView *m_searchView = nullptr, *m_addedView = nullptr;
    QPushButton *m_AddDevBtn = nullptr, *m_DelDevBtn = nullptr, *m_EditDevBtn = nullptr,
                *m_BatchUpgradeBtn = nullptr, *m_ModifyAllIPBtn = nullptr, *m_UpLoadConfigBtn = nullptr;
};
