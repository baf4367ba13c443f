#include "vantora_client_function.h"
#include "app_globals.h"
#include "websocket_client.h"

#include "dev_cmd_helper.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "fundara.h"
#include "frame_buffer.h"
#include "local_config.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "movira.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "t_local_ip_info.h"
#include "vantora_event.h"
#include "t_timer.h"
#include "t_timer_manager.h"

#include <QWidget>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QOperatingSystemVersion>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <cstring>

VantoraClientFunction *g_clientFunction = nullptr;

ClientPartHooks &clientPartHooks()
{
    static ClientPartHooks hooks;
    return hooks;
}

namespace {

// Callback threads read the two pointers while the GUI thread sets and clears them.
VantoraClientFunction *currentClient() { return __atomic_load_n(&g_clientFunction, __ATOMIC_ACQUIRE); }
void setCurrentClient(VantoraClientFunction *c) { __atomic_store_n(&g_clientFunction, c, __ATOMIC_RELEASE); }
QObject *currentMainWindow()
{
    return mainWindowWidget();
}

// Records of status events 23 and 79 are binary and this long.
constexpr int kEventRecordSize = 168;

QMutex s_osReleaseMutex;
QString s_osReleasePath = QStringLiteral("/etc/os-release");

void copyField(char *dst, size_t width, const QByteArray &text)
{
    copyText(dst, width, text);
}
template <size_t N> void copyField(char (&dst)[N], const QString &text) { copyField(dst, N, text.toUtf8()); }

char *textCopy(const char *text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

QString uuidText()
{
    QString id = QUuid::createUuid().toString();
    id.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return id;
}

// The three environments' hosts: settings of vantora.ini, empty when no cloud is set up.
QString hostSetting(const char *what)
{
    LocalConfig *config = LocalConfig::instance();
    if (!config)
        return QString();
    const int mode = config->getTestMode();
    const char *env = mode == 2 ? "Development" : mode == 1 ? "Test" : "Production";
    return config->iniValue(QStringLiteral("CLOUD_HOST/%1%2").arg(QLatin1String(env), QLatin1String(what)))
        .toString();
}

void moviraLogCallBack(int level, const char *text)
{
    funClientLogCallBack(level, text);
}

const char *languageText(int item)
{
    switch (item) {
    case 0: return "zh_CN";
    case 1: return "en";
    case 2: return "tr_TR";
    case 3: return "ru_RU";
    default: return "";
    }
}

} // namespace

VantoraClientFunction::VantoraClientFunction(QWidget *receiver) : QObject(nullptr), m_receiver(receiver)
{
    qRegisterMetaType<LoginMethod>("LoginMethod");
    qRegisterMetaType<TLocalIPInfo>("TLocalIPInfo");
    qRegisterMetaType<TUpgradeInfo>("TUpgradeInfo");
    qRegisterMetaType<FrameBufferPtr>("FrameBufferPtr");
    qRegisterMetaType<TNVR_ChannelInfo>("TNVR_ChannelInfo");
    qRegisterMetaType<ScanQRCodeStatus>("ScanQRCodeStatus");
    qRegisterMetaType<QVector<TLocalIPInfo>>("QVector<TLocalIPInfo>");
    qRegisterMetaType<QList<TNVR_ChannelInfo>>("QList<TNVR_ChannelInfo>");
    qRegisterMetaType<T4GComboInfo>("T4GComboInfo");

    const ClientPartHooks &parts = clientPartHooks();
    m_videoManagement = parts.makeVideoManagement ? parts.makeVideoManagement() : nullptr;
    m_devInfoManager = new DevInfoManager;
    m_devCmdHelper = new DevCmdHelper;
    m_recordScheduleManager = parts.makeRecordScheduleManager ? parts.makeRecordScheduleManager() : nullptr;
    m_webSocketClient = new WebSocketClient;
    connect(m_webSocketClient, &WebSocketClient::signalGetNVRChannelNameResult, this,
            &VantoraClientFunction::signalGetNVRChannelNameResult);
    connect(m_webSocketClient, &WebSocketClient::signalModifyNVRChannelNameResult, this,
            &VantoraClientFunction::signalModifyNVRChannelNameResult);
    m_listRefreshTimer = TTimerManager::createTimer(1);
    m_lowPowerTimer = TTimerManager::createTimer(1);
    m_networkStatusTimer = TTimerManager::createTimer(1);
    if (m_listRefreshTimer)
        // direct: the flag is raised on the timer's own thread
        connect(m_listRefreshTimer, &TTimer::signalTimeout, this,
                [this](int) { m_listRefreshRequested = true; }, Qt::DirectConnection);
    if (m_lowPowerTimer)
        connect(m_lowPowerTimer, &TTimer::signalTimeout, this,
                &VantoraClientFunction::slotRefreshLowPowerStatusTimeout);
    if (m_networkStatusTimer)
        connect(m_networkStatusTimer, &TTimer::signalTimeout, this,
                &VantoraClientFunction::slotUpdateNetworkStatusTimeout);

    if (!currentClient())
        setCurrentClient(this);
    initSdk();
}

VantoraClientFunction::~VantoraClientFunction()
{
    m_stop = 1;
    // No callback may run once the services it reaches are gone: unregistering waits
    // for running ones, then the worker is waited for (it writes the queued rows out).
    unregisterSdkCallbacks();
    while (m_running.load())
        QThread::msleep(10);
    // after the worker, which restarts the list timer: no timer outlives its client
    for (TTimer *t : {m_listRefreshTimer, m_lowPowerTimer, m_networkStatusTimer})
        TTimerManager::releaseTimer(t);
    m_listRefreshTimer = m_lowPowerTimer = m_networkStatusTimer = nullptr;
    if (m_webSocketClient) {
        m_webSocketClient->close();
        delete m_webSocketClient;
        m_webSocketClient = nullptr;
    }
    if (currentClient() == this)
        setCurrentClient(nullptr);

    const ClientPartHooks &parts = clientPartHooks();
    if (m_videoManagement && parts.dropVideoManagement)
        parts.dropVideoManagement(m_videoManagement);
    m_videoManagement = nullptr;
    if (m_recordScheduleManager && parts.dropRecordScheduleManager)
        parts.dropRecordScheduleManager(m_recordScheduleManager);
    m_recordScheduleManager = nullptr;
    delete m_devInfoManager;
    m_devInfoManager = nullptr;
    delete m_devCmdHelper;
    m_devCmdHelper = nullptr;

    DVK_SetLogCallBack(nullptr, -1);
    MVR_SetLogCallBack(nullptr, -1);
    DVK_Cleanup();
    MVR_Cleanup();
    SocketLogManager::instance()->stop();
    qDebug("end VantoraClientFunction::~VantoraClientFunction()");
}

void VantoraClientFunction::initSdk()
{
    DVK_Cleanup();
    m_userId.clear();
    LocalConfig *config = LocalConfig::instance();
    const int level = config ? config->getLogLevel() : 0;
    setLogLevelMask(level);
    DVK_SetLogCallBack(funClientLogCallBack, level);
    MVR_SetLogCallBack(moviraLogCallBack, level);
    initClientHeader();
    DVK_Init();
    DVK_SetHttpHeader(&m_header, "", "");
    const QByteArray upgradeHost = hostSetting("Upgrade").toUtf8();
    DVK_SetUpgradeHost(upgradeHost.constData());
    DVK_Loc_SetTestSearchEx(0);
    DVK_Loc_SetSearchCallBack(funClientSearchCallBack, this);
    DVK_SetStatusEventCallBack(funClientStatusEventCallBack, m_receiver);
    DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, m_receiver);
    DVK_SetCloudAUXResponseCallBack(funClientCloudAUXResponseCallBack);
    DVK_SetCloudStreamCallBack(clientPartHooks().cloudStreamData);
    MVR_Init();
    m_stop = 0;
    // running is set before the task is queued, so a destructor that comes before the
    // pool starts it still waits for it
    m_running = true;
    QThreadPool::globalInstance()->start([this] { workerLoop(); });
    if (m_networkStatusTimer)
        m_networkStatusTimer->start(1000);
}

