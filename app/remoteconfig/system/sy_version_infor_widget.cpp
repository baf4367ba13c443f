#include "sy_version_infor_widget.h"

#include "app_globals.h"
#include "device_kind.h"
#include "factory_mode.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const char *const kVersionGroupStyle = "QGroupBox::title{color:green;}";

QLineEdit *readOnlyEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setEnabled(false);
    return edit;
}

// the attribute when present and not empty
bool filledAttribute(const QDomElement &root, const char *name, QString *value)
{
    if (!root.hasAttribute(QLatin1String(name)))
        return false;
    *value = root.attribute(QLatin1String(name));
    return !value->isEmpty();
}

} // namespace

SY_VersionInfor_Widget::SY_VersionInfor_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent)
{
    m_audioNames << tr("Mic") << tr("Line-In");
    m_iotLightNames << tr("Normal infraredlight and pwm whitelight") << tr("Normal infraredlight")
                    << tr("PWM white light board") << tr("PWM Infrared Light Board")
                    << tr("PWM infrared and white light board") << tr("No light board");
    m_lightNames << tr("Passive infrared light board") << tr("PWM Warm Light Board") << tr("PWM white light board")
                 << tr("PWM Infrared Light Board") << tr("PWM infrared warm light board")
                 << tr("PWM infrared white light board") << tr("No light board");
    // slots 14, 18, 20 and 21 carry the maker's module and edition codes; our names are neutral
    m_funcNames << tr("NULL") << tr("PTZ") << tr("PUSH") << tr("HUMANFORM") << tr("HUMANFACE")
                << tr("LICENSEPLATE") << tr("VEHICLETYPE") << tr("VIDEOSUMMAEY") << tr("CLOUDVIDEOVIP")
                << tr("AIPTZ") << tr("WARMLIGHT") << tr("INFRAREDTINYPTZ") << tr("FLICKERTINYPTZ") << tr("400MP")
                << tr("MODULECODE") << tr("DOUBLELIGHT") << tr("HUMANVEHICLE") << tr("AITINYPTZ")
                << tr("EDITIONCODE1") << tr("BIGPTZ") << tr("EDITIONCODE2") << tr("EDITIONCODE3") << QString()
                << QString() << tr("CRUISE") << tr("BIGSPK") << tr("garden light code") << tr("model change code")
                << tr("6MP model change code");
}

SY_VersionInfor_Widget::~SY_VersionInfor_Widget() = default;

void SY_VersionInfor_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    sender->sendCommand(device, CMD_GET_VERSION_INFO, 0, "", channel);
    sender->sendCommand(device, CMD_GET_SERIAL_NUMBER, 0, "", channel);
    if (!isCloudDevice(device))
        sender->sendLanCommand(device, CMD_GET_HARDWARE_CONFIG, 0, nullptr);
    sender->sendCommand(device, CMD_GET_FUNC_CODE, 0, "", channel);
}

int SY_VersionInfor_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

