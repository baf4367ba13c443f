#include "data_acquision_ctrl.h"

#include "analytics_kit.h"
#include "app_globals.h"
#include "daemon_management.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "download_result_tracker.h"
#include "fundara.h"
#include "local_config.h"
#include "network_fundara.h"
#include "play_result_tracker.h"
#include "properties_node.h"
#include "system_fundara.h"
#include "t_timer.h"
#include "t_timer_manager.h"
#include "usage_clock.h"
#include "vantora_client_function.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QScreen>
#include <QThreadPool>

#include <cstring>
#include <unistd.h>

using sensors_analytics::AnalyticsKit;
using sensors_analytics::PropertiesNode;

namespace {

const QString kStartEvent = QStringLiteral("UCStart");

QString fixedText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

bool isCloudRecordKind(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_CLOUD_IPC || d->eDevKind == DEV_KIND_CLOUD_NVR;
}

// The cloud client asks its worker for a network check, which flushes when the network is
// up. A client without that request gets the flush on a pool thread instead, so that the
// periodic upload never blocks the GUI thread and never stops.
template <typename Client>
auto requestNetworkCheck(Client *client, int) -> decltype(client->requestNetworkCheckForAnalytics(), bool())
{
    client->requestNetworkCheckForAnalytics();
    return true;
}
template <typename Client>
bool requestNetworkCheck(Client *, long)
{
    QThreadPool::globalInstance()->start([] { DataAcquisionCtrl::instance()->flushEvents(); });
    return true;
}

} // namespace

DataAcquisionCtrl *DataAcquisionCtrl::instance()
{
    static DataAcquisionCtrl ctrl;
    return &ctrl;
}

QString DataAcquisionCtrl::applicationDir()
{
    return appRootDir.isEmpty() ? QCoreApplication::applicationDirPath() : appRootDir;
}

QString DataAcquisionCtrl::serverUrlFor(const QString &hostSetting, int testMode)
{
    QString base = hostSetting.trimmed();
    if (base.isEmpty())
        return QString();
    if (!base.contains(QLatin1String("://")))
        base = QStringLiteral("https://") + base;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/sa?project=")
         + (testMode == 0 ? QStringLiteral("production") : QStringLiteral("default"));
}

QString DataAcquisionCtrl::screenModeText(int mode)
{
    QString text;
    if (mode == 2)
        text = QStringLiteral("上下2");
    else if (mode == 3)
        text = QStringLiteral("左右2");
    else
        text = QString::number(mode);
    return text + QStringLiteral("分屏");
}

QString DataAcquisionCtrl::multiplierText(int speed)
{
    const QString number = speed > 0 ? QString::number(speed)
                                     : QStringLiteral("1/") + QString::number(qAbs(speed));
    return number + QStringLiteral("倍数");
}

DataAcquisionCtrl::DataAcquisionCtrl()
    : QObject(nullptr)
    , m_appStartTime(QDateTime::currentDateTime())
    , m_appStartTick(UsageClock::tickCount())
{
    const QString dir = applicationDir();
    m_crashFlagPath = QDir(dir).absoluteFilePath(QStringLiteral("crash_flag"));
    m_crashFlagNativePath = QFile::encodeName(m_crashFlagPath);

    const QString stagingDir = dir + QStringLiteral("/staging_file");
    QDir().mkpath(stagingDir);
    const QString stagingFile = stagingDir + QStringLiteral("/sensors_cached_data.json");

    LocalConfig *config = LocalConfig::instance();
    const int testMode = config ? config->getTestMode() : 0;
    const QString host = config ? config->iniValue(QString::fromLatin1(kCollectorHostKey)).toString()
                                : QString();
    m_serverUrl = serverUrlFor(host, testMode);
    m_distinctId = makeDistinctId();

    AnalyticsKit::init(stagingFile, m_serverUrl, m_distinctId, false, 200);
    if (testMode != 0)
        AnalyticsKit::enableLog(true);
    PropertiesNode super;
    super.setString(QStringLiteral("uc_version"), Fundara::getAppVersion());
    AnalyticsKit::registerSuperProperties(super);

    m_uploadTimer = TTimerManager::createTimer(m_uploadInterval);
    if (m_uploadTimer) {
        m_uploadTimer->start(m_uploadInterval);
        connect(m_uploadTimer, &TTimer::signalTimeout, this,
                &DataAcquisionCtrl::slotUploadEventDataTimeout);
    }

    sendMessage({{QStringLiteral("TestMode"), testMode},
                 {QStringLiteral("ServerURL"), m_serverUrl},
                 {QStringLiteral("DistinctId"), m_distinctId},
                 {QStringLiteral("PatrolCount"), 0},
                 {QStringLiteral("TurnPageCount"), 0}});
}

