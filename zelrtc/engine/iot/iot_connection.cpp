#include "iot_connection.h"

#include "ext_helper.h"
#include "iot_config.h"
#include "iot_platform.h"
#include "re_engine.h"
#include "signaling_exchange.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>
#include <cstring>

namespace zeliot {

namespace {
constexpr uint64_t kHeartbeatMs = 15000;
constexpr int kModule = 1 << 16;
}

bool IotItems::Parse(const uint8_t *ext, uint64_t extLen, IotItems &items)
{
    if (!ext || extLen <= 2)
        return false;
    uint64_t off = 0;
    while (off + 2 <= extLen) {
        const uint8_t tag = ext[off];
        const uint8_t len = ext[off + 1];
        if (off + 2 + len > extLen)
            break;
        if (len && !items.value[tag]) {
            items.value[tag] = ext + off + 2;
            items.length[tag] = len;
        }
        off += 2 + (uint64_t)len;
    }
    return true;
}

std::string IotItems::Text(uint8_t tag) const
{
    return value[tag] ? std::string(reinterpret_cast<const char *>(value[tag]), length[tag])
                      : std::string();
}

uint8_t IotItems::Feedback() const
{
    return (value[8] && length[8] == 1) ? value[8][0] : 0;
}

uint8_t *IotFrameBuilder::Build(uint8_t type, const char *data, uint32_t length, uint32_t &size,
                                const char *owner)
{
    uint32_t extLen = 0;
    for (const Item &i : m_items) {
        if (i.value.size() > 255) {
            dbg_printf(DBG_ERROR, "%s: Extension item %u too long (%u bytes), message refused\n",
                       owner, i.tag, (unsigned)i.value.size());
            return nullptr;
        }
        extLen += 2 + (uint32_t)i.value.size();
    }
    // The extension length is one byte: a longer block cannot be described.
    if (extLen > 255) {
        dbg_printf(DBG_ERROR, "%s: Extension items of %u bytes exceed 255, message refused\n",
                   owner, extLen);
        return nullptr;
    }
    const uint32_t payload = (data && length) ? length : 0;
    auto *buf = static_cast<uint8_t *>(mem_get_pool(extLen + payload + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "%s: Out of memory!\n", owner);
        return nullptr;
    }
    uint32_t pos = 0;
    zelrtc::ExtHelper::FullHeader(buf, pos, type, (uint8_t)extLen, payload);
    for (const Item &i : m_items)
        zelrtc::ExtHelper::Write(buf, pos, i.tag,
                                 reinterpret_cast<const uint8_t *>(i.value.data()),
                                 (uint8_t)i.value.size());
    if (payload)
        zelrtc::ExtHelper::Write(buf, pos, reinterpret_cast<const uint8_t *>(data), payload);
    size = pos;
    return buf;
}

IotConnection::IotConnection(IotPlatform *listener, const std::string &host, uint16_t port,
                             const std::string &token, int keyIndex, uint64_t heartbeatMs)
    : zelrtc::TcpClient(listener, host, port, heartbeatMs,
                        (uint64_t)zelrtc::Config::Instance()->GetTcpRecvBufferSize()),
      m_listener(listener), m_token(token), m_keyVersion(keyIndex)
{
    EnableRestransmit(true);
    // The login carries the access token: TLS unless this server is known to offer none.
    EnableTls(!zelrtc::Config::Instance()->PlainTcpAllowed(host, port));
}

void IotConnection::Post(int event, int code, const uint8_t *data, uint32_t length)
{
    if (m_listener)
        m_listener->PostEvent(event, code, data, length);
}

int IotConnection::PreConnect()
{
    Config *cfg = Config::Instance();
    if (!cfg->GetToken().empty()) {
        SetEndpoint(cfg->GetAccessIP(), (uint16_t)cfg->GetAccessPort(), NoDelay(), true,
                    kHeartbeatMs);
        return 0;
    }
    ++m_tokenMisses;
    dbg_printf(DBG_WARN, "IotConnection: The token is still null!\n");
    if (m_tokenMisses > 4) {
        m_tokenMisses = 0;
        dbg_printf(DBG_WARN, "IotConnection: Requesting to obtain token again!\n");
        Post(0, kModule | 3);
    }
    return -1;
}

void IotConnection::OnTcpConnectionEstablished()
{
    dbg_printf(DBG_INFO, "IotConnection: Successfully connected to signaling\n");
    Post(3, 0);
    std::string ip;
    uint16_t port = 0;
    if (GetLocalAddr(ip, port) == 0)
        zelrtc::Config::Instance()->SetLocalIp(ip);
    m_tokenRejected = false;
    m_tokenMisses = 0;
    Login();
}

void IotConnection::OnTcpConnectionClosed()
{
    dbg_printf(DBG_WARN, "IotConnection: Signaling connection disconnected\n");
    if (!m_listener)
        return;
    Config *cfg = Config::Instance();
    if (cfg->GetToken() != m_token) {
        m_token = cfg->GetToken();
        m_keyVersion = cfg->GetKeyIndex();
    }
    int code = 0;
    if (m_tokenRejected && !m_tokenUpdated) {
        cfg->ClearToken();
        m_token.clear();
        dbg_printf(DBG_ERROR, "IotConnection: Token is invalid\n");
        code = kModule | 0x17;
    }
    m_tokenUpdated = false;
    Post(0, code);
}

void IotConnection::OnTcpConnectionTimeout()
{
    dbg_printf(DBG_WARN, "IotConnection: Timeout No message received from server\n");
    Close(0);
    Connect(false);
}

void IotConnection::UpdateToken(const std::string &token, int keyIndex)
{
    m_token = token;
    m_keyVersion = keyIndex;
    m_tokenUpdated = true;
}

int IotConnection::Write(const char *data, uint32_t length, int reportKind)
{
    auto *buf = static_cast<uint8_t *>(mem_get_pool(length + 9));
    if (!buf) {
        dbg_printf(DBG_ERROR, "%s: Out of memory!\n", ClassName());
        return -1;
    }
    uint32_t pos = 0;
    zelrtc::ExtHelper::WithoutExtHeader(buf, pos, reportKind == 1 ? 7 : 6, data ? length : 0);
    if (data && length)
        zelrtc::ExtHelper::Write(buf, pos, reinterpret_cast<const uint8_t *>(data), length);
    return Send(buf, pos);
}

int IotConnection::Write(const std::string &peerId, const std::string &gateway, const char *data,
                         uint32_t length, const std::string &messageId, uint8_t feedback)
{
    if (peerId.empty())
        return -1;
    IotFrameBuilder b;
    b.Text(4, peerId);
    if (!gateway.empty())
        b.Text(2, gateway);
    if (feedback)
        b.Byte(8, feedback);
    if (!messageId.empty())
        b.Text(7, messageId);
    uint32_t size = 0;
    uint8_t *frame = b.Build(8, data, length, size, ClassName());
    return frame ? Send(frame, size) : -1;
}

int IotConnection::OnPeerMessage(const uint8_t *ext, uint64_t extLen, const uint8_t *payload,
                                 uint64_t len)
{
    IotItems items;
    if (!IotItems::Parse(ext, extLen, items))
        return 0;
    if (!items.Has(4)) {
        dbg_printf(DBG_ERROR, "%s: Missing peerId in extension header\n", ClassName());
        return 0;
    }
    const std::string peer = items.Text(4);
    const std::string gw = items.Text(2);
    const uint8_t fb = items.Feedback();
    if (fb && len)
        dbg_printf(DBG_DEBUG, "%s: Received id(%s) feedback(%u): %.*s\n", ClassName(),
                   peer.c_str(), fb, (int)len, (const char *)payload);
    dbg_printf(DBG_DEBUG, "%s: Received message from %s, len:%lu gw:%s\n", ClassName(),
               peer.c_str(), (unsigned long)len, gw.c_str());
    ZELIOT_PeerMessage m;
    memset(&m, 0, sizeof(m));
    m.peerId = peer.c_str();
    m.gateway = items.Has(2) ? gw.c_str() : nullptr;
    m.payload = payload;
    m.length = (uint32_t)len;
    m.feedback = fb;
    Post(16, 0, reinterpret_cast<const uint8_t *>(&m), (uint32_t)len);
    return 0;
}

void IotConnection::OnServerMessage(const uint8_t *payload, uint64_t len)
{
    if (!payload || !len)
        return;
    dbg_printf(DBG_DEBUG, "%s: Received server message: %.*s\n", ClassName(), (int)len,
               (const char *)payload);
    Post(11, 0, payload, (uint32_t)len);
}

int IotConnection::OnHandshake(const uint8_t *payload, uint64_t length, bool app)
{
    const char *cls = ClassName();
    cJSON *msg = payload ? cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), length)
                         : nullptr;
    if (!msg) {
        dbg_printf(DBG_ERROR, "%s: Failed to parse handshake response message\n", cls);
        Post(5, kModule | 0x12);
        return -1;
    }
    dbg_printf(DBG_INFO, "%s: Handshake response: %s\n", cls,
               zelrtc::RedactedJson(msg).c_str());
    const cJSON *err = cJSON_GetObjectItemCaseSensitive(msg, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "%s: Error code not found\n", cls);
        Post(5, kModule | 6);
        cJSON_Delete(msg);
        return -1;
    }
    const int error = cJSON_IsNumber(err) ? err->valueint : -1;
    const int module = (int)((uint32_t)error >> 16);
    const int code = error & 0xFFFF;
    if (module == 1 && code == 0) {
        std::string sessionId;
        const cJSON *sid = cJSON_GetObjectItemCaseSensitive(msg, "sessionId");
        if (app && cJSON_IsString(sid) && sid->valuestring && sid->valuestring[0])
            sessionId = sid->valuestring;
        const int custom = Config::Instance()->GetCustomHeartbeatInterval();
        const cJSON *hb = cJSON_GetObjectItemCaseSensitive(msg, "heartbeat");
        if (custom == 0 && cJSON_IsNumber(hb) && hb->valueint > 0) {
            SetHeartbeatInterval((uint64_t)hb->valueint);
            dbg_printf(DBG_INFO, "%s: Set heartbeat interval from server: %d ms\n", cls,
                       hb->valueint);
        } else if (custom > 0) {
            SetHeartbeatInterval((uint64_t)custom);
            dbg_printf(DBG_INFO, "%s: Set heartbeat interval from custom: %d ms\n", cls, custom);
        }
        const cJSON *net = cJSON_GetObjectItemCaseSensitive(msg, "network");
        if (cJSON_IsNumber(net)) {
            zelrtc::Config::Instance()->SetNetworkOperator(net->valueint);
            dbg_printf(DBG_INFO, "%s: Set network operator type: %d\n", cls, net->valueint);
        }
        const cJSON *config = cJSON_GetObjectItemCaseSensitive(msg, "config");
        if (config) {
            char *text = cJSON_PrintUnformatted(config);
            if (text)
                zelrtc::Config::Instance()->SetServices(text);
            else
                dbg_printf(DBG_ERROR, "%s: OnHandshake config cJSON_PrintUnformatted failed\n",
                           cls);
            cJSON_free(text);
        }
        dbg_printf(DBG_INFO, "%s: Handshake succeeded\n", cls);
        MarkReady();
        if (!sessionId.empty()) {
            dbg_printf(DBG_INFO, "%s: Set P2P endpoint ID: %s\n", cls, sessionId.c_str());
            ZELRTC_SetProperties(0, sessionId.c_str());
            Post(13, 0, reinterpret_cast<const uint8_t *>(sessionId.data()),
                 (uint32_t)sessionId.size());
        }
        Post(4, 0);
        cJSON_Delete(msg);
        return 0;
    }
    if (module == 1 && (code == 3 || code == 23)) {
        SetTokenRejected();
        dbg_printf(DBG_ERROR, "%s: The jwt token has expired or is incorrect, will be "
                              "disconnected soon\n", cls);
    } else if (module == 1 && code == 18) {
        SetTokenRejected();
        dbg_printf(DBG_ERROR, "%s: Illegal handshake message\n", cls);
    } else if (module == 1 && code == 26) {
        SetTokenRejected();
        dbg_printf(DBG_ERROR, "%s: The number of connections has exceeded the threshold\n", cls);
    }
    Post(5, error);
    cJSON_Delete(msg);
    return -1;
}

} // namespace zeliot
