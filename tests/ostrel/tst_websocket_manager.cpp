// The watchdog link over real sockets on 127.0.0.1.

#include "test_support.h"
#include "websocket_manager.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

using vantora::test::waitFor;

namespace {

// A plain websocket peer, so that what crosses the wire is seen as it is.
struct RawClient {
    QWebSocket socket;
    QStringList received;
    int closeCode = -1;
    bool disconnected = false;

    RawClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &m) { received << m; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            disconnected = true;
            closeCode = socket.closeCode();
        });
    }
    bool open(quint16 port, const QString &path)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
        return waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || disconnected; })
            && socket.state() == QAbstractSocket::ConnectedState;
    }
    QStringList payloads() const   // what arrived apart from heartbeats
    {
        QStringList out;
        for (const QString &m : received)
            if (!m.contains(QLatin1String("\"heartbeat\"")))
                out << m;
        return out;
    }
};

QStringList g_log;
QtMessageHandler g_previous = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    g_log << msg;
    if (g_previous && qEnvironmentVariableIsSet("VANTORA_TEST_VERBOSE"))
        g_previous(type, ctx, msg);
}
bool logged(const QString &text)
{
    for (const QString &l : g_log)
        if (l.contains(text))
            return true;
    return false;
}

quint16 listeningServer(WebSocketManager &server)
{
    const quint16 port = vantora::test::freeTcpPort();
    return server.startServer(port) ? port : 0;
}

QString token(const WebSocketManager &server) { return QLatin1Char('/') + server.linkToken(); }

} // namespace

class TestWebSocketManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(captureLog); }
    void init() { g_log.clear(); }

    void messagesWaitForTheClientAndArriveInOrder()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        QVERIFY(port);
        for (int i = 0; i < 5; ++i)
            server.sendMessage(QStringLiteral("early %1").arg(i));
        QVERIFY(logged("Message not sent (not connected): early 4"));

        RawClient client;
        QVERIFY(client.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));
        QTest::qWait(300);
        QVERIFY(client.received.isEmpty());   // nothing goes out before the next send

        server.sendMessage(QStringLiteral("trigger"));
        QVERIFY(waitFor([&] { return client.received.size() == 6; }));
        QCOMPARE(client.received, (QStringList{"early 0", "early 1", "early 2", "early 3",
                                               "early 4", "trigger"}));
    }

    void hundredthWaitingMessageFlushesAtOnce()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        RawClient client;
        QVERIFY(client.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));

        g_log.clear();
        // No event loop runs in between: the cache timer cannot be the one that writes.
        for (int i = 0; i < 99; ++i)
            server.sendMessage(QString::number(i));
        QVERIFY(!logged("Flushed message cache"));
        server.sendMessage(QStringLiteral("99"));
        QVERIFY(logged("Flushed message cache, sent 100 messages"));

        QVERIFY(waitFor([&] { return client.received.size() == 100; }));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(client.received.at(i), QString::number(i));
    }

    void cacheIsBoundedWhileNoClientIsThere()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        const int max = WebSocketManager::kMaxCachedMessages;
        for (int i = 0; i < max + 50; ++i)
            server.sendMessage(QString::number(i));
        QVERIFY(logged("Message cache full"));

        RawClient client;
        QVERIFY(client.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));
        server.sendMessage(QStringLiteral("after"));
        QVERIFY(waitFor([&] { return client.received.size() == max + 1; }, 10000));
        QCOMPARE(client.received.first(), QStringLiteral("0"));
        QCOMPARE(client.received.at(max - 1), QString::number(max - 1));
        QCOMPARE(client.received.last(), QStringLiteral("after"));
    }

    void clientWithoutTokenIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no path") << QString();
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("wrong token") << QStringLiteral("/0123456789abcdef");
        QTest::newRow("token prefix") << QStringLiteral("<prefix>");
    }
    void clientWithoutTokenIsRefused()
    {
        QFETCH(QString, path);
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        if (path == QLatin1String("<prefix>"))
            path = token(server).left(10);
        RawClient watchdog;
        QVERIFY(watchdog.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));
        QSignalSpy disconnects(&server, &WebSocketManager::signalDisconnected);

        RawClient intruder;
        intruder.open(port, path);
        QVERIFY(waitFor([&] { return intruder.disconnected; }));
        QCOMPARE(intruder.closeCode, int(QWebSocketProtocol::CloseCodePolicyViolated));
        QVERIFY(!logged(server.linkToken()));

        // The accepted watchdog was not displaced and still gets what is sent.
        QVERIFY(server.isConnected());
        QCOMPARE(disconnects.count(), 0);
        server.sendMessage(QStringLiteral("still yours"));
        QVERIFY(waitFor([&] { return watchdog.received.contains("still yours"); }));
        QVERIFY(intruder.received.isEmpty());
        QVERIFY(!watchdog.disconnected);
    }

    void secondClientWaitsUntilTheFirstHasGone()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 200, 60000, 60000);
        const quint16 port = listeningServer(server);
        RawClient first;
        QVERIFY(first.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));
        QSignalSpy disconnects(&server, &WebSocketManager::signalDisconnected);
        QSignalSpy connects(&server, &WebSocketManager::signalConnected);

        // even with the token, a second client does not displace the accepted one
        RawClient second;
        second.open(port, token(server));
        QVERIFY(waitFor([&] { return second.disconnected; }));
        QCOMPARE(second.closeCode, int(QWebSocketProtocol::CloseCodePolicyViolated));
        QVERIFY(logged("a client is already connected"));
        QVERIFY(server.isConnected());
        QCOMPARE(connects.count(), 0);
        QCOMPARE(disconnects.count(), 0);
        server.sendMessage(QStringLiteral("for the first"));
        QVERIFY(waitFor([&] { return first.payloads().contains("for the first"); }));
        QVERIFY(!first.disconnected);
        QVERIFY(second.payloads().isEmpty());

        first.socket.close();
        QVERIFY(waitFor([&] { return !server.isConnected(); }));
        QCOMPARE(disconnects.count(), 1);
        QVERIFY(logged("Waiting for new connection..."));

        // once the first has gone, the next one is taken
        RawClient third;
        QVERIFY(third.open(port, token(server)));
        QVERIFY(waitFor([&] { return server.isConnected(); }));
        QCOMPARE(connects.count(), 1);
        server.sendMessage(QStringLiteral("for the third"));
        QVERIFY(waitFor([&] { return third.payloads().contains("for the third"); }));
        QVERIFY(waitFor([&] { return third.received.size() > third.payloads().size(); }));
    }

    void receivedTextsAreSorted()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        QSignalSpy texts(&server, &WebSocketManager::signalMessageReceived);
        QSignalSpy objects(&server, &WebSocketManager::signalJsonReceived);
        RawClient client;
        QVERIFY(client.open(port, token(server)));

        client.socket.sendTextMessage(QStringLiteral("not json"));
        client.socket.sendTextMessage(QStringLiteral("[1,2,3]"));
        client.socket.sendTextMessage(QStringLiteral("{\"type\":\"heartbeat\",\"mode\":\"client\"}"));
        client.socket.sendTextMessage(QStringLiteral("{\"value\":1}"));
        client.socket.sendTextMessage(QStringLiteral("{\"type\":\"uploadLogFinished\",\"result\":2}"));
        QVERIFY(waitFor([&] { return objects.count() == 2; }));
        QTest::qWait(100);
        QCOMPARE(texts.count(), 2);
        QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("not json"));
        QCOMPARE(texts.at(1).at(0).toString(), QStringLiteral("[1,2,3]"));
        QCOMPARE(objects.at(0).at(0).toJsonObject().value("value").toInt(), 1);
        QCOMPARE(objects.at(1).at(0).toJsonObject().value("type").toString(),
                 QStringLiteral("uploadLogFinished"));
        QVERIFY(logged("Heartbeat received"));
    }

    void heartbeatsCarryTypeTimestampAndMode()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 100, 60000, 60000);
        const quint16 port = listeningServer(server);
        RawClient client;
        QVERIFY(client.open(port, token(server)));
        QVERIFY(waitFor([&] { return !client.received.isEmpty(); }));
        const QJsonObject hb = QJsonDocument::fromJson(client.received.first().toUtf8()).object();
        QCOMPARE(hb.value("type").toString(), QStringLiteral("heartbeat"));
        QCOMPARE(hb.value("mode").toString(), QStringLiteral("server"));
        const QString stamp = hb.value("timestamp").toString();
        QVERIFY2(QDateTime::fromString(stamp, "yyyy-MM-ddThh:mm:ss").isValid(), qPrintable(stamp));
    }

    void silenceIsReportedAfterTheTimeout()
    {
        // No peer at all: reported too, and each report needs another full time-out.
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 400, 50);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> at;
        connect(&server, &WebSocketManager::signalHeartbeatStop, [&] { at << clock.elapsed(); });
        QVERIFY(waitFor([&] { return at.size() == 2; }, 3000));
        QVERIFY2(at[0] > 400 && at[0] < 900, qPrintable(QString::number(at[0])));
        QVERIFY2(at[1] - at[0] > 400, qPrintable(QString::number(at[1] - at[0])));
        QVERIFY(logged("Connection lost - no heartbeat received"));
    }

    void anyReceivedTextKeepsTheLinkAlive()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 400, 50);
        const quint16 port = listeningServer(server);
        QSignalSpy losses(&server, &WebSocketManager::signalHeartbeatStop);
        RawClient client;
        QVERIFY(client.open(port, token(server)));
        for (int i = 0; i < 12; ++i) {   // 1.2 s of texts every 100 ms, none a heartbeat
            client.socket.sendTextMessage(QStringLiteral("tick"));
            QTest::qWait(100);
        }
        QCOMPARE(losses.count(), 0);
    }

    void clientLinksWithTheTokenAndReconnectsAfterSilence()
    {
        WebSocketManager server(WebSocketManager::ServerMode, 60000, 60000, 60000);
        const quint16 port = listeningServer(server);
        QSignalSpy serverConnects(&server, &WebSocketManager::signalConnected);

        WebSocketManager client(WebSocketManager::ClientMode, 100, 500, 100);
        client.setLinkToken(server.linkToken());
        client.setServerPort(port);
        client.sendMessage(QStringLiteral("too early"));
        QSignalSpy losses(&client, &WebSocketManager::signalHeartbeatStop);
        QSignalSpy got(&server, &WebSocketManager::signalMessageReceived);
        QVERIFY(client.connectToServer());
        QVERIFY(waitFor([&] { return client.isConnected() && server.isConnected(); }));
        QVERIFY(logged("Message cache cleared on connection"));
        QVERIFY(!logged(server.linkToken()));
        client.sendMessage(QStringLiteral("hello"));
        QVERIFY(waitFor([&] { return got.count() == 1; }));
        QCOMPARE(got.at(0).at(0).toString(), QStringLiteral("hello"));   // not "too early"

        // The server says nothing (its heartbeat is a minute away): the client reports the
        // silence and opens the link again five seconds later.
        QVERIFY(waitFor([&] { return losses.count() >= 1; }, 3000));
        QVERIFY(logged("Attempting to reconnect..."));
        QVERIFY(waitFor([&] { return serverConnects.count() >= 2; }, 8000));
    }

    void modeMismatchesAndPortArithmetic()
    {
        WebSocketManager client(WebSocketManager::ClientMode, 1000, 1000, 1000);
        QSignalSpy clientErrors(&client, &WebSocketManager::signalErrorOccurred);
        QVERIFY(!client.startServer(vantora::test::freeTcpPort()));
        QVERIFY(!client.startServerWithAutoPort(1, 2));
        QCOMPARE(clientErrors.count(), 2);
        QCOMPARE(clientErrors.at(0).at(0).toString(), QStringLiteral("Cannot start server in client mode"));
        client.setServerPort(70000);
        QCOMPARE(int(client.getCurrentPort()), 4464);

        WebSocketManager server(WebSocketManager::ServerMode, 1000, 1000, 1000);
        QSignalSpy serverErrors(&server, &WebSocketManager::signalErrorOccurred);
        QVERIFY(!server.connectToServer(QStringLiteral("ws://127.0.0.1:1")));
        QCOMPARE(serverErrors.at(0).at(0).toString(), QStringLiteral("Cannot connect to server in server mode"));
        QVERIFY(!server.startServerWithAutoPort(9000, 8999));   // empty range tries nothing
        QCOMPARE(serverErrors.at(1).at(0).toString(), QStringLiteral("无法在端口范围 9000-8999 内启动服务器"));
    }

    void takenPortsAreSkipped()
    {
        // Three free ports in a row, of which the first two are then taken.
        QTcpServer a, b;
        quint16 base = 0;
        for (int attempt = 0; attempt < 50 && !base; ++attempt) {
            const quint16 p = vantora::test::freeTcpPort();
            if (p < 1024 || p > 65000)
                continue;
            QTcpServer probe;
            if (a.listen(QHostAddress::LocalHost, p) && b.listen(QHostAddress::LocalHost, p + 1)
                && probe.listen(QHostAddress::LocalHost, p + 2)) {
                base = p;
            } else {
                a.close();
                b.close();
            }
        }
        QVERIFY(base);
        WebSocketManager server(WebSocketManager::ServerMode, 1000, 60000, 60000);
        QSignalSpy status(&server, &WebSocketManager::signalStatusChanged);
        QVERIFY(server.startServerWithAutoPort(base, base + 100));
        QCOMPARE(int(server.getCurrentPort()), base + 2);
        QVERIFY(logged(QStringLiteral("端口 %1 被占用，尝试下一个端口").arg(base)));
        QVERIFY(logged(QStringLiteral("端口 %1 被占用，尝试下一个端口").arg(base + 1)));
        QVERIFY(logged(QStringLiteral("端口 %1 被占用，自动切换到端口 %2").arg(base).arg(base + 2)));
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Server listening on port %1").arg(base + 2));

        // A range that is wholly taken fails.
        WebSocketManager other(WebSocketManager::ServerMode, 1000, 60000, 60000);
        QVERIFY(!other.startServerWithAutoPort(base, base + 1));
    }
};

VANTORA_TEST_MAIN_CORE(TestWebSocketManager)
#include "tst_websocket_manager.moc"