DataAcquisionCtrl::~DataAcquisionCtrl()
{
    if (m_uploadTimer)
        m_uploadTimer->stop();   // the timer manager owns it
    AnalyticsKit::shutdown();
}

QString DataAcquisionCtrl::makeDistinctId() const
{
    const QStringList macs = NetworkFundara::getEthernetMacAddr();
    const QString mac = macs.isEmpty() ? QStringLiteral("unknown") : macs.first();
    QString drive = qEnvironmentVariable("SystemDrive").section(QLatin1Char(':'), 0, 0);
    if (drive.isEmpty())
        drive = applicationDir().section(QLatin1Char(':'), 0, 0);
    return mac + QLatin1Char('_') + SystemFundara::getHardDiskId(drive);
}

void DataAcquisionCtrl::sendMessage(QJsonObject members)
{
    members.insert(QStringLiteral("type"), QStringLiteral("DataAcquisition"));
    TSingleton<DaemonManagement>::_instance().sendJsonMessage(members);
}

qint64 DataAcquisionCtrl::secondsSinceStart() const
{
    return (UsageClock::tickCount() - m_appStartTick) / 1000;
}

void DataAcquisionCtrl::restartUploadTimer()
{
    if (m_uploadTimer)
        m_uploadTimer->start(-1);
}

void DataAcquisionCtrl::onApplicationStart()
{
    LocalConfig *config = LocalConfig::instance();
    m_firstRun = config && config->getInstallFlag();

    QFile flag(m_crashFlagPath);
    if (flag.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        flag.write("0", 1);
        flag.close();
    }

    sendMessage({{QStringLiteral("LocalLogin"), -1},
                 {QStringLiteral("Version"), Fundara::getAppVersion()},
                 {QStringLiteral("AppStartTime"),
                  m_appStartTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))}});

    if (m_firstRun)
        AnalyticsKit::trackInstallation(QStringLiteral("UCInstall"));

    PropertiesNode p;
    p.setBool(QStringLiteral("$is_first_time"), m_firstRun);
    p.setString(QStringLiteral("$os"), SystemFundara::getSystemName());
    p.setInt(QStringLiteral("os_bits"), SystemFundara::getSystemArchitecture());
    const QString version = SystemFundara::getSystemVer();
    p.setString(QStringLiteral("$os_version"), version.isEmpty() ? QStringLiteral("Unkwon") : version);
    p.setString(QStringLiteral("os_language"), QLocale::system().nativeLanguageName());
    p.setInt(QStringLiteral("core_num"), SystemFundara::getCoreNumber());
    p.setString(QStringLiteral("cpu_info"), SystemFundara::getCoreName());
    p.setInt(QStringLiteral("total_memery_size"), SystemFundara::getTotalMemerySize());
    p.setInt(QStringLiteral("free_memery_size"), SystemFundara::getFreeMemerySize());
    QStringList gpus;
    p.setInt(QStringLiteral("gpu_size"), SystemFundara::getGPUInfo(gpus));
    p.setList(QStringLiteral("gpu_info"), gpus);
    QStringList resolutions;
    int screenCount = 0;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        screenCount = screens.size();
        for (QScreen *screen : screens)
            resolutions << QStringLiteral("%1x%2").arg(screen->geometry().width())
                                                   .arg(screen->geometry().height());
    }
    p.setInt(QStringLiteral("screen_count"), screenCount);
    p.setList(QStringLiteral("screen_resolution"), resolutions);
    p.setInt(QStringLiteral("Render_Type"), renderMode);
    AnalyticsKit::track(kStartEvent, p);
}

