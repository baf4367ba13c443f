// The exported IoT interface: argument checks, then a queued call to the engine thread.

#include "iot_config.h"
#include "iot_main.h"
#include "zelrtc.h"

#include <cstddef>

using zeliot::IotMain;

// The message records' layouts are fixed for 64-bit hosts.
static_assert(sizeof(ZELIOT_AppMessage) == 40 && offsetof(ZELIOT_AppMessage, payload) == 24 &&
                  offsetof(ZELIOT_AppMessage, feedback) == 36,
              "ZELIOT_AppMessage layout");
static_assert(sizeof(ZELIOT_DeviceMessage) == 24 && offsetof(ZELIOT_DeviceMessage, feedback) == 20,
              "ZELIOT_DeviceMessage layout");
static_assert(sizeof(ZELIOT_PeerMessage) == 32 && offsetof(ZELIOT_PeerMessage, feedback) == 28,
              "ZELIOT_PeerMessage layout");
static_assert(sizeof(ZELRTC_ConnectOptions) == 16, "ZELRTC_ConnectOptions layout");
using zeliot::IotPlatform;

namespace {
IotPlatform *platform(ZELIOT_Handle h)
{
    return static_cast<IotPlatform *>(h);
}
}

extern "C" {

ZELRTC_API int ZELIOT_SetProperties(unsigned id, const char *value)
{
    try {
        return zeliot::Config::Instance()->SetProperty(id, value);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API ZELIOT_Handle ZELIOT_Connect(int role, int protocol, int deviceType,
                                        ZELIOT_EventCallback callback, void *user)
{
    try {
        return IotMain::Instance()->AsynConnectPlatform(role, protocol, deviceType, callback, user);
    } catch (...) {
        return nullptr;
    }
}

ZELRTC_API int ZELIOT_Close(ZELIOT_Handle handle)
{
    try {
        return IotMain::Instance()->AsynClosePlatform(platform(handle));
    } catch (...) {
        return -1;
    }
}

ZELRTC_API int ZELIOT_RedirectAccess(ZELIOT_Handle handle, const char *accessServer,
                                     const char *token, int keyIndex)
{
    try {
        return IotMain::Instance()->AsynRedirectAccess(platform(handle), accessServer, token,
                                                      keyIndex);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API void ZELIOT_ReconnectImmediately(ZELIOT_Handle handle)
{
    try {
        IotMain::Instance()->AsynReconnectImmediately(platform(handle));
    } catch (...) {
    }
}

ZELRTC_API int ZELIOT_AppSend(ZELIOT_Handle handle, int kind, const char *deviceSerial,
                              const char *deviceGateway, const char *data, int length,
                              const char *messageId, int flag, int feedback)
{
    try {
        return IotMain::Instance()->AsynSend(platform(handle), kind, deviceSerial, deviceGateway,
                                            data, length, messageId, flag, feedback);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API int ZELIOT_DeviceSend(ZELIOT_Handle handle, const char *userId,
                                 const char *appGateway, int flag, const char *data, int length,
                                 const char *messageId)
{
    try {
        return IotMain::Instance()->AsynSend(platform(handle), userId, appGateway, flag, data,
                                            length, messageId);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API int ZELIOT_Report(ZELIOT_Handle handle, const char *data, int length, int kind)
{
    try {
        return IotMain::Instance()->AsynSend(platform(handle), data, length, kind);
    } catch (...) {
        return -1;
    }
}

ZELRTC_API int ZELIOT_PeerSend(ZELIOT_Handle handle, const char *peerId, const char *gateway,
                               const char *data, int length, const char *messageId, int feedback)
{
    try {
        return IotMain::Instance()->AsynSend(platform(handle), peerId, gateway, data, length,
                                            messageId, feedback);
    } catch (...) {
        return -1;
    }
}

} // extern "C"
