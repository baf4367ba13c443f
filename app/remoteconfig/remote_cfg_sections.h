#pragma once
// The sections of the configuration store, one structure per answer element, in the
// store's order. Values are named by the XML attribute they come from; each section's
// parser fills its values. Every member has its construction value here (integers and
// flags 0 unless the store fixes another), so a value-initialised record is the store
// as constructed and as reset.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// 1: LANConfig (answers 300, 305 and the wired part of 1026)
struct TLanConfigSection {
    std::string MacAddress, DHCP, IPAddress, Netmask, Gateway, DNS1, DNS2, MTU, AllNetConnectEnable;
};

// 2: WIRELESS_NETWORK status (1026)
struct TWirelessNetworkSection {
    bool present = false;
    std::string MacAddress, IPAddress, Netmask, Gateway, ESSID, OperationMode, AccessPoint, Bitrate,
        Frequency, EncrptType, LinkQuality, SignalLevel, Noise;
};

// 3: CLOUD status (1026)
struct TCloudStatusSection {
    bool present = false;
    std::string LoginStatus;
    std::string ID;
};

// 4: WIFIConfig (300, 306) with its WirelessEncrypt child and that one's two children
struct TWepEncryptValues {
    std::string AuthMode, KeyIndex, EncryptType, KeyMode, KeyValue;
};
struct TWpaEncryptValues {
    std::string EncryptType, AuthMode, KeyValue;
};
struct TWirelessEncryptValues {
    std::string Enable, EncryptType;
    TWepEncryptValues WEPEncrypt;
    TWpaEncryptValues WPAEncrypt;
};
struct TWifiConfigSection {
    std::string Version, Enable, DHCP, IPAddress, Netmask, Gateway, OperationMode, MacAddress,
        ChannelNumber, Region, ESSID, BitRate, MacMode;
    TWirelessEncryptValues WirelessEncrypt;
};

// 5: PingWatchConfig child of WIFIConfig (306 only)
struct TPingWatchConfigSection {
    std::string Enable, PingAddress, Interval, MaxFail;
};

// 6: ADSLConfig (300)
struct TAdslConfigSection {
    std::string Enable, Username, Password;
};

// 7: DDNSConfig (300, 311)
struct TDdnsConfigSection {
    std::string Enable, Server, Domain, Username, Password, FreshInterval, DdnsTypeList;
};

// 8: UPNPConfig (300)
struct TUpnpConfigSection {
    std::string Enable;
};

// 9: G3Config (300)
struct TG3ConfigSection {
    std::string Enable, Type, DialNumber, APN, Username, Password, DialOption, CenterNumber, SMSC;
};

// 10: PPTPConfig (300, 314)
struct TPptpConfigSection {
    std::string Enable, Server, Username, Password, MTU;
};

// 11: P2PConfig (300, 315); the dialog writes Passwd after an acknowledged write.
// PasswdConfirm is the copy of Passwd that answer 315 sets (the page's confirmation field).
struct TP2PConfigSection {
    std::string Enable, SyncTime;
    std::string Passwd;
    std::string PasswdConfirm;
};

// 12: platform MarlixConfig (650)
struct TMarlixConfigSection {
    std::string Enable, Server, Port, Username, Password;
};

// 13: StreamAccess of MediaStreamConfig (600); RTPPacketSize kept within 576..65536
struct TStreamAccessSection {
    std::string Auth, VideoPort, RTPOverRTSP, PTZPort, WEBPort, RTPPacketSize;
};

// 14: capability lists of VideoCap and AudioCap (1031)
struct TVideoCapabilitySection {
    bool CapListV2Present = false;
    std::string VideoCapList;
    std::string CapListV2;
    std::string AudioCapList;
};

struct TEncodeConfigSection {};      // 15: EncodeConfig of both streams, AdvanceEncodeConfig (501)

// 16: IPC type (1030): the values the pages get before any answer
struct TIpcTypeSection {
    int IPC_Type = 101;
    int DevMType = 100;
    std::string DefaultIP;
};

struct TCaptureSection {};           // 17: Capture and the AdvacedMediaConfig children (501)
struct TLightConfigSection {};       // 18: LightConfig (1300)

