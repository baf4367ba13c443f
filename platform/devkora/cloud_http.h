#pragma once
// Cloud side of the SDK: the client header, the session, HTTP requests to the three
// server kinds through libcurl (TLS verified), and the cloud twins of the device commands,
// which go to the business server and answer on the cloud answer thread.

#include "devkora.h"

#include <QByteArray>
#include <QString>

#include <mutex>

class CloudHttp {
public:
    static CloudHttp &instance();

    void setHeader(const DKV_HTTP_HEADER &header);
    void setUpgradeHost(const QByteArray &host);
    void setClientIds(const QByteArray &a, const QByteArray &b);
    void setSession(const QByteArray &access, const QByteArray &refresh, const QByteArray &domain,
                    const QByteArray &backup, int64_t expiry);
    void clearSession();
    QByteArray accessToken() const;
    void setUserInfo(const QByteArray &json);
    QByteArray userId() const;

    // synchronous request; 0 with *reply set, else a negative status (README.md)
    int request(int method, int server, const QByteArray &path, const QByteArray &params,
                QByteArray *reply);
    // a cloud command: 0 when handed over; the answer comes as cloud message `code`
    // (answerType for PTZ) with "<DevId>key</DevId>" in front of the device's text
    int command(const char *key, int code, const char *kind, const char *body, int channel,
                unsigned answerType);

private:
    CloudHttp() = default;
    QList<QByteArray> hosts(int server) const;
    int perform(int method, const QByteArray &url, const QByteArray &params,
                const QByteArray &contentType, QByteArray *reply);

    mutable std::mutex m_mutex;   // guards every member below
    DKV_HTTP_HEADER m_header{};
    QByteArray m_upgradeHost;
    QByteArray m_clientId1, m_clientId2;
    QByteArray m_access, m_refresh, m_domain, m_backup;
    int64_t m_expiry = 0;   // Unix seconds: 64-bit, past 2038
    QByteArray m_userId;
};
