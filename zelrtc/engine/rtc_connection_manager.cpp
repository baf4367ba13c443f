#include "rtc_connection_manager.h"

#include "nat_detector.h"

#include "re_engine.h"
#include "live_connection.h"
#include "rtc_connection.h"
#include "signaling_exchange.h"
#include "zelrtc_config.h"

#include <cstring>
#include <unistd.h>

namespace zelrtc {

namespace {

constexpr const char *kVersion = "1.5.2.7";
constexpr uint64_t kNatRetryMs = 2000;
std::atomic<bool> g_failNextThreadStart{false};

// The host's log callback takes an int length; the log module passes a size_t.
ZELRTC_LogCallback g_hostLog = nullptr;
void *g_hostLogUser = nullptr;
void hostLogTrampoline(int level, const char *p, size_t len, void *)
{
    if (g_hostLog)
        g_hostLog(level, p, (int)len, g_hostLogUser);
}

bool hookEngineRunning()
{
    // EngineStopped answers true while the engine thread runs (its exported meaning).
    return RtcConnectionManager::Instance()->EngineStopped();
}

void hookQueueRelayList(const std::string &text)
{
    RtcConnectionManager::Instance()->PushStack(new RtcAsynAssignRelay(text));
}

void hookStartNatTest()
{
    RtcConnectionManager::Instance()->StartNatTest(true);
}

void hookFeatureChanged()
{
    // Live sessions pick the feature text up when they exist (call 29). EngineStopped
    // answers true while the engine thread runs.
    if (RtcConnectionManager::Instance()->EngineStopped())
        RtcConnectionManager::Instance()->PushStack(new RtcAsynCallParams(29, nullptr));
}

void hookNatType(uint32_t type)
{
    uint8_t data[4];
    memcpy(data, &type, 4);
    RtcConnectionManager::Instance()->PostSignalingEvent(nullptr, 14, 0, data, 4);
}

int hookServices(const std::string &text)
{
    return RtcConnectionManager::Instance()->UpdateServices(text);
}

} // namespace

RtcConnectionManager *RtcConnectionManager::Instance()
{
    static RtcConnectionManager instance;
    return &instance;
}

RtcConnectionManager::RtcConnectionManager() : m_thread("engineLoop", 0)
{
    m_wakeup.reset(new UdpConnection(std::string()));
    Config *cfg = Config::Instance();
    mem_set_pool((uint32_t)cfg->GetMempoolMaxBytes(), (uint32_t)cfg->GetMempoolScalableThreshold());
    mem_get_pool(4096);
    m_natTimer = new struct tmr;
    tmr_init(m_natTimer);
    m_natFreeTimer = new struct tmr;
    tmr_init(m_natFreeTimer);
    ConfigEngineHooks hooks;
    hooks.engineRunning = hookEngineRunning;
    hooks.queueRelayList = hookQueueRelayList;
    hooks.startNatTest = hookStartNatTest;
    hooks.featureChanged = hookFeatureChanged;
    hooks.natTypeEvent = hookNatType;
    hooks.setServices = hookServices;
    cfg->SetEngineHooks(hooks);
}

RtcConnectionManager::~RtcConnectionManager()
{
    dbg_printf(DBG_DEBUG, "RTCMGR: Destructor ended\n");
    Config::Instance()->SetEngineHooks(ConfigEngineHooks());
    for (RtcAsynCallParams *p : m_queue)
        delete p;
    m_queue.clear();
    delete m_natTimer;
    delete m_natFreeTimer;
    mem_free_pool();
}

void RtcConnectionManager::FailNextThreadStart()
{
    g_failNextThreadStart = true;
}

int RtcConnectionManager::Startup(const char *natTestServer, ZELRTC_LogCallback log, void *user,
                                  int highPriority, int priority)
{
    if (m_thread.IsRunning()) {
        dbg_printf(DBG_WARN, "RTCMGR: Kernel initialized\n");
        return -1;
    }
    Config *cfg = Config::Instance();
    dbg_init(cfg->GetLogLevel(), DBG_TIME | DBG_ANSI);
    dbg_logfile_set(cfg->GetLogPath().c_str());
    if (log) {
        g_hostLog = log;
        g_hostLogUser = user;
        dbg_handler_set(hostLogTrampoline, nullptr);
    }
    if (natTestServer && *natTestServer)
        cfg->SetNatTestServer(natTestServer, true);
    dbg_printf(DBG_ALERT, "RTCMGR: Initialize and start the kernel. version: %s build: %s %s\n",
               kVersion, __DATE__, __TIME__);
    m_stopping = false;
    {
        std::lock_guard<std::mutex> lock(m_readyLock);
        m_ready = false;
    }
    if (g_failNextThreadStart.exchange(false))
        Thread::FailNextStart(true);
    if (m_thread.Start(EngineProc, this, highPriority == 1, priority) != 1) {
        // Waiting for a loop that never comes would hang the host.
        dbg_printf(DBG_ERROR, "RTCMGR: Failed to start the engine thread\n");
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_readyLock);
    m_readyCond.wait(lock, [this] { return m_ready; });
    return 0;
}

bool RtcConnectionManager::EngineProc(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    if (zelrtc_engine_init(InitApp, NetworkInitialized, self) == 0)
        return false;
    self->m_appReady = false;
    while (!self->m_stopping.load()) {
        dbg_printf(DBG_WARN, "RTCMGR: Restart event loop\n");
        usleep(100000);
        if (self->m_stopping.load())
            break;
        zelrtc_engine_init(nullptr, NetworkInitialized, self);
    }
    return false;
}

void RtcConnectionManager::NetworkInitialized(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    dbg_printf(DBG_INFO, "RTCMGR: Network signal\n");
    std::lock_guard<std::mutex> lock(self->m_readyLock);
    self->m_ready = true;
    self->m_readyCond.notify_all();
}

void RtcConnectionManager::InitApp(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    self->m_appReady = true;
    Config *cfg = Config::Instance();
    if (cfg->GetP2pNetworkMode() == 2)
        return;
    NatDetector::GatherNicList();
    if (!cfg->GetNatTestServer().empty()) {
        self->m_natRetries = 0;
        self->PushStack(new RtcAsynCallParams(5, nullptr));
    }
}

int RtcConnectionManager::AsynInitSignaling(ZELRTC_IncomingCallCallback incoming,
                                            ZELRTC_SendSignalCallback send,
                                            ZELRTC_GetExtensionCallback getExtension,
                                            ZELRTC_OnExtensionCallback onExtension, void *user)
{
    if (!m_thread.IsRunning()) {
        dbg_printf(DBG_WARN, "RTCMGR: Kernel not initialized\n");
        return -1;
    }
    const char *id = Config::Instance()->GetUserId();
    if (!id || !*id) {
        dbg_printf(DBG_ERROR, "RTCMGR: User id must not be set to null\n");
        return -1;
    }
    auto *p = new RtcAsynInitSignaling;
    p->m_incoming = incoming;
    p->m_send = send;
    p->m_getExtension = getExtension;
    p->m_onExtension = onExtension;
    p->m_user = user;
    return PushStack(p);
}

void RtcConnectionManager::InitSignaling(RtcAsynInitSignaling *p)
{
    dbg_printf(DBG_INFO, "RTCMGR: Initialize worker\n");
    m_incoming = p->m_incoming;
    m_user = p->m_user;
    if (m_signaling) {
        dbg_printf(DBG_WARN, "RTCMGR: External signaling object created\n");
        return;
    }
    dbg_printf(DBG_INFO, "RTCMGR: Create external signaling\n");
    m_signaling.reset(new SignalingExchange);
    m_signaling->SetExternalSender(p->m_send, p->m_getExtension, p->m_onExtension, p->m_user);
    m_signalingReady = true;
    if (!m_services.empty()) {
        const std::string text = m_services;
        m_services.clear();
        m_signaling->OnConfig(text);
    }
}

void RtcConnectionManager::AsynUninit()
{
    if (m_stopping.load() || !m_thread.IsRunning())
        return;
    dbg_printf(DBG_INFO, "RTCMGR: Stop all work and release resources\n");
    m_stopping = true;
    PushStack(new RtcAsynCallParams(4, nullptr));
    dbg_printf(DBG_INFO, "RTCMGR: Wait for worker thread to exit\n");
    m_thread.Stop();
    dbg_printf(DBG_INFO, "RTCMGR: Worker thread exited\n");
}

void RtcConnectionManager::Uninit()
{
    if (m_listener) {
        SignalingEvent *l = m_listener;
        m_listener = nullptr;
        l->OnClose();
    }
    m_signaling.reset();
    m_signalingReady = false;
    closeLiveSessions();
    for (;;) {
        RtcConnection *c = nullptr;
        {
            std::lock_guard<Mutex> lock(m_connectionLock);
            if (m_peers.empty())
                break;
            c = m_peers.begin()->second;
            m_peers.erase(m_peers.begin());
        }
        delete c;
    }
    {
        std::lock_guard<Mutex> lock(m_queueLock);
        for (RtcAsynCallParams *p : m_queue)
            delete p;
        m_queue.clear();
    }
    tmr_cancel(m_natFreeTimer);
    delete m_nat;
    m_nat = nullptr;
    delete m_retiredNat;
    m_retiredNat = nullptr;
    tmr_cancel(m_natTimer);
    tmr_init(m_natTimer);
    zelrtc_engine_destroy();
    dbg_close();
}

bool RtcConnectionManager::EngineStopped() const
{
    return m_thread.IsRunning();
}

int RtcConnectionManager::PushStack(RtcAsynCallParams *params)
{
    std::lock_guard<Mutex> lock(m_queueLock);
    m_queue.push_back(params);
    re_async_send(EventHandler, this);
    return 0;
}

RtcAsynCallParams *RtcConnectionManager::PopStack()
{
    std::lock_guard<Mutex> lock(m_queueLock);
    if (m_queue.empty())
        return nullptr;
    RtcAsynCallParams *p = m_queue.front();
    m_queue.pop_front();
    return p;
}

void RtcConnectionManager::AsynSend()
{
    std::lock_guard<Mutex> lock(m_queueLock);
    re_async_send(EventHandler, this);
}

void RtcConnectionManager::EventHandler(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    while (RtcAsynCallParams *p = self->PopStack()) {
        self->AsynCallImpl(p);
        delete p;
    }
    if (self->m_listener)
        self->m_listener->OnHandle();
}

void RtcConnectionManager::AsynCallImpl(RtcAsynCallParams *p)
{
    if (!p || p->m_type == 0 || p->m_type > 29)
        return;
    switch (p->m_type) {
    case 1:
        InitSignaling(static_cast<RtcAsynInitSignaling *>(p));
        break;
    case 2: {
        dbg_printf(DBG_INFO, "RTCMGR: Asyn init RTC connection: %p\n", p->m_target);
        RtcConnection *c = FindConnection(p->m_target);
        if (c && c->Init() == 1)
            c->Start(c->GetNetworkMode() == 2);
        break;
    }
    case 3:
        closeRtcConnection(p->m_target);
        break;
    case 4:
        Uninit();
        break;
    case 10:
        updateRelayServers(p);
        break;
    case 11: {
        auto *m = static_cast<RtcAsynSendMsg *>(p);
        RtcConnection *c = FindConnection(p->m_target);
        if (c && !m->m_data.empty())
            c->PrioritySending(m->m_data.data(), (uint32_t)m->m_data.size(), m->m_flag,
                               m->m_tag.c_str());
        else if (LiveConnection *l = c ? nullptr : FindLive(p->m_target))
            l->PrioritySending(m->m_data.data(), (uint32_t)m->m_data.size(), 5, m->m_tag);
        break;
    }
    case 12: {
        RtcConnection *c = FindConnection(p->m_target);
        if (c)
            c->ChangeRelayConnection(static_cast<RtcAsynBytes *>(p)->m_a);
        break;
    }
    case 13: {
        RtcConnection *c = FindConnection(p->m_target);
        auto *b = static_cast<RtcAsynBytes *>(p);
        if (c)
            c->SetRelayMediaTransport(b->m_a, b->m_b);
        break;
    }
    case 7:
    case 8:
    case 18:
    case 19:
    case 20:
        mediaCall(static_cast<RtcAsynMedia *>(p));
        break;
    case 5:
        runNatTest();
        break;
    case 6: {
        // A NAT type is known now: every connection may try P2P again.
        std::vector<RtcConnection *> all;
        {
            std::lock_guard<Mutex> lock(m_connectionLock);
            for (auto &e : m_peers)
                all.push_back(e.second);
        }
        for (RtcConnection *c : all)
            if (FindConnection(c))
                c->MaybeRestartP2P(true);
        break;
    }
    case 9:
        Config::Instance()->AssignRelayServer(static_cast<RtcAsynAssignRelay *>(p)->m_list,
                                             &Config::Instance()->GetRelayList());
        break;
    case 14:
    case 15:
    case 16:
    case 17: {
        auto *m = static_cast<RtcAsynMessage *>(p);
        if (!m_signaling) {
            dbg_printf(DBG_WARN, "RTCMGR: Signaling not initialized, message dropped\n");
            break;
        }
        const char *text = m->m_data.data();
        const size_t len = m->m_data.size();
        if (p->m_type == 14)
            m_signaling->OnOffer(text, len, m->m_peerRouting, m->m_flag, p->m_target);
        else if (p->m_type == 15)
            m_signaling->OnAnswer(text, len, p->m_target);
        else if (p->m_type == 16)
            m_signaling->OnCandidate(text, len, p->m_target);
        else
            m_signaling->OnTURN(text, len, m->m_flag, p->m_target);
        break;
    }
    case 21: {
        auto *t = static_cast<RtcAsynTimer *>(p);
        struct tmr *timer = static_cast<struct tmr *>(p->m_target);
        if (t->m_start) {
            tmr_start_real(timer, t->m_delay, reinterpret_cast<tmr_h *>(t->m_cb), t->m_arg,
                           "params->m_cb");
        } else {
            tmr_cancel(timer);
            delete timer;
        }
        break;
    }
    case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
        liveCall(p);
        break;
    default:
        break;
    }
}

void RtcConnectionManager::mediaCall(RtcAsynMedia *p)
{
    RtcConnection *c = FindConnection(p->m_target);
    if (!c)
        return;
    switch (p->m_type) {
    case 7: {
        std::vector<uint8_t> results(p->m_records.size(), 1);
        c->OpenMediaChannels(p->m_records.data(), (int)p->m_records.size(), results.data(), true);
        if (p->m_openCallback)
            for (size_t i = 0; i < p->m_records.size(); ++i) {
                char id[sizeof(p->m_records[i].streamId) + 1] = {0};
                memcpy(id, p->m_records[i].streamId, sizeof(p->m_records[i].streamId));
                p->m_openCallback(id, results[i] ? -1 : 0, p->m_user);
            }
        break;
    }
    case 8:
        c->CloseMediaChannel(p->m_streamId, true);
        break;
    case 18:
        c->MediaControl(p->m_streamId, (uint8_t)p->m_value);
        break;
    case 19:
        if (!p->m_records.empty())
            c->MediaMetadataChanged(&p->m_records[0]);
        break;
    case 20:
        c->GetMediaMetadata(p->m_value, p->m_metadataCallback, p->m_user);
        break;
    default:
        break;
    }
}

void *RtcConnectionManager::PostAsynCall(void *timer, int delayMs, ZELRTC_AsynCall function,
                                         void *argument)
{
    struct tmr *t = static_cast<struct tmr *>(timer);
    if (!t) {
        t = new struct tmr;
        tmr_init(t);
    }
    PushStack(new RtcAsynTimer(t, delayMs > 0 ? (uint32_t)delayMs : 0, function, argument, 1));
    return t;
}

int RtcConnectionManager::CancelAsynCall(void *timer)
{
    if (!timer)
        return -1;
    PushStack(new RtcAsynTimer(static_cast<struct tmr *>(timer), 0, nullptr, nullptr, 0));
    return 0;
}

int RtcConnectionManager::UpdateServices(const std::string &text)
{
    if (m_signaling)
        return m_signaling->OnConfig(text);
    m_services = text;
    return -1;
}

void RtcConnectionManager::SetExtSignalingCallback(SignalingEvent *listener)
{
    CreateWakeupFd();
    m_listener = listener;
    Config::Instance()->NotifyNatChanged();
}

void RtcConnectionManager::PostSignalingEvent(void *handle, int event, int code,
                                              const uint8_t *data, unsigned length)
{
    if (!m_listener)
        return;
    dbg_printf(DBG_INFO, "RTCMGR: Post sigEvent: %d\n", event);
    m_listener->OnEvent(handle, event, code, data, length);
}

int RtcConnectionManager::CreateWakeupFd()
{
    if (m_wakeup->IsOpen())
        return 0;
    if (m_wakeup->Connect("127.0.0.1", 0, "127.0.0.1", 0) != 0)
        return -1;
    std::string ip;
    uint16_t port = 0;
    if (m_wakeup->GetLocalAddr(ip, port) != 0)
        return -1;
    return m_wakeup->SetEndpoint(ip, port) == 0 ? 0 : -1;
}

void RtcConnectionManager::WakeupIO()
{
    const int rc = m_wakeup->IsOpen() ? m_wakeup->Send(0, nullptr) : -1;
    dbg_printf(DBG_ALERT, "RTCMGR: Wakeup RTC loop: %d\n", rc);
}

void RtcConnectionManager::StartNatTest(bool asynchronous)
{
    Config *cfg = Config::Instance();
    if (cfg->GetP2pNetworkMode() == 2 || !m_appReady.load() || cfg->GetNatTestServer().empty())
        return;
    m_natRetries = 0;
    if (asynchronous)
        PushStack(new RtcAsynCallParams(5, nullptr));
    else
        runNatTest();
}

void RtcConnectionManager::runNatTest()
{
    Config *cfg = Config::Instance();
    if (cfg->GetP2pNetworkMode() == 2 || m_nat)
        return;
    m_nat = new NatDetector(cfg->GetNatTestServer());
    if (m_nat->Start() != 0)
        CloseNatTest();
}

void RtcConnectionManager::FreeNatDetector(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    delete self->m_retiredNat;
    self->m_retiredNat = nullptr;
}

bool RtcConnectionManager::NatTestRunning() const
{
    return m_nat != nullptr;
}

void RtcConnectionManager::CloseNatTest()
{
    Config *cfg = Config::Instance();
    if (m_nat) {
        // Usually called from the detector's own handler: it is freed from the loop.
        delete m_retiredNat;
        m_retiredNat = m_nat;
        m_nat = nullptr;
        tmr_start(m_natFreeTimer, 0, FreeNatDetector, this);
    }
    if (!cfg->UnknowNatType() && !cfg->NotEnumNetworkAdapters()) {
        PushStack(new RtcAsynCallParams(6, nullptr));
        return;
    }
    if (m_stopping.load())
        return;
    if (m_natRetries > 9) {
        dbg_printf(DBG_WARN, "RTCMGR: NAT detection failed after multiple attempts\n");
        return;
    }
    ++m_natRetries;
    tmr_start(m_natTimer, kNatRetryMs, NatTimerProc, this);
}

void RtcConnectionManager::NatTimerProc(void *arg)
{
    auto *self = static_cast<RtcConnectionManager *>(arg);
    Config *cfg = Config::Instance();
    if (cfg->GetP2pNetworkMode() == 2 || !self->m_appReady.load() ||
        cfg->GetNatTestServer().empty())
        return;
    self->runNatTest();
}

RtcConnection *RtcConnectionManager::findByPeer(const std::string &peer,
                                                const std::string &calledRelayId,
                                                bool emptyMatchesAll)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    for (auto &e : m_peers) {
        RtcConnection *c = e.second;
        if (c->GetPeerId() != peer)
            continue;
        if (c->GetCalledRelayId() == calledRelayId || (emptyMatchesAll && calledRelayId.empty()))
            return c;
    }
    return nullptr;
}

