#pragma once
// The simulator's configuration file: where it listens and which devices it runs.

#include "ptz_state.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

struct DeviceConfig {
    QString name;
    bool recorder = false;
    QString address;           // loopback address of its own; empty: the global bind
    quint16 port = 0;          // 0: any free port
    QByteArray user = "admin";
    QByteArray password;
    QByteArray serial;
    QByteArray model;
    QByteArray mac;
    QByteArray cloudId;
    int channels = 0;          // recorders: 1..64
    qint64 clockOffsetMs = 0;  // the device clock is this far from the PC's
    bool twoLens = false;
    bool dhcp = false;         // the network settings' DHCP switch as the device starts
    // ONVIF discovery: "" none, "only" (answers ONVIF queries alone), "both" (also its own)
    QString onvif;
    // an ONVIF camera ("kind": "onvif"): its device service listens on `port` (HTTP), RTSP
    // on rtspPort (0: any free port), WS-Discovery on discoveryPort; "auth": "token" takes a
    // UsernameToken or HTTP digest, "digest" only HTTP digest
    bool onvifCamera = false;
    quint16 rtspPort = 0;
    quint16 discoveryPort = 3702;
    QByteArray onvifAuth = "token";
    QByteArray capabilityKeys;   // keys added to the capability text of 1020, comma-separated
    int ipcType = 1;             // the board kind of 1030 (IPC_Type)
    int devMType = 0;            // the device model type of 1030 (DevMType)
    // the cloud host login: the P2P ID and password of 315, the ID and LoginStatus of 1026's CLOUD
    QByteArray cloudHostId;
    QByteArray cloudHostPassword;
    QByteArray cloudLoginStatus = "0";
    QByteArray supportLightMode = "0,1,2,3,4";   // the light board types of 1201 (IoT boards)
    QByteArray funcCode = "0";   // FuncCode of 1700: the device's function codes (4 face, 5 plate)
    // the version texts of 1012 and 3000; empty: "V1.0.0.13 build <model>", "<model>-FS",
    // "<model>" and "V1.0.0.13". An accepted firmware upload replaces fsVersion (cameras)
    // or swVersion (recorders) with the package's version.
    QByteArray fsVersion, fsIdentify, deviceIdentify, swVersion;
    // how long the device checks an uploaded firmware before its verdict ("upgrade_check_ms")
    int upgradeCheckMs = 0;
    // a link whose client sends nothing this long (its pings included) is ended
    // ("link_silent_ms", for every device or one; 0: never)
    int linkSilentMs = 30000;
    PtzState::Limits ptzLimits;   // route, track and time limits its PTZ lists report ("ptz")
    // media: main and sub stream picture, record plan days, download pace
    struct Video {
        int width = 640;
        int height = 360;
        int fps = 25;
        int bitRate = 800000;
        int keyFrameSeconds = 1;   // seconds from one key frame to the next
    };
    Video main;
    Video sub{320, 180, 15, 200000};
    int encoderThreads = 1;
    // recorders: all channels of a stream kind carry one encode (benchmarks get many
    // streams for the price of one encoder)
    bool sharedEncoder = false;
    int recordDays = 15;
    int downloadSpeed = 16;
    bool audio = true;         // "audio": false, a camera without a microphone: no sound track
    // recorders: cameras its own network search finds besides the other devsim cameras
    // ("search_cameras"); "ZRTC" ones only for the remote search
    struct SearchCamera {
        QByteArray protocol = "ZEL";   // "ZEL", "ONVIF" or "ZRTC"
        QByteArray address, serial, mac, mask = "255.255.255.0", gateway, user = "admin", password, version;
        QString name;
        int port = 8091;
        qint64 feature = 0;   // bit 0: takes two channels
        int subType = 0;
        bool refuse = false;  // refuses IP changes
    };
    QVector<SearchCamera> searchCameras;
    // recorders: the cameras on its channels ("channel_cameras", channel numbers from 1);
    // without the key channel n carries 127.0.0.(10 + n) with the recorder's own login
    struct ChannelCamera {
        int channel = 0;
        QByteArray address, protocol = "ZEL", user = "admin", password;
        int port = 8091;
    };
    QVector<ChannelCamera> channelCameras;
    bool channelCamerasGiven = false;
};

struct DevSimConfig {
    QString bind = "127.0.0.1";
    quint16 searchPort = 0;    // 0: no search answers
    QString dataDir;           // seeds; default: "data" beside the file, else the built-in one
    int rebootMs = 1500;
    QVector<DeviceConfig> devices;
    QJsonObject cloud;         // the fake cloud's servers (devsim/README.md); empty: none

    // Where the simulator may listen: a loopback address, or, only inside a network
    // namespace other than the machine's first one, an address of that namespace.
    static bool bindAllowed(const QString &address);
    // whether this process runs in a network namespace other than the machine's first one
    static bool inTestNamespace();

    // false with *error set for a missing file, bad JSON or a bad device entry
    static bool load(const QString &path, DevSimConfig *out, QString *error);
    static bool fromJson(const QByteArray &json, const QString &baseDir, DevSimConfig *out,
                         QString *error);
};
