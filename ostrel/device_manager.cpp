#include "device_manager.h"

#include "av_decode_manager.h"
#include "fundara.h"
#include "loc_device.h"
#include "module_signal_manager.h"
#include "network_manager.h"
#include "system_fundara.h"
#include "t_timer.h"
#include "t_timer_manager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstring>

namespace {

template <size_t N> void putText(char (&slot)[N], const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const size_t n = std::min(N - 1, size_t(bytes.size()));
    std::memcpy(slot, bytes.constData(), n);
    slot[n] = '\0';
}

template <size_t N> QByteArray entryText(const char (&field)[N])
{
    return QByteArray(field, int(strnlen(field, N)));
}

QByteArray callbackText(const char *text)
{
    return text ? QByteArray(text) : QByteArray();
}

// code and msg of an answer; -1 unless both are there
void parseCodeAndMsg(const QJsonObject &answer, THttpResponse *result)
{
    if (!answer.contains(QLatin1String("code")) || !answer.contains(QLatin1String("msg")))
        return;
    result->code = answer.value(QLatin1String("code")).toInt(0);
    result->msg = answer.value(QLatin1String("msg")).toString();
}

} // namespace

DeviceManager::DeviceManager()
    : QObject(nullptr)
{
    // services used by the destructor are made first, so they outlive the manager
    TSingleton<ModuleSignalManager>::_instance();
    TSingleton<AVDecodeManager>::_instance();
    DVK_SetLogCallBack(nullptr, -1);   // makes the SDK's own state, which deinit still uses
    qRegisterMetaType<TDecodeFrameInfo>("TDecodeFrameInfo");
    qRegisterMetaType<QSharedPointer<TDecodeFrameInfo>>("QSharedPointer<TDecodeFrameInfo>");
    qRegisterMetaType<__NetSDK_IPC_ENTRYV2>("__NetSDK_IPC_ENTRYV2");
    m_searchStartTimer = TTimerManager::createTimer(100);
    m_switchLocalIpTimer = TTimerManager::createTimer(5000);
    if (m_searchStartTimer)
        connect(m_searchStartTimer, &TTimer::signalTimeout, this,
                &DeviceManager::slotSearchStartTimeout);
    if (m_switchLocalIpTimer)
        connect(m_switchLocalIpTimer, &TTimer::signalTimeout, this,
                &DeviceManager::slotSwitch2NextLocalIPTimeout);
}

DeviceManager::~DeviceManager()
{
    if (m_sdkStarted)
        deinit();
    TTimerManager::releaseTimer(m_searchStartTimer);
    TTimerManager::releaseTimer(m_switchLocalIpTimer);
}

void DeviceManager::fillSdkHttpHeader(const THttpHeader &h, TSdkHttpHeader *out)
{
    std::memset(out, 0, sizeof *out);
    putText(out->platform, QStringLiteral("win"));
    putText(out->language, h.language);
    putText(out->osName, SystemFundara::getSystemName());
    putText(out->osVersion, SystemFundara::getSystemVer());
    putText(out->appVersion,
            h.appVersion + QLatin1Char('-') + (Fundara::isWin64() ? QLatin1String("x64") : QLatin1String("x32")));
    putText(out->versionTag, h.versionTag);
    putText(out->clientId, h.clientId);
    putText(out->extraInfo1, h.extraInfo1);
    putText(out->extraInfo2, h.extraInfo2);
}