// 19: IoT light (1520); -1 in a default means the device sent none
struct TIotLightSection {
    int IotLightMode = 0;
    std::string IotTimingStart;
    std::string IotTimingEnd;
    int IotLightOnSensitivity = 0;
    int IotLightOffSensitivity = 0;
    int DefIotLightMode = -1;
    int DefIotLightOnSensitivity = -1;
    int DefIotLightOffSensitivity = -1;
    int DefIotLightVal = -1;
};

// 20: RecordConfig (700); schedule entries "Day;StartTime;EndTime"
struct TRecordConfigSection {
    QStringList TimeSpanList;
};

struct TRegionDetectionSection {};   // 21: RegionDetection, CrossBoundaryDetection (1402)
struct TTargetRegionSection {};      // 22: one region set per kind (1412, 1431, 1433)
struct TFaceRecognitionSection {};   // 23: HumanFaceRecognition (1407)
struct TVehicleAnalysisSection {};   // 24: VehicleAnalysis (1404)

// 25: HumanFormDetection (1417) with its push-time group
struct THumanFormDetectionSection {
    bool PushTimePresent = false;
};

// 26: AlarmConfig (800): the arming schedules of the input and of motion detection
struct TAlarmConfigSection {
    QStringList InputAlarmTimeSpans;
    QStringList MotionDetectTimeSpans;
};

struct THardwareConfigSection {};    // 27: HardwareConfig (1201)
// 28: GB28181 (316): the answer's Latin-1 characters as they are, not re-encoded
struct TGb28181Section {
    QString Enable, DevPort, ServerID, ServerName, ServerIP, ServerPort, DevName, DevID, Passwd,
        Expires, KeepAlive, KeepAliveNum, StreamIdx, AlarmID;
};
struct THumanAlarmConfigSection {};  // 29: HumanAlarmConfig (1522)
struct THighParabolicSection {};     // 30: highAltitudeParabolic (1429)

// 31: the access points of the last 1050 answer, in document order
struct TWifiApInfo {
    std::string Ssid;
    std::string WirelessMode;
    std::string AuthMode;
    std::string EncryptType;
    int Quality = 0;
    int SignalLevel = 0;
    int NoiseLevel = 0;
};
using WifiApEntry = TWifiApInfo;
struct TWifiApListSection {
    // entries an answer can add at most; the rest are dropped and logged
    static constexpr size_t kMaxEntries = 256;
    std::vector<std::unique_ptr<TWifiApInfo>> entries;
};

// The whole record, in the store's order.
struct TRemoteCfgSections {
    TLanConfigSection LANConfig;
    TWirelessNetworkSection WIRELESS_NETWORK;
    TCloudStatusSection CLOUD;
    TWifiConfigSection WIFIConfig;
    TPingWatchConfigSection PingWatchConfig;
    TAdslConfigSection ADSLConfig;
    TDdnsConfigSection DDNSConfig;
    TUpnpConfigSection UPNPConfig;
    TG3ConfigSection G3Config;
    TPptpConfigSection PPTPConfig;
    TP2PConfigSection P2PConfig;
    TMarlixConfigSection MarlixConfig;
    TStreamAccessSection StreamAccess;
    TVideoCapabilitySection VideoCapability;
    TEncodeConfigSection EncodeConfig;
    TIpcTypeSection IpcType;
    TCaptureSection Capture;
    TLightConfigSection LightConfig;
    TIotLightSection IotLight;
    TRecordConfigSection RecordConfig;
    TRegionDetectionSection RegionDetection;
    TTargetRegionSection VehicleRegion;
    TTargetRegionSection PoultryRegion;
    TTargetRegionSection LivestockRegion;
    TFaceRecognitionSection HumanFaceRecognition;
    TVehicleAnalysisSection VehicleAnalysis;
    THumanFormDetectionSection HumanFormDetection;
    TAlarmConfigSection AlarmConfig;
    THardwareConfigSection HardwareConfig;
    TGb28181Section GB28181;
    THumanAlarmConfigSection HumanAlarmConfig;
    THighParabolicSection highAltitudeParabolic;
    TWifiApListSection WifiApList;

    // Overwrites every secret text in place (passwords of the network, cloud and platform
    // sections) before the record is dropped, so no freed buffer keeps one.
    void wipeSecrets();
};
