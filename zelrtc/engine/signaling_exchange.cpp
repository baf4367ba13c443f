#include "signaling_exchange.h"

#include "dns_cache.h"
#include "media_metadata.h"
#include "re_engine.h"
#include "rtc_connection_manager.h"

#include <cstdlib>
#include <cstring>

namespace zelrtc {

namespace {

constexpr int kErrMissing = 6;
constexpr int kErrParse = 18;

std::string str(const cJSON *o, const char *key)
{
    const cJSON *i = cJSON_GetObjectItemCaseSensitive(o, key);
    return cJSON_IsString(i) && i->valuestring ? std::string(i->valuestring) : std::string();
}

bool hasString(const cJSON *o, const char *key, bool nonEmpty)
{
    const cJSON *i = cJSON_GetObjectItemCaseSensitive(o, key);
    return cJSON_IsString(i) && i->valuestring && (!nonEmpty || i->valuestring[0]);
}

int intOf(const cJSON *o, const char *key, int absent)
{
    const cJSON *i = cJSON_GetObjectItemCaseSensitive(o, key);
    if (!i)
        return absent;
    return cJSON_IsNumber(i) ? i->valueint : 0;
}

void redact(cJSON *o)
{
    if (!o)
        return;
    for (cJSON *c = o->child; c; c = c->next) {
        if (c->string && (!strcmp(c->string, "relay_token") || !strcmp(c->string, "token")) &&
            cJSON_IsString(c)) {
            cJSON_SetValuestring(c, "***");
        } else if (cJSON_IsObject(c) || cJSON_IsArray(c)) {
            redact(c);
        }
    }
}

cJSON *parse(const char *text, size_t length)
{
    return cJSON_ParseWithLength(text, length);
}

IncomingHandshakeInfo handshakeInfo(const cJSON *msg, const std::string &type,
                                    const std::string &peerRouting)
{
    IncomingHandshakeInfo info;
    info.id = str(msg, "id");
    info.peer = str(msg, "peer");
    info.routing = peerRouting;
    info.callerRelayId = str(msg, "caller_relay_id");
    info.calledRelayId = str(msg, "called_relay_id");
    info.type = type;
    info.sdp = str(msg, "sdp");
    info.network = intOf(msg, "network", 0);
    info.nat = intOf(msg, "nat", 0);
    info.alwaysTcp = intOf(msg, "always_use_tcp", 0);
    info.reliableTransport = intOf(msg, "reliable_transport", 1);
    info.encryptStream = intOf(msg, "encrypt_stream", 0);
    info.disableP2P = intOf(msg, "disable_p2p", 0);
    info.token = str(msg, "relay_token");
    info.keyIndex = intOf(msg, "relay_key_index", 0);
    info.rtcGroups = intOf(msg, "rtc_groups", 0);
    info.qosInterval = intOf(msg, "qos_fb_interval", 0);
    int count = 0;
    ZELRTC_MediaMetadata *records = MediaMetadata::JsonToMediaMetadataArray(msg, count);
    if (records) {
        info.metadata.assign(records, records + count);
        delete[] records;
    }
    return info;
}

} // namespace

std::string RedactedJson(const cJSON *object)
{
    cJSON *copy = cJSON_Duplicate(object, 1);
    if (!copy)
        return std::string();
    redact(copy);
    char *p = cJSON_PrintUnformatted(copy);
    cJSON_Delete(copy);
    std::string out = p ? p : "";
    cJSON_free(p);
    return out;
}

SignalingExchange::~SignalingExchange()
{
    dbg_printf(DBG_DEBUG, "SignalingExchange: Destructor ended\n");
}

void SignalingExchange::SetExternalSender(ZELRTC_SendSignalCallback send,
                                          ZELRTC_GetExtensionCallback getExt,
                                          ZELRTC_OnExtensionCallback onExt, void *user)
{
    m_send = send;
    m_getExtension = getExt;
    m_onExtension = onExt;
    m_user = user;
}

void SignalingExchange::AddRelay(cJSON *array, const RelayNode &node)
{
    cJSON *e = cJSON_CreateObject();
    if (!e) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to cJSON_CreateObject for addRelay\n");
        return;
    }
    DnsCache *dns = DnsCache::Instance();
    std::string domain;
    bool ipWritten = false;
    if (dns->Reverse(node.host, domain)) {
        cJSON_AddStringToObject(e, "domain", domain.c_str());
        std::string ip;
        if (domain == node.host && dns->Verify(domain, ip)) {
            cJSON_AddStringToObject(e, "ip", ip.c_str());
            ipWritten = true;
        }
    }
    if (!ipWritten)
        cJSON_AddStringToObject(e, "ip", node.host.c_str());
    cJSON_AddNumberToObject(e, "port", node.port);
    cJSON_AddNumberToObject(e, "network", node.network);
    cJSON_AddItemToArray(array, e);
}