void SY_VersionInfor_Widget::initUI()
{
    auto makeCopyButton = [this](QWidget *parent) {
        auto *b = new PushButton(parent);
        b->setButtonText(tr("Copy"));
        b->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
        b->setFixedSize(75, 23);
        return b;
    };

    auto *sys = new QGroupBox(tr("System Info"), this);
    sys->setStyleSheet(QLatin1String(kVersionGroupStyle));
    auto *sysGrid = new QGridLayout(sys);
    sysGrid->setContentsMargins(20, 20, 20, 20);
    sysGrid->setAlignment(Qt::AlignTop);
    m_kernel = readOnlyEdit(sys);
    m_fileSystem = readOnlyEdit(sys);
    m_serial = readOnlyEdit(sys);
    m_fileCopyBtn = makeCopyButton(sys);
    m_serialCopyBtn = makeCopyButton(sys);
    const QString captions[3] = {tr("Kernel Version"), tr("File System Version"), tr("Serial Number")};
    QLineEdit *edits[3] = {m_kernel, m_fileSystem, m_serial};
    PushButton *buttons[3] = {nullptr, m_fileCopyBtn, m_serialCopyBtn};
    for (int row = 0; row < 3; ++row) {
        sysGrid->addWidget(new QLabel(captions[row], sys), row, 0);
        sysGrid->addWidget(new QLabel(sys), row, 1);
        sysGrid->addWidget(edits[row], row, 2);
        sysGrid->addWidget(new QLabel(sys), row, 3);
        if (buttons[row])
            sysGrid->addWidget(buttons[row], row, 4);
    }

    m_hwGroup = new QGroupBox(tr("Hardware Info"), this);
    m_hwGroup->setStyleSheet(QLatin1String(kVersionGroupStyle));
    auto *hwGrid = new QGridLayout(m_hwGroup);
    hwGrid->setContentsMargins(20, 20, 20, 20);
    hwGrid->setSpacing(10);
    const QString hwCaptions[4] = {tr("Audio configuration"), tr("Light board type"), tr("Light board brightness"),
                                   tr("Version Information")};
    for (int row = 0; row < 4; ++row) {
        m_hwLabels[row] = new QLabel(hwCaptions[row], m_hwGroup);
        m_hwLabels[row]->setMinimumSize(80, 20);
        m_hwEdits[row] = readOnlyEdit(m_hwGroup);
        m_hwEdits[row]->setMinimumSize(400, 20);
        hwGrid->addWidget(m_hwLabels[row], row, 0);
        hwGrid->addWidget(m_hwEdits[row], row, 1);
    }
    m_hwGroup->hide();

    m_funcGroup = new QGroupBox(tr("Function code Info"), this);
    m_funcGroup->setStyleSheet(QLatin1String(kVersionGroupStyle));
    auto *funcGrid = new QGridLayout(m_funcGroup);
    funcGrid->setContentsMargins(20, 20, 20, 20);
    funcGrid->setSpacing(10);
    m_authorizedLabel = new QLabel(tr("Authorized Function code"), m_funcGroup);
    m_supportLabel = new QLabel(tr("Support Function Code"), m_funcGroup);
    m_authorized = readOnlyEdit(m_funcGroup);
    m_support = readOnlyEdit(m_funcGroup);
    for (QLabel *l : {m_authorizedLabel, m_supportLabel})
        l->setMinimumSize(80, 20);
    for (QLineEdit *e : {m_authorized, m_support})
        e->setMinimumSize(400, 20);
    funcGrid->addWidget(m_authorizedLabel, 0, 0);
    funcGrid->addWidget(m_authorized, 0, 1);
    funcGrid->addWidget(m_supportLabel, 1, 0);
    funcGrid->addWidget(m_support, 1, 1);
    m_funcGroup->hide();

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(sys);
    outer->addWidget(m_hwGroup);
    outer->addWidget(m_funcGroup);
    outer->addWidget(new QWidget(this));
    outer->addStretch();

    connect(m_fileCopyBtn, &QPushButton::clicked, this, &SY_VersionInfor_Widget::onFileInfoCopyBtnClicked);
    connect(m_serialCopyBtn, &QPushButton::clicked, this, &SY_VersionInfor_Widget::onSEQInfoCopyBtnClicked);
}

void SY_VersionInfor_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_fileCopyBtn)
        adjustButtonSize(m_fileCopyBtn);
    if (m_serialCopyBtn)
        adjustButtonSize(m_serialCopyBtn);
}

