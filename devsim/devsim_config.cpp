#include "devsim_config.h"

#include <sys/stat.h>

#include <QDir>
#include <unistd.h>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>
#include <QNetworkInterface>

bool DevSimConfig::load(const QString &path, DevSimConfig *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QString("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > 1024 * 1024) {
        *error = QString("%1 is too large").arg(path);
        return false;
    }
    return fromJson(f.readAll(), QFileInfo(path).absolutePath(), out, error);
}

bool DevSimConfig::bindAllowed(const QString &text)
{
    const QHostAddress address(text);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    return inTestNamespace() && QNetworkInterface::allAddresses().contains(address);
}

bool DevSimConfig::inTestNamespace()
{
    // The first namespace is that of process 1; one that cannot be read counts as it.
    auto link = [](const char *path) {
        char buf[128] = {0};
        const ssize_t n = readlink(path, buf, sizeof(buf) - 1);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    };
    const QByteArray own = link("/proc/self/ns/net"), first = link("/proc/1/ns/net");
    if (own.isEmpty() || own == first)
        return false;
    if (first.isEmpty()) {
        // Process 1's namespace may be unreadable (a container): then only a namespace
        // made by "ip netns add" counts, one whose handle lies in /run/netns.
        struct stat self {};
        if (stat("/proc/self/ns/net", &self) != 0)
            return false;
        bool named = false;
        for (const QString &n : QDir("/run/netns").entryList(QDir::Files | QDir::System)) {
            struct stat st {};
            if (stat(QFile::encodeName("/run/netns/" + n).constData(), &st) == 0 &&
                st.st_ino == self.st_ino && st.st_dev == self.st_dev)
                named = true;
        }
        if (!named)
            return false;
    }
    return true;
}

