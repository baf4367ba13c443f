#pragma once
// One recorder channel's on-screen text as its overlay answer (2550, or 501 from a cloud
// recorder) carries it, the two copy marks of the channel selection dialog, and the
// parser of that answer, which the device management's naming code uses as well.

#include <cstddef>
#include <cstdint>
#include <functional>

struct OsdOverlayInfo {
    int32_t iChannel = 0;        // channel index from 0
    int32_t iEnable = 0;         // 0 hidden, 1 shown
    int32_t iTransparency = 0;   // index of the overlay information
    int32_t iTimePosX = 0;       // 0 left, 1 right, 2 none
    int32_t iTimePosY = 0;       // 0 top, 1 bottom, 2 none
    char szTimeFormat[128] = {}; // as the device sent it
    int32_t iTitlePosX = 0;
    int32_t iTitlePosY = 0;
    int32_t iWeekDisplay = 0;
    char szTitle[512] = {};          // hex of the title's GBK bytes, as the device sent it
    char szDefaultTitle[512] = {};
    int32_t copyNameFlag = 0;    // chosen to take the current title
    int32_t copyAllFlag = 0;     // chosen to take the current settings

    // Zero-fills everything but the channel index.
    void clear();
};

static_assert(sizeof(OsdOverlayInfo) == 1192, "overlay record size");
static_assert(offsetof(OsdOverlayInfo, szTimeFormat) == 20, "time format offset");
static_assert(offsetof(OsdOverlayInfo, iTitlePosX) == 148, "title position offset");
static_assert(offsetof(OsdOverlayInfo, szTitle) == 160, "title offset");
static_assert(offsetof(OsdOverlayInfo, szDefaultTitle) == 672, "default title offset");
static_assert(offsetof(OsdOverlayInfo, copyNameFlag) == 1184, "name copy flag offset");
static_assert(offsetof(OsdOverlayInfo, copyAllFlag) == 1188, "copy flag offset");

// The channel index of the first Overlay element of an answer (also inside a Video
// element), or -1 for a null text, one that is no XML, one without an Overlay or an
// Overlay without ChannelId and ChanID. Ids read as C integers ("0xff" is 255); an id
// that is no number gives 0. With a record, that first Overlay's values are stored in it
// (texts cut to their fields; copy marks untouched); an Overlay without an id writes
// nothing. Only the first Overlay is read: the record is the probed channel's own.
int dealOverlayConfigXml(const char *xml, OsdOverlayInfo *info);

// Stores every Overlay element of an answer with an id into the record recordOf gives for
// its channel index (null: skipped). Returns the number of records written.
int dealOverlayConfigXmlEach(const char *xml, const std::function<OsdOverlayInfo *(int channel)> &recordOf);
