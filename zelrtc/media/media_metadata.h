#pragma once
// The JSON form of a stream's media description, as signalling and the live server
// carry it, and its fixed text form.

#include "zelrtc.h"

#include <cjson/cJSON.h>

#include <string>

namespace zelrtc {

class MediaMetadata {
public:
    // Appends one object to the array (created when null); null when it cannot be made.
    static cJSON *MediaMetadataToJson(const ZELRTC_MediaMetadata *record, cJSON *array);
    // 0, or -1 (and out untouched) when a member is missing. Keys match in any case.
    static int JsonToMediaMetadata(const cJSON *object, ZELRTC_MediaMetadata *out);
    // The "meta" array of a message as a heap array (delete[]); count = complete records.
    static ZELRTC_MediaMetadata *JsonToMediaMetadataArray(const cJSON *message, int &count);
    // The same content as text: one record, or {"meta":[...]} for a list.
    static std::string MediaMetadataToString(const ZELRTC_MediaMetadata &record);
    static std::string MediaMetadataToString(const ZELRTC_MediaMetadata *records, int count);
};

} // namespace zelrtc
