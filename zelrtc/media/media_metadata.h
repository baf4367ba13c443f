#pragma once
// The JSON form of a stream's media description, as signalling and the live server
// carry it.

#include "zelrtc.h"

#include <cjson/cJSON.h>

namespace zelrtc {

class MediaMetadata {
public:
    // Appends one object to the array (created when null); null when it cannot be made.
    static cJSON *MediaMetadataToJson(const ZELRTC_MediaMetadata *record, cJSON *array);
    // The "meta" array of a message as a heap array (delete[]); count = complete records.
    static ZELRTC_MediaMetadata *JsonToMediaMetadataArray(const cJSON *message, int &count);
};

} // namespace zelrtc
