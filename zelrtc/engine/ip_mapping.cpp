#include "ip_mapping.h"

namespace zelrtc {

IpMapping *IpMapping::Instance()
{
    static IpMapping instance;
    return &instance;
}

void IpMapping::Cache(const std::string &bgpIp, const std::string &ip1, const std::string &ip2,
                      const std::string &ip3)
{
    if (bgpIp.empty())
        return;
    std::lock_guard<Mutex> lock(m_lock);
    m_entries[bgpIp] = IspIp{ip1, ip2, ip3};
}

std::string IpMapping::Get(const std::string &bgpIp, int networkOperator)
{
    std::lock_guard<Mutex> lock(m_lock);
    auto it = m_entries.find(bgpIp);
    if (it == m_entries.end())
        return std::string();
    switch (networkOperator) {
    case 1:
        return it->second.ip1;
    case 2:
        return it->second.ip2;
    case 3:
        return it->second.ip3;
    default:
        return bgpIp;
    }
}

void IpMapping::ClearForTest()
{
    std::lock_guard<Mutex> lock(m_lock);
    m_entries.clear();
}

} // namespace zelrtc
