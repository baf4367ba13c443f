#include "input_password_dlg.h"

#include "skin_utils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

// Copies the UTF-8 text into out (capacity bytes with the NUL), cut on a whole character.
void copyOut(const QString &text, char *out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    QByteArray bytes = text.toUtf8();
    size_t n = qMin(size_t(bytes.size()), capacity - 1);
    while (n > 0 && n < size_t(bytes.size()) && (uchar(bytes.at(int(n))) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, bytes.constData(), n);
    out[n] = '\0';
    bytes.fill('\0');
}

} // namespace

InputPasswordDlg::InputPasswordDlg(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("InputPasswordDlg"));
    setFixedSize(400, 260);

    m_lblIPTitle = new QLabel(this);
    m_lblIPTitle->setObjectName(QStringLiteral("m_lblIPTitle"));
    m_lblIPTitle->setGeometry(60, 40, 231, 21);
    m_lblUserName = new QLabel(tr("Please input user name:"), this);
    m_lblUserName->setObjectName(QStringLiteral("m_lblUserName"));
    m_lblUserName->setGeometry(60, 70, 161, 20);
    m_UserNamelineEdit = new QLineEdit(this);
    m_UserNamelineEdit->setObjectName(QStringLiteral("m_UserNamelineEdit"));
    m_UserNamelineEdit->setGeometry(60, 90, 271, 24);
    m_lblPassword = new QLabel(tr("Please input user password:"), this);
    m_lblPassword->setObjectName(QStringLiteral("m_lblPassword"));
    m_lblPassword->setGeometry(60, 130, 161, 20);
    m_PassWdlineEdit = new QLineEdit(this);
    m_PassWdlineEdit->setObjectName(QStringLiteral("m_PassWdlineEdit"));
    m_PassWdlineEdit->setGeometry(60, 150, 271, 24);
    m_PassWdlineEdit->setEchoMode(QLineEdit::Password);
    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_lblTextInfo->setGeometry(20, 180, 331, 20);
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setGeometry(200, 210, 75, 26);
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    m_CancelBtn->setGeometry(290, 210, 75, 26);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setGeometry(380, 0, 20, 20);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    for (QPushButton *b : {m_OKBtn, m_CancelBtn, m_btnClose})
        b->setAutoDefault(false);

    connect(m_btnClose, &QPushButton::clicked, this, &InputPasswordDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &InputPasswordDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &InputPasswordDlg::onbtnCancleClicked);
}

void InputPasswordDlg::setPrompt(const char *title, char *userName, size_t userNameCapacity, char *password,
                                 size_t passwordCapacity)
{
    m_lblIPTitle->setText(QString::fromUtf8(title ? title : ""));
    m_userOut = userName;
    m_userCapacity = userNameCapacity;
    m_passwordOut = password;
    m_passwordCapacity = passwordCapacity;
}

void InputPasswordDlg::onbtnCloseclicked()
{
    close();
    reject();
}

void InputPasswordDlg::onbtnOkClicked()
{
    const QString user = m_UserNamelineEdit->text();
    const QString password = m_PassWdlineEdit->text();
    if (user.isEmpty() || password.isEmpty()) {
        m_lblTextInfo->setText(tr("The added user information is incomplete, please confirm"));
        return;
    }
    copyOut(user, m_userOut, m_userCapacity);
    copyOut(password, m_passwordOut, m_passwordCapacity);
    accept();
}

void InputPasswordDlg::onbtnCancleClicked()
{
    reject();
}

void InputPasswordDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onbtnOkClicked();
        break;
    default:
        DropShadowWidget::keyPressEvent(event);
    }
}

void InputPasswordDlg::paintEvent(QPaintEvent *)
{
    drawTitleStrip();
}
