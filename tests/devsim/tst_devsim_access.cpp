// devsim's access and signalling server with raw loopback clients: logins by token with
// the session id, heartbeat and configuration, app-device and peer messages routed by
// serial and peer id only between an account and its devices, refusals that reach
// nothing else, and the signalling reply that comes before an offer is passed on.

#include "access_server.h"
#include "ext_helper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

struct Frame {
    int type = 0;
    QHash<int, QByteArray> items;
    QByteArray payload;
    QJsonObject json() const { return QJsonDocument::fromJson(payload).object(); }
};

QByteArray item(int tag, const QByteArray &v)
{
    return QByteArray(1, char(tag)) + char(v.size()) + v;
}

class Client {
public:
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(3000);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
    }
    void send(int type, const QByteArray &ext, const QByteArray &payload)
    {
        QByteArray out(10 + ext.size() + payload.size(), 0);
        auto *b = reinterpret_cast<uint8_t *>(out.data());
        uint32_t pos = 0;
        if (!ext.isEmpty())
            ExtHelper::FullHeader(b, pos, uint8_t(type), uint8_t(ext.size()), uint32_t(payload.size()));
        else
            ExtHelper::WithoutExtHeader(b, pos, uint8_t(type), uint32_t(payload.size()));
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(ext.constData()), uint32_t(ext.size()));
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                         uint32_t(payload.size()));
        out.resize(int(pos));
        socket.write(out);
        socket.flush();
    }
    // the next frame of a type that came after index from; null after the time-out
    const Frame *wait(int type, int from = 0, int ms = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (int i = from; i < frames.size(); ++i)
                if (frames[i].type == type)
                    return &frames[i];
            QTest::qWait(5);
        }
        return nullptr;
    }
    int count(int type) const
    {
        int n = 0;
        for (const Frame &f : frames)
            n += f.type == type;
        return n;
    }
    // server messages of one kind: refusals ("error") or presence ("presence")
    QList<QJsonObject> server(const char *key) const
    {
        QList<QJsonObject> out;
        for (const Frame &f : frames)
            if (f.type == 5 && f.json().contains(key))
                out << f.json();
        return out;
    }
    QTcpSocket socket;
    QList<Frame> frames;

private:
    void read()
    {
        buffer += socket.readAll();
        for (;;) {
            FrameView f;
            if (ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                            quint64(buffer.size()), f) != ExtHelper::kComplete)
                return;
            Frame fr;
            fr.type = f.type;
            for (uint32_t o = 0; f.ext && o + 2 <= f.extLen; o += 2u + f.ext[o + 1])
                fr.items[f.ext[o]] = QByteArray(reinterpret_cast<const char *>(f.ext + o + 2), f.ext[o + 1]);
            if (f.payload)
                fr.payload = QByteArray(reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
            frames << fr;
            buffer.remove(0, int(f.frameSize));
        }
    }
    QByteArray buffer;
};

QByteArray jsonText(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// an app (token "app-<account>") or a device (token "dev-<serial>") logged in; its answer
const Frame *login(Client &c, const QByteArray &token, const QByteArray &serial = QByteArray())
{
    QJsonObject o{{"token", QString(token)}, {"keyVersion", 0}, {"timestamp", 1}};
    if (!serial.isEmpty())
        o["deviceSN"] = QString(serial);
    else
        o["userId"] = "client";
    c.send(1, {}, jsonText(o));
    return c.wait(1);
}

} // namespace

