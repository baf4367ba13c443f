#pragma once
// The recorder's disk page (item 16): the disks of the 3500 answer with their used space,
// capacity and state, the policy on full disks (3502, written with 3503 on every change),
// and the format of the ticked disks (3501, 50 ms apart) after a question, followed by a
// 2000 ms status poll until no disk waits for or is in formatting. A format reports each
// disk whose send failed, was refused or got no answer. GUI thread only.

#include <QMap>
#include <QStringList>
#include <QWidget>

#include "nvr_settings_answers.h"

class CNVRConfig;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
struct DKV_DEV_INFO;

class QSysCnfPeripheralSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfPeripheralSetting(int itemId, QWidget *parent);

    void setDevice(DKV_DEV_INFO *device);
    void refreshPage();
    void parseDiskList(const char *xml);
    void parseStoragePolicy(const char *xml);
    // the window closed or got another recorder
    void stopPolling();
    bool isPolling() const { return m_bPolling; }
    int pageId() const { return m_nPageId; }
    // the last answers the page took
    QByteArray lastDiskList() const { return m_lastDiskList; }
    QByteArray lastStoragePolicy() const { return m_lastPolicy; }

    QTableWidget *table() const { return m_TableWidget; }
    QComboBox *policyCombo() const { return m_cbxHardDiskFull; }
    QPushButton *formatButton() const { return m_btnFormat; }
    // the record a table row stands for (null for none)
    const NvrDiskRecord *recordOfRow(int row) const;
    static QString stateText(int status);

public slots:
    void onFormatBtnClicked();
    void onComboBoxChangeHardDiskFull(int index);
    void OnGetDiskStatusTimer();

private:
    void buildForm();
    void fillDefaultPolicies();
    void showHint(const QString &text);
    void clearDisks();

    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    bool m_bFilling = false;
    bool m_bPolling = false;
    QTimer *m_pollTimer;
    // each row's record, kept in the row's first cell as an index into this list, so the
    // sort moves it with its row
    QVector<NvrDiskRecord> m_disks;
    QTableWidget *m_TableWidget;
    QLabel *m_labelHardDiskFull;
    QComboBox *m_cbxHardDiskFull;
    QPushButton *m_btnFormat;
    QByteArray m_lastDiskList, m_lastPolicy;
};
