// A recorder's view of "its network": the camera search it runs for the client (3801) and
// the IP changes it makes on the client's behalf (3809, 3810). The network is the other
// devsim devices that are cameras, plus the cameras listed for the recorder.

#include "virtual_device.h"

#include <QDomDocument>
#include <QHostAddress>
#include <QTextCodec>

namespace {

QByteArray escape(QByteArray v)
{
    return v.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

QByteArray gbkHex(const QString &text)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return (gbk ? gbk->fromUnicode(text) : text.toUtf8()).toHex().toUpper();
}

struct Found {
    QByteArray protocol, address, serial, mac, mask, gateway, user, password, version, nameHex;
    int port = 0;
    qint64 feature = 0;
    int subType = 0;
};

QByteArray ipcInfo(const Found &f)
{
    return "<IPCINFO Protocol=\"" + f.protocol + "\" IPAddress=\"" + escape(f.address) + "\" SN=\"" +
           escape(f.serial) + "\" OsdName=\"" + f.nameHex + "\" Username=\"" + escape(f.user) + "\" Password=\"" +
           escape(f.password) + "\" CtrlPort=\"" + QByteArray::number(f.port) + "\" MacAddress=\"" + escape(f.mac) +
           "\" Netmask=\"" + escape(f.mask) + "\" Gateway=\"" + escape(f.gateway) + "\" DNS1=\"\" DNS2=\"\" IpcVer=\"" +
           escape(f.version) + "\" DevSubType=\"" + QByteArray::number(f.subType) + "\" Feature=\"" +
           QByteArray::number(f.feature) + "\" />";
}

QByteArray changeAnswer(bool changed, const QDomElement &e)
{
    auto a = [&](const char *name) { return escape(e.attribute(QLatin1String(name)).toUtf8()); };
    return "<REQUEST_PARAM IsChangIP=\"" + QByteArray(changed ? "1" : "0") + "\" IPAddressOld=\"" + a("IPAddressOld") +
           "\" IPAddressNew=\"" + a("IPAddressNew") + "\" Netmask=\"" + a("Netmask") + "\" Gateway=\"" +
           a("Gateway") + "\" />";
}

} // namespace

QList<QByteArray> VirtualDevice::nvrSearchAnswers(bool remote) const
{
    QList<QByteArray> out;
    if (!remote && m_neighbours) {
        for (VirtualDevice *d : m_neighbours()) {
            if (d == this || d->config().recorder)
                continue;
            const auto net = d->searchAnswer(0);
            Found f;
            f.address = d->address().toString().toLatin1();
            f.serial = net.serial;
            f.mac = net.mac;
            f.mask = "255.255.255.0";
            f.gateway = net.gateway;
            f.user = d->config().user;
            f.version = net.fsVersion;
            f.nameHex = net.titleHex;
            f.feature = qint64(net.feature);
            f.port = d->port();
            // an ONVIF camera answers as ONVIF; one with both answers twice
            if (d->config().onvif != "only") {
                f.protocol = "ZEL";
                out << ipcInfo(f);
            }
            if (!d->config().onvif.isEmpty()) {
                f.protocol = "ONVIF";
                f.port = 80;
                out << ipcInfo(f);
            }
        }
    }
    QMutexLocker lock(&m_mutex);
    for (const DeviceConfig::SearchCamera &c : m_searchCameras) {
        if ((c.protocol == "ZRTC") != remote)
            continue;
        Found f;
        f.protocol = c.protocol;
        f.address = c.address;
        f.serial = c.serial;
        f.mac = c.mac;
        f.mask = c.mask;
        f.gateway = c.gateway;
        f.user = c.user;
        f.password = c.password;
        f.version = c.version;
        f.nameHex = gbkHex(c.name);
        f.port = c.port;
        f.feature = c.feature;
        f.subType = c.subType;
        out << ipcInfo(f);
    }
    return out;
}

QByteArray VirtualDevice::applyNvrIpChange(const QByteArray &element)
{
    QDomDocument doc;
    if (!doc.setContent(element))
        return "<REQUEST_PARAM IsChangIP=\"0\" />";
    const QDomElement e = doc.documentElement();
    const QByteArray oldIp = e.attribute("IPAddressOld").toLatin1(), newIp = e.attribute("IPAddressNew").toLatin1();
    if (m_neighbours) {
        for (VirtualDevice *d : m_neighbours()) {
            if (d == this || d->config().recorder || d->address().toString().toLatin1() != oldIp)
                continue;
            devkora::link::LinkNetParam p;
            p.serial = d->config().serial;
            p.oldIp = oldIp;
            p.dhcp = 0;
            p.ip = newIp;
            p.mask = e.attribute("Netmask").toLatin1();
            p.gateway = e.attribute("Gateway").toLatin1();
            p.dns1 = e.attribute("DNS1").toLatin1();
            p.dns2 = e.attribute("DNS2").toLatin1();
            p.fullNetcom = -1;
            return changeAnswer(d->applyNetParam(p) == 0, e);
        }
    }
    QMutexLocker lock(&m_mutex);
    for (DeviceConfig::SearchCamera &c : m_searchCameras) {
        if (c.address != oldIp)
            continue;
        const bool ok = !c.refuse && QHostAddress(QString::fromLatin1(newIp)).protocol() == QAbstractSocket::IPv4Protocol;
        if (ok) {
            c.address = newIp;
            c.mask = e.attribute("Netmask").toLatin1();
            c.gateway = e.attribute("Gateway").toLatin1();
        }
        return changeAnswer(ok, e);
    }
    return changeAnswer(false, e);
}

