#include "add_client_dev_dlg.h"

#include "dev_info_manager.h"
#include "device_manage_widget.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddClientDevDlg::AddClientDevDlg(QWidget *parent) : ClientDevDialogBase(parent, "mw_closeA.png")
{
    setWindowTitle(QStringLiteral("AddClientDevDlg"));
    setFixedSize(392, 511);
    m_lblTextTitle->setText(tr("Add Device"));
    int row = 0;
    m_lblDevName = addLabel("m_lblDevName", tr("Device name"), row);
    m_DevNamelineEdit = addEdit("m_DevNamelineEdit", row++);
    m_lblIP = addLabel("m_lblIP", tr("IP"), row);
    m_IPlineEdit = addEdit("m_IPlineEdit", row++);
    m_lblVideoPort = addLabel("m_lblVideoPort", tr("Video Port"), row);
    m_VideoPortlineEdit = addEdit("m_VideoPortlineEdit", row++);
    m_lblDevType = addLabel("m_lblDevType", tr("Device Type"), row);
    m_DevTypeCmbBox = addCombo("m_DevTypeCmbBox", row++);
    m_lblProtocol = addLabel("m_lblProtocol", tr("protocol"), row);
    m_ProtocolCmbBox = addCombo("m_ProtocolCmbBox", row++);
    m_lblChannelType = addLabel("m_lblChannelType", tr("Channel Type"), row);
    m_ChannelTypeCmbBox = addCombo("m_ChannelTypeCmbBox", row++);
    m_lblGroup = addLabel("m_lblGroup", tr("Group"), row);
    m_GroupCmbBox = addCombo("m_GroupCmbBox", row++);
    m_lblUserName = addLabel("m_lblUserName", tr("User Name"), row);
    m_UserNamelineEdit = addEdit("m_UserNamelineEdit", row++);
    m_lblPassword = addLabel("m_lblPassword", tr("Password"), row);
    m_PassWdlineEdit = addEdit("m_PassWdlineEdit", row++);
    finishForm(row);
    m_OKBtn->setDefault(true);
    m_OKBtn->setAutoDefault(true);
    setTabOrder(m_DevNamelineEdit, m_IPlineEdit);
    setTabOrder(m_IPlineEdit, m_VideoPortlineEdit);
    setTabOrder(m_VideoPortlineEdit, m_DevTypeCmbBox);
    setTabOrder(m_DevTypeCmbBox, m_GroupCmbBox);
    setTabOrder(m_GroupCmbBox, m_UserNamelineEdit);
    setTabOrder(m_UserNamelineEdit, m_PassWdlineEdit);
    setTabOrder(m_PassWdlineEdit, m_OKBtn);
    setTabOrder(m_OKBtn, m_CancelBtn);
    setTabOrder(m_CancelBtn, m_btnClose);

    connect(m_btnClose, &QPushButton::clicked, this, &AddClientDevDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &AddClientDevDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &AddClientDevDlg::onbtnCancleClicked);
    connect(m_DevTypeCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddClientDevDlg::onCbxChannelTypeCurrentIndexChanged);
    connect(m_ProtocolCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddClientDevDlg::slotProtocolCmbBoxCurIndexChanged);
    initForm();
}

void AddClientDevDlg::initForm()
{
    for (QLineEdit *e : {m_DevNamelineEdit, m_IPlineEdit, m_VideoPortlineEdit, m_UserNamelineEdit, m_PassWdlineEdit})
        e->clear();
    m_DevTypeCmbBox->addItem(tr("IPC"), 0);
    m_DevTypeCmbBox->addItem(tr("NVR"), 1);
    m_ProtocolCmbBox->addItem(QStringLiteral("ZEL"), 0);
    m_ProtocolCmbBox->addItem(QStringLiteral("ONVIF"), 1);
    m_ChannelTypeCmbBox->addItem(tr("Single Channel"));
    m_ChannelTypeCmbBox->addItem(tr("Dual channel"));
    loadGroups();
    setIpRule(m_IPlineEdit);
    m_VideoPortlineEdit->setValidator(new QIntValidator(0, 65535, m_VideoPortlineEdit));
    setLoginRules(m_UserNamelineEdit);
    setLoginRules(m_PassWdlineEdit);
    m_PassWdlineEdit->setEchoMode(QLineEdit::Password);
    m_VideoPortlineEdit->setText(QStringLiteral("554"));
    m_UserNamelineEdit->setText(QStringLiteral("admin"));
}

void AddClientDevDlg::onbtnCloseclicked()
{
    close();
    reject();
}

void AddClientDevDlg::onbtnCancleClicked() { reject(); }

void AddClientDevDlg::onbtnOkClicked()
{
    if (addDevice() != -1)
        accept();
}

