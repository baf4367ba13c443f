#include "dev_name_manager.h"

#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_name_text.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "login_flags.h"
#include "module_signal_ctrl.h"
#include "osd_overlay_info.h"
#include "remote_cfg_sender.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_nvr_channel_info.h"
#include "t_nvr_channel_name.h"
#include "t_timer.h"
#include "t_timer_manager.h"
#include "text_encoding.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QRegularExpression>

#include <cstring>

namespace {

constexpr int CMD_GET_VIDEO_CONFIG = 501;
constexpr int CMD_SET_OSD_OVERLAY = 525;
constexpr int CMD_NVR_GET_OSD = 2550;
constexpr int CMD_NVR_SET_OSD = 2555;

bool isRecorderKind(const DKV_DEV_INFO *d) { return d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR; }

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

// The record copy the main window receives with a rename.
void copyForModify(const DKV_DEV_INFO *src, DKV_DEV_INFO *dst)
{
    resetDevInfo(dst);
    copyText(dst->szDevKey, src->szDevKey);
    copyText(dst->szDevId, src->szDevId);
    std::memcpy(dst->szDevName, src->szDevName, sizeof dst->szDevName);
    copyText(dst->szGroupName, src->szGroupName);
    copyText(dst->devLoginUser, src->devLoginUser);
    copyText(dst->devLoginPassword, src->devLoginPassword);
    dst->eDevKind = src->eDevKind;
    dst->iChannel = src->iChannel;
    dst->iChannelCount = src->iChannelCount;
    dst->lLoginHandle = src->lLoginHandle;
    dst->iPort = src->iPort;
    dst->iCmdPort = src->iCmdPort;
    dst->feature = src->feature;
    dst->lastHeartTime = src->lastHeartTime;
    dst->FunctionLimt = src->FunctionLimt;
}

void sendModify(DKV_DEV_INFO *temp)
{
    QObject *window = VantoraClientFunction::mainWindow();
    if (!window)
        return;
    // synchronous: the record on the caller's stack stays valid while the window copies it
    VantoraEvent event(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(temp), 1);
    QCoreApplication::sendEvent(window, &event);
}

QByteArray channelOwner(bool cloud)
{
    if (!cloud)
        return localUserName.toUtf8().left(31);
    char a[256] = {}, b[256] = {}, userId[256] = {};
    if (DVK_GetLoginInfo(a, b, userId) == 0 && userId[0])
        return QByteArray(userId, int(strnlen(userId, 255)));
    return cloudUserId.toUtf8().left(255);
}

// The overlay values the write repeats.
struct Overlay {
    int enable = 0, transparency = 0;
    int timeX = 0, timeY = 0, week = 0;
    QString format;
    int titleX = 0, titleY = 0;
    QString titleHex;
};

int intAttr(const QDomElement &e, const char *name) { return e.attribute(QLatin1String(name)).toInt(); }

QString first16(const QString &s) { return s.left(16); }

// A title read from a device equals the stored name when their first 16 characters
// agree, or when it is the title that name would be written as.
bool sameTitle(const QString &title, const QString &stored)
{
    return first16(title) == first16(stored) || first16(title) == first16(DevNameManagement::formatOsdTitle(stored));
}

} // namespace

DevNameManager::DevNameManager(const QString &requestId, bool osdSync, QObject *parent)
    : QObject(parent), m_requestId(requestId), m_osdSync(osdSync)
{
    m_timer = TTimerManager::createTimer(1000);
    if (m_timer)
        connect(m_timer, &TTimer::signalTimeout, this, &DevNameManager::slotConnectDevResponseSignalTimeout);
}

DevNameManager::~DevNameManager()
{
    if (m_timer)
        TTimerManager::releaseTimer(m_timer);
}

int DevNameManager::requestOsdConfig(DKV_DEV_INFO *d)
{
    if (!d)
        return -1;
    if (!isRecorderKind(d)) {
        if (isCloudDevice(d))
            return DVK_GetConfig(d->szDevKey, CMD_GET_VIDEO_CONFIG, "");
        return RemoteCfgSender::instance()->getConfig(d, CMD_GET_VIDEO_CONFIG, nullptr, int(d->iChannel) - 1);
    }
    const int index = int(d->iChannel) - 1;
    const QByteArray body = index == 255 ? QByteArray("<REQUEST_PARAM\r\nChannelId=\"0xff\"\r\n/>")
                                         : "<REQUEST_PARAM\r\nChannelId=\"" + QByteArray::number(index) + "\"\r\n/>";
    if (isCloudDevice(d))
        return DVK_GetConfig(d->szDevKey, CMD_GET_VIDEO_CONFIG, body.constData());
    return RemoteCfgSender::instance()->getConfig(d, CMD_NVR_GET_OSD, body.constData(), -1);
}

