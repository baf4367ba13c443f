#include "qsys_cnf_user_setting.h"

#include "c_nvr_config.h"
#include "nvr_least_form.h"
#include "nvr_page_answers.h"
#include "qadd_user_dlg.h"
#include "qauthority_user_dlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

QSysCnfUserSetting::QSysCnfUserSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfUserSetting"));
    m_pAddUserDlg = new QAddUserDlg(this, 1);
    m_pAuthorityUserDlg = new QAuthorityUserDlg(this);
    QVBoxLayout *column = nullptr;
    m_view = buildNvrLeastForm(this, tr("User"), &column);
    auto *row = new QHBoxLayout;
    auto make = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    m_btnAddUser = make("m_btnAddUser", tr("Add"));
    m_btnDeleteUser = make("m_btnDeleteUser", tr("Delete"));
    m_btnEditUser = make("m_btnEditUser", tr("Edit"));
    m_btnSetAuthority = make("m_btnSetAuthority", tr("Authority"));
    m_btnSetAuthority->hide();
    row->addStretch();
    column->addLayout(row);
}

void QSysCnfUserSetting::refresh()
{
}

QList<QPushButton *> QSysCnfUserSetting::buttons() const
{
    return {m_btnAddUser, m_btnDeleteUser, m_btnEditUser, m_btnSetAuthority};
}

void QSysCnfUserSetting::setButtonsEnabled(bool on)
{
    for (QPushButton *b : buttons())
        b->setEnabled(on);
}

void QSysCnfUserSetting::parseUsers(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    // UserConfig with one Account child per account
    if (!nvrFirstElement(text).isNull())
        m_view->keep("parseUsers", text);
}

void QSysCnfUserSetting::addUser(const TNvrUserInfo &record)
{
    m_listUsers.append(record);
}

void QSysCnfUserSetting::updateUser(const TNvrUserInfo &record)
{
    for (TNvrUserInfo &u : m_listUsers) {
        if (std::strncmp(u.szUsername, record.szUsername, sizeof u.szUsername) == 0) {
            u = record;
            return;
        }
    }
}

void QSysCnfUserSetting::setUserRights(const TNvrUserInfo &record)
{
    for (TNvrUserInfo &u : m_listUsers) {
        if (std::strncmp(u.szUsername, record.szUsername, sizeof u.szUsername) == 0) {
            std::memcpy(u.szLocalAuthority, record.szLocalAuthority, sizeof u.szLocalAuthority);
            std::memcpy(u.szRemoteAuthority, record.szRemoteAuthority, sizeof u.szRemoteAuthority);
            return;
        }
    }
}

QByteArray QSysCnfUserSetting::lastAnswer() const
{
    return m_view->last("parseUsers");
}
