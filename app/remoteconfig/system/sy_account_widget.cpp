#include "sy_account_widget.h"

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstring>

namespace {

const char *const kGroupWords[] = {QT_TRANSLATE_NOOP("QWidget", "Administrator"),
                                   QT_TRANSLATE_NOOP("QWidget", "Operator"),
                                   QT_TRANSLATE_NOOP("QWidget", "Viewer")};
// the account table shows the group words in the page's own context
[[maybe_unused]] const char *const kGroupWordsShown[] = {QT_TRANSLATE_NOOP("SY_Account_Widget", "Administrator"),
                                                         QT_TRANSLATE_NOOP("SY_Account_Widget", "Operator"),
                                                         QT_TRANSLATE_NOOP("SY_Account_Widget", "Viewer")};
const char *const kStatusWords[] = {"Disable", "Enable"};

QString comboText(const char *word)
{
    return QCoreApplication::translate("QWidget", word);
}

QString fieldText(const char *field)
{
    return QString::fromUtf8(field, int(strnlen(field, 32)));
}

} // namespace

SY_Account_Widget::SY_Account_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

void SY_Account_Widget::copyField(char (&field)[32], const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    int n = std::min(utf8.size(), 31);
    // never end inside a character: step back over continuation bytes (10xxxxxx) to the
    // lead byte of a character that would not fit whole
    if (n < utf8.size())
        while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
            --n;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, utf8.constData(), size_t(n));
}

void SY_Account_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_USER_CONFIG, nullptr, channel);
}

void SY_Account_Widget::initUI()
{
    auto *group = new QGroupBox(tr("Account Manage"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    group->setFixedSize(550, 400);
    auto *inner = new QVBoxLayout(group);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({tr("Username"), tr("User Group"), tr("User status")});
    m_table = new QTableView(group);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    inner->addWidget(m_table);
    connect(m_table, &QTableView::clicked, this, &SY_Account_Widget::on_DevtableView_Clicked);

    auto *modes = new QHBoxLayout;
    m_modeGroup = new QButtonGroup(this);
    const char *modeTexts[] = {QT_TR_NOOP("Add User"), QT_TR_NOOP("Delete User"), QT_TR_NOOP("Modify User")};
    for (int id = 0; id < 3; ++id) {
        m_modeButtons[id] = new QRadioButton(tr(modeTexts[id]), group);
        m_modeGroup->addButton(m_modeButtons[id], id);
        modes->addWidget(m_modeButtons[id]);
    }
    m_modeButtons[AddMode]->setChecked(true);
    inner->addLayout(modes);
    connect(m_modeButtons[AddMode], &QRadioButton::clicked, this, &SY_Account_Widget::onRadioSyAddBtnClicked);
    connect(m_modeButtons[DeleteMode], &QRadioButton::clicked, this, &SY_Account_Widget::onRadioSyDelBtnClicked);
    connect(m_modeButtons[ModifyMode], &QRadioButton::clicked, this, &SY_Account_Widget::onRadioSyEditBtnClicked);

    auto *form = new QGridLayout;
    m_userName = new QLineEdit(group);
    m_userName->setMaxLength(16);
    m_userName->setFixedWidth(200);
    m_password = new QLineEdit(group);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(16);
    m_confirm = new QLineEdit(group);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setMaxLength(16);
    m_group = new QComboBox(group);
    for (const char *word : kGroupWords)
        m_group->addItem(comboText(word));
    m_status = new QComboBox(group);
    for (const char *word : kStatusWords)
        m_status->addItem(comboText(word));
    const QList<QPair<QString, QWidget *>> rows = {{tr("Username"), m_userName},
                                                   {tr("Password"), m_password},
                                                   {tr("Confirm Password"), m_confirm},
                                                   {tr("User Group"), m_group},
                                                   {tr("User Status"), m_status}};
    for (int r = 0; r < rows.size(); ++r) {
        form->addWidget(new QLabel(rows[r].first, group), r, 0);
        form->addWidget(rows[r].second, r, 1);
    }
    inner->addLayout(form);

    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    connect(m_saveBtn, &QPushButton::clicked, this, &SY_Account_Widget::onSaveBtnClicked);
    adjustButtonSize(m_saveBtn);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();
}

void SY_Account_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}

void SY_Account_Widget::onRefreshUI(const char *text, int value)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    // a text that is not XML at all (cut, malformed) is no list: the table stays
    if (value != CMD_GET_USER_CONFIG) {
        if (!text)
            return;
        const int depth = RemoteCfgXml::nestingDepth(text);
        if (depth < 0 || depth > RemoteCfgXml::kMaxDepth)
            return;
    }
    QDomDocument doc;
    if (value != CMD_GET_USER_CONFIG && !doc.setContent(QString::fromUtf8(text)))
        return;

    m_model->removeRows(0, m_model->rowCount());
    m_accounts.clear();
    if (value == CMD_GET_USER_CONFIG)
        return;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("UserConfig"))
        return;
    for (QDomElement e = root.firstChildElement(QStringLiteral("Account")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Account"))) {
        TAccountRecord record;
        copyField(record.Username, e.attribute(QStringLiteral("Username")));
        copyField(record.Password, e.attribute(QStringLiteral("Password")));
        copyField(record.Group, e.attribute(QStringLiteral("Group")));
        copyField(record.Status, e.attribute(QStringLiteral("Status")));
        const QString name = fieldText(record.Username);
        const QString groupWord = fieldText(record.Group);
        QString groupShown;
        for (const char *word : kGroupWords)
            if (groupWord == QLatin1String(word))
                groupShown = tr(word);
        const QString statusShown =
            fieldText(record.Status) == QLatin1String("Enable") ? tr("Enable") : tr("Disable");
        m_model->appendRow({new QStandardItem(name), new QStandardItem(groupShown), new QStandardItem(statusShown)});
        m_accounts.insert(name, record);
    }
}

