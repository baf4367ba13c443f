#include "rtc_connection.h"

#include "media_metadata.h"
#include "p2p_connection.h"
#include "payload_crypto.h"
#include "re_engine.h"
#include "relay_connection.h"
#include "rtc_connection_manager.h"
#include "signaling_exchange.h"
#include "udp_relay.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelrtc {

namespace {

std::atomic<uint16_t> g_rtcIDX{0};

constexpr uint64_t kTickMs = 1000;
constexpr uint64_t kRtpCacheMs = 30000;

bool knownOperator(int op)
{
    return op >= 1 && op <= 3;
}

std::string randomText(size_t n)
{
    std::string out(n + 1, '\0');
    rand_str(&out[0], n + 1);
    out.resize(n);
    return out;
}

} // namespace

void RtcConnection::SetRelayIdCounter(uint16_t value)
{
    g_rtcIDX = value;
}

RtcConnection::RtcConnection(uint32_t id, const ZELRTC_RingbufferConfig *ring, int networkMode,
                             int peerNetworkOperator, const char *peerId,
                             const char *peerRouting, ZELRTC_EventCallback onEvent,
                             ZELRTC_DataCallback onData, const char *relayList,
                             const char *relayToken, int relayKeyIndex, void *user,
                             const ZELRTC_MediaMetadata *metadata, int metadataCount,
                             bool connectOfferedRelays, bool alwaysUseTcp, bool useIspMapping,
                             int rtcGroups)
    : ConnectionContext(id)
{
    m_role = 1;
    m_networkMode = networkMode;
    m_peerOperator = peerNetworkOperator;
    m_connectOfferedRelays = connectOfferedRelays;
    m_alwaysTcp = alwaysUseTcp;
    m_useIspMapping = useIspMapping;
    m_rtcGroups = rtcGroups;
    m_peerId = peerId ? peerId : "";
    commonInit(ring, onEvent, onData, user);
    if (peerRouting) {
        m_routing = peerRouting;
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Set peer gatewayId: %s (%s)\n", m_connId,
                   m_routing.c_str(), m_peerId.c_str());
    }
    makeRelayIds();
    dbg_printf(DBG_INFO, "RtcConnection: CONNID: [%u] %s -> %s\n", m_connId,
               m_callerRelayId.c_str(), m_calledRelayId.c_str());
    Config *cfg = Config::Instance();
    if (relayList) {
        if (relayToken && *relayToken && relayKeyIndex >= 0) {
            m_token = relayToken;
            m_keyIndex = relayKeyIndex;
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Set up relay token, key index: %d\n",
                       m_connId, m_keyIndex);
            m_relayListText = relayList;
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Assign relay list: %s\n", m_connId,
                       relayList);
        }
    } else if (!cfg->GetRelayAccessToken().empty()) {
        m_token = cfg->GetRelayAccessToken();
        m_keyIndex = (int)cfg->GetRelayAccessKeyIndex();
    }
    for (int i = 0; metadata && i < metadataCount; ++i) {
        m_localMetadata.push_back(metadata[i]);
        OpenMediaChannel(&metadata[i], false);
    }
    SetHashKeys();
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Constructor started (%p)\n", m_connId, (void *)this);
}

RtcConnection::RtcConnection(uint32_t id, const ZELRTC_RingbufferConfig *ring,
                             ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData,
                             void *user, const ZELRTC_MediaMetadata *metadata, int metadataCount)
    : ConnectionContext(id)
{
    m_role = 0;
    m_networkMode = Config::Instance()->GetP2pNetworkMode();
    commonInit(ring, onEvent, onData, user);
    for (int i = 0; metadata && i < metadataCount; ++i) {
        m_localMetadata.push_back(metadata[i]);
        OpenMediaChannel(&metadata[i], false);
    }
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Constructor started (%p)\n", m_connId, (void *)this);
}

void RtcConnection::commonInit(const ZELRTC_RingbufferConfig *ring, ZELRTC_EventCallback onEvent,
                               ZELRTC_DataCallback onData, void *user)
{
    Config *cfg = Config::Instance();
    m_created = m_lastTick = m_lastStats = tmr_jiffies();
    if (ring)
        m_ring.reset(new RingBuffer(ring->blockCount, ring->blockSize, ring->spaceThreshold));
    else
        m_ring.reset(new RingBuffer((uint32_t)cfg->GetSendQueueSize(),
                                    (uint32_t)cfg->GetSendQueueParticleSize(),
                                    (uint32_t)cfg->GetSendQueueParticleSpaceThreshold()));
    m_onEvent = onEvent;
    m_onData = onData;
    m_user = user;
    if (m_networkMode == 2)
        m_p2pRetriesStopped = true;
    m_loopTimer = new struct tmr;
    tmr_init(m_loopTimer);
    m_retireTimer = new struct tmr;
    tmr_init(m_retireTimer);
}

void RtcConnection::makeRelayIds()
{
    const char *own = Config::Instance()->GetUserId();
    const uint16_t n = g_rtcIDX.fetch_add(1);
    const std::string base = std::string(own ? own : "") + "-" + randomText(8);
    const uint32_t h = fnv1a_hash(reinterpret_cast<const uint8_t *>(base.data()), base.size());
    char hash[10];
    snprintf(hash, sizeof(hash), "%u", h);
    m_callerRelayId = base + "-" + std::to_string(n);
    m_calledRelayId = m_peerId + "-" + randomText(8) + hash + "-" + std::to_string(n);
}

RtcConnection::~RtcConnection()
{
    Stop();
    NotifyEvent(15, 0, nullptr, 0);
    delete m_loopTimer;
    m_loopTimer = nullptr;
    if (m_retireTimer)
        tmr_cancel(m_retireTimer);
    delete m_retiredP2P;
    m_retiredP2P = nullptr;
    delete m_retireTimer;
    m_retireTimer = nullptr;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Destructor ended (%p)\n", m_connId, (void *)this);
}

// ---- lifecycle ----------------------------------------------------------------------

int RtcConnection::Init()
{
    tmr_start(m_loopTimer, 10, EventLoopHandler, this);
    ZelrtcFsm::Initialize(&m_fsm, InitState, nullptr, this);
    NotifyEvent(0, 0, nullptr, 0);
    if (m_role == 1 && m_networkMode == 2)
        ConnectPeerWithoutSDP();
    return m_role;
}

int RtcConnection::Start(bool relayOnly)
{
    if (relayOnly) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Start with relay\n", m_connId);
        return 0;
    }
    dbg_printf(DBG_WARN, "RtcConnection: [%u] Start with P2P\n", m_connId);
    if (m_p2p)
        return 0;
    m_p2p = new P2PConnection(this);
    if (m_role != 1)
        return 0;   // the answerer's P2P starts from the peer's description
    Config *cfg = Config::Instance();
    if (cfg->EnableDelayedP2P()) {
        m_p2p->NoCandidates();
        return 0;
    }
    const bool noAdapters = cfg->NotEnumNetworkAdapters();
    if (!noAdapters && m_p2p->Start(1) == 0)
        return 0;   // the offer with SDP follows when the local description is ready
    if (noAdapters) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Local P2P not ready, restart later\n", m_connId);
        m_delayedRestart = true;
    }
    dbg_printf(DBG_WARN, "RtcConnection: [%u] ICE gatherer closed, directly through relay\n",
               m_connId);
    m_networkMode = 2;
    const int rc = ConnectPeerWithoutSDP();
    RtcConnectionManager::Instance()->StartNatTest(false);
    return rc;
}

bool RtcConnection::IsInInitState() const
{
    return m_fsm.current == InitState && (m_fsm.next == nullptr || m_fsm.next == InitState);
}

bool RtcConnection::IsPNP() const
{
    return IsUsingP2P() && m_p2p && m_p2p->IsPNP();
}

void RtcConnection::retireP2P()
{
    if (!m_p2p)
        return;
    m_p2p->Stop(false);
    delete m_retiredP2P;   // an older one, not running any more
    m_retiredP2P = m_p2p;
    m_p2p = nullptr;
    tmr_start(m_retireTimer, 0, FreeRetiredP2P, this);
}

void RtcConnection::FreeRetiredP2P(void *arg)
{
    auto *self = static_cast<RtcConnection *>(arg);
    delete self->m_retiredP2P;
    self->m_retiredP2P = nullptr;
}

