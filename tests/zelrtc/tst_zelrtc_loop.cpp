// The engine loop, its async ring, the log, the scratch buffer and the engine sockets;
// and that libre's own socket code (linked from libre.a without its loop) runs on it.

#include "engine_socket.h"
#include "re_engine.h"
#include "test_support.h"
#include "zelrtc_test_util.h"

extern "C" {
#include <re/re_tcp.h>
#include <re/re_udp.h>
}

#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using zelrtc_test::LogCapture;
using zelrtc_test::runLoop;

namespace {

std::vector<int> g_order;
void pushOne(void *arg)
{
    g_order.push_back((int)(intptr_t)arg);
}

int bindUdp(uint16_t *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

struct ServeResult {
    bool done = false;
    int calls = 0;
    int flags = 0;
};

// Registers fd for reading, writes to its peer, and runs the loop until the handler has
// read what was written.
ServeResult serveOnce(int fd, int peer)
{
    struct Seen {
        int fd = -1;
        int calls = 0;
        int flags = 0;
        std::string got;
    } seen;
    seen.fd = fd;
    auto handler = [](int flags, void *arg) {
        auto *s = static_cast<Seen *>(arg);
        ++s->calls;
        s->flags = flags;
        char buf[16];
        const ssize_t n = read(s->fd, buf, sizeof(buf));
        if (n > 0)
            s->got.append(buf, (size_t)n);
    };
    int listened = -1;
    ssize_t written = -1;
    ServeResult r;
    r.done = runLoop(
        [&] {
            listened = fd_listen(fd, FD_READ, +handler, &seen);
            written = write(peer, "data", 4);
        },
        [&] { return seen.got == "data"; });
    fd_close(fd);
    r.done = r.done && listened == 0 && written == 4;
    r.calls = seen.calls;
    r.flags = seen.flags;
    return r;
}

} // namespace

class TestZelrtcLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(libre_init(), 0); }
    void secondMainIsRefused();
    void descriptorTable();
    void asyncRing();
    void readableAndWritableOnce();
    void methodChangeEndsRound();
    void closedDescriptorLeavesSet();
    void descriptorAboveSelectLimit();
    void descriptorZero();
    void cancelFromAnotherThread();
    void libreSocketsRunOnOurLoop();
    void engineInit();
    void scratchBuffer();
    void engineSockets();
    void logLevelsAndConsole();
    void logFileAndRollOver();
};

void TestZelrtcLoop::secondMainIsRefused()
{
    LogCapture log;
    int second = 0;
    QVERIFY(runLoop([&] { second = re_main(nullptr, nullptr, nullptr); }, [] { return true; }));
    QCOMPARE(second, EALREADY);
    QVERIFY(log.contains("main: main loop already polling"));
    QVERIFY(!libre_running());
}

void TestZelrtcLoop::descriptorTable()
{
    LogCapture log;
    auto noop = [](int, void *) {};
    QCOMPARE(fd_listen(RE_MAX_FDS, FD_READ, +noop, nullptr), EMFILE);
    QVERIFY(log.contains("Max 20000 fds"));
    QCOMPARE(fd_listen(-1, FD_READ, +noop, nullptr), EBADF);
    QCOMPARE(fd_listen(RE_MAX_FDS - 1, FD_READ, +noop, nullptr), 0);
    QCOMPARE(re_fd_count(), RE_MAX_FDS);
    QCOMPARE(re_fd_flags(RE_MAX_FDS - 1), FD_READ);
    fd_close(RE_MAX_FDS - 1);
    QCOMPARE(re_fd_flags(RE_MAX_FDS - 1), 0);
    QCOMPARE(QString(re_fd_name(RE_MAX_FDS - 1)), QString("NULL"));
    QVERIFY(re_fd_count() >= RE_MAX_FDS);
    // a method other than poll is refused
    QCOMPARE(poll_method_set(METHOD_SELECT), EINVAL);
}

