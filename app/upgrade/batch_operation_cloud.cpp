// The batch dialog's cloud firmware: the version check per device identity, the offer
// table, one download per offered firmware into the cache folder, its MD5 check and the
// per-device upload of the verified file; and the reachability of the update server that
// keeps the two cloud buttons enabled.
#include "batch_operation_dlg.h"
#include "ui_batch_operation_dlg.h"

#include "client_trust.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "http_kit.h"
#include "local_config.h"
#include "vantora_client_function.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kReachabilityPeriodMs = 5000;
constexpr int kSuccessDelayMs = 500;
constexpr int kReachabilityTimeoutMs = 3000;   // a server slower to accept counts as unreachable

DevInfoManager *cloudRegistry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

LatestFirmwareVersionInfo failedOffer(const QString &identity, const QString &error)
{
    LatestFirmwareVersionInfo o;
    o.ret = -1;
    o.error = error;
    o.reqIdentify = identity;
    o.identifyList << identity;
    return o;
}

} // namespace

void BatchOperationDlg::initCloud()
{
    m_reachTimer = new QTimer(this);
    m_reachTimer->setSingleShot(true);
    connect(m_reachTimer, &QTimer::timeout, this, &BatchOperationDlg::checkFirmwareServer);
    connect(ui->m_CloudCheckBtn, &QPushButton::clicked, this, &BatchOperationDlg::onCloudCheckBtnClicked);
    connect(ui->m_CloudUpgradeBtn, &QPushButton::clicked, this, &BatchOperationDlg::onCloudUpgradeBtnClicked);
    // disabled until the server has answered once
    for (QPushButton *b : {ui->m_CloudCheckBtn, ui->m_CloudUpgradeBtn}) {
        b->setEnabled(false);
        b->setToolTip(tr("No Internet connection, cannot be used"));
    }
    checkFirmwareServer();
}

