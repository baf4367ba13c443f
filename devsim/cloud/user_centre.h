#pragma once
// The fake cloud's HTTPS servers of accounts and devices: the user centre (tokens, user
// info, logout, QR-code login), the business server (device list, groups, shares,
// low-power states, wake-up, rename, purchase QR code, 4G service, push-server lookup,
// cloud commands) and the upgrade server, all on one port. Runs on a thread of its own;
// every public call may come from any thread. devsim/README.md has the configuration.

#include "cloud_tls.h"
#include "devsim_config.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

class CloudHttpServer;
class DevSim;
class QThread;
struct CloudHttpReply;
struct CloudHttpRequest;

class UserCentre {
public:
    // A reply put in place of the real one (tests); page > 0 only for that "current".
    struct Canned {
        int httpStatus = 200;
        QByteArray body;
        int delayMs = 0;
        int page = 0;
        bool once = false;
    };
    struct Seen {
        QByteArray method, path, query, body;
        bool authorised = false;   // carried a valid bearer token
    };
    // The firmware update server: files served under "/firmware/<name>" and offers by
    // device identity answered at "/update/firmware".
    enum class FileFault { None, WrongMd5, NotFound, Cut, Stall, PlainRedirect };
    struct FirmwareFile {
        QByteArray bytes;
        FileFault fault = FileFault::None;
    };
    struct FirmwareOffer {
        int ret = 0;
        QString error;
        bool update = true;        // false: ret and error only
        QString deviceIdentify;    // the offered firmware's identity
        QString file;              // a served file's name (file_url and file_md5 from it)
        QString fileUrl, fileMd5;  // given as they are when file is empty
    };
    // QR scan states as a phone moves them
    enum QrStatus { QrWaiting = 1, QrScanned = 2, QrApproved = 3, QrCancelled = 4 };

    UserCentre();
    ~UserCentre();
    UserCentre(const UserCentre &) = delete;
    UserCentre &operator=(const UserCentre &) = delete;

    // The section "user_centre" of config.cloud; devices with a cloud id are the accounts'
    // devices, answering cloud commands from sim's devices when sim is given.
    bool start(const DevSimConfig &config, DevSim *sim, QString *error);
    void stop();

    quint16 port() const { return m_port; }
    QString url() const;          // "https://127.0.0.1:<port>"
    QString caFile() const { return m_tls.caFile; }
    CloudTls tls() const { return m_tls; }
    QString bindAddress() const { return m_bind; }
    // where the push-server lookup sends the client (the configured "push" otherwise)
    void setPushServer(const QString &ip, quint16 port);

    // The phone side of the QR-code login: moves the code to a state; approving signs it in
    // for user (an account name). False for an unknown code or user.
    bool setQrStatus(const QString &qrToken, int status, const QString &user = QString());
    QString lastQrToken() const;

    void setFirmwareFile(const QString &name, const FirmwareFile &file);
    void setFirmwareOffer(const QString &identity, const FirmwareOffer &offer);
    void clearFirmware();
    QString firmwareUrl(const QString &name) const;   // where a served file is fetched
    static QByteArray md5Hex(const QByteArray &bytes);

    void setCanned(const QByteArray &path, const Canned &canned);
    void clearCanned();
    QList<Seen> requests() const;
    void clearRequests();
    int requestCount(const QByteArray &path) const;

    // account state the tests look at
    QString deviceName(const QString &cloudId) const;
    bool isAwake(const QString &cloudId) const;
    QByteArray makeAccessToken(const QByteArray &userId, qint64 expiry) const;

    // For the push server: the secret its server tokens are made under (the lookup issues
    // them); whether an access token is live (well formed, not expired, not revoked), with
    // its user id; the channel count of a recorder of that user's account (0: none).
    QByteArray pushSecret() const;
    bool isLiveAccessToken(const QByteArray &token, QByteArray *userId) const;
    int recorderChannels(const QByteArray &userId, const QString &cloudId) const;
    // For the access server: whether the account of userId has the device cloudId.
    bool accountHasDevice(const QByteArray &userId, const QString &cloudId) const;

private:
    struct Device {
        QString cloudId;
        QString account;          // empty: every account
        DeviceConfig config;
        QString name;
        bool online = true;
        bool lowPower = false;
        bool awake = false;
        int groupId = 0;
        QJsonObject extra;        // more keys of the list record
    };
    struct Account {
        QString user, password, userId, userName;
        QJsonObject engineer;
        QJsonArray groups, shares;
    };
    struct Qr {
        int status = QrWaiting;
        QString user;
        QString encrypt;
    };

    CloudHttpReply handle(const CloudHttpRequest &req);
    CloudHttpReply route(const CloudHttpRequest &req, const Account *account);
    CloudHttpReply tokenReply(const Account &a);
    CloudHttpReply command(const QJsonObject &o, const Account &a);
    CloudHttpReply firmwareReply(const QString &identity) const;
    CloudHttpReply firmwareFileReply(const QString &name) const;
    bool loadFirmware(const QJsonObject &section, QString *error);
    const Account *accountByUser(const QString &user) const;
    const Account *accountById(const QByteArray &id) const;
    QJsonObject deviceRecord(const Device &d, const Account &a) const;
    bool owns(const Account &a, const Device &d) const;

    QThread *m_thread = nullptr;
    CloudHttpServer *m_server = nullptr;
    DevSim *m_sim = nullptr;
    CloudTls m_tls;
    QString m_bind;
    quint16 m_port = 0;

    mutable QMutex m_mutex;   // guards everything below
    QByteArray m_secret;
    qint64 m_lifetime = 7200;
    QString m_bizDomain;
    QList<Account> m_accounts;
    QList<Device> m_devices;
    QByteArray m_commandPath;
    QJsonObject m_plans, m_upgrade, m_forceUpgrade, m_purchase, m_push;
    QHash<QString, Qr> m_qr;
    QString m_lastQr;
    QSet<QByteArray> m_revoked;
    QHash<QByteArray, qint64> m_lastExpiry;   // per secret and subject
    QMap<QByteArray, Canned> m_canned;
    QHash<QString, FirmwareFile> m_firmwareFiles;
    QHash<QString, FirmwareOffer> m_firmwareOffers;
    QList<Seen> m_seen;
    int m_qrCounter = 0;
};
