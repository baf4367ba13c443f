#pragma once
// A test network of Linux network namespaces, built and always removed by the test: a
// "public" namespace holding the servers on documentation addresses (198.51.100.0/24 and
// 203.0.113.0/24, which exist only inside these namespaces) on one bridge, routers with a
// NAT made by nftables between that bridge and a LAN of their own, hosts on those LANs or
// directly on the public bridge, and loss by tc netem (or nftables where netem is missing). Every name carries a prefix unique
// to the run, so parallel runs never meet; what a crashed run left behind is removed by
// the next one. Needs root and the ip, nft and tc commands.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class NetnsLab {
public:
    enum class Nat {
        FullCone,          // masquerade, and every inbound UDP to the LAN's first host
        PortRestricted,    // plain masquerade
        Symmetric,         // masquerade with random ports
        UdpBlocked,        // UDP dropped both ways
        CarrierGrade,      // another public address toward 203.0.113.0/24
    };

    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;

    // Why no lab can be made here; empty when it can (root, the commands, a namespace).
    static QString unavailableReason();
    // Whether tc netem works here; without it loss is made by nftables (numgen).
    bool netemAvailable();

    // The public namespace with its bridge and addresses (198.51.100.1 and .2, 203.0.113.1).
    bool addPublic();
    // A router on the bridge with public address 198.51.100.<n> and LAN 10.0.<n>.0/24.
    bool addRouter(const QString &name, int n, Nat nat);
    // A host on a router's LAN (address 10.0.<n>.<host>), or on the bridge when router
    // is empty (address 198.51.100.<host>).
    bool addHost(const QString &name, const QString &router, int host);
    // nft rule text added to a namespace ("add rule ip filter forward ..." form).
    bool nft(const QString &ns, const QString &command);
    // Loss of the given share of a router's UDP, both directions: tc netem on its public
    // link, or, where netem is missing, an nftables rule with a random number.
    bool loss(const QString &router, int percent);
    bool clearLoss(const QString &router);

    // The real namespace name of a lab name.
    QString ns(const QString &name) const { return m_prefix + name; }
    // Program and arguments that run a command inside a namespace.
    QStringList exec(const QString &name, const QString &program, const QStringList &args = {}) const;
    // Runs a command inside a namespace; its exit code, standard output in *out.
    int run(const QString &name, const QStringList &command, QByteArray *out = nullptr);
    QString lastError() const { return m_error; }
    QString routerLanAddress(int n, int host) const;

private:
    bool ip(const QStringList &args);
    bool sh(const QStringList &program);
    bool addNamespace(const QString &name);
    static void removeStale();
    int routerNumber(const QString &router) const;

    QString m_prefix;
    QStringList m_namespaces;
    QString m_error;
    QList<QPair<QString, int>> m_routers;   // name, n
    int m_netem = -1;                       // unknown, 0 missing, 1 present
};
