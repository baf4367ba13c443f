#include "user_centre.h"

#include "firmware_package.h"

#include "cloud_http_server.h"
#include "cloud_token.h"
#include "config_store.h"
#include "dev_sim.h"
#include "virtual_device.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QThread>

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

CloudHttpReply ok(const QJsonValue &data, const QString &msg = "success")
{
    QJsonObject o{{"code", 200}, {"msg", msg}};
    if (!data.isUndefined())
        o["data"] = data;
    return {200, json(o)};
}

CloudHttpReply refuse(int code, const QString &msg)
{
    return {200, json(QJsonObject{{"code", code}, {"msg", msg}})};
}

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

// Paths answered without a signed-in user.
bool isPublic(const QByteArray &path)
{
    static const QSet<QByteArray> open{
        "/", "/vantora-member-auth/oauth/token", "/vantora-client/scan/login/qr_code",
        "/vantora-client/scan/login/authorization/status",
        "/vantora-upgrade/app/upgrade/get/version", "/vantora-resource/version/upgrade/check",
        "/update/firmware"};
    // the firmware update server's requests carry no token
    return open.contains(path) || path.startsWith("/firmware/");
}

QString text(const QJsonValue &v)
{
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
}

} // namespace

UserCentre::UserCentre() = default;

UserCentre::~UserCentre()
{
    stop();
}

QString UserCentre::url() const
{
    return QString("https://%1:%2").arg(m_bind).arg(m_port);
}

bool UserCentre::start(const DevSimConfig &config, DevSim *sim, QString *error)
{
    stop();
    const QJsonObject cloud = config.cloud;
    const QJsonObject uc = cloud.value("user_centre").toObject();
    m_secret = cloud.value("token_secret").toString().toUtf8();
    if (m_secret.isEmpty()) {
        *error = "the cloud section has no token_secret";
        return false;
    }
    if (!DevSimConfig::bindAllowed(config.bind)) {
        *error = QString("bind address %1 is not a loopback address").arg(config.bind);
        return false;
    }
    m_bind = config.bind;
    // the same material as the cloud's other servers: one CA for all of them
    const QString tlsDir = cloud.value("tls_dir").toString("devsim-tls");
    if (!CloudTls::ensure(tlsDir, QHostAddress(m_bind), &m_tls, error))
        return false;

    {
        QMutexLocker lock(&m_mutex);
        m_sim = sim;
        m_lifetime = qMax<qint64>(1, uc.value("token_lifetime_s").toInt(7200));
        m_bizDomain = uc.value("biz_domain").toString();
        m_plans = uc.value("plans").toObject();
        m_upgrade = uc.value("upgrade").toObject();
        if (!loadFirmware(uc.value("firmware").toObject(), error))
            return false;
        m_forceUpgrade = uc.value("force_upgrade").toObject();
        m_purchase = uc.value("purchase").toObject();
        m_push = uc.value("push").toObject();
        m_commandPath = uc.value("command_path").toString("/vantora-devkora/device/command").toUtf8();
        m_accounts.clear();
        for (const QJsonValue &v : uc.value("accounts").toArray()) {
            const QJsonObject o = v.toObject();
            Account a;
            a.user = o.value("user").toString();
            a.password = o.value("password").toString();
            a.userId = text(o.value("user_id"));
            a.userName = o.value("user_name").toString(a.user);
            a.engineer = o.value("engineer").toObject();
            a.groups = o.value("groups").toArray();
            a.shares = o.value("shares").toArray();
            if (a.user.isEmpty() || a.userId.isEmpty() || a.userId.contains('.')) {
                *error = "a cloud account needs a user and a user_id without '.'";
                return false;
            }
            m_accounts << a;
        }
        const QJsonObject extras = uc.value("devices").toObject();
        m_devices.clear();
        for (const DeviceConfig &dc : config.devices) {
            if (dc.cloudId.isEmpty())
                continue;
            Device d;
            d.cloudId = QString::fromLatin1(dc.cloudId);
            d.config = dc;
            d.name = dc.name;
            const QJsonObject x = extras.value(d.cloudId).toObject();
            d.account = x.value("account").toString();
            d.online = x.value("online").toBool(true);
            d.lowPower = x.value("low_power").toBool(false);
            d.groupId = x.value("group_id").toInt(0);
            d.extra = x.value("record").toObject();
            m_devices << d;
        }
    }

    m_thread = new QThread;
    m_thread->setObjectName("devsim-cloud");
    m_thread->start();
    bool started = false;
    auto *anchor = new QObject;
    anchor->moveToThread(m_thread);
    QMetaObject::invokeMethod(anchor, [&] {
        m_server = new CloudHttpServer(m_tls.certificate, m_tls.key,
                                       [this](const CloudHttpRequest &r) { return handle(r); });
        started = m_server->listen(QHostAddress(m_bind), quint16(uc.value("port").toInt(0)));
        if (!started) {
            *error = "cloud HTTPS: " + m_server->errorString();
            delete m_server;
            m_server = nullptr;
        } else {
            m_port = m_server->serverPort();
        }
    }, Qt::BlockingQueuedConnection);
    delete anchor;
    if (!started) {
        stop();
        return false;
    }
    QMutexLocker lock(&m_mutex);
    if (m_bizDomain.isEmpty())
        m_bizDomain = url();
    return true;
}

