#include "qsys_cnf_user_setting.h"
#include "device_xml.h"

#include "c_nvr_config.h"
#include "nvr_settings_answers.h"
#include "nvr_write_tracker.h"
#include "qadd_user_dlg.h"
#include "qauthority_user_dlg.h"

#include "dkv_dev_info.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QtDebug>

#include <tinyxml.h>

#include <cstring>

namespace {

// A recorder has a few dozen accounts at most; a longer list is cut (with a log line).
constexpr int kMaxListedUsers = 256;
constexpr size_t kMaxUserAnswer = 256 * 1024;

bool userNameMatches(const char (&field)[32], const QByteArray &name)
{
    return std::strncmp(field, name.constData(), sizeof field) == 0 && name.size() < int(sizeof field);
}

// a record leaving the list takes its password with it
void wipeUser(TNvrUserInfo &u)
{
    volatile char *p = u.szPassword;
    for (size_t i = 0; i < sizeof u.szPassword; ++i)
        p[i] = 0;
}

QString loginStateText(const char *stat)
{
    if (std::strcmp(stat, "3") == 0)
        return QSysCnfUserSetting::tr("Remote");
    if (std::strcmp(stat, "4") == 0)
        return QSysCnfUserSetting::tr("NVR Locate");
    if (std::strcmp(stat, "5") == 0)
        return QSysCnfUserSetting::tr("Locate");
    return QString();
}

} // namespace

QSysCnfUserSetting::QSysCnfUserSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfUserSetting"));
    setWindowTitle(QStringLiteral("QSysCnfUserSetting"));
    resize(563, 277);
    m_pAddUserDlg = new QAddUserDlg(this, 1);
    m_pAuthorityUserDlg = new QAuthorityUserDlg(this);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setVerticalSpacing(9);
    grid->setContentsMargins(11, 11, 11, 11);
    m_TableWidget = new QTableWidget(this);
    m_TableWidget->setObjectName(QStringLiteral("m_TableWidget"));
    grid->addWidget(m_TableWidget, 0, 1, 1, 4);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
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
    m_btnSetAuthority->hide();   // the rights dialog is not reached from the form
    grid->addLayout(row, 1, 1, 1, 4);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    const int stretches[] = {1, 2, 2, 2, 2, 1};
    for (int c = 0; c < 6; ++c)
        grid->setColumnStretch(c, stretches[c]);

    m_TableWidget->setColumnCount(4);
    m_TableWidget->setHorizontalHeaderLabels({tr("Serial Number"), tr("User Name"), tr("Status"), tr("Usable")});
    QFont headerFont = m_TableWidget->horizontalHeader()->font();
    headerFont.setBold(true);
    m_TableWidget->horizontalHeader()->setFont(headerFont);
    m_TableWidget->horizontalHeader()->setDefaultSectionSize(98);
    m_TableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_TableWidget->verticalHeader()->setDefaultSectionSize(20);
    m_TableWidget->verticalHeader()->setVisible(false);
    m_TableWidget->setShowGrid(true);
    m_TableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_TableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_TableWidget->setStyleSheet(QStringLiteral("selection-background-color:lightblue;"));

    connect(m_btnAddUser, &QPushButton::clicked, this, &QSysCnfUserSetting::onAddUserBtnClicked);
    connect(m_btnDeleteUser, &QPushButton::clicked, this, &QSysCnfUserSetting::onDeleteUserBtnClicked);
    connect(m_btnEditUser, &QPushButton::clicked, this, &QSysCnfUserSetting::onEditUserBtnClicked);
    connect(m_btnSetAuthority, &QPushButton::clicked, this, &QSysCnfUserSetting::onSetAuthorityBtnClicked);
    connect(m_TableWidget, &QTableWidget::itemClicked, this, &QSysCnfUserSetting::TableItemClicked);
}

