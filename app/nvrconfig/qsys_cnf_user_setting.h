#pragma once
// The recorder's user page (item 2): the recorder's accounts (2510) in a table, deleted
// here with 2530 and added, edited and given rights by the two account dialogs the page
// owns. An account leaves the list only once the recorder acknowledged its removal.
// Account passwords stay in the records: never shown, never logged. GUI thread only.

#include "t_nvr_user_info.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

class CNVRConfig;
class QAddUserDlg;
class QAuthorityUserDlg;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class QSysCnfUserSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfUserSetting(int itemId, QWidget *parent);
    ~QSysCnfUserSetting() override;

    void refresh();
    void setButtonsEnabled(bool on);
    void parseUsers(const char *text);
    // an account the recorder accepted: appended
    void addUser(const TNvrUserInfo &record);
    // the first account of the record's name is overwritten; no such name changes nothing
    void updateUser(const TNvrUserInfo &record);
    // the rights dialog's accepted rights, copied into the account of that name if it is
    // still listed
    void setUserRights(const TNvrUserInfo &record);
    void fillTable();
    // Sends the removal of an account; true when it went out. The account leaves the list
    // when the recorder acknowledges it.
    bool deleteUser(const TNvrUserInfo &record);
    int pageId() const { return m_nPageId; }

    // the 2530 body that removes an account
    static QByteArray deleteBody(const TNvrUserInfo &record);

    QByteArray lastAnswer() const { return m_lastAnswer; }
    const QList<TNvrUserInfo> &users() const { return m_listUsers; }
    int maxUserNum() const { return m_nMaxUserNum; }
    QAddUserDlg *addUserDialog() const { return m_pAddUserDlg; }
    QAuthorityUserDlg *authorityDialog() const { return m_pAuthorityUserDlg; }
    QTableWidget *table() const { return m_TableWidget; }
    QList<QPushButton *> buttons() const;

public slots:
    void onAddUserBtnClicked();
    void onDeleteUserBtnClicked();
    void onEditUserBtnClicked();
    void onSetAuthorityBtnClicked();
    void TableItemClicked(QTableWidgetItem *item);

private:
    // the user name of the selected row; false (after its message) when there is none
    bool selectedName(QByteArray *name, int *row = nullptr);
    void removeAccount(const QByteArray &name);
    void clearUsers();
    void showHint(const QString &text);

    int m_nPageId;
    int m_nMaxUserNum = 16;
    QList<TNvrUserInfo> m_listUsers;
    QAddUserDlg *m_pAddUserDlg;
    QAuthorityUserDlg *m_pAuthorityUserDlg;
    CNVRConfig *m_pNvrConfig;
    QByteArray m_lastAnswer;   // the last answer that parsed
    QTableWidget *m_TableWidget;
    QPushButton *m_btnAddUser, *m_btnDeleteUser, *m_btnEditUser, *m_btnSetAuthority;
};