void SignalingExchange::AddRelayList(const std::vector<RelayNode> &relays, cJSON *message,
                                     int peerNetwork)
{
    if (relays.empty())
        return;
    cJSON *array = cJSON_AddArrayToObject(message, "relay");
    if (!array)
        return;
    for (const RelayNode &n : relays)
        if (n.network != 4 && n.network == peerNetwork)
            AddRelay(array, n);
    if (cJSON_GetArraySize(array) == 0) {
        const int own = Config::Instance()->GetNetworkOperator();
        for (const RelayNode &n : relays)
            if (n.network != 4 && n.network == own)
                AddRelay(array, n);
    }
    int chosen = cJSON_GetArraySize(array);
    for (const RelayNode &n : relays) {
        if (n.network == 4) {
            AddRelay(array, n);
        } else if (chosen == 0) {
            AddRelay(array, n);
            chosen = 1;
        }
    }
}

void SignalingExchange::AddRelayList(const std::vector<RelayNode> &relays, cJSON *message)
{
    if (relays.empty())
        return;
    cJSON *array = cJSON_AddArrayToObject(message, "relay");
    for (const RelayNode &n : relays)
        AddRelay(array, n);
}

void SignalingExchange::GetRelayList(const cJSON *message, std::vector<RelayNode> &relays,
                                     bool log, bool cacheDomains)
{
    const cJSON *array = cJSON_GetObjectItemCaseSensitive(message, "relay");
    if (!cJSON_IsArray(array))
        return;
    const cJSON *e = nullptr;
    cJSON_ArrayForEach(e, array)
    {
        const std::string domain = str(e, "domain");
        const cJSON *port = cJSON_GetObjectItemCaseSensitive(e, "port");
        const cJSON *net = cJSON_GetObjectItemCaseSensitive(e, "network");
        if (!hasString(e, "ip", true) || !cJSON_IsNumber(port) || !cJSON_IsNumber(net))
            continue;
        const std::string ip = str(e, "ip");
        RelayNode node;
        if (!domain.empty() && cacheDomains) {
            DnsCache::Instance()->Cache(domain, ip);
            node.host = domain;
        } else {
            node.host = ip;
        }
        node.port = (uint16_t)port->valueint;
        node.network = (uint16_t)net->valueint;
        if (log)
            dbg_printf(DBG_ALERT, "SignalingExchange: Relay node %s:%d:%d\n", ip.c_str(),
                       node.port, node.network);
        relays.push_back(node);
    }
}

void SignalingExchange::AddMediaMetadata(cJSON *message, const ZELRTC_MediaMetadata *metadata,
                                         int count)
{
    if (!metadata || count <= 0)
        return;
    cJSON *array = cJSON_AddArrayToObject(message, "meta");
    for (int i = 0; i < count; ++i)
        MediaMetadata::MediaMetadataToJson(&metadata[i], array);
}

void SignalingExchange::addExtension(cJSON *msg, void *handle, uint8_t type, const std::string &id)
{
    if (!m_getExtension)
        return;
    char buffer[1024];
    memset(buffer, 0, sizeof(buffer));
    if (m_getExtension(handle, type, id.c_str(), buffer, sizeof(buffer), m_user) == 0 &&
        buffer[0]) {
        buffer[sizeof(buffer) - 1] = 0;
        cJSON_AddStringToObject(msg, "extension", buffer);
    }
}