void DeviceManager::init(THttpHeader &header, ENUM_SDK_LOG_LEVEL level)
{
    deinit();
    m_httpHeader = header;
    DVK_SetLogCallBack(&DeviceManager::funSdkLogCallBack, int(level));
    DVK_Init();
    TSdkHttpHeader record;
    fillSdkHttpHeader(m_httpHeader, &record);
    DVK_SetHttpHeader(&record, "", "");
    if (m_clientId.isEmpty())
        m_clientId = QUuid::createUuid().toString().remove(QLatin1Char('-'))
                         .remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    DVK_SetStatusEventCallBack(&DeviceManager::funStatusEventCallBack, this);
    DVK_SetAUXResponseCallBack(&DeviceManager::funAUXResponseCallBack, this);
    DVK_SetReplayDataCallBack(&DeviceManager::funReplayDataCallBack, this);
    DVK_SetCloudAUXResponseCallBack(&DeviceManager::funCloudAUXResponseCallBack);
    DVK_SetCloudStreamCallBack(&DeviceManager::funCloudStreamCallBack);
    TSingleton<AVDecodeManager>::_instance().init(int(level));
    m_sdkStarted = true;
}

void DeviceManager::deinit()
{
    TSingleton<AVDecodeManager>::_instance().deinit();
    DVK_SetStatusEventCallBack(nullptr, this);
    DVK_SetAUXResponseCallBack(nullptr, this);
    DVK_SetReplayDataCallBack(nullptr, this);
    DVK_SetCloudAUXResponseCallBack(nullptr);
    DVK_SetCloudStreamCallBack(nullptr);
    DVK_SetLogCallBack(nullptr, -1);
    DVK_Cleanup();
    m_clientIdSent = false;
    m_sdkStarted = false;
}

void DeviceManager::setDecodeMode(DECODE_MODE mode)
{
    TSingleton<AVDecodeManager>::_instance().setDecodeMode(mode);
}

void DeviceManager::setDecodeThreadType(DECODE_THREAD_TYPE type)
{
    TSingleton<AVDecodeManager>::_instance().setDecodeThreadType(type);
}

void DeviceManager::setPlayMode(ENUM_STREAM_PLAY_MODE mode)
{
    TSingleton<AVDecodeManager>::_instance().setPlayMode(mode);
}

void DeviceManager::setDeviceAccessType(DeviceAccessTypes type)
{
    DVK_SetDeviceAccessType(int(type));
}

void DeviceManager::startSearchLocDevice(const QString &localIp, ENUM_DEVICE_MODE mode)
{
    m_searchLocalIp = localIp;
    m_searchMode = int(mode);
    if (mode == DEVICE_MODE_TEST_1 || mode == DEVICE_MODE_TEST_2) {
        DVK_Loc_SetSearchStopFlag(0);
        DVK_Loc_SetTestSearch(1);
        DVK_Loc_SetTestSearchEx(1);
    } else {
        DVK_Loc_SetTestSearch(0);
        DVK_Loc_SetTestSearchEx(0);
    }
    DVK_Loc_StartSearch();
    DVK_Loc_SetSearchCallBack(&DeviceManager::sdkSearchIPCCallBack, this);
    if (localIp.isEmpty())
        connect(&TSingleton<NetworkManager>::_instance(), &NetworkManager::signalGetNetworkInfoResult,
                this, &DeviceManager::slotGetNetworkInfoResult, Qt::UniqueConnection);
    slotSearchStartTimeout();
}

void DeviceManager::slotSearchStartTimeout()
{
    if (DVK_Loc_IsSearching()) {
        if (m_searchStartTimer)
            m_searchStartTimer->start();
        return;
    }
    QString address = m_searchLocalIp;
    if (address.isEmpty() && !m_localIpList.isEmpty())
        address = m_localIpList.value(m_localIpIndex).ip;
    m_currentSearchIp = address;
    DVK_Loc_SetSearchLocalIP(address.toLatin1().constData(), "");
    if (m_switchLocalIpTimer && !m_switchLocalIpTimer->isActive())
        m_switchLocalIpTimer->start();
}

void DeviceManager::slotSwitch2NextLocalIPTimeout()
{
    if (!m_searchLocalIp.isEmpty())
        return;
    m_foundAddresses.clear();
    m_localIpIndex = m_localIpList.isEmpty() ? 0 : (m_localIpIndex + 1) % m_localIpList.size();
    DVK_Loc_StopSearch();
    if (m_searchStartTimer)
        m_searchStartTimer->start();
}

