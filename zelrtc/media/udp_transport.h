#pragma once
// The UDP leg of one live session: logs in with the session id the live server gave,
// measures the round-trip time with echo messages, carries RTP and feedback while the
// session's media transport is UDP, and moves the session back to TCP when its login
// keeps failing. The login, echo and keep-alive are the relay leg's (UdpLeg). Engine
// thread only.

#include "ext_helper.h"
#include "udp_leg.h"

#include <cstdint>
#include <string>

namespace zelrtc {

class LiveConnection;

class UdpTransport : public UdpLeg {
public:
    UdpTransport(LiveConnection *connection, const std::string &sessionId);
    ~UdpTransport() override;

    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                       uint64_t extLen, const uint8_t *payload, uint64_t payloadLen) override;
    unsigned GetConnID() const override;

    int SendData(int type, const std::string &streamId, const uint8_t *payload, uint32_t length,
                 int extra, bool encrypted);

protected:
    bool OwnerUsesUdp() const override;
    void OnLoginFallback() override;
    void OnRoundTrip(uint32_t avgRtt, uint32_t sample) override;

private:
    void OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items, const uint8_t *payload,
                           uint64_t len);

    LiveConnection *m_connection;
};

} // namespace zelrtc
