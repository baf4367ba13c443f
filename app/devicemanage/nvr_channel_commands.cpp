#include "nvr_channel_commands.h"

#include <QDomDocument>
#include <QRegularExpression>

#include <cctype>
#include <cstring>

namespace nvrchannel {

namespace {

QByteArray escape(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// One line `Name="value"` with the line end.
void attr(QByteArray &body, const char *name, const QByteArray &value, const char *end)
{
    body += name;
    body += "=\"";
    body += escape(value);
    body += '"';
    body += end;
}
void attr(QByteArray &body, const char *name, qint64 value, const char *end)
{
    attr(body, name, QByteArray::number(value), end);
}

// A decimal number of the leading digits (with an optional minus); anything else 0.
qint64 number(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(-?\\d+)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

QByteArray bytes(const QDomElement &e, const char *name) { return e.attribute(QLatin1String(name)).toUtf8(); }

IpChangeAnswer ipChangeFrom(const QDomElement &e)
{
    IpChangeAnswer a;
    a.changed = e.attribute(QStringLiteral("IsChangIP")) == QLatin1String("1");
    a.oldAddress = e.attribute(QStringLiteral("IPAddressOld"));
    a.newAddress = e.attribute(QStringLiteral("IPAddressNew"));
    a.netmask = e.attribute(QStringLiteral("Netmask"));
    a.gateway = e.attribute(QStringLiteral("Gateway"));
    return a;
}

constexpr int kMaxChannels = 256;

} // namespace

QByteArray protocolWord(int protocol)
{
    switch (protocol) {
    case NVR_PROTO_ZEL: return "ZEL";
    case NVR_PROTO_ONVIF: return "ONVIF";
    case NVR_PROTO_RTSP: return "RTSP";
    case NVR_PROTO_ZRTC: return "ZRTC";
    default: return QByteArray();
    }
}

int protocolCode(const QString &word)
{
    if (word == QLatin1String("ZEL"))
        return NVR_PROTO_ZEL;
    if (word == QLatin1String("ONVIF"))
        return NVR_PROTO_ONVIF;
    if (word == QLatin1String("RTSP"))
        return NVR_PROTO_RTSP;
    if (word == QLatin1String("ZRTC"))
        return NVR_PROTO_ZRTC;
    return -1;
}

void copyField(char *field, int width, const QByteArray &text)
{
    if (width <= 0)
        return;
    int n = qMin(text.size(), width - 1);
    // never end inside a UTF-8 sequence: drop continuation bytes and their lead
    if (n < text.size()) {
        while (n > 0 && (uchar(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.constData(), size_t(n));
    std::memset(field + n, 0, size_t(width - n));
}

TIPCModifyIPInfo modifyInfoFrom(const TIPCSearchInfo &e)
{
    TIPCModifyIPInfo r;
    std::memset(&r, 0, sizeof r);
    r.protocol = e.protocol;
    std::memcpy(r.address, e.address, sizeof r.address);
    std::memcpy(r.macAddress, e.macAddress, sizeof r.macAddress);
    std::memcpy(r.netmask, e.netmask, sizeof r.netmask);
    std::memcpy(r.gateway, e.gateway, sizeof r.gateway);
    std::memcpy(r.dns1, e.dns1, sizeof r.dns1);
    std::memcpy(r.dns2, e.dns2, sizeof r.dns2);
    std::memcpy(r.userName, e.userName, sizeof r.userName);
    std::memcpy(r.password, e.password, sizeof r.password);
    r.zelPort = e.zelPort;
    std::memcpy(r.serial, e.serial, sizeof r.serial);
    std::memcpy(r.osdName, e.osdName, sizeof r.osdName);
    std::memcpy(r.version, e.version, sizeof r.version);
    r.onvifPort = e.onvifPort;
    std::memcpy(r.rtspDomain, e.rtspDomain, sizeof r.rtspDomain);
    r.rtspMainPort = e.rtspMainPort;
    std::memcpy(r.rtspMainPath, e.rtspMainPath, sizeof r.rtspMainPath);
    r.rtspSubPort = e.rtspSubPort;
    std::memcpy(r.rtspSubPath, e.rtspSubPath, sizeof r.rtspSubPath);
    r.devSubType = e.devSubType;
    r.feature = e.feature;
    return r;
}

QByteArray searchRequest(bool remote)
{
    return QByteArray("<REQUEST_PARAM\r\nSearchDuration=\"10\"\r\nChannelType=\"") + (remote ? "1" : "0") +
           "\"\r\n/>";
}

QByteArray divideRequest() { return "<REQUEST_PARAM\r\nDivideResponse=\"2\"\r\n/>"; }

QByteArray addChannelsRequest(const TIPCChannelInfo *records, int count)
{
    QByteArray body;
    for (int i = 0; records && i < count; ++i) {
        const TIPCChannelInfo &r = records[i];
        body += "<ChannelInfo\n";
        attr(body, "ChannelId", r.channelId, "\n");
        attr(body, "Protocol", protocolWord(r.protocol), "\n");
        if (r.protocol == NVR_PROTO_RTSP) {
            attr(body, "RtspDomain", fieldText(r.rtspDomain), "\n");
            attr(body, "RtspMainResPort", r.rtspMainPort, "\n");
            attr(body, "RtspMainResPath", fieldText(r.rtspMainPath), "\n");
            attr(body, "RtspSubResPort", r.rtspSubPort, "\n");
            attr(body, "RtspSubResPath", fieldText(r.rtspSubPath), "\n");
        }
        attr(body, "DevMode", r.feature & 1, "\n");
        attr(body, "IPAddress", fieldText(r.address), "\n");
        attr(body, "CtrlPort", r.ctrlPort, "\n");
        attr(body, "Username", fieldText(r.userName), "\n");
        attr(body, "Password", fieldText(r.password), "\n");
        attr(body, "DevSubType", r.devSubType, "\n");
        attr(body, "Feature", int32_t(uint32_t(uint64_t(r.feature) & 0xFFFFFFFFu)), "\n");
        body += "/>\n";
    }
    return body;
}

QByteArray modifyIPRequest(const TIPCSearchInfo &e, const QString &newAddress, const QString &userName,
                           const QString &password, const QString &netmask, const QString &gateway)
{
    if (e.protocol != NVR_PROTO_ZEL && e.protocol != NVR_PROTO_ONVIF)
        return QByteArray();
    QByteArray body = "<REQUEST_PARAM \n";
    attr(body, "Protocol", protocolWord(e.protocol), "\n");
    attr(body, "IPAddressOld", fieldText(e.address), "\n");
    attr(body, "IPAddressNew", newAddress.toUtf8(), "\n");
    attr(body, "Username", userName.toUtf8(), "\n");
    attr(body, "Password", password.toUtf8(), "\n");
    attr(body, "SN", fieldText(e.serial), "\n");
    attr(body, "MacAddress", fieldText(e.macAddress), "\n");
    attr(body, "Netmask", netmask.toUtf8(), "\n");
    attr(body, "Gateway", gateway.toUtf8(), "\n");
    attr(body, "DNS1", fieldText(e.dns1), "\n");
    attr(body, "DNS2", fieldText(e.dns2), "\n");
    attr(body, "CtrlPort", e.protocol == NVR_PROTO_ZEL ? e.zelPort : e.onvifPort, "\n");
    body += "/>";
    return body;
}

QByteArray batchModifyIPRequest(const QVector<TIPCModifyIPInfo> &records)
{
    QByteArray body;
    for (const TIPCModifyIPInfo &r : records) {
        if (r.protocol != NVR_PROTO_ZEL && r.protocol != NVR_PROTO_ONVIF)
            continue;
        body += "<ChannelInfo\n";
        attr(body, "Protocol", protocolWord(r.protocol), "\n");
        attr(body, "IPAddressOld", fieldText(r.address), "\n");
        attr(body, "IPAddressNew", fieldText(r.newAddress), "\n");
        attr(body, "Username", fieldText(r.userName), "\n");
        attr(body, "Password", fieldText(r.password), "\n");
        attr(body, "SN", fieldText(r.serial), "\n");
        attr(body, "MacAddress", fieldText(r.macAddress), "\n");
        attr(body, "Netmask", fieldText(r.netmask), "\n");
        attr(body, "Gateway", fieldText(r.gateway), "\n");
        attr(body, "DNS1", fieldText(r.dns1), "\n");
        attr(body, "DNS2", fieldText(r.dns2), "\n");
        attr(body, "CtrlPort", r.protocol == NVR_PROTO_ZEL ? r.zelPort : r.onvifPort, "\n");
        body += "/>\n";
    }
    return body;
}

QByteArray deleteChannelsRequest(const QVector<int> &indexes)
{
    QByteArray body;
    for (int index : indexes) {
        body += "<ChannelInfo\n";
        attr(body, "ChannelId", index, "\n");
        body += "/>\n";
    }
    return body;
}

QByteArray blankPasswords(const QByteArray &body)
{
    QByteArray out = body;
    static const QRegularExpression re(QStringLiteral("(Password\\s*=\\s*\")[^\"]*(\")"));
    return QString::fromUtf8(out).replace(re, QStringLiteral("\\1\\2")).toUtf8();
}

QByteArray bytesFromHex(const QByteArray &hex, int limit)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return QByteArray();
    for (char c : hex)
        if (!std::isxdigit(uchar(c)))
            return QByteArray();
    QByteArray out = QByteArray::fromHex(hex);
    // a zero byte ends the text, as it does in the fixed field
    const int zero = out.indexOf('\0');
    if (zero >= 0)
        out.truncate(zero);
    return out.left(limit);
}

bool readSearchAnswer(const QByteArray &text, TIPCSearchInfo *entry)
{
    if (!entry)
        return false;
    QDomDocument doc;
    if (!doc.setContent(text))
        return false;
    const QDomElement e = doc.documentElement();
    if (e.tagName() != QLatin1String("IPCINFO") || !e.hasAttribute(QStringLiteral("Protocol")))
        return false;
    std::memset(entry, 0, sizeof *entry);
    const QString protocol = e.attribute(QStringLiteral("Protocol"));
    const int code = protocolCode(protocol);
    entry->protocol = code == NVR_PROTO_ONVIF || code == NVR_PROTO_ZRTC ? code : NVR_PROTO_ZEL;
    const int port = int(number(e.attribute(QStringLiteral("CtrlPort"))));
    if (code == NVR_PROTO_ONVIF)
        entry->onvifPort = port;
    else if (code == NVR_PROTO_ZEL || code == NVR_PROTO_ZRTC)
        entry->zelPort = port;
    copyField(entry->address, bytes(e, "IPAddress"));
    copyField(entry->serial, bytes(e, "SN"));
    copyField(entry->userName, bytes(e, "Username"));
    copyField(entry->password, bytes(e, "Password"));
    copyField(entry->macAddress, bytes(e, "MacAddress"));
    copyField(entry->netmask, bytes(e, "Netmask"));
    copyField(entry->gateway, bytes(e, "Gateway"));
    copyField(entry->dns1, bytes(e, "DNS1"));
    copyField(entry->dns2, bytes(e, "DNS2"));
    copyField(entry->version, bytes(e, "IpcVer"));
    entry->devSubType = int32_t(number(e.attribute(QStringLiteral("DevSubType"))));
    entry->feature = number(e.attribute(QStringLiteral("Feature")));
    const QByteArray name = bytesFromHex(bytes(e, "OsdName"), 254);
    std::memcpy(entry->osdName, name.constData(), size_t(name.size()));
    return true;
}

bool readIpChangeAnswer(const QByteArray &text, IpChangeAnswer *answer)
{
    QDomDocument doc;
    if (!answer || !doc.setContent(text) || doc.documentElement().tagName() != QLatin1String("REQUEST_PARAM"))
        return false;
    *answer = ipChangeFrom(doc.documentElement());
    return true;
}

QVector<IpChangeAnswer> readBatchIpChangeAnswer(const QByteArray &text)
{
    QVector<IpChangeAnswer> out;
    QDomDocument doc;
    if (!doc.setContent("<MESSAGE_BODY>" + text + "</MESSAGE_BODY>"))
        return out;
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("REQUEST_PARAM")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("REQUEST_PARAM")))
        out << ipChangeFrom(e);
    return out;
}

QVector<ChannelListEntry> readChannelList(const QByteArray &text)
{
    QVector<ChannelListEntry> out;
    QByteArray escaped = text;
    escaped.replace("&", "&amp;");
    QDomDocument doc;
    if (!doc.setContent("<MESSAGE_BODY>" + escaped + "</MESSAGE_BODY>"))
        return out;
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("ChannelInfo"));
         !e.isNull() && out.size() < kMaxChannels; e = e.nextSiblingElement(QStringLiteral("ChannelInfo"))) {
        ChannelListEntry c;
        c.channelId = int(number(e.attribute(QStringLiteral("ChannelId"))));
        c.address = e.attribute(QStringLiteral("IpAddr"));
        c.protocolText = e.attribute(QStringLiteral("Protocol"));
        c.protocol = protocolCode(c.protocolText);
        c.nameBytes = bytesFromHex(bytes(e, "ChannnelName"), 255);
        c.status = int(number(e.attribute(QStringLiteral("Status"))));
        c.userName = e.attribute(QStringLiteral("Username"));
        c.password = e.attribute(QStringLiteral("Password"));
        c.ctrlPort = int(number(e.attribute(QStringLiteral("CtrlPort"))));
        c.rtspDomain = e.attribute(QStringLiteral("RtspDomain"));
        c.rtspMainPort = int(number(e.attribute(QStringLiteral("RtspMainResPort"))));
        c.rtspMainPath = e.attribute(QStringLiteral("RtspMainResPath"));
        c.rtspSubPort = int(number(e.attribute(QStringLiteral("RtspSubResPort"))));
        c.rtspSubPath = e.attribute(QStringLiteral("RtspSubResPath"));
        out << c;
    }
    return out;
}

const char *channelStatusText(int status)
{
    static const char *const texts[] = {
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "not connected"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "connecting"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "connection succeed"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Connection failed: username or password is error"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Connection failure: network limit"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Connection failed: communication error"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Connection failed: other errors"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Has been disconnected"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Get configuration failed"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Disconnected from the network"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "IP conflict"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "lack of resources"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "Bit stream exception"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "main stream disconnect"),
        QT_TRANSLATE_NOOP("MainChannelManageWidget", "sub stream disconnect"),
    };
    if (status < 0 || status >= int(sizeof texts / sizeof texts[0]))
        return QT_TRANSLATE_NOOP("MainChannelManageWidget", "unknown");
    return texts[status];
}

} // namespace nvrchannel