void RtcConnection::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Stop RTC connection\n", m_connId);
    if (m_loopTimer)
        tmr_cancel(m_loopTimer);
    ZelrtcFsm::Dispose(&m_fsm);
    delete m_p2p;
    m_p2p = nullptr;
    CloseMediaChannels();
    CloseRelayConnections();
    m_rtpCache.clear();
}

void RtcConnection::Shutdown()
{
    ZelrtcFsm::Change(&m_fsm, ShutdownState);
    if (!m_fsm.current)
        m_fsm.current = ShutdownState;
    RtcConnectionManager::Instance()->DisconnectPeer(this);
    NotifyEvent(3, 0, nullptr, 0);
}

bool RtcConnection::inState(FsmState state) const
{
    return m_fsm.current == state || m_fsm.next == state;
}

bool RtcConnection::IsUsingP2P() const
{
    return inState(P2PState);
}

bool RtcConnection::IsShuttingDown() const
{
    return m_stopped || inState(ShutdownState);
}

// ---- host notification --------------------------------------------------------------

void RtcConnection::NotifyEvent(int event, int code, const uint8_t *data, unsigned len)
{
    if (!m_onEvent)
        return;
    if (event == 1) {
        if (m_connectedReported)
            return;
        m_connectedReported = true;
    } else if (event == 3) {
        if (m_closedReported)
            return;
        m_closedReported = true;
    } else if (event == 6) {
        m_connectedReported = false;
        if (m_disconnectedReported)
            return;
        m_disconnectedReported = true;
    }
    dbg_printf(DBG_DEBUG, "RtcConnection: [%u] Callback event: %d\n", m_connId, event);
    m_onEvent(this, event, code, data, len, m_user);
    dbg_printf(DBG_DEBUG, "RtcConnection: [%u] Callback event (%d) return\n", m_connId, event);
}

void RtcConnection::NotifyReceiveData(const uint8_t *data, uint64_t len, int kind,
                                      const char *streamId)
{
    if (m_onData)
        m_onData(this, streamId, kind, data, (unsigned)len, m_user);
}

bool RtcConnection::OnReconnectThreshold(int err)
{
    if (m_role == 1 && IsUsingP2P() && !m_activeRelay &&
        (m_relays.empty() || !SetActiveRelayConnection())) {
        m_connectedReported = false;
        NotifyEvent(6, err | 0x30000, nullptr, 0);
    }
    return false;
}

void RtcConnection::OnConnectFailed(const std::string &host, uint16_t port, int err)
{
    char text[64];
    memset(text, 0, sizeof(text));
    snprintf(text, sizeof(text), "%s:%u", host.c_str(), port);
    dbg_printf(DBG_WARN, "RtcConnection: [%u] Failed to connect relay server %s:%u, err: %d\n",
               m_connId, host.c_str(), port, err);
    NotifyEvent(20, err | 0x30000, reinterpret_cast<const uint8_t *>(text),
                (unsigned)strlen(text));
}

// ---- setters --------------------------------------------------------------------------

void RtcConnection::SetPeerId(const std::string &id)
{
    m_peerId = id;
    SetHashKeys();
}

// Both sides hash the caller's user id first and the answerer's second, so they hold one key.
void RtcConnection::SetHashKeys()
{
    if (!Config::Instance()->EnableVideoEncryption())
        return;
    const char *own = Config::Instance()->GetUserId();
    const std::string self = own ? own : "";
    if (m_role == 1)
        MakePeerSessionKey(self, m_peerId, m_streamKey);
    else
        MakePeerSessionKey(m_peerId, self, m_streamKey);
}

void RtcConnection::SetUsrRouting(const std::string &routing)
{
    m_routing = routing;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Set peer gatewayId: %s (%s)\n", m_connId,
               m_routing.c_str(), m_peerId.c_str());
}

int RtcConnection::SetEndpointInfo(const std::string &callerId, const std::string &calledId)
{
    m_callerRelayId = callerId;
    m_calledRelayId = calledId;
    dbg_printf(DBG_INFO, "RtcConnection: CONNID: [%u] %s -> %s\n", m_connId, callerId.c_str(),
               calledId.c_str());
    return 0;
}

const std::string &RtcConnection::GetRelayLocalId() const
{
    return m_role == 1 ? m_callerRelayId : m_calledRelayId;
}

const std::string &RtcConnection::GetRelayPeerId() const
{
    return m_role == 1 ? m_calledRelayId : m_callerRelayId;
}

int RtcConnection::SetRelayAuthInfo(const std::string &token, int keyIndex)
{
    if (token.empty() || keyIndex < 0)
        return -1;
    m_token = token;
    m_keyIndex = keyIndex;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Set up relay token, key index: %d\n", m_connId,
               keyIndex);
    return 0;
}

void RtcConnection::SetPeerNetworkOperator(int op)
{
    m_peerOperator = op;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Network type-pair <%d:%d>\n", m_connId,
               Config::Instance()->GetNetworkOperator(), op);
}

void RtcConnection::SetPeerNatType(int type)
{
    if (type == m_peerNatType)
        return;
    m_peerNatType = type;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer NAT type has changed: %d\n", m_connId, type);
    int32_t v = type;
    NotifyEvent(19, 0, reinterpret_cast<const uint8_t *>(&v), 4);
}

void RtcConnection::SetDisableReliableTransport()
{
    m_reliableTransport = false;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer unsupported reliable transmission\n", m_connId);
}

void RtcConnection::SetDisableP2P()
{
    m_peerNoP2P = true;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer does not support P2P\n", m_connId);
}

void RtcConnection::SetEnableEncryptStream()
{
    m_peerEncrypt = true;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer support video encryption\n", m_connId);
}

void RtcConnection::SetAlwaysUseTcpTransport()
{
    m_peerAlwaysTcp = true;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer always use TCP transport\n", m_connId);
    for (RelayConnection *r : m_relays) {
        if (!r->IsReady())
            continue;
        ZelrtcFsm::Transit(r->GetFsm(), 5);
        m_lastTcpSwitch = tmr_jiffies();
    }
}

void RtcConnection::SetPrivateNetworkPeeringFlag(bool on)
{
    m_privatePeering = on;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Private network peering: %d\n", m_connId, on ? 1 : 0);
}

int RtcConnection::SetAsyncIOInterval(int ms)
{
    if (ms < 1 || ms > 100)
        return -1;
    m_interval = (uint32_t)ms;
    dbg_printf(DBG_WARN, "RtcConnection: [%u] Set IO interval: %u\n", m_connId, m_interval.load());
    return 0;
}

int RtcConnection::AddCandidates(const std::string &text)
{
    if (!m_p2p || text.empty())
        return -1;
    return m_p2p->AddCandidates(text);
}

int RtcConnection::AttachTransport(P2PTransport *transport)
{
    if (!m_p2p)
        return -1;
    return m_p2p->AttachTransport(transport);
}

void RtcConnection::UpdateRTT(uint32_t avgRtt, uint32_t sample)
{
    m_rtt = avgRtt;
    for (auto &e : m_streams)
        e.second->UpdateRTT(avgRtt, sample);
}

// ---- state machine ------------------------------------------------------------------

void RtcConnection::InitState(unsigned event, void *user)
{
    auto *self = static_cast<RtcConnection *>(user);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 1 && self->m_networkMode != 1) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> change to relay\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, RelayState);
        self->NotifyEvent(12, 0, nullptr, 0);
    } else if (event == 3 && self->m_networkMode != 2) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> change to P2P\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, P2PState);
        self->NotifyEvent(11, 0, nullptr, 0);
    }
}

void RtcConnection::RelayState(unsigned event, void *user)
{
    auto *self = static_cast<RtcConnection *>(user);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 3 && self->m_networkMode != 2) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> change to P2P\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, P2PState);
        self->NotifyEvent(11, 0, nullptr, 0);
    } else if (event == 2) {
        ZelrtcFsm::Change(&self->m_fsm, ShutdownState);
        RtcConnectionManager::Instance()->DisconnectPeer(self);
        self->NotifyEvent(3, 0, nullptr, 0);
    }
}

void RtcConnection::P2PState(unsigned event, void *user)
{
    auto *self = static_cast<RtcConnection *>(user);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 4 && self->m_networkMode != 1)
        self->toRelayState();
}

