#pragma once

#include <cstdint>

// A device status event or device answer handed from an SDK thread to the GUI thread
// (payload of EVT_DEVICE_STATUS and EVT_LAN_DEVICE_RESPONSE). The callback allocates the
// record and its data copy; the receiver frees both.
struct TDevResponseInfo
{
    int64_t loginHandle = 0;
    int32_t code = 0;          // event code or answer word
    uint32_t dataLength = 0;   // bytes of a binary data copy (events 23 and 79), else 0
    char *data = nullptr;      // heap copy (array allocation) or null
    uint64_t userWord = 0;     // the receiver widget
};
