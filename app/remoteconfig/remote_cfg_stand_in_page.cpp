#include "remote_cfg_stand_in_page.h"

#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"
#include "t_dev_capability_info.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace {

enum ReadKind { Get, Command, Data, Lan };

struct Read {
    int code;
    ReadKind kind;
};

QList<Read> readsOf(int pageId, int kind, bool iotLight)
{
    switch (pageId) {
    case PAGE_NETWORK_STATUS: return {{CMD_GET_NETWORK_STATUS, Command}};
    case PAGE_ETHERNET: return {{CMD_GET_LAN_CONFIG, Get}};
    case PAGE_CLOUD_HOST: return {{CMD_GET_P2P_CONFIG, Get}};
    case PAGE_MEDIA_STREAM: return {{CMD_GET_MEDIA_STREAM_CONFIG, Get}};
    case PAGE_GB28181: return {{CMD_GET_GB28181_CONFIG, Get}};
    case PAGE_IO_INPUT_ALARM:
    case PAGE_MOTION_ALARM: return {{CMD_GET_RECORD_CONFIG, Get}, {CMD_GET_ALARM_CONFIG, Get}};
    case PAGE_HUMANOID_REGION_CROSS:
        return {{CMD_GET_REGION_DETECTION, Get}, {CMD_GET_HUMAN_ALARM_CONFIG, Data}};
    case PAGE_FACE_RECOGNITION: return {{CMD_GET_FACE_RECOGNITION, Get}};
    case PAGE_LICENSE_PLATE: return {{CMD_GET_VEHICLE_ANALYSIS, Get}};
    case PAGE_HUMANOID_DETECTION: return {{CMD_GET_HUMAN_FORM_DETECTION, Get}};
    case PAGE_HUMANOID_ALARM: return {{CMD_GET_HUMAN_ALARM_CONFIG, Data}};
    case PAGE_HIGH_PARABOLA: return {{CMD_GET_HIGH_PARABOLIC, Get}};
    case PAGE_VEHICLE_DETECTION:
        if (kind == PAGE_POULTRY_DETECTION)
            return {{CMD_GET_POULTRY_REGION, Get}};
        if (kind == PAGE_LIVESTOCK_DETECTION)
            return {{CMD_GET_LIVESTOCK_REGION, Get}};
        return {{CMD_GET_VEHICLE_REGION, Get}};
    case PAGE_VIDEO_CAPTURE: return {{CMD_GET_VIDEO_CONFIG, Get}};
    case PAGE_VIDEO_ENCODE: return {{CMD_GET_VIDEO_CAPABILITY, Command}};
    case PAGE_AUDIO_ENCODE: return {{CMD_GET_VIDEO_CAPABILITY, Command}, {CMD_MEDIA_CONFIG_BASE, Get}};
    case PAGE_TIME_TITLE:
    case PAGE_PICTURE_CAPTURE:
    case PAGE_AUDIO_CAPTURE:
    case PAGE_PRIVACY_MASK:
    case PAGE_MEDIA_INFO: return {{CMD_MEDIA_CONFIG_BASE, Get}};
    case PAGE_LIGHT_SETTING:
        if (iotLight)
            return {{CMD_GET_LIGHT_CONFIG, Get}, {CMD_GET_IOT_LIGHT, Data}};
        return {{CMD_GET_LIGHT_CONFIG, Get}};
    case PAGE_ACCOUNT: return {{CMD_GET_USER_CONFIG, Get}};
    case PAGE_TIME_SETUP: return {{CMD_GET_TIME_CONFIG, Get}};
    case PAGE_DEVICE_LANGUAGE: return {{CMD_GET_MISC_CONFIG, Get}};
    case PAGE_LOG_SETUP: return {{CMD_GET_LOG_CONFIG, Get}};
    case PAGE_SYSTEM_MAINTAIN: return {{1700, Command}};
    case PAGE_REGULAR_MAINTAIN: return {{CMD_GET_MAINTAIN_CONFIG, Get}};
    case PAGE_DEVICE_INFO:
        return {{CMD_GET_VERSION_INFO, Command}, {CMD_GET_SERIAL_NUMBER, Command}, {1700, Command},
                {CMD_GET_HARDWARE_CONFIG, Lan}};
    case PAGE_AUDIO_BOARD_INPUT: return {{CMD_GET_HARDWARE_CONFIG, Lan}};
    default: return {};
    }
}

