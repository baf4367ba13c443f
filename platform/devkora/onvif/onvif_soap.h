#pragma once
// SOAP 1.2 over HTTP to one ONVIF device (libcurl). Requests carry a WS-Security
// UsernameToken with the password digest (never the password) and a creation time on the
// device's clock; a device that answers 401 with a digest challenge is asked again with
// HTTP digest authentication, and keeps being asked that way. Answers are capped and read
// into an OnvifNode tree. One caller at a time (the session serialises its calls).

#include "onvif_xml.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>

class OnvifSoap {
public:
    static constexpr int kMaxAnswerBytes = 1024 * 1024;

    OnvifSoap(QByteArray user, QByteArray password);
    ~OnvifSoap();

    // The device clock minus the PC clock, applied to every token's creation time.
    void setClockOffsetMs(int64_t ms) { m_clockOffsetMs = ms; }
    int64_t clockOffsetMs() const { return m_clockOffsetMs; }

    // POSTs the envelope of body (one request element) to url and reads the answer's Body.
    // 0, DVK_ERR_USER_PASSWORD (401 or a NotAuthorized fault), DVK_ERR_NETWORK,
    // DVK_ERR_RSP_TIMEOUT, DVK_ERR_XML (malformed or oversized answer, another fault);
    // *error says why in words.
    int call(const QByteArray &url, const QByteArray &body, bool authenticate, OnvifNode *answerBody,
             QString *error, int timeoutMs);

    // The UsernameToken header for a creation time and nonce (exposed for tests).
    static QByteArray securityHeader(const QByteArray &user, const QByteArray &password,
                                     const QByteArray &created, const QByteArray &nonce);
    // base64 (SHA-1 (nonce + created + password))
    static QByteArray passwordDigest(const QByteArray &nonce, const QByteArray &created,
                                     const QByteArray &password);

private:
    QByteArray envelope(const QByteArray &body, bool authenticate) const;

    QByteArray m_user;
    QByteArray m_password;
    std::atomic<int64_t> m_clockOffsetMs{0};
    bool m_httpDigest = false;   // the device asked for HTTP digest
};
