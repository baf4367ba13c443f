#pragma once
// Engine socket records: the flat TCP and UDP operations over libre's socket layer
// that the framed connections embed and drive on the engine thread.

#include "re_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tcp_conn;
struct udp_sock;
struct tls;
struct tls_conn;

typedef void(zelrtc_tcp_estab_h)(void *user);
typedef void(zelrtc_tcp_recv_h)(const uint8_t *data, size_t len, void *user);
typedef void(zelrtc_tcp_close_h)(int err, void *user);

struct zelrtc_engine_tcp {
    int family;
    struct sa server;
    struct tcp_conn *conn;
    size_t txq_capacity;
    zelrtc_tcp_estab_h *estabh;
    zelrtc_tcp_recv_h *recvh;
    zelrtc_tcp_close_h *closeh;
    void *user;
    // TLS over the connection when tls is set (the client's context, verification set
    // up); tlsc is the session on the current connection.
    struct tls *tls;
    struct tls_conn *tlsc;
    const char *servername;   // SNI, for host names only; may be null
};

typedef void(zelrtc_udp_recv_h)(const struct sa *src, const uint8_t *data, size_t len,
                                void *user);

struct zelrtc_engine_udp {
    int family;
    struct sa local;
    struct sa remote;
    struct udp_sock *sock;
    zelrtc_udp_recv_h *recvh;
    void *user;
};

int zelrtc_engine_sa_family(const char *addr);

int zelrtc_engine_tcp_connect(struct zelrtc_engine_tcp *t, const char *host, uint16_t port,
                              bool nodelay, size_t txqsz, size_t rxsz);
int zelrtc_engine_tcp_send(struct zelrtc_engine_tcp *t, const uint8_t *data, size_t size,
                           size_t *unsent);
void zelrtc_engine_tcp_close(struct zelrtc_engine_tcp *t);
// A TLS client context that verifies the server's certificate against the CA file (the
// system's store when it is empty) and the host name or address; 0 or an error.
int zelrtc_engine_tls_client(struct tls **tls, const char *caFile, const char *host);
int zelrtc_engine_tcp_local_addr(const struct zelrtc_engine_tcp *t, struct sa *local);
int zelrtc_engine_tcp_set_txq_capacity(struct zelrtc_engine_tcp *t, size_t capacity);
size_t zelrtc_engine_tcp_get_txq_capacity(const struct zelrtc_engine_tcp *t);
size_t zelrtc_engine_tcp_get_txq_size(const struct zelrtc_engine_tcp *t);
void zelrtc_engine_tcp_set_socket_buffer(struct zelrtc_engine_tcp *t, int sndsz, int rcvsz);

int zelrtc_engine_udp_connect(struct zelrtc_engine_udp *u, const char *lhost, uint16_t lport,
                              const char *rhost, uint16_t rport, int sndsz, int rcvsz);
int zelrtc_engine_udp_set_endpoint(struct zelrtc_engine_udp *u, const char *host,
                                   uint16_t port);
int zelrtc_engine_udp_send(struct zelrtc_engine_udp *u, const struct sa *dst,
                           const uint8_t *data, size_t len);
void zelrtc_engine_udp_close(struct zelrtc_engine_udp *u);
int zelrtc_engine_udp_local_addr(const struct zelrtc_engine_udp *u, struct sa *local);
int zelrtc_engine_udp_get_ttl(const struct zelrtc_engine_udp *u);
int zelrtc_engine_udp_set_ttl(struct zelrtc_engine_udp *u, int ttl);
int zelrtc_engine_get_mtu_size(void);

#ifdef __cplusplus
}
#endif
