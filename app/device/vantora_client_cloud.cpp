// The cloud requests of the client: sign-in, user info, logout, QR-code login, upgrade
// offers, data plans, the account's device lists and the network check. Every request
// goes through the device SDK's HTTP call; tokens and passwords never reach a log line.

#include "vantora_client_function.h"
#include "app_globals.h"
#include "websocket_client.h"

#include "dev_info_manager.h"
#include "devkora.h"
#include "local_config.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "stavel.h"
#include "system_fundara.h"
#include "t_timer.h"
#include "vantora_event.h"

#include <QWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <cstring>

std::atomic<int> g_engineerStatus{0};

namespace {

constexpr int kNoCodeOrMsg = -200;

QMutex s_pingMutex;
QString s_pingProgram = QStringLiteral("ping");

QByteArray enc(const QString &value)
{
    // UTF-8, RFC 3986 unreserved characters kept
    return QUrl::toPercentEncoding(value);
}

// One request: the SDK's status when no reply came, else 0 with the reply as a JSON
// object (an unparsable reply counts as an empty one).
int call(int method, int server, const char *path, const QByteArray &params, QJsonObject *out)
{
    char *reply = nullptr;
    const int rc = DVK_HttpRequest(method, server, path, params.constData(), &reply);
    if (!reply)
        return rc != 0 ? rc : DVK_ERR_FAILED;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reply));
    *out = doc.isObject() ? doc.object() : QJsonObject();
    DVK_FreeBuffer(reply);
    return 0;
}

// The code of a reply holding "code" and "msg", else -200; msg receives "msg".
int replyCode(const QJsonObject &o, QString *msg)
{
    if (!o.contains(QLatin1String("code")) || !o.contains(QLatin1String("msg")))
        return kNoCodeOrMsg;
    if (msg)
        *msg = o.value(QLatin1String("msg")).toString();
    return o.value(QLatin1String("code")).toVariant().toInt();
}

// request + common reply handling: 200, the server's code, -200 or the SDK status
int common(int method, int server, const char *path, const QByteArray &params, QJsonObject *o,
           QString *msg)
{
    const int rc = call(method, server, path, params, o);
    if (rc != 0)
        return rc;
    return replyCode(*o, msg);
}

QString hostSetting(const QString &key)
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->iniValue(key).toString() : QString();
}

// The host part of a host setting that may carry a scheme and port.
QString hostName(const QString &setting)
{
    if (setting.contains(QLatin1String("://")))
        return QUrl(setting).host();
    QString h = setting;
    if (h.startsWith(QLatin1Char('['))) {
        const int end = h.indexOf(QLatin1Char(']'));
        return end > 0 ? h.mid(1, end - 1) : h;
    }
    if (h.count(QLatin1Char(':')) == 1)
        h = h.left(h.indexOf(QLatin1Char(':')));
    return h;
}

// The host the network status checks: its own setting, by default the production
// user-centre host.
QString defaultCheckHost()
{
    const QString own = hostSetting(QStringLiteral("CLOUD_HOST/NetworkCheckHost"));
    return hostName(own.isEmpty() ? hostSetting(QStringLiteral("CLOUD_HOST/ProductionUserCenter")) : own);
}

} // namespace

// ---- state ----------------------------------------------------------------------------

QString VantoraClientFunction::accessToken() const
{
    QMutexLocker l(&m_queueMutex);
    return m_accessToken;
}

QString VantoraClientFunction::refreshToken() const
{
    QMutexLocker l(&m_queueMutex);
    return m_refreshToken;
}

QString VantoraClientFunction::userId() const
{
    QMutexLocker l(&m_queueMutex);
    return m_userId;
}

QString VantoraClientFunction::businessIp() const
{
    QMutexLocker l(&m_queueMutex);
    return m_businessIp;
}

QString VantoraClientFunction::businessDomain() const
{
    QMutexLocker l(&m_queueMutex);
    return m_businessDomain;
}