void DevNameManager::beginWait(DKV_DEV_INFO *record)
{
    m_device = record;
    m_pendingTitles.clear();
    m_deviceKey = int(record->lLoginHandle);
    setWaiting(true);
}

int DevNameManager::start(DKV_DEV_INFO *record)
{
    const int rc = requestOsdConfig(record);
    if (rc == 0)
        beginWait(record);
    return rc;
}

void DevNameManager::setWaiting(bool waiting)
{
    if (!m_timer)
        return;
    ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
    if (waiting) {
        m_timer->stop();
        if (!m_listening) {
            connect(hub, &ModuleSignalCtrl::signalDeviceAUXResponse, this, &DevNameManager::slotDeviceAUXResponse);
            m_listening = true;
        }
        m_waitClock.start();
        m_timer->start(kAnswerTimeoutMs);
    } else {
        m_timer->stop();
        if (m_listening) {
            disconnect(hub, &ModuleSignalCtrl::signalDeviceAUXResponse, this, &DevNameManager::slotDeviceAUXResponse);
            m_listening = false;
        }
    }
}

void DevNameManager::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    setWaiting(false);
    emit signalFinished(m_requestId);   // last step: the management may drop this object
}

void DevNameManager::slotConnectDevResponseSignalTimeout()
{
    // the timer runs on the timer thread: a time-out queued before a restart or a stop
    // reaches this slot late and must not end the new wait
    if (!m_listening || !m_waitClock.isValid() || m_waitClock.elapsed() < kAnswerTimeoutMs - 50)
        return;
    finish();
}

DevNameManager::RenameResult DevNameManager::renameDevice(DKV_DEV_INFO *d, const QString &name, bool save)
{
    if (!d)
        return RenameNothing;
    m_save = save;
    if (devname::nameUtf8(d) == name)
        return RenameNothing;
    const bool multiLensDevice = isMultiChannelIpcDevice(d) && d->iChannel == 0;
    if (m_osdSync && d->eDevKind != DEV_KIND_LAN_NVR && !multiLensDevice && hasSharePermission(d, QStringLiteral("003"))) {
        if (requestOsdConfig(d) != 0)
            return RenameNotSent;
        beginWait(d);
        m_pendingTitles.insert(int(d->iChannel), DevNameManagement::formatOsdTitle(name));
        return RenameWaiting;
    }
    return saveDeviceName(d, name) == 0 ? RenameStored : RenameRefused;
}

DevNameManager::RenameResult DevNameManager::renameChannel(DKV_DEV_INFO *d, const QString &name, bool save)
{
    if (!d)
        return RenameNothing;
    m_save = save;
    if (devname::name8Bit(d) == name)
        return RenameNothing;
    if (!m_osdSync || !hasSharePermission(d, QStringLiteral("003")))
        return saveChannelName(d, name) == 0 ? RenameStored : RenameRefused;
    if (requestOsdConfig(d) != 0)
        return RenameNotSent;
    beginWait(d);
    m_pendingTitles.insert(int(d->iChannel), DevNameManagement::formatOsdTitle(name));
    return RenameWaiting;
}

int DevNameManager::saveDeviceName(DKV_DEV_INFO *d, const QString &name)
{
    if (!d)
        return -1;
    DKV_DEV_INFO temp;
    copyForModify(d, &temp);
    if (m_save) {
        if (isCloudDevice(d)) {
            VantoraClientFunction *client = g_clientFunction;
            if (!client)
                return -1;
            QString reply;
            const int rc = client->modifyDeviceName(QString::fromUtf8(fieldBytes(d->szDevKey)), name, &reply);
            if (rc != 0) {
                logPrintf(0, "DevNameManager: cloud rename of %s refused (%d)", d->szDevKey, rc);
                return rc;
            }
        } else {
            TDbDevInfo oldRow, newRow;
            DevNameManagement::toDbDeviceRecord(d, &oldRow, &newRow);
            devname::copyUtf8(newRow.szName, name);
            const QByteArray owner = localUserName.toUtf8().left(31);
            const int rc = cms_db_modifyDevice(owner.constData(), &oldRow, &newRow, 0);
            if (rc != 0) {
                logPrintf(0, "DevNameManager: database rename of %s refused (%d)", d->szDevKey, rc);
                return rc;
            }
            DevNameManagement::instance()->clearNameCache();   // the cached row is stale now
        }
    }
    devname::copyUtf8(temp.szDevName, name);
    if (auto rename = clientPartHooks().renamePlayers)
        rename(QString::fromUtf8(fieldBytes(d->szDevKey)), isMultiChannelIpcDevice(d) ? int(d->iChannelCount) : 0,
               name.toStdString());
    sendModify(&temp);
    return 0;
}