int SignalingExchange::finishAndSend(cJSON *msg, void *handle, uint8_t type, const std::string &id,
                                     const std::string &peerRouting, const char *what,
                                     const char *printError)
{
    char *text = cJSON_PrintUnformatted(msg);
    if (!text) {
        dbg_printf(DBG_ERROR, "SignalingExchange: %s cJSON_PrintUnformatted failed\n", printError);
        return -1;
    }
    dbg_printf(DBG_INFO, "SignalingExchange: Send %s: %s, %s\n", what, RedactedJson(msg).c_str(),
               peerRouting.c_str());
    if (m_send)
        m_send(handle, type, text, (unsigned)strlen(text), id.c_str(), peerRouting.c_str(), m_user);
    cJSON_free(text);
    return 0;
}

int SignalingExchange::SendOffer(void *handle, int receipt, const std::string &id,
                                 const std::string &peerRouting, const std::string &callerRelayId,
                                 const std::string &calledRelayId, const std::string &sdp,
                                 int peerNetwork, const std::vector<RelayNode> *relays,
                                 const std::string &relayToken, int relayKeyIndex,
                                 const ZELRTC_MediaMetadata *metadata, int metadataCount,
                                 bool disableP2P, bool alwaysTcp, std::vector<RelayNode> *readBack,
                                 int rtcGroups)
{
    Config *cfg = Config::Instance();
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to cJSON_CreateObject for sendOffer\n");
        return -1;
    }
    const char *own = cfg->GetUserId();
    cJSON_AddStringToObject(msg, "id", id.c_str());
    cJSON_AddStringToObject(msg, "peer", own ? own : "");
    cJSON_AddStringToObject(msg, "caller_relay_id", callerRelayId.c_str());
    cJSON_AddStringToObject(msg, "called_relay_id", calledRelayId.c_str());
    cJSON_AddStringToObject(msg, "type", "offer");
    cJSON_AddStringToObject(msg, "sdp", sdp.c_str());
    cJSON_AddNumberToObject(msg, "receipt", receipt);
    if (relays) {
        AddRelayList(*relays, msg, peerNetwork);
        cJSON_AddStringToObject(msg, "relay_token", relayToken.c_str());
        cJSON_AddNumberToObject(msg, "relay_key_index", relayKeyIndex);
        if (readBack)
            GetRelayList(msg, *readBack, false, false);
    } else {
        cJSON_AddStringToObject(msg, "p2p", "only");
    }
    cJSON_AddNumberToObject(msg, "network", cfg->GetNetworkOperator());
    cJSON_AddNumberToObject(msg, "nat", cfg->GetNatType());
    cJSON_AddNumberToObject(msg, "qos_fb_interval", cfg->GetRtpFeedbackInterval());
    cJSON_AddNumberToObject(msg, "reliable_transport", 1);
    if (m_getExtension)
        cJSON_AddNumberToObject(msg, "support_extension", 1);
    if (cfg->EnableVideoEncryption())
        cJSON_AddNumberToObject(msg, "encrypt_stream", 1);
    if (alwaysTcp || cfg->EnableAlwaysUseTcpTransport())
        cJSON_AddNumberToObject(msg, "always_use_tcp", 1);
    if (disableP2P)
        cJSON_AddNumberToObject(msg, "disable_p2p", 1);
    if (rtcGroups > 0)
        cJSON_AddNumberToObject(msg, "rtc_groups", rtcGroups);
    AddMediaMetadata(msg, metadata, metadataCount);
    addExtension(msg, handle, 1, id);
    const int rc = finishAndSend(msg, handle, 1, id, peerRouting, "offer", "SendOffer");
    cJSON_Delete(msg);
    if (rc == 0)
        m_pendingOffers[receipt] = handle;
    return rc;
}

