#include "tls_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

TlsPeer::TlsPeer(const std::string &certFile, const std::string &keyFile, Responder responder)
    : m_responder(std::move(responder))
{
    m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(m_ctx, certFile.c_str());
    SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM);
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    ::listen(m_listen, 8);
    socklen_t len = sizeof(a);
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

TlsPeer::~TlsPeer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
    SSL_CTX_free(m_ctx);
}

std::vector<std::string> TlsPeer::heads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heads;
}

void TlsPeer::setResponder(Responder r)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(r);
}

void TlsPeer::writeAll(SSL *ssl, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const int n = SSL_write(ssl, data.data() + sent, int(data.size() - sent));
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void TlsPeer::run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_accepted;
        timeval tv{15, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        SSL *ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof(buf));
                if (n <= 0)
                    break;
                head.append(buf, size_t(n));
            }
            Responder r;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!head.empty())
                    m_heads.push_back(head);
                r = m_responder;
            }
            if (!head.empty() && r)
                r(ssl, head);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}