void RtcConnection::toRelayState()
{
    dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> change to relay\n", m_connId);
    RelayConnection *relay = m_activeRelay;
    if (!relay && !m_relays.empty())
        relay = SetActiveRelayConnection();
    if (!relay) {
        Shutdown();
        return;
    }
    ZelrtcFsm::Change(&m_fsm, RelayState);
    relay->DisableP2P();
    // The P2P connection may be the caller of this event: it is retired now and freed
    // from the engine loop.
    if (m_p2p && !m_p2p->P2PEnabled())
        retireP2P();
    NotifyEvent(12, 0, nullptr, 0);
    relay->NotifyTransport();
}

void RtcConnection::ShutdownState(unsigned event, void *user)
{
    auto *self = static_cast<RtcConnection *>(user);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] FSM -> %u\n", self->m_connId, event);
}

// ---- send loop ----------------------------------------------------------------------

void RtcConnection::EventLoopHandler(void *arg)
{
    auto *self = static_cast<RtcConnection *>(arg);
    if (self->m_fsm.current == ShutdownState || !self->m_fsm.current)
        return;
    for (int i = 0; i < 10; ++i) {
        if (self->WriteableHandler() != 0)
            break;
        if (self->m_ring->CurrentCacheLevel() <= 0.3f)
            break;
    }
    if (self->m_fsm.current != ShutdownState && self->m_fsm.next != ShutdownState &&
        self->m_fsm.current)
        tmr_start(self->m_loopTimer, self->m_interval.load(), EventLoopHandler, self);
}

int RtcConnection::WriteableHandler()
{
    const uint64_t now = tmr_jiffies();
    Config *cfg = Config::Instance();
    if (m_fsm.current == InitState && now - m_created > cfg->GetRtcOpenTimeout()) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Connection timed out\n", m_connId);
        NotifyEvent(2, 0, nullptr, 0);
        Shutdown();
        return -1;
    }
    // Back-pressure ends this burst, but the idle check and the one-second tick below
    // still run: heartbeats and the relay check must not wait for a congested link.
    const int sent = m_connectedReported ? sendStep() : 0;
    if (m_ring->GetPendingLength() == 0) {
        if (!m_idleStart) {
            m_idleStart = now;
        } else if (now - m_idleStart > cfg->GetNoReadableDataDurationThreshold()) {
            Mutex &lock = RtcConnectionManager::Instance()->ConnectionLock();
            lock.enter();
            if (m_ring->GetPendingLength() == 0)
                m_ring->Release();
            lock.leave();
            m_idleStart = 0;
        }
    } else {
        m_idleStart = 0;
    }
    if (now - m_lastTick <= kTickMs)
        return sent == 16 ? 16 : 0;
    m_lastTick = now;
    dbg_printf(DBG_DEBUG, "RtcConnection: [%u] Ringbuffer: %u bytes\n", m_connId,
               (unsigned)m_ring->GetPendingLength());
    if (IsUsingP2P()) {
        if (m_p2p) {
            m_relayWait = 0;
            m_p2pRestarts = 0;
            m_p2p->CheckP2PConnectionAlive();
            if (IsShuttingDown())
                return -1;
        }
    } else {
        for (RelayConnection *r : m_relays)
            r->KeepAlive(now);
        if (relayCheck() != 0)
            return -1;
        if (m_role == 1)
            p2pRestartCheck();
    }
    statisticsCycle(now);
    if (!pullingStreamExists())
        dropExpiredRtpCache(now);
    return sent == 16 ? 16 : 0;
}

int RtcConnection::sendStep()
{
    const uint64_t pending = m_ring->GetPendingLength();
    bool pacerFull = false;
    if (Config::Instance()->EnableRtpPacer()) {
        for (auto &e : m_streams)
            if (e.second->IsPacerRunning() && e.second->PacerQueueFull()) {
                pacerFull = true;
                break;
            }
    }
    if (m_p2p)
        m_p2p->CheckRetransmit();
    if (IsUsingP2P()) {
        if (m_p2p && !m_p2p->IsDataPackerFinished()) {
            MaybeChangeUdpTransport();
            return 16;
        }
    } else {
        RelayConnection *relay = GetActiveRelayConnection();
        if (relay && relay->IsUsingTCP() && relay->IsSendBufferFull(pending)) {
            if (m_tcpCongestion < 255)
                ++m_tcpCongestion;
            MaybeChangeUdpTransport();
            return 16;
        }
        m_tcpCongestion = 0;
    }
    if (pacerFull) {
        MaybeChangeUdpTransport();
        return 16;
    }
    if (pending == 0)
        return 0;
    struct mbuf *mb = nullptr;
    int kind = 0;
    uint8_t flag = 0, slice = 0;
    uint16_t extraLen = 0, tailLen = 0;
    uint32_t timestamp = 0;
    char streamId[40] = {0};
    char tag[40] = {0};
    m_ring->Get(&mb, &kind, &flag, &extraLen, &tailLen, &timestamp, streamId, tag, &slice);
    if (!mb)
        return 0;
    sendPacket(kind, flag, tag, mbuf_buf(mb), (uint32_t)mbuf_get_left(mb), extraLen, tailLen,
               timestamp, streamId, slice);
    return 0;
}

void RtcConnection::sendPacket(int kind, uint8_t flag, const char *tag, const uint8_t *data,
                               uint32_t len, uint16_t extraLen, uint16_t tailLen,
                               uint32_t timestamp, const char *streamId, uint8_t slice)
{
    const bool prio = flag != 0;
    RelayConnection *relay = nullptr;
    if (IsUsingP2P()) {
        bool toP2P = m_networkMode == 1 || IsMediaFrame(kind) || !prio;
        if (!toP2P) {
            relay = GetActiveRelayConnection();
            toP2P = relay == nullptr;
        }
        if (toP2P) {
            // The send step waits for the reliable sender, so 16 here means a message
            // larger than its buffer: it cannot go, and the host learns why from the log.
            if (m_p2p && m_p2p->SendData(kind, data, len, extraLen, tailLen, timestamp,
                                         streamId ? streamId : "", slice) == 16)
                dbg_printf(DBG_WARN,
                           "RtcConnection: [%u] Data of %u bytes exceeds the reliable send buffer, dropped\n",
                           m_connId, len);
            return;
        }
    } else {
        if (m_networkMode == 1)
            return;
        relay = prio ? GetActiveRelayConnection() : GetActiveRelayConnectionNonBGP();
    }
    if (!relay)
        return;
    relay->SendData(kind, GetRelayPeerId(), data, len, extraLen, tailLen, timestamp,
                    streamId ? streamId : "", tag ? tag : "", flag, slice);
}

int RtcConnection::SendData(const uint8_t *data, uint32_t len, uint8_t flag, const char *tag)
{
    const int rc = m_ring->Put(data, len, tag, 5, flag, 0, 0, 0, "", 0);
    return rc == 1 ? 16 : rc;
}

int RtcConnection::SendMediaPacket(const char *streamId, const uint8_t *data, uint32_t len,
                                   uint16_t extraLen, uint16_t tailLen, int kind,
                                   uint32_t timestamp, uint8_t slice)
{
    if ((unsigned)kind > 4)
        return -1;
    const int rc =
        m_ring->Put(data, len, "", kind, 0, extraLen, tailLen, timestamp, streamId, slice);
    return rc == 1 ? 16 : rc;
}

int RtcConnection::SendMediaPacketEx(const char *streamId, const uint8_t *data, uint32_t len,
                                     const uint8_t *part2, uint16_t part2Len,
                                     const uint8_t *part3, uint16_t part3Len, int kind,
                                     uint32_t timestamp, uint8_t slice)
{
    if ((unsigned)kind > 4)
        return -1;
    const int rc = m_ring->PutEx(data, len, "", kind, 0, part2, part2Len, part3, part3Len,
                                 timestamp, streamId, slice);
    return rc == 1 ? 16 : rc;
}

int RtcConnection::IsBufferFull(uint32_t *freeBytes)
{
    uint32_t free = 0;
    const bool full = m_ring->IsFull(&free, 1);
    if (freeBytes)
        *freeBytes = free;
    return full ? 16 : 0;
}