// The values of an answer text, which is one element or several side by side, as
// "Element.Attribute" (or the element's own text) and value, in document order; false
// when it is not readable XML. The kit's depth and document type limits hold here too.
bool readValues(const QByteArray &text, QList<QPair<QString, QString>> *out)
{
    QByteArray body = text.trimmed();
    if (body.startsWith("<?xml")) {
        const int end = body.indexOf("?>");
        body = end < 0 ? QByteArray() : body.mid(end + 2);
    }
    const QByteArray wrapped = "<ANSWER>" + body + "</ANSWER>";
    const int depth = RemoteCfgXml::nestingDepth(wrapped.constData());
    if (depth < 0 || depth > RemoteCfgXml::kMaxDepth)
        return false;
    QList<QPair<QString, QString>> values;
    QStringList path;
    QXmlStreamReader xml(wrapped);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            path << xml.name().toString();
            if (path.size() > 1)
                for (const QXmlStreamAttribute &a : xml.attributes())
                    values.append({path.last() + QLatin1Char('.') + a.name().toString(), a.value().toString()});
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace() && path.size() > 1)
                values.append({path.last(), xml.text().toString().trimmed()});
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return false;
    *out += values;
    return true;
}

} // namespace

RemoteCfgStandInPage::RemoteCfgStandInPage(int pageId, DKV_DEV_INFO *device, QWidget *parent)
    : RemoteCfg_Widget(device, parent), m_pageId(pageId), m_kind(pageId)
{
    m_heading = new QLabel(this);
    m_heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_values = new QTreeWidget(this);
    m_values->setColumnCount(2);
    m_values->setHeaderLabels({tr("Item"), tr("Value")});
    m_values->setRootIsDecorated(false);
    m_values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_values->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->addWidget(m_heading);
    layout->addWidget(m_values, 1);
}

RemoteCfgStandInPage::~RemoteCfgStandInPage() = default;

QList<int> RemoteCfgStandInPage::readCodes() const
{
    QList<int> codes;
    for (const Read &r : readsOf(m_pageId, m_kind, m_iotLight))
        codes << r.code;
    return codes;
}

void RemoteCfgStandInPage::record(const QString &call)
{
    m_calls << call;
}

void RemoteCfgStandInPage::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    record(QStringLiteral("requestConfig"));
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    for (const Read &r : readsOf(m_pageId, m_kind, m_iotLight)) {
        switch (r.kind) {
        case Get: sender->getConfig(device, r.code, nullptr, channel); break;
        case Command: sender->sendCommand(device, r.code, 0, "", channel); break;
        case Data: sender->sendDataCommand(device, r.code, 0, nullptr, channel); break;
        case Lan: sender->sendLanCommand(device, r.code, 0, nullptr); break;
        }
    }
}

int RemoteCfgStandInPage::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    record(QStringLiteral("setCapability"));
    m_iotLight = capability->iot_light_control != 0;
    return 0;
}

void RemoteCfgStandInPage::keepAnswer(int code, const char *text)
{
    QList<QPair<QString, QString>> values;
    if (text && readCodes().contains(code) && readValues(QByteArray(text), &values))
        m_answers.insert(code, QByteArray(text));
}

void RemoteCfgStandInPage::onRefreshUI()
{
    record(QStringLiteral("onRefreshUI"));
    show(readCodes());
}

void RemoteCfgStandInPage::onRefreshUI(int tab)
{
    record(QStringLiteral("onRefreshUI(%1)").arg(tab));
    show(readCodes());
}

