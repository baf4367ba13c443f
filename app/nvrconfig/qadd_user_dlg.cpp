#include "qadd_user_dlg.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "qsys_cnf_user_setting.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace {

// the whole list of refused weak passwords
const char *const kWeakPasswords[] = {"A1234567", "a1234567"};

QString userFieldText(const char (&field)[32])
{
    return QString::fromUtf8(fieldBytes(field));
}

} // namespace

QAddUserDlg::QAddUserDlg(QWidget *parent, int mode)
    : DropShadowWidget(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("QAddUserDlg"));
    resize(372, 274);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 37, 20, 14);
    auto *form = new QFormLayout;
    column->addLayout(form);

    // anything but the CJK ideographs U+4E00..U+9FA5
    const QRegularExpression noIdeographs(QStringLiteral("^[^\\x{4E00}-\\x{9FA5}]*$"));
    const QRegularExpression lettersDigits(QStringLiteral("^[a-zA-Z0-9]+$"));

    m_lineEditUserName = new QLineEdit(this);
    m_lineEditUserName->setObjectName(QStringLiteral("m_lineEditUserName"));
    m_lineEditUserName->setMaxLength(15);
    m_lineEditUserName->setValidator(new QRegularExpressionValidator(noIdeographs, m_lineEditUserName));
    m_lineEditPassword = new QLineEdit(this);
    m_lineEditPassword->setObjectName(QStringLiteral("m_lineEditPassword"));
    m_lineEditPswConfim = new QLineEdit(this);
    m_lineEditPswConfim->setObjectName(QStringLiteral("m_lineEditPswConfim"));
    for (QLineEdit *e : {m_lineEditPassword, m_lineEditPswConfim}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(16);
        e->setValidator(new QRegularExpressionValidator(lettersDigits, e));
    }
    m_lineEditEmail = new QLineEdit(this);
    m_lineEditEmail->setObjectName(QStringLiteral("m_lineEditEmail"));
    m_lineEditEmail->setMaxLength(31);
    m_lineEditEmail->setValidator(new QRegularExpressionValidator(noIdeographs, m_lineEditEmail));
    m_cbxUsable = new QComboBox(this);
    m_cbxUsable->setObjectName(QStringLiteral("m_cbxUsable"));
    m_cbxUsable->addItems({tr("Disable"), tr("Enable")});
    m_cbxUsable->setCurrentIndex(1);
    form->addRow(tr("User Name"), m_lineEditUserName);
    form->addRow(tr("Password"), m_lineEditPassword);
    form->addRow(tr("Confirm Password"), m_lineEditPswConfim);
    form->addRow(tr("Email"), m_lineEditEmail);
    form->addRow(tr("Usable"), m_cbxUsable);

    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_lblTextInfo->setStyleSheet(QStringLiteral("color:red;"));
    column->addWidget(m_lblTextInfo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnOK = new QPushButton(tr("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnCancel = new QPushButton(tr("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    column->addLayout(buttons);

    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setToolTip(tr("Close"));
    m_btnClose->setFixedSize(25, 25);
    m_btnClose->move(width() - 25, 0);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));

    setTabOrder(m_lineEditUserName, m_lineEditPassword);
    setTabOrder(m_lineEditPassword, m_lineEditPswConfim);
    setTabOrder(m_lineEditPswConfim, m_lineEditEmail);
    setTabOrder(m_lineEditEmail, m_cbxUsable);
    setTabOrder(m_cbxUsable, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);
    setTabOrder(m_btnCancel, m_btnClose);

    m_messageBox = new QNvrWebMessageBox(this);
    m_messageBox->setTitle(tr("Hint"));

    connect(m_btnOK, &QPushButton::clicked, this, &QAddUserDlg::onOKBtnClicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &QAddUserDlg::onCancelBtnClicked);
    connect(m_btnClose, &QPushButton::clicked, this, &QAddUserDlg::onCancelBtnClicked);
    connect(m_btnClose, &QPushButton::clicked, this, &QAddUserDlg::onbtnCloseclicked);

    copyText(m_record.szLoginStat, "2");
    copyText(m_record.szLocalAuthority, "000000000");
    copyText(m_record.szRemoteAuthority, "000000000");
}

