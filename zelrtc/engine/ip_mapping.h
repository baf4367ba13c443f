#pragma once
// The carrier addresses of a server's BGP (multi-carrier) address, one per network
// operator 1-3.

#include "mutex.h"

#include <map>
#include <string>

namespace zelrtc {

struct IspIp {
    std::string ip1;
    std::string ip2;
    std::string ip3;
};

class IpMapping {
public:
    static IpMapping *Instance();

    void Cache(const std::string &bgpIp, const std::string &ip1, const std::string &ip2,
               const std::string &ip3);
    std::string Get(const std::string &bgpIp, int networkOperator);
    void ClearForTest();

private:
    IpMapping() = default;
    Mutex m_lock;
    std::map<std::string, IspIp> m_entries;
};

} // namespace zelrtc