int VirtualDevice::nvrChannelStatus(const NvrChannel &c) const
{
    int status = 0;
    // an RTSP or remote camera cannot be probed here: it counts as online, as its channel
    // state says and its picture shows
    if ((c.protocol == "RTSP" || c.protocol == "ZRTC") && (!c.address.isEmpty() || !c.rtspDomain.isEmpty()))
        return 2;
    if (!c.address.isEmpty() || !c.rtspDomain.isEmpty()) {
        status = 5;
        if (m_neighbours && c.protocol != "RTSP" && c.protocol != "ZRTC") {
            for (VirtualDevice *d : m_neighbours()) {
                if (d == this || d->config().recorder || d->address().toString().toLatin1() != c.address)
                    continue;
                status = d->config().user == c.user && d->config().password == c.password ? 2 : 3;
                break;
            }
        }
    }
    return status;
}

QByteArray VirtualDevice::nvrChannelStates() const
{
    QVector<NvrChannel> channels;
    {
        QMutexLocker lock(&m_mutex);
        channels = m_nvrChannels;
    }
    // without configured channel cameras every channel counts as online, as it always did
    if (!m_config.channelCamerasGiven)
        return QByteArray(channels.size(), '1');
    QByteArray states;
    for (const NvrChannel &c : channels) {
        states += nvrChannelStatus(c) == 2 ? '1' : '0';
    }
    return states;
}

QByteArray VirtualDevice::nvrChannelList() const
{
    QVector<NvrChannel> channels;
    {
        QMutexLocker lock(&m_mutex);
        channels = m_nvrChannels;
    }
    QByteArray list;
    for (int i = 0; i < channels.size(); ++i) {
        const NvrChannel &c = channels.at(i);
        const int status = nvrChannelStatus(c);
        list += (i > 0 ? "\n" : "") + QByteArray("<ChannelInfo ChannelId=\"") + QByteArray::number(i + 1) +
                "\" IpAddr=\"" + escape(c.address) + "\" Protocol=\"" + escape(c.protocol) + "\" ChannnelName=\"" +
                ("CH" + QByteArray::number(i + 1)).toHex().toUpper() + "\" Status=\"" + QByteArray::number(status) +
                "\" Username=\"" + escape(c.user) + "\" Password=\"" + escape(c.password) + "\" CtrlPort=\"" +
                QByteArray::number(c.port) + "\"";
        if (c.protocol == "RTSP")
            list += " RtspDomain=\"" + escape(c.rtspDomain) + "\" RtspMainResPort=\"" +
                    QByteArray::number(c.rtspMainPort) + "\" RtspMainResPath=\"" + escape(c.rtspMainPath) +
                    "\" RtspSubResPort=\"" + QByteArray::number(c.rtspSubPort) + "\" RtspSubResPath=\"" +
                    escape(c.rtspSubPath) + "\"";
        list += " />";
    }
    return list;
}

int VirtualDevice::nvrAddChannels(const QByteArray &body)
{
    QDomDocument doc;
    if (!doc.setContent("<MESSAGE_BODY>" + body + "</MESSAGE_BODY>"))
        return -1;
    QMutexLocker lock(&m_mutex);
    QVector<NvrChannel> duals;
    for (QDomElement e = doc.documentElement().firstChildElement("ChannelInfo"); !e.isNull();
         e = e.nextSiblingElement("ChannelInfo")) {
        const int index = e.attribute("ChannelId").toInt();
        if (index < 0 || index >= m_nvrChannels.size())
            continue;
        NvrChannel c;
        c.protocol = e.attribute("Protocol").toLatin1();
        c.address = e.attribute("IPAddress").toLatin1();
        c.user = e.attribute("Username").toUtf8();
        c.password = e.attribute("Password").toUtf8();
        c.port = e.attribute("CtrlPort").toInt();
        c.rtspDomain = e.attribute("RtspDomain").toUtf8();
        c.rtspMainPort = e.attribute("RtspMainResPort").toInt();
        c.rtspMainPath = e.attribute("RtspMainResPath").toUtf8();
        c.rtspSubPort = e.attribute("RtspSubResPort").toInt();
        c.rtspSubPath = e.attribute("RtspSubResPath").toUtf8();
        m_nvrChannels[index] = c;
        if (e.attribute("DevMode") == "1")
            duals << c;
    }
    // a dual-channel camera also takes a channel the request left free
    for (const NvrChannel &c : qAsConst(duals))
        for (NvrChannel &slot : m_nvrChannels)
            if (slot.address.isEmpty() && slot.rtspDomain.isEmpty()) {
                slot = c;
                break;
            }
    return 0;
}

int VirtualDevice::nvrDeleteChannels(const QByteArray &body)
{
    QDomDocument doc;
    if (!doc.setContent("<MESSAGE_BODY>" + body + "</MESSAGE_BODY>"))
        return -1;
    QMutexLocker lock(&m_mutex);
    for (QDomElement e = doc.documentElement().firstChildElement("ChannelInfo"); !e.isNull();
         e = e.nextSiblingElement("ChannelInfo")) {
        const int index = e.attribute("ChannelId").toInt();
        if (index >= 0 && index < m_nvrChannels.size())
            m_nvrChannels[index] = NvrChannel();
    }
    return 0;
}