void RtcConnection::PrioritySending(const uint8_t *data, uint32_t len, uint8_t flag,
                                    const char *tag)
{
    sendPacket(5, flag, tag, data, len, 0, 0, 0, "", 0);
}

RtpStream *RtcConnection::GetMediaChannel(const std::string &streamId)
{
    auto it = m_streams.find(streamId);
    return it == m_streams.end() ? nullptr : it->second;
}

void RtcConnection::PutRtpCache(const std::string &streamId, const uint8_t *packet, int len,
                                uint8_t retransmit)
{
    if (len <= 0 || !packet)
        return;
    std::list<RtpCache> &l = m_rtpCache[streamId];
    if (l.size() > (size_t)std::max(0, Config::Instance()->GetRtpPreCacheMaxSize())) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] RTP cache full! streamId: %s\n", m_connId,
                   streamId.c_str());
        return;
    }
    RtpCache c;
    c.packet.assign(packet, packet + len);
    c.retransmit = retransmit;
    c.time = l.empty() ? tmr_jiffies() : 0;
    l.push_back(std::move(c));
}

void RtcConnection::GetRtpCache(const std::string &streamId, uint32_t ssrc, RtpFeed *feed)
{
    auto it = m_rtpCache.find(streamId);
    if (it == m_rtpCache.end())
        return;
    // Taken out first: the feed may cache again while it decodes.
    std::list<RtpCache> entries;
    entries.swap(it->second);
    m_rtpCache.erase(it);
    for (const RtpCache &c : entries) {
        if (c.packet.size() < 12 || !feed)
            continue;
        const uint8_t *p = c.packet.data();
        const uint32_t s = (uint32_t)p[8] << 24 | (uint32_t)p[9] << 16 | (uint32_t)p[10] << 8 | p[11];
        if (s == ssrc)
            feed->HandleRtpPacket(streamId.c_str(), p, (int)c.packet.size(), c.retransmit, 1);
    }
}

size_t RtcConnection::RtpCacheSize() const
{
    size_t n = 0;
    for (const auto &e : m_rtpCache)
        n += e.second.size();
    return n;
}

size_t RtcConnection::RtpCacheSize(const std::string &streamId) const
{
    auto it = m_rtpCache.find(streamId);
    return it == m_rtpCache.end() ? 0 : it->second.size();
}

void RtcConnection::dropExpiredRtpCache(uint64_t now)
{
    for (auto it = m_rtpCache.begin(); it != m_rtpCache.end();) {
        const std::list<RtpCache> &l = it->second;
        if (l.empty() || now - l.front().time > kRtpCacheMs)
            it = m_rtpCache.erase(it);
        else
            ++it;
    }
}

bool RtcConnection::pullingStreamExists() const
{
    for (const auto &e : m_streams)
        if (e.second->IsPullingStream())
            return true;
    return false;
}

// ---- offer and answer -----------------------------------------------------------------

int RtcConnection::offer(const std::string &sdp)
{
    SignalingExchange *sig = RtcConnectionManager::Instance()->GetSignalingConnection();
    if (!sig)
        return -1;
    Config *cfg = Config::Instance();
    std::vector<RelayNode> nodes;
    const std::vector<RelayNode> *relays = nullptr;
    std::string token = m_token;
    int key = m_keyIndex;
    if (m_networkMode == 1 && !sdp.empty()) {
        token.clear();
        key = 0;
    } else {
        if (!m_relayListText.empty() && cfg->AssignRelayServer(m_relayListText, &nodes) == 0 &&
            !nodes.empty()) {
            relays = &nodes;
        } else {
            nodes = cfg->GetRelayList();
            relays = &nodes;
        }
    }
    std::vector<ZELRTC_MediaMetadata> sending;
    for (const ZELRTC_MediaMetadata &m : m_localMetadata)
        if (m.direction == ZELRTC_RTP_SEND)
            sending.push_back(m);
    std::vector<RelayNode> offered;
    const int rc = sig->SendOffer(this, (int)m_connId, m_peerId, m_routing, m_callerRelayId,
                                  m_calledRelayId, sdp, m_peerOperator, relays, token, key,
                                  sending.empty() ? nullptr : sending.data(),
                                  (int)sending.size(), m_p2pRetriesStopped, m_alwaysTcp,
                                  m_connectOfferedRelays ? &offered : nullptr, m_rtcGroups);
    if (rc == 0 && !offered.empty())
        CreateRelayConnections(offered);
    return rc;
}

int RtcConnection::SendOfferWithSDP(const std::string &sdp)
{
    return offer(sdp);
}

int RtcConnection::ConnectPeerWithoutSDP()
{
    if (!RtcConnectionManager::Instance()->GetSignalingConnection())
        return -1;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Connect to peer without SDP (via Relay)\n",
               m_connId);
    return offer(std::string());
}

int RtcConnection::AnswerPeerWithoutSDP()
{
    SignalingExchange *sig = RtcConnectionManager::Instance()->GetSignalingConnection();
    if (!sig)
        return -1;
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Peer response without SDP (via Relay)\n", m_connId);
    std::vector<ZELRTC_MediaMetadata> sending;
    for (const ZELRTC_MediaMetadata &m : m_localMetadata)
        if (m.direction == ZELRTC_RTP_SEND)
            sending.push_back(m);
    return sig->SendAnswer(this, m_peerId, m_routing, m_callerRelayId, m_calledRelayId,
                           std::string(), m_networkMode == 1 ? nullptr : &m_relayNodes,
                           sending.empty() ? nullptr : sending.data(), (int)sending.size());
}

int RtcConnection::DirectlyThroughRelay()
{
    dbg_printf(DBG_WARN, "RtcConnection: [%u] ICE gatherer closed, directly through relay\n",
               m_connId);
    m_networkMode = 2;
    return m_role == 1 ? ConnectPeerWithoutSDP() : AnswerPeerWithoutSDP();
}

int RtcConnection::NoP2P()
{
    const int rc = DirectlyThroughRelay();
    RtcConnectionManager::Instance()->StartNatTest(false);
    return rc;
}

int RtcConnection::MaybeRestartP2P(bool delayed)
{
    if (m_p2pRetriesStopped || m_peerNoP2P || IsUsingP2P() || !m_p2p ||
        (delayed && !m_delayedRestart) || Config::Instance()->UnknowNatType())
        return -1;
    dbg_printf(DBG_WARN, "RtcConnection: [%u] Restart P2P right now\n", m_connId);
    m_delayedRestart = false;
    return m_p2p->GatherAndSendCandidates();
}

int RtcConnection::SendAnswerWithSDP(const std::string &sdp)
{
    SignalingExchange *sig = RtcConnectionManager::Instance()->GetSignalingConnection();
    if (!sig)
        return -1;
    std::vector<ZELRTC_MediaMetadata> sending;
    for (const ZELRTC_MediaMetadata &m : m_localMetadata)
        if (m.direction == ZELRTC_RTP_SEND)
            sending.push_back(m);
    return sig->SendAnswer(this, m_peerId, m_routing, m_callerRelayId, m_calledRelayId, sdp,
                           m_networkMode == 1 ? nullptr : &m_relayNodes,
                           sending.empty() ? nullptr : sending.data(), (int)sending.size());
}

int RtcConnection::IncomingCall(const std::string &type, const std::string &sdp,
                                const std::vector<RelayNode> &relays)
{
    if (type == "answer") {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Received answer message from %s\n", m_connId,
                   m_peerId.c_str());
        if (!m_connectOfferedRelays)
            CreateRelayConnections(relays);
        if (!m_p2p)
            return 0;
        return incomingP2P(sdp);
    }
    if (type == "offer") {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Received offer message from %s\n", m_connId,
                   m_peerId.c_str());
        if (!relays.empty()) {
            CreateRelayConnections(relays);
        } else if (m_networkMode == 2) {
            dbg_printf(DBG_ERROR,
                       "RtcConnection: [%u] No relay and P2P disabled, unable to establish "
                       "connection\n",
                       m_connId);
            return -1;
        } else {
            m_networkMode = 1;
            dbg_printf(DBG_INFO, "RtcConnection: [%u] No relay, switch to pure P2P\n", m_connId);
        }
        if (!sdp.empty())
            return m_p2p ? m_p2p->SetRemoteDescription(sdp) : 0;
        AnswerPeerWithoutSDP();
        if (!m_p2p)
            return 0;
        m_delayedRestart = true;
        return incomingP2P(sdp);
    }
    if (!m_p2p)
        return 0;
    return incomingP2P(sdp);
}