void TestZelrtcLoop::asyncRing()
{
    QCOMPARE(re_async_send(pushOne, nullptr), -1);   // no loop yet
    g_order.clear();
    int results[4] = {9, 9, 9, 9};
    runLoop(
        [&] {
            for (int i = 0; i < 4; ++i)
                results[i] = re_async_send(pushOne, (void *)(intptr_t)(i + 1));
        },
        [] { return g_order.size() >= 3; }, 2000);
    QCOMPARE(results[0], 0);
    QCOMPARE(results[1], 0);
    QCOMPARE(results[2], 0);
    QCOMPARE(results[3], 1);
    QCOMPARE(g_order, (std::vector<int>{1, 2, 3}));
    QCOMPARE(re_async_send(pushOne, nullptr), -1);   // the loop has ended

    // A stream of puts from another thread, one producer at a time: every refused put
    // leaves an earlier entry behind it, so the handler keeps getting called.
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::thread producer;
    runLoop(
        [&] {
            producer = std::thread([&] {
                while (!stop) {
                    re_async_send([](void *a) { ++*static_cast<std::atomic<int> *>(a); },
                                  &calls);
                    usleep(200);
                }
            });
        },
        [&] { return calls >= 50; }, 10000);
    stop = true;
    producer.join();
    QVERIFY(calls >= 50);
}

void TestZelrtcLoop::readableAndWritableOnce()
{
    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    QCOMPARE(write(sv[1], "x", 1), (ssize_t)1);
    struct Seen {
        int calls = 0;
        int flags = 0;
    } seen;
    auto handler = [](int flags, void *arg) {
        auto *s = static_cast<Seen *>(arg);
        ++s->calls;
        s->flags = flags;
    };
    runLoop([&] { fd_listen(sv[0], FD_READ | FD_WRITE, +handler, &seen); },
            [&] { return seen.calls > 0; });
    fd_close(sv[0]);
    close(sv[0]);
    close(sv[1]);
    QVERIFY(seen.calls >= 1);
    QCOMPARE(seen.flags, FD_READ | FD_WRITE);
}

void TestZelrtcLoop::methodChangeEndsRound()
{
    // Two ready descriptors; the first handler changes the method, so the second is
    // served only in a later round.
    int a[2], b[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, a);
    socketpair(AF_UNIX, SOCK_STREAM, 0, b);
    struct Ctx {
        std::vector<int> rounds;   // loop round at which each handler ran
        int round = 0;
        int fa = -1, fb = -1;
        struct tmr t;
    } ctx;
    ctx.fa = std::min(a[0], b[0]);
    ctx.fb = std::max(a[0], b[0]);
    tmr_init(&ctx.t);
    auto first = [](int, void *arg) {
        auto *c = static_cast<Ctx *>(arg);
        c->rounds.push_back(1);
        poll_method_set(METHOD_POLL);
        fd_close(c->fa);
    };
    auto second = [](int, void *arg) {
        auto *c = static_cast<Ctx *>(arg);
        c->rounds.push_back(2);
        fd_close(c->fb);
    };
    LogCapture log;
    runLoop(
        [&] {
            fd_listen(ctx.fa, FD_WRITE, +first, &ctx);
            fd_listen(ctx.fb, FD_WRITE, +second, &ctx);
        },
        [&] { return ctx.rounds.size() >= 2; });
    for (int fd : {a[0], a[1], b[0], b[1]})
        close(fd);
    QCOMPARE(ctx.rounds, (std::vector<int>{1, 2}));
    QVERIFY(log.contains("main: Setting async I/O polling method to 'poll'"));
}