void UserCentre::stop()
{
    if (!m_thread)
        return;
    if (m_server) {
        CloudHttpServer *server = m_server;
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        m_server = nullptr;
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

bool UserCentre::setQrStatus(const QString &qrToken, int status, const QString &user)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_qr.find(qrToken);
    if (it == m_qr.end())
        return false;
    if (status == QrApproved) {
        if (!accountByUser(user))
            return false;
        it->user = user;
        it->encrypt = QString::fromLatin1(QMessageAuthenticationCode::hash(
            qrToken.toUtf8() + '|' + user.toUtf8(), m_secret, QCryptographicHash::Sha256).toHex());
    }
    it->status = status;
    return true;
}

QString UserCentre::lastQrToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastQr;
}

QByteArray UserCentre::md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void UserCentre::setFirmwareFile(const QString &name, const FirmwareFile &file)
{
    QMutexLocker lock(&m_mutex);
    m_firmwareFiles.insert(name, file);
}

void UserCentre::setFirmwareOffer(const QString &identity, const FirmwareOffer &offer)
{
    QMutexLocker lock(&m_mutex);
    m_firmwareOffers.insert(identity, offer);
}

void UserCentre::clearFirmware()
{
    QMutexLocker lock(&m_mutex);
    m_firmwareFiles.clear();
    m_firmwareOffers.clear();
}

