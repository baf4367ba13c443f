#include "media_metadata.h"

#include "re_engine.h"

#include <cstring>

namespace zelrtc {

static_assert(sizeof(ZELRTC_MediaMetadata) == 68, "media description is 68 bytes");

cJSON *MediaMetadata::MediaMetadataToJson(const ZELRTC_MediaMetadata *m, cJSON *array)
{
    if (!m)
        return nullptr;
    if (!array)
        array = cJSON_CreateArray();
    if (!array)
        return nullptr;
    cJSON *o = cJSON_CreateObject();
    if (!o)
        return nullptr;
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
    cJSON_AddItemToArray(array, o);
    return array;
}

static bool number(const cJSON *o, const char *key, double &out)
{
    const cJSON *i = cJSON_GetObjectItemCaseSensitive(o, key);
    if (!cJSON_IsNumber(i))
        return false;
    out = i->valuedouble;
    return true;
}

ZELRTC_MediaMetadata *MediaMetadata::JsonToMediaMetadataArray(const cJSON *message, int &count)
{
    const cJSON *meta = cJSON_GetObjectItemCaseSensitive(message, "meta");
    if (!cJSON_IsArray(meta))
        return nullptr;
    const int n = cJSON_GetArraySize(meta);
    if (n <= 0)
        return nullptr;
    auto *out = new ZELRTC_MediaMetadata[n];
    memset(out, 0, sizeof(ZELRTC_MediaMetadata) * (size_t)n);
    int got = 0;
    const cJSON *e = nullptr;
    cJSON_ArrayForEach(e, meta)
    {
        const cJSON *a = cJSON_GetObjectItemCaseSensitive(e, "audio");
        const cJSON *v = cJSON_GetObjectItemCaseSensitive(e, "video");
        const cJSON *id = cJSON_GetObjectItemCaseSensitive(e, "streamId");
        double ssrc, dir, ch, type, ac, ab, ap, af, an, ae, vc, vb, vp, ve;
        if (!cJSON_IsString(id) || !number(e, "ssrc", ssrc) || !number(e, "direction", dir) ||
            !number(e, "streamChannel", ch) || !number(e, "streamType", type) ||
            !number(a, "codec", ac) || !number(a, "bitrate", ab) || !number(a, "pt", ap) ||
            !number(a, "freq", af) || !number(a, "channels", an) || !number(a, "enable", ae) ||
            !number(v, "codec", vc) || !number(v, "bitrate", vb) || !number(v, "pt", vp) ||
            !number(v, "enable", ve)) {
            dbg_printf(DBG_ERROR, "MediaMetadata: Incorrect media metadata\n");
            continue;
        }
        ZELRTC_MediaMetadata &m = out[got++];
        m.ssrc = (uint32_t)ssrc;
        m.direction = (uint8_t)dir;
        strncpy(m.streamId, id->valuestring, 35);
        m.streamChannel = (int8_t)ch;
        m.streamType = (uint8_t)type;
        m.audioCodec = (uint32_t)ac;
        m.audioBitrate = (uint32_t)ab;
        m.audioPt = (uint8_t)ap;
        m.audioFreq = (uint32_t)af;
        m.audioChannels = (uint8_t)an;
        m.audioEnable = (int8_t)ae;
        m.videoCodec = (uint32_t)vc;
        m.videoBitrate = (uint32_t)vb;
        m.videoPt = (uint8_t)vp;
        m.videoEnable = (int8_t)ve;
    }
    count = got;
    return out;
}

} // namespace zelrtc