void QAddUserDlg::setUserInfo(const TNvrUserInfo *record, DKV_DEV_INFO *device)
{
    if (!device || !record)
        return;
    m_device = device;
    ++m_opening;
    m_waiting = false;   // a dropped write (another recorder) never answers
    m_lineEditUserName->setText(userFieldText(record->szUsername));
    m_lineEditPassword->setText(userFieldText(record->szPassword));
    m_lineEditPswConfim->setText(m_lineEditPassword->text());
    m_lineEditEmail->setText(userFieldText(record->szEmail));
    m_cbxUsable->setCurrentIndex(std::atoi(fieldBytes(record->szStatus).constData()) == 1 ? 1 : 0);
    std::memcpy(m_record.szLoginStat, record->szLoginStat, sizeof m_record.szLoginStat);
    std::memcpy(m_record.szLocalAuthority, record->szLocalAuthority, sizeof m_record.szLocalAuthority);
    std::memcpy(m_record.szRemoteAuthority, record->szRemoteAuthority, sizeof m_record.szRemoteAuthority);
    m_lblTextInfo->clear();
}

void QAddUserDlg::setMode(int mode)
{
    m_mode = mode;
    if (mode == 1) {
        m_lineEditUserName->setEnabled(true);
        m_cbxUsable->setEnabled(true);
    } else if (mode == 3) {
        m_lineEditUserName->setEnabled(false);
        // the account the client is logged in with cannot be disabled from here
        const bool own = m_device && m_lineEditUserName->text() == QString::fromUtf8(fieldBytes(m_device->devLoginUser));
        m_cbxUsable->setEnabled(!own);
    }
}

void QAddUserDlg::setMaxUserCount(int count)
{
    if (count > 0)
        m_maxUserCount = count;
}

QSysCnfUserSetting *QAddUserDlg::userPage() const
{
    return qobject_cast<QSysCnfUserSetting *>(parentWidget());
}

CNVRConfig *QAddUserDlg::nvrWindow() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *c = qobject_cast<CNVRConfig *>(w))
            return c;
    }
    return nullptr;
}

void QAddUserDlg::showMessage(const QString &text)
{
    m_messageBox->setTitle(tr("Hint"));
    m_messageBox->setText(text);
    m_messageBox->show();
}

void QAddUserDlg::clearInputs()
{
    m_lineEditUserName->clear();
    m_lineEditPassword->clear();
    m_lineEditPswConfim->clear();
    m_lineEditEmail->clear();
    m_cbxUsable->setCurrentIndex(0);
}

int QAddUserDlg::checkPassword(const QString &password)
{
    bool upper = false, lower = false, digit = false;
    for (QChar c : password) {
        upper |= c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        lower |= c >= QLatin1Char('a') && c <= QLatin1Char('z');
        digit |= c.isDigit();
    }
    bool weak = false;
    for (const char *w : kWeakPasswords)
        weak |= password == QLatin1String(w);
    if (password.size() >= 8 && int(upper) + int(lower) + int(digit) >= 2 && !weak)
        return 0;
    showMessage(tr("Password length is 8-16 and contains at least two of upper-case letters, lower-case letters "
                   "and numbers. It cannot be A1234567 or a1234567, which are similar to consecutive numbers."));
    return 1;
}

void QAddUserDlg::onOKBtnClicked()
{
    QSysCnfUserSetting *page = userPage();
    if (m_waiting)
        return;
    const QList<TNvrUserInfo> users = page ? page->users() : QList<TNvrUserInfo>();
    if (m_mode == 1 && users.size() >= m_maxUserCount - 1) {
        showMessage(tr("Failed to create a new user, has been to the maximum number of users!"));
        return;
    }
    const QString name = m_lineEditUserName->text();
    if (name.isEmpty()) {
        m_lblTextInfo->setText(tr("The username cannot be empty"));
        return;
    }
    TNvrUserInfo record;
    setUserField(record.szUsername, name);
    bool known = false;
    for (const TNvrUserInfo &u : users)
        known |= std::strncmp(u.szUsername, record.szUsername, sizeof u.szUsername) == 0;
    if (m_mode == 1 && known) {
        m_lblTextInfo->setText(tr("Failed to create a new user, the user has been in existence!"));
        return;
    }
    if (m_mode == 3 && !known) {
        m_lblTextInfo->clear();
        return;
    }
    const QString password = m_lineEditPassword->text();
    const QString confirm = m_lineEditPswConfim->text();
    if (password.isEmpty() || confirm.isEmpty()) {
        m_lblTextInfo->setText(tr("The Password cannot be empty"));
        return;
    }
    if (checkPassword(password) != 0)
        return;
    if (password != confirm) {
        m_lblTextInfo->setText(tr("Two input password is not the same!"));
        return;
    }
    if (m_device && password == QString::fromUtf8(fieldBytes(m_device->devLoginPassword))) {
        m_lblTextInfo->setText(tr("Current password is as default"));
        return;
    }
    const QByteArray email = m_lineEditEmail->text().toUtf8();
    if (!email.isEmpty()) {
        // an "@" past the first character and a "." after it that is not the last character
        const int at = email.indexOf('@');
        bool good = false;
        for (int i = at + 1; at > 0 && i < email.size() - 1; ++i)
            good |= email[i] == '.';
        if (!good) {
            m_lblTextInfo->setText(tr("Please enter a legitimate Email address, ") + QStringLiteral("name@example.com"));
            return;
        }
    }
    setUserField(record.szPassword, confirm);
    if (m_mode == 1) {
        copyText(record.szLoginStat, "2");
        copyText(record.szLocalAuthority, "000000000");
        copyText(record.szRemoteAuthority, "000000000");
    } else {
        std::memcpy(record.szLoginStat, m_record.szLoginStat, sizeof record.szLoginStat);
        std::memcpy(record.szLocalAuthority, m_record.szLocalAuthority, sizeof record.szLocalAuthority);
        std::memcpy(record.szRemoteAuthority, m_record.szRemoteAuthority, sizeof record.szRemoteAuthority);
    }
    copyText(record.szStatus, m_cbxUsable->currentIndex() != 0 ? "1" : "0");
    setUserField(record.szEmail, m_lineEditEmail->text());
    sendUserConfig(record);
    m_lblTextInfo->clear();
}

