#include "edit_client_dev_dlg.h"

#include "login_flags.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "vantora_client_function.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cstring>

namespace {
bool isOnvifKind(uint32_t kind) { return kind == DEV_KIND_ONVIF_SEARCHED || kind == DEV_KIND_ONVIF; }
} // namespace

EditClientDevDlg::EditClientDevDlg(QWidget *parent) : ClientDevDialogBase(parent, "mw_closA.png")
{
    setWindowTitle(QStringLiteral("EditClientDevDlg"));
    setFixedSize(478, 421);
    m_lblTextTitle->setText(tr("Edit Device"));
    int row = 0;
    m_lblDevName = addLabel("m_lblDevName", tr("Device name"), row);
    m_DevNamelineEdit = addEdit("m_DevNamelineEdit", row++);
    m_lblIP = addLabel("m_lblIP", tr("IP"), row);
    m_IPlineEdit = addEdit("m_IPlineEdit", row++);
    m_lblProtocol = addLabel("m_lblProtocol", tr("protocol"), row);
    m_ProtocolCmbBox = addCombo("m_ProtocolCmbBox", row++);
    m_lblVideoPort = addLabel("m_lblVideoPort", tr("Video Port"), row);
    m_VideoPortlineEdit = addEdit("m_VideoPortlineEdit", row++);
    m_lblGroup = addLabel("m_lblGroup", tr("Group"), row);
    m_GroupCmbBox = addCombo("m_GroupCmbBox", row++);
    m_lblUserName = addLabel("m_lblUserName", tr("User Name"), row);
    m_UserNamelineEdit = addEdit("m_UserNamelineEdit", row++);
    m_lblPassword = addLabel("m_lblPassword", tr("Password"), row);
    m_PassWdlineEdit = addEdit("m_PassWdlineEdit", row++);
    finishForm(row);
    setTabOrder(m_DevNamelineEdit, m_IPlineEdit);
    setTabOrder(m_IPlineEdit, m_VideoPortlineEdit);
    setTabOrder(m_VideoPortlineEdit, m_GroupCmbBox);
    setTabOrder(m_GroupCmbBox, m_UserNamelineEdit);
    setTabOrder(m_UserNamelineEdit, m_PassWdlineEdit);
    setTabOrder(m_PassWdlineEdit, m_OKBtn);
    setTabOrder(m_OKBtn, m_CancelBtn);
    setTabOrder(m_CancelBtn, m_btnClose);

    connect(m_btnClose, &QPushButton::clicked, this, &EditClientDevDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &EditClientDevDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &EditClientDevDlg::onbtnCancleClicked);
    setIpRule(m_IPlineEdit);
    m_VideoPortlineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), m_VideoPortlineEdit));
    setLoginRules(m_UserNamelineEdit);
    setLoginRules(m_PassWdlineEdit);
    m_PassWdlineEdit->setEchoMode(QLineEdit::Password);
    loadGroups();
    // filled before the connection, so filling does not run the slot
    m_ProtocolCmbBox->addItem(QStringLiteral("ZEL"), 0);
    m_ProtocolCmbBox->addItem(QStringLiteral("ONVIF"), 1);
    connect(m_ProtocolCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EditClientDevDlg::slotProtocolCmbBoxCurIndexChanged);
}

void EditClientDevDlg::setDevice(DKV_DEV_INFO *d)
{
    m_device = d;
    for (QLineEdit *e : {m_DevNamelineEdit, m_IPlineEdit, m_UserNamelineEdit, m_PassWdlineEdit})
        e->clear();
    if (!d)
        return;
    m_DevNamelineEdit->setText(QString::fromUtf8(fieldBytes(d->szDevName)));
    m_IPlineEdit->setText(QString::fromUtf8(fieldBytes(d->szDevKey)));
    m_VideoPortlineEdit->setText(QString::number(d->iPort));
    const int g = m_GroupCmbBox->findText(QString::fromUtf8(fieldBytes(d->szGroupName)), Qt::MatchExactly);
    if (g >= 0)
        m_GroupCmbBox->setCurrentIndex(g);
    m_UserNamelineEdit->setText(QString::fromUtf8(fieldBytes(d->devLoginUser)));
    m_PassWdlineEdit->setText(QString::fromUtf8(fieldBytes(d->devLoginPassword)));
    m_lblTextInfo->clear();
    const bool twoLenses = isMultiChannelIpcDevice(d);
    if (d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_ONVIF_SEARCHED || twoLenses) {
        m_lblProtocol->hide();
        m_ProtocolCmbBox->hide();
        m_lblTextInfo->setText(twoLenses ? tr("The ZEL gun ball equipment is not allowed to switch access protocols")
                                         : tr("switching access protocols is not supported"));
    } else {
        m_lblProtocol->show();
        m_ProtocolCmbBox->show();
    }
    if (isOnvifKind(d->eDevKind)) {
        m_lblVideoPort->setText(tr("Port"));
        m_ProtocolCmbBox->setCurrentIndex(1);
    } else {
        m_lblVideoPort->setText(tr("Video Port"));
        m_ProtocolCmbBox->setCurrentIndex(0);
    }
}