void RemoteCfgStandInPage::onRefreshUI(const char *text, int code)
{
    record(QStringLiteral("onRefreshUI(text,%1)").arg(code));
    // these pages read the text they are given; the code may differ from the answer's
    // (the account page is passed 206), so keep it under the answer of this page's read
    const QList<int> codes = readCodes();
    int key = codes.contains(code) ? code : (codes.isEmpty() ? code : codes.first());
    QList<QPair<QString, QString>> values;
    if (text && readValues(QByteArray(text), &values))   // unreadable: the values on show stay
        m_answers.insert(key, QByteArray(text));
    show(codes.isEmpty() ? QList<int>{key} : codes);
}

void RemoteCfgStandInPage::onRefreshUI(TMediaConfigInfo *)
{
    record(QStringLiteral("onRefreshUI(media)"));
    show({CMD_MEDIA_CONFIG_BASE});
}

void RemoteCfgStandInPage::onRefreshIotUI()
{
    record(QStringLiteral("onRefreshIotUI"));
    show(readCodes());
}

void RemoteCfgStandInPage::onRefreshCaps()
{
    record(QStringLiteral("onRefreshCaps"));
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_VIDEO_CONFIG, nullptr, channel);
}

void RemoteCfgStandInPage::setDevMType(int type)
{
    record(QStringLiteral("setDevMType(%1)").arg(type));
    m_devMType = type;
}

void RemoteCfgStandInPage::setIpcType(int type)
{
    record(QStringLiteral("setIpcType(%1)").arg(type));
    m_ipcType = type;
}

void RemoteCfgStandInPage::onShowUI(int devMType)
{
    record(QStringLiteral("onShowUI(%1)").arg(devMType));
    m_devMType = devMType;
}

void RemoteCfgStandInPage::setPageKind(int kind)
{
    record(QStringLiteral("setPageKind(%1)").arg(kind));
    m_kind = kind;
}

void RemoteCfgStandInPage::startPreview()
{
    record(QStringLiteral("startPreview"));
    m_previewing = true;
}

void RemoteCfgStandInPage::stopPreview()
{
    record(QStringLiteral("stopPreview"));
    m_previewing = false;
}

int RemoteCfgStandInPage::restartNetwork()
{
    record(QStringLiteral("restartNetwork"));
    return RemoteCfgSender::instance()->sendCommand(device, CMD_RESTART_NETWORK, 0, "", channel);
}

void RemoteCfgStandInPage::storePassword(std::string *)
{
    record(QStringLiteral("storePassword"));
}

void RemoteCfgStandInPage::setResultText(const QString &text)
{
    record(QStringLiteral("setResultText"));
    m_resultText = text;
}

int RemoteCfgStandInPage::sendRecovery(int code)
{
    const int result = RemoteCfgSender::instance()->sendCommand(device, code, 0, "", channel);
    if (result >= 0)
        m_sentRecoveries.insert(code);
    return result;
}

bool RemoteCfgStandInPage::takeSentRecovery(int code)
{
    return m_sentRecoveries.remove(code);
}

void RemoteCfgStandInPage::onRebootBtnClicked()
{
    record(QStringLiteral("onRebootBtnClicked"));
    RemoteCfgSender::instance()->sendCommand(device, CMD_REBOOT, 0, "", channel);
}

bool RemoteCfgStandInPage::isSecretName(const QString &name)
{
    static const QRegularExpression secret(QStringLiteral("pass|pwd|key|secret|token"),
                                           QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

void RemoteCfgStandInPage::show(const QList<int> &codes)
{
    m_heading->setText(title.trimmed());
    QList<QPair<QString, QString>> values;
    for (int code : codes) {
        const auto it = m_answers.constFind(code);
        if (it != m_answers.constEnd())
            readValues(*it, &values);
    }
    m_values->clear();
    m_shown.clear();
    for (const auto &v : values) {
        const QString name = v.first.section(QLatin1Char('.'), -1);
        const QString value = isSecretName(name) ? QStringLiteral("***") : v.second;
        auto *item = new QTreeWidgetItem(m_values, {v.first, value});
        item->setFlags(Qt::ItemIsEnabled);
        m_shown << v.first + QLatin1Char('=') + value;
    }
}
