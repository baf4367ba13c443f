#pragma once
// The recorder's cloud password dialog, owned by the network page. Its reader takes every
// cloud password answer (2515) of the window's recorder into its two edits and into the
// window's cloudPassword, which the system information page reads; OK checks the two
// texts and writes the password (2535), whose result comes from the recorder's answer.
// GUI thread only.

#include "drop_shadow_widget.h"

class QLabel;
class QLineEdit;
class QNvrWebMessageBox;
class QPushButton;

class QEthernetCloudPwSet : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit QEthernetCloudPwSet(QWidget *parent);

    void parseCloudConfig(const char *xml);
    void setTipText(const QString &text);
    // 0 when both texts pass, else -1 with the reason in the tip line
    int checkPasswords(const QString &password, const QString &confirmation);
    static bool isLettersAndDigits(const QString &text);

    QLineEdit *passwordEdit() const { return m_lineEditPassword; }
    QLineEdit *confirmEdit() const { return m_lineEditPasswordComfirm; }
    QString tipText() const;
    QNvrWebMessageBox *hintBox() const { return m_hintBox; }
    QPushButton *okButton() const { return m_btnOK; }
    QPushButton *cancelButton() const { return m_btnCancel; }
    QPushButton *closeButton() const { return m_btnClose; }

public slots:
    void onOKBtnClicked();
    void onCloseBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showHint(const QString &text);

    QWidget *m_ownerPage;
    QNvrWebMessageBox *m_hintBox;
    QLabel *m_labelPassword, *m_labelPasswordComfirm, *m_labelTip;
    QLineEdit *m_lineEditPassword, *m_lineEditPasswordComfirm;
    QPushButton *m_btnOK, *m_btnCancel, *m_btnClose;
};
