#include "error_texts.h"

#include "device_kind.h"
#include "dkv_dev_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_urlMutex;
QString g_downloadUrl = QStringLiteral("https://www.vantora.com/download");

QString restrictionText(const DKV_DEV_INFO *d, uint32_t bit, const char *battery,
                        const char *restricted)
{
    if (!d)
        return QString();
    QString text;
    if (d->feature & DEV_FEATURE_LOW_POWER_STATE)
        text = deviceErrorText(-304, static_cast<qint64>(d->lastHeartTime));
    if (text.isEmpty() && (d->FunctionLimt & bit))
        text = (d->feature & DEV_FEATURE_BATTERY) ? QObject::tr(battery) : QObject::tr(restricted);
    return text;
}

} // namespace

QString deviceErrorText(int code, qint64 timeMs)
{
    switch (code) {
    case -306: return QObject::tr("Remote networking channel, viewable only on the video recorder");
    case -305: return QObject::tr("The device has been restored from the factory. Please rebind it using the mobile client");
    case -304:
        return QObject::tr("The camera has entered a low power state at %1, and cannot be operated temporarily. Please wait for charging")
            .arg(QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case -303: return QObject::tr("Device busy, unable login");
    case -302: return QObject::tr("Device Offline");
    case -301: return QObject::tr("User or password error");
    case -300: return QObject::tr("Preview failed, unknown reasons");
    case -119: return QObject::tr("Response timeout");
    case -114: return QObject::tr("Unknown error please play again");
    case -113: return QObject::tr("The UPNP device authentication fails");
    case -112: return QObject::tr("The UPNP device fails to be connected");
    case -111: return QObject::tr("The P2P device authentication fails");
    case -109: return QObject::tr("Failed to log in to the P2P server");
    case -108: return QObject::tr("XML data error");
    case -104: return QObject::tr("Device locked");
    case -103: return QObject::tr("This device was not found");
    case -102: return QObject::tr("Network exception");
    case -101:
    case -14:
    case -8:
    case -7: return QObject::tr("The current number of previews is full");
    default: return QObject::tr("Other errors[%1]").arg(code);
    }
}

QString dataPlanStateText(int remind, int ownerFlag, int comboType, bool isLifeFree)
{
    if (isLifeFree)
        return QObject::tr("Not activated for computer data plan");
    if (comboType == 1)
        return QObject::tr("The current package does not support vantora client usage");
    if (remind == 1 || remind == 2)
        return ownerFlag == 1
            ? QObject::tr("The traffic package is not activated. Activate the traffic package first")
            : QObject::tr("The device is not activated. Contact the administrator to activate the device");
    if (remind == 3)
        return QObject::tr("Insufficient remaining data of package (less than 300M)");
    if (remind == 4)
        return QObject::tr("Less than 7 days left in package (less than 7 days)");
    if (remind == 5)
        return QObject::tr("No in use data plan, please recharge before use");
    return QString();
}

QString clientDownloadPageUrl()
{
    QMutexLocker lock(&g_urlMutex);
    return g_downloadUrl;
}

void setClientDownloadPageUrl(const QString &url)
{
    QMutexLocker lock(&g_urlMutex);
    g_downloadUrl = url;
}

QString cloudErrorText(int code, bool appendCode, const QString &serverText)
{
    switch (code) {
    case 10040001: return QObject::tr("Parameter verification exception, please try again later");
    case 10040101:
    case 10040111: return QObject::tr("Login has expired,please login again");
    case 10040112: return QObject::tr("Long time unused, please login again");
    case 10040113: return QObject::tr("Your password has been changed. To confirm account security,please login again");
    case 10040114:
    case 30000611: return QObject::tr("Account cancelled, please reapply");
    case 10040301: return QObject::tr("Service unavailable, please try again later");
    case 10040302:
    case 10042911:
    case 10042913: return QObject::tr("Access is too frequent, please try again later");
    case 10040401: return QObject::tr("Wrong request, please try again later");
    case 10040501: return QObject::tr("Method not allowed, please try again later");
    case 10040601: return QObject::tr("Request cannot be accepted, please try again later");
    case 10050097: return QObject::tr("Status has changed,please login again");
    case 10050098:
    case 10050099: return QObject::tr("Server error,please try again later");
    case 30100201:
    case 30100202:
    case 30100203:
    case 30100204:
    case 30100232:
    case 30100233: return QObject::tr("Account or password error, please try again");
    case 30100205: return QObject::tr("Account locked, please try again later");
    case 30100206: return QObject::tr("Account frozen, please handle through mobile app");
    case 30100207: return QObject::tr("Too many incorrect account or password attempts, please try again another day");
    case -228:
        // the address is a setting: escape it for the attribute it goes into
        return QObject::tr("The version has stopped maintenance. Please go to ")
            + QStringLiteral("<a href=\"%1\">").arg(clientDownloadPageUrl().toHtmlEscaped())
            + QObject::tr("the official website") + QStringLiteral("</a>")
            + QObject::tr(" to download the latest version");
    case -122: return QObject::tr("ipc_err_user_not_find");
    case -119: return QObject::tr("ipc_err_rsp_timeout");
    case -118: return QObject::tr("ipc_err_invalid_random_data");
    case -117: return QObject::tr("ipc_err_invalid_session");
    case -116: return QObject::tr("ipc_err_auth_code_null");
    case -108: return QObject::tr("ipc_err_login_server_timeout");
    case -105: return QObject::tr("ipc_err_user_password");
    case -104: return QObject::tr("ipc_err_dev_lock");
    case -103: return QObject::tr("ipc_err_not_find_dev");
    case -102: return QObject::tr("ipc_err_socket");
    case -101: return QObject::tr("ipc_err_invalid_addr");
    case -100: return QObject::tr("ipc_err_outoff_memory");
    default: break;
    }
    if (!serverText.isEmpty())
        return serverText;
    QString text = QObject::tr("ipc_err_unkown");
    if (appendCode && code != 0)
        text += QStringLiteral("(%1)").arg(code);
    return text;
}

bool canOperateDevice(const DKV_DEV_INFO *d, QString *reason, bool checkRecorderParent)
{
    auto refuse = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (!d)
        return refuse(QObject::tr("invalid device"));
    const qint64 heart = static_cast<qint64>(d->lastHeartTime);
    if (d->iOnlineState == 2)
        return refuse(deviceErrorText(d->isBindVersion ? -305 : -301, heart));
    if (!isDeviceOnline(d, checkRecorderParent))
        return refuse(deviceErrorText(-302, heart));
    if (d->feature & DEV_FEATURE_LOW_POWER_STATE)
        return refuse(deviceErrorText(-304, heart));
    if (d->iChannelProtocol == 3)
        return refuse(deviceErrorText(-306, heart));
    if (isPlayBlockedByDataPlan(d))
        return refuse(dataPlanStateText(d->remind, d->isBinder, d->comboType, d->isLifeFree != 0));
    return true;
}

QString driveAwayRestrictionText(const DKV_DEV_INFO *d)
{
    return restrictionText(d, 2,
                           QT_TRANSLATE_NOOP("QObject", "The camera battery is low and driving is disabled. Please charge it and try again"),
                           QT_TRANSLATE_NOOP("QObject", "Device restriction driving function"));
}

QString ptzRestrictionText(const DKV_DEV_INFO *d)
{
    return restrictionText(d, 4,
                           QT_TRANSLATE_NOOP("QObject", "The camera battery is low and ptz is disabled. Please charge it and try again"),
                           QT_TRANSLATE_NOOP("QObject", "Device restriction ptz function"));
}

QString talkRestrictionText(const DKV_DEV_INFO *d)
{
    return restrictionText(d, 2,
                           QT_TRANSLATE_NOOP("QObject", "The camera battery is low and intercom is disabled. Please charge it and try again"),
                           QT_TRANSLATE_NOOP("QObject", "Device restriction intercom function"));
}