static bool addressedToUs(const std::string &id)
{
    const char *own = Config::Instance()->GetUserId();
    if (!own || id != own) {
        dbg_printf(DBG_ERROR, "RTCMGR: User id is incorrect\n");
        return false;
    }
    return true;
}

static void applyPeerValues(RtcConnection *c, const IncomingHandshakeInfo &info)
{
    c->SetPeerNetworkOperator(info.network);
    c->SetPeerNatType(info.nat);
    if (info.qosInterval > 0)
        c->SetPeerQosFeedbackInterval(info.qosInterval);
    if (info.reliableTransport == 0)
        c->SetDisableReliableTransport();
    if (info.encryptStream == 1)
        c->SetEnableEncryptStream();
    if (info.alwaysTcp == 1)
        c->SetAlwaysUseTcpTransport();
    if (info.disableP2P == 1)
        c->SetDisableP2P();
}

void *RtcConnectionManager::IncomingHandshake(const IncomingHandshakeInfo &info)
{
    if (!addressedToUs(info.id))
        return nullptr;
    if (info.type == "answer") {
        RtcConnection *c = findByPeer(info.peer, info.calledRelayId, false);
        if (!c)
            return nullptr;
        applyPeerValues(c, info);
        if (c->IncomingCall(info.type, info.sdp, info.relays) != 0)
            return nullptr;
        return c;
    }
    if (info.type != "offer" || !m_incoming)
        return nullptr;
    void *handle = m_incoming(info.peer.c_str(), info.routing.c_str(), info.rtcGroups, m_user);
    RtcConnection *c = handle ? FindConnection(handle) : nullptr;
    if (!c) {
        dbg_printf(DBG_WARN, "RTCMGR: You have rejected the call\n");
        return nullptr;
    }
    const int mode = Config::Instance()->GetP2pNetworkMode();
    c->SetPeerId(info.peer);
    c->SetUsrRouting(info.routing);
    c->SetEndpointInfo(info.callerRelayId, info.calledRelayId);
    c->SetRelayAuthInfo(info.token, info.keyIndex);
    applyPeerValues(c, info);
    c->Init();
    const std::string sdp = mode == 2 ? std::string() : info.sdp;
    c->Start(mode == 2);
    if (c->IncomingCall(info.type, sdp, info.relays) != 0)
        return nullptr;
    return c;
}