std::optional<TAccountRecord> SY_Account_Widget::findAccount(const QString &userName) const
{
    auto it = m_accounts.constFind(userName);
    if (it == m_accounts.constEnd())
        return std::nullopt;
    return *it;
}

void SY_Account_Widget::onRadioSyAddBtnClicked()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_userName, m_password, m_confirm, m_group, m_status})
        w->setEnabled(true);
    m_userName->clear();
    m_password->clear();
    m_confirm->clear();
    m_group->setCurrentIndex(0);
    m_status->setCurrentIndex(0);
}

void SY_Account_Widget::onRadioSyDelBtnClicked()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_userName, m_password, m_confirm, m_group, m_status})
        w->setEnabled(false);
}

void SY_Account_Widget::onRadioSyEditBtnClicked()
{
    m_userName->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_password, m_confirm, m_group, m_status})
        w->setEnabled(true);
}

void SY_Account_Widget::on_DevtableView_Clicked(const QModelIndex &index)
{
    if (!index.isValid() || !m_built || m_modeGroup->checkedId() == AddMode)
        return;
    const QString name = m_model->item(index.row(), 0)->text();
    m_userName->setText(name);
    const std::optional<TAccountRecord> stored = findAccount(name);
    if (!stored)
        return;
    m_password->setText(fieldText(stored->Password));
    m_confirm->setText(fieldText(stored->Password));
    // the combos' items are the table's words in the combo's own translation
    const QString groupCell = m_model->item(index.row(), 1)->text();
    const QString statusCell = m_model->item(index.row(), 2)->text();
    for (int i = 0; i < m_group->count(); ++i)
        if (groupCell == tr(kGroupWords[i]))
            m_group->setCurrentIndex(i);
    for (int i = 0; i < m_status->count(); ++i)
        if (statusCell == tr(kStatusWords[i]))
            m_status->setCurrentIndex(i);
}

void SY_Account_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    switch (m_modeGroup->checkedId()) {
    case AddMode: addAccount(); break;
    case DeleteMode: deleteAccount(); break;
    case ModifyMode: modifyAccount(); break;
    default: break;
    }
}

bool SY_Account_Widget::isProtected(const QString &userName) const
{
    if (userName == QLatin1String("admin"))
        return true;
    // the account this client is logged in with: losing it would lock the client out
    if (!device)
        return false;
    const QString login = QString::fromUtf8(device->devLoginUser, int(strnlen(device->devLoginUser, sizeof device->devLoginUser)));
    return !login.isEmpty() && userName == login;
}

void SY_Account_Widget::showCheck(const QString &text)
{
    showMessage(tr("Error"), text);
}

