#pragma once
// One recorder channel's on-screen overlay as its answer to the overlay read carries it,
// and the parser of that answer.

#include <cstdint>

struct OsdOverlayInfo {
    int32_t iChannel = -1;
    int32_t iEnable = 0;
    int32_t iTransparency = 0;
    int32_t iTimePosX = 0;
    int32_t iTimePosY = 0;
    char szTimeFormat[128] = {};
    int32_t iTitlePosX = 0;
    int32_t iTitlePosY = 0;
    int32_t iWeekDisplay = 0;
    char szTitle[512] = {};          // hex of the title's GBK bytes
    char szDefaultTitle[520] = {};
};

// The channel index of the first overlay in the answer, or -1 for a null text, an
// unparsable one or one without an overlay. With a record, the overlay's values are
// stored in it (texts cut to their fields).
int dealOverlayConfigXml(const char *xml, OsdOverlayInfo *info);
