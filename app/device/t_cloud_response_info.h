#pragma once

#include <cstdint>

// A cloud message handed from the SDK's cloud thread to the GUI thread (payload of
// EVT_CLOUD_DEVICE_RESPONSE). The callback allocates the record and its copy; the
// receiver frees both.
struct TCloudResponseInfo
{
    int32_t type = 0;       // message type
    char *data = nullptr;   // heap copy (array allocation) of length + 1 bytes, last one NUL; or null
    uint32_t length = 0;    // bytes of data without the NUL (binary records)
};
