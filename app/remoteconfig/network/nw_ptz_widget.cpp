#include "nw_ptz_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_config_setting.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kPasswordMin = 8;
constexpr int kPasswordMax = 16;
const char *const kGroupStyle = "QGroupBox::title{color:green;}";

} // namespace

NW_Ptz_Widget::NW_Ptz_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfgNetworkPage(dev, parent), m_dialog(qobject_cast<RemoteConfigSetting *>(parent))
{
}

void NW_Ptz_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_P2P_CONFIG, nullptr, channel);
}

QString NW_Ptz_Widget::longHint()
{
    return tr("The length is 8-16 characters,\nMust contain numbers, letters\n(can not use special symbols)");
}

bool NW_Ptz_Widget::noCloudPlatform() const
{
    return capability() && capability()->NoCloudPlat;
}

void NW_Ptz_Widget::initUI()
{
    auto *page = new QVBoxLayout(this);
    if (noCloudPlatform()) {
        m_notice = new QLabel(tr("The device does not support cloud platform Settings"), this);
        page->setContentsMargins(20, 30, 0, 0);
        page->addWidget(m_notice);
        page->addStretch();
        return;
    }
    page->setContentsMargins(5, 5, 5, 5);
    page->setSpacing(20);

    auto onOffBox = [](QWidget *owner) {
        auto *b = new QComboBox(owner);
        b->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
        b->setFixedWidth(200);
        return b;
    };
    auto *cloud = new QGroupBox(tr("Cloudhost Config"), this);
    cloud->setStyleSheet(QString::fromLatin1(kGroupStyle));
    cloud->setFixedSize(550, 120);
    auto *cloudGrid = new QGridLayout(cloud);
    cloudGrid->setContentsMargins(20, 0, 100, 0);
    m_login = onOffBox(cloud);
    m_syncTime = onOffBox(cloud);
    cloudGrid->addWidget(new QLabel(tr("Login Cloudhost"), cloud), 0, 0);
    cloudGrid->addWidget(m_login, 0, 1);
    cloudGrid->addWidget(new QLabel(tr("Syn. Time"), cloud), 1, 0);
    cloudGrid->addWidget(m_syncTime, 1, 1);
    connect(m_login, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_Ptz_Widget::onClickedComboBoxLoginCloudMng);
    connect(m_syncTime, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_Ptz_Widget::onClickedComboBoxSyncTime);

    m_passwordRows = capability() && capability()->CLOUD_PASSWORD;
    m_passwordGroup = new QGroupBox(tr("CloudPassword Config"), this);
    m_passwordGroup->setStyleSheet(QString::fromLatin1(kGroupStyle));
    m_passwordGroup->setFixedSize(550, 80);
    auto *pwGrid = new QGridLayout(m_passwordGroup);
    pwGrid->setContentsMargins(30, 0, 0, 0);
    auto passwordEdit = [this] {
        auto *e = new QLineEdit(m_passwordGroup);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(kPasswordMax);
        return e;
    };
    m_password = passwordEdit();
    m_confirm = passwordEdit();
    m_hint = new QLabel(m_passwordGroup);
    pwGrid->addWidget(new QLabel(tr("Password"), m_passwordGroup), 0, 0);
    pwGrid->addWidget(m_password, 0, 1);
    pwGrid->addWidget(new QLabel(tr("Password Confim"), m_passwordGroup), 1, 0);
    pwGrid->addWidget(m_confirm, 1, 1);
    pwGrid->addWidget(m_hint, 0, 2, 2, 1);
    pwGrid->setColumnStretch(0, 1);
    pwGrid->setColumnStretch(1, 3);
    pwGrid->setColumnStretch(2, 4);

    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_Ptz_Widget::onSaveBtnClicked);

    page->addWidget(cloud);
    if (m_passwordRows)
        page->addWidget(m_passwordGroup);
    m_passwordGroup->setVisible(m_passwordRows);
    page->addWidget(m_saveBtn);
    page->addWidget(new QWidget(this));
    page->addStretch();
    adjustButtonSize(m_saveBtn);
}

void NW_Ptz_Widget::setPasswordControlsEnabled(bool on)
{
    if (m_passwordGroup)
        m_passwordGroup->setEnabled(on);   // its labels, edits and hint with it
}

void NW_Ptz_Widget::clearPasswords()
{
    if (!m_password)
        return;
    m_password->clear();
    m_confirm->clear();
    m_hint->setText(longHint());
}