int RtcConnection::incomingP2P(const std::string &sdp)
{
    if (!sdp.empty())
        return m_p2p->SetRemoteDescription(sdp);
    if (m_peerNoP2P || m_p2pRetriesStopped)
        return 0;
    if (Config::Instance()->UnknowNatType()) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Local P2P not ready, restart later\n", m_connId);
        m_delayedRestart = true;
    }
    MaybeRestartP2P(true);
    return 0;
}

// ---- relays ---------------------------------------------------------------------------

void RtcConnection::CreateRelayConnections(const std::vector<RelayNode> &nodes)
{
    if (m_networkMode == 1) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Pure P2P transmission\n", m_connId);
        return;
    }
    const RelayNode *bgp = nullptr;
    for (const RelayNode &n : nodes) {
        m_relayNodes.push_back(n);
        if (n.network == 4) {
            m_hasBgp = true;
            bgp = &m_relayNodes.back();
        } else {
            ConnectToRelay(n);
        }
    }
    if (m_relays.empty() && bgp) {
        const RelayNode copy = *bgp;
        ConnectToRelay(copy);
    }
}

RelayConnection *RtcConnection::ConnectToRelay(const RelayNode &node)
{
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Connect to relay server: %s:%u\n", m_connId,
               node.host.c_str(), node.port);
    auto *r = new RelayConnection(this, node.host, node.port, node.network, m_token, m_keyIndex,
                                  false);
    m_relays.push_back(r);
    char text[64];
    snprintf(text, sizeof(text), "%s:%u", r->GetServerIp().c_str(), r->GetPort());
    NotifyEvent(5, 0, reinterpret_cast<const uint8_t *>(text), (unsigned)strlen(text));
    r->Connect(true);
    if (Config::Instance()->BgpRelayActived() && node.network == 4)
        m_activeRelay = r;
    return r;
}

RelayConnection *RtcConnection::ConnectToRelay(const std::string &host, uint16_t port,
                                               int network, const std::string &token, int key)
{
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Connect to relay server: %s:%u\n", m_connId,
               host.c_str(), port);
    auto *r = new RelayConnection(this, host, port, network, token, key, true);
    m_relays.push_back(r);
    char text[64];
    snprintf(text, sizeof(text), "%s:%u", r->GetServerIp().c_str(), r->GetPort());
    NotifyEvent(5, 0, reinterpret_cast<const uint8_t *>(text), (unsigned)strlen(text));
    if (r->Connect(true) != 0) {
        m_relays.remove(r);
        delete r;
        return nullptr;
    }
    return r;
}

RelayConnection *RtcConnection::SetActiveRelayConnection()
{
    Config *cfg = Config::Instance();
    const int L = cfg->GetNetworkOperator();
    const int P = m_peerOperator;
    if (m_activeRelay && (cfg->BgpRelayActived() || m_keepActive))
        return m_activeRelay;
    for (RelayConnection *r : m_relays) {
        if (r->IsReady() && r->GetNetwork() == L && L == P) {
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Choose the identical network operator: %d\n",
                       m_connId, L);
            m_activeRelay = m_nonBgpRelay = r;
            return r;
        }
    }
    if (m_relays.empty()) {
        m_activeRelay = (knownOperator(L) && knownOperator(P)) ? m_nonBgpRelay : nullptr;
        return m_activeRelay;
    }
    RelayConnection *best = nullptr;
    RelayConnection *lastReady = nullptr;
    for (RelayConnection *r : m_relays) {
        if (!r->IsReady())
            continue;
        lastReady = r;
        if (r->GetNetwork() == L) {
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Choose the same network operator: %d\n",
                       m_connId, L);
            m_activeRelay = m_nonBgpRelay = r;
            return r;
        }
        UdpRelay *u = r->GetUdpRelay();
        if (u && u->GetAvgRtt() != 0 && (!best || u->GetAvgRtt() < best->GetUdpRelay()->GetAvgRtt()))
            best = r;
        if (!r->IsBgpNode())
            m_nonBgpRelay = r;
    }
    // The remembered relay may have lost its link since it was remembered: a relay that
    // is not ready would take the media and drop it.
    if (m_nonBgpRelay && m_nonBgpRelay->IsReady() && knownOperator(L) && knownOperator(P))
        m_activeRelay = m_nonBgpRelay;
    else
        m_activeRelay = best ? best : lastReady;
    return m_activeRelay;
}

void RtcConnection::SetActiveRelayConnection(RelayConnection *relay)
{
    if (relay && relay != m_activeRelay && relay->IsReady())
        m_activeRelay = relay;
}

RelayConnection *RtcConnection::GetActiveRelayConnection()
{
    if (!m_activeRelay && !m_relays.empty())
        SetActiveRelayConnection();
    return m_activeRelay;
}

RelayConnection *RtcConnection::GetActiveRelayConnectionNonBGP()
{
    if (m_nonBgpRelay && m_nonBgpRelay->IsReady() && !m_nonBgpRelay->IsBgpNode())
        return m_nonBgpRelay;
    return GetActiveRelayConnection();
}

void RtcConnection::SetRelayDisabled()
{
    if (!m_activeRelay)
        return;
    if (m_nonBgpRelay == m_activeRelay)
        m_nonBgpRelay = nullptr;
    m_activeRelay = nullptr;
}

bool RtcConnection::IsChangedToBGP() const
{
    return m_activeRelay && m_activeRelay->IsBgpNode();
}

int RtcConnection::ChangeRelayConnection(uint8_t toBgp)
{
    Config *cfg = Config::Instance();
    const int L = cfg->GetNetworkOperator();
    const int P = m_peerOperator;
    RelayConnection *candidate = nullptr;
    if (toBgp || !knownOperator(P) || !knownOperator(L)) {
        m_keepActive = true;
        for (RelayConnection *r : m_relays)
            if (r != m_activeRelay && r->IsBgpNode() && r->IsReady()) {
                candidate = r;
                break;
            }
    } else {
        m_keepActive = false;
        auto it = std::find(m_relays.begin(), m_relays.end(), m_activeRelay);
        if (it != m_relays.end() && m_relays.size() > 1) {
            auto j = it;
            for (size_t i = 1; i < m_relays.size(); ++i) {
                ++j;
                if (j == m_relays.end())
                    j = m_relays.begin();
                if ((*j)->IsReady()) {
                    candidate = *j;
                    break;
                }
            }
        }
    }
    if (!candidate) {
        const RelayNode *bgp = nullptr;
        for (const RelayNode &n : m_relayNodes)
            if (n.network == 4) {
                bgp = &n;
                break;
            }
        if (!bgp)
            return -1;
        for (RelayConnection *r : m_relays)
            if (r->Matches(bgp->host, bgp->port))
                return -1;
        const RelayNode node = *bgp;
        candidate = ConnectToRelay(node.host, node.port, 4, m_token, m_keyIndex);
        if (!candidate)
            return -1;
    }
    if (candidate == m_activeRelay)
        return -1;
    if (m_activeRelay &&
        m_activeRelay->ChangeConnection(candidate->GetHost(), candidate->GetPort(),
                                        candidate->GetNetwork(), m_token, m_keyIndex) == 0) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Changed to relay %s:%u\n", m_connId,
                   candidate->GetServerIp().c_str(), candidate->GetPort());
        if (candidate->IsReady()) {
            m_activeRelay = candidate;
            const uint32_t rule = cfg->GetAutoTransportRule();
            if (cfg->PreferredUdpTransport() && !m_alwaysTcp &&
                !cfg->EnableAlwaysUseTcpTransport() && rule != 0)
                SetRelayMediaTransport(0, rule == 1 ? 0 : (m_peerAlwaysTcp ? 0 : 1));
        }
    }
    return 0;
}

