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

// 15: EncodeConfig of both streams (Stream "1" main, "2" sub) and AdvanceEncodeConfig (501)
struct TStreamEncodeValues {
    std::string Stream, Resolution, EncodeFormat, BitRateControl, Initquant, BitRate, FrameRate;
};
struct TAdvanceEncodeValues {
    std::string EncodeProfile, WDRMode, WDRStartTime, WDREndTime, DisablePrivateData, DefaultDPrivateData,
        H265plus, DefaultH265plus, H265subplus, DefaultH265subplus, IvpLowBitrate, IvpAdvanceIsp,
        DefaultIvpAdvanceIsp;
};
struct TEncodeConfigSection {
    TStreamEncodeValues MainStream;
    TStreamEncodeValues SubStream;
    TAdvanceEncodeValues AdvanceEncodeConfig;
};

// 16: IPC type (1030): the values the pages get before any answer
struct TIpcTypeSection {
    int IPC_Type = 101;
    int DevMType = 100;
    std::string DefaultIP;
};

// 17: Capture (image form and video-format form) and the AdvacedMediaConfig children (501)
struct TVideoFormatValues {
    std::string VideoFormat;
    int Brightness = 0, SaturationCb = 0, SaturationCr = 0, Contrast = 0, XOffset = 0, YOffset = 0;
};
struct TCaptureSection {
    int Brightness = 0, Contrast = 0, Saturation = 0, Sharpness = 0, DayNight = 0, WhiteBalance = 0,
        BackLight = 0, Switch2A = 0, BinningSkip = 0, TVSystem = 0, HFlip = 0, VFlip = 0, Rotation = 0,
        PreventOverexposure = 0, TNF = 0, SNF = 0, VSTAB = 0, LDC = 0, FD = 0, IrcutMode = 0,
        IrcutSensitivity = 0;
    std::string IrcutNightStartTime, IrcutNightEndTime;
    int IrcutKeepColor = 0, SoftResDelayValue = 0, IrcutLuma = 0;
    std::string IrcutLumaList;
    int IrcutDelayValue = 0, SoftPhotoresistanceSensitivity = 0, soft_pr_luma_day_to_night = 0;

    TVideoFormatValues VideoFormat;   // reset by every 501 answer

    // the AdvacedMediaConfig children
    struct { int AEStep = 0, AETolerance = 0; } AEConfig;
    struct { int ExposureMode = 0, SemiautoMode = 0, ExposureTime = 0, DaySystemGain = 0, NightSystemGain = 0; } ExposureConfig;
    struct { int AWBMode = 0, AWBRGain = 0, AWBBGain = 0; } AWBConfig;
    struct { int Mode = 0, StrenthTarget = 0; std::string DRCStartTime, DRCEndTime; } DRCConfig;
    struct { int DenoiseMode = 0, DenoiseDayStrenth = 0, DenoiseNightStrenth = 0; } DenoiseConfig;
    struct { int ColorStyleMode = 0; } ColorStyle;
    struct { int enable = 0, centorX = 0, centorY = 0, ratio = 0; } LDCConfig;   // reset by every 501 answer
    struct { int enable = 0; } StarlightConfig;
    struct { int DefogMode = 0, DefogValue = 0; } DefogConfig;
    struct { int WeightCoefficient = 0; } DoubleLight;
};
// 18: LightConfig (1300)
struct TLightConfigSection {
    int LightMode = 0;
    int LightCtrl = 0;
    int LightVal = 0;
    std::string LightModeRange;
};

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

// 20: RecordConfig (700): 8-bit texts as the device sent them; schedule entries
// "Day;StartTime;EndTime" in document order
struct TRecordCommonValues {
    std::string LocalEnable, StorageSequence, RemoteEnable, MountParam, StoragePolicy, RecordFileSize;
};
struct TScheduleRecordValues {
    std::string Stream, FileFormat, MediaType, LocalStore, RemoteStore, JpegInterval, FtpUpload, EmailUpload;
    std::string Day;   // of the last Workday read
};
struct TTriggerRecordValues {   // MotionDetectRecord, InputAlarmRecord, LinkdownRecord
    std::string Stream, FileFormat, MediaType, PreRecordTime, RecordTime, LocalStore, RemoteStore, FtpUpload,
        EmailUpload;
};
struct TTriggerCaptureValues {   // MotionDetectCapture, InputAlarmCapture, LinkdownCapture
    std::string PreTakeTime, TotalTakeTime, LocalStore, RemoteStore, FtpUpload, EmailUpload;
};
struct TRecordConfigSection {
    TRecordCommonValues Common;
    TScheduleRecordValues ScheduleRecord;
    QStringList TimeSpanList;   // the schedule of ScheduleRecord
    TTriggerRecordValues MotionDetectRecord;
    TTriggerCaptureValues MotionDetectCapture;
    TTriggerRecordValues InputAlarmRecord;
    TTriggerCaptureValues InputAlarmCapture;
    TTriggerRecordValues LinkdownRecord;
    TTriggerCaptureValues LinkdownCapture;
};

