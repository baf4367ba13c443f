#include "engine_socket.h"

extern "C" {
#include <re/re_tcp.h>
#include <re/re_srtp.h>
#define USE_OPENSSL 1
#include <re/re_tls.h>
#include <re/re_udp.h>
}

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr size_t kMaxDatagram = 1500;

void tcpEstab(void *arg)
{
    auto *t = static_cast<zelrtc_engine_tcp *>(arg);
    if (t->estabh)
        t->estabh(t->user);
}

void tcpRecv(struct mbuf *mb, void *arg)
{
    auto *t = static_cast<zelrtc_engine_tcp *>(arg);
    if (t->recvh && mbuf_get_left(mb))
        t->recvh(mbuf_buf(mb), mbuf_get_left(mb), t->user);
}

void noopEstab(void *) {}
void noopRecv(struct mbuf *, void *) {}
void noopClose(int, void *) {}

// Stops libre from calling back into the record, then lets go of the connection.
void releaseConn(struct tcp_conn *conn)
{
    if (!conn)
        return;
    const int fd = tcp_conn_fd(conn);
    if (fd >= 0)
        fd_close(fd);
    tcp_set_handlers(conn, noopEstab, noopRecv, noopClose, nullptr);
    re_defer_deref(conn);
}

void releaseTls(struct zelrtc_engine_tcp *t)
{
    if (t->tlsc) {
        re_defer_deref(t->tlsc);
        t->tlsc = nullptr;
    }
}

void tcpClose(int err, void *arg)
{
    auto *t = static_cast<zelrtc_engine_tcp *>(arg);
    releaseTls(t);
    releaseConn(t->conn);
    t->conn = nullptr;
    if (t->closeh)
        t->closeh(err, t->user);
}

void udpRecv(const struct sa *src, struct mbuf *mb, void *arg)
{
    auto *u = static_cast<zelrtc_engine_udp *>(arg);
    if (u->recvh && mbuf_get_left(mb))
        u->recvh(src, mbuf_buf(mb), mbuf_get_left(mb), u->user);
}

} // namespace