void DeviceManager::slotGetNetworkInfoResult(const QVector<TLocalIPInfo> &outIpInfoList)
{
    m_localIpList = outIpInfoList;
    if (m_localIpIndex < 0 || m_localIpIndex >= m_localIpList.size())
        m_localIpIndex = 0;
}

long DeviceManager::sdkSearchIPCCallBack(int, int index, const __NetSDK_IPC_ENTRYV2 *entry,
                                         void *user)
{
    auto *self = static_cast<DeviceManager *>(user);
    if (!self || !entry)
        return -1;
    const int mode = self->m_searchMode;
    if (mode == DEVICE_MODE_TEST_1 || mode == DEVICE_MODE_TEST_2) {
        const QByteArray model = entryText(entry->szModel);
        if (model.contains("NVR") || model.contains("DEC") || model.contains("MDEC") ||
            model.contains("DVS"))
            return -1;
        DVK_Loc_SetProductionTestMode(1, "");
    }
    const __NetSDK_IPC_ENTRYV2 copy = *entry;
    QMetaObject::invokeMethod(self, [self, index, copy] { self->acceptFoundDevice(index, copy); },
                              Qt::QueuedConnection);
    return 0;
}

void DeviceManager::acceptFoundDevice(int index, const __NetSDK_IPC_ENTRYV2 &entry)
{
    const QString address = QString::fromLatin1(entryText(entry.szIp));
    if (!m_foundAddresses.contains(address)) {
        m_foundAddresses.insert(address);
        if (m_switchLocalIpTimer)
            m_switchLocalIpTimer->start();
    }
    emit signalFoundALocDevice(index, entry);
}

void DeviceManager::stopSearchLocDevice()
{
    m_foundAddresses.clear();
    if (m_searchStartTimer)
        m_searchStartTimer->stop();
    if (m_switchLocalIpTimer)
        m_switchLocalIpTimer->stop();
    disconnect(&TSingleton<NetworkManager>::_instance(), &NetworkManager::signalGetNetworkInfoResult,
               this, &DeviceManager::slotGetNetworkInfoResult);
    m_localIpList.clear();
    DVK_Loc_SetSearchCallBack(nullptr, this);
    DVK_Loc_SetSearchStopFlag(1);
    DVK_Loc_StopSearch();
}

Device *DeviceManager::createLocDevice(const __NetSDK_IPC_ENTRYV2 &entry)
{
    auto *device = new LocDevice(this);
    connect(this, &DeviceManager::signalStatusEventCallBack, device,
            &LocDevice::slotStatusEventCallBack);
    connect(this, &DeviceManager::signalAUXResponseCallBack, device,
            &LocDevice::slotAUXResponseCallBack);
    device->setSearchEntry(entry, 3);
    return device;
}

QString DeviceManager::convertMP3File2PCMFile(const QString &path, bool force)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("pcm"), Qt::CaseInsensitive) == 0)
        return path;
    if (suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0)
        return QString();
    const QString pcmPath = info.path() + QLatin1Char('/') + info.baseName() + QLatin1String(".pcm");
    if (force || !QFileInfo::exists(pcmPath))
        MVR_MP3FileToPCMFile(Fundara::unicode2Ansi(path).constData(),
                             Fundara::unicode2Ansi(pcmPath).constData(), 1, 16, 8000);
    return pcmPath;
}

long DeviceManager::funStatusEventCallBack(int64_t handle, int code, const char *text, void *user)
{
    auto *self = static_cast<DeviceManager *>(user);
    if (!self) {
        ModuleSignalManager::log(LogError, "pUser is null,return -1");
        return -1;
    }
    emit self->signalStatusEventCallBack(handle, code, callbackText(text));
    return 0;
}