void SY_VersionInfor_Widget::onRefreshUI(const char *xml, int cmd)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    QDomDocument doc;
    if (!RemoteCfgXml::load(xml, &doc))
        return;
    const QDomElement root = doc.documentElement();
    switch (cmd) {
    case CMD_GET_VERSION_INFO:
        if (RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
            readVersion(root);
        break;
    case CMD_GET_SERIAL_NUMBER:
        if (RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM") && root.hasAttribute(QStringLiteral("SerialNumber"))) {
            const QString serial = root.attribute(QStringLiteral("SerialNumber"));
            m_serial->setText(serial);
            m_serialCopyBtn->setVisible(!serial.isEmpty());
        }
        break;
    case CMD_GET_HARDWARE_CONFIG:
        if (m_capability && RemoteCfgXml::hasRoot(doc, "HardwareConfig"))
            readHardware(root);
        break;
    case CMD_GET_FUNC_CODE:
        if (RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
            readFunctionCodes(root);
        break;
    default:
        break;
    }
}

void SY_VersionInfor_Widget::readVersion(const QDomElement &root)
{
    if (!root.hasAttribute(QStringLiteral("KernelVersion")) || !root.hasAttribute(QStringLiteral("FileSystemVersion")))
        return;
    const QString fileSystem = root.attribute(QStringLiteral("FileSystemVersion"));
    m_kernel->setText(root.attribute(QStringLiteral("KernelVersion")));
    m_fileSystem->setText(fileSystem);
    m_fileCopyBtn->setVisible(!fileSystem.isEmpty());
}

void SY_VersionInfor_Widget::readHardware(const QDomElement &root)
{
    m_hwGroup->show();
    auto hideRow = [this](int row) {
        m_hwLabels[row]->hide();
        m_hwEdits[row]->hide();
    };
    QString value;
    if (!filledAttribute(root, "AudioInputType", &value)) {
        hideRow(0);
    } else {
        const int v = RemoteCfgXml::atoiSaturating(value);
        if (v >= 0 && v < m_audioNames.size())
            m_hwEdits[0]->setText(m_audioNames[v]);
    }
    if (!filledAttribute(root, "LightMode", &value)) {
        hideRow(1);
    } else {
        const QStringList &names = lightBoardNames(m_capability->HWCFG_INFO_IOT != 0);
        const int v = RemoteCfgXml::atoiSaturating(value);
        // 255 is "no board"; the last name is only reached through it
        if (v == 255)
            m_hwEdits[1]->setText(names.last());
        else if (v >= 0 && v < names.size() - 1)
            m_hwEdits[1]->setText(names[v]);
    }
    if (!filledAttribute(root, "LightVal", &value))
        hideRow(2);
    else
        m_hwEdits[2]->setText(value);
    if (!filledAttribute(root, "HWVersion", &value))
        hideRow(3);
    else
        m_hwEdits[3]->setText(value);
}

QString SY_VersionInfor_Widget::decodeFunctionCodes(const QString &codes) const
{
    QStringList names;
    for (const QString &part : codes.split(QLatin1Char(','))) {
        bool ok = false;
        int c = part.toInt(&ok);
        if (!ok)
            c = 0;   // not a number (an empty part too) reads as 0
        const QString name = c >= 0 && c < m_funcNames.size() ? m_funcNames[c] : QString();
        names << (name.isEmpty() ? QStringLiteral("(%1)").arg(c) : name);
    }
    return names.join(QLatin1Char(','));
}

void SY_VersionInfor_Widget::readFunctionCodes(const QDomElement &root)
{
    const bool hasAuthorized = root.hasAttribute(QStringLiteral("FuncCode"));
    const bool hasSupport = root.hasAttribute(QStringLiteral("SupportFuncCode"));
    if (hasAuthorized)
        m_authorized->setText(decodeFunctionCodes(root.attribute(QStringLiteral("FuncCode"))));
    if (hasSupport)
        m_support->setText(decodeFunctionCodes(root.attribute(QStringLiteral("SupportFuncCode"))));

    if (programFactoryMode()) {
        m_funcGroup->show();
        m_authorizedLabel->show();
        m_authorized->show();
        m_supportLabel->setVisible(hasSupport);
        m_support->setVisible(hasSupport);
    } else {
        m_supportLabel->hide();
        m_support->hide();
        m_authorizedLabel->setText(tr("function code"));
        m_funcGroup->setVisible(hasAuthorized);
        m_authorizedLabel->setVisible(hasAuthorized);
        m_authorized->setVisible(hasAuthorized);
    }
}

void SY_VersionInfor_Widget::copyToClipboard(const QLineEdit *edit, const QString &confirmation)
{
    if (!edit || edit->text().isEmpty())
        return;
    QApplication::clipboard()->setText(edit->text());
    showMessage(QString(), confirmation);
}

void SY_VersionInfor_Widget::onFileInfoCopyBtnClicked()
{
    copyToClipboard(m_fileSystem, tr("File system version has been copied to clipboard."));
}

void SY_VersionInfor_Widget::onSEQInfoCopyBtnClicked()
{
    copyToClipboard(m_serial, tr("Serial number has been copied to clipboard."));
}