bool RtcConnection::IsKnownRelayNode(const std::string &host, uint16_t port) const
{
    // A relay change is followed only towards a node this connection was given (its
    // offer, answer or relay update) or one of the configured list: a forged change
    // must not steer the token to a server of someone else's choosing.
    for (const RelayNode &n : m_relayNodes)
        if (n.host == host && n.port == port)
            return true;
    for (const RelayNode &n : Config::Instance()->GetRelayList())
        if (n.host == host && n.port == port)
            return true;
    std::vector<RelayNode> listed;
    if (!m_relayListText.empty() &&
        Config::Instance()->AssignRelayServer(m_relayListText, &listed) == 0)
        for (const RelayNode &n : listed)
            if (n.host == host && n.port == port)
                return true;
    for (const RelayConnection *r : m_relays)
        if (r->Matches(host, port))
            return true;
    return false;
}

int RtcConnection::ChangeRelayConnection(const std::string &host, uint16_t port, int network,
                                         const std::string &token, int key)
{
    bool exists = false;
    for (RelayConnection *r : m_relays) {
        if (!r->Matches(host, port))
            continue;
        exists = true;
        if (r->IsReady()) {
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Changed to relay %s:%u\n", m_connId,
                       host.c_str(), port);
            m_activeRelay = r;
            r->ResetUdpTransport();
            return 0;
        }
    }
    if (exists)
        return -1;
    if (token.empty())
        return -1;
    return ConnectToRelay(host, port, network, token, key) ? 0 : -1;
}

int RtcConnection::UpdateRelayServers(const std::vector<RelayNode> &nodes,
                                      const std::string &token, int keyIndex)
{
    if (m_networkMode == 1)
        return -1;
    if (IsUsingP2P() && !m_activeRelay && (m_relays.empty() || !SetActiveRelayConnection())) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Redirect all relay connections\n", m_connId);
        CloseRelayConnections();
        if (token.empty() || keyIndex < 0)
            return -1;
        m_token = token;
        m_keyIndex = keyIndex;
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Set up relay token, key index: %d\n", m_connId,
                   keyIndex);
        m_connectedReported = m_closedReported = m_disconnectedReported = false;
        CreateRelayConnections(nodes);
        return 0;
    }
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Update relay connections\n", m_connId);
    if (m_relays.empty())
        return -1;
    bool updated = false;
    for (RelayConnection *r : m_relays) {
        for (const RelayNode &n : nodes) {
            if (r->Matches(n.host, n.port)) {
                r->SetToken(token, keyIndex);
                updated = true;
                break;
            }
        }
    }
    return updated ? 0 : -1;
}

void RtcConnection::CloseRelayConnections()
{
    std::list<RelayConnection *> relays;
    relays.swap(m_relays);
    m_activeRelay = m_nonBgpRelay = nullptr;
    for (RelayConnection *r : relays)
        delete r;
    m_relayNodes.clear();
}

int RtcConnection::SetRelayMediaTransport(uint8_t toTcp, uint8_t withPeerId)
{
    Config *cfg = Config::Instance();
    const std::string peer = withPeerId == 1 ? GetRelayPeerId() : std::string();
    bool any = false;
    if (toTcp != 1) {
        if (m_alwaysTcp || cfg->EnableAlwaysUseTcpTransport() || m_relays.empty())
            return -1;
        for (RelayConnection *r : m_relays) {
            UdpRelay *u = r->GetUdpRelay();
            if (!r->IsReady() || !u || !u->IsConnected())
                continue;
            if (r->ChangeTransport("udp", peer) == 0) {
                ZelrtcFsm::Transit(r->GetFsm(), 6);
                any = true;
            }
        }
    } else {
        if (m_relays.empty())
            return -1;
        for (RelayConnection *r : m_relays) {
            if (!r->IsReady())
                continue;
            if (r->ChangeTransport("tcp", peer) == 0) {
                ZelrtcFsm::Transit(r->GetFsm(), 5);
                m_lastTcpSwitch = tmr_jiffies();
                any = true;
            }
        }
    }
    return any ? 0 : -1;
}

void RtcConnection::MaybeChangeUdpTransport()
{
    Config *cfg = Config::Instance();
    const uint32_t rule = cfg->GetAutoTransportRule();
    if (m_alwaysTcp || cfg->EnableAlwaysUseTcpTransport() || rule == 0 || IsUsingP2P())
        return;
    RelayConnection *r = GetActiveRelayConnection();
    if (!r || !r->IsUsingTCP())
        return;
    UdpRelay *u = r->GetUdpRelay();
    if (u && u->IsConnected() && m_tcpCongestion > 100) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] TCP transmission congestion, switch to UDP\n",
                   m_connId);
        SetRelayMediaTransport(0, rule == 1 ? 0 : (m_peerAlwaysTcp ? 0 : 1));
    }
}

int RtcConnection::relayCheck()
{
    if (m_activeRelay || (!m_relays.empty() && SetActiveRelayConnection())) {
        m_relayWait = 0;
        return 0;
    }
    if (!m_relays.empty())
        ++m_relayWait;
    if (m_relayWait > 0 && m_relayWait % 3 == 0 && !m_relays.empty()) {
        for (RelayConnection *r : m_relays)
            r->NotifyTimeout();
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Established overtime, switch to BGP node\n",
                   m_connId);
        if (ChangeRelayConnection(1) != 0) {
            ZelrtcFsm::Transit(&m_fsm, 2);
            return -1;
        }
    }
    if (m_relayWait >= 5) {
        dbg_printf(DBG_ERROR, "RtcConnection: [%u] Relay connection timed out unavailable\n",
                   m_connId);
        ZelrtcFsm::Transit(&m_fsm, 2);
        return -1;
    }
    return 0;
}

void RtcConnection::p2pRestartCheck()
{
    if (m_p2pRetriesStopped || m_peerNoP2P || m_p2pRestarts > 9)
        return;
    if (!m_privatePeering &&
        (m_peerNatType == 4 || Config::Instance()->GetNatType() == 4)) {
        m_p2pRestarts = 10;
        return;
    }
    if (m_p2p && m_p2p->IsOver() && MaybeRestartP2P(false) == 0) {
        ++m_p2pRestarts;
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Restart P2P time: %d\n", m_connId, m_p2pRestarts);
    }
}

// ---- media channels ----------------------------------------------------------------------

int RtcConnection::OpenMediaChannel(const ZELRTC_MediaMetadata *metadata, bool start)
{
    if (!metadata)
        return -1;
    char idText[sizeof(metadata->streamId) + 1] = {0};
    memcpy(idText, metadata->streamId, sizeof(metadata->streamId));
    const std::string id(idText);
    RtpStream *stream = GetMediaChannel(id);
    if (!stream) {
        stream = new RtpStream(this, this, metadata, !start);
        m_streams[id] = stream;
    } else {
        bool onlyAudio = false;
        if (stream->CompareMetadata(metadata, onlyAudio) == 0) {
            dbg_printf(DBG_WARN, "RtcConnection: [%u] Media stream ID(%s) exists! \n", m_connId,
                       id.c_str());
            if (onlyAudio && start) {
                stream->SetMediaMetadata(metadata);
                if (stream->IsStopped())
                    SendMediaMetadata(stream->GetMediaMetadata());
                stream->Start(false, true);
            }
            return 0;
        }
        dbg_printf(DBG_WARN,
                   "RtcConnection: [%u] Media stream ID(%s) exists! Metadata was changed.\n",
                   m_connId, id.c_str());
        stream->SetMediaMetadata(metadata);
    }
    if (!start)
        return 0;
    if (stream->Start(true, true) == 0) {
        SendMediaMetadata(stream->GetMediaMetadata());
        return 0;
    }
    CloseMediaChannel(id, false);
    return -1;
}

int RtcConnection::OpenMediaChannels(const ZELRTC_MediaMetadata *array, int count,
                                     uint8_t *results, bool start)
{
    int rc = 0;
    for (int i = 0; array && i < count; ++i) {
        const int r = OpenMediaChannel(&array[i], start);
        if (results)
            results[i] = (uint8_t)(r == 0 ? 0 : 1);
        rc |= r;
    }
    return rc;
}