void DataAcquisionCtrl::onUserLogin(const LoginReport &report)
{
    m_currentLogin = report;
    sendMessage({{QStringLiteral("LocalLogin"), report.localLogin ? 1 : 0}});

    PropertiesNode super;
    super.setBool(QStringLiteral("is_local_login"), report.localLogin);
    AnalyticsKit::registerSuperProperties(super);

    if (report.success) {
        DVK_ReportLogin();
        if (!report.localLogin) {
            sendMessage({{QStringLiteral("UserName"), report.userName}});
            AnalyticsKit::login(report.userName);
        }
    }

    int method = 0;
    if (m_firstSuccessLogin.success) {
        if (m_firstSuccessLogin.localLogin != m_currentLogin.localLogin)
            method = m_firstSuccessLogin.localLogin ? 1 : 2;
    } else if (m_currentLogin.success) {
        m_firstSuccessLogin = m_currentLogin;
    }

    PropertiesNode p;
    p.setBool(QStringLiteral("is_remember_pwd"), report.rememberPassword);
    p.setBool(QStringLiteral("is_auto_login"), report.autoLogin);
    p.setInt(QStringLiteral("login_time"), report.loginTime);
    p.setBool(QStringLiteral("is_success"), report.success);
    p.setString(QStringLiteral("fail_reason"), report.success ? QString() : report.failReason);
    p.setInt(QStringLiteral("login_method"), method);
    AnalyticsKit::track(QStringLiteral("UCLogin"), p);
}

void DataAcquisionCtrl::onApplicationExit()
{
    PropertiesNode p;
    p.setInt(QStringLiteral("$event_duration"), int(secondsSinceStart()));
    p.setString(QStringLiteral("method"), QStringLiteral("正常退出"));
    p.setInt(QStringLiteral("patrol_count"), int(m_patrolCount));
    p.setInt(QStringLiteral("turn_page_count"), int(m_turnPageCount));
    AnalyticsKit::track(QStringLiteral("UCEnd"), p);
    closeScreenPeriod();
    AnalyticsKit::flush();
    restartUploadTimer();
}

void DataAcquisionCtrl::onCrash(const QString &description)
{
    if (m_crashReported.exchange(true))
        return;
    ::unlink(m_crashFlagNativePath.constData());

    const int duration = int(secondsSinceStart());
    PropertiesNode crashed;
    crashed.setString(QStringLiteral("$app_crashed_reason"), description);
    crashed.setInt(QStringLiteral("$event_duration"), duration);
    crashed.setInt(QStringLiteral("app_used_memery"), SystemFundara::getCurrentProcessMemory());
    crashed.setInt(QStringLiteral("free_memery_size"), SystemFundara::getFreeMemerySize());
    AnalyticsKit::track(QStringLiteral("UCCrashed"), crashed);

    PropertiesNode end;
    end.setInt(QStringLiteral("$event_duration"), duration);
    end.setString(QStringLiteral("method"), QStringLiteral("程序崩溃"));
    end.setInt(QStringLiteral("patrol_count"), int(m_patrolCount));
    end.setInt(QStringLiteral("turn_page_count"), int(m_turnPageCount));
    AnalyticsKit::track(QStringLiteral("UCEnd"), end);

    closeScreenPeriod();
    AnalyticsKit::flush();
    restartUploadTimer();
}

void DataAcquisionCtrl::setScreenMode(int mode)
{
    if (m_screenPeriodStart >= 0)
        closeScreenPeriod();
    m_screenMode = mode;
    m_screenPeriodStart = UsageClock::tickCount();
}

void DataAcquisionCtrl::setPatrolState(bool on)
{
    if (on) {
        ++m_patrolCount;
        sendMessage({{QStringLiteral("PatrolCount"), qint64(m_patrolCount)}});
    }
    if (on != m_patrolOn) {
        if (m_screenPeriodStart >= 0)
            closeScreenPeriod();
        m_patrolOn = on;
    }
}

