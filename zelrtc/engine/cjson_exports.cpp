// libzelrtc.so also offers the cJSON functions to its host: each exported cJSON_ name is
// a jump through a pointer filled here from Debian's libcjson when the library loads.
// (The jumps are generated at build time from libcjson's own symbol list.)

#include <dlfcn.h>
#include <cstdio>

extern "C" {
extern void *zelrtc_cjson_slots[];
extern const char *const zelrtc_cjson_names[];
extern const int zelrtc_cjson_count;
}

namespace {

__attribute__((constructor(101))) void resolveCjson()
{
    void *lib = dlopen(ZELRTC_CJSON_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "zelrtc: %s not loaded: %s\n", ZELRTC_CJSON_SONAME, dlerror());
        return;
    }
    for (int i = 0; i < zelrtc_cjson_count; ++i)
        zelrtc_cjson_slots[i] = dlsym(lib, zelrtc_cjson_names[i]);
}

} // namespace
