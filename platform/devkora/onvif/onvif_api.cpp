#include "onvif_api.h"

#include "devkora_core.h"
#include "onvif_control.h"
#include "onvif_live.h"
#include "onvif_session.h"

#include <QDateTime>
#include <QRegularExpression>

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

int ptz(int64_t handle, const char *text)
{
    auto s = OnvifSession::find(handle);
    if (!s)
        return DVK_ERR_NOT_FOUND;
    return s->control().submitPtz(QByteArray(text));
}

int command(int64_t handle, int code, const char *body)
{
    auto s = OnvifSession::find(handle);
    if (!s)
        return DVK_ERR_NOT_FOUND;
    if (code == 1007 || code == 3010)
        return s->control().submitReboot(code);
    if (code == 1020) {
        // the capability list of what this layer carries out for the camera: with a PTZ
        // service, the token that opens the PTZ panel without the maker's route, track and
        // locate pages (which have no ONVIF form)
        if (!s->loggedIn())
            return DVK_ERR_NETWORK;
        const bool ptz = s->hasService(OnvifSession::Service::Ptz);
        s->postCommandAnswer(code, 0,
                             QByteArray("<RESPONSE_PARAM SystemConfigString=\"") + (ptz ? "iot_ptz_232_support" : "") +
                                 "\" />");
        return 0;
    }
    if (code != 1005)
        return refusal(handle, "device command");
    // Time="yyyyMMdd hh:mm:ss", the PC's local time
    static const QRegularExpression re(QStringLiteral("Time=\"(\\d{8} \\d{2}:\\d{2}:\\d{2})\""));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(body ? body : ""));
    const QDateTime local = m.hasMatch() ? QDateTime::fromString(m.captured(1), "yyyyMMdd HH:mm:ss") : QDateTime();
    if (!local.isValid()) {
        DevkoraCore::log(1, "ONVIF %lld: a clock setting without a valid Time; refused", static_cast<long long>(handle));
        return DVK_ERR_FAILED;
    }
    return s->control().submitClock(local.toUTC(), code);
}

int reboot(int64_t handle)
{
    auto s = OnvifSession::find(handle);
    return s ? s->control().submitReboot(0) : DVK_ERR_NOT_FOUND;
}

int timeSync(int64_t handle, bool enabled, int maxErrorSeconds, int intervalSeconds)
{
    auto s = OnvifSession::find(handle);
    if (!s)
        return DVK_ERR_NOT_FOUND;
    s->setTimeSync(enabled, maxErrorSeconds, intervalSeconds);
    return 0;
}

} // namespace onvif_api