QByteArray SY_Account_Widget::accountListBody(const QList<TAccountRecord> &accounts)
{
    QByteArray body = "<UserConfig>";
    auto esc = [](const char *field) {
        return RemoteCfgBodyWriter::escapeAttribute(QByteArray(field, int(strnlen(field, 32))));
    };
    for (const TAccountRecord &a : accounts)
        body += "\r\n<Account\r\nUsername=\"" + esc(a.Username) + "\"\r\nPassword=\"" + esc(a.Password) +
                "\"\r\nGroup=\"" + esc(a.Group) + "\"\r\nStatus=\"" + esc(a.Status) + "\"\r\n/>";
    body += "\r\n</UserConfig>";
    return body;
}

int SY_Account_Widget::sendList(const QList<TAccountRecord> &accounts)
{
    return sendWrite(CMD_SET_USER_CONFIG, accountListBody(accounts));
}

void SY_Account_Widget::addAccount()
{
    const QString name = m_userName->text();
    const QString password = m_password->text();
    if (name.isEmpty() || password.isEmpty() || m_confirm->text().isEmpty())
        return showCheck(tr("The information added to the user is incomplete, please confirm!"));
    if (password != m_confirm->text())
        return showCheck(tr("The input user password is not consistent, please confirm!"));
    if (findAccount(name))
        return showCheck(tr("The added user has already existed, please confirm!"));
    TAccountRecord added;
    copyField(added.Username, name);
    copyField(added.Password, password);
    copyField(added.Group, QLatin1String(kGroupWords[qBound(0, m_group->currentIndex(), 2)]));
    copyField(added.Status, QLatin1String(kStatusWords[qBound(0, m_status->currentIndex(), 1)]));
    QList<TAccountRecord> list = m_accounts.values();
    list.append(added);
    m_pendingRecord = added;
    if (sendList(list) < 0)
        m_pendingRecord.reset();
}

void SY_Account_Widget::deleteAccount()
{
    const QString name = m_userName->text();
    if (!findAccount(name))
        return showCheck(tr("Please select the user to delete!"));
    if (isProtected(name))
        return showCheck(tr("Cannot delete your own user, please confirm!"));
    QList<TAccountRecord> list;
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it)
        if (it.key() != name)
            list.append(*it);
    // the stored list changes with the device's answer, through the dialog's re-read
    m_pendingRecord.reset();
    sendList(list);
}

void SY_Account_Widget::modifyAccount()
{
    const QString name = m_userName->text();
    const QString password = m_password->text();
    if (name.isEmpty())
        return showCheck(tr("Please select the user to edit!"));
    if (password.isEmpty() || m_confirm->text().isEmpty())
        return showCheck(tr("The information modifyed to the user is incomplete, please confirm!"));
    if (password != m_confirm->text())
        return showCheck(tr("The input user password is not consistent, please confirm!"));
    const std::optional<TAccountRecord> stored = findAccount(name);
    if (!stored)
        return showCheck(tr("User does not exist, please confirm!"));
    const QString groupWord = QLatin1String(kGroupWords[qBound(0, m_group->currentIndex(), 2)]);
    const QString statusWord = QLatin1String(kStatusWords[qBound(0, m_status->currentIndex(), 1)]);
    if (name == QLatin1String("admin") && groupWord != fieldText(stored->Group))
        return showCheck(tr("Can't modify user [User Group] and [User Status], please confirm!"));
    if (isProtected(name) && statusWord == QLatin1String("Disable"))
        return showCheck(tr("Can't modify user [User Group] and [User Status], please confirm!"));
    TAccountRecord changed = *stored;
    copyField(changed.Password, password);
    copyField(changed.Group, groupWord);
    copyField(changed.Status, statusWord);
    QList<TAccountRecord> list;
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it)
        list.append(it.key() == name ? changed : *it);
    // the stored record takes the new values only once the device took them
    m_pendingRecord = changed;
    if (sendList(list) < 0)
        m_pendingRecord.reset();
}

QString SY_Account_Widget::writeSuccessTitle() const
{
    return tr("Success");
}

void SY_Account_Widget::writeFinished(int code, bool ok)
{
    if (code != CMD_SET_USER_CONFIG)
        return;
    if (ok && m_pendingRecord)
        m_accounts.insert(fieldText(m_pendingRecord->Username), *m_pendingRecord);
    m_pendingRecord.reset();
}