class TestDevsimAccess : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        AccessServer::Checks checks;
        checks.appToken = [](const QByteArray &t, QByteArray *user) {
            if (!t.startsWith("app-"))
                return false;
            *user = t.mid(4);
            return true;
        };
        // account u1 has SN1 and SN3 (not logged in); u2 has SN2
        checks.owns = [](const QByteArray &user, const QByteArray &sn) {
            return (user == "u1" && (sn == "SN1" || sn == "SN3")) || (user == "u2" && sn == "SN2");
        };
        checks.deviceToken = [](const QByteArray &t, const QByteArray &sn) { return t == "dev-" + sn; };
        const QJsonObject config{{"relay", QJsonArray{QJsonObject{{"ip", "127.0.0.1"}, {"port", 7001}, {"network", 1}}}},
                                 {"nat", "127.0.0.1:7100,127.0.0.1:7101"}};
        QString error;
        QVERIFY2(server.start(nullptr, QHostAddress::LocalHost, 0, checks, config, &error), qPrintable(error));
    }
    void cleanup() { server.stop(); }

    void loginsGiveSessionHeartbeatAndConfig()
    {
        Client app(server.port()), dev(server.port()), bad(server.port()), badDev(server.port());
        const Frame *a = login(app, "app-u1");
        QVERIFY(a);
        const QJsonObject ao = a->json();
        QCOMPARE(ao.value("error").toInt(), 0x10000);
        QVERIFY(!ao.value("sessionId").toString().isEmpty());
        QCOMPARE(ao.value("heartbeat").toInt(), 15000);
        QCOMPARE(ao.value("config").toObject().value("nat").toString(), QString("127.0.0.1:7100,127.0.0.1:7101"));
        QCOMPARE(ao.value("config").toObject().value("relay").toArray().size(), 1);
        const Frame *d = login(dev, "dev-SN1", "SN1");
        QVERIFY(d);
        QCOMPARE(d->json().value("error").toInt(), 0x10000);
        QVERIFY(!d->json().contains("sessionId"));
        QVERIFY(server.deviceOnline("SN1"));
        QCOMPARE(server.loggedInApps(), 1);
        // every heartbeat is answered, an app's too: a quiet server would time its link out
        dev.send(2, {}, {});
        QVERIFY(dev.wait(2));
        app.send(2, {}, {});
        QVERIFY(app.wait(2));

        // a wrong token, and a device token for another serial, are refused and closed
        const Frame *b = login(bad, "nope");
        QVERIFY(b);
        QCOMPARE(b->json().value("error").toInt(), 0x10003);
        QTRY_COMPARE_WITH_TIMEOUT(bad.socket.state(), QAbstractSocket::UnconnectedState, 2000);
        const Frame *bd = login(badDev, "dev-SN1", "SN2");
        QVERIFY(bd);
        QCOMPARE(bd->json().value("error").toInt(), 0x10003);
        QVERIFY(!server.deviceOnline("SN2"));
        QCOMPARE(server.loggedInApps(), 1);
    }

    void messagesRoutedOnlyWithinTheAccount()
    {
        Client app1(server.port()), app2(server.port()), sn1(server.port()), sn2(server.port());
        const QByteArray s1 = login(app1, "app-u1")->json().value("sessionId").toString().toUtf8();
        const QByteArray s2 = login(app2, "app-u2")->json().value("sessionId").toString().toUtf8();
        QVERIFY(login(sn1, "dev-SN1", "SN1"));
        QVERIFY(login(sn2, "dev-SN2", "SN2"));

        // app -> own device: delivered with the app's session as user id
        app1.send(3, item(3, "SN1") + item(6, QByteArray(1, 0)) + item(7, "m1"), "<REQUEST_PARAM Op=\"1\"/>");
        const Frame *got = sn1.wait(3);
        QVERIFY(got);
        QCOMPARE(got->items.value(4), s1);
        QCOMPARE(got->items.value(7), QByteArray("m1"));
        QCOMPARE(got->payload, QByteArray("<REQUEST_PARAM Op=\"1\"/>"));
        // device -> that app: delivered with the device's serial
        sn1.send(4, item(4, s1) + item(2, "gw"), "answer");
        got = app1.wait(4);
        QVERIFY(got);
        QCOMPARE(got->items.value(3), QByteArray("SN1"));
        QCOMPARE(got->payload, QByteArray("answer"));

        // refused: another account's device, a device not logged in, an unknown serial,
        // a device writing to another account's app, a peer message across accounts
        struct Case { Client *from; int type; QByteArray ext; Client *mustNotGet; };
        const QList<Case> cases{
            {&app2, 3, item(3, "SN1"), &sn1},
            {&app1, 3, item(3, "SN3"), nullptr},
            {&app1, 3, item(3, "SN9"), nullptr},
            {&sn1, 4, item(4, s2) + item(2, "gw"), &app2},
            {&app2, 8, item(4, "SN1"), &sn1},
            {&sn2, 8, item(4, s1), &app1},
        };
        const int refusedBefore = server.refused();
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const int before = c.from->server("error").size();
            const int targetBefore = c.mustNotGet ? c.mustNotGet->frames.size() : 0;
            c.from->send(c.type, c.ext, "x");
            QTRY_VERIFY2_WITH_TIMEOUT(c.from->server("error").size() == before + 1, qPrintable(QString::number(i)), 2000);
            if (c.mustNotGet) {
                QTest::qWait(50);
                QCOMPARE(c.mustNotGet->frames.size(), targetBefore);
            }
        }
        QCOMPARE(server.refused(), refusedBefore + cases.size());
    }

    // An app learns which devices of its account are there at its login and every change
    // after it; nothing about another account's devices.
    void presenceOfTheAccountsDevices()
    {
        Client sn1(server.port()), sn2(server.port());
        QVERIFY(login(sn1, "dev-SN1", "SN1"));
        QVERIFY(login(sn2, "dev-SN2", "SN2"));
        Client app1(server.port()), app2(server.port());
        QVERIFY(login(app1, "app-u1"));
        QVERIFY(login(app2, "app-u2"));
        QTRY_COMPARE_WITH_TIMEOUT(app1.server("presence").size(), 1, 2000);
        QCOMPARE(app1.server("presence").first(),
                 (QJsonObject{{"presence", "list"}, {"online", QJsonArray{"SN1"}}}));
        QTRY_COMPARE_WITH_TIMEOUT(app2.server("presence").size(), 1, 2000);
        QCOMPARE(app2.server("presence").first().value("online").toArray(), QJsonArray{"SN2"});

        {
            Client sn3(server.port());
            QVERIFY(login(sn3, "dev-SN3", "SN3"));
            QTRY_COMPARE_WITH_TIMEOUT(app1.server("presence").size(), 2, 2000);
            QCOMPARE(app1.server("presence").last(), (QJsonObject{{"presence", "online"}, {"target", "SN3"}}));
        }   // its link ends
        QTRY_COMPARE_WITH_TIMEOUT(app1.server("presence").size(), 3, 2000);
        QCOMPARE(app1.server("presence").last(), (QJsonObject{{"presence", "offline"}, {"target", "SN3"}}));
        // a device that logs in again on a new link stays there: no offline for the old one
        Client sn1Again(server.port());
        QVERIFY(login(sn1Again, "dev-SN1", "SN1"));
        QTRY_COMPARE_WITH_TIMEOUT(app1.server("presence").size(), 4, 2000);
        QTest::qWait(200);
        QCOMPARE(app1.server("presence").size(), 4);
        QCOMPARE(app1.server("presence").last().value("presence").toString(), QString("online"));
        QCOMPARE(app2.server("presence").size(), 1);
    }

    void offerAnsweredBeforeItIsPassedOn()
    {
        Client app(server.port()), dev(server.port());
        const QByteArray s = login(app, "app-u1")->json().value("sessionId").toString().toUtf8();
        QVERIFY(login(dev, "dev-SN1", "SN1"));
        const QByteArray offer = jsonText({{"id", "SN1"}, {"peer", QString(s)}, {"caller_relay_id", "c-1"},
                                           {"called_relay_id", "d-1"}, {"type", "offer"}, {"sdp", ""},
                                           {"receipt", 7}});
        const int from = app.frames.size();
        app.send(8, item(4, "SN1"), offer);
        const Frame *reply = app.wait(8, from);
        QVERIFY(reply);
        const QJsonObject r = reply->json();
        QCOMPARE(r.value("error").toInt(), 0x40000);
        QCOMPARE(r.value("data").toObject().value("receipt").toInt(), 7);
        QCOMPARE(r.value("data").toObject().value("called_relay_id").toString(), QString("d-1"));
        const Frame *passed = dev.wait(8);
        QVERIFY(passed);
        QCOMPARE(passed->items.value(4), s);
        QCOMPARE(passed->payload, offer);
        // the device's answer comes back as a peer message from its serial, with no reply
        const QByteArray answer = jsonText({{"id", QString(s)}, {"peer", "SN1"}, {"type", "answer"}});
        dev.send(8, item(4, s), answer);
        QVERIFY(app.wait(8, from + 1));
        const Frame *back = app.wait(8, from + 1);
        QCOMPARE(back->items.value(4), QByteArray("SN1"));
        QCOMPARE(back->payload, answer);
        QCOMPARE(dev.count(8), 1);
    }

private:
    AccessServer server;
};

QTEST_GUILESS_MAIN(TestDevsimAccess)
#include "tst_devsim_access.moc"
