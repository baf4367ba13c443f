#pragma once
// A small TLS server on loopback for the speech client's transport tests: one connection
// at a time, each answered by the test's responder after the request head arrived.

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TlsPeer {
public:
    // writes the answer for one request head; the connection closes when it returns
    using Responder = std::function<void(SSL *ssl, const std::string &head)>;

    TlsPeer(const std::string &certFile, const std::string &keyFile, Responder responder);
    ~TlsPeer();

    int port() const { return m_port; }
    int accepted() const { return m_accepted; }
    std::vector<std::string> heads() const;
    void setResponder(Responder r);

    static void writeAll(SSL *ssl, const std::string &data);

private:
    void run();

    SSL_CTX *m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    Responder m_responder;
    std::thread m_thread;
};
