#pragma once
// Call records: one per request a host thread hands to the engine thread. Owned by the
// manager's queue and destroyed after they ran or when discarded.

#include "zelrtc.h"

#include <cstdint>
#include <string>
#include <vector>

struct tmr;

namespace zelrtc {

class RtcAsynCallParams {
public:
    RtcAsynCallParams(uint32_t type, void *target) : m_type(type), m_target(target) {}
    virtual ~RtcAsynCallParams() = default;
    uint32_t m_type;
    void *m_target;
};

class RtcAsynTimer : public RtcAsynCallParams {
public:
    RtcAsynTimer(struct tmr *timer, uint32_t delay, ZELRTC_AsynCall cb, void *arg, int start)
        : RtcAsynCallParams(21, timer), m_delay(delay), m_cb(cb), m_arg(arg), m_start(start)
    {
    }
    uint32_t m_delay;
    ZELRTC_AsynCall m_cb;
    void *m_arg;
    int m_start;
};

class RtcAsynInitSignaling : public RtcAsynCallParams {
public:
    RtcAsynInitSignaling() : RtcAsynCallParams(1, nullptr) {}
    ZELRTC_IncomingCallCallback m_incoming = nullptr;
    ZELRTC_SendSignalCallback m_send = nullptr;
    ZELRTC_GetExtensionCallback m_getExtension = nullptr;
    ZELRTC_OnExtensionCallback m_onExtension = nullptr;
    void *m_user = nullptr;
};

class RtcAsynAssignRelay : public RtcAsynCallParams {
public:
    explicit RtcAsynAssignRelay(const std::string &list) : RtcAsynCallParams(9, nullptr), m_list(list) {}
    std::string m_list;
};

// Signalling texts and copied records.
class RtcAsynMessage : public RtcAsynCallParams {
public:
    RtcAsynMessage(uint32_t type, void *target, const char *data, size_t len)
        : RtcAsynCallParams(type, target), m_data(data, data + len)
    {
    }
    std::vector<char> m_data;
    std::string m_peerRouting;
    uint8_t m_flag = 0;
};

class RtcAsynRelayUpdate : public RtcAsynCallParams {
public:
    RtcAsynRelayUpdate(void *target, const std::string &list, const std::string &token, int key)
        : RtcAsynCallParams(10, target), m_list(list), m_token(token), m_key(key)
    {
    }
    std::string m_list;
    std::string m_token;
    int m_key;
};

class RtcAsynSendMsg : public RtcAsynCallParams {
public:
    RtcAsynSendMsg(void *target, const uint8_t *data, size_t len, uint8_t flag,
                   const std::string &tag)
        : RtcAsynCallParams(11, target), m_data(data, data + len), m_flag(flag), m_tag(tag)
    {
    }
    std::vector<uint8_t> m_data;
    uint8_t m_flag;
    std::string m_tag;
};

class RtcAsynBytes : public RtcAsynCallParams {
public:
    RtcAsynBytes(uint32_t type, void *target, uint8_t a, uint8_t b)
        : RtcAsynCallParams(type, target), m_a(a), m_b(b)
    {
    }
    uint8_t m_a;
    uint8_t m_b;
};

// Media channel requests (7 open, 8 close, 18 control, 19 metadata changed, 20 read).
class RtcAsynMedia : public RtcAsynCallParams {
public:
    RtcAsynMedia(uint32_t type, void *target) : RtcAsynCallParams(type, target) {}
    std::vector<ZELRTC_MediaMetadata> m_records;
    std::string m_streamId;
    int m_value = 0;
    ZELRTC_MediaChannelCallback m_openCallback = nullptr;
    ZELRTC_MetadataCallback m_metadataCallback = nullptr;
    void *m_user = nullptr;
};

// Live session requests (22 start, 23 close, 24 redirect, 25 publish, 26 unpublish,
// 27 subscribe, 28 unsubscribe, 29 feature update).
class RtcAsynLive : public RtcAsynCallParams {
public:
    RtcAsynLive(uint32_t type, void *target) : RtcAsynCallParams(type, target) {}
    std::string m_host;
    int m_port = 0;
    std::string m_token;
    int m_key = 0;
    bool m_tcpOnly = false;
    bool m_useIpMapping = false;
    ZELRTC_MediaMetadata m_record{};
    std::string m_streamId;
    std::string m_username;
    std::string m_password;
    std::string m_profile;
    bool m_keep = false;
};

} // namespace zelrtc
