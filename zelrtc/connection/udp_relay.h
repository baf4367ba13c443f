#pragma once
// The UDP leg of one relay connection: logs in with the relay session id, measures the
// round-trip time with echo messages, carries RTP and feedback while the relay's media
// transport is UDP, and moves the relay back to TCP when its login keeps failing.
// Engine thread only.

#include "udp_leg.h"

#include <cstdint>
#include <string>

namespace zelrtc {

class RtcConnection;
class RelayConnection;

// The login, echo and keep-alive are those of every UDP leg (UdpLeg).
class UdpRelay : public UdpLeg {
public:
    UdpRelay(RtcConnection *connection, RelayConnection *relay, const std::string &sessionId);
    ~UdpRelay() override;

    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                       uint64_t extLen, const uint8_t *payload, uint64_t payloadLen) override;
    unsigned GetConnID() const override;

    int SendData(int type, const std::string &peerId, const std::string &streamId,
                 const uint8_t *payload, uint32_t length, int extra, bool encrypted);
    bool IsConnected() const { return IsOpen() && IsLoggedIn(); }

protected:
    bool OwnerUsesUdp() const override;
    void OnLoginFallback() override;
    void OnRoundTrip(uint32_t avgRtt, uint32_t sample) override;

private:
    RtcConnection *m_connection;
    RelayConnection *m_relay;
};

} // namespace zelrtc
