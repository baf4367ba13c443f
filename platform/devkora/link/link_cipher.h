#pragma once
// The sealing of a logged-in link (README.md, "Sealed frames"): per-direction AES-256-GCM
// keys from HKDF-SHA256, the frame header as associated data and a per-direction counter
// as the nonce. Both sides use this one class.
//
// seal() and open() touch separate halves, so one thread may send while another receives;
// start(), clear() and moving need both quiet. The keys live only in the key schedules
// (Intel's multi-buffer library where it runs, else the OpenSSL contexts) and are wiped by
// clear() and the destructor.

#include "link_frame.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace devkora::link {

class LinkCipher {
public:
    enum class Side { Client, Device };
    enum class Open { Ok, NotSealed, Short, Repeated, Skipped, Failed };

    LinkCipher();
    ~LinkCipher();
    LinkCipher(const LinkCipher &) = delete;
    LinkCipher &operator=(const LinkCipher &) = delete;
    LinkCipher(LinkCipher &&other) noexcept;
    LinkCipher &operator=(LinkCipher &&other) noexcept;

    // Derives the session keys after a successful login; false when OpenSSL fails.
    bool start(Side side, const QByteArray &password, const QByteArray &deviceNonce,
               const QByteArray &clientNonce, const QByteArray &user);
    bool active() const { return m_fast || m_send; }
    void clear();

    // A whole sealed frame. The payload may come in two pieces, so that a caller can put
    // a field of its own in front of a shared buffer without copying it first. Empty when
    // the payload is over kMaxPayload or the counter is spent.
    QByteArray seal(LinkType type, uint32_t sequence, const char *first, int firstSize,
                    const char *second = nullptr, int secondSize = 0);
    QByteArray seal(LinkType type, uint32_t sequence, const QByteArray &payload)
    {
        return seal(type, sequence, payload.constData(), payload.size());
    }
    // The same into out, whose allocation is reused when it is large enough (a sender of
    // many equal frames seals without allocating); false, and out empty, where seal() gives
    // an empty frame.
    bool sealInto(QByteArray &out, LinkType type, uint32_t sequence, const char *first, int firstSize,
                  const char *second = nullptr, int secondSize = 0);

    // Opens a received frame in place; on Ok its payload is the plain payload. Anything
    // else means the stream can no longer be trusted: the caller closes the connection.
    Open open(LinkFrame &frame);

    // for log lines: what went wrong, without keys or counters
    static const char *describe(Open result);

    // which implementation seals and opens, for the benchmarks' output
    static const char *implementation();

private:
    bool openWithContext(unsigned char *p, int size, const char *head, const unsigned char *iv);

    struct FastKeys;
    // AES-256-GCM of Intel's multi-buffer library (AVX-512/VAES, AVX2 or SSE, chosen for
    // the processor): three to four times OpenSSL 3.0's speed on an upload. Null where the
    // library cannot run; then the OpenSSL contexts below seal and open.
    std::unique_ptr<FastKeys> m_fast;
    EVP_CIPHER_CTX *m_send = nullptr;
    EVP_CIPHER_CTX *m_receive = nullptr;
    uint64_t m_sendCounter = 0;
    uint64_t m_receiveCounter = 0;
};

} // namespace devkora::link
