#pragma once
// What the DVK_ entry points ask of the ONVIF side: logins of kinds 4 and 8, logouts,
// and the refusal of every call that has no ONVIF form.

#include "devkora.h"

#include <cstdint>

namespace onvif_api {

// DVK_Loc_LoginEx with the ONVIF flag: the handle at once, the outcome as status events
int64_t login(const LoginParam *param);
// false when the handle is no ONVIF login
bool logout(int64_t handle);
void logoutAll();
bool isOnvif(int64_t handle);
// The status for a call on a handle the LAN side does not know: an ONVIF login gets
// DVK_ERR_NOT_SUPPORTED at once and a log line naming the call, anything else
// DVK_ERR_NOT_FOUND. Nothing is sent to the camera.
int refusal(int64_t handle, const char *call);

// DVK_Loc_PtzControlXml on an ONVIF login (a form without an ONVIF request: -2 at once)
int ptz(int64_t handle, const char *text);
// DVK_Loc_SendCommand on an ONVIF login: the clock setting (1005, the body's local time),
// reboot (1007, 3010) and the capability list (1020) answer as on the LAN; the rest is
// refused.
int command(int64_t handle, int code, const char *body);
// DVK_Loc_Reboot
int reboot(int64_t handle);
// DVK_Loc_SetTimeSync
int timeSync(int64_t handle, bool enabled, int maxErrorSeconds, int intervalSeconds);

} // namespace onvif_api