extern "C" {

int zelrtc_engine_sa_family(const char *addr)
{
    if (!addr)
        return EINVAL;
    struct in_addr a4;
    struct in6_addr a6;
    if (inet_pton(AF_INET, addr, &a4) == 1)
        return AF_INET;
    if (inet_pton(AF_INET6, addr, &a6) == 1)
        return AF_INET6;
    return EINVAL;
}

int zelrtc_engine_tcp_connect(struct zelrtc_engine_tcp *t, const char *host, uint16_t port,
                              bool nodelay, size_t txqsz, size_t rxsz)
{
    sa_init(&t->server, t->family);
    int err = sa_set_str(&t->server, host ? host : "", port);
    if (err) {
        dbg_printf(DBG_ERROR, "zelrtc-tcp: sa_set_str failed %s:%u, error:%d\n", host, port,
                   err);
    } else {
        err = tcp_connect(&t->conn, &t->server, tcpEstab, tcpRecv, tcpClose, t);
        if (err)
            dbg_printf(DBG_ERROR, "zelrtc-tcp: Failed to connect to server %s:%u, error:%d\n",
                       host, port, err);
        // The TLS layer sits between the socket and the frames: the link counts as
        // established only once the server's certificate has been verified.
        if (!err && t->tls) {
            err = tls_start_tcp(&t->tlsc, t->tls, t->conn, 0);
            if (!err && t->servername)
                tls_set_servername(t->tlsc, t->servername);
            if (err)
                dbg_printf(DBG_ERROR, "zelrtc-tcp: TLS could not start: %d\n", err);
        }
    }
    if (err) {
        releaseTls(t);
        releaseConn(t->conn);
        t->conn = nullptr;
        if (t->closeh)
            t->closeh(err, t->user);
        return err;
    }
    const int fd = tcp_conn_fd(t->conn);
    if (nodelay && fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    // The capacity is always set, so a send can be checked against it before libre
    // sees it and a refused frame never leaves half of itself on the wire.
    t->txq_capacity = txqsz ? txqsz : 65536;
    tcp_conn_txqsz_set(t->conn, t->txq_capacity);
    if (rxsz)
        tcp_conn_rxsz_set(t->conn, rxsz);
    return 0;
}

int zelrtc_engine_tcp_send(struct zelrtc_engine_tcp *t, const uint8_t *data, size_t size,
                           size_t *unsent)
{
    if (!t || !t->conn)
        return -1;
    const size_t before = tcp_conn_txqsz(t->conn);
    if (before + size > t->txq_capacity) {
        if (unsent)
            *unsent = size;
        return ENOSPC;
    }
    struct mbuf mb;
    mb.buf = const_cast<uint8_t *>(data);
    mb.size = size;
    mb.pos = 0;
    mb.end = size;
    int err = tcp_send(t->conn, &mb);
    const size_t after = t->conn ? tcp_conn_txqsz(t->conn) : 0;
    if (unsent)
        *unsent = err ? size : (after > before ? after - before : 0);
    if (err && err != ENOSPC && err != EBUSY && err != EAGAIN)
        err = EINVAL;   // the link is broken
    if (err == EAGAIN)
        err = EBUSY;
    return err;
}

void zelrtc_engine_tcp_close(struct zelrtc_engine_tcp *t)
{
    if (!t || !t->conn)
        return;
    dbg_printf(DBG_INFO, "zelrtc-tcp: Close the TCP connection\n");
    releaseTls(t);
    releaseConn(t->conn);
    t->conn = nullptr;
}

int zelrtc_engine_tls_client(struct tls **tls, const char *caFile, const char *host)
{
    if (!tls || !host)
        return EINVAL;
    if (!*tls) {
        int err = tls_alloc(tls, TLS_METHOD_SSLV23, nullptr, nullptr);
        if (err)
            return err;
        SSL_CTX *ctx = tls_openssl_context(*tls);
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        err = caFile && *caFile ? tls_add_ca(*tls, caFile)
                                : (SSL_CTX_set_default_verify_paths(ctx) == 1 ? 0 : EINVAL);
        if (err) {
            dbg_printf(DBG_ERROR, "zelrtc-tcp: CA file %s could not be loaded\n",
                       caFile ? caFile : "");
            *tls = (struct tls *)mem_deref(*tls);
            return err;
        }
    }
    SSL_CTX *ctx = tls_openssl_context(*tls);
    // A certificate that does not chain to the CA or names another server fails the
    // handshake (libre's own default accepts any certificate).
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
    X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
    if (zelrtc_engine_sa_family(host) == AF_INET || zelrtc_engine_sa_family(host) == AF_INET6) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1)
            return EINVAL;
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_host(param, host, 0) != 1)
            return EINVAL;
    }
    return 0;
}

int zelrtc_engine_tcp_local_addr(const struct zelrtc_engine_tcp *t, struct sa *local)
{
    if (!t || !t->conn || !local)
        return -1;
    return tcp_conn_local_get(t->conn, local);
}

int zelrtc_engine_tcp_set_txq_capacity(struct zelrtc_engine_tcp *t, size_t capacity)
{
    if (!t || !t->conn || capacity == 0)
        return -1;
    t->txq_capacity = capacity;
    tcp_conn_txqsz_set(t->conn, capacity);
    return 0;
}

size_t zelrtc_engine_tcp_get_txq_capacity(const struct zelrtc_engine_tcp *t)
{
    return t && t->conn ? t->txq_capacity : 0;
}

size_t zelrtc_engine_tcp_get_txq_size(const struct zelrtc_engine_tcp *t)
{
    return t && t->conn ? tcp_conn_txqsz(t->conn) : 0;
}

void zelrtc_engine_tcp_set_socket_buffer(struct zelrtc_engine_tcp *t, int sndsz, int rcvsz)
{
    if (!t || !t->conn)
        return;
    const int fd = tcp_conn_fd(t->conn);
    if (fd < 0)
        return;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndsz, sizeof(sndsz));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvsz, sizeof(rcvsz));
}

