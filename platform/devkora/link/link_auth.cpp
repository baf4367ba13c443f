#include "link_auth.h"

#include "link_frame.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace devkora::link {

QByteArray LinkAuth::nonce()
{
    QByteArray out(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), kNonceSize) != 1)
        throw std::runtime_error("no random bytes for the login nonce");
    return out;
}

QByteArray LinkAuth::proof(const QByteArray &password, const QByteArray &nonces,
                           const QByteArray &user)
{
    QByteArray message("devkora-login-v2");
    message.append(nonces).append(user);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), password.constData(), password.size(),
         reinterpret_cast<const unsigned char *>(message.constData()),
         static_cast<size_t>(message.size()), md, &len);
    QByteArray out(reinterpret_cast<const char *>(md), static_cast<int>(len));
    OPENSSL_cleanse(md, sizeof md);
    return out;
}

bool LinkAuth::verify(const QByteArray &password, const QByteArray &nonces,
                      const QByteArray &user, const QByteArray &proof)
{
    const QByteArray expected = LinkAuth::proof(password, nonces, user);
    return proof.size() == expected.size() &&
           CRYPTO_memcmp(proof.constData(), expected.constData(),
                         static_cast<size_t>(expected.size())) == 0;
}

} // namespace devkora::link
