// The DVK_ entry points: argument checks and hand-over to the core, sessions, search and
// the cloud side.

#include "devkora.h"

#include "cloud_http.h"
#include "cloud_media.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "json_number.h"
#include "lan_search.h"
#include "lan_session.h"
#include "media_stream.h"
#include "onvif_api.h"
#include "onvif_live.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cstdlib>
#include <cstring>

// record_recovery.cpp: what the recovery remembers of refused files goes to its file
void saveRecordRecoveryMemory();

using devkora::link::CommandKind;

namespace {

DevkoraCore &core()
{
    return DevkoraCore::instance();
}

int fail(int code)
{
    DevkoraCore::setLastError(code);
    return code;
}

int lanCommand(int64_t handle, CommandKind kind, int code, int subCode, const char *body, int length,
               int channel)
{
    auto s = core().session(handle);
    if (!s)
        return fail(onvif_api::refusal(handle, "device command"));
    const int rc = s->sendCommand(kind, code, subCode, channel, body, length);
    return rc == 0 ? 0 : fail(rc);
}

void copyOut(char *out, size_t size, const QByteArray &text)
{
    if (!out || size == 0)
        return;
    const size_t n = std::min(size - 1, size_t(text.size()));
    std::memcpy(out, text.constData(), n);
    out[n] = '\0';
}

QByteArray text(const char *s)
{
    return s ? QByteArray(s) : QByteArray();
}

int64_t startLogin(const char *address, int port, const char *user, const char *password, int lens,
                   bool sync)
{
    if (!core().initialized()) {
        fail(DVK_ERR_FAILED);
        return 0;
    }
    if (!address || !*address || port <= 0 || port > 65535) {
        fail(DVK_ERR_INVALID_ADDR);
        return 0;
    }
    LanSession::Params p;
    p.address = address;
    p.port = port;
    p.user = text(user);
    p.password = text(password);
    p.lens = lens;
    const int64_t handle = core().newHandle();
    if (handle <= 0) {
        fail(DVK_ERR_FAILED);
        return 0;
    }
    auto session = std::make_shared<LanSession>(handle, p);
    if (sync) {
        const int rc = session->loginNow();
        if (rc != 0) {
            DevkoraCore::log(1, "login to %s:%d failed (%d)", address, port, rc);
            fail(rc);
            return 0;
        }
    }
    core().addSession(session);
    session->startThread(!sync);
    DevkoraCore::log(2, "login %lld to %s:%d %s", static_cast<long long>(handle), address, port,
                     sync ? "done" : "started");
    return handle;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------- init, settings */

int DVK_Init(void)
{
    core().init();
    return 0;
}

int DVK_Cleanup(void)
{
    saveRecordRecoveryMemory();
    onvif_api::logoutAll();
    CloudMedia::instance().shutdown();
    core().cleanup();
    return 0;
}

int DVK_SetLogCallBack(DVK_LogCallBack cb, int level)
{
    core().logLevel = cb ? level : -1;
    core().logSlot.set(cb);
    return 0;
}

int DVK_SetHttpHeader(const void *header, const char *, const char *)
{
    if (!header)
        return fail(DVK_ERR_FAILED);
    DKV_HTTP_HEADER h;
    std::memcpy(&h, header, sizeof h);
    // every slot ends in NUL whatever the caller wrote
    char *bytes = reinterpret_cast<char *>(&h);
    for (size_t off : {0u, 32u, 64u, 96u, 128u, 160u})
        bytes[off + 31] = '\0';
    for (size_t off : {192u, 256u, 320u, 384u})
        bytes[off + 63] = '\0';
    CloudHttp::instance().setHeader(h);
    return 0;
}

int DVK_SetUpgradeHost(const char *host)
{
    CloudHttp::instance().setUpgradeHost(text(host));
    return 0;
}

int DVK_SetClientId(const char *id1, const char *id2)
{
    CloudHttp::instance().setClientIds(text(id1), text(id2));
    return 0;
}

int DVK_SetDeviceAccessType(int type)
{
    DevkoraCore::log(2, "device access type %d", type);
    return 0;
}

int DVK_StopAllTasks(void)
{
    core().search().stop();
    onvif_live::stopAll(0);
    for (auto &st : MediaStream::takeAll()) {
        st->closeOnDevice();
        st->stop();
    }
    return 0;
}

int DVK_Loc_SetSearchCallBack(DVK_SearchCallBack cb, void *user)
{
    core().searchSlot.set(cb, user);
    return 0;
}

int DVK_SetStatusEventCallBack(DVK_StatusEventCallBack cb, void *user)
{
    core().statusSlot.set(cb, user);
    return 0;
}

int DVK_SetAUXResponseCallBack(DVK_AUXResponseCallBack cb, void *user)
{
    core().auxSlot.set(cb, user);
    return 0;
}

int DVK_SetCloudAUXResponseCallBack(DVK_CloudAUXResponseCallBack cb)
{
    core().cloudAuxSlot.set(cb);
    return 0;
}

int DVK_SetCloudStreamCallBack(DVK_CloudStreamCallBack cb)
{
    core().cloudStreamSlot.set(cb);
    return 0;
}

int DVK_SetReplayDataCallBack(DVK_ReplayDataCallBack cb, void *user)
{
    core().replaySlot.set(cb, user);
    return 0;
}

int DVK_SetOption(const char *key, const char *value)
{
    if (!key || !*key)
        return fail(DVK_ERR_FAILED);
    DevkoraSettings::instance().set(QString::fromUtf8(key), QString::fromUtf8(value ? value : ""));
    return 0;
}

int DVK_GetOption(const char *key, char *out, int size)
{
    if (!key || !*key || !out || size <= 0)
        return -1;
    const QString name = QString::fromUtf8(key);
    const QByteArray value = DevkoraSettings::instance().text(name).toUtf8();
    if (!DevkoraSettings::instance().has(name) || value.size() >= size)
        return -1;
    std::memcpy(out, value.constData(), size_t(value.size()));
    out[value.size()] = '\0';
    return value.size();
}

int DVK_GetLastError(void)
{
    return DevkoraCore::lastError();
}

/* ---------------------------------------------------------------- LAN login */

int64_t DVK_Loc_Login(const char *address, int cmdPort, const char *user, const char *password,
                      const void *, const char *, int lens)
{
    return startLogin(address, cmdPort, user, password, lens, true);
}

int64_t DVK_Loc_LoginEx(const LoginParam *param)
{
    if (!param) {
        fail(DVK_ERR_FAILED);
        return 0;
    }
    if (param->iOnvif)
        return onvif_api::login(param);
    return startLogin(param->szAddress, param->iCmdPort, param->szUser, param->szPassword, -1, false);
}

int DVK_Loc_Logout(int64_t loginHandle)
{
    if (onvif_api::logout(loginHandle))
        return 0;
    auto s = core().takeSession(loginHandle);
    if (!s)
        return fail(DVK_ERR_NOT_FOUND);
    for (auto &st : MediaStream::takeAll(loginHandle))
        st->stop();
    s->close();
    DevkoraCore::log(2, "logout %lld", static_cast<long long>(loginHandle));
    return 0;
}

int DVK_Loc_LogoutAll(void)
{
    onvif_api::logoutAll();
    for (auto &st : MediaStream::takeAll())
        st->stop();
    for (auto &entry : core().takeAllSessions())
        entry.second->close();
    return 0;
}

/* ---------------------------------------------------------------- LAN search */

int DVK_Loc_StartSearch(void)
{
    if (!core().initialized())
        return fail(DVK_ERR_FAILED);
    return core().search().start({}, 0, true);
}

int DVK_Loc_StartSearchOnLocalIPs(const DKV_LOCAL_IP *ips, int count, int onvif, int hopLimit)
{
    if (!core().initialized() || count < 0 || (count > 0 && !ips))
        return fail(DVK_ERR_FAILED);
    QStringList list;
    for (int i = 0; i < count; ++i)
        if (ips[i].szIp && *ips[i].szIp)
            list << QString::fromLatin1(ips[i].szIp);
    return core().search().start(list, hopLimit, false, onvif != 0);
}

int DVK_Loc_BatchModifyNetParam(const DKV_LOCAL_IP *ips, int count, int onvif, int hopLimit)
{
    return DVK_Loc_StartSearchOnLocalIPs(ips, count, onvif, hopLimit);
}

int DVK_Loc_SetSearchLocalIP(const char *localIp, const char *)
{
    if (!core().initialized())
        return fail(DVK_ERR_FAILED);
    QStringList list;
    if (localIp && *localIp)
        list << QString::fromLatin1(localIp);
    return core().search().start(list, 0, false);
}

int DVK_Loc_IsSearching(void)
{
    return core().search().searching() ? 1 : 0;
}

int DVK_Loc_StopSearch(void)
{
    core().search().stop();
    return 0;
}

int DVK_Loc_GetSearchCount(void)
{
    return core().search().count();
}

int DVK_Loc_GetSearchResult(int index, __NetSDK_IPC_ENTRYV2 *entry)
{
    const int rc = core().search().result(index, entry);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_SetSearchStopFlag(int stop)
{
    if (stop)
        core().search().stop();
    return 0;
}

int DVK_Loc_SetTestSearch(int flag)
{
    core().search().setTestMode(flag);
    return 0;
}

int DVK_Loc_SetTestSearchEx(int flag)
{
    core().search().setTestMode(flag);
    return 0;
}

int DVK_Loc_ModifyNetParam(int index, const __NetSDK_IPC_ENTRYV2 *entry, const void *)
{
    const int rc = core().search().modifyNetParam(index, entry);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_RestoreSearchedDevice(int index, const __NetSDK_IPC_ENTRYV2 *)
{
    const int rc = core().search().restore(index);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_SetProductionTestMode(int flag, const char *text)
{
    if (flag) {
        core().search().setTestMode(1);
        return 0;
    }
    static const QRegularExpression re("IPAddress\\s*=\\s*\"([^\"]*)\"");
    const auto m = re.match(QString::fromLatin1(text ? text : ""));
    if (!m.hasMatch() || m.captured(1).isEmpty())
        return fail(DVK_ERR_INVALID_ADDR);
    const int rc = core().search().productionTest(m.captured(1).toLatin1());
    return rc == 0 ? 0 : fail(rc);
}

/* ---------------------------------------------------------------- commands, configuration */

int DVK_Loc_GetConfig(int64_t loginHandle, int code, int subCode, const char *body, int length,
                      int *reply, int channel)
{
    if (reply)
        *reply = 0;
    return lanCommand(loginHandle, CommandKind::Get, code, subCode, body, length, channel);
}

int DVK_GetChannelConfig(const char *key, int code, const char *body, int channel)
{
    return CloudHttp::instance().command(key, code, "get", body, channel, 0);
}

int DVK_GetConfig(const char *key, int code, const char *body)
{
    return CloudHttp::instance().command(key, code, "get", body, -1, 0);
}

int DVK_Loc_SetConfig(int64_t loginHandle, int code, int subCode, const char *body, int length,
                      int channel)
{
    return lanCommand(loginHandle, CommandKind::Set, code, subCode, body, length, channel);
}

int DVK_SetChannelConfig(const char *key, int code, const char *body, int channel)
{
    return CloudHttp::instance().command(key, code, "set", body, channel, 0);
}

int DVK_SetConfig(const char *key, int code, const char *body)
{
    return CloudHttp::instance().command(key, code, "set", body, -1, 0);
}

int DVK_Loc_SendCommand(int64_t loginHandle, int code, int subCode, const char *body, int channel)
{
    if (!core().session(loginHandle) && onvif_api::isOnvif(loginHandle)) {
        const int rc = onvif_api::command(loginHandle, code, body);
        return rc == 0 ? 0 : fail(rc);
    }
    return lanCommand(loginHandle, CommandKind::Cmd, code, subCode, body, 0, channel);
}

int DVK_SendCommand(const char *key, int code, const char *body)
{
    return CloudHttp::instance().command(key, code, "cmd", body, -1, 0);
}

int DVK_SendChannelCommand(const char *key, int code, const char *body, int channel)
{
    return CloudHttp::instance().command(key, code, "cmd", body, channel, 0);
}

int DVK_Loc_SendData(int64_t loginHandle, int code, int subCode, const char *body, int channel)
{
    return lanCommand(loginHandle, CommandKind::Data, code, subCode, body, 0, channel);
}

int DVK_SendData(const char *key, int code, const char *body)
{
    return CloudHttp::instance().command(key, code, "data", body, -1, 0);
}

int DVK_SendChannelData(const char *key, int code, const char *body, int channel)
{
    return CloudHttp::instance().command(key, code, "data", body, channel, 0);
}

int DVK_Loc_SendCommandEx(int64_t loginHandle, int code, int subCode, const char *text)
{
    return lanCommand(loginHandle, CommandKind::CmdEx, code, subCode, text, 0, -1);
}

int DVK_Loc_RestoreFactory(int64_t loginHandle)
{
    return lanCommand(loginHandle, CommandKind::Restore, 0, 0, nullptr, 0, -1);
}

int DVK_Loc_Reboot(int64_t loginHandle)
{
    if (!core().session(loginHandle) && onvif_api::isOnvif(loginHandle)) {
        const int rc = onvif_api::reboot(loginHandle);
        return rc == 0 ? 0 : fail(rc);
    }
    return lanCommand(loginHandle, CommandKind::Reboot, 0, 0, nullptr, 0, -1);
}

/* ---------------------------------------------------------------- PTZ */

int DVK_Loc_PtzControlXml(int64_t loginHandle, const char *text)
{
    if (!text)
        return fail(DVK_ERR_FAILED);
    if (!core().session(loginHandle) && onvif_api::isOnvif(loginHandle)) {
        const int rc = onvif_api::ptz(loginHandle, text);
        return rc == 0 ? 0 : fail(rc);
    }
    return lanCommand(loginHandle, CommandKind::Ptz, 0, 0, text, 0, -1);
}

int DVK_PtzControlXml(const char *key, const char *text)
{
    if (!text)
        return fail(DVK_ERR_FAILED);
    return CloudHttp::instance().command(key, 0, "ptz", text, -1, DVK_CLOUD_MSG_PTZ_ANSWER);
}

int DVK_PtzControlXmlByChannel(const char *key, const char *text, int channel)
{
    if (!text)
        return fail(DVK_ERR_FAILED);
    return CloudHttp::instance().command(key, 0, "ptz", text, channel, DVK_CLOUD_MSG_PTZ_ANSWER);
}

/* ---------------------------------------------------------------- time sync */

int DVK_Loc_SetTimeSync(int64_t loginHandle, int enabled, int maxErrorSeconds, int intervalSeconds)
{
    auto s = core().session(loginHandle);
    if (!s) {
        const int rc = onvif_api::timeSync(loginHandle, enabled != 0, maxErrorSeconds, intervalSeconds);
        return rc == 0 ? 0 : fail(rc);
    }
    s->setTimeSync(enabled != 0, maxErrorSeconds, intervalSeconds);
    return 0;
}

/* ---------------------------------------------------------------- cloud HTTP and session */

int DVK_HttpRequest(int method, int server, const char *path, const char *params, char **reply)
{
    if (!reply)
        return fail(DVK_ERR_FAILED);
    *reply = nullptr;
    QByteArray body;
    const int rc = CloudHttp::instance().request(method, server, text(path), text(params), &body);
    if (rc != 0)
        return fail(rc);
    char *out = static_cast<char *>(std::malloc(size_t(body.size()) + 1));
    if (!out)
        return fail(DVK_ERR_OUT_OF_MEMORY);
    std::memcpy(out, body.constData(), size_t(body.size()));
    out[body.size()] = '\0';
    *reply = out;
    return 0;
}

void DVK_FreeBuffer(void *buffer)
{
    std::free(buffer);
}

int DVK_SetCloudSession(const char *accessToken, const char *refreshToken, const char *domain,
                        const char *backupDomain, const char *, int64_t expiry)
{
    CloudHttp::instance().setSession(text(accessToken), text(refreshToken), text(domain),
                                     text(backupDomain), expiry);
    CloudMedia::instance().setToken(text(accessToken), CloudHttp::instance().userId());
    DevkoraCore::log(2, "cloud session set (access token ***, expires %lld)", (long long)expiry);
    return 0;
}

int DVK_SetUserInfo(const char *json)
{
    if (!json)
        return fail(DVK_ERR_FAILED);
    CloudHttp::instance().setUserInfo(json);
    return 0;
}

int DVK_EncryptPassword(const char *password, char *out1024)
{
    if (!password || !out1024)
        return fail(DVK_ERR_FAILED);
    // "v1:" + base64 of the UTF-8 text: an encoding for the token POST (sent over TLS),
    // which the cloud side decodes; it is not a protection of its own
    const QByteArray enc = "v1:" + QByteArray(password).toBase64();
    if (enc.size() >= 1024)
        return fail(DVK_ERR_FAILED);
    copyOut(out1024, 1024, enc);
    return 0;
}

int DVK_GetAccessToken(char *out1024)
{
    const QByteArray token = CloudHttp::instance().accessToken();
    if (!out1024 || token.isEmpty() || token.size() >= 1024)
        return fail(DVK_ERR_INVALID_SESSION);
    copyOut(out1024, 1024, token);
    return 0;
}

int DVK_GetLoginInfo(char *, char *, char *out256userId)
{
    const QByteArray id = CloudHttp::instance().userId();
    if (!out256userId || id.isEmpty() || id.size() > 255)
        return fail(DVK_ERR_INVALID_SESSION);
    copyOut(out256userId, 256, id);
    return 0;
}

int DVK_Logout(void)
{
    CloudMedia::instance().shutdown();
    CloudHttp::instance().clearSession();
    return 0;
}

int DVK_SetCloudDevList(const char *json)
{
    if (!json)
        return fail(DVK_ERR_FAILED);
    QSet<int64_t> ids;
    QSet<QByteArray> keys;
    int refused = 0;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonValue id = v.toObject().value("devId");
        int64_t n = 0;
        // cloud ids are positive whole numbers; anything else is no id (and no handle to avoid)
        if (!devkora::jsonInteger(id, 1, INT64_MAX, &n)) {
            if (++refused <= 3)
                DevkoraCore::log(1, "cloud device list: device id %s refused (not a positive whole number in range)",
                                 id.isString() ? id.toString().left(40).toUtf8().constData()
                                               : QByteArray::number(id.toDouble(), 'g', 17).constData());
            continue;
        }
        ids.insert(n);
        keys.insert(QByteArray::number(qint64(n)));
    }
    if (refused > 3)
        DevkoraCore::log(1, "cloud device list: %d device ids refused in all", refused);
    core().setCloudIds(ids);
    CloudMedia::instance().setDevices(keys);
    return 0;
}

int DVK_DelDevice(const char *id)
{
    DevkoraCore::log(3, "device %s left the list", id ? id : "");
    return 0;
}

int DVK_ReportLogin(void)
{
    DevkoraCore::log(2, "login reported");
    return 0;
}

int DVK_GetConnectInfo(const char *id, char *out, int size)
{
    const int rc = CloudMedia::instance().connectInfo(text(id), out, size);
    return rc == 0 ? 0 : fail(rc);
}

} // extern "C"