QString UserCentre::firmwareUrl(const QString &name) const
{
    return url() + "/firmware/" + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// The "firmware" section: "files" [{name, identities, version, size, fault}] are packages
// the devices' own check accepts for those identities; "offers" [{identity, ret, error,
// update, device_identify, file | file_url and file_md5}] answer the version check.
bool UserCentre::loadFirmware(const QJsonObject &section, QString *error)
{
    static const QHash<QString, FileFault> faults{{"", FileFault::None},
                                                  {"wrong_md5", FileFault::WrongMd5},
                                                  {"not_found", FileFault::NotFound},
                                                  {"cut", FileFault::Cut},
                                                  {"stall", FileFault::Stall},
                                                  {"plain_redirect", FileFault::PlainRedirect}};
    m_firmwareFiles.clear();
    m_firmwareOffers.clear();
    for (const QJsonValue &v : section.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value("name").toString();
        const QString fault = o.value("fault").toString();
        const qint64 size = qint64(o.value("size").toDouble(256 * 1024));
        if (name.isEmpty() || name.contains('/') || !faults.contains(fault) || size < 0 || size > 64 * 1024 * 1024) {
            *error = QString("firmware file \"%1\": a name without '/', a known fault and a size up to 64 MiB")
                         .arg(name);
            return false;
        }
        FirmwareFile f;
        f.fault = faults.value(fault);
        // "text": a file served as it is (a test installer), not a package
        f.bytes = o.contains("text") ? o.value("text").toString().toUtf8()
                                     : vantora::test::fwPackageBytes(vantora::test::firmwarePackage(
                                           o.value("identities").toString().toUtf8(),
                                           o.value("version").toString().toUtf8(), size));
        m_firmwareFiles.insert(name, f);
    }
    for (const QJsonValue &v : section.value("offers").toArray()) {
        const QJsonObject o = v.toObject();
        FirmwareOffer offer;
        offer.ret = o.value("ret").toInt(0);
        offer.error = o.value("error").toString();
        offer.update = o.value("update").toBool(true);
        offer.deviceIdentify = o.value("device_identify").toString();
        offer.file = o.value("file").toString();
        offer.fileUrl = o.value("file_url").toString();
        offer.fileMd5 = o.value("file_md5").toString();
        m_firmwareOffers.insert(o.value("identity").toString(), offer);
    }
    return true;
}

CloudHttpReply UserCentre::firmwareReply(const QString &identity) const
{
    auto esc = [](const QString &t) { return t.toHtmlEscaped().replace('\'', "&apos;").toUtf8(); };
    const auto it = m_firmwareOffers.find(identity);
    // an identity nobody offers anything for runs the latest firmware
    if (it == m_firmwareOffers.end())
        return {200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><ret>0</ret><error></error></root>",
                "application/xml"};
    const FirmwareOffer &o = *it;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><ret>" + QByteArray::number(o.ret) +
                     "</ret><error>" + esc(o.error) + "</error>";
    if (o.update) {
        QString url = o.fileUrl, md5 = o.fileMd5;
        const auto file = m_firmwareFiles.find(o.file);
        if (!o.file.isEmpty()) {
            url = firmwareUrl(o.file);
            if (file != m_firmwareFiles.end())
                md5 = QString::fromLatin1(md5Hex(file->fault == FileFault::WrongMd5 ? file->bytes + "x" : file->bytes));
        }
        xml += "<update><param req_identify=\"" + esc(identity) + "\" device_identify=\"" + esc(o.deviceIdentify) +
               "\" file_url=\"" + esc(url) + "\" file_md5=\"" + esc(md5) + "\"/></update>";
    }
    xml += "</root>";
    return {200, xml, "application/xml"};
}

CloudHttpReply UserCentre::firmwareFileReply(const QString &name) const
{
    const auto it = m_firmwareFiles.find(name);
    if (it == m_firmwareFiles.end() || it->fault == FileFault::NotFound)
        return {404, R"({"code":404,"msg":"no such file"})"};
    CloudHttpReply reply{200, it->bytes, "application/octet-stream"};
    switch (it->fault) {
    case FileFault::Cut:
        reply.announcedLength = it->bytes.size();
        reply.body = it->bytes.left(it->bytes.size() / 2);
        break;
    case FileFault::Stall:
        reply.announcedLength = it->bytes.size();
        reply.body = it->bytes.left(it->bytes.size() / 4);
        reply.stall = true;
        break;
    case FileFault::PlainRedirect:
        reply = {302, {}, "text/plain"};
        reply.location = QString(firmwareUrl(name)).replace("https://", "http://").toUtf8();
        break;
    default:
        break;
    }
    return reply;
}

void UserCentre::setCanned(const QByteArray &path, const Canned &canned)
{
    QMutexLocker lock(&m_mutex);
    m_canned.insert(path, canned);
}

void UserCentre::clearCanned()
{
    QMutexLocker lock(&m_mutex);
    m_canned.clear();
}

QList<UserCentre::Seen> UserCentre::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_seen;
}

void UserCentre::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_seen.clear();
}

int UserCentre::requestCount(const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Seen &s : m_seen)
        n += s.path == path;
    return n;
}

void UserCentre::setPushServer(const QString &ip, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    m_push["ip"] = ip;
    m_push["port"] = QString::number(port);
}

QByteArray UserCentre::pushSecret() const
{
    QMutexLocker lock(&m_mutex);
    return m_secret + "/push";
}

