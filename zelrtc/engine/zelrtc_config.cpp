#include "zelrtc_config.h"

#include "re_engine.h"
#include "string_helper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zelrtc {

namespace {

constexpr unsigned kMaxPropertyId = 56;
// TLS of the library's own server links (relay, live, access): the CA file that their
// certificates must chain to, and the servers ("host:port" joined by commas, or "*")
// that offer no TLS and may be reached over plain TCP.
constexpr unsigned kTlsCaFileId = 60;
constexpr unsigned kPlainTcpServersId = 61;
constexpr int kMaxKiB = 2097151;
// Default words 0 and 1 of the media session key ("ZELR", "TC26"); every peer that
// shares encrypted media must use the same pair.
constexpr uint32_t kDefaultKeyWord0 = 0x5A454C52;
constexpr uint32_t kDefaultKeyWord1 = 0x54433236;

int number(const std::string &text)
{
    return atoi(text.c_str());
}

int ceilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

Config *Config::Instance()
{
    static Config instance;
    return &instance;
}

Config::Config()
{
    setDefaults();
}

Config::~Config()
{
    free(m_userId);
    m_userId = nullptr;
    dbg_printf(DBG_DEBUG, "RtcConfig: Destructor ended\n");
}

void Config::setDefaults()
{
    m_logLevel = DBG_INFO;
    m_logPath = "./log/zelrtc";
    free(m_userId);
    m_userId = nullptr;
    m_localIp.clear();
    m_natTraversalIp.clear();
    m_natTraversalPort = 0;
    m_natTestServer.clear();
    m_natType = 0;
    m_nics.clear();
    m_secondWanIp.clear();
    m_p2pNetworkMode = 0;
    m_networkOperator = 127;
    m_relayToken.clear();
    m_relayKeyIndex = 0;
    m_autoTransportRule = 1;
    m_autoTransportThreshold = 2;
    m_preferredUdp = true;
    m_relayAssigned = false;
    m_relays.clear();
    m_bgpRelayActive = m_ispIpMapping = m_nackByTcp = m_ackByTcp = m_retransmitByTcp =
        m_alwaysTcp = m_rtpPacer = m_videoEncryption = m_delayedP2P = m_qosFeedbackDisabled =
            m_statRtpLossrate = false;
    m_iceGatherTimeout = 2000;
    m_rtcOpenTimeout = 6000;
    m_p2pTimeout = 2000;
    m_p2pDataTimeout = 10000;
    m_relayUdpDataTimeout = 15000;
    m_sendQueueSize = 100;
    m_sendQueueParticleSize = 1024;
    m_sendQueueParticleSpaceThreshold = 102400;
    m_tcpRecvBufferSize = 262144;
    m_udpSndBuf = 262144;
    m_udpRcvBuf = 262144;
    m_tcpSndBuf = 524288;
    m_tcpRcvBuf = 8192;
    m_reliableSndBuf = 262144;
    m_audioRtpCache = 500;
    m_videoRtpCache = 1000;
    m_rtpFeedbackInterval = 1000;
    m_rtpNackInterval = 50;
    m_rtpNackMaxCount = 10;
    m_minBandwidth = 100;
    m_maxBandwidth = 8000;
    m_baselineBandwidth = 2500;
    m_jitterBufferDelay = 3000;
    m_maxRtpPacket = 1200;
    m_pacerQueueThreshold = 300;
    m_collisionSampleSize = 460;
    m_collisionThreshold = 2;
    m_collisionSockets = 10;
    m_mempoolMaxBytes = 2097152;
    m_mempoolThreshold = 18432;
    m_rtpPreCache = 500;
    m_rtpTimebase = 1000;
    m_stallingSensitivity = 200;
    m_explicitBandwidth = 0;
    m_noReadableData = 30000;
    m_feature.clear();
    m_maxFrameSize = 4u * 1024 * 1024;
    m_tlsCaFile.clear();
    m_plainTcpServers.clear();
    m_keyWord0 = kDefaultKeyWord0;
    m_keyWord1 = kDefaultKeyWord1;
}

void Config::ResetForTest()
{
    setDefaults();
}

int Config::SetProperty(unsigned id, const char *value)
{
    if (value && id == kTlsCaFileId) {
        m_tlsCaFile = value;
        return 0;
    }
    if (value && id == kPlainTcpServersId) {
        m_plainTcpServers = value;
        return 0;
    }
    if (!value || id > kMaxPropertyId)
        return -1;
    const std::string text(value);
    if (text.empty()) {
        if (id == 1)
            return SetLogLevel(text);
        if (!(id == 4 && m_hooks.engineRunning && m_hooks.engineRunning()))
            return -1;
    }
    switch (id) {
    case 0:
        return SetUserId(text);
    case 1:
        return SetLogLevel(text);
    case 2:
        return SetLogPath(text);
    case 3:
        return SetNatTestServer(text, false);
    case 4:
        if (m_hooks.engineRunning && m_hooks.engineRunning() && m_hooks.queueRelayList) {
            m_hooks.queueRelayList(text);
            return 0;
        }
        return AssignRelayServer(text, &m_relays);
    case 6:
        return SetRelayAccessToken(text);
    case 7:
        return SetRelayAccessKeyIndex(text);
    case 30:
        return SetBandwidthLimits(text);
    case 36:
        return SetAutoTransportRule(text);
    case 54:
        return SetFeature(text);
    case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 44: case 45:
        return SetBufferSize(text, id);
    case 27: case 28: case 29: case 33: case 34: case 37: case 42: case 43: case 46: case 53:
    case 55: case 56:
        return SetBool(text, id);
    default:
        return SetNumberThreshold(text, id);
    }
}

bool Config::PlainTcpAllowed(const std::string &host, uint16_t port) const
{
    if (m_plainTcpServers == "*")
        return true;
    const std::string want = host + ":" + std::to_string(port);
    size_t start = 0;
    while (start <= m_plainTcpServers.size()) {
        size_t end = m_plainTcpServers.find(',', start);
        if (end == std::string::npos)
            end = m_plainTcpServers.size();
        if (m_plainTcpServers.compare(start, end - start, want) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int Config::SetUserId(const std::string &id)
{
    if (id.empty())
        return -1;
    char *copy = strdup(id.c_str());
    if (!copy)
        return -1;
    free(m_userId);
    m_userId = copy;
    return 0;
}

int Config::SetLogLevel(const std::string &name)
{
    int level = DBG_INFO;
    const char *n = name.c_str();
    if (!strcasecmp(n, "trace"))
        level = DBG_TRACE;
    else if (!strcasecmp(n, "debug"))
        level = DBG_DEBUG;
    else if (!strcasecmp(n, "info"))
        level = DBG_INFO;
    else if (!strcasecmp(n, "warn"))
        level = DBG_WARN;
    else if (!strcasecmp(n, "error"))
        level = DBG_ERROR;
    else if (!strcasecmp(n, "alert"))
        level = DBG_ALERT;
    else if (!strcasecmp(n, "off"))
        level = -1;
    m_logLevel = level;
    dbg_init(level, DBG_TIME | DBG_ANSI);
    return 0;
}

int Config::SetLogPath(const std::string &dir)
{
    if (dir.empty())
        return -1;
    std::string path = dir;
    const char last = path.back();
    if (last != '/' && last != '\\')
        path += '/';
    path += "zelrtc";
    m_logPath = path;
    return 0;
}

int Config::SetNatTestServer(const std::string &text, bool noTest)
{
    if (text.empty())
        return -1;
    m_natTestServer = text;
    if (!noTest && m_hooks.startNatTest)
        m_hooks.startNatTest();
    return 0;
}

int Config::SetNatTraversalServer(const std::string &text)
{
    const size_t colon = text.rfind(':');
    if (text.empty() || colon == std::string::npos)
        return -1;
    m_natTraversalIp = text.substr(0, colon);
    m_natTraversalPort = (uint16_t)number(text.substr(colon + 1));
    return 0;
}

int Config::SetRelayAccessToken(const std::string &token)
{
    if (token.empty())
        return -1;
    m_relayToken = token;
    return 0;
}

int Config::SetRelayAccessKeyIndex(const std::string &text)
{
    if (text.empty())
        return -1;
    const int v = number(text);
    if (v < 0)
        return -1;
    m_relayKeyIndex = (uint32_t)v;
    return 0;
}

int Config::SetRelayAccessKeyIndex(unsigned index)
{
    m_relayKeyIndex = index;
    return 0;
}

int Config::SetAutoTransportRule(const std::string &text)
{
    if (text.empty())
        return -1;
    const int v = number(text);
    if (v < 0)
        return -1;
    m_autoTransportRule = (uint32_t)std::min(v, 2);
    return 0;
}

int Config::SetNetworkOperator(int op)
{
    if (op < 1 || op > 127)
        return -1;
    m_networkOperator = op;
    return 0;
}

int Config::SetLocalIp(const std::string &ip)
{
    if (ip.empty())
        return -1;
    m_localIp = ip;
    return 0;
}

int Config::SetServices(const std::string &text)
{
    return m_hooks.setServices ? m_hooks.setServices(text) : -1;
}

int Config::SetFeature(const std::string &text)
{
    if (text.empty())
        return -1;
    if (text == m_feature)
        return 0;
    m_feature = text;
    if (m_hooks.featureChanged)
        m_hooks.featureChanged();
    return 0;
}

void Config::SetNatType(uint32_t type)
{
    if (type == m_natType)
        return;
    m_natType = type;
    NotifyNatChanged();
}

void Config::NotifyNatChanged()
{
    if (m_natType != 0 && m_natType != 5 && m_hooks.natTypeEvent)
        m_hooks.natTypeEvent(m_natType);
}

int Config::SetBandwidthLimits(const std::string &text)
{
    // Empty parts count, so "a,,b" has an empty second part.
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        parts.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos
                                                                    : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
        return -1;
    const int min = number(parts[0]);
    const int max = number(parts[1]);
    if (!(min > 0 && min < max))
        return -1;
    m_minBandwidth = min;
    m_maxBandwidth = max;
    if (parts.size() > 2 && !parts[2].empty() && number(parts[2]) > 0)
        m_baselineBandwidth = number(parts[2]);
    dbg_printf(DBG_WARN, "RtcConfig: Set bandwidth limits: %s\n", text.c_str());
    return 0;
}

int Config::AssignRelayServer(const std::string &text, std::vector<RelayNode> *list)
{
    dbg_printf(DBG_INFO, "RtcConfig: Parse relay list: %s\n", text.c_str());
    const std::vector<std::string> entries = String::Split(text, ",");
    if (entries.empty() || !list)
        return -1;
    list->clear();
    for (const std::string &entry : entries) {
        const std::vector<std::string> fields = String::Split(entry, ":");
        if (fields.size() < 2)
            continue;
        RelayNode node;
        node.host = fields[0];
        node.port = (uint16_t)number(fields[1]);
        const bool dup = std::any_of(list->begin(), list->end(), [&](const RelayNode &n) {
            return n.host == node.host && n.port == node.port;
        });
        if (dup)
            continue;
        if (fields.size() > 2) {
            const int net = number(fields[2]);
            node.network = (uint16_t)(net == 10 ? 4 : net);
        } else {
            node.network = 1;
        }
        list->push_back(node);
    }
    if (list->empty())
        return -1;
    if (list == &m_relays)
        m_relayAssigned = true;
    return 0;
}

int Config::SetNumberThreshold(const std::string &text, unsigned id)
{
    const int v = number(text);
    if (v <= 0) {
        if (v == 0 && id == 25)
            m_rtpNackInterval = 0;
        else if (v == 0 && id == 50)
            m_explicitBandwidth = 0;
        return -1;
    }
    switch (id) {
    case 5:
        if (v > 2)
            return -1;
        m_p2pNetworkMode = v;
        return 0;
    case 8: m_iceGatherTimeout = (uint64_t)v; return 0;
    case 9: m_rtcOpenTimeout = (uint64_t)v; return 0;
    case 10: m_p2pTimeout = (uint64_t)v; return 0;
    case 11: m_p2pDataTimeout = (uint64_t)v; return 0;
    case 12: m_relayUdpDataTimeout = (uint64_t)v; return 0;
    case 13: m_sendQueueSize = v; return 0;
    case 22: m_audioRtpCache = v; return 0;
    case 23: m_videoRtpCache = v; return 0;
    case 24: m_rtpFeedbackInterval = v * 1000; return 0;
    case 25: m_rtpNackInterval = v; return 0;
    case 26: m_rtpNackMaxCount = v; return 0;
    case 31: m_jitterBufferDelay = v; return 0;
    case 32: m_maxRtpPacket = v; return 0;
    case 35: m_pacerQueueThreshold = v; return 0;
    case 38:
        m_collisionSampleSize = v;
        m_collisionThreshold = ceilDiv(64511, v);
        return 0;
    case 39:
        if (v > ceilDiv(64511, m_collisionSampleSize))
            return -1;
        m_collisionThreshold = v;
        return 0;
    case 40: m_collisionSockets = v; return 0;
    case 41:
        if (v <= 127)
            m_networkOperator = v;
        return 0;
    case 47: m_rtpPreCache = v; return 0;
    case 48: m_rtpTimebase = v; return 0;
    case 49: m_stallingSensitivity = v; return 0;
    case 50: m_explicitBandwidth = v; return 0;
    case 51: m_noReadableData = (uint64_t)v * 1000; return 0;
    case 52: m_autoTransportThreshold = v; return 0;
    default:
        return -1;
    }
}

int Config::SetBufferSize(const std::string &text, unsigned id)
{
    const int v = number(text);
    if (v <= 0 || v > kMaxKiB)
        return -1;
    const int bytes = v * 1024;
    switch (id) {
    case 14: m_sendQueueParticleSize = bytes; return 0;
    case 15: m_sendQueueParticleSpaceThreshold = bytes; return 0;
    case 16: m_tcpRecvBufferSize = bytes; return 0;
    case 17: m_udpSndBuf = bytes; return 0;
    case 18: m_udpRcvBuf = bytes; return 0;
    case 19: m_tcpSndBuf = bytes; return 0;
    case 20: m_tcpRcvBuf = bytes; return 0;
    case 21: m_reliableSndBuf = bytes; return 0;
    case 44: m_mempoolMaxBytes = bytes; return 0;
    case 45: m_mempoolThreshold = bytes; return 0;
    default:
        return -1;
    }
}

int Config::SetBool(const std::string &text, unsigned id)
{
    const bool on = number(text) != 0;
    switch (id) {
    case 27: m_nackByTcp = on; return 0;
    case 28: m_ackByTcp = on; return 0;
    case 29: m_statRtpLossrate = on; return 0;
    case 33: m_retransmitByTcp = on; return 0;
    case 34: m_rtpPacer = on; return 0;
    case 37: m_bgpRelayActive = on; return 0;
    case 42: m_videoEncryption = on; return 0;
    case 43: m_delayedP2P = on; return 0;
    case 46: m_alwaysTcp = on; return 0;
    case 53: m_preferredUdp = on; return 0;
    case 55: m_ispIpMapping = on; return 0;
    case 56: m_qosFeedbackDisabled = on; return 0;
    default:
        return -1;
    }
}

void Config::GetMediaKeyConstant(uint32_t key[2]) const
{
    key[0] = m_keyWord0;
    key[1] = m_keyWord1;
}

void Config::SetMediaKeyConstant(uint32_t word0, uint32_t word1)
{
    m_keyWord0 = word0;
    m_keyWord1 = word1;
}

} // namespace zelrtc
