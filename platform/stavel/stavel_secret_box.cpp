#include "stavel_secret_box.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;

bool readExactly(int fd, unsigned char *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    // The file must hold the key and nothing more.
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool writeExactly(int fd, const unsigned char *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

StavelSecretBox::StavelSecretBox()
{
    std::memset(m_key, 0, sizeof m_key);
}

StavelSecretBox::~StavelSecretBox()
{
    close();
}

void StavelSecretBox::close()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
    m_open = false;
}

bool StavelSecretBox::open(const std::string &keyPath, std::string *error)
{
    close();
    int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        const bool ok = readExactly(fd, m_key, kKeySize);
        ::close(fd);
        if (ok) {
            m_open = true;
            return true;
        }
        // Not a key file of ours: keep it for inspection, never overwrite it.
        const std::string aside = keyPath + ".invalid-" + std::to_string(std::time(nullptr));
        if (std::rename(keyPath.c_str(), aside.c_str()) != 0) {
            if (error)
                *error = "key file " + keyPath + " is unreadable and cannot be moved aside";
            return false;
        }
        if (error)
            *error = "key file " + keyPath + " was not a key; kept as " + aside;
    } else if (errno != ENOENT) {
        if (error)
            *error = "cannot read key file " + keyPath + ": " + std::strerror(errno);
        return false;
    }

    if (RAND_bytes(m_key, int(kKeySize)) != 1) {
        if (error)
            *error = "no random source for the key file";
        return false;
    }
    fd = ::open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) {
        // Another process made the key a moment ago: use that one.
        close();
        fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && readExactly(fd, m_key, kKeySize);
        if (fd >= 0)
            ::close(fd);
        m_open = ok;
        if (!ok && error)
            *error = "key file " + keyPath + " appeared but cannot be read";
        return ok;
    }
    if (fd < 0) {
        if (error)
            *error = "cannot create key file " + keyPath + ": " + std::strerror(errno);
        close();
        return false;
    }
    const bool ok = writeExactly(fd, m_key, kKeySize);
    ::close(fd);
    if (!ok) {
        ::unlink(keyPath.c_str());   // a partial key we just made protects nothing yet
        if (error)
            *error = "cannot write key file " + keyPath;
        close();
        return false;
    }
    m_open = true;
    return true;
}

bool StavelSecretBox::seal(const void *plain, size_t size, const std::string &label,
                           std::string &sealed) const
{
    if (!m_open)
        return false;
    sealed.assign(1 + kNonceSize + size + kTagSize, '\0');
    auto *out = reinterpret_cast<unsigned char *>(&sealed[0]);
    out[0] = kVersion;
    unsigned char *nonce = out + 1;
    unsigned char *cipher = nonce + kNonceSize;
    unsigned char *tag = cipher + size;
    if (RAND_bytes(nonce, int(kNonceSize)) != 1)
        return false;

    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, m_key, nonce) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &len,
                             reinterpret_cast<const unsigned char *>(label.data()),
                             int(label.size())) == 1
        && EVP_EncryptUpdate(ctx, cipher, &len, static_cast<const unsigned char *>(plain),
                             int(size)) == 1
        && EVP_EncryptFinal_ex(ctx, cipher + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        sealed.clear();
    return ok;
}

bool StavelSecretBox::unseal(const void *sealedData, size_t size, const std::string &label,
                             std::string &plain) const
{
    plain.clear();
    if (!m_open || size < 1 + kNonceSize + kTagSize)
        return false;
    const auto *in = static_cast<const unsigned char *>(sealedData);
    if (in[0] != kVersion)
        return false;
    const unsigned char *nonce = in + 1;
    const unsigned char *cipher = nonce + kNonceSize;
    const size_t cipherSize = size - 1 - kNonceSize - kTagSize;
    unsigned char tag[kTagSize];
    std::memcpy(tag, cipher + cipherSize, kTagSize);

    plain.assign(cipherSize, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0;
    auto *out = reinterpret_cast<unsigned char *>(&plain[0]);
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, m_key, nonce) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &len,
                             reinterpret_cast<const unsigned char *>(label.data()),
                             int(label.size())) == 1
        && EVP_DecryptUpdate(ctx, out, &len, cipher, int(cipherSize)) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1
        && EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        OPENSSL_cleanse(&plain[0], plain.size());
        plain.clear();
    }
    return ok;
}
