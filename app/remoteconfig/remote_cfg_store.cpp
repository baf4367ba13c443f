#include "remote_cfg_store.h"

#include "remote_cfg_commands.h"
#include "remote_cfg_xml.h"

#include <QMutex>

#include <atomic>

namespace {

void wipe(std::string &secret)
{
    // volatile stores so the overwrite is not dropped as dead
    volatile char *p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; p && i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

void wipe(QString &secret)
{
    if (!secret.isEmpty())
        secret.fill(QChar(0));   // in place unless shared; a shared copy keeps its own
    secret.clear();
}

} // namespace

void TRemoteCfgSections::wipeSecrets()
{
    wipe(P2PConfig.Passwd);
    wipe(P2PConfig.PasswdConfirm);
    wipe(WIFIConfig.WirelessEncrypt.WEPEncrypt.KeyValue);
    wipe(WIFIConfig.WirelessEncrypt.WPAEncrypt.KeyValue);
    wipe(ADSLConfig.Password);
    wipe(DDNSConfig.Password);
    wipe(G3Config.Password);
    wipe(PPTPConfig.Password);
    wipe(MarlixConfig.Password);
    wipe(GB28181.Passwd);
}

RemoteCfgStore *RemoteCfgStore::instance()
{
    static std::atomic<RemoteCfgStore *> object{nullptr};
    static QMutex mutex;
    RemoteCfgStore *p = object.load(std::memory_order_acquire);
    if (!p) {
        QMutexLocker lock(&mutex);
        p = object.load(std::memory_order_relaxed);
        if (!p) {
            p = new RemoteCfgStore;   // lives to the end of the process
            object.store(p, std::memory_order_release);
        }
    }
    return p;
}

const QList<RemoteCfgStore::Route> &RemoteCfgStore::routes()
{
    // Each section's parser joins this table with its section; a code without an entry
    // (500 included: it has its own record) is answered -1 and changes nothing.
    static const QList<Route> table = {
        {CMD_GET_NETWORK_CONFIG, &RemoteCfgStore::dealNetworkConfigXml},
        {CMD_GET_LAN_CONFIG, &RemoteCfgStore::dealLanConfigXml},
        {CMD_GET_WIFI_CONFIG, &RemoteCfgStore::dealWifiConfigXml},
        {CMD_GET_ADSL_CONFIG, &RemoteCfgStore::dealAdslConfigXml},
        {CMD_GET_DDNS_CONFIG, &RemoteCfgStore::dealDdnsConfigXml},
        {CMD_GET_PPTP_CONFIG, &RemoteCfgStore::dealPptpConfigXml},
        {CMD_GET_P2P_CONFIG, &RemoteCfgStore::dealP2pConfigXml},
        {CMD_GET_GB28181_CONFIG, &RemoteCfgStore::dealGb28181ConfigXml},
        {CMD_GET_MEDIA_STREAM_CONFIG, &RemoteCfgStore::dealMediaStreamConfigXml},
        {CMD_GET_PLATFORM_CONFIG, &RemoteCfgStore::dealPlatformConfigXml},
        {CMD_GET_NETWORK_STATUS, &RemoteCfgStore::dealNetworkStatusXml},
        {CMD_SEARCH_WIFI_AP, &RemoteCfgStore::dealWifiApListXml},
        {700, &RemoteCfgStore::dealRecordConfigXml},
        {800, &RemoteCfgStore::dealAlarmConfigXml},
        {1402, &RemoteCfgStore::dealRegionDetectionXml},
        {1404, &RemoteCfgStore::dealVehicleAnalysisXml},
        {1407, &RemoteCfgStore::dealFaceRecognitionXml},
        {1412, &RemoteCfgStore::dealTargetRegionXml},
        {1417, &RemoteCfgStore::dealHumanFormDetectionXml},
        {1429, &RemoteCfgStore::dealHighParabolicXml},
        {1431, &RemoteCfgStore::dealTargetRegionXml},
        {1433, &RemoteCfgStore::dealTargetRegionXml},
        {1522, &RemoteCfgStore::dealHumanAlarmConfigXml},
        {CMD_GET_HARDWARE_CONFIG, &RemoteCfgStore::dealHardwareConfigXml},
        {CMD_GET_LIGHT_CONFIG, &RemoteCfgStore::dealLightConfigXml},
        {CMD_GET_IOT_LIGHT, &RemoteCfgStore::dealIotLightXml},
        {CMD_GET_VIDEO_CONFIG, &RemoteCfgStore::dealVideoConfigXml},
        {CMD_GET_IPC_TYPE, &RemoteCfgStore::dealIpcTypeXml},
        {CMD_GET_VIDEO_CAPABILITY, &RemoteCfgStore::dealVideoCapabilityXml},
    };
    return table;
}

QList<int> RemoteCfgStore::dispatchedCodes()
{
    QList<int> codes;
    for (const Route &r : routes())
        codes << r.code;
    return codes;
}

int RemoteCfgStore::parseResponse(const char *text, int code)
{
    for (const Route &r : routes())
        if (r.code == code)
            return (this->*r.parser)(text, code);
    return -1;
}

void RemoteCfgStore::reset()
{
    wipeSecrets();
    static_cast<TRemoteCfgSections &>(*this) = TRemoteCfgSections{};
}

bool RemoteCfgStore::listsWithinCaps() const
{
    const int cap = RemoteCfgXml::kMaxListEntries;
    return RecordConfig.TimeSpanList.size() <= cap && AlarmConfig.InputAlarmTimeSpans.size() <= cap &&
           AlarmConfig.MotionDetectTimeSpans.size() <= cap &&
           WifiApList.entries.size() <= TWifiApListSection::kMaxEntries;
}