int RtcConnectionManager::SetEndpointInfo(int receipt, const std::string &callerRelayId,
                                          const std::string &calledRelayId)
{
    RtcConnection *found = nullptr;
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        for (auto &e : m_peers)
            if ((int)e.second->GetConnID() == receipt)
                found = e.second;
    }
    if (!found) {
        dbg_printf(DBG_WARN, "RTCMGR: No peer session with number %d\n", receipt);
        return -1;
    }
    return found->SetEndpointInfo(callerRelayId, calledRelayId);
}

int RtcConnectionManager::AttachTransport(const std::string &relayId, P2PTransport *transport,
                                          RtcConnection *from)
{
    if (relayId.empty() || !transport || !from)
        return -1;
    std::lock_guard<Mutex> lock(m_connectionLock);
    for (auto &e : m_peers) {
        RtcConnection *c = e.second;
        // Only a connection to the same peer may take the transport over: a request that
        // names another peer's relay id must not move a path between peers.
        if (c == from || c->GetRelayLocalId() != relayId || c->GetPeerId() != from->GetPeerId())
            continue;
        return c->AttachTransport(transport);
    }
    return -1;
}

bool RtcConnectionManager::IsPNP(void *handle)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto it = m_peers.find(handle);
    return it != m_peers.end() && it->second->IsPNP();
}

