#pragma once
// The recorder's channel manager: the recorder's channel list and the cameras its own
// LAN search finds. This form shows both lists and keeps every answer it is handed, so
// the grid's routing can be followed; editing channels comes with the full page. Modal,
// GUI thread only; the grid owns it.

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
struct DKV_DEV_INFO;

class MainChannelManageWidget : public QDialog
{
    Q_OBJECT
public:
    // One answer entry call as it arrived.
    struct Received {
        QString entry;                  // the entry's name, e.g. "onChannelInfoResult"
        qint64 handle = 0;              // login handle (0 for cloud answers)
        DKV_DEV_INFO *device = nullptr; // record given, where the entry takes one
        QString text;
    };

    explicit MainChannelManageWidget(QWidget *parent = nullptr);
    ~MainChannelManageWidget() override;

    void setDevice(DKV_DEV_INFO *device);
    DKV_DEV_INFO *device() const { return m_device; }
    // 1: clears the search table and asks the recorder to search its LAN (10 s).
    void startDeviceSearch(int clear);
    void initChannelTable();

    void onRemoteSearchResult(qint64 handle, const char *xml);
    void onRemoteModifyIPResult(qint64 handle, const char *xml);
    void onChannelInfoResult(DKV_DEV_INFO *device, const QString &xml);
    // -1 for a null record or text.
    int onChannelModifyIPResult(DKV_DEV_INFO *device, const char *xml);
    // -1 for null arguments or when no channel-name dialog of the device is open (this
    // form opens none).
    int onChannelNameResult(DKV_DEV_INFO *device, const char *xml);

    QList<Received> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    int searchRequests() const { return m_searchRequests; }
    bool isSearching() const;
    QTableWidget *channelTable() const { return m_channels; }
    QTableWidget *searchTable() const { return m_found; }
    QPushButton *closeButton() const { return m_btnClose; }

signals:
    // The close button: the grid clears its configuration-dialog-open flag.
    void sigClosed();
    // The recorder network button: the grid opens the recorder configuration window.
    void sigShowNvrConfig(DKV_DEV_INFO *device);

private:
    void record(const QString &entry, qint64 handle, DKV_DEV_INFO *device, const QString &text);
    void fillTable(QTableWidget *table, const QString &xml, const QString &tag, const QStringList &attributes);

    DKV_DEV_INFO *m_device = nullptr;
    QList<Received> m_received;
    int m_searchRequests = 0;
    QLabel *m_title = nullptr;
    QTableWidget *m_channels = nullptr;
    QTableWidget *m_found = nullptr;
    QPushButton *m_btnClose = nullptr;
    QPushButton *m_btnNetwork = nullptr;
    QTimer *m_searchTimer = nullptr;
};