bool UserCentre::isLiveAccessToken(const QByteArray &token, QByteArray *userId) const
{
    QMutexLocker lock(&m_mutex);
    return !m_revoked.contains(token) && CloudToken::check(m_secret, token, now(), userId)
           && accountById(*userId) != nullptr;
}

int UserCentre::recorderChannels(const QByteArray &userId, const QString &cloudId) const
{
    QMutexLocker lock(&m_mutex);
    const Account *a = accountById(userId);
    if (!a)
        return 0;
    for (const Device &d : m_devices)
        if (d.cloudId == cloudId && owns(*a, d) && d.config.recorder)
            return d.config.channels;
    return 0;
}

bool UserCentre::accountHasDevice(const QByteArray &userId, const QString &cloudId) const
{
    QMutexLocker lock(&m_mutex);
    const Account *a = accountById(userId);
    if (!a)
        return false;
    for (const Device &d : m_devices)
        if (d.cloudId == cloudId && owns(*a, d))
            return true;
    return false;
}

QString UserCentre::deviceName(const QString &cloudId) const
{
    QMutexLocker lock(&m_mutex);
    for (const Device &d : m_devices)
        if (d.cloudId == cloudId)
            return d.name;
    return QString();
}

bool UserCentre::isAwake(const QString &cloudId) const
{
    QMutexLocker lock(&m_mutex);
    for (const Device &d : m_devices)
        if (d.cloudId == cloudId)
            return d.online && (!d.lowPower || d.awake);
    return false;
}

QByteArray UserCentre::makeAccessToken(const QByteArray &userId, qint64 expiry) const
{
    return CloudToken::make(m_secret, userId, expiry);
}

const UserCentre::Account *UserCentre::accountByUser(const QString &user) const
{
    for (const Account &a : m_accounts)
        if (a.user == user)
            return &a;
    return nullptr;
}

const UserCentre::Account *UserCentre::accountById(const QByteArray &id) const
{
    for (const Account &a : m_accounts)
        if (a.userId.toUtf8() == id)
            return &a;
    return nullptr;
}

bool UserCentre::owns(const Account &a, const Device &d) const
{
    return d.account.isEmpty() || d.account == a.user;
}

CloudHttpReply UserCentre::handle(const CloudHttpRequest &req)
{
    QMutexLocker lock(&m_mutex);
    Seen seen{req.method, req.path, req.query, req.body, false};
    const Account *account = nullptr;
    const QByteArray auth = req.headers.value("authorization");
    if (auth.startsWith("Bearer ")) {
        const QByteArray token = auth.mid(7);
        QByteArray subject;
        if (!m_revoked.contains(token) && CloudToken::check(m_secret, token, now(), &subject))
            account = accountById(subject);
    }
    seen.authorised = account != nullptr;
    m_seen << seen;

    CloudHttpReply reply;
    auto canned = m_canned.find(req.path);
    const QMap<QString, QString> query = CloudHttpServer::parseForm(req.query);
    if (canned != m_canned.end()
        && (canned->page == 0 || query.value("current").toInt() == canned->page)) {
        reply = {canned->httpStatus, canned->body, "application/json", canned->delayMs};
        if (canned->once)
            m_canned.erase(canned);
        return reply;
    }
    if (req.method != "GET" && req.method != "POST")
        return {405, R"({"code":405,"msg":"method not allowed"})"};
    if (!isPublic(req.path) && !account)
        return {401, R"({"code":401,"msg":"the access token is missing, invalid or expired"})"};
    return route(req, account);
}

