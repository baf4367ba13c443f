// Recorder channel lists in the device list: the access protocol of every channel and,
// for LAN recorders, the channel names, into the channel records, their playback
// entries and their rows. GUI thread.

#include "mainview_device_list.h"

#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "log_printf.h"
#include "login_flags.h"
#include "player_device.h"
#include "simple_dev_tree_model.h"
#include "stavel.h"
#include "t_nvr_channel_name.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QDomDocument>
#include <QStandardItem>
#include <QTextCodec>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxNameBytes = 254;       // a decoded channel name, without its NUL
constexpr int kMaxChannelNumber = 256;

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

int protocolCode(const QString &text)
{
    if (text == QLatin1String("ONVIF"))
        return 1;
    if (text == QLatin1String("RTSP"))
        return 2;
    if (text == QLatin1String("ZRTC"))
        return 3;
    return 0;   // "ZEL" and anything else
}

// The bytes of a hex text, at most kMaxNameBytes and never half a GBK character; empty
// for an odd length or a character that is no hex digit.
QByteArray decodeHexName(const QString &hex)
{
    if (hex.isEmpty() || (hex.size() & 1))
        return QByteArray();
    for (const QChar c : hex)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return QByteArray();
    QByteArray bytes = QByteArray::fromHex(hex.left(2 * (kMaxNameBytes + 1)).toLatin1());
    if (bytes.size() > kMaxNameBytes) {
        int i = 0;
        while (i < kMaxNameBytes)
            i += static_cast<unsigned char>(bytes[i]) >= 0x81 ? 2 : 1;
        bytes.truncate(i > kMaxNameBytes ? i - 2 : i);
    }
    return bytes;
}

} // namespace

int MainviewDeviceList::groupDeviceCount(const QString &name, bool cloud) const
{
    const QStandardItem *row = (cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex).value(name, nullptr);
    return row ? row->rowCount() : 0;
}

int MainviewDeviceList::onDivideResponse(int64_t loginHandle, const char *answer, bool takeDeviceNames)
{
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *nvr = nullptr;
    if (!devices || devices->getDevInfoByHandle(loginHandle, &nvr) != 0 || !nvr)
        return -1;
    return applyNvrChannelInfo(nvr, QString::fromUtf8(answer ? answer : ""), takeDeviceNames, false);
}

int MainviewDeviceList::onNvrChannelInfoResponse(const QString &answer, bool takeDeviceNames)
{
    const int idEnd = answer.indexOf(QLatin1String("</DevId>"));
    const QString id = idEnd < 0 ? QString() : parseDevIdTag(answer.left(idEnd + 8));
    if (id.isEmpty())
        return -1;
    const int at = answer.indexOf(QLatin1String("<ChannelInfo"));
    if (at < 0)
        return 0;
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *nvr = nullptr;
    if (!devices || devices->getDevInfo(id, &nvr) != 0 || !nvr)
        return -1;
    // cloud recorders get their names from the cloud: only the protocols are taken
    return applyNvrChannelInfo(nvr, answer.mid(at), takeDeviceNames, true);
}

int MainviewDeviceList::applyNvrChannelInfo(DKV_DEV_INFO *nvr, const QString &answer, bool takeDeviceNames,
                                            bool protocolOnly)
{
    DevInfoManager *devices = registry();
    if (!nvr || !devices)
        return 0;
    const bool cloud = isCloudDevice(nvr);
    std::vector<TNvrChannelName> stored(NVR_CHANNEL_NAME_CAPACITY);
    std::memset(stored.data(), 0, stored.size() * sizeof(TNvrChannelName));
    int count = NVR_CHANNEL_NAME_CAPACITY;
    const QByteArray owner = (cloud ? cloudUserId : localUserName).toUtf8();
    const QByteArray deviceKey = fieldBytes(nvr->szDevId);
    const int rc = cms_db_getNVRChannelName(owner.constData(), deviceKey.constData(), stored.data(), &count);
    logPrintf(0, "cms_db_getNVRChannelName return error code=%d,iCount=%d", rc, count);

    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<MESSAGE_BODY>") + answer + QStringLiteral("</MESSAGE_BODY>")))
        return 0;
    const QString nvrKey = QString::fromUtf8(fieldBytes(nvr->szDevKey));
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("ChannelInfo"))
            continue;
        const QString channelId = e.attribute(QStringLiteral("ChannelId"));
        bool ok = false;
        const int number = channelId.toInt(&ok);
        if (!ok || number < 1 || number > kMaxChannelNumber)
            continue;
        const QString key = QStringLiteral("%1-CH-%2").arg(nvrKey).arg(number);
        DKV_DEV_INFO *channel = nullptr;
        devices->getDevInfo(key, &channel);
        const PlayerDevicePtr player = Global::instance()->findRecordWndDevice(key);
        if (!channel || !player)
            continue;
        const int protocol = protocolCode(e.attribute(QStringLiteral("Protocol")));
        player->m_channel_protocol = protocol;
        channel->iChannelProtocol = protocol;
        if (!protocolOnly) {
            const QByteArray name = takeDeviceNames ? decodeHexName(e.attribute(QStringLiteral("ChannnelName")))
                                                    : QByteArray();
            if (!name.isEmpty()) {
                copyText(channel->szDevName, name);
            } else {
                char fallback[16];
                std::snprintf(fallback, sizeof fallback, "%s%02d", "CH_", number);
                copyText(channel->szDevName, fallback);
                if (rc == 0 && number <= NVR_CHANNEL_NAME_CAPACITY
                    && stored[size_t(number - 1)].iChannel == number)
                    copyText(channel->szDevName, fieldBytes(stored[size_t(number - 1)].szChannelName));
            }
            player->m_channel_name = QTextCodec::codecForName("GBK")
                                         ? QTextCodec::codecForName("GBK")->toUnicode(fieldBytes(channel->szDevName))
                                         : QString::fromLatin1(fieldBytes(channel->szDevName));
            updateDeviceName(channel);
        }
        updateDeviceStatus(channel);
    }
    return 0;
}
