#include "netns_lab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace {

const char kLabTag[] = "vtlab";
std::atomic<int> g_labCounter{0};

int runProgram(const QString &program, const QStringList &args, QByteArray *out, QString *err)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        if (err)
            *err = program + ": cannot start";
        return -1;
    }
    p.waitForFinished(20000);
    const QByteArray o = p.readAllStandardOutput(), e = p.readAllStandardError();
    if (out)
        *out = o;
    const int rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (rc != 0 && err)
        *err = program + ' ' + args.join(' ') + ": " + QString::fromLocal8Bit(e).trimmed();
    return rc;
}

QString tool(const char *name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"});
    return path;
}

} // namespace

QString NetnsLab::unavailableReason()
{
    if (geteuid() != 0)
        return "network namespaces need root";
    for (const char *t : {"ip", "nft", "tc"})
        if (tool(t).isEmpty())
            return QString("the %1 command is not installed").arg(t);
    const QString probe = QString("%1%2-probe").arg(kLabTag).arg(getpid());
    QString err;
    if (runProgram(tool("ip"), {"netns", "add", probe}, nullptr, &err) != 0)
        return "cannot make a network namespace: " + err;
    QByteArray out;
    const int rc = runProgram(tool("ip"), {"netns", "exec", probe, tool("nft"), "list", "tables"}, &out, &err);
    runProgram(tool("ip"), {"netns", "del", probe}, nullptr, nullptr);
    if (rc != 0)
        return "nftables does not work in a namespace: " + err;
    return QString();
}

void NetnsLab::removeStale()
{
    // "vtlab<pid>-<n>-<name>": a lab whose process is gone
    QByteArray out;
    runProgram(tool("ip"), {"netns", "list"}, &out, nullptr);
    for (const QByteArray &line : out.split('\n')) {
        const QString name = QString::fromLatin1(line.split(' ').value(0));
        if (!name.startsWith(kLabTag))
            continue;
        const int pid = name.mid(int(strlen(kLabTag))).section('-', 0, 0).toInt();
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
            runProgram(tool("ip"), {"netns", "del", name}, nullptr, nullptr);
    }
}

NetnsLab::NetnsLab()
    : m_prefix(QString("%1%2-%3-").arg(kLabTag).arg(getpid()).arg(g_labCounter.fetch_add(1)))
{
    removeStale();
}

NetnsLab::~NetnsLab()
{
    // namespaces go with their links and rules; processes inside were ended by the test
    for (int i = m_namespaces.size() - 1; i >= 0; --i)
        runProgram(tool("ip"), {"netns", "del", m_namespaces[i]}, nullptr, nullptr);
}

bool NetnsLab::ip(const QStringList &args)
{
    return runProgram(tool("ip"), args, nullptr, &m_error) == 0;
}

bool NetnsLab::sh(const QStringList &program)
{
    return runProgram(program.value(0), program.mid(1), nullptr, &m_error) == 0;
}

QStringList NetnsLab::exec(const QString &name, const QString &program, const QStringList &args) const
{
    return QStringList{tool("ip"), "netns", "exec", ns(name), program} + args;
}

int NetnsLab::run(const QString &name, const QStringList &command, QByteArray *out)
{
    const QStringList all = exec(name, command.value(0), command.mid(1));
    return runProgram(all.value(0), all.mid(1), out, &m_error);
}

bool NetnsLab::addNamespace(const QString &name)
{
    if (!ip({"netns", "add", ns(name)}))
        return false;
    m_namespaces << ns(name);
    return ip({"-n", ns(name), "link", "set", "dev", "lo", "up"});
}

bool NetnsLab::nft(const QString &name, const QString &command)
{
    return run(name, QStringList{tool("nft")} + command.split(' ', Qt::SkipEmptyParts)) == 0;
}

bool NetnsLab::addPublic()
{
    const QString p = ns("pub");
    return addNamespace("pub") && ip({"-n", p, "link", "add", "name", "br", "type", "bridge"}) &&
           ip({"-n", p, "addr", "add", "198.51.100.1/24", "dev", "br"}) &&
           ip({"-n", p, "addr", "add", "198.51.100.2/24", "dev", "br"}) &&
           ip({"-n", p, "addr", "add", "203.0.113.1/24", "dev", "br"}) &&
           ip({"-n", p, "link", "set", "dev", "br", "up"});
}

QString NetnsLab::routerLanAddress(int n, int host) const
{
    return QString("10.0.%1.%2").arg(n).arg(host);
}

