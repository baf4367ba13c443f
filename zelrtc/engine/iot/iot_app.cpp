#include "iot_app.h"

#include "iot_config.h"
#include "re_engine.h"
#include "signaling_exchange.h"

#include <cjson/cJSON.h>
#include <cstring>

namespace zeliot {

IotApp::~IotApp()
{
    dbg_printf(DBG_INFO, "IotApp: Destructor ended\n");
}

int IotApp::Login()
{
    Config *cfg = Config::Instance();
    cJSON *msg = cJSON_CreateObject();
    if (!msg) {
        dbg_printf(DBG_ERROR, "IotApp: Failed to cJSON_CreateObject for login\n");
        return -1;
    }
    cJSON_AddStringToObject(msg, "accessId", cfg->GetSignalingAccessID().c_str());
    cJSON_AddStringToObject(msg, "userId", cfg->GetClientID().c_str());
    cJSON_AddStringToObject(msg, "token", m_token.c_str());
    cJSON_AddNumberToObject(msg, "keyVersion", m_keyVersion);
    cJSON_AddNumberToObject(msg, "timestamp", (double)tmr_unix_timestamp());
    char *text = cJSON_PrintUnformatted(msg);
    if (!text) {
        dbg_printf(DBG_ERROR, "IotApp: Login cJSON_PrintUnformatted failed\n");
        cJSON_Delete(msg);
        return -1;
    }
    dbg_printf(DBG_INFO, "IotApp: Send handshake message: %s\n", zelrtc::RedactedJson(msg).c_str());
    Send(1, reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text));
    cJSON_free(text);
    cJSON_Delete(msg);
    return 0;
}

int IotApp::OnTcpSendHeartbeat(uint64_t)
{
    return Send(2);
}

int IotApp::OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                          const uint8_t *payload, uint64_t payloadLen)
{
    switch (type) {
    case 1:
        return OnHandshake(payload, payloadLen, true);
    case 4:
        return OnDeviceMsg(ext, extLen, payload, payloadLen);
    case 5:
        OnServerMessage(payload, payloadLen);
        return 0;
    case 8:
        return OnPeerMessage(ext, extLen, payload, payloadLen);
    default:
        return 0;
    }
}

int IotApp::WriteToDevice(int kind, const std::string &serial, const std::string &gateway,
                          const char *data, uint32_t length, const std::string &messageId,
                          uint8_t flag, uint8_t feedback)
{
    if (serial.empty())
        return -1;
    IotFrameBuilder b;
    b.Text(3, serial);
    if (!gateway.empty())
        b.Text(2, gateway);
    if (kind == 1 || kind == 2)
        b.Byte(5, (uint8_t)kind);
    if (feedback)
        b.Byte(8, feedback);
    b.Byte(6, flag);
    if (!messageId.empty())
        b.Text(7, messageId);
    uint32_t size = 0;
    uint8_t *frame = b.Build(3, data, length, size, "IotApp");
    if (!frame)
        return -1;
    if (!messageId.empty())
        dbg_printf(DBG_DEBUG, "IotApp: Send message(%s) to %s, dgw:%s\n", messageId.c_str(),
                   serial.c_str(), gateway.c_str());
    else
        dbg_printf(DBG_DEBUG, "IotApp: Send message to %s, dgw:%s\n", serial.c_str(),
                   gateway.c_str());
    return Send(frame, size);
}

int IotApp::OnDeviceMsg(const uint8_t *ext, uint64_t extLen, const uint8_t *payload, uint64_t len)
{
    IotItems items;
    if (!IotItems::Parse(ext, extLen, items))
        return 0;
    if (!items.Has(3)) {
        dbg_printf(DBG_ERROR, "IotApp: Missing deviceSN in extension header\n");
        return 0;
    }
    const std::string sn = items.Text(3);
    const uint8_t fb = items.Feedback();
    if (fb && len)
        dbg_printf(DBG_DEBUG, "IotApp: Received sn(%s) feedback(%u): %.*s\n", sn.c_str(), fb,
                   (int)len, (const char *)payload);
    dbg_printf(DBG_DEBUG, "IotApp: Received message from %s, len:%lu\n", sn.c_str(),
               (unsigned long)len);
    ZELIOT_DeviceMessage m;
    memset(&m, 0, sizeof(m));
    m.deviceSN = sn.c_str();
    m.payload = payload;
    m.length = (uint32_t)len;
    m.feedback = fb;
    Post(10, 0, reinterpret_cast<const uint8_t *>(&m), (uint32_t)len);
    return 0;
}

} // namespace zeliot
