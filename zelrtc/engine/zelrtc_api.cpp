// The exported C interface. Session exports forward to the engine manager; requests
// for peer and live sessions are checked here and answered by the sessions' handle
// lookups (a handle that is not a session gives 13, a creation gives null).

#include "zelrtc.h"

#include "dns_cache.h"
#include "ip_mapping.h"
#include "live_connection.h"
#include "re_engine.h"
#include "rtc_asyn_call_params.h"
#include "relay_connection.h"
#include "rtc_connection.h"
#include "rtc_connection_manager.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zelrtc;

namespace {

constexpr int kUnknownHandle = 13;

struct WalkContext {
    ZELRTC_DnsCacheWalker walker;
    void *user;
};

void walkEntry(const char *name, const char *ip, bool last, void *user)
{
    auto *ctx = static_cast<WalkContext *>(user);
    ctx->walker(name, ip, last ? 1 : 0, ctx->user);
}

RtcConnectionManager *mgr()
{
    return RtcConnectionManager::Instance();
}

bool userIdSet()
{
    const char *id = Config::Instance()->GetUserId();
    if (!id || !*id) {
        dbg_printf(DBG_ERROR, "RTCMGR: User ID cannot be set to null\n");
        return false;
    }
    return true;
}

// A queued session request: argument checks already passed; the handle must name a
// session when the request is queued.
int queueForPeer(ZELRTC_Handle handle, RtcAsynCallParams *p)
{
    if (!mgr()->HasPeerSession(handle)) {
        delete p;
        return kUnknownHandle;
    }
    return mgr()->PushStack(p);
}

int queueForLive(ZELRTC_Handle handle, RtcAsynCallParams *p)
{
    if (!mgr()->HasLiveSession(handle)) {
        delete p;
        return kUnknownHandle;
    }
    return mgr()->PushStack(p);
}

int queueMessage(uint32_t type, ZELRTC_Handle handle, const char *json, int length,
                 const char *peerRouting, int flag)
{
    if (!json || length <= 0)
        return -1;
    auto *m = new RtcAsynMessage(type, handle, json, (size_t)length);
    m->m_peerRouting = peerRouting ? peerRouting : "";
    m->m_flag = (uint8_t)flag;
    return mgr()->PushStack(m);
}

} // namespace

#define ZELRTC_GUARD(fallback) catch (...) { return fallback; }