int zelrtc_engine_udp_connect(struct zelrtc_engine_udp *u, const char *lhost, uint16_t lport,
                              const char *rhost, uint16_t rport, int sndsz, int rcvsz)
{
    sa_init(&u->local, u->family);
    int err = sa_set_str(&u->local, lhost ? lhost : "", lport);
    if (err) {
        dbg_printf(DBG_ERROR, "zelrtc-udp: Failed to listen local UDP %s:%u\n", lhost, lport);
        return err;
    }
    sa_init(&u->remote, u->family);
    if (rhost && *rhost)
        sa_set_str(&u->remote, rhost, rport);
    err = udp_listen(&u->sock, &u->local, udpRecv, u);
    if (err) {
        dbg_printf(DBG_ERROR, "zelrtc-udp: Failed to listen local UDP %s:%u\n", lhost, lport);
        return err;
    }
    const int fd = udp_sock_fd(u->sock, u->family);
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndsz, sizeof(sndsz));
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvsz, sizeof(rcvsz));
    }
    return 0;
}

int zelrtc_engine_udp_set_endpoint(struct zelrtc_engine_udp *u, const char *host, uint16_t port)
{
    if (!u)
        return -1;
    sa_init(&u->remote, u->family);
    return sa_set_str(&u->remote, host ? host : "", port);
}

int zelrtc_engine_udp_send(struct zelrtc_engine_udp *u, const struct sa *dst,
                           const uint8_t *data, size_t len)
{
    if (!u || !u->sock)
        return -1;
    if (len > kMaxDatagram) {
        dbg_printf(DBG_ERROR, "zelrtc-udp: Message is too long: %lu\n", (unsigned long)len);
        return -1;
    }
    struct mbuf mb;
    mb.buf = const_cast<uint8_t *>(data);
    mb.size = len;
    mb.pos = 0;
    mb.end = len;
    return udp_send(u->sock, dst ? dst : &u->remote, &mb);
}

void zelrtc_engine_udp_close(struct zelrtc_engine_udp *u)
{
    if (!u || !u->sock)
        return;
    dbg_printf(DBG_INFO, "zelrtc-udp: Close the UDP connection\n");
    udp_handler_set(u->sock, nullptr, nullptr);
    for (int af : {AF_INET, AF_INET6}) {
        const int fd = udp_sock_fd(u->sock, af);
        if (fd >= 0)
            fd_close(fd);
    }
    re_defer_deref(u->sock);
    u->sock = nullptr;
}

int zelrtc_engine_udp_local_addr(const struct zelrtc_engine_udp *u, struct sa *local)
{
    if (!u || !u->sock || !local)
        return -1;
    return udp_local_get(u->sock, local);
}

int zelrtc_engine_udp_get_ttl(const struct zelrtc_engine_udp *u)
{
    if (!u || !u->sock)
        return -1;
    const int fd = udp_sock_fd(u->sock, AF_INET);
    int ttl = 0;
    socklen_t len = sizeof(ttl);
    if (fd < 0 || getsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, &len) != 0)
        return -1;
    return ttl;
}

int zelrtc_engine_udp_set_ttl(struct zelrtc_engine_udp *u, int ttl)
{
    if (!u || !u->sock)
        return -1;
    return udp_setsockopt(u->sock, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
}

int zelrtc_engine_get_mtu_size(void)
{
    return 1500;
}

int sa_domain_resolv(const char *host, const char *service, char *ipv4, char *ipv6, size_t len)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo *res = nullptr;
    const int rc = getaddrinfo(host, service, &hints, &res);
    if (rc != 0) {
        dbg_printf(DBG_ERROR, "net_ntop: getaddrinfo failed: %s\n", gai_strerror(rc));
        return EADDRNOTAVAIL;
    }
    if (!res) {
        dbg_printf(DBG_ERROR, "net_ntop: No valid address found for %s\n", host);
        return EADDRNOTAVAIL;
    }
    for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto *in = reinterpret_cast<const struct sockaddr_in *>(ai->ai_addr);
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&in->sin_addr.s_addr);
            if (ipv4 && len) {
                const int n = snprintf(ipv4, len, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
                if (n < 0 || (size_t)n >= len)
                    errno = ENOSPC;
            }
        } else if (ai->ai_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const struct sockaddr_in6 *>(ai->ai_addr);
            if (ipv6 && len)
                inet_ntop(AF_INET6, &in6->sin6_addr, ipv6, (socklen_t)len);
        } else {
            dbg_printf(DBG_ERROR, "net_ntop: inet_ntop: unknown address family %d\n",
                       ai->ai_family);
        }
    }
    freeaddrinfo(res);
    return 0;
}

} // extern "C"
