#include "media_metadata.h"

#include "re_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelrtc {

static_assert(sizeof(ZELRTC_MediaMetadata) == 68, "media description is 68 bytes");

cJSON *MediaMetadata::MediaMetadataToJson(const ZELRTC_MediaMetadata *m, cJSON *array)
{
    if (!m)
        return nullptr;
    const bool own = array == nullptr;
    if (!array)
        array = cJSON_CreateArray();
    if (!array)
        return nullptr;
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "MediaMetadata: Failed to cJSON_CreateObject for MediaMetadataToJson\n");
        if (own)
            cJSON_Delete(array);
        return nullptr;
    }
    cJSON_AddItemToArray(array, o);
    char id[36];
    memcpy(id, m->streamId, sizeof(id));
    id[35] = 0;
    cJSON_AddNumberToObject(o, "ssrc", m->ssrc);
    cJSON_AddNumberToObject(o, "direction", m->direction);
    cJSON_AddStringToObject(o, "streamId", id);
    cJSON_AddNumberToObject(o, "streamChannel", m->streamChannel);
    cJSON_AddNumberToObject(o, "streamType", m->streamType);
    cJSON *a = cJSON_AddObjectToObject(o, "audio");
    cJSON_AddNumberToObject(a, "codec", m->audioCodec);
    cJSON_AddNumberToObject(a, "bitrate", m->audioBitrate);
    cJSON_AddNumberToObject(a, "pt", m->audioPt);
    cJSON_AddNumberToObject(a, "freq", m->audioFreq);
    cJSON_AddNumberToObject(a, "channels", m->audioChannels);
    cJSON_AddNumberToObject(a, "enable", m->audioEnable);
    cJSON *v = cJSON_AddObjectToObject(o, "video");
    cJSON_AddNumberToObject(v, "codec", m->videoCodec);
    cJSON_AddNumberToObject(v, "bitrate", m->videoBitrate);
    cJSON_AddNumberToObject(v, "pt", m->videoPt);
    cJSON_AddNumberToObject(v, "enable", m->videoEnable);
    return array;
}

namespace {

// The integer value of a number member; another type reads as 0. Clamped, so that the
// conversion is defined for any number a peer sends.
int64_t integer(const cJSON *item)
{
    if (!cJSON_IsNumber(item))
        return 0;
    const double v = item->valuedouble;
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return (int64_t)v;
}

uint32_t u32(const cJSON *item) { return (uint32_t)(uint64_t)integer(item); }
uint8_t u8(const cJSON *item) { return (uint8_t)(uint64_t)integer(item); }

} // namespace

int MediaMetadata::JsonToMediaMetadata(const cJSON *o, ZELRTC_MediaMetadata *out)
{
    if (!o || !out)
        return -1;
    const cJSON *a = cJSON_GetObjectItem(o, "audio");
    const cJSON *v = cJSON_GetObjectItem(o, "video");
    const cJSON *ssrc = cJSON_GetObjectItem(o, "ssrc");
    const cJSON *dir = cJSON_GetObjectItem(o, "direction");
    const cJSON *id = cJSON_GetObjectItem(o, "streamId");
    const cJSON *ch = cJSON_GetObjectItem(o, "streamChannel");
    const cJSON *type = cJSON_GetObjectItem(o, "streamType");
    const cJSON *ac = cJSON_GetObjectItem(a, "codec");
    const cJSON *ab = cJSON_GetObjectItem(a, "bitrate");
    const cJSON *ap = cJSON_GetObjectItem(a, "pt");
    const cJSON *af = cJSON_GetObjectItem(a, "freq");
    const cJSON *an = cJSON_GetObjectItem(a, "channels");
    const cJSON *ae = cJSON_GetObjectItem(a, "enable");
    const cJSON *vc = cJSON_GetObjectItem(v, "codec");
    const cJSON *vb = cJSON_GetObjectItem(v, "bitrate");
    const cJSON *vp = cJSON_GetObjectItem(v, "pt");
    const cJSON *ve = cJSON_GetObjectItem(v, "enable");
    if (!a || !v || !ssrc || !dir || !id || !ch || !type || !ac || !ab || !ap || !af || !an ||
        !ae || !vc || !vb || !vp || !ve) {
        dbg_printf(DBG_ERROR, "MediaMetadata: Incorrect media metadata\n");
        return -1;
    }
    ZELRTC_MediaMetadata m;
    memset(&m, 0, sizeof(m));
    m.ssrc = u32(ssrc);
    m.direction = u8(dir);
    // a stream id that is not a string stays empty
    if (cJSON_IsString(id) && id->valuestring)
        strncpy(m.streamId, id->valuestring, sizeof(m.streamId) - 1);
    m.streamChannel = (int8_t)u8(ch);
    m.streamType = u8(type);
    m.audioCodec = u32(ac);
    m.audioBitrate = u32(ab);
    m.audioPt = u8(ap);
    m.audioFreq = u32(af);
    m.audioChannels = u8(an);
    m.audioEnable = (int8_t)u8(ae);
    m.videoCodec = u32(vc);
    m.videoBitrate = u32(vb);
    m.videoPt = u8(vp);
    m.videoEnable = (int8_t)u8(ve);
    *out = m;
    return 0;
}

