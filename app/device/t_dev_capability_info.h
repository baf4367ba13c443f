#pragma once
// A device's capability record: a snapshot of its identity and one flag per capability
// key of its answer to the capability query, refined by its algorithm list. A value type;
// the capability registry keeps one per device and hands out copies. The snapshot never
// holds the device password (szPassword stays empty): no page reads it there.

#include <cstdint>

struct DKV_DEV_INFO;

struct TDevCapabilityInfo {
    TDevCapabilityInfo();
    TDevCapabilityInfo(const TDevCapabilityInfo &other) = default;
    TDevCapabilityInfo &operator=(const TDevCapabilityInfo &other) = default;
    ~TDevCapabilityInfo() = default;

    DKV_DEV_INFO *pDevice = nullptr;   // the device of the last parse; not owned
    int32_t eDevKind = 0;
    char szDevKey[64] = {};
    char szDevId[32] = {};
    char szUser[64] = {};
    char szPassword[64] = {};          // always empty
    char szGroupName[256] = {};
    char szDevName[64] = {};
    int32_t iPort = 0;
    int32_t iCmdPort = 0;
    int32_t iChannelCount = 0;
    int32_t iChannel = 0;
    uint64_t lastHeartTime = 0;
    uint64_t feature = 0;

    // Flags named after their keys, in the order of kDevCapabilityKeys. The five "no_*"
    // flags of DDNS, ADSL, platform, record and log start at 1 (present) and the key
    // clears them; HA_installed comes from the algorithm list; second_precision_search
    // is set by no answer; starlight is a level (1 base, 2 super).
    uint8_t LightBoard_DoublePWM_IPC = 0;
    uint8_t LightBoard_SinglePWM_IPC = 0;
    uint8_t LightBoard_LightCtrl_IPC = 0;
    uint8_t NoSupportlightLuxAdj = 0;
    uint8_t NoCloudPlat = 0;
    uint8_t audio_support = 0;
    uint8_t schedule_record = 0;
    uint8_t ftpemail_storage = 0;
    uint8_t picture_capture = 0;
    uint8_t ptz_control = 0;
    uint8_t RegionDetection = 0;
    uint8_t CrossBoundaryDetection = 0;
    uint8_t FaceAnalysis = 0;
    uint8_t VehicleAnalysis = 0;
    uint8_t HumanFormDet_V1 = 0;
    uint8_t RegionDet_V1 = 0;
    uint8_t CrossDet_V1 = 0;
    uint8_t VehicleRegionDet = 0;
    uint8_t VehicleCrossDet = 0;
    uint8_t PoultryRegionDet = 0;
    uint8_t PoultryCrossDet = 0;
    uint8_t LivestockRegionDet = 0;
    uint8_t LivestockCrossDet = 0;
    uint8_t iot_humanoid_alarm = 0;
    uint8_t iot_ptz_track = 0;
    uint8_t OfflinePushMsg = 0;
    uint8_t SUPPORT_IOALARM = 0;
    uint8_t SupportAlgorithmService = 0;
    uint8_t HA_installed = 0;
    uint8_t gpio_input = 0;
    uint8_t gpio_output = 0;
    uint8_t zh_cn = 0;
    uint8_t en_us = 0;
    uint8_t zh_tw = 0;
    uint8_t front_replay = 0;
    uint8_t p2p_replay = 0;
    uint8_t media_capabiltiy = 0;
    uint8_t wireless_accesspoint = 0;
    uint8_t wireless_station = 0;
    uint8_t network_storage = 0;
    uint8_t ptz_action = 0;
    uint8_t ircut_setting = 0;
    uint8_t evdo_support = 0;
    uint8_t wcdma_support = 0;
    uint8_t tdscdma_support = 0;
    uint8_t dst_support = 0;
    uint8_t P2P_ONE_LINK = 0;
    uint8_t pptp_support = 0;
    uint8_t p2p_function_config = 0;
    uint8_t wifi_ap = 0;
    uint8_t wdr_setting = 0;
    uint8_t wdr_notime_setting = 0;
    uint8_t profile_setting = 0;
    uint8_t MEDIA_ADVANCE_CONFIG_SUPPORT = 0;
    uint8_t video_mask = 0;
    uint8_t no_ddns = 0;
    uint8_t no_adsl = 0;
    uint8_t no_platform = 0;
    uint8_t no_record = 0;
    uint8_t no_log = 0;
    uint8_t have_ptzadvfunc = 0;
    uint8_t timezone_halfhour = 0;
    uint8_t MOTION_DETECT_22X18_BLOCK_ADD = 0;
    uint8_t MOTION_DETECT_MORE_BLOCK_SET = 0;
    uint8_t SUPPORT_GB28181 = 0;
    uint8_t NO_LOCAL_STOARGE = 0;
    uint8_t RESTORE_WITHOUT_IP = 0;
    uint8_t week_display = 0;
    uint8_t CLOUD_PASSWORD = 0;
    uint8_t WITHOUT_ACTIVE_IRCUT = 0;
    uint8_t ircut_yaotouji = 0;
    uint8_t Soft_Photoresistance_Sensitivity = 0;
    uint8_t soft_pr_luma_day_to_night = 0;
    uint8_t ENABLE_BSD_IRCUT = 0;
    uint8_t IRCUT_LUMA_CTL = 0;
    uint8_t EXPSOURE_SEMIAUTO_MODE = 0;
    uint8_t video_defog = 0;
    uint8_t IRCut_Delag_Time = 0;
    uint32_t starlight = 0;
    uint8_t Prevent_Overexposure = 0;
    uint8_t Double_Light_Sensitivity = 0;
    uint8_t video_rotation = 0;
    uint8_t EXPSOURE_SEMIAUTO_MODE_2 = 0;
    uint8_t RTP_PACKET_SIZE_ADD = 0;
    uint8_t CLOUD_PASSWORD_2 = 0;
    uint8_t NETWORK_MTU_ADD = 0;
    uint8_t ALL_NET_CONNECT = 0;
    uint8_t no_qr_code = 0;
    uint8_t Ivp_Low_Bitrate = 0;
    uint8_t Ivp_Advance_Isp = 0;
    uint8_t HWCFG_INFO_IPC = 0;
    uint8_t HWCFG_INFO_IOT = 0;
    uint8_t iot_light_control = 0;
    uint8_t SoftRes_Delay_Time = 0;
    uint8_t iot_video_capture = 0;
    uint8_t iot_support_replay_down = 0;
    uint8_t AudioCfg_V1 = 0;
    uint8_t support_maintian_restore = 0;
    uint8_t second_precision_search = 0;
    uint8_t SupportHCM = 0;
};

// One row of the key table: the key searched in the capability text (null: no key
// sets it), the flag it sets (or the level), the value it sets and the flag's initial
// value. Rows are applied in order, so a later row wins over an earlier one.
struct TDevCapabilityKey {
    const char *key;
    uint8_t TDevCapabilityInfo::*flag;
    uint32_t TDevCapabilityInfo::*level;
    uint32_t sets;
    uint32_t initial;
};

extern const TDevCapabilityKey kDevCapabilityKeys[];
extern const int kDevCapabilityKeyCount;