void VantoraClientFunction::unregisterSdkCallbacks()
{
    DVK_Loc_SetSearchCallBack(nullptr, nullptr);
    DVK_SetStatusEventCallBack(nullptr, nullptr);
    DVK_SetAUXResponseCallBack(nullptr, nullptr);
    DVK_SetCloudAUXResponseCallBack(nullptr);
    DVK_SetCloudStreamCallBack(nullptr);
}

QObject *VantoraClientFunction::mainWindow()
{
    return currentMainWindow();
}

void VantoraClientFunction::setOsReleasePath(const QString &path)
{
    QMutexLocker lock(&s_osReleaseMutex);
    s_osReleasePath = path;
}

bool VantoraClientFunction::queryOsInfo(QString &name, QString &version)
{
    name.clear();
    version.clear();
    QString path;
    {
        QMutexLocker lock(&s_osReleaseMutex);
        path = s_osReleasePath;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString versionId, versionText;
    // a few KiB at most; anything longer is not an os-release file
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &raw : lines) {
        const int eq = raw.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = raw.left(eq).trimmed();
        QString value = QString::fromUtf8(raw.mid(eq + 1).trimmed());
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\''))
            && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        if (key == "NAME")
            name = value;
        else if (key == "VERSION_ID")
            versionId = value;
        else if (key == "VERSION")
            versionText = value;
    }
    if (name.isEmpty())
        return false;
    version = versionId.isEmpty() ? versionText : versionId;
    return true;
}

