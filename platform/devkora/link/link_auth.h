#pragma once
// Challenge-response of the link login: the device sends a random nonce, the client
// adds one of its own and answers HMAC-SHA256(key = password, "devkora-login-v2" |
// device nonce | client nonce | user). The password never crosses the wire.

#include <QByteArray>

namespace devkora::link {

class LinkAuth {
public:
    static QByteArray nonce();   // kNonceSize random bytes (OpenSSL RAND_bytes)
    // nonces: the device's nonce followed by the client's
    static QByteArray proof(const QByteArray &password, const QByteArray &nonces,
                            const QByteArray &user);
    // constant-time comparison of a received proof
    static bool verify(const QByteArray &password, const QByteArray &nonces,
                       const QByteArray &user, const QByteArray &proof);
};

} // namespace devkora::link