void VantoraClientFunction::postToMainWindow(int type, QJsonArray *array, int value)
{
    QObject *window = mainWindowWidget();
    if (!window) {
        delete array;   // no window yet: the next refresh brings the list again
        return;
    }
    QCoreApplication::postEvent(window, new VantoraEvent(type, reinterpret_cast<qint64>(array), value));
}

void VantoraClientFunction::handOnCloudMessage(unsigned type, const QByteArray &json)
{
    funClientCloudAUXResponseCallBack(type, json.constData(), unsigned(json.size() + 1), nullptr);
}

// ---- user centre ----------------------------------------------------------------------

int VantoraClientFunction::requestToken(int grantType, const QString &user, const QString &secret,
                                        QString *msg)
{
    m_grantType = grantType;
    QByteArray body;
    if (grantType == LOGIN_METHOD_PASSWORD) {
        char encoded[1024];
        std::memset(encoded, 0, sizeof encoded);
        QByteArray password = secret.toUtf8();
        const int rc = DVK_EncryptPassword(password.constData(), encoded);
        password.fill('\0');
        if (rc != 0) {
            std::memset(encoded, 0, sizeof encoded);
            return rc;
        }
        body = "grant_type=vantora_password&username=" + enc(user) + "&password="
               + enc(QString::fromUtf8(encoded));
        std::memset(encoded, 0, sizeof encoded);
    } else if (grantType == LOGIN_METHOD_QRCODE_ENCRYPT) {
        body = "grant_type=vantora_encrypt&encrypt=" + enc(secret);
    } else if (grantType == LOGIN_METHOD_REFRESH_TOKEN) {
        // a saved token of an earlier run is given; this run's own token otherwise
        body = "grant_type=vantora_refresh_token&refresh_token="
               + enc(secret.isEmpty() ? refreshToken() : secret);
    }
    char *reply = nullptr;
    const int rc = DVK_HttpRequest(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER,
                                   "/vantora-member-auth/oauth/token", body.constData(), &reply);
    body.fill('\0');
    if (!reply)
        return rc != 0 ? rc : DVK_ERR_FAILED;
    const int result = parseTokenResponse(reply, msg);
    std::memset(reply, 0, std::strlen(reply));
    DVK_FreeBuffer(reply);
    return result;
}

int VantoraClientFunction::parseTokenResponse(const char *reply, QString *msg)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reply ? reply : ""));
    const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
    const int code = replyCode(o, msg);
    if (code != 200)
        return code;
    const qint64 expiresIn = o.value(QLatin1String("expires_in")).toVariant().toLongLong();
    QByteArray access, refresh, domain, backup;
    {
        QMutexLocker l(&m_queueMutex);
        if (o.contains(QLatin1String("user_id")))
            m_userId = o.value(QLatin1String("user_id")).toVariant().toString();
        m_accessToken = o.value(QLatin1String("access_token")).toString();
        m_refreshToken = o.value(QLatin1String("refresh_token")).toString();
        auto take = [&](const char *key, QString &field) {
            if (o.contains(QLatin1String(key)))
                field = o.value(QLatin1String(key)).toString();
        };
        take("bizDomain", m_businessDomain);
        take("bizDomainBackup", m_backupBusinessDomain);
        take("bizIp", m_businessIp);
        take("bizIpBackup", m_backupBusinessIp);
        access = m_accessToken.toUtf8();
        refresh = m_refreshToken.toUtf8();
        domain = m_businessDomain.toUtf8();
        backup = m_backupBusinessDomain.toUtf8();
    }
    // 64-bit seconds: a 32-bit sum overflows in 2038
    const int64_t expiry = QDateTime::currentSecsSinceEpoch() + expiresIn;
    const int result = DVK_SetCloudSession(access.constData(), refresh.constData(), domain.constData(),
                                           backup.constData(), "", expiry);
    DVK_SetClientId(m_runId.toUtf8().constData(), m_devCloudToken.toUtf8().constData());
    const int candidate = int(qBound<qint64>(1, expiresIn - 60, INT_MAX));
    int current = m_listRefreshPeriod.load();
    while (candidate < current && !m_listRefreshPeriod.compare_exchange_weak(current, candidate)) {
    }

    if (m_grantType == LOGIN_METHOD_REFRESH_TOKEN) {
        std::string json;
        if (cms_db_loadJsonData("SystemConfig", json) == 0 && !json.empty()) {
            const QJsonDocument stored = QJsonDocument::fromJson(QByteArray::fromStdString(json));
            QJsonObject root = stored.object();
            QJsonObject login = root.value(QLatin1String("LoginConfig")).toObject();
            QJsonObject scan = login.value(QLatin1String("ScanCodeUser")).toObject();
            if (stored.isObject() && !login.isEmpty() && !scan.isEmpty()) {
                scan[QLatin1String("AccessToken")] = QString::fromUtf8(access);
                scan[QLatin1String("refreshToken")] = QString::fromUtf8(refresh);
                login[QLatin1String("ScanCodeUser")] = scan;
                root[QLatin1String("LoginConfig")] = login;
                // the database seals the token values at rest
                if (cms_db_saveJsonData("SystemConfig", QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString()) != 0)
                    logPrintf(1, "SystemConfig could not be stored with the new tokens (AccessToken ***)");
            }
        }
    }
    access.fill('\0');
    refresh.fill('\0');
    return result;
}

