#include "iot_config.h"

#include "re_engine.h"

#include <cctype>
#include <cstdlib>

namespace zeliot {

namespace {

// A decimal text: optional blanks and sign, then digits.
bool decimal(const std::string &text, int &out)
{
    if (text.empty())
        return false;
    out = atoi(text.c_str());
    return true;
}

} // namespace

Config *Config::Instance()
{
    static Config instance;
    return &instance;
}

Config::~Config()
{
    dbg_printf(DBG_DEBUG, "IotConfig: Destructor ended\n");
}

void Config::ResetForTest()
{
    *this = Config();
}

int Config::SetProperty(unsigned id, const char *value)
{
    if (!value || id > 9 || !*value)
        return -1;
    const std::string v(value);
    switch (id) {
    case 0: return SetAccessAddr(v);
    case 1: return SetAccessProtocol(v);
    case 2: return SetClientID(v);
    case 3: return SetDeviceSN(v);
    case 4: return SetToken(v);
    case 5: return SetKeyIndex(v);
    case 6: return SetSignalingAccessID(v);
    case 7: return SetReconnectThreshold(v);
    case 8: return SetFirmwareVersion(v);
    default: return SetCustomHeartbeatInterval(v);
    }
}

int Config::SetAccessAddr(const std::string &text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return -1;
    m_host = text.substr(0, colon);
    m_port = atoi(text.c_str() + colon + 1);
    return 0;
}

int Config::SetAccessProtocol(const std::string &text)
{
    int v;
    if (!decimal(text, v) || (v != 1 && v != 2))
        return -1;
    m_protocol = v;
    return 0;
}

#define ZELIOT_TEXT_SETTER(fn, member)                                                     \
    int Config::fn(const std::string &text)                                                \
    {                                                                                      \
        if (text.empty())                                                                  \
            return -1;                                                                     \
        member = text;                                                                     \
        return 0;                                                                          \
    }

ZELIOT_TEXT_SETTER(SetClientID, m_clientId)
ZELIOT_TEXT_SETTER(SetDeviceSN, m_deviceSN)
ZELIOT_TEXT_SETTER(SetToken, m_token)
ZELIOT_TEXT_SETTER(SetSignalingAccessID, m_accessId)
ZELIOT_TEXT_SETTER(SetFirmwareVersion, m_firmware)

#define ZELIOT_NUMBER_SETTER(fn, member)                                                   \
    int Config::fn(const std::string &text)                                                \
    {                                                                                      \
        int v;                                                                             \
        if (!decimal(text, v) || v < 0)                                                    \
            return -1;                                                                     \
        member = v;                                                                        \
        return 0;                                                                          \
    }

ZELIOT_NUMBER_SETTER(SetKeyIndex, m_keyIndex)
ZELIOT_NUMBER_SETTER(SetReconnectThreshold, m_reconnectThreshold)
ZELIOT_NUMBER_SETTER(SetCustomHeartbeatInterval, m_customHeartbeat)

} // namespace zeliot
