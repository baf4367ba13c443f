#include "password_modify_dlg.h"
#include "ui_password_modify_dlg.h"

#include "log_printf.h"
#include "login_flags.h"
#include "stavel.h"
#include "system_config_record.h"

#include <QMessageBox>
#include <QTimer>

#include <cstring>

PasswordModifyDlg::MessageSink PasswordModifyDlg::s_messageSink;

namespace {

constexpr int kUserCapacity = 1024;

QString rowName(const TDbUserInfo &row)
{
    return QString::fromUtf8(row.name, int(strnlen(row.name, sizeof row.name)));
}

} // namespace

PasswordModifyDlg::PasswordModifyDlg(QWidget *parent) : QDialog(parent), ui(new Ui::PasswordModifyDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    ui->le_UseName->setText(localUserName);

    QVector<TDbUserInfo> rows(kUserCapacity);
    std::memset(rows.data(), 0, sizeof(TDbUserInfo) * size_t(rows.size()));
    int count = kUserCapacity;
    const int rc = cms_db_loadUser(rows.data(), &count);
    logPrintf(0, "cms_db_loadUser return error code=%d,iCount=%d", rc, count);
    if (rc == 0)
        m_userList = rows.mid(0, qBound(0, count, kUserCapacity));
    // passwords are checked by the database; no copy is kept
    for (TDbUserInfo &row : rows)
        std::memset(row.password, 0, sizeof row.password);
    for (TDbUserInfo &row : m_userList)
        std::memset(row.password, 0, sizeof row.password);
    loadCurrentUser();

    connect(ui->btn_Sure, &QPushButton::clicked, this, &PasswordModifyDlg::onSureBtnClicked);
    connect(ui->btn_Cancle, &QPushButton::clicked, this, &PasswordModifyDlg::onCancleBtnClicked);
}

PasswordModifyDlg::~PasswordModifyDlg()
{
    std::memset(&m_user, 0, sizeof m_user);
    delete ui;
}

void PasswordModifyDlg::loadCurrentUser()
{
    // the local row of the name: a cloud or QR-code row of the same name is not this user
    m_hasUser = false;
    for (const TDbUserInfo &row : qAsConst(m_userList)) {
        if (row.type == USER_TYPE_LOCAL && rowName(row) == localUserName && row.id != 0) {
            m_user = row;
            m_hasUser = true;
            return;
        }
    }
}

void PasswordModifyDlg::showBox(const QString &title, const QString &text)
{
    if (s_messageSink) {
        s_messageSink(this, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setButtonText(QMessageBox::Ok, tr("OK"));
    box.exec();
}

bool PasswordModifyDlg::checkInput()
{
    const QString oldText = ui->le_OldPassword->text();
    const QString newText = ui->le_NewPassword->text();
    bool oldOk = false;
    if (m_hasUser) {
        const QByteArray name = QByteArray(m_user.name, int(strnlen(m_user.name, sizeof m_user.name)));
        QByteArray password = oldText.toUtf8();
        oldOk = password.size() < int(sizeof m_user.password) && !password.contains('\0')
            && cms_db_checkUser(name.constData(), password.constData()) == CMS_DB_OK;
        password.fill('\0');
    }
    if (!oldOk) {
        showBox(tr("error"), tr("old password input error"));
        return false;
    }
    if (newText.isEmpty()) {
        showBox(tr("error"), tr("new password can't is empty"));
        return false;
    }
    if (newText == oldText) {
        showBox(tr("error"), tr("The new password is the same as the old one"));
        return false;
    }
    if (newText != ui->le_NewPasswordSure->text()) {
        showBox(tr("error"), tr("twice new password is different"));
        return false;
    }
    return true;
}

void PasswordModifyDlg::onSureBtnClicked()
{
    if (!checkInput())
        return;
    const QString newText = ui->le_NewPassword->text();
    TDbUserInfo row = m_user;
    QByteArray password = newText.toUtf8();
    std::memset(row.password, 0, sizeof row.password);
    std::memcpy(row.password, password.constData(), size_t(qMin(password.size(), int(sizeof row.password) - 1)));
    password.fill('\0');
    row.rememberPassword = 0;
    const int rc = cms_db_saveUser(&row, 1);
    std::memset(row.password, 0, sizeof row.password);
    if (rc != 0) {
        logPrintf(1, "cms_db_saveUser return error code=%d (password ***)", rc);
        showBox(tr("error"), tr("modify password failed"));
        return;
    }
    SystemConfigRecord::clearAutoLogins({QStringLiteral("LocalUser")}, false);
    showBox(tr("tips"), tr("modify password succeed"));
    localPassword = newText.left(63);
    QTimer::singleShot(100, this, &PasswordModifyDlg::onDlgClose);
}

void PasswordModifyDlg::onCancleBtnClicked()
{
    reject();
}

void PasswordModifyDlg::onDlgClose()
{
    close();
}