// 21: RegionDetection and CrossBoundaryDetection (1402), 8-bit texts
struct TRegionDetectionSection {
    std::string Enable, DetectionAttr, DetectionSens, LightAudioAlarmStartTime, LightAudioAlarmEndTime,
        LightAlarmEnable, AudioAlarmEnable, AlarmTime, ShowAlarmCount, ShowAlarmLine, VideoResolution,
        MaxCoordinateCapability, LineCoordinatesNum, LineCoordinates, DefDetectionSensRange,
        DefLightdurationRange, DefAudioAlarmTimesRange, DefDetectionSens, DefLightduration, DefAudioAlarmTimes,
        Lightduration, LightScheduleMode, AudioAlarmTimes, AudioScheduleMode, LightAlarmPeriodNum,
        LightAlarmPeriod, AudioAlarmPeriodNum, AudioAlarmPeriod, DefEnable, DefLightAlarmEnable,
        DefLightScheduleMode, DefAudioAlarmEnable, DefAudioScheduleMode;
};

// 22: the region and cross-boundary sections of the vehicle, poultry and livestock kinds
// (1412, 1431, 1433), 8-bit texts
struct TTargetRegionSection {
    std::string Enable, DetectionAttr, DetectionSens, LightAlarmEnable, Lightduration, LightAlarmPeriod,
        LightAlarmPeriodNum, LightScheduleMode, AudioAlarmEnable, AudioAlarmTimes, AudioAlarmPeriodNum,
        AudioAlarmPeriod, AudioScheduleMode, ShowAlarmCount, ShowAlarmLine, VideoResolution,
        MaxCoordinateCapability, LineCoordinatesNum, LineCoordinates, DefEnable, DefDetectionSens,
        DefDetectionSensRange, DefLightAlarmEnable, DefLightduration, DefLightdurationRange,
        DefLightScheduleMode, DefAudioAlarmEnable, DefAudioAlarmTimes, DefAudioAlarmTimesRange,
        DefAudioScheduleMode;
};

// the alarm-push schedule of a smart-analysis rule (the three kinds, 1417)
struct TAlarmPushTimeSection {
    QString OfflinePush, ScheduleMode, AlarmStartTime, AlarmEndTime, AlarmStartTime1, AlarmEndTime1,
        AlarmStartTime2, AlarmEndTime2, AlarmStartTime3, AlarmEndTime3;
};

// 23: HumanFaceRecognition (1407)
struct TFaceRecognitionSection {
    QString Enable, DetectionSens, DefDetectionSens, LightAlarmEnable, AudioAlarmEnable, AlarmTime, ShowFaceBox,
        ShowAlarmLine, VideoResolution, LineCoordinatesNum, LineCoordinates, AnalysisPeriodNum, AnalysisPeriod,
        LightAlarmPeriodNum, LightAlarmPeriod, AudioAlarmPeriodNum, AudioAlarmPeriod;
};

// 24: VehicleAnalysis (1404)
struct TVehicleAnalysisSection {
    QString Enable, VirtualLoopEnable, LightAlarmEnable, AudioAlarmEnable, AlarmTime, ShowAlarmLine,
        VideoResolution, LineCoordinatesNum, LineCoordinates, AnalysisPeriodNum, AnalysisPeriod,
        LightAlarmPeriodNum, LightAlarmPeriod, AudioAlarmPeriodNum, AudioAlarmPeriod, StrongLightSupprSens,
        StrongLightSupprSensRange, DefStrongLightSupprSens;
};

// 25: HumanFormDetection (1417), 8-bit texts; PushTimePresent stays set once an answer
// carried HumanDetectAlarmPushTime (the record's HumanDetectAlarmPushTime)
struct THumanFormDetectionSection {
    std::string Enable, DefEnable, ShowAlarmCount, DetectionSens, DefDetectionSens, DefDetectionSensRange,
        LightAlarmEnable, DefLightAlarmEnable, Lightduration, DefLightduration, DefLightdurationRange,
        LightScheduleMode, DefLightScheduleMode, LightAlarmPeriodNum, LightAlarmPeriod, AudioAlarmEnable,
        DefAudioAlarmEnable, AudioAlarmTimes, DefAudioAlarmTimes, DefAudioAlarmTimesRange, AudioScheduleMode,
        DefAudioScheduleMode, AudioAlarmPeriodNum, AudioAlarmPeriod, AudioAlarmFileSize;
    bool PushTimePresent = false;
};

