// devsim's servers that keep links end one whose client went silent without closing (a
// cable pulled at a switch), once its heartbeat time has passed, and not before: the relay,
// the live server, the access server and a device's link, each given 800 ms here. The
// client is a plain loopback TCP socket that connects and then sends nothing.

#include "access_server.h"
#include "dev_sim.h"
#include "live_server.h"
#include "relay_server.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kSilentMs = 800;

// A running server and where to reach it; ends with its last reference.
struct Server {
    std::shared_ptr<void> keep;
    QString address = "127.0.0.1";
    quint16 port = 0;
};

const QJsonObject kCloud{{"token_secret", "silent-secret"}, {"tls", false}};

Server relay()
{
    auto s = std::make_shared<RelayServer>();
    QJsonObject cloud = kCloud;
    cloud["relay"] = QJsonObject{{"nodes", QJsonArray{QJsonObject{}}}, {"silent_ms", kSilentMs}};
    QString error;
    if (!s->start(cloud, QHostAddress::LocalHost, &error))
        return {};
    return {s, "127.0.0.1", s->tcpPort(0)};
}

Server live()
{
    auto s = std::make_shared<LiveServer>();
    QJsonObject cloud = kCloud;
    cloud["live"] = QJsonObject{{"silent_ms", kSilentMs}};
    QString error;
    if (!s->start(cloud, QHostAddress::LocalHost, &error))
        return {};
    return {s, "127.0.0.1", s->tcpPort()};
}

Server access()
{
    auto s = std::make_shared<AccessServer>();
    QString error;
    if (!s->start(nullptr, QHostAddress::LocalHost, 0, AccessServer::Checks{}, QJsonObject{}, &error, 15000, kSilentMs))
        return {};
    return {s, "127.0.0.1", s->port()};
}

// a camera's link: silent after the device's challenge, long before its 10-s login time-out
Server deviceLink()
{
    auto sim = std::make_shared<DevSim>();
    DevSimConfig config;
    QString error;
    const QByteArray json = QString(R"({ "bind": "127.0.0.1", "search_port": 0, "link_silent_ms": %1, "devices": [
        { "name": "Hall", "kind": "camera", "address": "127.0.0.171", "port": 0, "password": "790581",
          "serial": "SIMSILENT0171" } ] })")
                                .arg(kSilentMs)
                                .toUtf8();
    if (!DevSimConfig::fromJson(json, QString(), &config, &error) || !sim->start(config, &error))
        return {};
    return {sim, "127.0.0.171", sim->device(0)->port()};
}

} // namespace

class TestDevsimSilentLinks : public QObject {
    Q_OBJECT
private slots:
    void silentClientIsLetGo_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("relay") << 0;
        QTest::newRow("live server") << 1;
        QTest::newRow("access server") << 2;
        QTest::newRow("device link") << 3;
    }

    void silentClientIsLetGo()
    {
        QFETCH(int, which);
        const std::function<Server()> make[] = {relay, live, access, deviceLink};
        const Server server = make[which]();
        QVERIFY2(server.keep && server.port, "the server did not start");
        QTcpSocket silent, late;
        silent.connectToHost(server.address, server.port);
        QVERIFY(silent.waitForConnected(3000));
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(kSilentMs / 2);
        QCOMPARE(silent.state(), QAbstractSocket::ConnectedState);
        // a second client whose silence starts later stays while the first one goes
        late.connectToHost(server.address, server.port);
        QVERIFY(late.waitForConnected(3000));
        QVERIFY2(waitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000),
                 "the silent link was kept");
        const qint64 ended = clock.elapsed();
        qInfo("ended %lld ms into its silence", static_cast<long long>(ended));
        QVERIFY2(ended >= kSilentMs - 50, qPrintable(QString::number(ended)));
        QVERIFY2(ended < kSilentMs + 2000, qPrintable(QString::number(ended)));
        QCOMPARE(late.state(), QAbstractSocket::ConnectedState);
        QVERIFY(waitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, 5000));
    }
};

QTEST_GUILESS_MAIN(TestDevsimSilentLinks)
#include "tst_devsim_silent_links.moc"
