#pragma once
// The client description handed to the device SDK (every cloud request carries it)
// and to the push channel. Zero-filled; every field a NUL-terminated 8-bit text cut to
// its size less one.

#include <cstddef>

struct TClientHttpHeader {
    char szPlatform[32];
    char szLanguage[32];
    char szOsName[32];
    char szOsVersion[32];
    char szAppName[32];
    char szAppVersion[32];
    char szClientId[64];
    char szUserCenterHost[64];
    char szUserCenterBackup[64];
    char reserved[64];
};

static_assert(sizeof(TClientHttpHeader) == 448, "client header size");
static_assert(offsetof(TClientHttpHeader, szPlatform) == 0, "client header +0");
static_assert(offsetof(TClientHttpHeader, szLanguage) == 32, "client header +32");
static_assert(offsetof(TClientHttpHeader, szOsName) == 64, "client header +64");
static_assert(offsetof(TClientHttpHeader, szOsVersion) == 96, "client header +96");
static_assert(offsetof(TClientHttpHeader, szAppName) == 128, "client header +128");
static_assert(offsetof(TClientHttpHeader, szAppVersion) == 160, "client header +160");
static_assert(offsetof(TClientHttpHeader, szClientId) == 192, "client header +192");
static_assert(offsetof(TClientHttpHeader, szUserCenterHost) == 256, "client header +256");
static_assert(offsetof(TClientHttpHeader, szUserCenterBackup) == 320, "client header +320");
static_assert(offsetof(TClientHttpHeader, reserved) == 384, "client header +384");
