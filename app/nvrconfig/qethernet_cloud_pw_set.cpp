#include "qethernet_cloud_pw_set.h"

#include "c_nvr_config.h"
#include "cloud_password_answer.h"
#include "dkv_dev_info.h"
#include "nvr_page_answers.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

QEthernetCloudPwSet::QEthernetCloudPwSet(QWidget *parent)
    : DropShadowWidget(parent), m_ownerPage(parent)
{
    setObjectName(QStringLiteral("QEthernetCloudPwSet"));
    setWindowTitle(QStringLiteral("QEthernetCloudPwSet"));
    setFixedSize(513, 249);
    m_hintBox = new QNvrWebMessageBox(this);

    auto label = [this](const char *name, const QString &text, Qt::Alignment align, const QRect &at) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(align);
        l->setGeometry(at);
        return l;
    };
    m_labelPassword = label("m_labelPassword", tr("Password"), Qt::AlignRight | Qt::AlignVCenter, QRect(30, 50, 140, 30));
    m_labelPasswordComfirm = label("m_labelPasswordComfirm", tr("PasswordComfirm"), Qt::AlignRight | Qt::AlignVCenter,
                                   QRect(30, 95, 140, 30));
    m_labelTip = label("m_labelTip", QStringLiteral("TextTip"), Qt::AlignCenter, QRect(20, 135, 473, 44));
    m_labelTip->setWordWrap(true);
    m_labelTip->clear();

    auto edit = [this](const char *name, const QRect &at) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(at);
        e->setMaxLength(16);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    m_lineEditPassword = edit("m_lineEditPassword", QRect(185, 50, 240, 30));
    m_lineEditPasswordComfirm = edit("m_lineEditPasswordComfirm", QRect(185, 95, 240, 30));

    auto button = [this](const char *name, const QString &text, const QRect &at) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(at);
        return b;
    };
    m_btnOK = button("m_btnOK", tr("OK"), QRect(130, 195, 100, 32));
    m_btnCancel = button("m_btnCancel", tr("Cancel"), QRect(283, 195, 100, 32));
    m_btnClose = button("m_btnClose", QStringLiteral("X"), QRect(513 - 25 - 2, 1, 25, 25));
    m_btnClose->setText(QString());
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));

    connect(m_btnClose, &QPushButton::clicked, this, &QEthernetCloudPwSet::onCloseBtnClicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &QEthernetCloudPwSet::onCloseBtnClicked);
    connect(m_btnOK, &QPushButton::clicked, this, &QEthernetCloudPwSet::onOKBtnClicked);
}

void QEthernetCloudPwSet::parseCloudConfig(const char *xml)
{
    CNVRConfig *window = nvrWindowOf(m_ownerPage);
    if (!window || !window->device())
        return;
    QString password;
    if (!readCloudPasswordAnswer(xml, &password))
        return;
    m_lineEditPassword->setText(password);
    m_lineEditPasswordComfirm->setText(password);
    window->cloudPassword = password;
}

void QEthernetCloudPwSet::setTipText(const QString &text)
{
    m_labelTip->setText(text);
}

QString QEthernetCloudPwSet::tipText() const
{
    return m_labelTip->text();
}

bool QEthernetCloudPwSet::isLettersAndDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    bool digit = false, letter = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            letter = true;
        else
            return false;   // blanks, symbols and letters outside ASCII
    }
    return digit && letter;
}

int QEthernetCloudPwSet::checkPasswords(const QString &password, const QString &confirmation)
{
    if (password.isEmpty() || confirmation.isEmpty()) {
        m_labelTip->setText(tr("Please enter your password"));
        return -1;
    }
    for (const QString *t : {&password, &confirmation}) {
        if (t->size() < 8 || t->size() > 16) {
            m_labelTip->setText(tr("The length is 8-16 characters"));
            return -1;
        }
    }
    if (!isLettersAndDigits(password) || !isLettersAndDigits(confirmation)) {
        m_labelTip->setText(tr("Must contain numbers, letters(can not use special symbols)"));
        return -1;
    }
    if (password != confirmation) {
        m_labelTip->setText(tr("The secret of the two inputs is inconsistent"));
        return -1;
    }
    return 0;
}

void QEthernetCloudPwSet::showHint(const QString &text)
{
    m_hintBox->setTitle(tr("Hint"));
    m_hintBox->setText(text);
    m_hintBox->show();
}

void QEthernetCloudPwSet::onOKBtnClicked()
{
    CNVRConfig *window = nvrWindowOf(m_ownerPage);
    DKV_DEV_INFO *device = window ? window->device() : nullptr;
    if (!device || device->lLoginHandle == 0)
        return;
    if (checkPasswords(m_lineEditPassword->text(), m_lineEditPasswordComfirm->text()) != 0)
        return;
    m_labelTip->clear();
    if (device->lLoginHandle < 0) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    // letters and digits only (checked above): nothing to escape
    const QByteArray body = "<CloudConfig\r\nPasswd=\"" + m_lineEditPassword->text().toUtf8() + "\"\r\n/>";
    const int rc = RemoteCfgSender::instance()->setConfig(device, CMD_NVR_SET_CLOUD_PASSWORD, body.constData(), -1);
    // the recorder's answer decides; a success closes the dialog
    QPointer<QEthernetCloudPwSet> self(this);
    window->writeTracker()->track(CMD_NVR_SET_CLOUD_PASSWORD, rc, [self](bool ok) {
        if (!self)
            return;
        self->showHint(ok ? tr("Config Success") : tr("Config Fail"));
        if (ok)
            self->close();
    });
}

void QEthernetCloudPwSet::onCloseBtnClicked()
{
    m_lineEditPassword->clear();
    m_lineEditPasswordComfirm->clear();
    close();
}

void QEthernetCloudPwSet::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