int SignalingExchange::SendAnswer(void *handle, const std::string &id,
                                  const std::string &peerRouting, const std::string &callerRelayId,
                                  const std::string &calledRelayId, const std::string &sdp,
                                  const std::vector<RelayNode> *relays,
                                  const ZELRTC_MediaMetadata *metadata, int metadataCount)
{
    Config *cfg = Config::Instance();
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to cJSON_CreateObject for sendAnswer\n");
        return -1;
    }
    const char *own = cfg->GetUserId();
    cJSON_AddStringToObject(msg, "id", id.c_str());
    cJSON_AddStringToObject(msg, "peer", own ? own : "");
    cJSON_AddStringToObject(msg, "caller_relay_id", callerRelayId.c_str());
    cJSON_AddStringToObject(msg, "called_relay_id", calledRelayId.c_str());
    cJSON_AddStringToObject(msg, "type", "answer");
    cJSON_AddStringToObject(msg, "sdp", sdp.c_str());
    if (relays)
        AddRelayList(*relays, msg);
    cJSON_AddNumberToObject(msg, "network", cfg->GetNetworkOperator());
    cJSON_AddNumberToObject(msg, "nat", cfg->GetNatType());
    cJSON_AddNumberToObject(msg, "qos_fb_interval", cfg->GetRtpFeedbackInterval());
    cJSON_AddNumberToObject(msg, "reliable_transport", 1);
    if (m_getExtension)
        cJSON_AddNumberToObject(msg, "support_extension", 1);
    if (cfg->EnableVideoEncryption())
        cJSON_AddNumberToObject(msg, "encrypt_stream", 1);
    if (cfg->EnableAlwaysUseTcpTransport())
        cJSON_AddNumberToObject(msg, "always_use_tcp", 1);
    if (cfg->GetP2pNetworkMode() == 2)
        cJSON_AddNumberToObject(msg, "disable_p2p", 1);
    AddMediaMetadata(msg, metadata, metadataCount);
    addExtension(msg, handle, 2, id);
    const int rc = finishAndSend(msg, handle, 2, id, peerRouting, "answer", "SendAnswer");
    cJSON_Delete(msg);
    return rc;
}

int SignalingExchange::SendCandidates(void *handle, const std::string &id,
                                      const std::string &calledRelayId,
                                      const std::string &peerRouting,
                                      const std::string &candidates)
{
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR,
                   "SignalingExchange: Failed to cJSON_CreateObject for sendCandidates\n");
        return -1;
    }
    const char *own = Config::Instance()->GetUserId();
    cJSON_AddStringToObject(msg, "id", id.c_str());
    cJSON_AddStringToObject(msg, "peer", own ? own : "");
    cJSON_AddStringToObject(msg, "called_relay_id", calledRelayId.c_str());
    cJSON_AddStringToObject(msg, "type", "candidate");
    cJSON_AddStringToObject(msg, "candidates", candidates.c_str());
    const int rc = finishAndSend(msg, handle, 3, id, peerRouting, "candidates", "SendCandidates");
    cJSON_Delete(msg);
    return rc;
}

int SignalingExchange::SendTURN(void *handle, const std::string &id,
                                const std::string &calledRelayId, const std::string &peerRouting,
                                int peerNetwork, std::vector<RelayNode> &relays,
                                const std::string &relayToken, int relayKeyIndex)
{
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to cJSON_CreateObject for sendTURN\n");
        return -1;
    }
    const char *own = Config::Instance()->GetUserId();
    cJSON_AddStringToObject(msg, "id", id.c_str());
    cJSON_AddStringToObject(msg, "peer", own ? own : "");
    cJSON_AddStringToObject(msg, "called_relay_id", calledRelayId.c_str());
    cJSON_AddStringToObject(msg, "type", "TURN");
    AddRelayList(relays, msg, peerNetwork);
    cJSON_AddStringToObject(msg, "relay_token", relayToken.c_str());
    cJSON_AddNumberToObject(msg, "relay_key_index", relayKeyIndex);
    const int rc = finishAndSend(msg, handle, 4, id, peerRouting, "TURN", "SendTURN");
    if (rc == 0) {
        relays.clear();
        GetRelayList(msg, relays, false, false);
    }
    cJSON_Delete(msg);
    return rc;
}

