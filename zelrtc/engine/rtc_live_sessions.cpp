// The engine manager's live sessions: creation, the queued calls 22-29 and their end.

#include "live_connection.h"
#include "re_engine.h"
#include "rtc_connection_manager.h"

namespace zelrtc {

ZELRTC_Handle RtcConnectionManager::OpenMulticast(
    const std::string &host, uint16_t port, const std::string &token, int keyIndex,
    ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData, void *user, bool tcpOnly,
    bool useIpMapping, const std::string &pendingStreamId, const std::string &pendingUsername,
    const std::string &pendingPassword)
{
    uint32_t id;
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        id = (uint32_t)++m_sessionCounter;
    }
    auto *c = new LiveConnection(id, host, port, token, keyIndex, onEvent, onData, user, tcpOnly,
                                 useIpMapping, pendingStreamId, pendingUsername, pendingPassword);
    dbg_printf(DBG_INFO, "RTCMGR: Creating multicast connection\n");
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        m_lives[static_cast<void *>(c)] = c;
    }
    PushStack(new RtcAsynCallParams(22, c));
    return c;
}

int RtcConnectionManager::WithLive(void *handle, int (*call)(LiveConnection *, void *), void *arg)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto it = m_lives.find(handle);
    if (it == m_lives.end())
        return 13;
    return call(it->second, arg);
}

LiveConnection *RtcConnectionManager::FindLive(void *handle)
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    auto it = m_lives.find(handle);
    return it == m_lives.end() ? nullptr : it->second;
}

size_t RtcConnectionManager::LiveCount()
{
    std::lock_guard<Mutex> lock(m_connectionLock);
    return m_lives.size();
}

void RtcConnectionManager::closeLiveSessions()
{
    std::vector<LiveConnection *> all;
    {
        std::lock_guard<Mutex> lock(m_connectionLock);
        for (auto &e : m_lives)
            all.push_back(e.second);
        m_lives.clear();
    }
    for (LiveConnection *c : all)
        c->Stop();
    for (LiveConnection *c : all)
        delete c;
}

void RtcConnectionManager::liveCall(RtcAsynCallParams *p)
{
    if (p->m_type == 29 && !p->m_target) {
        std::vector<LiveConnection *> all;
        {
            std::lock_guard<Mutex> lock(m_connectionLock);
            for (auto &e : m_lives)
                all.push_back(e.second);
        }
        for (LiveConnection *c : all)
            c->UpdateFeature();
        return;
    }
    if (p->m_type == 23) {
        LiveConnection *c = nullptr;
        {
            std::lock_guard<Mutex> lock(m_connectionLock);
            auto it = m_lives.find(p->m_target);
            if (it == m_lives.end())
                return;
            c = it->second;
            m_lives.erase(it);
        }
        dbg_printf(DBG_INFO, "RTCMGR: Asyn close multicast connection: %p\n", p->m_target);
        delete c;
        return;
    }
    LiveConnection *c = FindLive(p->m_target);
    if (!c)
        return;
    auto *l = dynamic_cast<RtcAsynLive *>(p);
    switch (p->m_type) {
    case 22:
        c->Start();
        break;
    case 24:
        if (l)
            c->Redirect(l->m_host, (uint16_t)l->m_port, l->m_token, l->m_key, l->m_tcpOnly,
                        l->m_useIpMapping);
        break;
    case 25:
        if (l)
            c->Publish(&l->m_record, l->m_username, l->m_password, l->m_profile);
        break;
    case 26:
        if (l)
            c->Unpublish(l->m_streamId);
        break;
    case 27:
        if (l)
            c->Subscribe(l->m_streamId, l->m_username, l->m_password);
        break;
    case 28:
        if (l) {
            bool last = false;
            c->Unsubscribe(l->m_streamId, last);
            if (last && !l->m_keep)
                PushStack(new RtcAsynCallParams(23, c));
        }
        break;
    case 29:
        c->UpdateFeature();
        break;
    default:
        break;
    }
}

} // namespace zelrtc