int VantoraClientFunction::getUserInfo(const QString &user, QString *msg)
{
    QJsonObject o;
    const int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, "/vantora-client/user/info",
                            "refreshServer=1", &o, msg);
    if (code != 200)
        return code;
    const QJsonObject data = o.value(QLatin1String("data")).toObject();
    if (user.isEmpty())
        emit signalScanCodeLoginedUserName(data.value(QLatin1String("userName")).toString(), accessToken(),
                                           refreshToken());
    const int result = DVK_SetUserInfo(QJsonDocument(data).toJson(QJsonDocument::Compact).constData());
    const QJsonObject engineer = data.value(QLatin1String("engineer")).toObject();
    int status = engineer.value(QLatin1String("identity")).toVariant().toInt();
    if (status == 1)
        status = engineer.value(QLatin1String("engineerStatus")).toVariant().toInt();
    g_engineerStatus = status;
    return result;
}

int VantoraClientFunction::cloudLogout(QString *msg)
{
    QJsonObject body;
    const int grant = m_grantType.load();
    if (grant != LOGIN_METHOD_QRCODE_ENCRYPT && grant != LOGIN_METHOD_REFRESH_TOKEN)
        body[QLatin1String("refreshToken")] = refreshToken();
    QJsonObject o;
    const int code = common(HTTP_REQUEST_POST, SERVER_DOMAIN_USER_CENTER, "/vantora-member-auth/logout",
                            QJsonDocument(body).toJson(QJsonDocument::Compact), &o, msg);
    {
        QMutexLocker l(&m_queueMutex);
        m_accessToken.clear();
        m_refreshToken.clear();
        m_businessDomain.clear();
        m_backupBusinessDomain.clear();
        m_businessIp.clear();
        m_backupBusinessIp.clear();
    }
    m_listRefreshRequested = false;
    if (m_listRefreshTimer)
        m_listRefreshTimer->stop();
    if (m_lowPowerTimer)
        m_lowPowerTimer->stop();
    // no push of the signed-out account is acted on: the channel closes with a logout
    // (on its own GUI thread when signing out runs elsewhere)
    if (m_webSocketClient) {
        if (QThread::currentThread() == m_webSocketClient->thread())
            m_webSocketClient->close();
        else
            QMetaObject::invokeMethod(m_webSocketClient, [c = m_webSocketClient] { c->close(); },
                                      Qt::QueuedConnection);
    }
    return code == 200 ? 0 : code;
}

