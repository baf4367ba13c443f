#pragma once
// AES-256-GCM sealing of secrets kept in the database, with a per-installation key kept
// in an owner-only file beside it.

#include <cstddef>
#include <string>

class StavelSecretBox {
public:
    StavelSecretBox();
    ~StavelSecretBox();
    StavelSecretBox(const StavelSecretBox &) = delete;
    StavelSecretBox &operator=(const StavelSecretBox &) = delete;

    // Reads the key file, or creates it (0600) with a fresh random key when absent.
    // A key file of the wrong size is kept aside under a new name and replaced.
    bool open(const std::string &keyPath, std::string *error);
    void close();
    bool isOpen() const { return m_open; }

    // sealed = version byte | 12-byte nonce | ciphertext | 16-byte tag; `label` is bound
    // as associated data so a value cannot be moved to another kind of field.
    bool seal(const void *plain, size_t size, const std::string &label, std::string &sealed) const;
    bool unseal(const void *sealed, size_t size, const std::string &label, std::string &plain) const;

private:
    unsigned char m_key[32];
    bool m_open = false;
};
