#include "qadd_user_dlg.h"

#include "dkv_dev_info.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cstdlib>
#include <cstring>

QAddUserDlg::QAddUserDlg(QWidget *parent, int mode)
    : DropShadowWidget(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("QAddUserDlg"));
    resize(372, 274);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(20, 37, 20, 20);
    m_lineEditUserName = new QLineEdit(this);
    m_lineEditUserName->setMaxLength(15);
    m_lineEditPassword = new QLineEdit(this);
    m_lineEditPswConfim = new QLineEdit(this);
    for (QLineEdit *e : {m_lineEditPassword, m_lineEditPswConfim}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(16);
    }
    m_lineEditEmail = new QLineEdit(this);
    m_lineEditEmail->setMaxLength(31);
    m_cbxUsable = new QComboBox(this);
    m_cbxUsable->addItems({tr("Disable"), tr("Enable")});
    m_cbxUsable->setCurrentIndex(1);
    form->addRow(tr("User Name"), m_lineEditUserName);
    form->addRow(tr("Password"), m_lineEditPassword);
    form->addRow(tr("Confirm Password"), m_lineEditPswConfim);
    form->addRow(tr("Email"), m_lineEditEmail);
    form->addRow(tr("Usable"), m_cbxUsable);
    copyText(m_record.szLoginStat, "2");
    copyText(m_record.szLocalAuthority, "000000000");
    copyText(m_record.szRemoteAuthority, "000000000");
}

void QAddUserDlg::setUserInfo(const TNvrUserInfo *record, DKV_DEV_INFO *device)
{
    if (!device || !record)
        return;
    m_device = device;
    m_record = *record;
    m_lineEditUserName->setText(QString::fromUtf8(fieldBytes(record->szUsername)));
    m_lineEditPassword->setText(QString::fromUtf8(fieldBytes(record->szPassword)));
    m_lineEditPswConfim->setText(m_lineEditPassword->text());
    m_lineEditEmail->setText(QString::fromUtf8(fieldBytes(record->szEmail)));
    m_cbxUsable->setCurrentIndex(std::atoi(fieldBytes(record->szStatus).constData()) == 1 ? 1 : 0);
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

void QAddUserDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