void VantoraClientFunction::getLoginQRCode()
{
    QJsonObject o;
    QString msg, fixedCode, token;
    int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, "/vantora-client/scan/login/qr_code", "",
                      &o, &msg);
    if (code == 200) {
        const QJsonObject data = o.value(QLatin1String("data")).toObject();
        fixedCode = data.value(QLatin1String("fixedCode")).toString();
        token = data.value(QLatin1String("token")).toString();
        code = 0;
    }
    emit signalGetLoginQRCodeResult(code, msg, fixedCode, token);
}

void VantoraClientFunction::checkScanQRCode(const QString &token)
{
    QJsonObject o;
    QString msg, encrypt;
    ScanQRCodeStatus status = SCAN_QRCODE_NOT_SCANNED;
    // the token stays in the query as the user centre takes it (HTTPS only; the SDK's
    // log lines drop the query)
    int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER,
                      "/vantora-client/scan/login/authorization/status", "token=" + enc(token), &o, &msg);
    if (code == 200) {
        const QJsonObject data = o.value(QLatin1String("data")).toObject();
        status = ScanQRCodeStatus(data.value(QLatin1String("status")).toVariant().toInt());
        encrypt = data.value(QLatin1String("encrypt")).toString();
        code = 0;
    }
    emit signalCheckScanQRCodeResult(code, msg, status, encrypt);
}

void VantoraClientFunction::checkUpgradeVersion()
{
    const QString ver = SystemFundara::getSystemVer();
    const int osVersionCode = ver.isEmpty() ? 0 : ver.split(QLatin1Char('.')).value(0).toInt();
    QJsonObject o;
    QString msg;
    TUpgradeInfo info;
    int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_UPGRADE, "/vantora-upgrade/app/upgrade/get/version",
                      QStringLiteral("appVersionCode=%1&osVersionCode=%2").arg(appVersionCode()).arg(osVersionCode).toUtf8(),
                      &o, &msg);
    if (code == 200) {
        const QJsonObject d = o.value(QLatin1String("data")).toObject();
        if (!d.isEmpty()) {
            info.version = d.value(QLatin1String("version")).toString();
            info.versionCode = d.value(QLatin1String("versionCode")).toVariant().toInt();
            info.isForceUpgrade = d.value(QLatin1String("isForceUpgrade")).toVariant().toBool();
            info.upgradeStrategy = d.value(QLatin1String("upgradeStrategy")).toVariant().toInt();
            info.releaseNotes = d.value(QLatin1String("releaseNotes")).toString();
            info.fileSize = d.value(QLatin1String("fileSize")).toVariant().toDouble();
            info.fileMd5 = d.value(QLatin1String("fileMd5")).toString();
            info.downloadUrl = d.value(QLatin1String("downloadUrl")).toString();
        }
        code = 0;
    }
    emit signalCheckUpgradeVersionResult(code, msg, info);
}

void VantoraClientFunction::getPurchaseGuidanceQRCode(const QString &devSN)
{
    QJsonObject o;
    QString msg, content;
    int duration = 1;
    int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/vantora-mall/iot/pc/commodity/purchase/qr_code",
                      "deviceSn=" + enc(devSN), &o, &msg);
    if (code == 200) {
        const QJsonObject d = o.value(QLatin1String("data")).toObject();
        // minutes; an answer without it means one minute
        duration = d.value(QLatin1String("effectiveDuration")).toVariant().toInt();
        if (!d.contains(QLatin1String("effectiveDuration")))
            duration = 1;
        content = d.value(QLatin1String("content")).toString();
        code = 0;
    }
    emit signalGetPurchaseGuidanceQRCodeResult(code, msg, content, duration);
}

