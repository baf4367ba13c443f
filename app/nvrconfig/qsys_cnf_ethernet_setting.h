#pragma once
// The recorder's network page (item 8): its one or two LAN ports from the 2005 answer,
// the checks of Apply in their order and the three-element 2025 write, whose result (and
// the two-address mode it tells the window) comes from the recorder's answer. It owns the
// cloud password dialog. GUI thread only.

#include "lan_port_record.h"

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class QCheckBox;
class QComboBox;
class QEthernetCloudPwSet;
class QLabel;
class QLineEdit;
class QPushButton;

class QSysCnfEthernetSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfEthernetSetting(int itemId, QWidget *parent);

    void refreshPage();
    void parseLanConfig(const char *xml);
    void setAddressEditsEnabled(bool enabled);
    // true when the whole text is a dotted address; else "Input is not legal" on the message line
    bool checkIpText(const QString &text);
    int pageId() const { return m_nPageId; }
    QEthernetCloudPwSet *cloudPasswordDialog() const { return m_pCloudPwSet; }
    // the last answer the reader took
    QByteArray lastAnswer() const { return m_lastAnswer; }
    const LanPortRecord &port(int index) const { return m_ports[index == 1 ? 1 : 0]; }
    // the 2025 body of the form as it stands, with the given two-address mode
    QByteArray lanBody(int mode) const;

public slots:
    void onSaveBtnClicked();
    void onCloudPwSetBtnClicked();
    void ChkBoxAutoGetIP();
    void ChkBoxMultipleIP();
    void ChkBoxConflictSelfAda();
    void CmbBoxLanModeChanged();
    void FinishIPAddrEdit();
    void FinishSubnetMaskEdit();
    void FinishGatewayEdit();

private:
    void buildForm();
    LanPortRecord &shownPort();
    void showPort(int index);
    void showMessage(const QString &text);
    // the record's three addresses as the save tests them; empty text is false
    bool testPort(const LanPortRecord &port, const QString &inconsistent, const QString &invalid);

    CNVRConfig *m_pNvrConfig;
    QEthernetCloudPwSet *m_pCloudPwSet = nullptr;
    int m_nPageId;
    LanPortRecord m_ports[2];
    QByteArray m_lastAnswer;

    QLabel *m_labelMultipleIP, *m_labelAutoGetIP, *m_labelConflictSelfAda, *m_labelIPAddress, *m_labelSubnetMask,
        *m_labelGateway, *m_labelMacAddress, *m_labelFirstDNS, *m_labelSecondDNS, *m_labelMTUSet, *m_labelMTUInfo,
        *m_labelCloudID, *m_labelCloudState, *m_labelDefaultRoute, *m_lblTextInfo;
    QCheckBox *m_MultipleIPChkBox, *m_AutoGetIPChkBox, *m_ConflictSelfAdaChkBox;
    QComboBox *m_cbxLanMode, *m_cbxDefaultRoute;
    QLineEdit *m_lineEditIPAddress, *m_lineEditSubnetMask, *m_lineEditGateway, *m_lineEditMacAddress,
        *m_lineEditFirstDNS, *m_lineEditSecondDNS, *m_lineEditMTUSet, *m_lineEditCloudID, *m_lineEditCloudState;
    QPushButton *m_btnCloudPwSet, *m_btnSave;
};