QUrl BatchOperationDlg::firmwareServerUrl()
{
    LocalConfig *config = LocalConfig::instance();
    const QString value = config ? config->getFirmwareUpdateServer() : QString();
    if (value.isEmpty())
        return QUrl();
    const QUrl url(value.contains(QLatin1String("://")) ? value : QStringLiteral("https://") + value);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QString BatchOperationDlg::deviceIdentity(const DKV_DEV_INFO *device)
{
    if (!device)
        return QString();
    const char *text = device->szVersionInfo + kDevIdentityOffset;
    return QString::fromUtf8(QByteArray(text, int(fieldLength(text, kDevIdentitySize))));
}

bool BatchOperationDlg::isLive(const DKV_DEV_INFO *device) const
{
    DevInfoManager *reg = cloudRegistry();
    if (!reg || !device)
        return false;
    QMap<QString, DKV_DEV_INFO *> all;
    reg->getDevInfoMap(all, false);
    for (DKV_DEV_INFO *d : qAsConst(all))
        if (d == device)
            return true;
    return false;
}

QList<BatchOperationDlg::CloudTarget> BatchOperationDlg::targetsOf(const QList<DKV_DEV_INFO *> &devices) const
{
    QList<CloudTarget> out;
    for (DKV_DEV_INFO *d : devices)
        out << CloudTarget{d, deviceIdentity(d)};
    return out;
}

void BatchOperationDlg::setStatus(const CloudTarget &target, const QString &text)
{
    if (isLive(target.device))
        setRowStatus(target.device->lLoginHandle, text);
}

// ---- reachability

// The dialog's own check of the update server: a TCP connection to its host and port. The
// shared network check answers for whichever host was asked last and falls back to other
// servers, so its results say nothing about this one and are not taken.
void BatchOperationDlg::checkFirmwareServer()
{
    if (!g_clientFunction)
        return;
    // a new check replaces one under way: one result per check, one chain of checks
    if (m_reachSocket) {
        m_reachSocket->disconnect(this);
        m_reachSocket->abort();
        m_reachSocket->deleteLater();
        m_reachSocket = nullptr;
    }
    const QUrl url = firmwareServerUrl();
    if (url.host().isEmpty()) {
        // no server set up: the check fails without any traffic
        slotCheckNetworkResult(false);
        return;
    }
    auto *socket = new QTcpSocket(this);
    m_reachSocket = socket;
    auto *limit = new QTimer(socket);
    limit->setSingleShot(true);
    auto done = [this, socket](bool reached) {
        if (m_reachSocket != socket)
            return;
        m_reachSocket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        slotCheckNetworkResult(reached);
    };
    connect(socket, &QTcpSocket::connected, this, [done] { done(true); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [done] { done(false); });
    connect(limit, &QTimer::timeout, this, [done] { done(false); });
    limit->start(kReachabilityTimeoutMs);
    socket->connectToHost(url.host(), quint16(url.port(url.scheme() == QLatin1String("http") ? 80 : 443)));
}

void BatchOperationDlg::slotCheckNetworkResult(bool bAccessInternet)
{
    const QString tip = bAccessInternet ? QString() : tr("No Internet connection, cannot be used");
    for (QPushButton *b : {ui->m_CloudUpgradeBtn, ui->m_CloudCheckBtn}) {
        b->setEnabled(bAccessInternet);
        b->setToolTip(tip);
    }
    // one restartable timer: a result moves the next check, never adds one
    if (isVisible())
        m_reachTimer->start(kReachabilityPeriodMs);
}

// ---- operations

bool BatchOperationDlg::canStartCloudOperation()
{
    if (refuseWhenBusy())
        return false;
    if (!cloudDevices.isEmpty() && cloudDone < cloudDevices.size()) {
        notice(tr("Cloud firmware upgrade in progress"));
        return false;
    }
    return true;
}

void BatchOperationDlg::onCloudCheckBtnClicked()
{
    if (!canStartCloudOperation())
        return;
    identitiesInFlight.clear();
    checkDevices = targetsOf(selectedDevices());
    if (checkDevices.isEmpty()) {
        notice(tr("Please select the device for this operation"));
        return;
    }
    for (const CloudTarget &t : qAsConst(checkDevices)) {
        if (identitiesInFlight.contains(t.identity))
            continue;
        identitiesInFlight << t.identity;
        requestCloudFirmwareInfo(t.identity, false);
    }
}

void BatchOperationDlg::onCloudUpgradeBtnClicked()
{
    if (!canStartCloudOperation())
        return;
    startedDownloads.clear();
    const QList<CloudTarget> chosen = targetsOf(selectedDevices());
    if (chosen.isEmpty()) {
        notice(tr("Please select the device for this operation"));
        return;
    }
    resetUpgradeRecords();
    cloudDevices = chosen;
    // the count belongs to the devices it counts: a new set starts again at 0
    cloudDone = 0;
    checkDevices.clear();
    int accepted = 0;
    for (CloudTarget &t : cloudDevices) {
        const LatestFirmwareVersionInfo *known = nullptr;
        auto byKey = offers.constFind(t.identity);
        if (byKey != offers.constEnd() && byKey->identifyList.contains(t.identity)) {
            known = &byKey.value();
        } else {
            for (auto it = offers.constBegin(); it != offers.constEnd(); ++it)
                if (it->identifyList.contains(t.identity)) {
                    known = &it.value();
                    break;
                }
        }
        QString cached;
        if (!known) {
            checkDevices << t;
        } else if (known->ret != 0) {
            finishTarget(t);
            setStatus(t, known->error);
        } else if (findCloudFirmwareFile(known->fileMd5, cached)) {
            finishTarget(t);
            if (isLive(t.device))
                accepted += upgradeDeviceWithFile(t.device, cached);
        } else if (!startedDownloads.contains(known->deviceIdentify)) {
            beginDownload(*known);
        }
    }
    if (accepted > 0)
        startTracking();
    identitiesInFlight.clear();
    for (const CloudTarget &t : qAsConst(checkDevices)) {
        if (identitiesInFlight.contains(t.identity))
            continue;
        identitiesInFlight << t.identity;
        requestCloudFirmwareInfo(t.identity, true);
    }
}

bool BatchOperationDlg::finishTarget(CloudTarget &target)
{
    if (target.done)
        return false;
    target.done = true;
    ++cloudDone;
    return true;
}

QStringList BatchOperationDlg::servedIdentities(const LatestFirmwareVersionInfo &offer) const
{
    QStringList ids = offer.identifyList;
    if (offer.ret != 0 || offer.deviceIdentify.isEmpty())
        return ids;
    for (const LatestFirmwareVersionInfo &o : offers)
        if (o.ret == 0 && o.deviceIdentify == offer.deviceIdentify)
            for (const QString &id : o.identifyList)
                if (!ids.contains(id))
                    ids << id;
    return ids;
}

HttpKitClient *BatchOperationDlg::http()
{
    if (!m_http) {
        m_http = new HttpKitClient(this);
        m_http->setExtraCaCertificates(clientExtraCaCertificates());
    }
    return m_http;
}

void BatchOperationDlg::requestCloudFirmwareInfo(const QString &identity, bool upgrade)
{
    QUrl url = firmwareServerUrl();
    LocalConfig *config = LocalConfig::instance();
    const int timeoutMs = config ? config->getFirmwareCheckTimeoutMs() : 10000000;
    if (url.isValid()) {
        QString path = url.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        url.setPath(path + QStringLiteral("/update/firmware"));
    }
    // A failed check keeps its upgrade flag and names its identity, so its devices get the
    // failure as status (and an upgrade's count as done instead of waiting for ever).
    const HttpKitClient::QueryItems query{{QStringLiteral("device_identify"), identity},
                                          {QStringLiteral("v"), QStringLiteral("fw_update_v1")}};
    http()->get(
        url, query, timeoutMs,
        [this, identity, upgrade](const QByteArray &body) {
            onCloudFirmwareInfo(parseCloudFirmwareReply(QString::fromUtf8(body), identity), upgrade);
        },
        [this, identity, upgrade](const QByteArray &error) {
            LatestFirmwareVersionInfo o = failedOffer(identity, QString::fromUtf8(error));
            onCloudFirmwareInfo(o, upgrade);
        },
        [this, identity, upgrade] {
            LatestFirmwareVersionInfo o = failedOffer(identity, tr("Query Timeout"));
            onCloudFirmwareInfo(o, upgrade);
        });
}

bool BatchOperationDlg::isSafeFirmwareName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return !name.startsWith(QLatin1Char('.')) && allowed.match(name).hasMatch();
}

LatestFirmwareVersionInfo BatchOperationDlg::parseCloudFirmwareReply(const QString &text, const QString &identity)
{
    LatestFirmwareVersionInfo o;
    o.reqIdentify = identity;
    o.identifyList << identity;
    const QString parseError = tr("Data parsing error");
    QDomDocument doc;
    if (!doc.setContent(text)) {
        o.ret = -1;
        o.error = parseError;
        return o;
    }
    const QDomElement root = doc.documentElement();
    o.ret = root.firstChildElement(QStringLiteral("ret")).text().trimmed().toInt();
    o.error = root.firstChildElement(QStringLiteral("error")).text();
    const QDomElement update = root.firstChildElement(QStringLiteral("update"));
    if (update.isNull()) {
        if (o.ret == 0) {
            o.ret = -1;
            o.error = tr("Latest Version");
        }
        return o;
    }
    const QDomElement param = update.firstChildElement(QStringLiteral("param"));
    o.reqIdentify = param.attribute(QStringLiteral("req_identify"));
    o.deviceIdentify = param.attribute(QStringLiteral("device_identify"));
    // the attribute as the parser decoded it: "&amp;" in the document is '&' in the URL
    o.fileUrl = param.attribute(QStringLiteral("file_url"));
    o.fileMd5 = param.attribute(QStringLiteral("file_md5"));
    // An offer must say where its file is and what it must hash to, and its identity names
    // the cached file: one that is not a plain file name is refused whole rather than
    // filtered, since a filtered name could fall on another firmware's file.
    if (o.ret == 0 && (o.fileUrl.isEmpty() || o.fileMd5.isEmpty() || !isSafeFirmwareName(o.deviceIdentify))) {
        o.ret = -1;
        o.error = parseError;
        o.deviceIdentify.clear();
        o.fileUrl.clear();
        o.fileMd5.clear();
    }
    return o;
}

void BatchOperationDlg::onCloudFirmwareInfo(const LatestFirmwareVersionInfo &offer, bool upgrade)
{
    for (const CloudTarget &t : qAsConst(checkDevices))
        if (offer.identifyList.contains(t.identity))
            setStatus(t, offer.ret != 0 ? offer.error : offer.deviceIdentify);

    // The newest answer for an identity is the one that holds: the identity leaves every
    // stored offer first, and an offer left serving nobody goes.
    for (auto it = offers.begin(); it != offers.end();) {
        it->identifyList.removeAll(offer.reqIdentify);
        if (it->identifyList.isEmpty())
            it = offers.erase(it);
        else
            ++it;
    }
    // Only offers of one firmware share a stored offer (and its download): answers without
    // firmware keep their own, so each device shows its own server's text.
    bool merged = false;
    if (offer.ret == 0) {
        for (auto it = offers.begin(); it != offers.end(); ++it) {
            if (it->ret == 0 && it->deviceIdentify == offer.deviceIdentify) {
                it->identifyList << offer.reqIdentify;
                merged = true;
                break;
            }
        }
    }
    if (!merged) {
        LatestFirmwareVersionInfo stored = offer;
        if (!stored.identifyList.contains(offer.reqIdentify))
            stored.identifyList << offer.reqIdentify;
        offers.insert(offer.reqIdentify, stored);
    }
    identitiesInFlight.removeAll(offer.reqIdentify);
    if (!upgrade || !identitiesInFlight.isEmpty())
        return;

    // Devices already settled when the upgrade began (a stored offer without firmware, a
    // cached file) are passed over: every device is counted and uploaded to once.
    for (auto it = offers.constBegin(); it != offers.constEnd(); ++it) {
        const LatestFirmwareVersionInfo &o = it.value();
        QString cached;
        if (o.ret != 0) {
            for (CloudTarget &t : cloudDevices)
                if (o.identifyList.contains(t.identity) && finishTarget(t))
                    setStatus(t, o.error);
        } else if (findCloudFirmwareFile(o.fileMd5, cached)) {
            upgradeDevicesFromFile(o, cached);
        } else if (!startedDownloads.contains(o.deviceIdentify)) {
            beginDownload(o);
        }
    }
}

void BatchOperationDlg::beginDownload(const LatestFirmwareVersionInfo &offer)
{
    startedDownloads << offer.deviceIdentify;
    for (const CloudTarget &t : qAsConst(cloudDevices))
        if (!t.done && offer.identifyList.contains(t.identity))
            setStatus(t, tr("Cloud firmware download"));
    QString unused;
    findCloudFirmwareFile(QString(), unused);   // makes the folder and records its path
    startFirmwareDownload(offer, m_cloudFirmwareDir + QStringLiteral("/%1.bin").arg(offer.deviceIdentify));
}

void BatchOperationDlg::startFirmwareDownload(const LatestFirmwareVersionInfo &offer, const QString &path)
{
    // the file must stay a direct child of the cache folder, whatever the identity held
    const QString folder = QDir::cleanPath(QFileInfo(m_cloudFirmwareDir).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!isSafeFirmwareName(offer.deviceIdentify) || QFileInfo(target).absolutePath() != folder) {
        onDownloadFileFailed(QStringLiteral("file name outside the cloud firmware folder"), offer);
        return;
    }
    LocalConfig *config = LocalConfig::instance();
    const int timeoutMs = config ? config->getFirmwareDownloadTimeoutMs() : 60000000;
    http()->download(
        QUrl(offer.fileUrl), target, timeoutMs,
        [this, offer](qint64 recv, qint64 total) { onDownloadFileProgress(recv, total, offer); },
        [this, offer](const QString &saved) {
            QTimer::singleShot(kSuccessDelayMs, this, [this, saved, offer] { onDownloadFileSuccess(saved, offer); });
        },
        [this, offer](const QByteArray &error) { onDownloadFileFailed(QString::fromUtf8(error), offer); },
        [this, offer] { onHttpTimeout(offer); });
}

// ---- download slots

void BatchOperationDlg::finishOfferDevices(const LatestFirmwareVersionInfo &offer, const QString &status)
{
    const QStringList ids = servedIdentities(offer);
    for (CloudTarget &t : cloudDevices)
        if (ids.contains(t.identity) && finishTarget(t))
            setStatus(t, status);
}

void BatchOperationDlg::onDownloadFileProgress(qint64 recv, qint64 total, const LatestFirmwareVersionInfo &offer)
{
    const QString base = tr("Cloud firmware download");
    // an unknown total shows no number rather than a made-up one
    const QString text = total > 0 ? base + QStringLiteral("(%1%)").arg(int(double(recv) * 100.0 / double(total)))
                                   : base;
    const QStringList ids = servedIdentities(offer);
    for (const CloudTarget &t : qAsConst(cloudDevices))
        if (!t.done && ids.contains(t.identity))
            setStatus(t, text);
}

void BatchOperationDlg::onDownloadFileSuccess(const QString &fileName, const LatestFirmwareVersionInfo &offer)
{
    const QString digest = fileMd5Hex(fileName);
    if (digest.isEmpty() || digest.compare(offer.fileMd5, Qt::CaseInsensitive) != 0) {
        // a file that is not what was offered is never kept for a later upgrade
        QFile::remove(fileName);
        finishOfferDevices(offer, tr("MD5 verification failed"));
        return;
    }
    upgradeDevicesFromFile(offer, fileName);
}

void BatchOperationDlg::onDownloadFileFailed(const QString &error, const LatestFirmwareVersionInfo &offer)
{
    qDebug() << "BatchOperationDlg::onDownloadFileFailed" << error;
    finishOfferDevices(offer, tr("Download File Failed"));
}

void BatchOperationDlg::onHttpTimeout(const LatestFirmwareVersionInfo &offer)
{
    finishOfferDevices(offer, tr("Download File Time Out"));
}

void BatchOperationDlg::onHttpRequestError(const QString &error, const LatestFirmwareVersionInfo &offer)
{
    finishOfferDevices(offer, tr("Download File Error(%1)").arg(error));
}

void BatchOperationDlg::upgradeDevicesFromFile(const LatestFirmwareVersionInfo &offer, const QString &path)
{
    int accepted = 0;
    const QStringList ids = servedIdentities(offer);
    for (CloudTarget &t : cloudDevices) {
        if (!ids.contains(t.identity) || !finishTarget(t))
            continue;
        if (isLive(t.device))
            accepted += upgradeDeviceWithFile(t.device, path);
    }
    if (accepted > 0)
        startTracking();
}
