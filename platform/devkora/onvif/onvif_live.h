#pragma once
// Live video of an ONVIF camera: the profile's RTSP address from GetStreamUri, played with
// libavformat's RTSP client on a reader thread of its own. The reader hands the stream
// header and then each video and audio frame (times in ms, key frames marked) to a LAN
// media stream, whose delivery thread calls the caller's live data callback, so an ONVIF
// view reaches the caller exactly as a LAN view does.

#include "devkora.h"

#include <cstdint>

namespace onvif_live {

// DVK_Loc_RealPlayEx on an ONVIF login: the stream handle, or 0 (reason in DVK_GetLastError)
int64_t start(int64_t loginHandle, DVK_RealDataCallBack cb, const RealPlayParam *param);
// false when the handle is no ONVIF live stream; otherwise it returns once the reader ended
bool stop(int64_t streamHandle);
// every ONVIF live stream of a login (0: of every login)
void stopAll(int64_t loginHandle);

} // namespace onvif_live