QByteArray QAddUserDlg::userConfigBody(const TNvrUserInfo &record, int mode)
{
    auto esc = [](const char (&field)[32]) { return RemoteCfgBodyWriter::escapeAttribute(fieldBytes(field)); };
    QByteArray body("<UserConfig>\r\n<Account\r\nOperationType=\"");
    body += mode == 1 ? "1" : "3";
    body += "\"\r\nUsername=\"" + esc(record.szUsername);
    body += "\"\r\nPassword=\"" + esc(record.szPassword);
    body += "\"\r\nStatus=\"" + esc(record.szStatus);
    body += "\"\r\nLoginStat=\"" + esc(record.szLoginStat);
    body += "\"\r\nEmail=\"" + esc(record.szEmail);
    body += "\"\r\nLocalAuthority=\"" + esc(record.szLocalAuthority);
    body += "\"\r\nRemoteAuthority=\"" + esc(record.szRemoteAuthority);
    body += "\"\r\n/>\r\n</UserConfig>";
    return body;
}

bool QAddUserDlg::sendUserConfig(const TNvrUserInfo &record)
{
    if (!m_device || m_device->lLoginHandle == 0)
        return false;
    if (m_device->lLoginHandle < 0) {
        showMessage(tr("Please Login Device First!"));
        return false;
    }
    CNVRConfig *win = nvrWindow();
    if (!win)
        return false;   // outside the recorder window no answer would reach it
    const int mode = m_mode;
    const QString failure = mode == 1 ? tr("Add User Fail") : tr("Edit User Fail");
    const QByteArray body = userConfigBody(record, mode);
    const int rc = RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_SET_USERS, body.constData(), -1);
    // the account reaches the user page only once the recorder has taken it
    m_waiting = rc >= 0;
    QPointer<QAddUserDlg> self(this);
    const int opening = m_opening;
    win->writeTracker()->track(CMD_NVR_SET_USERS, rc, QString(), QString(), [self, record, mode, failure, opening](bool ok) {
        if (!self)
            return;
        const bool sameForm = self->m_opening == opening;
        if (sameForm)
            self->m_waiting = false;
        if (!ok) {
            if (sameForm)
                self->showMessage(failure);
            return;
        }
        if (QSysCnfUserSetting *page = self->userPage()) {
            if (mode == 1)
                page->addUser(record);
            else
                page->updateUser(record);
        }
        if (!sameForm)
            return;   // the operator has moved on to another account
        self->clearInputs();
        self->hide();
    });
    return rc >= 0;
}

void QAddUserDlg::onCancelBtnClicked()
{
    m_lblTextInfo->clear();
    clearInputs();
    hide();
}

void QAddUserDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void QAddUserDlg::paintEvent(QPaintEvent *event)
{
    // the layout may widen the dialog past its designed width: the close button keeps the corner
    const QPoint corner(width() - m_btnClose->width(), 0);
    if (m_btnClose->pos() != corner)
        m_btnClose->move(corner);
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
