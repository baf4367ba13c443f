#include "devkora_core.h"

#include "media_stream.h"

#include "devkora_settings.h"
#include "lan_search.h"
#include "lan_session.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstdarg>
#include <cstdio>

namespace {
thread_local int t_lastError = 0;
}

DevkoraCore &DevkoraCore::instance()
{
    static DevkoraCore core;
    return core;
}

DevkoraCore::DevkoraCore() : m_search(std::make_unique<LanSearch>()) {}

void DevkoraCore::init()
{
    std::lock_guard<std::mutex> lock(m_initMutex);
    if (m_initialized)
        return;
    capMediaAllocations();
    DevkoraSettings::instance().load();
    m_lanQueue.start();
    m_cloudQueue.start();
    m_initialized = true;
    log(2, "device SDK started");
}

void DevkoraCore::cleanup()
{
    std::lock_guard<std::mutex> lock(m_initMutex);
    if (!m_initialized)
        return;   // harmless before any init
    m_initialized = false;
    m_search->stop();
    for (auto &st : MediaStream::takeAll())
        st->stop();
    for (auto &entry : takeAllSessions())
        entry.second->close();
    m_lanQueue.stop();
    m_cloudQueue.stop();
    log(2, "device SDK stopped");
}

int64_t DevkoraCore::newHandle()
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    while (m_cloudIds.contains(m_nextHandle))
        ++m_nextHandle;
    if (m_nextHandle >= 0x7FFFFFFF)
        return 0;   // numbers are never reused; a run cannot plausibly get here
    return m_nextHandle++;
}

void DevkoraCore::setCloudIds(const QSet<int64_t> &ids)
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    m_cloudIds = ids;
}

void DevkoraCore::addSession(const std::shared_ptr<LanSession> &session)
{
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    m_sessions[session->handle()] = session;
}

std::shared_ptr<LanSession> DevkoraCore::session(int64_t handle) const
{
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second;
}

std::shared_ptr<LanSession> DevkoraCore::takeSession(int64_t handle)
{
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return nullptr;
    auto s = it->second;
    m_sessions.erase(it);
    return s;
}

std::map<int64_t, std::shared_ptr<LanSession>> DevkoraCore::takeAllSessions()
{
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    std::map<int64_t, std::shared_ptr<LanSession>> all;
    all.swap(m_sessions);
    return all;
}

void DevkoraCore::postStatus(int64_t handle, int event, const QByteArray &data, bool hasData,
                             const std::shared_ptr<LanSession> &session)
{
    std::weak_ptr<LanSession> weak = session;
    m_lanQueue.post([this, handle, event, data, hasData, weak] {
        auto s = weak.lock();
        if (!s)
            return;
        std::lock_guard<std::recursive_mutex> gate(s->dispatchGate());
        if (s->closed())
            return;
        statusSlot.invoke([&](DVK_StatusEventCallBack cb, void *user) {
            cb(handle, event, hasData ? data.constData() : nullptr, user);
        });
    });
}

void DevkoraCore::postAnswer(int64_t handle, int word, const QByteArray &xml, bool hasXml,
                             const std::shared_ptr<LanSession> &session)
{
    std::weak_ptr<LanSession> weak = session;
    m_lanQueue.post([this, handle, word, xml, hasXml, weak] {
        auto s = weak.lock();
        if (!s)
            return;
        std::lock_guard<std::recursive_mutex> gate(s->dispatchGate());
        if (s->closed())
            return;
        auxSlot.invoke([&](DVK_AUXResponseCallBack cb, void *user) {
            cb(handle, word, hasXml ? xml.constData() : nullptr, user);
        });
    });
}

void DevkoraCore::postCloud(unsigned type, const QByteArray &data)
{
    m_cloudQueue.post([this, type, data] {
        cloudAuxSlot.invoke([&](DVK_CloudAUXResponseCallBack cb, void *) {
            cb(type, data.constData(), unsigned(data.size()), nullptr);
        });
    });
}

void DevkoraCore::log(int level, const char *fmt, ...)
{
    auto &core = instance();
    const int threshold = core.logLevel.load();
    if (level > threshold)
        return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    core.logSlot.invoke([&](DVK_LogCallBack cb, void *) { cb(level, text); });
}

void DevkoraCore::notSupported(const char *function)
{
    log(1, "%s is not supported by this build of the device SDK", function);
    setLastError(DVK_ERR_NOT_SUPPORTED);
}

void DevkoraCore::setLastError(int code)
{
    t_lastError = code;
}

int DevkoraCore::lastError()
{
    return t_lastError;
}

void capMediaAllocations()
{
    static std::once_flag once;
    std::call_once(once, [] { av_max_alloc(kMaxMediaAllocation); });
}