int DevNameManager::saveChannelName(DKV_DEV_INFO *d, const QString &name)
{
    if (!d)
        return -1;
    DKV_DEV_INFO temp;
    copyForModify(d, &temp);
    const bool cloud = isCloudDevice(d);
    const TNvrChannelName row = TNvrChannelName::make(channelOwner(cloud), fieldBytes(d->szDevId), int(d->iChannel), name);
    if (m_save) {
        if (cloud && isRecorderKind(d))
            if (VantoraClientFunction *client = g_clientFunction) {
                TNVR_ChannelInfo info;
                info.devId = QString::fromUtf8(fieldBytes(d->szDevKey));
                info.devChName = name;
                info.deviceSn = QString::fromUtf8(fieldBytes(d->devSn));
                info.cloudId = QString::fromUtf8(fieldBytes(d->szDevId));
                client->modifyNVRChannelName(info);
            }
        const int rc = cms_db_saveNVRChannelName(&row);
        if (rc != 0) {
            logPrintf(0, "DevNameManager: channel name of %s not stored (%d)", d->szDevKey, rc);
            return rc;
        }
        DevNameManagement::instance()->clearNameCache();
    }
    devname::copyGbk(temp.szDevName, name);
    sendModify(&temp);
    return 0;
}

bool DevNameManager::setPendingTitles(int key, const QMap<int, QString> &titles)
{
    if (!m_osdSync)
        return false;
    m_setSent = true;
    m_pendingTitles.clear();
    m_deviceKey = key;
    for (auto it = titles.constBegin(); it != titles.constEnd(); ++it)
        m_pendingTitles.insert(it.key() + 1, first16(it.value()));
    setWaiting(true);
    return true;
}

bool DevNameManager::setChannelOsdTitle(int key, const QString &title, int channelIndex)
{
    if (!m_osdSync)
        return false;
    m_pendingTitles.clear();
    m_pendingTitles.insert(channelIndex + 1, first16(title));
    m_setSent = true;
    m_deviceKey = key;
    setWaiting(true);
    return true;
}

bool DevNameManager::bindCloudAnswer(const QString &devIdText, int code)
{
    const int ch = devIdText.indexOf(QLatin1String("-CH-"));
    const QString head = ch >= 0 ? devIdText.left(ch) : devIdText;
    const QString tail = ch >= 0 ? devIdText.mid(ch + 4) : QString();
    if (m_device) {
        const QString key = QString::fromUtf8(fieldBytes(m_device->szDevKey));
        const QString id = isMultiChannelIpcDevice(m_device) ? key : QString::fromUtf8(fieldBytes(m_device->szDevId));
        if (devIdText.compare(id, Qt::CaseInsensitive) == 0 || devIdText.compare(key, Qt::CaseInsensitive) == 0)
            return true;
        // a channel's answer names the device before "-CH-" and the channel after it
        if (ch < 0 || head.compare(QString::fromUtf8(fieldBytes(m_device->szDevId)), Qt::CaseInsensitive) != 0)
            return false;
        bool ok = false;
        const int n = tail.toInt(&ok);
        return ok && (m_device->iChannel == 0 || n == int(m_device->iChannel));
    }
    // a page's operation: the answer must come from the device of its key, exactly
    bool ok = false;
    if (head.toLongLong(&ok) != m_deviceKey || !ok)
        return false;
    DevInfoManager *reg = registry();
    if (!reg)
        return false;
    DKV_DEV_INFO *record = nullptr;
    int channel = 0;
    if (ch >= 0) {
        channel = tail.toInt(&ok);
        if (!ok || reg->getChannelInfoByDevId(head.toUtf8().constData(), channel, &record) != 0)
            return false;
    } else if (reg->getDevInfoByDevId(devIdText.toUtf8().constData(), &record) != 0) {
        return false;
    }
    if (!record)
        return false;
    if ((code == CMD_SET_OSD_OVERLAY || code == CMD_NVR_SET_OSD) && !m_pendingTitles.contains(int(record->iChannel)))
        return false;
    m_device = record;
    return true;
}

