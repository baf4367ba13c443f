#pragma once
// The process-wide store of the configuration answers of the device being configured,
// parsed into plain values by section, so the pages can fill their controls and rebuild
// their write bodies. Answers are handed in by command code (parseResponse); the media
// answer 500 goes into the dialog's own record instead. GUI thread only: the mutex
// guards only the creation of the object, the sections have no lock.
//
// The store holds one device's answers at a time: adoptDevice() resets it when another
// device (login handle or cloud id, and channel) is configured, so one device's values
// never show, or are saved, on another.

#include "remote_cfg_sections.h"
#include "t_media_config_info.h"

#include <QList>

#include <cstdint>
#include <string>

struct DKV_DEV_INFO;

class RemoteCfgStore : public TRemoteCfgSections {
public:
    static RemoteCfgStore *instance();

    // the parser of the code's section, or -1 for a code without one
    int parseResponse(const char *text, int code);
    // 0 read, -1 root not "MediaConfig" (text that is not XML included), -2 root empty
    int dealMediaPrivateHideConfigXml(const char *text, TMediaConfigInfo *info);

    // every section back to its construction values, secret texts overwritten first
    void reset();
    // resets when device is not the one whose answers the store holds; true when it did
    bool adoptDevice(const DKV_DEV_INFO *device);

    // the codes the dispatcher hands to a parser
    static QList<int> dispatchedCodes();
    // every list of the store within its cap (answers cannot grow it without bound)
    bool listsWithinCaps() const;

    // the access points of the last 1050 answer; pages may empty it
    std::vector<std::unique_ptr<WifiApEntry>> &wifiApList() { return WifiApList.entries; }
    const std::vector<std::unique_ptr<WifiApEntry>> &wifiApList() const { return WifiApList.entries; }

private:
    RemoteCfgStore() = default;

    using Parser = int (RemoteCfgStore::*)(const char *text, int code);
    struct Route {
        int code;
        Parser parser;
    };
    static const QList<Route> &routes();

    // network configuration (300, 305, 306, 310, 311, 314, 315)
    int dealNetworkConfigXml(const char *text, int code);
    int dealAdslConfigXml(const char *text, int code);
    int dealLanConfigXml(const char *text, int code);
    int dealWifiConfigXml(const char *text, int code);
    int dealDdnsConfigXml(const char *text, int code);
    int dealPptpConfigXml(const char *text, int code);
    int dealP2pConfigXml(const char *text, int code);
    // platform access (316, 650) and stream access (600)
    int dealGb28181ConfigXml(const char *text, int code);
    int dealPlatformConfigXml(const char *text, int code);
    int dealMediaStreamConfigXml(const char *text, int code);
    // network status (1026) and access points (1050)
    int dealNetworkStatusXml(const char *text, int code);
    int dealWifiApListXml(const char *text, int code);
    // alarm (remote_cfg_store_alarm.cpp), smart analysis (remote_cfg_store_smart.cpp) and
    // record (remote_cfg_store_record.cpp) sections
    int dealAlarmConfigXml(const char *text, int code);
    int dealRegionDetectionXml(const char *text, int code);
    int dealTargetRegionXml(const char *text, int code);
    int dealFaceRecognitionXml(const char *text, int code);
    int dealVehicleAnalysisXml(const char *text, int code);
    int dealHumanFormDetectionXml(const char *text, int code);
    int dealHighParabolicXml(const char *text, int code);
    int dealHumanAlarmConfigXml(const char *text, int code);
    int dealRecordConfigXml(const char *text, int code);
    // hardware (1201), fill light (1300) and IoT light (1520): remote_cfg_store_light.cpp
    int dealHardwareConfigXml(const char *text, int code);
    int dealLightConfigXml(const char *text, int code);
    int dealIotLightXml(const char *text, int code);
    // video (remote_cfg_store_video.cpp): 1030, 1031, 501
    int dealIpcTypeXml(const char *text, int code);
    int dealVideoCapabilityXml(const char *text, int code);
    int dealVideoConfigXml(const char *text, int code);

    struct Owner {
        bool known = false;
        bool cloud = false;
        int64_t loginHandle = 0;
        std::string cloudId;
        uint32_t channel = 0;
        bool operator==(const Owner &o) const
        {
            return known == o.known && cloud == o.cloud && loginHandle == o.loginHandle &&
                   cloudId == o.cloudId && channel == o.channel;
        }
    };
    Owner m_owner;
};
