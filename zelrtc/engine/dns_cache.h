#pragma once
// Names the host wants resolved to a given address. A cached entry wins over the
// system's answer once the system has resolved the name to something.

#include "mutex.h"

#include <map>
#include <string>

namespace zelrtc {

class DnsCache {
public:
    typedef void (*IterateCallback)(const char *name, const char *ip, bool last, void *user);

    static DnsCache *Instance();

    void Cache(const std::string &name, const std::string &ip);
    bool Verify(const std::string &name, std::string &ip);
    bool Reverse(const std::string &text, std::string &name);
    void Iterate(IterateCallback callback, void *user);
    void ClearForTest();

private:
    DnsCache() = default;
    Mutex m_lock;
    std::map<std::string, std::string> m_entries;
};

} // namespace zelrtc
