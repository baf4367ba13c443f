#include "rtp-profile.h"

#include <stddef.h>

static const struct rtp_profile_t s_profiles[35] = {
    {0, RTP_TYPE_AUDIO, 1, 8000, "PCMU"},
    {1, RTP_TYPE_UNKNOWN, 1, 8000, "FS-1016 CELP"},
    {2, RTP_TYPE_UNKNOWN, 1, 8000, "G721"},
    {3, RTP_TYPE_AUDIO, 1, 8000, "GSM"},
    {4, RTP_TYPE_AUDIO, 1, 8000, "G723"},
    {5, RTP_TYPE_AUDIO, 1, 8000, "DVI4"},
    {6, RTP_TYPE_AUDIO, 1, 16000, "DVI4"},
    {7, RTP_TYPE_AUDIO, 1, 8000, "LPC"},
    {8, RTP_TYPE_AUDIO, 1, 8000, "PCMA"},
    {9, RTP_TYPE_AUDIO, 1, 8000, "G722"},
    {10, RTP_TYPE_AUDIO, 2, 44100, "L16"},
    {11, RTP_TYPE_AUDIO, 1, 44100, "L16"},
    {12, RTP_TYPE_AUDIO, 1, 8000, "QCELP"},
    {13, RTP_TYPE_AUDIO, 1, 8000, "CN"},
    {14, RTP_TYPE_AUDIO, 2, 90000, "MPA"},
    {15, RTP_TYPE_AUDIO, 1, 8000, "G728"},
    {16, RTP_TYPE_AUDIO, 1, 11025, "DVI4"},
    {17, RTP_TYPE_AUDIO, 1, 22050, "DVI4"},
    {18, RTP_TYPE_AUDIO, 1, 8000, "G729"},
    {19, RTP_TYPE_UNKNOWN, 1, 8000, "CN"},
    {20, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {21, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {22, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {23, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {24, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {25, RTP_TYPE_VIDEO, 0, 90000, "CelB"},
    {26, RTP_TYPE_VIDEO, 0, 90000, "JPEG"},
    {27, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {28, RTP_TYPE_VIDEO, 0, 90000, "nv"},
    {29, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {30, RTP_TYPE_UNKNOWN, 0, 0, ""},
    {31, RTP_TYPE_VIDEO, 0, 90000, "H261"},
    {32, RTP_TYPE_VIDEO, 0, 90000, "MPV"},
    {33, RTP_TYPE_SYSTEM, 0, 90000, "MP2T"},
    {34, RTP_TYPE_VIDEO, 0, 90000, "H263"},
};

const struct rtp_profile_t *rtp_profile_find(int payload)
{
    if (payload < 0 || payload > 34 || s_profiles[payload].avtype == RTP_TYPE_UNKNOWN)
        return NULL;
    return &s_profiles[payload];
}