int RtcConnectionManager::AddCandidates(const std::string &id, const std::string &peer,
                                        const std::string &calledRelayId,
                                        const std::string &type, const std::string &candidates)
{
    if (!addressedToUs(id) || type != "candidate")
        return -1;
    RtcConnection *c = findByPeer(peer, calledRelayId, true);
    return c ? c->AddCandidates(candidates) : -1;
}

int RtcConnectionManager::UpdateTURN(const std::string &id, const std::string &peer,
                                     const std::string &calledRelayId, const std::string &type,
                                     const std::vector<RelayNode> &relays,
                                     const std::string &token, int keyIndex)
{
    if (!addressedToUs(id) || type != "TURN")
        return -1;
    RtcConnection *c = findByPeer(peer, calledRelayId, true);
    return c ? c->UpdateRelayServers(relays, token, keyIndex) : -1;
}

ZELRTC_Handle RtcConnectionManager::ConnectPeer(
    int networkMode, int peerNetworkOperator, const char *peerId, const char *peerRouting,
    ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData, const char *relayList,
    const char *relayToken, int keyIndex, void *user, const ZELRTC_MediaMetadata *metadata,
    int metadataCount, bool connectOfferedRelays, bool alwaysUseTcp, bool useIspMapping,
    int rtcGroups, const ZELRTC_RingbufferConfig *ring)
{
    const char *own = Config::Instance()->GetUserId();
    if (!own || !*own) {
        dbg_printf(DBG_ERROR, "RTCMGR: User ID cannot be set to null\n");
        return nullptr;
    }
    if (!peerId || !*peerId) {
        dbg_printf(DBG_ERROR, "RTCMGR: Peer ID cannot be set to null\n");
        return nullptr;
    }
    uint32_t id;
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        id = (uint32_t)++m_sessionCounter;
    }
    auto *c = new RtcConnection(id, ring, networkMode, peerNetworkOperator, peerId, peerRouting,
                                onEvent, onData, relayList, relayToken, keyIndex, user, metadata,
                                metadataCount, connectOfferedRelays, alwaysUseTcp, useIspMapping,
                                rtcGroups);
    dbg_printf(DBG_INFO, "RTCMGR: Create RTC connection succeeded for %s\n", peerId);
    std::lock_guard<Mutex> lock(m_connectionLock);
    m_peers[c] = c;
    PushStack(new RtcAsynCallParams(2, c));
    return c;
}