void AddClientDevDlg::onCbxChannelTypeCurrentIndexChanged(int index)
{
    const bool nvr = index == 1;
    m_lblChannelType->setVisible(!nvr);
    m_ChannelTypeCmbBox->setVisible(!nvr);
    m_lblProtocol->setVisible(!nvr);
    m_ProtocolCmbBox->setVisible(!nvr);
}

void AddClientDevDlg::slotProtocolCmbBoxCurIndexChanged(int)
{
    switch (m_ProtocolCmbBox->currentData().toInt()) {
    case 0:
        m_VideoPortlineEdit->setText(QStringLiteral("554"));
        m_lblVideoPort->setText(tr("Video Port"));
        m_ChannelTypeCmbBox->setEnabled(true);
        break;
    case 1:
        m_lblVideoPort->setText(tr("Port"));
        m_VideoPortlineEdit->setText(QStringLiteral("80"));
        m_ChannelTypeCmbBox->setCurrentIndex(0);
        m_ChannelTypeCmbBox->setEnabled(false);
        break;
    default:
        break;
    }
}

int AddClientDevDlg::addDevice()
{
    const QString name = m_DevNamelineEdit->text();
    const QString ip = m_IPlineEdit->text();
    const QString port = m_VideoPortlineEdit->text();
    const QString group = m_GroupCmbBox->currentText();
    const QString type = m_DevTypeCmbBox->currentText();
    const QString user = m_UserNamelineEdit->text();
    const QString password = m_PassWdlineEdit->text();
    for (const QString &t : {name, ip, port, group, type, user, password})
        if (t.isEmpty()) {
            m_lblTextInfo->setText(tr("The Device information is incomplete, please confirm"));
            return -1;
        }
    // the address form, the port range and the widths of the database row (name 64,
    // login 32 bytes) are checked before anything is built, so a refusal leaves no trace
    if (!clientdev::isIpv4Text(ip) || !clientdev::isPortText(port) || !clientdev::fitsField(name, 64)
        || !clientdev::fitsField(user, 32) || !clientdev::fitsField(password, 32)) {
        m_lblTextInfo->setText(tr("Input is not legal"));
        return -1;
    }
    VantoraClientFunction *client = g_clientFunction;
    DevInfoManager *reg = client ? client->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *existing = nullptr;
    if (reg && reg->getDevInfo(ip, &existing) == 0 && existing) {
        m_lblTextInfo->setText(tr("The device has been added!"));
        close();
        return -1;
    }
    if (!client || !reg)
        return -1;
    auto *array = new (std::nothrow) DKV_DEV_INFO[1];
    if (!array)
        return -1;
    DKV_DEV_INFO &d = array[0];
    reg->initDevInfo(&d);
    d.iOrder = 0;
    copyText(d.szDevName, name.toUtf8());
    copyText(d.szDevKey, ip.toUtf8());
    d.iPort = port.toInt(nullptr, 10);
    copyText(d.devLoginUser, user.toUtf8());
    copyText(d.devLoginPassword, password.toUtf8());
    if (type == QLatin1String("NVR") || m_DevTypeCmbBox->currentData().toInt() == 1)
        d.eDevKind = DEV_KIND_LAN_NVR;
    else
        d.eDevKind = m_ProtocolCmbBox->currentData().toInt() == 1 ? DEV_KIND_ONVIF : DEV_KIND_LAN_IPC;
    if ((d.eDevKind == DEV_KIND_LAN_IPC || d.eDevKind == DEV_KIND_ONVIF) && m_ChannelTypeCmbBox->currentIndex() != 0) {
        d.feature = DEV_FEATURE_TWO_LENSES;
        d.iChannelCount = 2;
    }
    copyText(d.szDevId, QStringLiteral("DV_%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))).toUtf8());
    copyText(d.szGroupName, group.toUtf8());
    if (d.eDevKind == DEV_KIND_LAN_NVR || d.eDevKind == DEV_KIND_CLOUD_NVR)
        d.iCmdPort = DEV_NVR_CMD_PORT;
    else if (d.eDevKind == DEV_KIND_ONVIF)
        d.iCmdPort = d.iPort;
    else
        d.iCmdPort = DEV_DEFAULT_CMD_PORT;
    if (client->saveDevicesAsync(array, 1) != 0) {
        delete[] array;
        return -1;
    }
    if (auto *page = qobject_cast<DeviceManageWidget *>(parentWidget())) {
        page->addDeviceRow(&array[0], 0);
        page->removeSearchRows(array, 1);
    }
    // sent like the page's other device events; the window frees the array
    if (QObject *window = VantoraClientFunction::mainWindow()) {
        VantoraEvent event(EVT_ADD_DEVICES, reinterpret_cast<qint64>(array), 1);
        QCoreApplication::sendEvent(window, &event);
    } else {
        delete[] array;
    }
    return 0;
}