bool DevSimConfig::fromJson(const QByteArray &json, const QString &baseDir, DevSimConfig *out,
                            QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        *error = QString("configuration is not a JSON object: %1").arg(pe.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    DevSimConfig c;
    c.bind = o.value("bind").toString("127.0.0.1");
    if (!bindAllowed(c.bind)) {
        // a LAN must not see fake devices: loopback, or a test's own network namespace
        *error = QString("bind address %1 is not a loopback address").arg(c.bind);
        return false;
    }
    c.searchPort = quint16(o.value("search_port").toInt(0));
    c.cloud = o.value("cloud").toObject();
    c.rebootMs = o.value("reboot_ms").toInt(1500);
    const QString dataDir = o.value("data_dir").toString("data");
    c.dataDir = QDir::isAbsolutePath(dataDir) ? dataDir : QDir(baseDir).filePath(dataDir);
    const int linkSilentMs = o.value("link_silent_ms").toInt(30000);
    int index = 0;
    for (const QJsonValue &v : o.value("devices").toArray()) {
        const QJsonObject d = v.toObject();
        DeviceConfig dc;
        ++index;
        dc.name = d.value("name").toString(QString("Device %1").arg(index));
        const QString kind = d.value("kind").toString("camera");
        if (kind != "camera" && kind != "recorder" && kind != "onvif") {
            *error = QString("device %1: kind must be camera, recorder or onvif").arg(index);
            return false;
        }
        dc.recorder = kind == "recorder";
        dc.onvifCamera = kind == "onvif";
        if (dc.onvifCamera) {
            // a 1080p main and a smaller sub profile, both at 25 fps
            dc.main = {1920, 1080, 25, 4000000, 1};
            dc.sub = {640, 360, 25, 800000, 1};
            const int rtsp = d.value("rtsp_port").toInt(0);
            const int discovery = d.value("discovery_port").toInt(3702);
            dc.onvifAuth = d.value("auth").toString("token").toLatin1();
            if (rtsp < 0 || rtsp > 65535 || discovery <= 0 || discovery > 65535 ||
                (dc.onvifAuth != "token" && dc.onvifAuth != "digest")) {
                *error = QString("device %1: bad ONVIF ports or auth").arg(index);
                return false;
            }
            dc.rtspPort = quint16(rtsp);
            dc.discoveryPort = quint16(discovery);
        }
        const int port = d.value("port").toInt(0);
        if (port < 0 || port > 65535) {
            *error = QString("device %1: bad port").arg(index);
            return false;
        }
        dc.port = quint16(port);
        dc.address = d.value("address").toString();
        if (!dc.address.isEmpty()) {
            const QHostAddress own(dc.address);
            // each device may have an address of its own, but only on loopback
            if (own.isNull() || !own.isLoopback() || own.protocol() != QAbstractSocket::IPv4Protocol) {
                *error = QString("device %1: address %2 is not an IPv4 loopback address")
                             .arg(index).arg(dc.address);
                return false;
            }
        }
        dc.user = d.value("user").toString("admin").toUtf8();
        dc.password = d.value("password").toString().toUtf8();
        dc.serial = d.value("serial").toString(QString("SIM%1").arg(index, 6, 10, QChar('0'))).toLatin1();
        dc.model = d.value("model").toString(dc.recorder ? "NVR-S4" : dc.onvifCamera ? "ONVIF-S1" : "IPC-S2").toLatin1();
        dc.mac = d.value("mac").toString(QString("02:00:00:00:00:%1").arg(index, 2, 16, QChar('0'))).toLatin1();
        dc.cloudId = d.value("cloud_id").toString().toLatin1();
        dc.channels = dc.recorder ? d.value("channels").toInt(4) : 0;
        if (dc.recorder && (dc.channels < 1 || dc.channels > 64)) {
            *error = QString("device %1: a recorder has 1 to 64 channels").arg(index);
            return false;
        }
        dc.clockOffsetMs = qint64(d.value("clock_offset_s").toDouble(0) * 1000);
        dc.twoLens = d.value("two_lens").toBool(false);
        dc.dhcp = d.value("dhcp").toBool(false);
        dc.onvif = d.value("onvif").toString();
        if (!dc.onvif.isEmpty() && dc.onvif != "only" && dc.onvif != "both") {
            *error = QString("device %1: onvif is \"only\" or \"both\"").arg(index);
            return false;
        }
        dc.capabilityKeys = d.value("capability_keys").toString().toLatin1();
        dc.ipcType = d.value("ipc_type").toInt(dc.ipcType);
        dc.devMType = d.value("dev_m_type").toInt(dc.devMType);
        dc.cloudHostId = d.value("cloud_host_id").toString().toUtf8();
        dc.cloudHostPassword = d.value("cloud_host_password").toString().toUtf8();
        dc.cloudLoginStatus = d.value("cloud_login_status").toString(QString::fromLatin1(dc.cloudLoginStatus)).toUtf8();
        if (d.contains("support_light_mode"))
            dc.supportLightMode = d.value("support_light_mode").toString().toLatin1();
        if (d.contains("func_code"))
            dc.funcCode = d.value("func_code").toString().toLatin1();
        dc.fsVersion = d.value("fs_version").toString().toUtf8();
        dc.fsIdentify = d.value("fs_identify").toString().toUtf8();
        dc.upgradeCheckMs = qBound(0, d.value("upgrade_check_ms").toInt(dc.upgradeCheckMs), 600000);
        dc.linkSilentMs = qMax(0, d.value("link_silent_ms").toInt(linkSilentMs));
        dc.deviceIdentify = d.value("device_identify").toString().toUtf8();
        dc.swVersion = d.value("sw_version").toString().toUtf8();
        const QJsonObject ptz = d.value("ptz").toObject();
        PtzState::Limits &l = dc.ptzLimits;
        for (auto [key, target] : {std::pair<const char *, int *>{"normal_line_max", &l.normalLineMax},
                                   {"track_line_max", &l.trackLineMax}, {"locus_line_max", &l.locusLineMax},
                                   {"preset_max", &l.presetMax}, {"time_min", &l.timeMin}, {"time_max", &l.timeMax},
                                   {"track_time_min", &l.trackTimeMin}, {"track_time_max", &l.trackTimeMax},
                                   {"track_time_step", &l.trackTimeStep}, {"locate_time_min", &l.locateTimeMin},
                                   {"locate_time_max", &l.locateTimeMax}, {"locate_time_step", &l.locateTimeStep}})
            *target = ptz.value(key).toInt(*target);
        const QJsonObject video = d.value("video").toObject();
        for (auto [key, target] : {std::pair<const char *, DeviceConfig::Video *>{"main", &dc.main},
                                   {"sub", &dc.sub}}) {
            const QJsonObject v = video.value(key).toObject();
            target->width = v.value("width").toInt(target->width);
            target->height = v.value("height").toInt(target->height);
            target->fps = v.value("fps").toInt(target->fps);
            target->bitRate = v.value("bitrate").toInt(target->bitRate);
            target->keyFrameSeconds = v.value("key_frame_s").toInt(target->keyFrameSeconds);
            if (target->width < 64 || target->width > 4096 || target->height < 64 ||
                target->height > 4096 || target->fps < 1 || target->fps > 60 || target->bitRate < 10000 ||
                target->keyFrameSeconds < 1 || target->keyFrameSeconds > 60) {
                *error = QString("device %1: bad %2 video settings").arg(index).arg(key);
                return false;
            }
        }
        dc.encoderThreads = qBound(1, video.value("threads").toInt(1), 8);
        dc.sharedEncoder = dc.recorder && video.value("shared_encoder").toBool(false);
        dc.recordDays = qBound(0, d.value("record_days").toInt(15), 3660);
        dc.downloadSpeed = qBound(0, d.value("download_speed").toInt(16), 64);   // 0: unpaced
        dc.audio = d.value("audio").toBool(true);
        for (const QJsonValue &v : d.value("search_cameras").toArray()) {
            const QJsonObject o = v.toObject();
            DeviceConfig::SearchCamera cam;
            cam.protocol = o.value("protocol").toString("ZEL").toLatin1();
            cam.address = o.value("address").toString().toLatin1();
            if (cam.protocol != "ZEL" && cam.protocol != "ONVIF" && cam.protocol != "ZRTC") {
                *error = QString("device %1: a search camera's protocol is ZEL, ONVIF or ZRTC").arg(index);
                return false;
            }
            if (QHostAddress(QString::fromLatin1(cam.address)).protocol() != QAbstractSocket::IPv4Protocol) {
                *error = QString("device %1: a search camera needs an IPv4 address").arg(index);
                return false;
            }
            cam.serial = o.value("serial").toString().toLatin1();
            cam.mac = o.value("mac").toString().toLatin1();
            cam.mask = o.value("mask").toString("255.255.255.0").toLatin1();
            cam.gateway = o.value("gateway").toString().toLatin1();
            cam.user = o.value("user").toString("admin").toUtf8();
            cam.password = o.value("password").toString().toUtf8();
            cam.version = o.value("version").toString().toUtf8();
            cam.name = o.value("name").toString();
            cam.port = o.value("port").toInt(cam.protocol == "ONVIF" ? 80 : 8091);
            cam.feature = qint64(o.value("feature").toDouble(0));
            cam.subType = o.value("sub_type").toInt(0);
            cam.refuse = o.value("refuse_ip_change").toBool(false);
            dc.searchCameras.push_back(cam);
        }
        dc.channelCamerasGiven = d.contains("channel_cameras");
        for (const QJsonValue &v : d.value("channel_cameras").toArray()) {
            const QJsonObject o = v.toObject();
            DeviceConfig::ChannelCamera cam;
            cam.channel = o.value("channel").toInt(0);
            if (cam.channel < 1 || cam.channel > dc.channels) {
                *error = QString("device %1: a channel camera's channel is 1 to %2").arg(index).arg(dc.channels);
                return false;
            }
            cam.address = o.value("address").toString().toLatin1();
            cam.protocol = o.value("protocol").toString("ZEL").toLatin1();
            cam.user = o.value("user").toString("admin").toUtf8();
            cam.password = o.value("password").toString(QString::fromUtf8(dc.password)).toUtf8();
            cam.port = o.value("port").toInt(8091);
            dc.channelCameras.push_back(cam);
        }
        c.devices.push_back(dc);
    }
    *out = c;
    return true;
}