void DataAcquisionCtrl::closeScreenPeriod()
{
    const qint64 seconds = m_screenPeriodStart >= 0
                         ? (UsageClock::tickCount() - m_screenPeriodStart) / 1000 : 0;
    if (seconds <= 5)
        return;
    PropertiesNode p;
    p.setLong(QStringLiteral("preview_duration"), seconds);
    p.setString(QStringLiteral("screen_mode"), screenModeText(m_screenMode));
    p.setBool(QStringLiteral("is_patrol"), m_patrolOn);
    AnalyticsKit::track(QStringLiteral("UCRealPlayScreenResult"), p);
}

void DataAcquisionCtrl::setReplayMultiplier(int speed)
{
    if (m_replayMultiplier != 0)
        reportMultiplierPeriod();
    m_replayMultiplier = speed;
    if (speed != 0)
        m_multiplierStart = UsageClock::tickCount();
}

void DataAcquisionCtrl::reportMultiplierPeriod()
{
    const qint64 elapsed = UsageClock::tickCount() - m_multiplierStart;
    if (m_multiplierStart < 0 || elapsed < 2000)
        return;
    PropertiesNode p;
    p.setLong(QStringLiteral("playback_duration"), elapsed / 1000);
    p.setString(QStringLiteral("multiplier"), multiplierText(m_replayMultiplier));
    AnalyticsKit::track(QStringLiteral("UCReplayMultiplierResult"), p);
}

void DataAcquisionCtrl::countTurnPage()
{
    ++m_turnPageCount;
    sendMessage({{QStringLiteral("TurnPageCount"), qint64(m_turnPageCount)}});
}

void DataAcquisionCtrl::slotUploadEventDataTimeout()
{
    if (m_uploadTimer)
        m_uploadTimer->stop();
    if (g_clientFunction)
        requestNetworkCheck(g_clientFunction, 0);
    restartUploadTimer();
}

void DataAcquisionCtrl::flushEvents()
{
    AnalyticsKit::flush();
    restartUploadTimer();
}

void DataAcquisionCtrl::addConnectInfo(PropertiesNode &p, const DKV_DEV_INFO *device)
{
    char buffer[2048];
    std::memset(buffer, 0, sizeof buffer);
    const QByteArray id = fixedText(device->szDevKey, sizeof device->szDevKey).toUtf8();
    if (DVK_GetConnectInfo(id.constData(), buffer, int(sizeof buffer)) != 0)
        return;
    buffer[sizeof buffer - 1] = '\0';   // a full buffer still ends
    if (buffer[0] == '\0')
        return;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray(buffer)).object();
    p.setString(QStringLiteral("connect_type"), info.value(QLatin1String("connect_type")).toString());
    p.setString(QStringLiteral("relay_connect_way"),
                info.value(QLatin1String("relay_connect_way")).toString());
}