void DevNameManager::slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response)
{
    if (m_finished)
        return;
    int code = responseType;
    QByteArray text = response;
    if (devLoginId < 1) {
        static const QRegularExpression devIdTag(QStringLiteral("^\\s*<DevId>([^<]*)</DevId>"));
        const QString s = QString::fromUtf8(response);
        const QRegularExpressionMatch m = devIdTag.match(s);
        if (!m.hasMatch())
            return;
        if (!bindCloudAnswer(m.captured(1).trimmed(), code))
            return;
        text = s.mid(m.capturedEnd()).toUtf8();
    } else {
        if (m_deviceKey == -1) {
            setWaiting(false);
            return;
        }
        if (devLoginId != m_deviceKey || static_cast<int8_t>(uint32_t(responseType) >> 24) != 0)
            return;
        code = responseType & 0xFFFFFF;
    }
    // a record removed while the answer travelled is not touched
    if (m_device) {
        DevInfoManager *reg = registry();
        if (reg && !reg->isDevInfoValid(m_device))
            return;
    }
    switch (code) {
    case CMD_GET_VIDEO_CONFIG: {
        if (!m_device)
            return;
        const int at = text.indexOf("<Video");
        if (at > 0)
            text = text.mid(at);
        onVideoConfigAnswer(text);
        break;
    }
    case CMD_NVR_GET_OSD:
        if (m_device)
            onNvrOsdAnswer(text);
        break;
    case CMD_SET_OSD_OVERLAY:
    case CMD_NVR_SET_OSD:
        onOsdSetAnswer();
        break;
    default:
        break;
    }
}

void DevNameManager::onVideoConfigAnswer(const QByteArray &text)
{
    QDomDocument doc;
    if (!doc.setContent(text))
        return;
    const QDomElement video = doc.documentElement();
    if (video.tagName() != QLatin1String("Video"))
        return;
    const bool hasChannel = video.hasAttribute(QStringLiteral("ChannelId"));
    if (hasChannel && video.attribute(QStringLiteral("ChannelId")).toInt() + 1 != int(m_device->iChannel))
        return;
    const QDomElement overlay = video.firstChildElement(QStringLiteral("Overlay"));
    if (overlay.isNull())
        return;
    Overlay o;
    o.enable = intAttr(overlay, "Enable");
    o.transparency = intAttr(overlay, "Transparency");
    for (QDomElement c = overlay.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("TimeOverlay")) {
            o.timeX = intAttr(c, "PosX");
            o.timeY = intAttr(c, "PosY");
            o.format = c.attribute(QStringLiteral("Format"));
            o.week = intAttr(c, "WeekDisplayEn");
            logPrintf(3, "dealMediaPrivateHideConfigXml TimeOverlay Posx=%d PosY=%d Format=%s", o.timeX, o.timeY,
                      o.format.toUtf8().constData());
        } else if (c.tagName() == QLatin1String("TitleOverlay")) {
            o.titleX = intAttr(c, "PosX");
            o.titleY = intAttr(c, "PosY");
            o.titleHex = c.attribute(QStringLiteral("Title"));
            logPrintf(3, "dealMediaPrivateHideConfigXml TitleOverlay Posx=%d PosY=%d title=%s", o.titleX, o.titleY,
                      o.titleHex.toUtf8().constData());
        }
    }
    if (m_pendingTitles.isEmpty()) {
        const QString title = first16(devname::decodeTitleHex(o.titleHex.toLatin1()));
        const bool channel = m_device->iChannel > 0;
        // device names are UTF-8 in the record, channel names GBK
        const QString stored = channel ? devname::name8Bit(m_device) : devname::nameUtf8(m_device);
        if (!title.isEmpty()) {
            if (!sameTitle(title, stored)) {
                if (channel)
                    saveChannelName(m_device, title);
                else
                    saveDeviceName(m_device, title);
                finish();
            }
            return;
        }
        m_pendingTitles.insert(int(m_device->iChannel), DevNameManagement::formatOsdTitle(stored));
    }
    if (m_pendingTitles.size() != 1)
        return;
    const int pendingChannel = m_pendingTitles.firstKey();
    const QString channelText = hasChannel ? QString::number(video.attribute(QStringLiteral("ChannelId")).toInt()) : QString();
    const QString body = QStringLiteral("<Overlay\nEnable=\"%1\"\nTransparency=\"%2\"\nChanID=\"%3\"\n>")
                             .arg(o.enable).arg(o.transparency).arg(channelText)
                         + QStringLiteral("\n<TimeOverlay\nPosX=\"%1\"\nPosY=\"%2\"\nFormat=\"%3\"\nWeekDisplayEn=\"%4\" />")
                               .arg(o.timeX).arg(o.timeY).arg(devname::escapeAttribute(o.format))
                               .arg(o.week != 0 ? QStringLiteral("1") : QStringLiteral("0"))
                         + QStringLiteral("\n<TitleOverlay\nPosX=\"%1\"\nPosY=\"%2\"\nTitle=\"%3\" />")
                               .arg(o.titleX).arg(o.titleY).arg(toGbkHex(m_pendingTitles.first()))
                         + QStringLiteral("\n</Overlay>");
    const QByteArray bytes = body.toUtf8();
    const int rc = isCloudDevice(m_device)
                       ? DVK_SetConfig(m_device->szDevKey, CMD_SET_OSD_OVERLAY, bytes.constData())
                       : RemoteCfgSender::instance()->setConfig(m_device, CMD_SET_OSD_OVERLAY, bytes.constData(),
                                                                pendingChannel - 1);
    if (rc == 0)
        m_setSent = true;
}