void TestZelrtcLoop::closedDescriptorLeavesSet()
{
    // One descriptor is closed without fd_close while a live one beside it keeps
    // receiving. The closed one must leave the set (logged once, its handler not given
    // a dead number) and the loop must sleep rather than spin until its timer.
    int dead[2], live[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, dead), 0);
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, live), 0);
    struct Ctx {
        int deadCalls = 0;
        int liveBytes = 0;
        int liveFd = -1, liveWriter = -1;
        uint64_t roundsAtIdle = 0, roundsAtEnd = 0;
        struct tmr feed, idle, end;
    } ctx;
    ctx.liveFd = live[0];
    ctx.liveWriter = live[1];
    tmr_init(&ctx.feed);
    tmr_init(&ctx.idle);
    tmr_init(&ctx.end);
    auto deadHandler = [](int, void *arg) { ++static_cast<Ctx *>(arg)->deadCalls; };
    auto liveHandler = [](int, void *arg) {
        auto *c = static_cast<Ctx *>(arg);
        char buf[16];
        const ssize_t n = read(c->liveFd, buf, sizeof(buf));
        if (n > 0)
            c->liveBytes += (int)n;
    };
    struct Fns {
        static void feed(void *arg)
        {
            auto *c = static_cast<Ctx *>(arg);
            QCOMPARE(write(c->liveWriter, "y", 1), (ssize_t)1);
        }
        static void idle(void *arg)
        {
            // from here no descriptor is ready and only the end timer is pending
            static_cast<Ctx *>(arg)->roundsAtIdle = re_loop_rounds();
        }
        static void end(void *arg)
        {
            static_cast<Ctx *>(arg)->roundsAtEnd = re_loop_rounds();
            re_cancel();
        }
        static void init(void *arg)
        {
            auto *c = static_cast<Ctx *>(arg);
            tmr_start(&c->feed, 20, feed, c);
            tmr_start(&c->idle, 50, idle, c);
            tmr_start(&c->end, 350, end, c);
        }
    };
    LogCapture log;
    QCOMPARE(fd_listen(dead[0], FD_READ, +deadHandler, &ctx), 0);
    QCOMPARE(fd_listen(live[0], FD_READ, +liveHandler, &ctx), 0);
    const int deadFd = dead[0];
    close(dead[0]);   // behind the loop's back
    QCOMPARE(re_fd_flags(deadFd), FD_READ);

    QCOMPARE(re_main(nullptr, Fns::init, &ctx), 0);
    fd_close(live[0]);
    close(live[0]);
    close(live[1]);
    close(dead[1]);
    tmr_cancel(&ctx.feed);
    tmr_cancel(&ctx.idle);
    tmr_cancel(&ctx.end);

    QCOMPARE(re_fd_flags(deadFd), 0);
    QCOMPARE(QString(re_fd_name(deadFd)), QString("NULL"));
    QCOMPARE(ctx.deadCalls, 0);
    QCOMPARE(ctx.liveBytes, 1);   // the other descriptor was still served
    const std::string dropped =
        "main: fd=" + std::to_string(deadFd) + " (h=+deadHandler) was closed without fd_close";
    QCOMPARE(log.count(dropped), 1);
    // 300 ms with one timer pending: a sleeping loop wakes every 10 ms while the timer
    // is more than 100 ms away and then once, about 25 passes; a spinning one passes
    // many thousands of times.
    QVERIFY(ctx.roundsAtEnd > ctx.roundsAtIdle);
    const uint64_t idleRounds = ctx.roundsAtEnd - ctx.roundsAtIdle;
    QVERIFY2(idleRounds < 100, std::to_string(idleRounds).c_str());
}

void TestZelrtcLoop::descriptorAboveSelectLimit()
{
    // select() cannot watch descriptors from 1024 up; the loop must.
    struct rlimit lim;
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 1100)
        QSKIP("the hard descriptor limit is below 1100");
    const struct rlimit saved = lim;
    const rlim_t want = 2100;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < want) {
        lim.rlim_cur = (lim.rlim_max == RLIM_INFINITY || lim.rlim_max >= want) ? want
                                                                              : lim.rlim_max;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    const int lowest = lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want
                           ? 2000
                           : (int)lim.rlim_cur - 50;   // at least 1050

    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int high = fcntl(sv[0], F_DUPFD, lowest);
    QVERIFY2(high >= lowest, strerror(errno));
    QVERIFY(high > 1023);
    close(sv[0]);

    const ServeResult r = serveOnce(high, sv[1]);
    close(high);
    close(sv[1]);
    setrlimit(RLIMIT_NOFILE, &saved);
    QVERIFY(r.done);
    QCOMPARE(r.flags, FD_READ);
    QCOMPARE(r.calls, 1);
}

