#include "dns_cache.h"

namespace zelrtc {

DnsCache *DnsCache::Instance()
{
    static DnsCache instance;
    return &instance;
}

void DnsCache::Cache(const std::string &name, const std::string &ip)
{
    if (name.empty() || ip.empty())
        return;
    std::lock_guard<Mutex> lock(m_lock);
    m_entries[name] = ip;
}

bool DnsCache::Verify(const std::string &name, std::string &ip)
{
    std::lock_guard<Mutex> lock(m_lock);
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    ip = it->second;
    return true;
}

bool DnsCache::Reverse(const std::string &text, std::string &name)
{
    std::lock_guard<Mutex> lock(m_lock);
    if (m_entries.count(text)) {
        name = text;
        return true;
    }
    for (const auto &entry : m_entries) {
        if (entry.second == text) {
            name = entry.first;
            return true;
        }
    }
    return false;
}

void DnsCache::Iterate(IterateCallback callback, void *user)
{
    if (!callback)
        return;
    std::lock_guard<Mutex> lock(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        auto next = it;
        ++next;
        callback(it->first.c_str(), it->second.c_str(), next == m_entries.end(), user);
    }
}

void DnsCache::ClearForTest()
{
    std::lock_guard<Mutex> lock(m_lock);
    m_entries.clear();
}

} // namespace zelrtc
