#pragma once
// The recorder's maintenance page (item 14): the automatic reboot schedule of the 3020
// answer, written with 3025, and the two recoveries (3022, and the factory restore through
// the SDK), each after a yes/no question. A cloud recorder keeps only the title, the simple
// recovery and the separator. GUI thread only.

#include <QWidget>

class CNVRConfig;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimeEdit;

class QSynCnfMaintainSetting : public QWidget
{
    Q_OBJECT
public:
    QSynCnfMaintainSetting(int itemId, QWidget *parent);
    ~QSynCnfMaintainSetting() override;

    void refreshPage();
    void parseMaintainConfig(const char *xml);
    int pageId() const { return m_nPageId; }
    // the last answer the page took
    QByteArray lastAnswer() const { return m_lastAnswer; }

    QComboBox *dayCombo() const { return m_cbxSetTimeReboot; }
    QTimeEdit *timeEdit() const { return m_timeEditHourMinute; }
    QWidget *scheduleRow() const { return m_widgetRobotSetup; }
    QPushButton *saveButton() const { return m_btnSave; }
    QPushButton *simpleRecoveryButton() const { return m_btnSimpleRecovery; }
    QPushButton *fullRecoveryButton() const { return m_btnFullRecovery; }
    QLabel *fullRecoveryLabel() const { return m_labelFullRecovery; }
    // the 3025 body Save sends
    QByteArray saveBody() const;

public slots:
    void onSaveBtnClicked();
    void onBtnSimpleRecoveryClicked();
    void onBtnFullRecoveryClicked();

private:
    void buildForm();
    bool loggedIn() const;
    void showHint(const QString &text);
    bool confirm(const QString &question);

    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    QLabel *m_labelSystemManage, *m_labelSetTimeReboot, *m_labelHourMinute;
    QLabel *m_labelSimpleRecovery, *m_labelFullRecovery;
    QWidget *m_widgetRobotSetup;
    QComboBox *m_cbxSetTimeReboot;
    QTimeEdit *m_timeEditHourMinute;
    QPushButton *m_btnSave, *m_btnSimpleRecovery, *m_btnFullRecovery;
    QFrame *m_line2;
    QByteArray m_lastAnswer;
};