void VantoraClientFunction::initClientHeader()
{
    std::memset(&m_header, 0, sizeof m_header);
    copyField(m_header.szPlatform, QStringLiteral("win"));   // a value the cloud reads
    int language = -1;
    if (LocalConfig *config = LocalConfig::instance())
        if (config->getLanguage(&language) != 0)
            language = -1;
    copyText(m_header.szLanguage, languageText(language));

    QString osName, osVersion;
    if (!queryOsInfo(osName, osVersion)) {
        const QOperatingSystemVersion os = QOperatingSystemVersion::current();
        osName = os.name();
        if (os.majorVersion() >= 0)
            osVersion = QStringLiteral("%1-%2-%3").arg(os.majorVersion()).arg(qMax(0, os.minorVersion()))
                            .arg(qMax(0, os.microVersion()));
    }
    if (osName.isEmpty())
        osName = QStringLiteral("Windows");
    if (osVersion.isEmpty())
        osVersion = QStringLiteral("none");
    copyField(m_header.szOsName, osName);
    copyField(m_header.szOsVersion, osVersion);

    const QStringList parts = Fundara::getAppVersion().split(QLatin1Char('_'));
    copyField(m_header.szAppName, QStringLiteral("vantora-pc-") + parts.value(0));
    copyField(m_header.szAppVersion, parts.value(1));

    if (m_clientId.isEmpty()) {
        char stored[256] = {};
        cms_db_loadViotTokenInfo(nullptr, stored, 0, sizeof stored);
        m_clientId = QString::fromUtf8(stored);
    }
    if (m_clientId.isEmpty()) {
        m_clientId = uuidText();
        const QByteArray id = m_clientId.toUtf8();
        if (cms_db_saveViotClientId(id.constData()) != 0)
            logPrintf(1, "the client id could not be stored: %s", cms_db_lastError().c_str());
    }
    copyField(m_header.szClientId, m_clientId);
    if (m_runId.isEmpty())
        m_runId = uuidText();

    copyField(m_header.szUserCenterHost, hostSetting("UserCenter"));
    copyField(m_header.szUserCenterBackup, hostSetting("UserCenterBackup"));

    std::string json;
    if (cms_db_loadJsonData(authDomainKey(), json) == 0 && !json.empty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
        if (doc.isObject() && doc.object().contains(QStringLiteral("token")))
            m_devCloudToken = doc.object().value(QStringLiteral("token")).toString();
    }
}