CloudHttpReply UserCentre::tokenReply(const Account &a)
{
    // tokens carry only subject and expiry: each one issued gets a later expiry than the
    // last, so a new sign-in never gets back a token already out (or revoked)
    auto fresh = [&](const QByteArray &secret, qint64 expiry) {
        qint64 &last = m_lastExpiry[secret + '|' + a.userId.toUtf8()];
        last = qMax(expiry, last + 1);
        return QString::fromLatin1(CloudToken::make(secret, a.userId.toUtf8(), last));
    };
    QJsonObject o{{"code", 200},
                  {"msg", "success"},
                  {"user_id", a.userId},
                  {"access_token", fresh(m_secret, now() + m_lifetime)},
                  {"refresh_token", fresh(m_secret + "/refresh", now() + 30 * 86400)},
                  {"expires_in", qint64(m_lifetime)},
                  {"bizDomain", m_bizDomain},
                  {"bizDomainBackup", ""},
                  {"bizIp", m_bind},
                  {"bizIpBackup", ""}};
    return {200, json(o)};
}

QJsonObject UserCentre::deviceRecord(const Device &d, const Account &a) const
{
    QString groupName;
    for (const QJsonValue &g : a.groups)
        if (g.toObject().value("groupId").toInt() == d.groupId)
            groupName = g.toObject().value("groupName").toString();
    const bool online = d.online && (!d.lowPower || d.awake);
    quint64 feature = 0;
    if (d.config.twoLens)
        feature |= 1;
    if (d.lowPower)
        feature |= 2;
    QJsonObject o{{"devId", d.cloudId.toLongLong()},
                  {"devSn", QString::fromLatin1(d.config.serial)},
                  {"devName", d.name},
                  {"devType", d.config.recorder ? 200 : 100},
                  {"devIsOnline", online ? 1 : 0},
                  {"isCorrectPassword", 1},
                  {"isBinder", 1},
                  {"groupId", d.groupId},
                  {"groupName", groupName},
                  {"seq", 0},
                  {"isTop", 0},
                  {"supportPlatform", 0},
                  {"devLoginUser", QString::fromLatin1(d.config.user)},
                  {"devLoginPassword", QString::fromLatin1(d.config.password)},
                  {"feature", double(feature)},
                  {"lastHeartTime", double(QDateTime::currentMSecsSinceEpoch())},
                  {"devSubType", 0},
                  {"isBindVersion", 0},
                  {"vaServices", ""}};
    if (d.config.recorder) {
        o["devChannelCount"] = d.config.channels;
        o["devChannelStates"] = QString(d.config.channels, online ? '1' : '0');
    }
    for (auto it = d.extra.begin(); it != d.extra.end(); ++it)
        o[it.key()] = it.value();
    return o;
}

CloudHttpReply UserCentre::command(const QJsonObject &o, const Account &a)
{
    const QString devId = text(o.value("devId"));
    VirtualDevice *device = nullptr;
    for (const Device &d : m_devices) {
        if (d.cloudId != devId || !owns(a, d))
            continue;
        for (int i = 0; m_sim && i < m_sim->deviceCount(); ++i)
            if (m_sim->device(i)->config().cloudId == d.cloudId.toLatin1())
                device = m_sim->device(i);
    }
    if (!device)
        return refuse(10050001, "device not found");
    const QString kind = o.value("kind").toString();
    const int code = o.value("code").toInt();
    const int channel = o.value("channel").toInt(-1);
    const bool hasBody = o.contains("body");
    const QByteArray body = o.value("body").toString().toLatin1();
    QByteArray answer;
    int status = 0;
    if (kind == "ptz") {
        status = device->applyPtz(channel, body, &answer);
    } else {
        ConfigStore::Call call = kind == "set"  ? ConfigStore::Call::Set
                               : kind == "cmd"  ? ConfigStore::Call::Cmd
                               : kind == "data" ? ConfigStore::Call::Data
                                                : ConfigStore::Call::Get;
        if (kind != "get" && kind != "set" && kind != "cmd" && kind != "data")
            return refuse(400, "unknown command kind");
        const ConfigStore::Answer r = device->store().handle(call, code, channel, body, hasBody);
        status = r.status;
        answer = r.body;
        // a recorder tells its version over the cloud in the cameras' form, with its
        // identity (data/nvr/cloud/1012.xml)
        if (status == 0)
            answer = device->store().cloudForm(code, answer);
    }
    if (status != 0)
        return refuse(10050000 - status, QString("the device answered %1").arg(status));
    return ok(QJsonObject{{"body", QString::fromLatin1(answer)}});
}

