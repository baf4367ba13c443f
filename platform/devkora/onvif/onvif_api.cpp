#include "onvif_api.h"

#include "devkora_core.h"
#include "onvif_live.h"
#include "onvif_session.h"

namespace onvif_api {

int64_t login(const LoginParam *param)
{
    auto &core = DevkoraCore::instance();
    if (!core.initialized()) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return 0;
    }
    if (!param->szAddress || !*param->szAddress || param->iCmdPort <= 0 || param->iCmdPort > 65535) {
        DevkoraCore::setLastError(DVK_ERR_INVALID_ADDR);
        return 0;
    }
    const int64_t handle = core.newHandle();
    if (handle <= 0) {
        DevkoraCore::setLastError(DVK_ERR_FAILED);
        return 0;
    }
    auto s = std::make_shared<OnvifSession>(handle, QByteArray(param->szAddress), param->iCmdPort,
                                            QByteArray(param->szUser ? param->szUser : ""),
                                            QByteArray(param->szPassword ? param->szPassword : ""));
    OnvifSession::add(s);
    s->start();
    DevkoraCore::log(2, "ONVIF login %lld to %s:%d started (password ***)", static_cast<long long>(handle),
                     param->szAddress, param->iCmdPort);
    return handle;
}

bool logout(int64_t handle)
{
    auto s = OnvifSession::take(handle);
    if (!s)
        return false;
    onvif_live::stopAll(handle);
    s->close();
    DevkoraCore::log(2, "ONVIF logout %lld", static_cast<long long>(handle));
    return true;
}

void logoutAll()
{
    onvif_live::stopAll(0);
    for (auto &entry : OnvifSession::takeAll())
        entry.second->close();
}

bool isOnvif(int64_t handle)
{
    return OnvifSession::find(handle) != nullptr;
}

int refusal(int64_t handle, const char *call)
{
    if (!isOnvif(handle))
        return DVK_ERR_NOT_FOUND;
    DevkoraCore::log(1, "%s: login %lld is an ONVIF camera, which has no such call; refused", call,
                     static_cast<long long>(handle));
    return DVK_ERR_NOT_SUPPORTED;
}

} // namespace onvif_api
