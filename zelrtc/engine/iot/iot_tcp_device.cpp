#include "iot_tcp_device.h"

#include "iot_config.h"
#include "re_engine.h"
#include "signaling_exchange.h"

#include <cjson/cJSON.h>
#include <cstring>

namespace zeliot {

IotTcpDevice::~IotTcpDevice()
{
    dbg_printf(DBG_INFO, "IotTcpDevice: Destructor ended\n");
}

int IotTcpDevice::Login()
{
    Config *cfg = Config::Instance();
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR, "IotTcpDevice: Failed to cJSON_CreateObject for login\n");
        return -1;
    }
    cJSON_AddStringToObject(msg, "deviceSN", cfg->GetDeviceSN().c_str());
    cJSON_AddStringToObject(msg, "firmwareVersion", cfg->GetFirmwareVersion().c_str());
    cJSON_AddStringToObject(msg, "token", m_token.c_str());
    cJSON_AddNumberToObject(msg, "keyVersion", m_keyVersion);
    cJSON_AddTrueToObject(msg, "heartbeatEcho");
    cJSON_AddNumberToObject(msg, "netModuleType", 0);
    cJSON_AddNumberToObject(msg, "deviceType", m_deviceType);
    cJSON_AddNumberToObject(msg, "timestamp", (double)tmr_unix_timestamp());
    char *text = cJSON_PrintUnformatted(msg);
    if (!text) {
        dbg_printf(DBG_ERROR, "IotTcpDevice: Login cJSON_PrintUnformatted failed\n");
        cJSON_Delete(msg);
        return -1;
    }
    dbg_printf(DBG_INFO, "IotTcpDevice: Send handshake message: %s\n",
               zelrtc::RedactedJson(msg).c_str());
    Send(1, reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text));
    cJSON_free(text);
    cJSON_Delete(msg);
    return 0;
}

int IotTcpDevice::OnTcpSendHeartbeat(uint64_t)
{
    return Send(2);
}

int IotTcpDevice::OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext,
                                                uint64_t extLen, const uint8_t *payload,
                                                uint64_t payloadLen)
{
    switch (type) {
    case 1:
        return OnHandshake(payload, payloadLen, false);
    case 3:
        return OnAppMsg(ext, extLen, payload, payloadLen);
    case 5:
        OnServerMessage(payload, payloadLen);
        return 0;
    case 8:
        return OnPeerMessage(ext, extLen, payload, payloadLen);
    default:
        return 0;
    }
}

int IotTcpDevice::WriteToApp(const std::string &userId, const std::string &appGateway,
                             uint8_t flag, const char *data, uint32_t length,
                             const std::string &messageId)
{
    if (userId.empty() || appGateway.empty())
        return -1;
    IotFrameBuilder b;
    b.Text(4, userId);
    b.Text((flag == 0 || flag == '0') ? 2 : 1, appGateway);
    if (!messageId.empty())
        b.Text(7, messageId);
    uint32_t size = 0;
    uint8_t *frame = b.Build(4, data, length, size, "IotTcpDevice");
    if (!frame)
        return -1;
    if (!messageId.empty())
        dbg_printf(DBG_DEBUG, "IotTcpDevice: Send message(%s) to %s, agw:%s\n",
                   messageId.c_str(), userId.c_str(), appGateway.c_str());
    else
        dbg_printf(DBG_DEBUG, "IotTcpDevice: Send message to %s, agw:%s\n", userId.c_str(),
                   appGateway.c_str());
    return Send(frame, size);
}

int IotTcpDevice::OnAppMsg(const uint8_t *ext, uint64_t extLen, const uint8_t *payload,
                           uint64_t len)
{
    IotItems items;
    if (!IotItems::Parse(ext, extLen, items))
        return 0;
    // The gateway is whichever of tags 1 and 2 comes first in the block.
    uint8_t gwTag = 0;
    if (items.Has(1) && items.Has(2))
        gwTag = items.value[1] < items.value[2] ? 1 : 2;
    else if (items.Has(1))
        gwTag = 1;
    else if (items.Has(2))
        gwTag = 2;
    const uint8_t fb = items.Feedback();
    if (!fb) {
        if (!items.Has(4)) {
            dbg_printf(DBG_ERROR, "IotTcpDevice: Missing userId in extension header\n");
            return 0;
        }
        if (!gwTag) {
            dbg_printf(DBG_ERROR, "IotTcpDevice: Missing appGatewayId in extension header\n");
            return 0;
        }
    }
    const std::string user = items.Text(4);
    const std::string gw = gwTag ? items.Text(gwTag) : std::string();
    if (fb && len)
        dbg_printf(DBG_DEBUG, "IotTcpDevice: Received feedback(%u): %.*s\n", fb, (int)len,
                   (const char *)payload);
    dbg_printf(DBG_DEBUG, "IotTcpDevice: Received message from %s, len:%lu agw:%s GTURN:%d\n",
               user.c_str(), (unsigned long)len, gw.c_str(), gwTag == 1 ? 1 : 0);
    ZELIOT_AppMessage m;
    memset(&m, 0, sizeof(m));
    m.userId = items.Has(4) ? user.c_str() : nullptr;
    m.appGateway = gwTag ? gw.c_str() : nullptr;
    m.gturn = gwTag == 1 ? 1 : 0;
    m.payload = payload;
    m.length = (uint32_t)len;
    m.feedback = fb;
    Post(9, 0, reinterpret_cast<const uint8_t *>(&m), (uint32_t)len);
    return 0;
}

} // namespace zeliot
