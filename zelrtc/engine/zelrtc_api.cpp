// The exported C interface.

#include "zelrtc.h"

#include "dns_cache.h"
#include "ip_mapping.h"
#include "zelrtc_config.h"

using namespace zelrtc;

namespace {

struct WalkContext {
    ZELRTC_DnsCacheWalker walker;
    void *user;
};

void walkEntry(const char *name, const char *ip, bool last, void *user)
{
    auto *ctx = static_cast<WalkContext *>(user);
    ctx->walker(name, ip, last ? 1 : 0, ctx->user);
}

} // namespace

extern "C" {

ZELRTC_API int ZELRTC_SetProperties(unsigned id, const char *value)
{
    try {
        return Config::Instance()->SetProperty(id, value);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API void ZELRTC_IterateDNSCache(ZELRTC_DnsCacheWalker walker, void *user)
{
    if (!walker)
        return;
    WalkContext ctx{walker, user};
    DnsCache::Instance()->Iterate(walkEntry, &ctx);
}

ZELRTC_API void ZELRTC_CacheDomainResolution(const char *domain, const char *ip)
{
    if (!domain || !ip)
        return;
    try {
        DnsCache::Instance()->Cache(domain, ip);
    } catch (...) {
    }
}

ZELRTC_API void ZELRTC_CacheBgpMapping(const char *bgpIp, const char *ip1, const char *ip2,
                                       const char *ip3)
{
    try {
        IpMapping::Instance()->Cache(bgpIp ? bgpIp : "", ip1 ? ip1 : "", ip2 ? ip2 : "",
                                     ip3 ? ip3 : "");
    } catch (...) {
    }
}

} // extern "C"