// 26: AlarmConfig (800), 8-bit texts: the input alarm and motion detection groups with
// their arming schedules ("Day;StartTime;EndTime" in document order)
struct TAlarmOutputActionValues {
    std::string Enable, PortIndex, ChannelType, TriggerType, Duration;
};
struct TInputAlarmGroup {   // InputAlarm / AlarmChannel
    std::string PortIndex, ChannelType, TriggerType, Enable;
    TAlarmOutputActionValues AlarmOutputAction;
    struct {
        std::string Enable, ActionType;
    } PTZAction;
    struct {
        std::string Interval, Duration;
        std::string PositionIndex;   // of the last PTZPosition
    } PresetPosition;
};
struct TMotionDetectAlarmGroup {
    std::string Enable, BlockCount, BlockConfig, Sensitivity, AlarmThreshold, DayNightSwitch, NightSensitivity,
        NightAlarmThreshold, NightStartTime, NightEndTime;
    TAlarmOutputActionValues AlarmOutputAction;
    struct {
        std::string Enable, ActionType;
    } PTZAction;
    struct {
        std::string Interval, WalkCount;
        std::string PositionIndex;   // of the last PTZPosition
    } PositionWalk;
};
struct TAlarmConfigSection {
    TInputAlarmGroup InputAlarm;
    QStringList InputAlarmTimeSpans;
    TMotionDetectAlarmGroup MotionDetectAlarm;
    QStringList MotionDetectTimeSpans;
};

// 27: HardwareConfig (1201): texts as the device wrote them, emptied by every answer
struct THardwareConfigSection {
    std::string AudioInputType, LightSwitch, LightMode, LightVal, SupportLightMode, HWVersion;
};
// 28: GB28181 (316): the answer's Latin-1 characters as they are, not re-encoded
struct TGb28181Section {
    QString Enable, DevPort, ServerID, ServerName, ServerIP, ServerPort, DevName, DevID, Passwd,
        Expires, KeepAlive, KeepAliveNum, StreamIdx, AlarmID;
};

// 29: HumanAlarmConfig (1522): integers 0 and times empty until an answer sets them
struct THumanAlarmPeriods0 {   // first period with a digit: AlarmStartTime0
    QString AlarmStartTime0, AlarmEndTime0, AlarmStartTime1, AlarmEndTime1, AlarmStartTime2, AlarmEndTime2,
        AlarmStartTime3, AlarmEndTime3;
};
struct THumanAlarmPeriods {   // first period without a digit: AlarmStartTime
    QString AlarmStartTime, AlarmEndTime, AlarmStartTime1, AlarmEndTime1, AlarmStartTime2, AlarmEndTime2,
        AlarmStartTime3, AlarmEndTime3;
};
struct THumanAlarmGroup {
    int Enable = 0, DetectionSens = 0, OfflinePush = 0, AlarmShow = 0;
};
struct TLightAlarmGroup : THumanAlarmPeriods0 {
    int Enable = 0, duration = 0, ScheduleMode = 0;
};
struct TAudioAlarmGroup : THumanAlarmPeriods0 {
    int Enable = 0, AlarmTimes = 0, ScheduleMode = 0;
};
struct TTrackAlarmGroup : THumanAlarmPeriods {
    int Enable = 0, ScheduleMode = 0;
    int CenterMode = 0;
    bool CenterModePresent = false;   // the element carried CenterMode
};
struct THumanAlarmPushTimeGroup : THumanAlarmPeriods {
    int ScheduleMode = 0;
};
struct TIoAlarmGroup : THumanAlarmPeriods0 {
    int Enable = 0, ScheduleMode = 0;
};
struct THumanAlarmConfigSection {
    THumanAlarmGroup HumanAlarm;
    TLightAlarmGroup LightAlarm;
    TAudioAlarmGroup AudioAlarm;
    TTrackAlarmGroup TrackAlarm;
    THumanAlarmPushTimeGroup AlarmPushTime;
    TIoAlarmGroup IoAlarm;
};

// 30: highAltitudeParabolic (1429): integers 0 until an answer sets them
struct THighParabolicSection {
    int Enable = 0, DetectionSens = 0, ShowTrackLine = 0, ShowAlarmLine = 0, MaxCoordinateCapability = 0,
        LineCoordinatesNum = 0;
    QString VideoResolution, LineCoordinates;
};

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
    TRegionDetectionSection CrossBoundaryDetection;
    TTargetRegionSection VehicleRegion;
    TTargetRegionSection VehicleCrossBoundary;
    TAlarmPushTimeSection VehicleShapeAlarmPushTime;
    TTargetRegionSection PoultryRegion;
    TTargetRegionSection PoultryCrossBoundary;
    TAlarmPushTimeSection PoultryAlarmPushTime;
    TTargetRegionSection LivestockRegion;
    TTargetRegionSection LivestockCrossBoundary;
    TAlarmPushTimeSection LivestockAlarmPushTime;
    TFaceRecognitionSection HumanFaceRecognition;
    TVehicleAnalysisSection VehicleAnalysis;
    THumanFormDetectionSection HumanFormDetection;
    TAlarmPushTimeSection HumanDetectAlarmPushTime;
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