void SignalingExchange::Post(void *handle, uint8_t type, const char *text, unsigned length,
                             const char *peerId, const char *peerRouting)
{
    if (m_send)
        m_send(handle, type, text, length, peerId, peerRouting, m_user);
}

int SignalingExchange::onReply(const cJSON *msg, int module, int event, const char *okLog,
                               const char *failLog, void *handle)
{
    const int error = intOf(msg, "error", 0);
    if ((error >> 16) == module && (error & 0xFFFF) == 0) {
        dbg_printf(DBG_INFO, "SignalingExchange: %s\n", okLog);
        return 0;
    }
    const std::string text = str(msg, "msg");
    if (!text.empty())
        dbg_printf(DBG_ERROR, "SignalingExchange: %s\n", text.c_str());
    else
        dbg_printf(DBG_ERROR, "SignalingExchange: %s\n", failLog);
    RtcConnectionManager::Instance()->PostSignalingEvent(handle, event, error, nullptr, 0);
    return -1;
}

int SignalingExchange::OnOffer(const char *text, size_t length, const std::string &peerRouting,
                               int flag, void *handle)
{
    RtcConnectionManager *mgr = RtcConnectionManager::Instance();
    cJSON *msg = parse(text, length);
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to parse offer message\n");
        mgr->PostSignalingEvent(handle, 6, (4 << 16) | kErrParse, nullptr, 0);
        return -1;
    }
    const std::string logged = RedactedJson(msg);
    dbg_printf(DBG_INFO, "SignalingExchange: OnOffer sdp: %s, %s\n", logged.c_str(),
               peerRouting.c_str());
    int rc = -1;
    if (cJSON_GetObjectItemCaseSensitive(msg, "error")) {
        const int error = intOf(msg, "error", 0);
        if ((error >> 16) == 4 && (error & 0xFFFF) == 0) {
            dbg_printf(DBG_INFO, "SignalingExchange: Offer succeeded\n");
            const cJSON *data = cJSON_GetObjectItemCaseSensitive(msg, "data");
            const cJSON *receipt = cJSON_GetObjectItemCaseSensitive(data, "receipt");
            if (cJSON_IsNumber(receipt) && hasString(data, "caller_relay_id", true) &&
                hasString(data, "called_relay_id", true)) {
                const std::string caller = str(data, "caller_relay_id");
                const std::string called = str(data, "called_relay_id");
                // A receipt counts only for an offer this side sent and that has had no
                // receipt yet.
                auto it = m_pendingOffers.find(receipt->valueint);
                if (it == m_pendingOffers.end()) {
                    dbg_printf(DBG_ERROR,
                               "SignalingExchange: Offer response for unknown receipt %d\n",
                               receipt->valueint);
                } else {
                    m_pendingOffers.erase(it);
                    dbg_printf(DBG_INFO,
                               "SignalingExchange: Offer response, Caller id: %s, Called id: %s\n",
                               caller.c_str(), called.c_str());
                    rc = mgr->SetEndpointInfo(receipt->valueint, caller, called);
                }
            }
        } else {
            rc = onReply(msg, 4, 6, "Offer succeeded", "Offer failed", handle);
        }
        cJSON_Delete(msg);
        return rc;
    }
    // A peer's message must be the kind this entry point reads.
    const bool complete = hasString(msg, "id", true) && hasString(msg, "peer", true) &&
                          hasString(msg, "type", true) && str(msg, "type") == "offer" &&
                          hasString(msg, "caller_relay_id", true) &&
                          hasString(msg, "called_relay_id", true) && hasString(msg, "sdp", false);
    if (!complete) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Wrong offer message: %s\n", logged.c_str());
        mgr->PostSignalingEvent(handle, 6, (4 << 16) | kErrMissing, nullptr, 0);
        cJSON_Delete(msg);
        return -1;
    }
    IncomingHandshakeInfo info = handshakeInfo(msg, "offer", peerRouting);
    GetRelayList(msg, info.relays, true, flag == 1);
    dbg_printf(DBG_INFO, "SignalingExchange: Received offer, Caller id: %s, Called id: %s\n",
               str(msg, "caller_relay_id").c_str(), str(msg, "called_relay_id").c_str());
    void *conn = mgr->IncomingHandshake(info);
    if (m_onExtension) {
        const cJSON *ext = cJSON_GetObjectItemCaseSensitive(msg, "extension");
        m_onExtension(conn, 1, str(msg, "peer").c_str(), peerRouting.c_str(),
                      cJSON_GetObjectItemCaseSensitive(msg, "support_extension") ? 1 : 0,
                      cJSON_IsString(ext) ? ext->valuestring : nullptr, m_user);
    }
    cJSON_Delete(msg);
    return conn ? 0 : -1;
}