void EditClientDevDlg::slotProtocolCmbBoxCurIndexChanged(int)
{
    if (!m_device)
        return;
    const bool onvif = isOnvifKind(m_device->eDevKind);
    switch (m_ProtocolCmbBox->currentData().toInt()) {
    case 0:
        m_VideoPortlineEdit->setText(onvif ? QStringLiteral("554") : QString::number(m_device->iPort));
        m_lblVideoPort->setText(tr("Video Port"));
        break;
    case 1:
        m_VideoPortlineEdit->setText(onvif ? QString::number(m_device->iPort) : QStringLiteral("80"));
        m_lblVideoPort->setText(tr("Port"));
        break;
    default:
        break;
    }
}

void EditClientDevDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
}

void EditClientDevDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    close();
    reject();
}

void EditClientDevDlg::onbtnOkClicked()
{
    DKV_DEV_INFO *d = m_device;
    if (!d)
        return;
    TDbDevInfo oldRow, newRow;
    DevNameManagement::toDbDeviceRecord(d, &oldRow, nullptr);
    char stored[64] = {};
    DevNameManagement::instance()->getLocalName(d, stored, int(sizeof stored));
    std::memset(oldRow.szName, 0, sizeof oldRow.szName);
    copyText(oldRow.szName, stored);
    DevNameManagement::instance()->clearNameCache();

    const QString name = m_DevNamelineEdit->text(), ip = m_IPlineEdit->text(), password = m_PassWdlineEdit->text(),
                  user = m_UserNamelineEdit->text(), group = m_GroupCmbBox->currentText(),
                  port = m_VideoPortlineEdit->text();
    for (const QString &t : {name, ip, password, user, group, port})
        if (t.isEmpty()) {
            m_lblTextInfo->setText(tr("The Device information is incomplete, please confirm"));
            return;
        }
    // the typing validator lets a partial address and 99999 through
    if (!clientdev::isIpv4Text(ip) || !clientdev::isPortText(port) || !clientdev::fitsField(name, 64)
        || !clientdev::fitsField(user, 32) || !clientdev::fitsField(password, 32)) {
        m_lblTextInfo->setText(tr("Input is not legal"));
        return;
    }
    const QByteArray oldId = fieldBytes(oldRow.szId);
    const bool addressChanged = ip.toUtf8() != oldId;
    if (addressChanged) {
        VantoraClientFunction *client = g_clientFunction;
        DevInfoManager *reg = client ? client->getDevInfoManager() : nullptr;
        QMap<QString, DKV_DEV_INFO *> map;
        if (reg)
            reg->getDevInfoMap(map, false);
        for (DKV_DEV_INFO *other : qAsConst(map))
            if (other && fieldBytes(other->szDevKey) != oldId && QString::fromUtf8(fieldBytes(other->szDevKey)) == ip) {
                m_lblTextInfo->setText(tr("The device has exist, please comfirm!"));
                return;
            }
    }
    std::memcpy(&newRow, &oldRow, sizeof newRow);
    std::memset(newRow.szId, 0, sizeof newRow.szId);
    copyText(newRow.szId, ip.toUtf8());
    std::memset(newRow.szName, 0, sizeof newRow.szName);
    copyText(newRow.szName, name.toUtf8());
    std::memset(newRow.szGroupName, 0, sizeof newRow.szGroupName);
    copyText(newRow.szGroupName, group.toUtf8());
    std::memset(newRow.szUser, 0, sizeof newRow.szUser);
    copyText(newRow.szUser, user.toUtf8());
    std::memset(newRow.szPassword, 0, sizeof newRow.szPassword);
    copyText(newRow.szPassword, password.toUtf8());
    newRow.iPort = port.toInt(nullptr, 10);
    if (d->eDevKind == DEV_KIND_LAN_IPC || d->eDevKind == DEV_KIND_ONVIF) {
        if (m_ProtocolCmbBox->currentData().toInt() == 1) {
            newRow.iCmdPort = newRow.iPort;
            newRow.iDevKind = DEV_KIND_ONVIF;
        } else {
            newRow.iCmdPort = DEV_DEFAULT_CMD_PORT;
            newRow.iDevKind = DEV_KIND_LAN_IPC;
        }
    }
    // a refused change keeps the dialog open: accepting it would show the edit as done
    if (cms_db_modifyDevice(localUserName.toUtf8().left(31).constData(), &oldRow, &newRow, 0) != 0) {
        m_lblTextInfo->setText(tr("Failed to save the device, please try again"));
        return;
    }
    DevNameManagement::instance()->clearNameCache();
    copyText(d->szDevName, name.toUtf8());
    copyText(d->devLoginPassword, password.toUtf8());
    copyText(d->devLoginUser, user.toUtf8());
    copyText(d->szGroupName, group.toUtf8());
    d->iPort = newRow.iPort;
    d->iCmdPort = newRow.iCmdPort;
    d->eDevKind = uint32_t(newRow.iDevKind);
    if (addressChanged) {
        d->bAddressEdited = 1;
        copyText(d->szEditedAddress, ip.toUtf8());
    }
    accept();
}