void RtcConnection::SendMediaMetadata(const ZELRTC_MediaMetadata *metadata)
{
    if (!metadata)
        return;
    if (m_networkMode != 1) {
        bool sent = false;
        for (RelayConnection *r : m_relays) {
            if (!r->IsReady()) {
                dbg_printf(DBG_WARN, "RtcConnection: [%u] Relay not ready %s:%u\n", m_connId,
                           r->GetHost().c_str(), r->GetPort());
                continue;
            }
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Open media channel via ready %s:%u\n",
                       m_connId, r->GetHost().c_str(), r->GetPort());
            if (metadata->direction == 1)
                r->SendMediaMetadata(metadata);
            else
                r->SendMediaControl(metadata->streamId, metadata->ssrc, 0, false);
            sent = true;
        }
        if (!sent && IsUsingP2P() && m_p2p) {
            dbg_printf(DBG_INFO, "RtcConnection: [%u] Transfer media control instructions through P2P\n",
                       m_connId);
            if (metadata->direction == 1)
                m_p2p->SendMediaMetadata(metadata);
            else
                m_p2p->SendMediaControl(metadata->streamId, metadata->ssrc, 0);
        }
    } else if (IsUsingP2P() && m_p2p) {
        if (metadata->direction == 1)
            m_p2p->SendMediaMetadata(metadata);
        else
            m_p2p->SendMediaControl(metadata->streamId, metadata->ssrc, 0);
    }
    if (!IsUsingP2P() && m_role == 1 && !m_p2pRetriesStopped)
        MaybeRestartP2P(false);
}

int RtcConnection::CloseMediaChannel(RtpStream *stream)
{
    if (!stream)
        return -1;
    const ZELRTC_MediaMetadata *m = stream->GetMediaMetadata();
    bool ready = false;
    for (RelayConnection *r : m_relays) {
        if (!r->IsReady())
            continue;
        ready = true;
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Close media channel via relay %s:%u\n",
                   m_connId, r->GetHost().c_str(), r->GetPort());
        if (m->direction == 0 && m->ssrc != 0)
            r->SendMediaControl(m->streamId, m->ssrc, 1, false);
    }
    if (ready)
        return 0;
    if (IsUsingP2P() && m_p2p) {
        dbg_printf(DBG_INFO, "RtcConnection: [%u] Close media channel via P2P\n", m_connId);
        if (m->direction == 0 && m->ssrc != 0)
            m_p2p->SendMediaControl(m->streamId, m->ssrc, 1);
        return 0;
    }
    return -1;
}

int RtcConnection::CloseMediaChannel(const std::string &streamId, bool tellPeer)
{
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Close media channel, streamId: %s\n", m_connId,
               streamId.c_str());
    auto it = m_streams.find(streamId);
    if (it == m_streams.end())
        return -1;
    RtpStream *stream = it->second;
    if (tellPeer && !stream->IsStopped())
        CloseMediaChannel(stream);
    if (stream->IsRetain()) {
        stream->Stop();
    } else {
        m_streams.erase(it);
        delete stream;
    }
    return 0;
}

void RtcConnection::CloseMediaChannels()
{
    for (auto &e : m_streams)
        if (!e.second->IsStopped())
            CloseMediaChannel(e.second);
    for (auto &e : m_streams)
        delete e.second;
    m_streams.clear();
}

int RtcConnection::MediaMetadataChanged(const ZELRTC_MediaMetadata *metadata)
{
    if (!metadata)
        return -1;
    char idText[sizeof(metadata->streamId) + 1] = {0};
    memcpy(idText, metadata->streamId, sizeof(metadata->streamId));
    const std::string id(idText);
    RtpStream *stream = GetMediaChannel(id);
    if (stream) {
        bool onlyAudio = false;
        if (stream->CompareMetadata(metadata, onlyAudio) == 0) {
            if (onlyAudio) {
                stream->SetMediaMetadata(metadata);
                if (stream->IsStopped())
                    SendMediaMetadata(stream->GetMediaMetadata());
                stream->Start(false, true);
            }
            return -1;
        }
        CloseMediaChannel(id, true);
    }
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Create new media channel\n", m_connId);
    return OpenMediaChannel(metadata, true);
}

int RtcConnection::SetRemoteMediaMetadata(const ZELRTC_MediaMetadata *record, bool start)
{
    if (!record || record->direction != 1)
        return -1;
    ZELRTC_MediaMetadata copy = *record;
    copy.streamId[sizeof(copy.streamId) - 1] = 0;
    copy.direction = 0;
    if (OpenMediaChannel(&copy, start) != 0)
        return -1;
    if (record->streamType != 255)
        m_remoteMetadataUnstarted = !start;
    NotifyReceiveData(reinterpret_cast<const uint8_t *>(&copy), sizeof(copy), 1, copy.streamId);
    return 0;
}

int RtcConnection::SetRemoteMediaMetadata(const cJSON *object)
{
    ZELRTC_MediaMetadata m;
    memset(&m, 0, sizeof(m));
    if (!object || MediaMetadata::JsonToMediaMetadata(object, &m) != 0 || m.direction != 1)
        return -1;
    return SetRemoteMediaMetadata(&m, true);
}

int RtcConnection::SetRemoteMediaMetadata(const std::string &json)
{
    cJSON *o = cJSON_ParseWithLength(json.data(), json.size());
    if (!o || !cJSON_IsObject(o)) {
        dbg_printf(DBG_ERROR, "RtcConnection: [%u] Failed to parse media metadata\n", m_connId);
        cJSON_Delete(o);
        return -1;
    }
    char *text = cJSON_PrintUnformatted(o);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Received media metadata: %s\n", m_connId,
               text ? text : "");
    cJSON_free(text);
    int rc = 0;
    const cJSON *meta = cJSON_GetObjectItem(o, "meta");
    if (cJSON_IsArray(meta)) {
        const int n = cJSON_GetArraySize(meta);
        for (int i = 0; i < n; ++i) {
            const cJSON *e = cJSON_GetArrayItem(meta, i);
            if (!e)
                continue;
            if (SetRemoteMediaMetadata(e) != 0)
                rc = -1;
        }
    } else if (cJSON_IsObject(meta)) {
        // One record under "meta", as a single channel is announced.
        rc = SetRemoteMediaMetadata(meta);
    }
    cJSON_Delete(o);
    return rc;
}

void RtcConnection::AttachMediaStreams(RelayConnection *relay)
{
    if (!relay)
        return;
    for (auto &e : m_streams) {
        const ZELRTC_MediaMetadata *m = e.second->GetMediaMetadata();
        if (e.second->IsPullingStream())
            relay->SendMediaControl(m->streamId, m->ssrc, 0, true);
    }
}

int RtcConnection::GetMediaMetadata(int direction, ZELRTC_MetadataCallback callback, void *user)
{
    int count = 0;
    for (auto &e : m_streams)
        if (e.second->GetMediaMetadata()->direction == direction)
            ++count;
    if (count == 0) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] No stream\n", m_connId);
        return -1;
    }
    auto *array = static_cast<ZELRTC_MediaMetadata *>(
        mem_get_pool((uint32_t)(count * sizeof(ZELRTC_MediaMetadata))));
    if (!array) {
        dbg_printf(DBG_ERROR, "RtcConnection: [%u] Out of memory!\n", m_connId);
        return -1;
    }
    int i = 0;
    for (auto &e : m_streams)
        if (e.second->GetMediaMetadata()->direction == direction)
            array[i++] = *e.second->GetMediaMetadata();
    if (callback)
        callback(array, count, user);
    return 0;
}

ZELRTC_MediaMetadata *RtcConnection::CreateMediaMetadataArray(int &count)
{
    count = 0;
    for (auto &e : m_streams)
        if (e.second->GetMediaMetadata()->direction == 1)
            ++count;
    if (count == 0)
        return nullptr;
    auto *array = new ZELRTC_MediaMetadata[count];
    int i = 0;
    for (auto &e : m_streams)
        if (e.second->GetMediaMetadata()->direction == 1)
            array[i++] = *e.second->GetMediaMetadata();
    return array;
}