void DevNameManager::onNvrOsdAnswer(const QByteArray &text)
{
    OsdOverlayInfo info;
    const int index = dealOverlayConfigXml(text.constData(), &info);
    if (index < 0)
        return;
    const int n = index + 1;
    const QString title = first16(devname::decodeTitleHex(QByteArray(info.szTitle)));
    if (m_pendingTitles.isEmpty()) {
        if (n != int(m_device->iChannel))
            return;
        const QString stored = devname::name8Bit(m_device);
        if (!title.isEmpty()) {
            if (!sameTitle(title, stored)) {
                saveChannelName(m_device, title);
                finish();
            }
            return;
        }
        m_pendingTitles.insert(int(m_device->iChannel), DevNameManagement::formatOsdTitle(stored));
    }
    if (m_pendingTitles.firstKey() != n)
        return;
    const QString pending = m_pendingTitles.first();
    if (title == first16(pending))
        return;
    const QString body =
        QStringLiteral("\r\n<Overlay\r\nChannelId=\"%1\"\r\nEnable=\"%2\"\r\nTransparency=\"%3\"\r\n>")
            .arg(index).arg(info.iEnable).arg(info.iTransparency)
        + QStringLiteral("\r\n<TimeOverlay\r\nPosX=\"%1\"\r\nPosY=\"%2\"\r\nFormat=\"%3\"\r\n/>")
              .arg(info.iTimePosX).arg(info.iTimePosY)
              .arg(devname::escapeAttribute(QString::fromUtf8(info.szTimeFormat)))
        + QStringLiteral("\r\n<TitleOverlay\r\nPosX=\"%1\"\r\nPosY=\"%2\"\r\nOsdTitle=\"%3\"\r\n/>")
              .arg(info.iTitlePosX).arg(info.iTitlePosY).arg(toGbkHex(pending))
        + QStringLiteral("\r\n</Overlay>");
    const QByteArray bytes = body.toUtf8();
    if (RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_SET_OSD, bytes.constData(), -1) == 0)
        m_setSent = true;
}

void DevNameManager::onOsdSetAnswer()
{
    if (!m_setSent)
        return;
    m_setSent = false;
    if (m_device) {
        if (!m_pendingTitles.isEmpty()) {
            const int ch = m_pendingTitles.firstKey();
            if (ch > 0)
                saveChannelName(m_device, m_pendingTitles.first());
            else
                saveDeviceName(m_device, m_pendingTitles.first());
        }
    } else if (DevInfoManager *reg = registry()) {
        QMap<QString, DKV_DEV_INFO *> lan;
        reg->getDevInfoMap(lan, false);
        for (DKV_DEV_INFO *d : qAsConst(lan)) {
            if (m_pendingTitles.isEmpty())
                break;
            if (int(d->lLoginHandle) != m_deviceKey || !m_pendingTitles.contains(int(d->iChannel)))
                continue;
            const QString title = m_pendingTitles.take(int(d->iChannel));
            if (d->iChannel > 0)
                saveChannelName(d, title);
            else
                saveDeviceName(d, title);
        }
    }
    m_deviceKey = -1;
    m_pendingTitles.clear();
    finish();
}
