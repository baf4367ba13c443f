#pragma once
// What the UDP legs of the relay client and of the live session share: the login with the
// session id and its retries, the echo tick and the round-trip window, the keep-alive and
// the silence check. A leg names its log prefix and answers the few questions that differ.
// Engine thread only.

#include "re_engine.h"
#include "udp_connection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace zelrtc {

class UdpLeg : public UdpConnection {
public:
    UdpLeg(const char *tag, const std::string &sessionId);
    ~UdpLeg() override;

    int Connect(const std::string &localHost, uint16_t localPort, const std::string &remoteHost,
                uint16_t remotePort) override;
    void Close() override;

    bool CheckConnectionTimeout() const;
    void ResetKeepAlive();
    void SendEchoMessage(uint16_t seq, uint64_t time, bool reply, const struct sa *to);
    void OnRecvEchoMessage(const uint8_t *payload, uint64_t len, const struct sa *from);
    bool IsLoggedIn() const { return m_state == 1; }
    // Stops the leg's timers and makes it deaf; its owner destroys it later, outside the
    // leg's own handlers.
    void Retire();
    bool Retired() const { return m_retired; }
    uint32_t GetAvgRtt() const { return m_avgRtt; }
    uint16_t EchoCount() const { return m_echoSeq; }

protected:
    // The owner's media is on this leg (the echo tick slows down otherwise).
    virtual bool OwnerUsesUdp() const = 0;
    // The fourth login time-out under the automatic rule: the owner goes back to TCP.
    virtual void OnLoginFallback() = 0;
    // A new round-trip sample and the window's mean.
    virtual void OnRoundTrip(uint32_t avgRtt, uint32_t sample) = 0;

    // Only the endpoint the leg connected to may speak on it.
    bool FromServer(const struct sa *from) const;
    // Every frame received: refreshes the keep-alive and logs in again while logged out.
    void Received();
    void LoggedIn() { m_state = 1; m_lastReceive = tmr_jiffies(); }
    const char *Tag() const { return m_tag; }
    // Expires when the leg is destroyed: an owner's call may end the owner's link, and the
    // link's close destroys its leg, inside a handler of the leg.
    std::weak_ptr<bool> Alive() const { return m_alive; }

private:
    static void HeartbeatHandler(void *arg);
    static void HandshakeTimeoutHandler(void *arg);
    int sendLogin();
    void restartLogin();

    const char *m_tag;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    uint32_t m_state = 0;
    struct tmr m_heartbeatTimer;
    struct tmr m_handshakeTimer;
    uint64_t m_lastReceive = 0;
    uint8_t m_handshakeTries = 0;
    uint16_t m_echoSeq = 0;
    uint32_t m_avgRtt = 0;
    uint32_t m_rttSum = 0;
    std::deque<uint32_t> m_rttSamples;
    uint32_t m_rttWindow = 10;
    struct sa m_remote;
    bool m_remoteSet = false;
    bool m_retired = false;
};

} // namespace zelrtc