void NW_Ptz_Widget::fillFromStore()
{
    if (noCloudPlatform() || !m_login)
        return;
    const TP2PConfigSection &p2p = RemoteCfgStore::instance()->P2PConfig;
    // the slots run when an index changes; the state is set here for an unchanged one too
    if (p2p.Enable == "0") {
        m_login->setCurrentIndex(0);
        clearPasswords();
        setPasswordControlsEnabled(false);
    } else {
        m_login->setCurrentIndex(1);
        m_password->setText(QString::fromStdString(p2p.Passwd));
        m_confirm->setText(QString::fromStdString(p2p.PasswdConfirm));
        m_hint->setText(longHint());
        setPasswordControlsEnabled(true);
    }
    m_syncTime->setCurrentIndex(p2p.SyncTime == "0" ? 0 : 1);
    if (m_dialog && m_dialog->isOpenCloud()) {
        // the status page's open-cloud action led here: the operator only has to save
        m_dialog->setOpenCloud(false);
        m_login->setCurrentIndex(1);
    }
}

void NW_Ptz_Widget::onClickedComboBoxLoginCloudMng(int index)
{
    if (!m_login)
        return;
    if (index != 0) {
        m_login->setCurrentIndex(1);
        m_enable = "1";
        setPasswordControlsEnabled(true);
    } else {
        m_login->setCurrentIndex(0);
        m_enable = "0";
        clearPasswords();
        setPasswordControlsEnabled(false);
    }
}

void NW_Ptz_Widget::onClickedComboBoxSyncTime(int index)
{
    if (!m_syncTime)
        return;
    m_syncTime->setCurrentIndex(index == 0 ? 0 : 1);
    m_syncTimeValue = index == 0 ? "0" : "1";
}

bool NW_Ptz_Widget::isLettersAndDigits(const QString &text)
{
    bool letter = false, digit = false;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            letter = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else
            return false;
    }
    return letter && digit;
}

int NW_Ptz_Widget::checkPassword(const QString &password, const QString &confirmation)
{
    QString failure;
    const auto badLength = [](const QString &t) {
        const int n = t.toUtf8().size();
        return n < kPasswordMin || n > kPasswordMax;
    };
    if (password.isEmpty() || confirmation.isEmpty())
        failure = tr("Please enter your password");
    else if (badLength(password) || badLength(confirmation))
        failure = tr("The length is 8-16 characters");
    else if (isLettersAndDigits(password) && isLettersAndDigits(confirmation)) {
        if (password == confirmation)
            return 0;
        failure = tr("The secret of the \ntwo inputs is inconsistent");
    } else
        failure = tr("Must contain numbers, letters \n(can not use special symbols)");
    if (m_hint)
        m_hint->setText(failure);
    return -1;
}

QByteArray NW_Ptz_Widget::p2pBody() const
{
    if (!m_login)
        return {};
    const QByteArray enable = m_login->currentIndex() != 0 ? "1" : "0";
    const QByteArray sync = m_syncTime->currentIndex() != 0 ? "1" : "0";
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<P2PConfig");
    w.attr("Enable", QString::fromLatin1(enable));
    w.attr("SyncTime", QString::fromLatin1(sync));
    if (m_passwordRows) {
        w.attr("User", QStringLiteral("admin"));
        // an unchanged password goes back as the device's own bytes
        const std::string &stored = RemoteCfgStore::instance()->P2PConfig.Passwd;
        if (m_password->text() == QString::fromStdString(stored))
            w.storedAttr("Passwd", stored);
        else
            w.attr("Passwd", m_password->text());
    }
    w.line("/>");
    return w.body();
}

void NW_Ptz_Widget::onSaveBtnClicked()
{
    if (!hasCapability() || !isBuilt() || !m_login)
        return;
    m_enable = m_login->currentIndex() != 0 ? "1" : "0";
    m_syncTimeValue = m_syncTime->currentIndex() != 0 ? "1" : "0";
    if (m_passwordRows && m_enable == "1") {
        if (checkPassword(m_password->text(), m_confirm->text()) != 0)
            return;
        m_hint->clear();
    }
    // the store takes the new Enable only once the device took it (writeFinished)
    m_sentEnable = m_passwordRows ? m_enable : QByteArray();
    sendWrite(CMD_SET_P2P_CONFIG, p2pBody());
}

void NW_Ptz_Widget::writeFinished(int code, bool ok)
{
    if (code != CMD_SET_P2P_CONFIG)
        return;
    if (ok && !m_sentEnable.isEmpty())
        RemoteCfgStore::instance()->P2PConfig.Enable = m_sentEnable.toStdString();
    m_sentEnable.clear();
}

void NW_Ptz_Widget::storePassword(std::string *password) const
{
    if (!password || !m_password)
        return;
    *password = m_password->text().toStdString();
}

void NW_Ptz_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfgNetworkPage::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}