QSysCnfUserSetting::~QSysCnfUserSetting()
{
    clearUsers();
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

void QSysCnfUserSetting::clearUsers()
{
    for (TNvrUserInfo &u : m_listUsers)
        wipeUser(u);
    m_listUsers.clear();
}

void QSysCnfUserSetting::parseUsers(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    if (std::strlen(text) > kMaxUserAnswer) {
        qWarning("user page: a user list over %zu bytes dropped", kMaxUserAnswer);
        return;
    }
    TiXmlDocument doc;
    parseDeviceXml(doc, text);
    const TiXmlElement *root = doc.Error() ? nullptr : doc.FirstChildElement();
    if (!root) {
        // a malformed or cut list leaves the accounts shown as they were
        qWarning("user page: the user list does not parse");
        return;
    }
    m_lastAnswer = QByteArray(text);
    // the rights dialog never works on a record this answer removes
    m_pAuthorityUserDlg->setUserRecord(nullptr);
    clearUsers();
    const int limit = nvrAnswerInt(root->Attribute("MaxUserNum"));
    if (limit > 0)
        m_nMaxUserNum = limit;
    const QByteArray loginUser(m_pNvrConfig->device()->devLoginUser,
                               int(strnlen(m_pNvrConfig->device()->devLoginUser,
                                           sizeof m_pNvrConfig->device()->devLoginUser)));
    for (const TiXmlElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (e->FirstChild())
            continue;
        if (m_listUsers.size() >= kMaxListedUsers) {
            qWarning("user page: the user list is cut at %d accounts", kMaxListedUsers);
            break;
        }
        TNvrUserInfo u;
        bool hidden = false;
        for (const TiXmlAttribute *a = e->FirstAttribute(); a && !hidden; a = a->Next()) {
            const char *name = a->Name();
            const char *value = a->Value();
            if (std::strcmp(value, "Default") == 0) {
                hidden = true;   // the recorder's built-in entry is not listed
            } else if (std::strcmp(name, "Username") == 0) {
                nvrCopyField(u.szUsername, sizeof u.szUsername, value);
            } else if (std::strcmp(name, "LoginStat") == 0) {
                nvrCopyField(u.szLoginStat, sizeof u.szLoginStat, value);
                if (userNameMatches(u.szUsername, loginUser))
                    nvrCopyField(u.szLoginStat, sizeof u.szLoginStat, "5");   // this client's own login
            } else if (std::strcmp(name, "Status") == 0) {
                nvrCopyField(u.szStatus, sizeof u.szStatus, value);
            } else if (std::strcmp(name, "Password") == 0) {
                nvrCopyField(u.szPassword, sizeof u.szPassword, value);
            } else if (std::strcmp(name, "Email") == 0) {
                nvrCopyField(u.szEmail, sizeof u.szEmail, value);
            } else if (std::strcmp(name, "LocalAuthority") == 0) {
                nvrCopyField(u.szLocalAuthority, sizeof u.szLocalAuthority, value);
            } else if (std::strcmp(name, "RemoteAuthority") == 0) {
                nvrCopyField(u.szRemoteAuthority, sizeof u.szRemoteAuthority, value);
            }
        }
        if (hidden) {
            wipeUser(u);
            continue;
        }
        m_listUsers.append(u);
        wipeUser(u);
    }
    fillTable();
}

void QSysCnfUserSetting::fillTable()
{
    m_TableWidget->clearContents();
    m_TableWidget->setRowCount(0);
    m_TableWidget->setRowCount(m_listUsers.size());
    auto cell = [this](int r, int c, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        m_TableWidget->setItem(r, c, item);
    };
    for (int r = 0; r < m_listUsers.size(); ++r) {
        const TNvrUserInfo &u = m_listUsers[r];
        cell(r, 0, QString::number(r + 1));
        cell(r, 1, QString::fromUtf8(u.szUsername, int(strnlen(u.szUsername, sizeof u.szUsername))));
        cell(r, 2, loginStateText(u.szLoginStat));
        cell(r, 3, std::strcmp(u.szStatus, "1") == 0 ? tr("Enable") : tr("Disable"));
    }
}

void QSysCnfUserSetting::addUser(const TNvrUserInfo &record)
{
    m_listUsers.append(record);
    fillTable();
}

void QSysCnfUserSetting::updateUser(const TNvrUserInfo &record)
{
    for (TNvrUserInfo &u : m_listUsers) {
        if (std::memcmp(u.szUsername, record.szUsername, sizeof u.szUsername) == 0) {
            wipeUser(u);
            u = record;
            fillTable();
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

void QSysCnfUserSetting::TableItemClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    const bool notFirst = item->row() != 0;   // the first account is the recorder's main one
    m_btnDeleteUser->setEnabled(notFirst);
    m_btnSetAuthority->setEnabled(notFirst);
    m_btnEditUser->setEnabled(true);
}

bool QSysCnfUserSetting::selectedName(QByteArray *name, int *row)
{
    const QList<QTableWidgetItem *> selected = m_TableWidget->selectedItems();
    if (selected.isEmpty()) {
        showHint(tr("Please select a user first!"));
        return false;
    }
    if (m_listUsers.isEmpty())
        return false;
    const int r = selected.first()->row();
    const QTableWidgetItem *cell = m_TableWidget->item(r, 1);
    if (!cell)
        return false;
    *name = cell->text().toUtf8();
    if (row)
        *row = r;
    return true;
}

void QSysCnfUserSetting::onAddUserBtnClicked()
{
    const TNvrUserInfo empty;
    m_pAddUserDlg->setUserInfo(&empty, m_pNvrConfig ? m_pNvrConfig->device() : nullptr);
    m_pAddUserDlg->setMode(1);
    m_pAddUserDlg->setMaxUserCount(m_nMaxUserNum);
    m_pAddUserDlg->show();
}

void QSysCnfUserSetting::onEditUserBtnClicked()
{
    QByteArray name;
    if (!selectedName(&name))
        return;
    for (const TNvrUserInfo &u : qAsConst(m_listUsers)) {
        if (!userNameMatches(u.szUsername, name))
            continue;
        m_pAddUserDlg->setUserInfo(&u, m_pNvrConfig ? m_pNvrConfig->device() : nullptr);
        m_pAddUserDlg->setMode(3);
        m_pAddUserDlg->show();
    }
}

void QSysCnfUserSetting::onSetAuthorityBtnClicked()
{
    QByteArray name;
    if (!selectedName(&name))
        return;
    for (const TNvrUserInfo &u : qAsConst(m_listUsers)) {
        if (!userNameMatches(u.szUsername, name))
            continue;
        m_pAuthorityUserDlg->setUserRecord(&u);
        m_pAuthorityUserDlg->loadAuthority();
        m_pAuthorityUserDlg->show();
    }
}

void QSysCnfUserSetting::onDeleteUserBtnClicked()
{
    QByteArray name;
    int row = -1;
    if (!selectedName(&name, &row))
        return;
    // the button follows clicks only; a selection moved by keyboard onto the main account
    // must not delete it
    if (row == 0)
        return;
    for (const TNvrUserInfo &u : qAsConst(m_listUsers)) {
        if (userNameMatches(u.szUsername, name)) {
            deleteUser(u);
            return;
        }
    }
}

QByteArray QSysCnfUserSetting::deleteBody(const TNvrUserInfo &record)
{
    QByteArray body = "<UserConfig>\r\n<Account\r\nOperationType=\"2\"\r\nUsername=\"";
    body += RemoteCfgBodyWriter::escapeAttribute(
        QByteArray(record.szUsername, int(strnlen(record.szUsername, sizeof record.szUsername))));
    body += "\"\r\n/>\r\n</UserConfig>";
    return body;
}

bool QSysCnfUserSetting::deleteUser(const TNvrUserInfo &record)
{
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!d || d->lLoginHandle <= 0) {
        showHint(tr("Please Login Device First!"));
        return false;
    }
    for (const char *online : {"3", "4", "5"}) {
        if (std::strcmp(record.szLoginStat, online) == 0) {
            showHint(tr("Cannot delete online users!"));
            return false;
        }
    }
    const QByteArray body = deleteBody(record);
    const int rc = RemoteCfgSender::instance()->setConfig(d, CMD_NVR_SET_USERS, body.constData(), -1);
    const QByteArray name(record.szUsername, int(strnlen(record.szUsername, sizeof record.szUsername)));
    QPointer<QSysCnfUserSetting> self(this);
    // the account leaves the list only when the recorder acknowledged its removal
    m_pNvrConfig->writeTracker()->track(CMD_NVR_SET_USERS, rc, QString(), tr("Delete User Fail"),
                                        [self, name](bool ok) {
                                            if (self && ok)
                                                self->removeAccount(name);
                                        });
    return rc >= 0;
}

void QSysCnfUserSetting::removeAccount(const QByteArray &name)
{
    for (int i = 0; i < m_listUsers.size(); ++i) {
        if (userNameMatches(m_listUsers[i].szUsername, name)) {
            m_pAuthorityUserDlg->setUserRecord(nullptr);
            wipeUser(m_listUsers[i]);
            m_listUsers.removeAt(i);
            fillTable();
            return;
        }
    }
}

void QSysCnfUserSetting::showHint(const QString &text)
{
    QNvrWebMessageBox *box = m_pNvrConfig ? m_pNvrConfig->hintBox() : nullptr;
    if (!box)
        return;
    box->setTitle(tr("Hint"));
    box->setText(text);
    box->show();
}