bool NetnsLab::addRouter(const QString &name, int n, Nat nat)
{
    const QString r = ns(name), p = ns("pub");
    const QString port = QString("p%1").arg(n);
    const QString wan = QString("198.51.100.%1").arg(n);
    if (!addNamespace(name) ||
        !ip({"link", "add", "name", "wan", "netns", r, "type", "veth", "peer", "name", port, "netns", p}) ||
        !ip({"-n", p, "link", "set", port, "master", "br"}) || !ip({"-n", p, "link", "set", port, "up"}) ||
        !ip({"-n", r, "addr", "add", wan + "/24", "dev", "wan"}) ||
        !ip({"-n", r, "link", "set", "dev", "wan", "up"}) ||
        !ip({"-n", r, "link", "add", "name", "lan", "type", "bridge"}) ||
        !ip({"-n", r, "addr", "add", routerLanAddress(n, 1) + "/24", "dev", "lan"}) ||
        !ip({"-n", r, "link", "set", "dev", "lan", "up"}) ||
        !ip({"-n", r, "route", "add", "default", "via", "198.51.100.1"}) ||
        run(name, {tool("sysctl"), "-qw", "net.ipv4.ip_forward=1"}) != 0)
        return false;
    if (!nft(name, "add table ip nat") ||
        !nft(name, "add chain ip nat post { type nat hook postrouting priority 100 ; }") ||
        !nft(name, "add chain ip nat pre { type nat hook prerouting priority -100 ; }") ||
        !nft(name, "add table ip filter") ||
        !nft(name, "add chain ip filter forward { type filter hook forward priority 0 ; }") ||
        !nft(name, "add chain ip filter input { type filter hook input priority 0 ; }") ||
        // Unasked traffic to the router itself is dropped before its connection entry is
        // kept: such an entry would take the public port that a host's later packets to
        // the same sender need, and the NAT would give those packets another port.
        !nft(name, "add rule ip filter input iifname wan ct state new drop") ||
        !nft(name, "add chain ip filter loss { type filter hook forward priority -10 ; }"))
        return false;
    bool ok = true;
    switch (nat) {
    case Nat::FullCone:
        ok = nft(name, "add rule ip nat post oifname wan masquerade") &&
             nft(name, "add rule ip nat pre iifname wan udp dport 1024-65535 dnat to " +
                           routerLanAddress(n, 2));
        break;
    case Nat::PortRestricted:
        ok = nft(name, "add rule ip nat post oifname wan masquerade");
        break;
    case Nat::Symmetric:
        ok = nft(name, "add rule ip nat post oifname wan masquerade random");
        break;
    case Nat::UdpBlocked:
        ok = nft(name, "add rule ip nat post oifname wan masquerade") &&
             nft(name, "add rule ip filter forward meta l4proto udp drop");
        break;
    case Nat::CarrierGrade: {
        const QString second = QString("198.51.100.%1").arg(n + 100);
        ok = ip({"-n", r, "addr", "add", second + "/24", "dev", "wan"}) &&
             nft(name, "add rule ip nat post oifname wan ip daddr 203.0.113.0/24 snat to " + second) &&
             nft(name, "add rule ip nat post oifname wan snat to " + wan);
        break;
    }
    }
    if (ok)
        m_routers << qMakePair(name, n);
    return ok;
}

bool NetnsLab::addHost(const QString &name, const QString &router, int host)
{
    const QString h = ns(name);
    if (!addNamespace(name))
        return false;
    if (router.isEmpty()) {
        const QString port = QString("q%1").arg(host);
        return ip({"link", "add", "name", "eth0", "netns", h, "type", "veth", "peer", "name", port, "netns", ns("pub")}) &&
               ip({"-n", ns("pub"), "link", "set", port, "master", "br"}) &&
               ip({"-n", ns("pub"), "link", "set", port, "up"}) &&
               ip({"-n", h, "addr", "add", QString("198.51.100.%1/24").arg(host), "dev", "eth0"}) &&
               ip({"-n", h, "link", "set", "dev", "eth0", "up"}) &&
               ip({"-n", h, "route", "add", "default", "via", "198.51.100.1"});
    }
    int n = -1;
    for (const auto &e : m_routers)
        if (e.first == router)
            n = e.second;
    if (n < 0) {
        m_error = "no router " + router;
        return false;
    }
    const QString port = QString("h%1").arg(host);
    return ip({"link", "add", "name", "eth0", "netns", h, "type", "veth", "peer", "name", port, "netns", ns(router)}) &&
           ip({"-n", ns(router), "link", "set", port, "master", "lan"}) &&
           ip({"-n", ns(router), "link", "set", port, "up"}) &&
           ip({"-n", h, "addr", "add", routerLanAddress(n, host) + "/24", "dev", "eth0"}) &&
           ip({"-n", h, "link", "set", "dev", "eth0", "up"}) &&
           ip({"-n", h, "route", "add", "default", "via", routerLanAddress(n, 1)});
}

bool NetnsLab::netemAvailable()
{
    if (m_netem >= 0)
        return m_netem == 1;
    const QString probe = ns("netem-probe");
    if (!addNamespace("netem-probe"))
        return false;
    const bool ok = ip({"-n", probe, "link", "add", "name", "d0", "type", "veth", "peer", "name", "d1"}) &&
                    run("netem-probe", {tool("tc"), "qdisc", "add", "dev", "d0", "root", "netem", "loss", "1%"}) == 0;
    ip({"netns", "del", probe});
    m_namespaces.removeAll(probe);
    m_netem = ok ? 1 : 0;
    return ok;
}

int NetnsLab::routerNumber(const QString &router) const
{
    for (const auto &e : m_routers)
        if (e.first == router)
            return e.second;
    return -1;
}

bool NetnsLab::loss(const QString &router, int percent)
{
    const int n = routerNumber(router);
    if (n < 0)
        return false;
    if (netemAvailable()) {
        // the router's public link and the bridge port behind it: loss both ways
        const QString spec = QString("%1%").arg(percent);
        return run(router, {tool("tc"), "qdisc", "replace", "dev", "wan", "root", "netem", "loss", spec}) == 0 &&
               run("pub", {tool("tc"), "qdisc", "replace", "dev", QString("p%1").arg(n), "root", "netem",
                           "loss", spec}) == 0;
    }
    // without netem: nftables drops the share of the UDP the router forwards, both ways
    return nft(router, QString("add rule ip filter loss meta l4proto udp numgen random mod 100 < %1 counter drop")
                           .arg(percent));
}

bool NetnsLab::clearLoss(const QString &router)
{
    const int n = routerNumber(router);
    if (n < 0)
        return false;
    if (netemAvailable())
        return run(router, {tool("tc"), "qdisc", "del", "dev", "wan", "root"}) == 0 &&
               run("pub", {tool("tc"), "qdisc", "del", "dev", QString("p%1").arg(n), "root"}) == 0;
    return nft(router, "flush chain ip filter loss");
}