int SignalingExchange::OnAnswer(const char *text, size_t length, void *handle)
{
    RtcConnectionManager *mgr = RtcConnectionManager::Instance();
    cJSON *msg = parse(text, length);
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to parse answer message\n");
        mgr->PostSignalingEvent(handle, 7, (5 << 16) | kErrParse, nullptr, 0);
        return -1;
    }
    const std::string logged = RedactedJson(msg);
    dbg_printf(DBG_INFO, "SignalingExchange: OnAnswer sdp: %s\n", logged.c_str());
    if (cJSON_GetObjectItemCaseSensitive(msg, "error")) {
        const int rc = onReply(msg, 5, 7, "Answer succeeded", "Answer failed", handle);
        cJSON_Delete(msg);
        return rc;
    }
    const bool complete = hasString(msg, "id", true) && hasString(msg, "peer", true) &&
                          hasString(msg, "type", true) && str(msg, "type") == "answer" &&
                          hasString(msg, "caller_relay_id", true) &&
                          hasString(msg, "called_relay_id", true) && hasString(msg, "sdp", false);
    if (!complete) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Wrong answer message: %s\n", logged.c_str());
        mgr->PostSignalingEvent(handle, 7, (5 << 16) | kErrMissing, nullptr, 0);
        cJSON_Delete(msg);
        return -1;
    }
    IncomingHandshakeInfo info = handshakeInfo(msg, "answer", std::string());
    GetRelayList(msg, info.relays, true, false);
    dbg_printf(DBG_INFO, "SignalingExchange: Received answer, Caller id: %s, Called id: %s\n",
               str(msg, "caller_relay_id").c_str(), str(msg, "called_relay_id").c_str());
    void *conn = mgr->IncomingHandshake(info);
    if (m_onExtension) {
        const cJSON *ext = cJSON_GetObjectItemCaseSensitive(msg, "extension");
        m_onExtension(conn, 2, str(msg, "peer").c_str(), nullptr,
                      cJSON_GetObjectItemCaseSensitive(msg, "support_extension") ? 1 : 0,
                      cJSON_IsString(ext) ? ext->valuestring : nullptr, m_user);
    }
    cJSON_Delete(msg);
    return conn ? 0 : -1;
}

int SignalingExchange::OnCandidate(const char *text, size_t length, void *handle)
{
    RtcConnectionManager *mgr = RtcConnectionManager::Instance();
    cJSON *msg = parse(text, length);
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to parse candidate message\n");
        mgr->PostSignalingEvent(handle, 8, (6 << 16) | kErrParse, nullptr, 0);
        return -1;
    }
    const std::string logged = RedactedJson(msg);
    dbg_printf(DBG_INFO, "SignalingExchange: OnCandidate: %s\n", logged.c_str());
    int rc;
    if (cJSON_GetObjectItemCaseSensitive(msg, "error")) {
        rc = onReply(msg, 6, 8, "Add candidates succeeded", "Add candidates failed", handle);
    } else if (!hasString(msg, "id", true) || !hasString(msg, "peer", true) ||
               !hasString(msg, "candidates", true) || str(msg, "type") != "candidate") {
        dbg_printf(DBG_ERROR, "SignalingExchange: Wrong candidates message: %s\n", logged.c_str());
        mgr->PostSignalingEvent(handle, 8, (6 << 16) | kErrMissing, nullptr, 0);
        rc = -1;
    } else {
        rc = mgr->AddCandidates(str(msg, "id"), str(msg, "peer"), str(msg, "called_relay_id"),
                                str(msg, "type"), str(msg, "candidates"));
    }
    cJSON_Delete(msg);
    return rc;
}