void VantoraClientFunction::get4GComboInfo(const QString &devSN)
{
    QJsonObject o;
    QString msg;
    const int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/vantora-mall/device/va_service",
                            "type=4g&devSn=" + enc(devSN), &o, &msg);
    if (code != 200)
        return;   // the caller keeps its default
    const QJsonObject s = o.value(QLatin1String("data")).toObject().value(QLatin1String("vaService")).toObject();
    T4GComboInfo info;
    info.comboType = s.value(QLatin1String("comboType")).toVariant().toInt();
    info.remind = s.value(QLatin1String("remind")).toVariant().toInt();
    info.isTstCard = s.value(QLatin1String("isTstCard")).toVariant().toInt();
    info.isLifeFree = s.value(QLatin1String("isLifeFree")).toBool(false);
    emit signalGet4GComboInfoResult(devSN, info);
}

int VantoraClientFunction::connectPushServer(QString *msg)
{
    if (!m_webSocketClient)
        return -1;
    QJsonObject o;
    QString local;
    QString *m = msg ? msg : &local;
    const int rc = call(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS,
                        "/vantora-netty-manager/netty/manager/get/available/netty/server", "", &o);
    if (rc != 0)
        return rc;
    if (!o.value(QLatin1String("data")).isObject())
        return -200;
    const int code = o.value(QLatin1String("code")).toVariant().toInt();
    *m = o.value(QLatin1String("msg")).toString();
    if (code != 200)
        return code;
    const QJsonObject d = o.value(QLatin1String("data")).toObject();
    bool numeric = false;
    const unsigned port = d.value(QLatin1String("port")).toString().toUInt(&numeric);
    m_webSocketClient->Open(d.value(QLatin1String("ip")).toString(), numeric ? port : 0,
                            d.value(QLatin1String("token")).toString(), &m_header);
    return 200;
}

int VantoraClientFunction::checkForcedUpgrade(QString *msg)
{
    QJsonObject o;
    const int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, "/vantora-resource/version/upgrade/check",
                            "", &o, msg);
    if (code != 200)
        return code;
    const QJsonObject d = o.value(QLatin1String("data")).toObject();
    if (d.value(QLatin1String("forceUpgrade")).toVariant().toInt() != 1)
        return 0;
    const QString url = d.value(QLatin1String("downloadUrl")).toString();
    const QUrl parsed(url);
    // only an https address becomes a link, escaped for the rich text it goes into
    if (msg && !url.isEmpty() && parsed.isValid() && parsed.scheme() == QLatin1String("https")
        && !parsed.host().isEmpty())
        *msg = tr("The version has stopped maintenance. Please go to <a href=%1>the official website</a> to download the latest version")
                   .arg(QLatin1Char('"') + url.toHtmlEscaped() + QLatin1Char('"'));
    return -228;
}

// ---- sign-in and device lists ---------------------------------------------------------

int VantoraClientFunction::cloudLogin(int grantType, const QString &user, const QString &secret, QString *msg)
{
    QString local;
    QString *m = msg ? msg : &local;
    if (!accessToken().isEmpty()) {
        m->clear();
        cloudLogout(m);
    }
    m->clear();
    int rc = requestToken(grantType, user, secret, m);
    if (rc != 0)
        return rc;
    m->clear();
    rc = getUserInfo(user, m);
    if (rc != 0)
        return rc;
    m->clear();
    getCloudGroupList(m);
    rc = getCloudDeviceList(m);
    if (rc != 0)
        return rc;
    if (m_listRefreshTimer)
        m_listRefreshTimer->start(m_listRefreshPeriod.load() * 1000);
    if (m_lowPowerTimer)
        m_lowPowerTimer->start(3000);
    return 0;
}

