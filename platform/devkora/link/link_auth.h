#pragma once
// Challenge-response of the link login: the device sends a random nonce, the client
// answers HMAC-SHA256(key = password, "devkora-login-v1" | nonce | user). The password
// never crosses the wire.

#include <QByteArray>

namespace devkora::link {

class LinkAuth {
public:
    static QByteArray nonce();   // kNonceSize random bytes (OpenSSL RAND_bytes)
    static QByteArray proof(const QByteArray &password, const QByteArray &nonce,
                            const QByteArray &user);
    // constant-time comparison of a received proof
    static bool verify(const QByteArray &password, const QByteArray &nonce,
                       const QByteArray &user, const QByteArray &proof);
};

} // namespace devkora::link