long DeviceManager::funAUXResponseCallBack(int64_t handle, int code, const char *text, void *user)
{
    auto *self = static_cast<DeviceManager *>(user);
    if (!self) {
        ModuleSignalManager::log(LogError, "pUser is null,return -1");
        return -1;
    }
    emit self->signalAUXResponseCallBack(handle, code, callbackText(text));
    return 0;
}

long DeviceManager::funSdkLogCallBack(int level, const char *text)
{
    const char *line = text ? text : "";
    LogLevels hubLevel = LogDebug;
    switch (level) {
    case 0: qCritical("%s", line); hubLevel = LogImportant; break;
    case 1: qWarning("%s", line); hubLevel = LogError; break;
    case 2: qInfo("%s", line); hubLevel = LogWarning; break;
    case 3: qDebug("%s", line); hubLevel = LogInfo; break;
    case 4: case 5: case 6: case 7: case 8: qDebug("%s", line); hubLevel = LogDebug; break;
    default: break;
    }
    ModuleSignalManager::logOut(QStringLiteral("Server"), hubLevel, QString::fromUtf8(line));
    return 0;
}

int DeviceManager::funReplayDataCallBack(int64_t, int, const char *, int, DKV_REPLAY_FRAME_HEADER *)
{
    return 0;
}

long DeviceManager::funCloudAUXResponseCallBack(unsigned, const void *, unsigned, void *)
{
    return 0;
}

int DeviceManager::funCloudStreamCallBack(const char *, int, const char *, unsigned,
                                          const DKV_CLOUD_FRAME_HEADER *)
{
    return 0;
}

THttpResponse DeviceManager::httpRequest2Cloud(HTTP_REQUEST_TYPE method, SERVER_DOMAIN_TYPE server,
                                               const QString &path, const QString &body,
                                               THttpLoginResponse *login)
{
    if (!m_clientIdSent) {
        m_clientIdSent = true;
        DVK_SetClientId(m_clientId.toUtf8().constData(), m_httpHeader.sdkClientId.toUtf8().constData());
        DVK_SetUpgradeHost(m_httpHeader.upgradeHost.toUtf8().constData());
    }
    THttpResponse result;
    char *answer = nullptr;
    DVK_HttpRequest(int(method), int(server), path.toUtf8().constData(), body.toUtf8().constData(),
                    &answer);
    if (!answer)
        return result;
    if (login) {
        result = onParseRefreshAccessToken(answer, login);
    } else {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray(answer)).object();
        parseCodeAndMsg(object, &result);
        if (result.code == 200)
            result.data = object.value(QLatin1String("data"));
    }
    DVK_FreeBuffer(answer);
    return result;
}

THttpResponse DeviceManager::onParseRefreshAccessToken(const char *answer, THttpLoginResponse *login)
{
    THttpResponse result;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(answer)).object();
    parseCodeAndMsg(object, &result);
    if (result.code != 200)
        return result;
    // the token fields are read from "data" when it is an object, else from the answer
    const QJsonValue data = object.value(QLatin1String("data"));
    const QJsonObject tokens = data.isObject() ? data.toObject() : object;
    auto text = [&tokens](const char *key, QString *field) {
        if (tokens.contains(QLatin1String(key)))
            *field = tokens.value(QLatin1String(key)).toVariant().toString();
    };
    text("user_id", &login->userId);
    text("access_token", &login->accessToken);
    text("refresh_token", &login->refreshToken);
    text("bizDomain", &login->bizDomain);
    text("bizDomainBackup", &login->bizDomainBackup);
    if (tokens.contains(QLatin1String("expires_in")))
        login->expiresIn = tokens.value(QLatin1String("expires_in")).toVariant().toLongLong();
    const int32_t expiry = int32_t(QDateTime::currentSecsSinceEpoch() + login->expiresIn);
    DVK_SetCloudSession(login->accessToken.toUtf8().constData(),
                        login->refreshToken.toUtf8().constData(),
                        login->bizDomain.toUtf8().constData(),
                        login->bizDomainBackup.toUtf8().constData(), "", expiry);
    return result;
}
