#pragma once
// Changes the password of the local user of this run. The old password is checked by
// the database; after a change the row's remembered password and the local automatic
// login are off.

#include "t_db_user_info.h"

#include <QDialog>
#include <QVector>

#include <functional>

namespace Ui { class PasswordModifyDlg; }

class PasswordModifyDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordModifyDlg(QWidget *parent = nullptr);
    ~PasswordModifyDlg() override;

    void loadCurrentUser();
    // The first failing check shows its box; true when all passed.
    bool checkInput();
    Ui::PasswordModifyDlg *form() const { return ui; }

    // Shows a message box (title, text); tests replace it to read the texts.
    using MessageSink = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    static void setMessageSink(MessageSink sink) { s_messageSink = std::move(sink); }

public slots:
    void onSureBtnClicked();
    void onCancleBtnClicked();
    void onDlgClose();

private:
    void showBox(const QString &title, const QString &text);

    Ui::PasswordModifyDlg *ui;
    QVector<TDbUserInfo> m_userList;
    TDbUserInfo m_user {};
    bool m_hasUser = false;

    static MessageSink s_messageSink;
};
