/* libzelrtc: peer-to-peer, relay and cloud-live media transport.
 * A flat C interface with opaque handles and callbacks; every export returns a result
 * code and never throws. */
#ifndef ZELRTC_H
#define ZELRTC_H

#include <stdint.h>

#if defined(ZELRTC_BUILDING)
#define ZELRTC_API __attribute__((visibility("default")))
#else
#define ZELRTC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration: property ids 0-56, each value given as text. 0 or -1. */
ZELRTC_API int ZELRTC_SetProperties(unsigned id, const char *value);

/* Host-steered name resolution. */
typedef void (*ZELRTC_DnsCacheWalker)(const char *domain, const char *ip, int isLast,
                                      void *user);
ZELRTC_API void ZELRTC_IterateDNSCache(ZELRTC_DnsCacheWalker walker, void *user);
ZELRTC_API void ZELRTC_CacheDomainResolution(const char *domain, const char *ip);
ZELRTC_API void ZELRTC_CacheBgpMapping(const char *bgpIp, const char *ip1, const char *ip2,
                                       const char *ip3);

#ifdef __cplusplus
}
#endif

#endif /* ZELRTC_H */
