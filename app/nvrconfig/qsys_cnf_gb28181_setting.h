#pragma once
// The recorder's GB28181 page (item 9, for recorders that offer it): the platform form
// from the 2015 answer, one SIP ID per channel and, with the alarm-input capability, per
// alarm input, each row edited in its dialog; Apply checks the form in order and writes
// 2035, whose result comes from the recorder's acknowledgement. GUI thread only.

#include "gb28181_answer.h"

#include <QByteArray>
#include <QVector>
#include <QWidget>

class CNVRConfig;
class GB28181EditVideoChnDlg;
class GB28181EditVideoInputDlg;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
struct DKV_DEV_INFO;

class QSysCnfGB28181Setting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfGB28181Setting(int itemId, QWidget *parent);
    ~QSysCnfGB28181Setting() override;

    void clearPage();
    void setDevice(DKV_DEV_INFO *device);
    void setMultipleIp(bool on) { m_bMultipleIp = on; }
    void setNetworkLanMode(bool on) { m_bNetworkLanMode = on; }
    void parseGB28181Config(const char *xml);
    void refreshPage();
    void selectTable(int n);
    void setControlsEnabled(bool on);
    // 0 stored, 1 another entry holds the id, 2 the row or number no longer matches
    int applyChannelSipId(int row, int channel, const QString &id);
    int applyAlarmInputSipId(int row, int input, const QString &id);

    // the 2035 body of the form as it stands; empty with the check's message when one fails
    QByteArray gbBody(QString *failure) const;
    // the two column-width formulas for a table of width w, column 3 shown or not
    static QVector<int> columnWidths(int w, bool reportShown);

    bool multipleIp() const { return m_bMultipleIp; }
    bool networkLanMode() const { return m_bNetworkLanMode; }
    bool alarmInput() const { return m_bAlarmInput; }
    int channelCount() const { return m_nChannelCount; }
    int alarmInputCount() const { return m_nAlarmInputCount; }
    int shownTable() const { return m_nShownTable; }
    // the last answer read with a GB28181Config element
    QByteArray lastAnswer() const { return m_lastAnswer; }
    const QVector<GbSipIdEntry> &channelEntries() const { return m_channels; }
    const QVector<GbSipIdEntry> &alarmInputEntries() const { return m_alarmInputs; }
    QTableWidget *channelTable() const { return m_TableWidgetChn; }
    QTableWidget *inputTable() const { return m_TableWidgetInput; }
    GB28181EditVideoChnDlg *channelDialog() const { return m_pChnDlg; }
    GB28181EditVideoInputDlg *inputDialog() const { return m_pInputDlg; }
    QLabel *channelTab() const { return m_lblVideoChannel; }
    QLabel *inputTab() const { return m_lblAlarmInput; }

public slots:
    void onSaveBtnClicked();
    void onChkBoxEnableClicked();
    void onVideoChnSipIDEditClicked();
    void onVideoInputSipIDEditClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildForm();
    void fillTable(QTableWidget *table, QVector<GbSipIdEntry> &entries, const QString &report, bool reportShown,
                   void (QSysCnfGB28181Setting::*editSlot)());
    int applySipId(QTableWidget *table, QVector<GbSipIdEntry> &entries, int count, int row, int number,
                   const QString &id);
    int rowOfEditButton(QTableWidget *table) const;
    bool lanChoiceOffered() const { return m_bMultipleIp && m_bNetworkLanMode; }

    CNVRConfig *m_pNvrConfig;
    GB28181EditVideoChnDlg *m_pChnDlg = nullptr;
    GB28181EditVideoInputDlg *m_pInputDlg = nullptr;
    int m_nChannelCount = 0;
    int m_nAlarmInputCount = 0;
    bool m_bMultipleIp = false;
    bool m_bNetworkLanMode = false;
    bool m_bAlarmInput = false;
    int m_nShownTable = -1;
    QVector<GbSipIdEntry> m_channels;
    QVector<GbSipIdEntry> m_alarmInputs;
    QByteArray m_lastAnswer;

    QCheckBox *m_EnableChkBox;
    QLabel *m_labelNetWork, *m_labelProtoCol, *m_labelStreamType, *m_lblVideoChannel, *m_lblAlarmInput, *m_lblTextInfo;
    QComboBox *m_cbxLanMode, *m_cbxProtoCol, *m_cbxStreamType;
    // in the order of the answer's attributes (kGbFieldAttributes)
    QLineEdit *m_lineEditSipPort, *m_lineEditSipSvrID, *m_lineEditSipSvrDomain, *m_lineEditSipSvrIP,
        *m_lineEditSipSvrPort, *m_lineEditAuthID, *m_lineEditAuthPass, *m_lineEditRegExpDate, *m_lineEditHbCycle,
        *m_lineEditHbTimes;
    QStackedWidget *m_stack;
    QTableWidget *m_TableWidgetChn, *m_TableWidgetInput;
    QPushButton *m_btnSave;
};