CloudHttpReply UserCentre::route(const CloudHttpRequest &req, const Account *account)
{
    const QByteArray &p = req.path;
    const QMap<QString, QString> query = CloudHttpServer::parseForm(req.query);
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();

    if (p == "/")
        return ok(QJsonValue::Undefined, "ok");

    // ---- user centre
    if (p == "/vantora-member-auth/oauth/token") {
        const QMap<QString, QString> form = CloudHttpServer::parseForm(req.body);
        const QString grant = form.value("grant_type");
        if (grant == "vantora_password") {
            const QString encoded = form.value("password");
            const Account *a = accountByUser(form.value("username"));
            const QString password = encoded.startsWith("v1:")
                                         ? QString::fromUtf8(QByteArray::fromBase64(encoded.mid(3).toLatin1()))
                                         : QString();
            if (!a || password != a->password)
                return refuse(10040111, "Incorrect account or password");
            return tokenReply(*a);
        }
        if (grant == "vantora_encrypt") {
            const QString encrypt = form.value("encrypt");
            for (auto it = m_qr.begin(); it != m_qr.end(); ++it) {
                if (it->status == QrApproved && !encrypt.isEmpty() && it->encrypt == encrypt) {
                    const Account *a = accountByUser(it->user);
                    m_qr.erase(it);   // one sign-in per code
                    if (a)
                        return tokenReply(*a);
                    break;
                }
            }
            return refuse(10040112, "The QR code is invalid or has expired");
        }
        if (grant == "vantora_refresh_token") {
            QByteArray subject;
            const QByteArray refresh = form.value("refresh_token").toUtf8();
            if (!m_revoked.contains(refresh)
                && CloudToken::check(m_secret + "/refresh", refresh, now(), &subject))
                if (const Account *a = accountById(subject))
                    return tokenReply(*a);
            return refuse(10040113, "The refresh token is invalid or has expired");
        }
        return refuse(10040110, "unsupported grant type");
    }
    if (p == "/vantora-client/user/info") {
        QJsonObject data{{"userId", account->userId}, {"userName", account->userName},
                         {"account", account->user}};
        data["engineer"] = account->engineer.isEmpty() ? QJsonObject{{"identity", 0}, {"engineerStatus", 0}}
                                                       : account->engineer;
        return ok(data);
    }
    if (p == "/vantora-member-auth/logout") {
        m_revoked.insert(req.headers.value("authorization").mid(7));
        const QByteArray refresh = body.value("refreshToken").toString().toUtf8();
        if (!refresh.isEmpty())
            m_revoked.insert(refresh);
        return ok(QJsonValue::Undefined);
    }
    if (p == "/vantora-client/scan/login/qr_code") {
        const QString token = QString("qr%1-%2").arg(++m_qrCounter).arg(
            QString::fromLatin1(CloudToken::make(m_secret + "/qr", QByteArray::number(m_qrCounter), now()).right(16)));
        m_qr.insert(token, Qr{});
        m_lastQr = token;
        return ok(QJsonObject{{"fixedCode", "vantora-login:" + token}, {"token", token}});
    }
    if (p == "/vantora-client/scan/login/authorization/status") {
        auto it = m_qr.find(query.value("token"));
        if (it == m_qr.end())
            return refuse(10040114, "The QR code has expired");
        QJsonObject data{{"status", it->status}};
        if (it->status == QrApproved)
            data["encrypt"] = it->encrypt;
        return ok(data);
    }
    if (p == "/vantora-resource/version/upgrade/check")
        return ok(m_forceUpgrade);

    // ---- upgrade server
    if (p == "/vantora-upgrade/app/upgrade/get/version")
        return ok(m_upgrade);

    // ---- firmware update server
    if (p == "/update/firmware")
        return firmwareReply(query.value("device_identify"));
    if (p.startsWith("/firmware/"))
        return firmwareFileReply(QString::fromUtf8(QByteArray::fromPercentEncoding(p.mid(10))));

    // ---- business server
    if (p == "/vantora-member-device/device/list") {
        const int current = qMax(1, query.value("current").toInt());
        const int size = qBound(1, query.value("size").toInt(), 100);
        QList<const Device *> mine;
        for (const Device &d : m_devices)
            if (owns(*account, d))
                mine << &d;
        const int pages = (mine.size() + size - 1) / size;
        QJsonArray records;
        for (int i = (current - 1) * size; i < mine.size() && i < current * size; ++i)
            records.append(deviceRecord(*mine[i], *account));
        return ok(QJsonObject{{"pages", pages}, {"total", mine.size()}, {"current", current},
                              {"size", size}, {"records", records}});
    }
    if (p == "/vantora-member-device/device/group/list")
        return ok(account->groups);
    if (p == "/vantora-member-device/device/share/permission")
        return ok(account->shares);
    if (p == "/vantora-member-device/device/low/power/online/status") {
        QJsonArray states;
        for (const QString &id : query.value("devIds").split(',', Qt::SkipEmptyParts))
            for (const Device &d : m_devices)
                if (d.cloudId == id && owns(*account, d) && d.lowPower)
                    states.append(QJsonObject{{"devId", d.cloudId.toLongLong()},
                                              {"devIsOnline", d.online && d.awake ? 1 : 0}});
        return ok(states);
    }
    if (p == "/vantora-member-device/device/wake/low/power") {
        const QJsonArray ids = body.value("devIds").toArray();
        bool all = !ids.isEmpty();
        for (const QJsonValue &v : ids) {
            bool found = false;
            for (Device &d : m_devices)
                if (d.cloudId == text(v) && owns(*account, d) && d.lowPower && d.online) {
                    d.awake = true;
                    found = true;
                }
            all = all && found;
        }
        QJsonObject o{{"code", 200}, {"msg", all ? "ok" : "device not found or offline"}, {"success", all}};
        return {200, json(o)};
    }
    if (p == "/vantora-member-device/device/modify/name") {
        const QString id = text(body.value("devId"));
        const QString name = body.value("name").toString();
        if (name.trimmed().isEmpty() || name.size() > 64)
            return refuse(10050002, "The device name is empty or too long");
        for (Device &d : m_devices)
            if (d.cloudId == id && owns(*account, d)) {
                d.name = name;
                return ok(QJsonValue::Undefined);
            }
        return refuse(10050001, "device not found");
    }
    if (p == "/vantora-mall/iot/pc/commodity/purchase/qr_code") {
        const int refuseCode = m_purchase.value("refuse_code").toInt(0);
        if (refuseCode)
            return refuse(refuseCode, m_purchase.value("refuse_msg").toString("purchase refused"));
        const QString sn = query.value("deviceSn");
        QString content = m_purchase.value("content").toString("https://shop.vantora.test/4g?sn=%1");
        content.replace("%1", QString::fromLatin1(QUrl::toPercentEncoding(sn)));
        return ok(QJsonObject{{"content", content},
                              {"effectiveDuration", m_purchase.value("effectiveDuration").toInt(300)}});
    }
    if (p == "/vantora-mall/device/va_service") {
        const QJsonObject plan = m_plans.value(query.value("devSn")).toObject();
        if (query.value("type") != "4g" || plan.isEmpty())
            return refuse(10060001, "no 4G service for this device");
        return ok(QJsonObject{{"vaService", plan}});
    }
    if (p == "/vantora-netty-manager/netty/manager/get/available/netty/server") {
        return ok(QJsonObject{{"ip", m_push.value("ip").toString(m_bind)},
                              {"port", text(m_push.value("port")).isEmpty() ? QString("0")
                                                                            : text(m_push.value("port"))},
                              {"token", QString::fromLatin1(CloudToken::make(
                                            m_secret + "/push", account->userId.toUtf8(), now() + m_lifetime))}});
    }
    if (p == m_commandPath)
        return command(body, *account);
    return {404, R"({"code":404,"msg":"no such path"})"};
}
