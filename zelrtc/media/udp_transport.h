#pragma once
// The UDP leg of one live session: logs in with the session id the live server gave,
// measures the round-trip time with echo messages, carries RTP and feedback while the
// session's media transport is UDP, and moves the session back to TCP when its login
// keeps failing. Engine thread only.

#include "ext_helper.h"
#include "re_engine.h"
#include "udp_connection.h"

#include <cstdint>
#include <deque>
#include <string>

namespace zelrtc {

class LiveConnection;

class UdpTransport : public UdpConnection {
public:
    UdpTransport(LiveConnection *connection, const std::string &sessionId);
    ~UdpTransport() override;

    int Connect(const std::string &localHost, uint16_t localPort, const std::string &remoteHost,
                uint16_t remotePort) override;
    void Close() override;
    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                       uint64_t extLen, const uint8_t *payload, uint64_t payloadLen) override;
    unsigned GetConnID() const override;

    int SendData(int type, const std::string &streamId, const uint8_t *payload, uint32_t length,
                 int extra, bool encrypted);
    bool CheckConnectionTimeout() const;
    void ResetKeepAlive();
    void SendEchoMessage(uint16_t seq, uint64_t time, bool reply, const struct sa *to);
    void OnRecvEchoMessage(const uint8_t *payload, uint64_t len, const struct sa *from);
    bool IsLoggedIn() const { return m_state == 1; }
    uint32_t GetAvgRtt() const { return m_avgRtt; }
    uint16_t EchoCount() const { return m_echoSeq; }
    uint8_t HandshakeTries() const { return m_handshakeTries; }

private:
    static void HeartbeatHandler(void *arg);
    static void HandshakeTimeoutHandler(void *arg);
    int sendLogin();
    bool fromServer(const struct sa *from) const;
    void OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items, const uint8_t *payload,
                           uint64_t len);

    LiveConnection *m_connection;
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
};

} // namespace zelrtc
