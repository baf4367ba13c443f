#include "link_cipher.h"

#include "link_encoder.h"

#include <intel-ipsec-mb.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>
#include <utility>

namespace devkora::link {

namespace {

constexpr int kKeySize = 32;
constexpr int kIvSize = 12;
constexpr char kInfo[] = "devkora-link-v2 session keys";

void counterIv(uint64_t counter, unsigned char *iv)
{
    std::memset(iv, 0, kIvSize);
    for (int i = 0; i < 8; ++i)
        iv[4 + i] = static_cast<unsigned char>((counter >> (8 * i)) & 0xFF);
}

bool hkdf(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, unsigned char *out,
          size_t outSize)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    if (!ctx)
        return false;
    // an empty password is still a valid key input; HKDF wants a non-null pointer
    static const unsigned char none = 0;
    const auto *key = ikm.isEmpty() ? &none : reinterpret_cast<const unsigned char *>(ikm.constData());
    bool ok = EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char *>(salt.constData()),
                                          salt.size()) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_key(ctx, key, ikm.size()) == 1 &&
              EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char *>(info.constData()),
                                          info.size()) == 1;
    size_t len = outSize;
    ok = ok && EVP_PKEY_derive(ctx, out, &len) == 1 && len == outSize;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

EVP_CIPHER_CTX *keyedContext(const unsigned char *key, bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return nullptr;
    const int ok = encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nullptr)
                           : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nullptr);
    if (ok != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

// The library's function table for this processor, set up once; its GCM calls keep no
// state in it, so every thread shares it. Null where the library cannot run here.
IMB_MGR *gcmLibrary()
{
    static IMB_MGR *const mgr = []() -> IMB_MGR * {
        IMB_MGR *m = alloc_mb_mgr(0);
        if (!m)
            return nullptr;
        init_mb_mgr_auto(m, nullptr);
        if (imb_get_errno(m) != 0) {
            free_mb_mgr(m);
            return nullptr;
        }
        return m;
    }();
    return mgr;
}

uint64_t readCounter(const char *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

} // namespace

struct LinkCipher::FastKeys {
    gcm_key_data send;
    gcm_key_data receive;
};

const char *LinkCipher::implementation()
{
    IMB_MGR *mgr = gcmLibrary();
    if (!mgr)
        return "OpenSSL";
    switch (mgr->used_arch) {
    case IMB_ARCH_AVX512: return "intel-ipsec-mb AVX-512";
    case IMB_ARCH_AVX2: return "intel-ipsec-mb AVX2";
    case IMB_ARCH_AVX: return "intel-ipsec-mb AVX";
    default: return "intel-ipsec-mb SSE";
    }
}

LinkCipher::LinkCipher() = default;

LinkCipher::~LinkCipher()
{
    clear();
}

LinkCipher::LinkCipher(LinkCipher &&other) noexcept
{
    *this = std::move(other);
}

LinkCipher &LinkCipher::operator=(LinkCipher &&other) noexcept
{
    if (this != &other) {
        clear();
        std::swap(m_fast, other.m_fast);
        std::swap(m_send, other.m_send);
        std::swap(m_receive, other.m_receive);
        m_sendCounter = std::exchange(other.m_sendCounter, 0);
        m_receiveCounter = std::exchange(other.m_receiveCounter, 0);
    }
    return *this;
}

bool LinkCipher::start(Side side, const QByteArray &password, const QByteArray &deviceNonce,
                       const QByteArray &clientNonce, const QByteArray &user)
{
    clear();
    if (deviceNonce.size() != kNonceSize || clientNonce.size() != kNonceSize)
        return false;
    unsigned char keys[2 * kKeySize];
    QByteArray info(kInfo, int(sizeof kInfo));   // the NUL separates the label from the user
    info.append(user);
    if (!hkdf(password, deviceNonce + clientNonce, info, keys, sizeof keys)) {
        OPENSSL_cleanse(keys, sizeof keys);
        return false;
    }
    // first half: client to device; second half: device to client
    const unsigned char *toDevice = keys, *toClient = keys + kKeySize;
    const bool client = side == Side::Client;
    if (IMB_MGR *mgr = gcmLibrary()) {
        m_fast = std::make_unique<FastKeys>();
        IMB_AES256_GCM_PRE(mgr, client ? toDevice : toClient, &m_fast->send);
        IMB_AES256_GCM_PRE(mgr, client ? toClient : toDevice, &m_fast->receive);
        OPENSSL_cleanse(keys, sizeof keys);
        m_sendCounter = m_receiveCounter = 0;
        return true;
    }
    m_send = keyedContext(client ? toDevice : toClient, true);
    m_receive = keyedContext(client ? toClient : toDevice, false);
    OPENSSL_cleanse(keys, sizeof keys);
    if (!m_send || !m_receive) {
        clear();
        return false;
    }
    m_sendCounter = m_receiveCounter = 0;
    return true;
}

void LinkCipher::clear()
{
    if (m_fast) {
        OPENSSL_cleanse(m_fast.get(), sizeof *m_fast);
        m_fast.reset();
    }
    // freeing a context cleanses its key schedule
    EVP_CIPHER_CTX_free(m_send);
    EVP_CIPHER_CTX_free(m_receive);
    m_send = m_receive = nullptr;
    m_sendCounter = m_receiveCounter = 0;
}

QByteArray LinkCipher::seal(LinkType type, uint32_t sequence, const char *first, int firstSize,
                            const char *second, int secondSize)
{
    QByteArray out;
    sealInto(out, type, sequence, first, firstSize, second, secondSize);
    return out;
}

bool LinkCipher::sealInto(QByteArray &out, LinkType type, uint32_t sequence, const char *first, int firstSize,
                          const char *second, int secondSize)
{
    if (!active() || firstSize < 0 || secondSize < 0 || uint64_t(firstSize) + uint64_t(secondSize) > kMaxPayload) {
        out.clear();
        return false;
    }
    // a spent counter would repeat a nonce: never seal with it
    if (m_sendCounter == UINT64_MAX) {
        out.clear();
        return false;
    }
    const int size = firstSize + secondSize;
    // within its allocation a resize does not reallocate (only resize(0) would free it)
    out.resize(kHeaderSize + size + kSealOverhead);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    LinkEncoder::header(out.data(), type, kFlagSealed, sequence, uint32_t(size + kSealOverhead));
    unsigned char iv[kIvSize];
    counterIv(m_sendCounter, iv);
    unsigned char *trailer = o + kHeaderSize + size;
    for (int i = 0; i < 8; ++i)
        trailer[i] = static_cast<unsigned char>((m_sendCounter >> (8 * i)) & 0xFF);
    if (m_fast) {
        IMB_MGR *mgr = gcmLibrary();
        gcm_context_data ctx;
        IMB_AES256_GCM_INIT(mgr, &m_fast->send, &ctx, iv, o, kHeaderSize);
        if (firstSize > 0)
            IMB_AES256_GCM_ENC_UPDATE(mgr, &m_fast->send, &ctx, o + kHeaderSize,
                                      reinterpret_cast<const uint8_t *>(first), uint64_t(firstSize));
        if (secondSize > 0)
            IMB_AES256_GCM_ENC_UPDATE(mgr, &m_fast->send, &ctx, o + kHeaderSize + firstSize,
                                      reinterpret_cast<const uint8_t *>(second), uint64_t(secondSize));
        IMB_AES256_GCM_ENC_FINALIZE(mgr, &m_fast->send, &ctx, trailer + kCounterSize, kTagSize);
        OPENSSL_cleanse(&ctx, sizeof ctx);
        ++m_sendCounter;
        return true;
    }
    int len = 0;
    bool ok = EVP_EncryptInit_ex(m_send, nullptr, nullptr, nullptr, iv) == 1 &&
              EVP_EncryptUpdate(m_send, nullptr, &len, o, kHeaderSize) == 1;
    if (ok && firstSize > 0)
        ok = EVP_EncryptUpdate(m_send, o + kHeaderSize, &len, reinterpret_cast<const unsigned char *>(first),
                               firstSize) == 1 && len == firstSize;
    if (ok && secondSize > 0)
        ok = EVP_EncryptUpdate(m_send, o + kHeaderSize + firstSize, &len,
                               reinterpret_cast<const unsigned char *>(second), secondSize) == 1 &&
             len == secondSize;
    ok = ok && EVP_EncryptFinal_ex(m_send, o + kHeaderSize + size, &len) == 1 && len == 0;
    ok = ok && EVP_CIPHER_CTX_ctrl(m_send, EVP_CTRL_GCM_GET_TAG, kTagSize, trailer + kCounterSize) == 1;
    if (!ok) {
        out.clear();
        return false;
    }
    ++m_sendCounter;
    return true;
}

LinkCipher::Open LinkCipher::open(LinkFrame &frame)
{
    if (!(frame.flags & kFlagSealed) || !active())
        return Open::NotSealed;
    const int total = frame.payload.size();
    if (total < kSealOverhead)
        return Open::Short;
    const int size = total - kSealOverhead;
    const uint64_t counter = readCounter(frame.payload.constData() + size);
    // checked before the tag so the log can tell a replay or a loss from a forgery; a
    // forged counter still fails the tag, since the counter is the nonce
    if (counter < m_receiveCounter)
        return Open::Repeated;
    if (counter > m_receiveCounter)
        return Open::Skipped;
    char head[kHeaderSize];
    LinkEncoder::header(head, frame.type, frame.flags, frame.sequence, uint32_t(total));
    unsigned char iv[kIvSize];
    counterIv(counter, iv);
    auto *p = reinterpret_cast<unsigned char *>(frame.payload.data());   // decrypted in place
    bool ok = false;
    if (m_fast) {
        IMB_MGR *mgr = gcmLibrary();
        gcm_context_data ctx;
        unsigned char tag[kTagSize];
        IMB_AES256_GCM_INIT(mgr, &m_fast->receive, &ctx, iv, reinterpret_cast<const uint8_t *>(head), kHeaderSize);
        if (size > 0)
            IMB_AES256_GCM_DEC_UPDATE(mgr, &m_fast->receive, &ctx, p, p, uint64_t(size));
        IMB_AES256_GCM_DEC_FINALIZE(mgr, &m_fast->receive, &ctx, tag, kTagSize);
        ok = CRYPTO_memcmp(tag, p + size + kCounterSize, kTagSize) == 0;
        OPENSSL_cleanse(&ctx, sizeof ctx);
    } else {
        ok = openWithContext(p, size, head, iv);
    }
    if (!ok) {
        frame.payload.clear();   // nothing of a forged frame stays readable
        return Open::Failed;
    }
    frame.payload.truncate(size);
    ++m_receiveCounter;
    return Open::Ok;
}

bool LinkCipher::openWithContext(unsigned char *p, int size, const char *head, const unsigned char *iv)
{
    int len = 0;
    bool ok = EVP_DecryptInit_ex(m_receive, nullptr, nullptr, nullptr, iv) == 1 &&
              EVP_DecryptUpdate(m_receive, nullptr, &len, reinterpret_cast<const unsigned char *>(head),
                                kHeaderSize) == 1;
    if (ok && size > 0)
        ok = EVP_DecryptUpdate(m_receive, p, &len, p, size) == 1 && len == size;
    ok = ok && EVP_CIPHER_CTX_ctrl(m_receive, EVP_CTRL_GCM_SET_TAG, kTagSize, p + size + kCounterSize) == 1;
    return ok && EVP_DecryptFinal_ex(m_receive, p + size, &len) == 1;
}

const char *LinkCipher::describe(Open result)
{
    switch (result) {
    case Open::Ok: return "was opened";
    case Open::NotSealed: return "was not sealed";
    case Open::Short: return "is too short to be sealed";
    case Open::Repeated: return "repeats an earlier frame";
    case Open::Skipped: return "follows a missing frame";
    case Open::Failed: return "failed authentication";
    }
    return "is broken";
}

} // namespace devkora::link