ZELRTC_Handle RtcConnectionManager::AnswerPeer(ZELRTC_EventCallback onEvent,
                                               ZELRTC_DataCallback onData, void *user,
                                               const ZELRTC_MediaMetadata *metadata,
                                               int metadataCount,
                                               const ZELRTC_RingbufferConfig *ring)
{
    const char *own = Config::Instance()->GetUserId();
    if (!own || !*own) {
        dbg_printf(DBG_ERROR, "RTCMGR: User ID cannot be set to null\n");
        return nullptr;
    }
    std::lock_guard<Mutex> lock(m_connectionLock);
    const uint32_t id = (uint32_t)++m_sessionCounter;
    auto *c = new RtcConnection(id, ring, onEvent, onData, user, metadata, metadataCount);
    dbg_printf(DBG_INFO, "RTCMGR: Create RTC connection succeeded\n");
    m_peers[c] = c;
    return c;
}

int RtcConnectionManager::DisconnectPeer(void *handle)
{
    return PushStack(new RtcAsynCallParams(3, handle));
}

void RtcConnectionManager::closeRtcConnection(void *handle)
{
    dbg_printf(DBG_INFO, "RTCMGR: Asyn close RTC connection: %p\n", handle);
    RtcConnection *c = nullptr;
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        auto it = m_peers.find(handle);
        if (it == m_peers.end())
            return;
        c = it->second;
        m_peers.erase(it);
    }
    // The host learns that the connection closed before it is destroyed, as when the
    // connection ends by itself.
    c->NotifyEvent(3, 0, nullptr, 0);
    delete c;
}