std::string VantoraClientFunction::authDomainKey() const
{
    std::string key(m_header.szUserCenterHost,
                    fieldLength(m_header.szUserCenterHost, sizeof m_header.szUserCenterHost));
    for (char &c : key)
        if (c == '.')
            c = '_';
    return key;
}

void VantoraClientFunction::requestCheckUpgradeVersion()
{
    m_upgradeCheckRequested = true;
}

// ---- SDK callbacks ------------------------------------------------------------------

long funClientLogCallBack(int level, const char *text)
{
    logPrintf(level, "%s", text ? text : "");
    return 0;
}

long funClientSearchCallBack(int, int devIdx, const __NetSDK_IPC_ENTRYV2 *, void *)
{
    if (!currentClient())
        return -1;
    emit ModuleSignalCtrl::instance()->signalSDKSearchDeviceCallback(devIdx);
    return 0;
}

long funClientStatusEventCallBack(int64_t handle, int event, const char *data, void *user)
{
    if (!currentClient())
        return -1;
    // The playback side's status forwarder takes (handle, event, data) here.
    if (auto forward = clientPartHooks().deviceEvent)
        forward(handle, event, data);
    QObject *window = currentMainWindow();
    if (!window)
        return 0;
    auto *info = new TDevResponseInfo;
    info->loginHandle = handle;
    info->code = event;
    if (data && (event == 23 || event == 79)) {
        // the SDK hands these whole (it drops a shorter one)
        info->data = new char[kEventRecordSize];
        std::memcpy(info->data, data, kEventRecordSize);
        info->dataLength = kEventRecordSize;
    } else {
        info->data = textCopy(data);
    }
    info->userWord = reinterpret_cast<uintptr_t>(user);
    QCoreApplication::postEvent(window, new VantoraEvent(EVT_DEVICE_STATUS, reinterpret_cast<qint64>(info), 0));
    return 0;
}

long funClientAUXResponseCallBack(int64_t handle, int answerWord, const char *xml, void *user)
{
    if (!currentClient())
        return -1;
    // The playback side's LAN-response forwarder takes (handle, word, text) here.
    if (auto forward = clientPartHooks().lanResponse)
        forward(handle, answerWord, xml);
    QObject *window = currentMainWindow();
    if (!window)
        return 0;
    auto *info = new TDevResponseInfo;
    info->loginHandle = handle;
    info->code = answerWord;
    info->data = textCopy(xml);
    info->userWord = reinterpret_cast<uintptr_t>(user);
    QCoreApplication::postEvent(window, new VantoraEvent(EVT_LAN_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
    return 0;
}

long funClientCloudAUXResponseCallBack(unsigned type, const void *data, unsigned length, void *)
{
    VantoraClientFunction *client = currentClient();
    if (!client || client->isStopping())
        return -1;
    switch (type) {
    case 8217: case 8218: case 8227: case 8229: case 8235: case 8236: case 8237: case 8249:
    case 3500:
        // handed to the playback side's cloud-message forwarder here
        if (auto forward = clientPartHooks().cloudMessage)
            forward(int(type), data, int(length));
        break;
    case 501: case 525: case 2550: case 2555:
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(
            -1, int(type),
            data ? QByteArray(static_cast<const char *>(data), int(length)) : QByteArray());
        break;
    default:
        break;
    }
    QObject *window = currentMainWindow();
    if (!window)
        return 0;
    auto *info = new TCloudResponseInfo;
    info->type = int32_t(type);
    if (data) {
        info->data = new char[size_t(length) + 1];
        std::memcpy(info->data, data, length);
        info->data[length] = '\0';
        info->length = uint32_t(length);
    }
    if (type == DVK_CLOUD_MSG_STREAM_HEADER)
        if (VantoraClientFunction *c = currentClient())
            if (VideoManagement *vm = c->getVideoManagement())
                if (auto header = clientPartHooks().cloudStreamHeader)
                    header(vm, data, int(length));
    QCoreApplication::postEvent(window, new VantoraEvent(EVT_CLOUD_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
    return 0;
}