ZELRTC_MediaMetadata *MediaMetadata::JsonToMediaMetadataArray(const cJSON *message, int &count)
{
    const cJSON *meta = cJSON_GetObjectItem(message, "meta");
    if (!cJSON_IsArray(meta))
        return nullptr;
    const int n = cJSON_GetArraySize(meta);
    if (n <= 0)
        return nullptr;
    count = 0;
    auto *out = new ZELRTC_MediaMetadata[n];
    memset(out, 0, sizeof(ZELRTC_MediaMetadata) * (size_t)n);
    const cJSON *e = nullptr;
    cJSON_ArrayForEach(e, meta)
    {
        if (JsonToMediaMetadata(e, &out[count]) == 0)
            ++count;
    }
    return out;
}

namespace {

// The stream id comes from peers and servers: it goes into the text as a JSON string.
std::string escaped(const char *s, size_t max)
{
    std::string out;
    for (size_t i = 0; i < max && s[i]; ++i) {
        const unsigned char c = (unsigned char)s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char u[8];
            snprintf(u, sizeof(u), "\\u%04x", c);
            out += u;
        } else {
            out += (char)c;
        }
    }
    return out;
}

} // namespace

std::string MediaMetadata::MediaMetadataToString(const ZELRTC_MediaMetadata &m)
{
    char buf[1024] = {};
    const std::string id = escaped(m.streamId, sizeof(m.streamId) - 1);
    snprintf(buf, sizeof(buf),
             "{\"audio\":{\"codec\":%d,\"bitrate\":%d,\"freq\":%u,\"channels\":%u,\"pt\":%d,"
             "\"enable\":%d},\"video\":{\"codec\":%d,\"bitrate\":%d,\"pt\":%d,\"enable\":%d},"
             "\"ssrc\":%u,\"direction\":%d,\"streamId\":\"%s\",\"streamChannel\":%d,"
             "\"streamType\":%d}",
             (int)m.audioCodec, (int)m.audioBitrate, m.audioFreq, (unsigned)m.audioChannels,
             (int)m.audioPt, (int)m.audioEnable, (int)m.videoCodec, (int)m.videoBitrate,
             (int)m.videoPt, (int)m.videoEnable, m.ssrc, (int)m.direction, id.c_str(),
             (int)m.streamChannel, (int)m.streamType);
    return buf;
}

std::string MediaMetadata::MediaMetadataToString(const ZELRTC_MediaMetadata *records, int count)
{
    if (!records || count < 1)
        return "{\"meta\":[]}";
    std::string out = "{\"meta\":[";
    for (int i = 0; i < count; ++i) {
        out += MediaMetadataToString(records[i]);
        out += i + 1 < count ? "," : "]}";
    }
    return out;
}

} // namespace zelrtc