int SignalingExchange::OnTURN(const char *text, size_t length, int flag, void *handle)
{
    RtcConnectionManager *mgr = RtcConnectionManager::Instance();
    cJSON *msg = parse(text, length);
    if (!msg) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Failed to parse TURN message\n");
        mgr->PostSignalingEvent(handle, 15, (7 << 16) | kErrParse, nullptr, 0);
        return -1;
    }
    const std::string logged = RedactedJson(msg);
    dbg_printf(DBG_INFO, "SignalingExchange: OnTURN: %s\n", logged.c_str());
    int rc;
    if (cJSON_GetObjectItemCaseSensitive(msg, "error")) {
        rc = onReply(msg, 7, 15, "Update TURN succeeded", "Update TURN failed", handle);
    } else if (!hasString(msg, "id", true) || !hasString(msg, "peer", true) ||
               str(msg, "type") != "TURN") {
        dbg_printf(DBG_ERROR, "SignalingExchange: Wrong TURN message: %s\n", logged.c_str());
        mgr->PostSignalingEvent(handle, 15, (7 << 16) | kErrMissing, nullptr, 0);
        rc = -1;
    } else {
        std::vector<RelayNode> relays;
        GetRelayList(msg, relays, true, flag == 1);
        rc = mgr->UpdateTURN(str(msg, "id"), str(msg, "peer"), str(msg, "called_relay_id"),
                             str(msg, "type"), relays, str(msg, "relay_token"),
                             intOf(msg, "relay_key_index", 0));
    }
    cJSON_Delete(msg);
    return rc;
}

int SignalingExchange::OnConfig(const std::string &text)
{
    dbg_printf(DBG_INFO, "SignalingExchange: Configure server list: %s\n", text.c_str());
    cJSON *cfgJson = cJSON_Parse(text.c_str());
    if (!cfgJson) {
        dbg_printf(DBG_ERROR, "SignalingExchange: Service configuration incorrect\n");
        return -1;
    }
    Config *cfg = Config::Instance();
    int rc = 0;
    const cJSON *relay = cJSON_GetObjectItemCaseSensitive(cfgJson, "relay");
    if (relay) {
        if (cfg->AssignedRelayServer()) {
            dbg_printf(DBG_WARN, "SignalingExchange: Relay server has been assigned!\n");
        } else {
            std::vector<RelayNode> &list = cfg->GetRelayList();
            list.clear();
            const cJSON *e = nullptr;
            cJSON_ArrayForEach(e, relay)
            {
                const cJSON *port = cJSON_GetObjectItemCaseSensitive(e, "port");
                const cJSON *net = cJSON_GetObjectItemCaseSensitive(e, "network");
                if (!hasString(e, "ip", true) || !cJSON_IsNumber(port) || !cJSON_IsNumber(net))
                    continue;
                RelayNode n;
                n.host = str(e, "ip");
                n.port = (uint16_t)port->valueint;
                n.network = (uint16_t)net->valueint;
                dbg_printf(DBG_INFO, "SignalingExchange: relay:%s:%d:%d\n", n.host.c_str(), n.port,
                           n.network);
                list.push_back(n);
            }
        }
    }
    const cJSON *nat = cJSON_GetObjectItemCaseSensitive(cfgJson, "nat");
    if (hasString(cfgJson, "nat", true)) {
        const std::string list = nat->valuestring;
        RtcConnectionManager::Instance()->PostSignalingEvent(
            nullptr, 17, 0, reinterpret_cast<const uint8_t *>(list.data()), (unsigned)list.size());
        rc = cfg->SetNatTestServer(list, false);
    }
    cJSON_Delete(cfgJson);
    return rc;
}

} // namespace zelrtc
