#pragma once
// The recorder account rights dialog: nine local and ten remote rights as check boxes,
// loaded from an account's rights texts. OK sends the kept account with the boxes' rights
// (2530) and, once the recorder acknowledges it, copies them into the user page's record of
// that name and hides; a refusal, no answer or a refused send keeps the dialog as the
// operator left it. GUI thread only.

#include "drop_shadow_widget.h"
#include "t_nvr_user_info.h"

#include <QList>

class CNVRConfig;
class QCheckBox;
class QNvrWebMessageBox;
class QPushButton;
class QSysCnfUserSetting;

class QAuthorityUserDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit QAuthorityUserDlg(QWidget *parent);

    void setUserRecord(const TNvrUserInfo *record);
    void loadAuthority();
    void clearChecks();

    // the two rights texts the boxes give: 9 local and 10 remote characters
    QByteArray localRights() const;
    QByteArray remoteRights() const;
    static QByteArray authorityBody(const TNvrUserInfo &record);

    const TNvrUserInfo &userRecord() const { return m_record; }
    bool hasUserRecord() const { return m_hasRecord; }
    QNvrWebMessageBox *messageBox() const { return m_messageBox; }
    const QList<QCheckBox *> &localBoxes() const { return m_local; }
    const QList<QCheckBox *> &remoteBoxes() const { return m_remote; }

public slots:
    void onOKBtnClicked();
    void onCloseBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool sendAuthority(const TNvrUserInfo &record);
    void showMessage(const QString &text);
    CNVRConfig *nvrWindow() const;

    TNvrUserInfo m_record;
    bool m_hasRecord = false;   // false: OK sends nothing
    bool m_waiting = false;
    int m_opening = 0;   // counts setUserRecord: a late answer leaves a reloaded form alone
    QPushButton *m_btnOK, *m_btnClose;
    QNvrWebMessageBox *m_messageBox;
    QList<QCheckBox *> m_local, m_remote;
};