int RtcConnection::MediaControl(const std::string &streamId, uint8_t command)
{
    RtpStream *stream = GetMediaChannel(streamId);
    if (!stream) {
        dbg_printf(DBG_WARN, "RtcConnection: [%u] Not find stream %s, command: %u\n", m_connId,
                   streamId.c_str(), command);
        return -1;
    }
    if (command == stream->GetStreamState() && command <= 2)
        return -1;
    Config *cfg = Config::Instance();
    const uint64_t now = tmr_jiffies();
    if (command == 0) {
        if (!IsUsingP2P() && cfg->GetAutoTransportRule() != 0 && cfg->GetNatType() != 5 &&
            !m_alwaysTcp && !cfg->EnableAlwaysUseTcpTransport()) {
            RelayConnection *relay = GetActiveRelayConnection();
            if (relay && relay->IsUsingTCP() && relay->GetUdpRelay() &&
                relay->GetUdpRelay()->IsLoggedIn() && now - m_lastTcpSwitch > 60000)
                SetRelayMediaTransport(0, m_peerAlwaysTcp ? 0 : 1);
        }
        const int rc = stream->MediaControl(0);
        if (rc == 0 && !m_remoteMetadataUnstarted)
            SendMediaMetadata(stream->GetMediaMetadata());
        return rc;
    }
    if (command == 1) {
        RelayConnection *relay = GetActiveRelayConnection();
        if (relay && relay->IsUsingTCP())
            m_lastTcpSwitch = now;
        if (cfg->EnableStatRtpLossrate() && now - m_lastStats > 999) {
            ReportStatistics(stream, true);
            m_lastStats = now;
        }
        const ZELRTC_MediaMetadata *m = stream->GetMediaMetadata();
        if (relay && m->direction == 0 && m->ssrc != 0)
            relay->SendMediaControl(m->streamId, m->ssrc, 1, true);
        const bool pushing = m->direction == 1;
        const int rc = stream->MediaControl(1);
        if (pushing) {
            Mutex &lock = RtcConnectionManager::Instance()->ConnectionLock();
            lock.enter();
            m_ring->Skip(streamId.c_str());
            lock.leave();
        }
        return rc;
    }
    return stream->MediaControl(command);
}

void RtcConnection::OnMediaControl(const uint8_t *data, uint64_t len)
{
    cJSON *o = data ? cJSON_ParseWithLength(reinterpret_cast<const char *>(data), (size_t)len)
                    : nullptr;
    if (!o) {
        dbg_printf(DBG_ERROR, "RtcConnection: [%u] Failed to parse media control message\n",
                   m_connId);
        return;
    }
    char *text = cJSON_PrintUnformatted(o);
    dbg_printf(DBG_INFO, "RtcConnection: [%u] Received media control: %s\n", m_connId,
               text ? text : "");
    cJSON_free(text);
    const cJSON *cmd = cJSON_GetObjectItem(o, "cmd");
    const cJSON *sid = cJSON_GetObjectItem(o, "streamId");
    if (cmd && cJSON_IsString(sid) && sid->valuestring) {
        const std::string id = sid->valuestring;
        if (cJSON_IsNumber(cmd) && cmd->valuedouble == 1)
            CloseMediaChannel(id, false);
        NotifyReceiveData(data, len, 2, id.c_str());
    }
    cJSON_Delete(o);
}

// ---- RTP out -------------------------------------------------------------------------------

int RtcConnection::RtpPacket(const char *streamId, const uint8_t *packet, int size,
                             uint32_t timestamp, int retransmit, bool encryptMark)
{
    (void)timestamp;
    if (!packet || size <= 0)
        return -1;
    std::vector<uint8_t> ciphered;
    bool encrypted = false;
    if (encryptMark && size > 12 && Config::Instance()->EnableVideoEncryption() && m_peerEncrypt) {
        ciphered = EncryptRtpPacket(packet, (size_t)size, m_streamKey);
        packet = ciphered.data();
        size = (int)ciphered.size();
        encrypted = true;
    }
    if (IsUsingP2P() && m_p2p &&
        (retransmit == 0 || !Config::Instance()->EnableRetransmitByTCP())) {
        m_p2p->SendRtpPacket(streamId, packet, size, retransmit, encrypted);
        return 0;
    }
    RelayConnection *relay = GetActiveRelayConnection();
    if (!relay) {
        dbg_printf(DBG_DEBUG, "RtcConnection: [%u] The relay server is not ready\n", m_connId);
        return -1;
    }
    relay->SendRtpPacket(streamId, packet, size, retransmit, encrypted);
    return 0;
}

int RtcConnection::RtpFeedback(int type, const char *streamId, const uint8_t *data, int size,
                               int payloadType)
{
    Config *cfg = Config::Instance();
    if (IsUsingP2P() && m_p2p &&
        ((type == 0 && !cfg->EnableNackByTCP()) || (type == 1 && !cfg->EnableAckByTCP()))) {
        m_p2p->SendRtpFeedback(type, streamId, data, size, payloadType);
        return 0;
    }
    RelayConnection *relay = GetActiveRelayConnection();
    if (!relay)
        return -1;
    relay->SendRtpFeedback(type, streamId, data, size, payloadType);
    return 0;
}

bool RtcConnection::EnableRtpCache()
{
    if (m_networkMode != 2)
        return true;
    if (m_alwaysTcp)
        return false;
    return !Config::Instance()->EnableAlwaysUseTcpTransport();
}

// ---- reports -------------------------------------------------------------------------------

void RtcConnection::FeedbackConnectionState()
{
    RelayConnection *relay = m_activeRelay;
    if (!relay && !m_relays.empty())
        relay = SetActiveRelayConnection();
    const int p2p = IsUsingP2P() ? 1 : 0;
    const int local = (int)Config::Instance()->GetNatType();
    char text[1024] = {0};
    if (relay) {
        const std::string &addr = relay->GetServerIp().empty() ? relay->GetHost()
                                                               : relay->GetServerIp();
        snprintf(text, sizeof(text),
                 "{\"P2P\":%d, \"rs_host\":\"%s:%u\", \"rs_network\":%d, \"rs_protocol\":\"%s\", "
                 "\"local_nat\":%d, \"remote_nat\":%d}",
                 p2p, addr.c_str(), relay->GetPort(), relay->GetNetwork(),
                 relay->GetMediaPath() == 2 ? "UDP" : "TCP", local, m_peerNatType);
    } else {
        snprintf(text, sizeof(text), "{\"P2P\":%d, \"local_nat\":%d, \"remote_nat\":%d}", p2p,
                 local, m_peerNatType);
    }
    dbg_printf(DBG_DEBUG, "RtcConnection: [%u] RTC connection state: %s\n", m_connId, text);
    if (m_lastState == text)
        return;
    m_lastState = text;
    if (m_onEvent)
        m_onEvent(this, 16, 0, reinterpret_cast<const uint8_t *>(text), (unsigned)strlen(text),
                  m_user);
}

void RtcConnection::ReportStatistics(RtpStream *stream, bool send)
{
    if (!stream)
        return;
    std::string text;
    if (stream->StatLossRate(text) != 0)
        return;
    stream->ResetDemuxerStat();
    if (text.empty())
        return;
    const char *id = stream->GetMediaMetadata()->streamId;
    dbg_printf(DBG_DEBUG, "RtcConnection: [%u] streamId: %s, %s\n", m_connId, id, text.c_str());
    if (!send)
        return;
    if (IsUsingP2P()) {
        if (m_p2p)
            m_p2p->SendRtpReport(id, text);
    } else if (RelayConnection *relay = GetActiveRelayConnection()) {
        relay->SendRtpReport(id, text);
    }
    NotifyReceiveData(reinterpret_cast<const uint8_t *>(text.data()), text.size(), 4, id);
}

void RtcConnection::statisticsCycle(uint64_t now)
{
    if (!Config::Instance()->EnableStatRtpLossrate())
        return;
    const bool send = now - m_lastStats > (uint64_t)Config::Instance()->GetRtpFeedbackInterval();
    for (auto &e : m_streams)
        ReportStatistics(e.second, send);
    if (send)
        m_lastStats = now;
}

void RtcConnection::FeedbackQoS()
{
    for (auto &e : m_streams) {
        RtpStream *s = e.second;
        if (!s->IsPushingStream())
            continue;
        const ZELRTC_StreamQos &q = s->Qos();
        NotifyReceiveData(reinterpret_cast<const uint8_t *>(&q), sizeof(q), 6,
                          s->GetMediaMetadata()->streamId);
    }
}

bool RtcConnection::EnableBandwidthEstimation()
{
    return m_peerQosInterval == 1000;
}

void RtcConnection::ResetStreamHealth()
{
    for (auto &e : m_streams)
        e.second->ResetDemuxerTiming();
}

} // namespace zelrtc
