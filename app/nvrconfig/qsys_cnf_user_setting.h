#pragma once
// The recorder's user page (item 2): the account list (2510) and the two account dialogs
// it owns. Its table, delete and the dialogs' forms come later; until then it keeps and
// shows the last good answer, and keeps the accounts the dialogs hand back. GUI thread.

#include "t_nvr_user_info.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QAddUserDlg;
class QAuthorityUserDlg;
class QPushButton;

class QSysCnfUserSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfUserSetting(int itemId, QWidget *parent);

    void refresh();
    void setButtonsEnabled(bool on);
    void parseUsers(const char *text);
    // an account the recorder accepted: appended, or written over the one of its name
    void addUser(const TNvrUserInfo &record);
    void updateUser(const TNvrUserInfo &record);
    // the rights dialog's accepted rights, copied into the account of that name if it is
    // still listed
    void setUserRights(const TNvrUserInfo &record);
    int pageId() const { return m_nPageId; }

    QByteArray lastAnswer() const;
    const QList<TNvrUserInfo> &users() const { return m_listUsers; }
    int maxUserNum() const { return m_nMaxUserNum; }
    QAddUserDlg *addUserDialog() const { return m_pAddUserDlg; }
    QAuthorityUserDlg *authorityDialog() const { return m_pAuthorityUserDlg; }
    QList<QPushButton *> buttons() const;

private:
    int m_nPageId;
    int m_nMaxUserNum = 16;
    QList<TNvrUserInfo> m_listUsers;
    QAddUserDlg *m_pAddUserDlg;
    QAuthorityUserDlg *m_pAuthorityUserDlg;
    CNVRConfig *m_pNvrConfig;
    QPushButton *m_btnAddUser, *m_btnDeleteUser, *m_btnEditUser, *m_btnSetAuthority;
    NvrAnswerView *m_view;
};