int VantoraClientFunction::getCloudDeviceList(QString *msg)
{
    QString local;
    QString *m = msg ? msg : &local;
    int page = 1, pages = -1;
    int result = 0;
    bool allPages = true;
    QJsonArray collected;
    for (;;) {
        QJsonObject o;
        const int rc = call(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/vantora-member-device/device/list",
                            QStringLiteral("current=%1&size=100").arg(page).toUtf8(), &o);
        if (rc != 0) {
            result = rc;
            allPages = false;
            break;
        }
        const int code = replyCode(o, m);
        if (code == kNoCodeOrMsg) {
            if (m_listRefreshRequested)
                emit signalUpdateDevListResult(kNoCodeOrMsg, *m);
            return kNoCodeOrMsg;
        }
        if (code == 200) {
            const QJsonObject data = o.value(QLatin1String("data")).toObject();
            pages = data.value(QLatin1String("pages")).toVariant().toInt();
            for (const QJsonValue &v : data.value(QLatin1String("records")).toArray())
                collected.append(v);
            if (allPages)
                result = 0;
        } else if (allPages) {
            // a page lost: the list would miss its devices, so nothing is handed on
            result = code;
            allPages = false;
        }
        // at most 10,000 pages of 100: a reply cannot keep the loop going without end
        if (page < pages && page < 10000)
            ++page;
        else
            break;
    }
    if (result == 0 && allPages)
        handOnCloudMessage(8195, QJsonDocument(collected).toJson(QJsonDocument::Compact));
    if (m_listRefreshRequested)
        emit signalUpdateDevListResult(result, *m);
    return result;
}

int VantoraClientFunction::getCloudGroupList(QString *msg)
{
    QJsonObject o;
    const int rc = call(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS, "/vantora-member-device/device/group/list", "", &o);
    if (rc != 0)
        return rc;
    if (!o.value(QLatin1String("data")).isArray())
        return kNoCodeOrMsg;
    const int code = o.value(QLatin1String("code")).toVariant().toInt();
    if (msg)
        *msg = o.value(QLatin1String("msg")).toString();
    if (code == 200)
        postToMainWindow(EVT_CLOUD_GROUP_LIST, new QJsonArray(o.value(QLatin1String("data")).toArray()), 1);
    return code;
}

int VantoraClientFunction::getDeviceSharePermission(QString *msg)
{
    QJsonObject o;
    const int code = common(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS,
                            "/vantora-member-device/device/share/permission", "", &o, msg);
    if (code != 200)
        return code;
    handOnCloudMessage(8261, QJsonDocument(o.value(QLatin1String("data")).toArray()).toJson(QJsonDocument::Compact));
    return 0;
}

int VantoraClientFunction::getLowPowerStatus(QString *msg)
{
    QStringList ids;
    if (m_devInfoManager)
        for (int id : m_devInfoManager->getLowPowerDevIds())
            if (id != 0)
                ids << QString::number(id);
    if (ids.isEmpty()) {
        postToMainWindow(EVT_LOW_POWER_STATUS, nullptr, 0);
        return 0;
    }
    QJsonObject o;
    const int rc = call(HTTP_REQUEST_GET, SERVER_DOMAIN_BUSINESS,
                        "/vantora-member-device/device/low/power/online/status",
                        "devIds=" + ids.join(QLatin1Char(',')).toUtf8(), &o);
    if (rc != 0) {
        postToMainWindow(EVT_LOW_POWER_STATUS, nullptr, 0);
        return 0;
    }
    const int code = replyCode(o, msg);
    if (code == 200)
        postToMainWindow(EVT_LOW_POWER_STATUS, new QJsonArray(o.value(QLatin1String("data")).toArray()), 1);
    return code;
}

int VantoraClientFunction::wakeLowPowerDevices(const QList<int> &devIds, QString *msg)
{
    QJsonArray ids;
    for (int id : devIds)
        ids.append(id);
    QJsonObject o;
    const int rc = call(HTTP_REQUEST_POST, SERVER_DOMAIN_BUSINESS, "/vantora-member-device/device/wake/low/power",
                        QJsonDocument(QJsonObject{{QStringLiteral("devIds"), ids}}).toJson(QJsonDocument::Compact), &o);
    if (rc != 0)
        return rc;
    const int code = replyCode(o, msg);
    if (code == kNoCodeOrMsg)
        return kNoCodeOrMsg;
    return code == 200 && o.value(QLatin1String("success")).toBool(false) ? 200 : kNoCodeOrMsg;
}