extern "C" {

ZELRTC_API int ZELRTC_SetProperties(unsigned id, const char *value)
{
    try {
        if (id == 4 && !value)
            return -1;
        return Config::Instance()->SetProperty(id, value);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_Startup(const char *natTestServer, ZELRTC_LogCallback log, void *user,
                              int highPriority, int priority)
{
    try {
        return mgr()->Startup(natTestServer, log, user, highPriority, priority);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_Init(ZELRTC_IncomingCallCallback incoming, ZELRTC_SendSignalCallback send,
                           ZELRTC_GetExtensionCallback getExtension,
                           ZELRTC_OnExtensionCallback onExtension, void *user)
{
    try {
        return mgr()->AsynInitSignaling(incoming, send, getExtension, onExtension, user);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API void ZELRTC_Cleanup(void)
{
    try {
        mgr()->AsynUninit();
    } catch (...) {
    }
}

ZELRTC_API int ZELRTC_EngineStopped(void)
{
    return mgr()->EngineStopped() ? 1 : 0;
}

ZELRTC_API ZELRTC_Handle ZELRTC_ConnectPeer(const char *peerId, const char *peerRouting,
                                            ZELRTC_EventCallback onEvent,
                                            ZELRTC_DataCallback onData, const char *relayList,
                                            const char *relayToken, int relayKeyIndex, void *user,
                                            const ZELRTC_MediaMetadata *metadata,
                                            int metadataCount,
                                            const ZELRTC_ConnectOptions *options,
                                            const ZELRTC_RingbufferConfig *ring)
{
    try {
        if (!options)
            return nullptr;
        if (ring && (ring->blockCount == 0 || ring->blockSize == 0))
            return nullptr;
        return mgr()->ConnectPeer(options->networkMode, options->peerNetworkOperator, peerId,
                                  peerRouting, onEvent, onData, relayList, relayToken,
                                  relayKeyIndex, user, metadata, metadataCount,
                                  options->connectOfferedRelays != 0, options->alwaysUseTcp != 0,
                                  options->useIspMappingRelay != 0, options->rtcGroups, ring);
    }
    ZELRTC_GUARD(nullptr)
}

ZELRTC_API ZELRTC_Handle ZELRTC_AnswerPeer(ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData,
                                           void *user, const ZELRTC_MediaMetadata *metadata,
                                           int metadataCount, const ZELRTC_RingbufferConfig *ring)
{
    try {
        if (ring && (ring->blockCount == 0 || ring->blockSize == 0))
            return nullptr;
        return mgr()->AnswerPeer(onEvent, onData, user, metadata, metadataCount, ring);
    }
    ZELRTC_GUARD(nullptr)
}

ZELRTC_API int ZELRTC_ParseOffer(ZELRTC_Handle handle, const char *json, int length,
                                 const char *peerRouting, int flag)
{
    try {
        return queueMessage(14, handle, json, length, peerRouting, flag);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_ParseAnswer(ZELRTC_Handle handle, const char *json, int length)
{
    try {
        return queueMessage(15, handle, json, length, nullptr, 0);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_ParseCandidates(ZELRTC_Handle handle, const char *json, int length)
{
    try {
        return queueMessage(16, handle, json, length, nullptr, 0);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_ParseTURN(ZELRTC_Handle handle, const char *json, int length, int flag)
{
    try {
        return queueMessage(17, handle, json, length, nullptr, flag);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_DisconnectPeer(ZELRTC_Handle handle)
{
    try {
        return queueForPeer(handle, new RtcAsynCallParams(3, handle));
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_FindConnection(ZELRTC_Handle handle)
{
    if (mgr()->HasPeerSession(handle))
        return 1;
    if (mgr()->HasLiveSession(handle))
        return 2;
    return 0;
}

ZELRTC_API ZELRTC_Handle ZELRTC_FindFirstConnection(const char *peerId)
{
    if (!peerId)
        return nullptr;
    return mgr()->FindConnection(std::string(peerId));
}

ZELRTC_API ZELRTC_Handle ZELRTC_FindConnectionWithSDP(const char *peerId, const char *sdp,
                                                      unsigned length)
{
    if (!sdp || !length || !peerId)
        return nullptr;
    cJSON *o = cJSON_ParseWithLength(sdp, length);
    if (!o) {
        dbg_printf(DBG_ERROR, "RTCMGR: Failed to parse SDP\n");
        return nullptr;
    }
    const cJSON *id = cJSON_GetObjectItemCaseSensitive(o, "called_relay_id");
    if (!id) {
        dbg_printf(DBG_ERROR, "RTCMGR: SDP does not contain called_relay_id\n");
        cJSON_Delete(o);
        return nullptr;
    }
    const std::string called = cJSON_IsString(id) && id->valuestring ? id->valuestring : "";
    cJSON_Delete(o);
    return mgr()->FindConnection(std::string(peerId), called);
}

static int callNetworkMode(RtcConnection *c, void *)
{
    if (c->IsUsingP2P())
        return 1;
    return c->GetNetworkMode() == 1 ? -1 : 2;
}

ZELRTC_API int ZELRTC_GetCurrentNetworkMode(ZELRTC_Handle handle)
{
    return mgr()->WithPeer(handle, callNetworkMode, nullptr);
}

static int callPeerNat(RtcConnection *c, void *arg)
{
    *static_cast<int *>(arg) = c->GetPeerNatType();
    return 0;
}

ZELRTC_API int ZELRTC_GetNatType(ZELRTC_Handle handle, int *peerNatType)
{
    int peer = 0;
    if (mgr()->WithPeer(handle, callPeerNat, &peer) != 0)
        peer = 0;
    if (peerNatType)
        *peerNatType = peer;
    return (int)Config::Instance()->GetNatType();
}

ZELRTC_API int ZELRTC_IsPNP(ZELRTC_Handle handle)
{
    return mgr()->IsPNP(handle) ? 1 : 0;
}

ZELRTC_API int ZELRTC_OpenMediaChannel(ZELRTC_Handle handle, const ZELRTC_MediaMetadata *array,
                                       int count, ZELRTC_MediaChannelCallback callback, void *user)
{
    if (count <= 0 || !array)
        return -1;
    auto *p = new RtcAsynMedia(7, handle);
    p->m_records.assign(array, array + count);
    p->m_openCallback = callback;
    p->m_user = user;
    return queueForPeer(handle, p);
}

ZELRTC_API int ZELRTC_CloseMediaChannel(ZELRTC_Handle handle, const char *streamId)
{
    if (!streamId || !*streamId)
        return -1;
    auto *p = new RtcAsynMedia(8, handle);
    p->m_streamId = streamId;
    return queueForPeer(handle, p);
}

ZELRTC_API int ZELRTC_MediaMetadataChanged(ZELRTC_Handle handle, const ZELRTC_MediaMetadata *record)
{
    if (!handle || !record || !record->streamId[0])
        return -1;
    auto *p = new RtcAsynMedia(19, handle);
    p->m_records.push_back(*record);
    return queueForPeer(handle, p);
}

ZELRTC_API int ZELRTC_GetMediaMetadata(ZELRTC_Handle handle, ZELRTC_RtpDirection direction,
                                       ZELRTC_MetadataCallback callback, void *user)
{
    if (!callback)
        return -1;
    auto *p = new RtcAsynMedia(20, handle);
    p->m_value = (int)direction;
    p->m_metadataCallback = callback;
    p->m_user = user;
    return queueForPeer(handle, p);
}

ZELRTC_API int ZELRTC_MediaControl(ZELRTC_Handle handle, const char *streamId, int command)
{
    if (!streamId)
        return -1;
    auto *p = new RtcAsynMedia(18, handle);
    p->m_streamId = streamId;
    p->m_value = command;
    return queueForPeer(handle, p);
}

struct SendArgs {
    const char *streamId;
    const uint8_t *data;
    int length;
    const uint8_t *part2;
    uint16_t part2Length;
    const uint8_t *part3;
    uint16_t part3Length;
    uint16_t prefixLength;
    uint16_t extraLength;
    int kind;
    uint32_t timestamp;
    uint8_t slice;
    uint8_t flag;
    uint32_t *freeBytes;
    int ms;
};

static int callSendData(RtcConnection *c, void *arg)
{
    auto *a = static_cast<SendArgs *>(arg);
    return c->SendData(a->data, (uint32_t)(a->length > 0 ? a->length : 0), a->flag,
                       a->streamId ? a->streamId : "");
}

ZELRTC_API int ZELRTC_SendData(ZELRTC_Handle handle, const uint8_t *data, int length,
                               uint8_t flag, const char *streamId)
{
    try {
        if (data && length > 0 && flag >= 2) {
            if (!mgr()->HasPeerSession(handle))
                return kUnknownHandle;
            return mgr()->PushStack(
                new RtcAsynSendMsg(handle, data, (size_t)length, flag, streamId ? streamId : ""));
        }
        SendArgs a{};
        a.data = data;
        a.length = length;
        a.flag = flag;
        a.streamId = streamId;
        return mgr()->WithPeer(handle, callSendData, &a);
    }
    ZELRTC_GUARD(-1)
}

static int callSendMedia(RtcConnection *c, void *arg)
{
    auto *a = static_cast<SendArgs *>(arg);
    if ((unsigned)a->kind > 4)
        return -1;
    if (a->part2 || a->part3)
        return c->SendMediaPacketEx(a->streamId, a->data, (uint32_t)(a->length > 0 ? a->length : 0),
                                    a->part2, a->part2Length, a->part3, a->part3Length, a->kind,
                                    a->timestamp, a->slice);
    return c->SendMediaPacket(a->streamId, a->data, (uint32_t)(a->length > 0 ? a->length : 0),
                              a->prefixLength, a->extraLength, a->kind, a->timestamp, a->slice);
}

ZELRTC_API int ZELRTC_SendMediaPacket(ZELRTC_Handle handle, const char *streamId,
                                      const uint8_t *data, int length, uint16_t prefixLength,
                                      uint16_t extraLength, int kind, uint32_t timestamp,
                                      uint8_t slice)
{
    try {
        SendArgs a{};
        a.streamId = streamId ? streamId : "";
        a.data = data;
        a.length = length;
        a.prefixLength = prefixLength;
        a.extraLength = extraLength;
        a.kind = kind;
        a.timestamp = timestamp;
        a.slice = slice;
        return mgr()->WithPeer(handle, callSendMedia, &a);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_SendMediaPacketEx(ZELRTC_Handle handle, const char *streamId,
                                        const uint8_t *data, int length, const uint8_t *part2,
                                        uint16_t part2Length, const uint8_t *part3,
                                        uint16_t part3Length, int kind, uint32_t timestamp,
                                        uint8_t slice)
{
    try {
        SendArgs a{};
        a.streamId = streamId ? streamId : "";
        a.data = data;
        a.length = length;
        a.part2 = part2;
        a.part2Length = part2Length;
        a.part3 = part3;
        a.part3Length = part3Length;
        a.kind = kind;
        a.timestamp = timestamp;
        a.slice = slice;
        return mgr()->WithPeer(handle, callSendMedia, &a);
    }
    ZELRTC_GUARD(-1)
}

static int callBufferFull(RtcConnection *c, void *arg)
{
    return c->IsBufferFull(static_cast<uint32_t *>(arg));
}

ZELRTC_API int ZELRTC_IsBufferFull(ZELRTC_Handle handle, uint32_t *freeBytes)
{
    return mgr()->WithPeer(handle, callBufferFull, freeBytes);
}

static int callInterval(RtcConnection *c, void *arg)
{
    return c->SetAsyncIOInterval(*static_cast<int *>(arg));
}

ZELRTC_API int ZELRTC_SetAsyncIOInterval(ZELRTC_Handle handle, int milliseconds)
{
    return mgr()->WithPeer(handle, callInterval, &milliseconds);
}

struct LiveSendArgs {
    const char *streamId;
    const uint8_t *data;
    int length;
    const uint8_t *part2;
    uint16_t part2Length;
    const uint8_t *part3;
    uint16_t part3Length;
    uint16_t prefixLength;
    uint16_t extraLength;
    int kind;
    uint32_t timestamp;
    uint8_t slice;
    const char *label;
    uint32_t *freeBytes;
    int ms;
};

static int callLiveSendData(LiveConnection *c, void *arg)
{
    auto *a = static_cast<LiveSendArgs *>(arg);
    return c->SendData(a->data, (uint32_t)(a->length > 0 ? a->length : 0), 0, a->label);
}

ZELRTC_API int ZELRTC_MulticastSendData(ZELRTC_Handle handle, const uint8_t *data, int length,
                                        const char *streamId)
{
    try {
        if (data && length > 0) {
            if (!mgr()->HasLiveSession(handle))
                return kUnknownHandle;
            return mgr()->PushStack(
                new RtcAsynSendMsg(handle, data, (size_t)length, 2, streamId ? streamId : ""));
        }
        LiveSendArgs a{};
        a.data = data;
        a.length = length;
        a.label = streamId ? streamId : "";
        return mgr()->WithLive(handle, callLiveSendData, &a);
    }
    ZELRTC_GUARD(-1)
}

static int callLiveSendMedia(LiveConnection *c, void *arg)
{
    auto *a = static_cast<LiveSendArgs *>(arg);
    const uint32_t len = (uint32_t)(a->length > 0 ? a->length : 0);
    if (a->part2 || a->part3)
        return c->SendMediaPacket(a->streamId, a->data, len, a->part2, a->part2Length, a->part3,
                                  a->part3Length, a->kind, a->timestamp, a->slice);
    return c->SendMediaPacket(a->streamId, a->data, len, a->prefixLength, a->extraLength, a->kind,
                              a->timestamp, a->slice);
}

ZELRTC_API int ZELRTC_MulticastSendMediaPacket(ZELRTC_Handle handle, const char *streamId,
                                               const uint8_t *data, int length,
                                               uint16_t prefixLength, uint16_t extraLength,
                                               int kind, uint32_t timestamp, uint8_t slice)
{
    try {
        LiveSendArgs a{};
        a.streamId = streamId ? streamId : "";
        a.data = data;
        a.length = length;
        a.prefixLength = prefixLength;
        a.extraLength = extraLength;
        a.kind = kind;
        a.timestamp = timestamp;
        a.slice = slice;
        return mgr()->WithLive(handle, callLiveSendMedia, &a);
    }
    ZELRTC_GUARD(-1)
}

ZELRTC_API int ZELRTC_MulticastSendMediaPacketEx(ZELRTC_Handle handle, const char *streamId,
                                                 const uint8_t *data, int length,
                                                 const uint8_t *part2, uint16_t part2Length,
                                                 const uint8_t *part3, uint16_t part3Length,
                                                 int kind, uint32_t timestamp, uint8_t slice)
{
    try {
        LiveSendArgs a{};
        a.streamId = streamId ? streamId : "";
        a.data = data;
        a.length = length;
        a.part2 = part2;
        a.part2Length = part2Length;
        a.part3 = part3;
        a.part3Length = part3Length;
        a.kind = kind;
        a.timestamp = timestamp;
        a.slice = slice;
        return mgr()->WithLive(handle, callLiveSendMedia, &a);
    }
    ZELRTC_GUARD(-1)
}

static int callLiveBufferFull(LiveConnection *c, void *arg)
{
    uint32_t free = 0;
    const int rc = c->IsBufferFull(free);
    if (uint32_t *out = static_cast<uint32_t *>(arg))
        *out = free;
    return rc;
}

ZELRTC_API int ZELRTC_MulticastIsBufferFull(ZELRTC_Handle handle, uint32_t *freeBytes)
{
    return mgr()->WithLive(handle, callLiveBufferFull, freeBytes);
}

static int callLiveInterval(LiveConnection *c, void *arg)
{
    const int ms = *static_cast<int *>(arg);
    return c->SetAsyncIOInterval(ms < 0 ? 0u : (uint32_t)ms);
}

ZELRTC_API int ZELRTC_MulticastSetAsyncIOInterval(ZELRTC_Handle handle, int milliseconds)
{
    return mgr()->WithLive(handle, callLiveInterval, &milliseconds);
}

ZELRTC_API int ZELRTC_ChangeRelayConnection(ZELRTC_Handle handle, int choice)
{
    return queueForPeer(handle, new RtcAsynBytes(12, handle, (uint8_t)choice, 0));
}

ZELRTC_API int ZELRTC_SetRelayMediaTransport(ZELRTC_Handle handle, int first, int second)
{
    return queueForPeer(handle, new RtcAsynBytes(13, handle, (uint8_t)first, (uint8_t)second));
}

ZELRTC_API int ZELRTC_UpdateRelayServers(ZELRTC_Handle handle, const char *relayList,
                                         const char *relayToken, int keyIndex)
{
    try {
        if (!relayList || !relayToken)
            return -1;
        if (!handle) {
            Config *cfg = Config::Instance();
            cfg->AssignRelayServer(relayList, &cfg->GetRelayList());
            cfg->SetRelayAccessToken(relayToken);
            if (keyIndex >= 0)
                cfg->SetRelayAccessKeyIndex((unsigned)keyIndex);
            dbg_printf(DBG_INFO, "RTCMGR: Relay token updated, key index: %d\n", keyIndex);
        }
        if (!mgr()->SignalingReady()) {
            dbg_printf(DBG_WARN, "RTCMGR: The signaling server is not ready\n");
            return -1;
        }
        return mgr()->PushStack(new RtcAsynRelayUpdate(handle, relayList, relayToken, keyIndex));
    }
    ZELRTC_GUARD(-1)
}

struct RelayServerArgs {
    char *host;
    int size;
    uint16_t *port;
    int *network;
};

static int callRelayServer(RtcConnection *c, void *arg)
{
    auto *a = static_cast<RelayServerArgs *>(arg);
    RelayConnection *r = c->PeekActiveRelay();
    if (!r)
        return kUnknownHandle;
    if (a->host && a->size > 0)
        snprintf(a->host, (size_t)a->size, "%s", r->GetHost().c_str());
    if (a->port)
        *a->port = r->GetPort();
    if (a->network)
        *a->network = r->GetNetwork();
    return 0;
}

ZELRTC_API int ZELRTC_GetRelayServer(ZELRTC_Handle handle, char *host, int size, uint16_t *port,
                                     int *network)
{
    RelayServerArgs a{host, size, port, network};
    return mgr()->WithPeer(handle, callRelayServer, &a);
}

ZELRTC_API ZELRTC_Handle ZELRTC_OpenMulticast(const char *host, int port, const char *token,
                                              int keyIndex, ZELRTC_EventCallback onEvent,
                                              ZELRTC_DataCallback onData, void *user,
                                              int alwaysUseTcp, int useIpMapping)
{
    try {
        if (!host || !*host || !token || !*token) {
            dbg_printf(DBG_ERROR, "RTCMGR: Multicast address cannot be set to null\n");
            return nullptr;
        }
        if (port <= 0 || port > 65535) {
            dbg_printf(DBG_ERROR, "RTCMGR: Incorrect multicast port: %d\n", port);
            return nullptr;
        }
        return mgr()->OpenMulticast(host, (uint16_t)port, token, keyIndex, onEvent, onData, user,
                                    alwaysUseTcp != 0, useIpMapping != 0, std::string(),
                                    std::string(), std::string());
    }
    ZELRTC_GUARD(nullptr)
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string &v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size() && hexDigit(v[i + 1]) >= 0 && hexDigit(v[i + 2]) >= 0) {
            out += (char)(hexDigit(v[i + 1]) * 16 + hexDigit(v[i + 2]));
            i += 2;
        } else {
            out += v[i] == '+' ? ' ' : v[i];
        }
    }
    return out;
}

struct LiveUrl {
    std::string host;
    uint16_t port = 0;
    std::string token, streamId, username, password;
    int key = 0;
    bool tcpOnly = false;
    bool useIpMapping = true;
};

// scheme://host:port[/path]?token=..&key=..&streamId=..&transport=..&bgp=..; 0, or -1 for a
// URL without host and port, -2 for missing or bad query values.
int parseLiveUrl(const std::string &url, LiveUrl &out)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return -1;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = url.find_first_of("/?", hostStart);
    const std::string authority = url.substr(hostStart, hostEnd == std::string::npos
                                                            ? std::string::npos
                                                            : hostEnd - hostStart);
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= authority.size())
        return -1;
    out.host = authority.substr(0, colon);
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    const std::string portText = authority.substr(colon + 1);
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long port = std::strtol(portText.c_str(), nullptr, 10);
    if (port <= 0 || port > 65535)
        return -1;
    out.port = (uint16_t)port;
    const size_t q = url.find('?', hostStart);
    if (q == std::string::npos)
        return -2;
    bool keySeen = false;
    size_t at = q + 1;
    while (at <= url.size()) {
        size_t amp = url.find('&', at);
        if (amp == std::string::npos)
            amp = url.size();
        const std::string pair = url.substr(at, amp - at);
        const size_t eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : percentDecoded(pair.substr(eq + 1));
        if (name == "token")
            out.token = value;
        else if (name == "key") {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 9)
                return -2;
            out.key = std::atoi(value.c_str());
            keySeen = true;
        } else if (name == "streamId")
            out.streamId = value;
        else if (name == "transport")
            out.tcpOnly = value == "tcp";
        else if (name == "bgp")
            out.useIpMapping = value != "1";
        else if (name == "username")
            out.username = value;
        else if (name == "password")
            out.password = value;
        at = amp + 1;
    }
    (void)keySeen;
    if (out.token.empty() || out.streamId.empty() || out.streamId.size() > 35)
        return -2;
    return 0;
}

} // namespace

ZELRTC_API ZELRTC_Handle ZELRTC_SubscribeWithURL(ZELRTC_Handle handle, const char *url,
                                                 ZELRTC_EventCallback onEvent,
                                                 ZELRTC_DataCallback onData, void *user)
{
    try {
        LiveUrl u;
        const int rc = url ? parseLiveUrl(url, u) : -1;
        if (rc == -1) {
            dbg_printf(DBG_ERROR, "RTCMGR: Incorrect cloud multicast URL\n");
            return nullptr;
        }
        if (rc != 0) {
            dbg_printf(DBG_ERROR, "RTCMGR: Incorrect URL parameters\n");
            return nullptr;
        }
        if (!handle)
            return mgr()->OpenMulticast(u.host, u.port, u.token, u.key, onEvent, onData, user,
                                        u.tcpOnly, u.useIpMapping, u.streamId, u.username,
                                        u.password);
        if (!mgr()->HasLiveSession(handle)) {
            dbg_printf(DBG_ERROR, "RTCMGR: The specified connection object is not found: %p\n",
                       handle);
            return nullptr;
        }
        auto *p = new RtcAsynLive(27, handle);
        p->m_streamId = u.streamId;
        p->m_username = u.username;
        p->m_password = u.password;
        mgr()->PushStack(p);
        return handle;
    }
    ZELRTC_GUARD(nullptr)
}

ZELRTC_API int ZELRTC_CloseMulticast(ZELRTC_Handle handle)
{
    return queueForLive(handle, new RtcAsynCallParams(23, handle));
}

ZELRTC_API int ZELRTC_RedirectMulticast(ZELRTC_Handle handle, const char *host, int port,
                                        const char *token, int keyIndex, int alwaysUseTcp,
                                        int useIpMapping)
{
    if (!host || !*host || !token || !*token || port <= 0 || port > 65535)
        return -1;
    auto *p = new RtcAsynLive(24, handle);
    p->m_host = host;
    p->m_port = port;
    p->m_token = token;
    p->m_key = keyIndex;
    p->m_tcpOnly = alwaysUseTcp != 0;
    p->m_useIpMapping = useIpMapping != 0;
    return queueForLive(handle, p);
}

ZELRTC_API int ZELRTC_Publish(ZELRTC_Handle handle, const ZELRTC_MediaMetadata *record,
                              const char *profile, const char *username, const char *password)
{
    if (!record)
        return -1;
    auto *p = new RtcAsynLive(25, handle);
    p->m_record = *record;
    p->m_record.streamId[sizeof(p->m_record.streamId) - 1] = 0;
    if (username && password) {
        p->m_username = username;
        p->m_password = password;
    }
    p->m_profile = profile ? profile : "";
    return queueForLive(handle, p);
}

ZELRTC_API int ZELRTC_Unpublish(ZELRTC_Handle handle, const char *streamId)
{
    if (!streamId)
        return -1;
    auto *p = new RtcAsynLive(26, handle);
    p->m_streamId = streamId;
    return queueForLive(handle, p);
}

ZELRTC_API int ZELRTC_Subscribe(ZELRTC_Handle handle, const char *streamId, const char *username,
                                const char *password)
{
    if (!streamId || !*streamId)
        return kUnknownHandle;
    auto *p = new RtcAsynLive(27, handle);
    p->m_streamId = streamId;
    p->m_username = username ? username : "";
    p->m_password = password ? password : "";
    return queueForLive(handle, p);
}

ZELRTC_API int ZELRTC_Unsubscribe(ZELRTC_Handle handle, const char *streamId, int keepSession)
{
    if (!streamId)
        return -1;
    auto *p = new RtcAsynLive(28, handle);
    p->m_streamId = streamId;
    p->m_keep = keepSession != 0;
    return queueForLive(handle, p);
}

ZELRTC_API const char *ZELRTC_GetVersion(void)
{
    return "1.5.2.7";
}

ZELRTC_API uint64_t ZELRTC_GetTimestamp(void)
{
    return tmr_unix_timestamp();
}

ZELRTC_API int ZELRTC_DomainResolv(const char *host, char *ipv4, char *ipv6, int size)
{
    if (!host || !ipv4 || !ipv6 || size < 40)
        return -1;
    return sa_domain_resolv(host, nullptr, ipv4, ipv6, (size_t)size) == 0 ? 0 : 101;
}

ZELRTC_API void ZELRTC_ParseErrorCode(int code, uint16_t *module, uint16_t *error)
{
    if (module)
        *module = (uint16_t)((uint32_t)code >> 16);
    if (error)
        *error = (uint16_t)((uint32_t)code & 0xFFFF);
}

ZELRTC_API void ZELRTC_WriteLog(unsigned level, const char *format, ...)
{
    if (!format)
        return;
    const int lvl = (level >= 1 && level <= 5) ? (int)level : DBG_INFO;
    va_list ap;
    va_start(ap, format);
    dbg_console(lvl, format, ap);
    va_end(ap);
    va_start(ap, format);
    dbg_file(lvl, format, ap);
    va_end(ap);
}

ZELRTC_API void ZELRTC_IterateDNSCache(ZELRTC_DnsCacheWalker walker, void *user)
{
    if (!walker)
        return;
    WalkContext ctx{walker, user};
    DnsCache::Instance()->Iterate(walkEntry, &ctx);
}

ZELRTC_API void ZELRTC_CacheDomainResolution(const char *domain, const char *ip)
{
    if (!domain || !ip)
        return;
    try {
        DnsCache::Instance()->Cache(domain, ip);
    } catch (...) {
    }
}

ZELRTC_API void ZELRTC_CacheBgpMapping(const char *bgpIp, const char *ip1, const char *ip2,
                                       const char *ip3)
{
    try {
        IpMapping::Instance()->Cache(bgpIp ? bgpIp : "", ip1 ? ip1 : "", ip2 ? ip2 : "",
                                     ip3 ? ip3 : "");
    } catch (...) {
    }
}

ZELRTC_API void *ZELRTC_PostAsynCall(void *timer, int delayMs, ZELRTC_AsynCall function,
                                     void *argument)
{
    try {
        return mgr()->PostAsynCall(timer, delayMs, function, argument);
    }
    ZELRTC_GUARD(nullptr)
}

ZELRTC_API int ZELRTC_CancelAsynCall(void *timer)
{
    try {
        return mgr()->CancelAsynCall(timer);
    }
    ZELRTC_GUARD(-1)
}

} // extern "C"
