#pragma once
// The recorder configuration window: group tabs across the top, the group's item labels
// down the left side and the item's page. This form carries the menu and the answer
// routing; the pages that fill the items come with the full window. It keeps every
// answer it is handed, so the routing can be followed. Modal, GUI thread only; the grid
// owns it.

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
struct DKV_DEV_INFO;

class CNVRConfig : public QDialog
{
    Q_OBJECT
public:
    struct Received {
        DKV_DEV_INFO *device = nullptr;
        QByteArray text;
        int code = 0;   // answer word (LAN) or code (cloud)
        bool cloud = false;
    };

    explicit CNVRConfig(QWidget *parent = nullptr);
    ~CNVRConfig() override;

    // Shows the tabs for the current device and selects the first group when none is.
    void refreshMenu();
    void setDevice(DKV_DEV_INFO *device, int channel);
    // Stores the number only: -1 makes the next selectGroup rebuild.
    void setCurrentGroup(int group) { m_currentGroup = group; }
    // Switches to the group and shows its first item (nothing when it is current).
    void selectGroup(int group);

    // Cloud answers: only the recorder page codes, found by their leading DevId.
    void onCloudResponse(const QString &xml, int code);
    // LAN answers: only those of the window's device.
    void onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int answerWord);

    DKV_DEV_INFO *device() const { return m_device; }
    int channel() const { return m_channel; }
    int currentGroup() const { return m_currentGroup; }
    int currentItem() const { return m_currentItem; }
    int groupSelections() const { return m_groupSelections; }
    QList<Received> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    QPushButton *closeButton() const { return m_btnClose; }

    // The first item of a group (for a number that is not a group, the number itself).
    static int firstItemOfGroup(int group);
    static bool isNvrPageCode(int code);

signals:
    // The close button: the grid clears its configuration-dialog-open flag.
    void sigClosed();

private:
    void showGroupItems(int group);
    void showItem(int item);

    DKV_DEV_INFO *m_device = nullptr;
    int m_channel = 0;
    int m_currentGroup = -1;
    int m_currentItem = -1;
    int m_groupSelections = 0;
    QList<Received> m_received;
    QLabel *m_title = nullptr;
    QButtonGroup *m_tabs = nullptr;
    QListWidget *m_items = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_btnClose = nullptr;
};
