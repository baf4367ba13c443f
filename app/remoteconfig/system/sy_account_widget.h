#pragma once
// The "Account manage " page: the device's user accounts (answer 203) in a table, and
// one account added, deleted or modified at a time; every change writes the whole list
// (223), after which the dialog reads the list again. The account "admin" and the one
// the client is logged in with can be neither deleted nor disabled. Passwords are never
// logged. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

class PushButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QStandardItemModel;
class QTableView;

// One account as the device keeps it: four NUL-terminated UTF-8 fields of 32 bytes;
// Group and Status hold the device's words ("Administrator", "Operator", "Viewer";
// "Enable", "Disable").
struct TAccountRecord {
    char Username[32] = {};
    char Password[32] = {};
    char Group[32] = {};
    char Status[32] = {};
};

class SY_Account_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    enum Mode { AddMode = 0, DeleteMode = 1, ModifyMode = 2 };

    SY_Account_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 203 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // builds the form on the first call; rebuilds the table and the stored accounts from
    // the answer the router passes with 206 (203 empties them and fills nothing)
    void onRefreshUI(const char *text, int value);

    // the stored record of a user name, or none
    std::optional<TAccountRecord> findAccount(const QString &userName) const;
    // the 223 body of the records, in the given order
    static QByteArray accountListBody(const QList<TAccountRecord> &accounts);
    // Copies the UTF-8 of the text into a 32-byte field, cut on a character boundary so
    // that at most 31 bytes and the terminator are held.
    static void copyField(char (&field)[32], const QString &text);

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    QList<TAccountRecord> storedAccounts() const { return m_accounts.values(); }
    QTableView *tableView() const { return m_table; }
    QStandardItemModel *tableModel() const { return m_model; }
    QRadioButton *modeButton(Mode mode) const { return m_modeButtons[mode]; }
    QLineEdit *userNameEdit() const { return m_userName; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QComboBox *groupBox() const { return m_group; }
    QComboBox *statusBox() const { return m_status; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onRadioSyAddBtnClicked();
    void onRadioSyDelBtnClicked();
    void onRadioSyEditBtnClicked();
    void on_DevtableView_Clicked(const QModelIndex &index);
    void onSaveBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QString writeSuccessTitle() const override;
    void writeFinished(int code, bool ok) override;

private:
    void initUI();
    void addAccount();
    void deleteAccount();
    void modifyAccount();
    // "admin" and the device record's login user
    bool isProtected(const QString &userName) const;
    int sendList(const QList<TAccountRecord> &accounts);
    void showCheck(const QString &text);

    bool m_built = false;
    QMap<QString, TAccountRecord> m_accounts;
    // the record an add or modify sent, stored only once the device took it
    std::optional<TAccountRecord> m_pendingRecord;

    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QRadioButton *m_modeButtons[3] = {};
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QComboBox *m_group = nullptr;
    QComboBox *m_status = nullptr;
    PushButton *m_saveBtn = nullptr;
};