void DataAcquisionCtrl::reportRealPlayResult(const PlayResultTracker &t, DKV_DEV_INFO *device,
                                             int stream, const QString &failReason)
{
    if (!device)
        return;
    const bool cloud = isCloudRecordKind(device);
    PropertiesNode p;
    p.setInt(QStringLiteral("device_subtype"), device->devSubType);
    p.setString(QStringLiteral("device_type"), QString::number(device->devType));
    p.setString(QStringLiteral("stream_type"), stream == 0 ? QStringLiteral("高清")
                                             : stream == 1 ? QStringLiteral("标清")
                                                           : QStringLiteral("未知"));
    p.setBool(QStringLiteral("is_success"), t.firstFrameTime() > 0);
    p.setString(QStringLiteral("fail_reason"), t.firstFrameTime() < 1 ? failReason : QString());
    p.setInt(QStringLiteral("first_frame_time"), t.firstFrameTime());
    p.setLong(QStringLiteral("preview_duration"), t.duration());
    p.setInt(QStringLiteral("long_time_no_frame_cnt"), t.stallCount());
    p.setInt(QStringLiteral("long_time_frame"), t.longestGap());
    p.setBool(QStringLiteral("is_awake_enter"), t.isAwakeEnter());
    if (cloud)
        addConnectInfo(p, device);
    else
        p.setString(QStringLiteral("connect_type"), QStringLiteral("LOCAL"));
    p.setBool(QStringLiteral("is_local_dev"), !cloud);
    p.setInt(QStringLiteral("support_platform"), device->supportPlatform);
    QString id;
    if (cloud) {
        id = fixedText(device->szDevKey, sizeof device->szDevKey);
    } else {
        id = fixedText(device->szDevId, sizeof device->szDevId);
        if (device->iChannel > 0)
            id += QStringLiteral("-CH-%1").arg(device->iChannel);
    }
    p.setString(QStringLiteral("device_id"), id);
    p.setString(QStringLiteral("screen_mode"), screenModeText(m_screenMode));
    p.setBool(QStringLiteral("is_patrol"), m_patrolOn);
    AnalyticsKit::track(QStringLiteral("UCRealPlayResult"), p);
}

void DataAcquisionCtrl::reportPlaybackResult(const PlayResultTracker &t, const std::string &deviceId,
                                             const QString &failReason, bool isCloud)
{
    const DKV_DEV_INFO *device = findDeviceInfo(deviceId, isCloud);
    if (!device)
        return;
    const bool cloud = isCloudRecordKind(device);
    PropertiesNode p;
    p.setString(QStringLiteral("device_id"), QString::fromStdString(deviceId));
    p.setInt(QStringLiteral("device_subtype"), device->devSubType);
    p.setString(QStringLiteral("device_type"), QString::number(device->devType));
    p.setBool(QStringLiteral("is_success"), t.firstFrameTime() > 0);
    p.setString(QStringLiteral("fail_reason"), t.firstFrameTime() <= 0 ? failReason : QString());
    p.setInt(QStringLiteral("first_frame_time"), t.firstFrameTime());
    p.setLong(QStringLiteral("playback_duration"), t.duration());
    p.setInt(QStringLiteral("long_time_no_frame_cnt"), t.stallCount());
    p.setInt(QStringLiteral("long_time_frame"), t.longestGap());
    p.setBool(QStringLiteral("is_awake_enter"), t.isAwakeEnter());
    p.setString(QStringLiteral("connect_type"), QStringLiteral("unknown"));
    p.setInt(QStringLiteral("is_local_dev"), cloud ? 0 : 1);
    p.setInt(QStringLiteral("support_platform"), device->supportPlatform);
    AnalyticsKit::track(QStringLiteral("UCPlayBackResult"), p);
}

void DataAcquisionCtrl::reportDownloadResult(const DownloadResultTracker &t, const std::string &deviceId,
                                             bool isCloud)
{
    const DKV_DEV_INFO *device = findDeviceInfo(deviceId, isCloud);
    if (!device)
        return;
    const bool cloud = isCloudRecordKind(device);
    const bool success = t.progress() >= 100.0;
    PropertiesNode p;
    p.setString(QStringLiteral("device_id"), QString::fromStdString(deviceId));
    p.setInt(QStringLiteral("device_subtype"), device->devSubType);
    p.setString(QStringLiteral("device_type"), QString::number(device->devType));
    p.setDouble(QStringLiteral("download_progress"), t.progress());
    p.setInt(QStringLiteral("file_size"), t.fileSize());
    p.setInt(QStringLiteral("download_span"), t.span());
    p.setLong(QStringLiteral("download_duration"), t.duration());
    p.setBool(QStringLiteral("is_success"), success);
    p.setString(QStringLiteral("fail_reason"), success ? QString() : t.failReason());
    p.setInt(QStringLiteral("is_local_dev"), cloud ? 0 : 1);
    p.setInt(QStringLiteral("support_platform"), device->supportPlatform);
    AnalyticsKit::track(QStringLiteral("UCRecordDownloadResult"), p);
}