void TestZelrtcLoop::descriptorZero()
{
    // a process without standard input may get a socket as descriptor 0
    int sv[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int savedStdin = dup(0);
    QVERIFY(savedStdin >= 0);
    QCOMPARE(dup2(sv[0], 0), 0);
    close(sv[0]);
    const ServeResult r = serveOnce(0, sv[1]);
    dup2(savedStdin, 0);
    close(savedStdin);
    close(sv[1]);
    QVERIFY(r.done);
    QCOMPARE(r.calls, 1);
}

void TestZelrtcLoop::cancelFromAnotherThread()
{
    struct Ctx {
        struct tmr late;
        bool lateRan = false;
    } ctx;
    tmr_init(&ctx.late);
    std::thread canceller;
    auto init = [](void *arg) {
        auto *c = static_cast<Ctx *>(arg);
        tmr_start(&c->late, 200, [](void *a) { static_cast<Ctx *>(a)->lateRan = true; }, c);
    };
    canceller = std::thread([] {
        while (!libre_running())
            usleep(1000);
        usleep(20000);
        re_cancel();
    });
    QCOMPARE(re_main(nullptr, init, &ctx), 0);
    canceller.join();
    QVERIFY(!ctx.lateRan);
    QVERIFY(tmr_is_canceled());
    tmr_cancel(&ctx.late);
}

void TestZelrtcLoop::libreSocketsRunOnOurLoop()
{
    // libre's UDP socket registers through our fd_listen and receives on our loop.
    struct Ctx {
        struct udp_sock *us = nullptr;
        std::string got;
        int fd = -1;
    } ctx;
    struct sa local;
    sa_set_str(&local, "127.0.0.1", 0);
    QCOMPARE(udp_listen(&ctx.us, &local,
                        [](const struct sa *, struct mbuf *mb, void *arg) {
                            static_cast<Ctx *>(arg)->got.assign(
                                reinterpret_cast<const char *>(mbuf_buf(mb)), mbuf_get_left(mb));
                        },
                        &ctx),
             0);
    ctx.fd = udp_sock_fd(ctx.us, AF_INET);
    QVERIFY(ctx.fd > 0);
    QCOMPARE(re_fd_flags(ctx.fd), FD_READ);
    QCOMPARE(QString(re_fd_name(ctx.fd)), QString("udp_read_handler"));
    udp_local_get(ctx.us, &local);

    uint16_t port = 0;
    const int sender = bindUdp(&port);
    struct sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(sa_port(&local));
    QVERIFY(runLoop(
        [&] {
            sendto(sender, "ping", 4, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        },
        [&] { return !ctx.got.empty(); }));
    QCOMPARE(ctx.got, std::string("ping"));
    close(sender);
    mem_deref(ctx.us);
    QCOMPARE(re_fd_flags(ctx.fd), 0);   // libre's close went through our fd_close

    // libre's TCP listener and connection too.
    struct Tcp {
        struct tcp_sock *ts = nullptr;
        struct tcp_conn *server = nullptr;
        struct tcp_conn *client = nullptr;
        std::string got;
    } tcp;
    sa_set_str(&local, "127.0.0.1", 0);
    QCOMPARE(tcp_listen(&tcp.ts, &local,
                        [](const struct sa *, void *arg) {
                            auto *t = static_cast<Tcp *>(arg);
                            tcp_accept(&t->server, t->ts, nullptr,
                                       [](struct mbuf *mb, void *a) {
                                           static_cast<Tcp *>(a)->got.append(
                                               reinterpret_cast<const char *>(mbuf_buf(mb)),
                                               mbuf_get_left(mb));
                                       },
                                       nullptr, t);
                        },
                        &tcp),
             0);
    tcp_sock_local_get(tcp.ts, &local);
    QVERIFY(runLoop(
        [&] {
            tcp_connect(&tcp.client, &local,
                        [](void *arg) {
                            auto *t = static_cast<Tcp *>(arg);
                            struct mbuf *mb = mbuf_alloc(8);
                            mbuf_write_str(mb, "hello");
                            mb->pos = 0;
                            tcp_send(t->client, mb);
                            mem_deref(mb);
                        },
                        nullptr, nullptr, &tcp);
        },
        [&] { return tcp.got == "hello"; }));
    const int cfd = tcp_conn_fd(tcp.client);
    QCOMPARE(QString(re_fd_name(cfd)), QString("tcp_recv_handler"));
    mem_deref(tcp.client);
    mem_deref(tcp.server);
    mem_deref(tcp.ts);
}

void TestZelrtcLoop::engineInit()
{
    LogCapture log;
    struct Ctx {
        int starts = 0;
        int readies = 0;
    } ctx;
    auto start = [](void *a) { ++static_cast<Ctx *>(a)->starts; };
    auto ready = [](void *a) {
        auto *c = static_cast<Ctx *>(a);
        if (++c->readies == 1) {
            // a second init while running only calls the start handler
            zelrtc_engine_init([](void *x) { ++static_cast<Ctx *>(x)->starts; }, nullptr, c);
            zelrtc_engine_destroy();
        }
    };
    QCOMPARE(zelrtc_engine_init(start, ready, &ctx), -1);
    QCOMPARE(ctx.starts, 2);
    QCOMPARE(ctx.readies, 2);   // once up, once again when the loop ended
    QVERIFY(log.contains("zelrtc-impl: Kernel destroy"));
    QVERIFY(log.contains("zelrtc-impl: Kernel terminated"));
}

void TestZelrtcLoop::scratchBuffer()
{
    LogCapture log;
    mem_free_pool();
    QVERIFY(mem_set_pool(2097152, 4096) == 0);
    QVERIFY(mem_get_pool(0) == nullptr);
    QVERIFY(mem_get_pool(2097153) == nullptr);
    QVERIFY(log.contains("mem: Maximum memory pool limit exceeded"));
    void *big = mem_get_pool(10000);
    QVERIFY(big);
    QCOMPARE(mem_pool_size(), 10000u);
    QCOMPARE(mem_get_pool(4096), big);          // at the threshold: kept
    QCOMPARE(mem_pool_size(), 10000u);
    QVERIFY(mem_get_pool(100));                  // below it: shrinks to fit
    QCOMPARE(mem_pool_size(), 100u);
    QVERIFY(mem_get_pool(5000));
    QCOMPARE(mem_pool_size(), 5000u);
    QCOMPARE(mem_set_pool(512, 100), -1);
    QCOMPARE(mem_set_pool(8192, 8192), -1);      // maximum taken, threshold refused
    QVERIFY(mem_get_pool(8193) == nullptr);
    QVERIFY(mem_get_pool(8192) != nullptr);
    QCOMPARE(mem_set_pool(2097152, 4096), 0);
    mem_free_pool();
    QCOMPARE(mem_pool_size(), 0u);
}

void TestZelrtcLoop::engineSockets()
{
    LogCapture log;
    // UDP: 1500 bytes go, 1501 are refused.
    zelrtc_engine_udp u{};
    u.family = AF_INET;
    uint16_t port = 0;
    const int peer = bindUdp(&port);
    QCOMPARE(zelrtc_engine_udp_connect(&u, "127.0.0.1", 0, "127.0.0.1", port, 65536, 65536), 0);
    std::vector<uint8_t> data(1501, 0x55);
    QCOMPARE(zelrtc_engine_udp_send(&u, nullptr, data.data(), 1500), 0);
    QCOMPARE(zelrtc_engine_udp_send(&u, nullptr, data.data(), 1501), -1);
    QVERIFY(log.contains("zelrtc-udp: Message is too long: 1501"));
    char buf[2000];
    QCOMPARE(recv(peer, buf, sizeof(buf), 0), (ssize_t)1500);
    QVERIFY(zelrtc_engine_udp_get_ttl(&u) > 0);
    QCOMPARE(zelrtc_engine_udp_set_ttl(&u, 7), 0);
    QCOMPARE(zelrtc_engine_udp_get_ttl(&u), 7);
    zelrtc_engine_udp_close(&u);
    QCOMPARE(zelrtc_engine_udp_send(&u, nullptr, data.data(), 10), -1);
    close(peer);

    // TCP: a host name is no address; the closed handler runs inside the connect call.
    struct Closed {
        int err = 0;
        int calls = 0;
    } closed;
    zelrtc_engine_tcp t{};
    t.family = zelrtc_engine_sa_family("127.0.0.1");
    t.closeh = [](int err, void *user) {
        auto *c = static_cast<Closed *>(user);
        c->err = err;
        ++c->calls;
    };
    t.user = &closed;
    const int err = zelrtc_engine_tcp_connect(&t, "localhost", 80, true, 0, 0);
    QVERIFY(err != 0);
    QCOMPARE(closed.calls, 1);
    QCOMPARE(closed.err, err);
    QVERIFY(log.contains("zelrtc-tcp: sa_set_str failed localhost:80"));
    size_t unsent = 99;
    QCOMPARE(zelrtc_engine_tcp_send(&t, data.data(), 10, &unsent), -1);
    QCOMPARE(unsent, (size_t)99);
    QCOMPARE(zelrtc_engine_sa_family("::1"), AF_INET6);
    QCOMPARE(zelrtc_engine_sa_family("example"), EINVAL);

    // Resolution on this machine.
    char v4[40] = "untouched", v6[40] = "untouched";
    QCOMPARE(sa_domain_resolv("127.0.0.1", nullptr, v4, v6, sizeof(v4)), 0);
    QCOMPARE(QString(v4), QString("127.0.0.1"));
    QCOMPARE(QString(v6), QString("untouched"));
    QCOMPARE(sa_domain_resolv("name.invalid", nullptr, v4, v6, sizeof(v4)), EADDRNOTAVAIL);
}

void TestZelrtcLoop::logLevelsAndConsole()
{
    {
        LogCapture log(DBG_WARN);
        dbg_info("hidden %d", 1);
        dbg_error("shown %d", 2);
        QCOMPARE(log.lines().size(), (size_t)1);
        QCOMPARE(log.lines()[0], std::string("shown 2"));   // no time, tag or line feed
    }
    QCOMPARE(QString(dbg_level_str(2)), QString("WARNING"));
    QCOMPARE(QString(dbg_level_str(9)), QString("???"));

    // Console part: captured through a pipe on standard error.
    auto capture = [](int level, const char *fmt, const char *arg) {
        fflush(stderr);
        int p[2];
        pipe(p);
        const int saved = dup(2);
        dup2(p[1], 2);
        dbg_init(DBG_TRACE, DBG_ANSI);   // colour, no time
        auto call = [&](const char *f, ...) {
            va_list ap;
            va_start(ap, f);
            dbg_console(level, f, ap);
            va_end(ap);
        };
        call(fmt, arg);
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        close(p[1]);
        char buf[256] = {0};
        const ssize_t n = read(p[0], buf, sizeof(buf) - 1);
        close(p[0]);
        return std::string(buf, n > 0 ? (size_t)n : 0);
    };
    QCOMPARE(capture(DBG_DEBUG, "m %s", "x"), std::string("m x\033[;m\n"));
    QCOMPARE(capture(DBG_TRACE, "m %s", "x"), std::string("m x\n"));
    // the console adds a line feed when the format has none, even if the argument has one
    QCOMPARE(capture(DBG_ERROR, "m %s", "x\n"), std::string("\033[31mm x\n\033[;m\n"));
    {
        LogCapture log;   // with a callback the console stays silent
        QCOMPARE(capture(DBG_ALERT, "quiet %s", "x"), std::string());
    }
    dbg_init(DBG_INFO, DBG_TIME | DBG_ANSI);
}

void TestZelrtcLoop::logFileAndRollOver()
{
    vantora::test::TempProgramDir dir;
    const std::string stem = (dir.path() + "/zelrtc").toStdString();
    dbg_init(DBG_INFO, DBG_TIME | DBG_ANSI);
    QCOMPARE(dbg_logfile_set(stem.c_str()), 0);
    dbg_warning("first line\n");
    dbg_set_roll_size(64);
    dbg_info("%s", std::string(80, 'a').c_str());   // crosses the size: next file
    dbg_info("in second file");
    dbg_set_roll_size(134217728ull);
    dbg_close();

    char date[16];
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(date, sizeof(date), "%Y%m%d", &tm);
    std::ifstream f1(stem + "." + date + ".log");
    std::ifstream f2(stem + "." + date + ".1.log");
    QVERIFY(f1.good());
    QVERIFY(f2.good());
    std::string l;
    std::getline(f1, l);
    QVERIFY(l.rfind("===== Log Started: ", 0) == 0);
    std::getline(f1, l);
    // "[yyyy-mm-dd hh:mm:ss.zzz] [WARN] first line", one line feed only
    QVERIFY2(l.size() > 26 && l[0] == '[' && l[24] == ']', l.c_str());
    QCOMPARE(l.substr(26), std::string("[WARN] first line"));
    std::getline(f1, l);
    QVERIFY(l.find(std::string(80, 'a')) != std::string::npos);
    std::getline(f2, l);
    std::getline(f2, l);
    QVERIFY(l.find("[INFO] in second file") != std::string::npos);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcLoop)
#include "tst_zelrtc_loop.moc"