int VantoraClientFunction::modifyDeviceName(const QString &devId, const QString &name, QString *msg)
{
    QJsonObject o;
    const QJsonObject body{{QStringLiteral("devId"), devId}, {QStringLiteral("name"), name}};
    const int code = common(HTTP_REQUEST_POST, SERVER_DOMAIN_BUSINESS, "/vantora-member-device/device/modify/name",
                            QJsonDocument(body).toJson(QJsonDocument::Compact), &o, msg);
    return code == 200 ? 0 : code;
}

void VantoraClientFunction::requestNVRChannelNames(const QStringList &nvrDevIds)
{
    if (m_webSocketClient)
        m_webSocketClient->requestChannelInfo(nvrDevIds);
}

void VantoraClientFunction::modifyNVRChannelName(const TNVR_ChannelInfo &info)
{
    if (m_webSocketClient)
        m_webSocketClient->modifyChannelInfo(info);
}

void VantoraClientFunction::setPingProgram(const QString &program)
{
    QMutexLocker l(&s_pingMutex);
    s_pingProgram = program;
}

bool VantoraClientFunction::isValidCheckHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || host.size() > 253)
        return false;
    if (!QHostAddress(host).isNull())
        return true;
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return name.match(host).hasMatch();
}

bool VantoraClientFunction::checkNetwork()
{
    QString host;
    int count;
    {
        QMutexLocker l(&m_queueMutex);
        host = m_pingHost;
        count = m_pingCount;
    }
    if (host.isEmpty())
        host = defaultCheckHost();
    count = qBound(1, count, 100);
    bool up = false;
    if (isValidCheckHost(host)) {
        QString program;
        {
            QMutexLocker l(&s_pingMutex);
            program = s_pingProgram;
        }
        // an argument list, never a shell: the host cannot become a command or option
        QProcess ping;
        ping.setProcessChannelMode(QProcess::MergedChannels);
        ping.start(program, {QStringLiteral("-c"), QString::number(count), QStringLiteral("-W"),
                             QStringLiteral("2"), host});
        if (ping.waitForStarted(2000)) {
            if (!ping.waitForFinished(10000)) {
                ping.kill();
                ping.waitForFinished(1000);
            }
            const QString out = QString::fromLocal8Bit(ping.readAll());
            up = out.contains(QLatin1String("ttl="), Qt::CaseInsensitive)
                 || (out.contains(QLatin1Char('=')) && out.contains(QLatin1String("ms")));
        }
    } else {
        logPrintf(1, "Network check: the host \"%s\" is not an IP address or host name; no ping",
                  qPrintable(host.left(64)));
    }
    if (!up) {
        logPrintf(2, "Ping failed, trying HTTP request to verify network...");
        auto reachable = [](int server) {
            char *reply = nullptr;
            DVK_HttpRequest(HTTP_REQUEST_GET, server, "/", "", &reply);
            if (!reply)
                return false;
            DVK_FreeBuffer(reply);
            return true;
        };
        if (reachable(SERVER_DOMAIN_UPGRADE)) {
            logPrintf(2, "HTTP request to upgrade server succeeded, network is available");
            up = true;
        } else {
            logPrintf(2, "Trying HTTP request to user center domain...");
            if (reachable(SERVER_DOMAIN_USER_CENTER)) {
                logPrintf(2, "HTTP request to user center succeeded, network is available");
                up = true;
            } else {
                logPrintf(2, "Trying HTTP request to biz domain...");
                if (reachable(SERVER_DOMAIN_BUSINESS)) {
                    logPrintf(2, "HTTP request to biz domain succeeded, network is available");
                    up = true;
                } else {
                    logPrintf(2, "All network check methods failed, network is unavailable");
                }
            }
        }
    }
    emit ModuleSignalCtrl::instance()->signalPingUserCenterDomainResult(up);
    return up;
}