RtcConnection *RtcConnectionManager::FindConnection(void *handle)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto it = m_peers.find(handle);
    return it == m_peers.end() ? nullptr : it->second;
}

void *RtcConnectionManager::FindConnection(const std::string &peerId)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    for (auto &e : m_peers)
        if (e.second->GetPeerId() == peerId)
            return e.first;
    return nullptr;
}

void *RtcConnectionManager::FindConnection(const std::string &peerId,
                                           const std::string &calledRelayId)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    for (auto &e : m_peers)
        if (e.second->GetPeerId() == peerId && e.second->GetCalledRelayId() == calledRelayId)
            return e.first;
    return nullptr;
}

size_t RtcConnectionManager::PeerCount()
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    return m_peers.size();
}

int RtcConnectionManager::WithPeer(void *handle, int (*call)(RtcConnection *, void *), void *arg)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto it = m_peers.find(handle);
    if (it == m_peers.end())
        return 13;
    return call(it->second, arg);
}

int RtcConnectionManager::updateRelayServers(RtcAsynCallParams *p)
{
    auto *u = static_cast<RtcAsynRelayUpdate *>(p);
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto updateOne = [&](RtcConnection *c) -> int {
        if (c->GetNetworkMode() == 1 || !c->IsUsingP2P() || c->PeekActiveRelay())
            return -1;
        std::vector<RelayNode> nodes;
        if (Config::Instance()->AssignRelayServer(u->m_list, &nodes) != 0)
            return -1;
        if (!m_signaling ||
            m_signaling->SendTURN(c, c->GetPeerId(), c->GetCalledRelayId(), c->GetUsrRouting(),
                                  c->GetRemoteNetworkOperator(), nodes, u->m_token,
                                  u->m_key) != 0)
            return -1;
        return c->UpdateRelayServers(nodes, u->m_token, u->m_key);
    };
    if (p->m_target) {
        auto it = m_peers.find(p->m_target);
        if (it == m_peers.end() || it->second->GetUserRole() != 1 || !it->second->IsAssignRelay())
            return -1;
        return updateOne(it->second);
    }
    int rc = -1;
    for (auto &e : m_peers)
        if (e.second->GetUserRole() == 1 && !e.second->IsAssignRelay() && updateOne(e.second) == 0)
            rc = 0;
    return rc;
}

bool RtcConnectionManager::HasPeerSession(void *handle)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    return handle && m_peers.count(handle);
}

bool RtcConnectionManager::HasLiveSession(void *handle)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    return handle && m_lives.count(handle);
}

} // namespace zelrtc
