// Live sessions between zelrtc_peer processes and devsim's live server on loopback: one
// publisher and its subscribers (by stream id and by the published URL), the answers and
// notices of publish and subscribe, the life of a session (reconnects, redirect, expired
// tokens, time-outs, broken frames), the UDP leg and the switches between TCP and UDP.

#include "live_test_support.h"

#include <QTcpServer>

#include <memory>

namespace {

// Event numbers in order, from a line index on.
QList<int> eventsOf(const PeerProcess &p, int from = 0)
{
    return p.events(from);
}

QByteArray eventCode(const PeerProcess &p, int event, int from = 0)
{
    return p.eventLine(event, from).split(' ').value(2);
}

// A publisher with stream "cam" (H.264 and G.711) published.
struct Publisher {
    explicit Publisher(Live &live, const QByteArray &user = "pub", const QList<QByteArray> &props = {},
                       const QByteArray &creds = {})
        : p(user)
    {
        ok = liveSetUp(p, user, props) && liveOpen(p, live, user) && p.run("autokey 1") == 0 &&
             p.run("publish cam H264 PCMA 1000 8000" + (creds.isEmpty() ? QByteArray() : ' ' + creds)) == 0 &&
             p.waitLine("data 8 cam ", 5000) >= 0;
        url = publishedUrl(p, "cam");
    }
    PeerProcess p;
    QByteArray url;
    bool ok = false;
};

bool subscriberByUrl(PeerProcess &s, const QByteArray &url, const QList<QByteArray> &props = {})
{
    return liveSetUp(s, s.name(), props) && s.run("liveurl new " + url) == 0 &&
           s.waitLine("data 1 cam 68 ", 8000) >= 0;
}

bool subscriberById(PeerProcess &s, Live &live, const QByteArray &creds = {},
                    const QList<QByteArray> &props = {})
{
    return liveSetUp(s, s.name(), props) && liveOpen(s, live, s.name()) &&
           s.run("subscribe cam" + (creds.isEmpty() ? QByteArray() : ' ' + creds)) == 0 &&
           s.waitLine("data 1 cam 68 ", 5000) >= 0;
}

bool noSecretIn(const PeerProcess &p, const QList<QByteArray> &secrets, QByteArray *where)
{
    for (const QByteArray &l : p.lines()) {
        if (!l.startsWith("log "))
            continue;
        for (const QByteArray &s : secrets)
            if (!s.isEmpty() && l.contains(s)) {
                *where = l;
                return false;
            }
    }
    return true;
}

// Log lines holding a text, from a line index on.
int containing(const PeerProcess &p, const QByteArray &text, int from = 0)
{
    int n = 0;
    for (int i = from; i < p.lines().size(); ++i)
        n += p.lines()[i].startsWith("log ") && p.lines()[i].contains(text);
    return n;
}

} // namespace

class TestZelrtcLive : public QObject {
    Q_OBJECT
private slots:
    void publishToThreeSubscribers();
    void publishAndSubscribeAnswers_data();
    void publishAndSubscribeAnswers();
    void requestsBeforeTheHandshake();
    void streamCredentialsAndLeaving();
    void serverDropReconnects();
    void redirectToSecondServer();
    void expiredTokenStopsReconnects();
    void openTimeouts_data();
    void openTimeouts();
    void badArguments();
    void brokenFramesCloseTheLink_data();
    void brokenFramesCloseTheLink();
    void serverDecisionsMoveMedia();
    void congestionMovesToUdp();
    void udpSilenceAndFailedLoginGoBackToTcp();
    void lossOnTheUdpLegIsRecovered();
};

// One publisher, three subscribers (one by the published URL, one by id, one joining
// late): every subscriber gets every frame as sent; the late one starts at a key frame.
void TestZelrtcLive::publishToThreeSubscribers()
{
    LiveMedia media;
    QVERIFY(makeLiveMedia(media, 75, 25));
    Live live;
    QVERIFY(live.ok);
    Publisher pub(live);
    QVERIFY(pub.ok);
    QVERIFY2(pub.url.startsWith("zlive://127.0.0.1:" + live.port() + "/live?token="), pub.url);
    PeerProcess s1("sub1"), s2("sub2"), s3("sub3");
    QVERIFY(subscriberByUrl(s1, pub.url));
    QVERIFY(subscriberById(s2, live));
    for (PeerProcess *s : {&s1, &s2}) {
        const QList<int> ev = eventsOf(*s);
        // start, connected, handshake (with the HTTP port), ready, in this order
        QVERIFY2(ev.indexOf(0) == 0 && ev.indexOf(7) > 0 && ev.indexOf(8) > ev.indexOf(7) &&
                     ev.indexOf(1) > ev.indexOf(8),
                 s->name());
        QCOMPARE(eventCode(*s, 8), QByteArray("0"));
        QVERIFY(s->eventLine(8).endsWith("hex:981f0000"));   // 8088, host byte order
        const QByteArray meta = s->lines()[s->find("data 1 cam ")].split(' ').value(4);
        const QByteArray record = QByteArray::fromHex(meta.mid(4));
        QCOMPARE(record.size(), 68);
        QCOMPARE(int(record[29]), 0);   // a receiving stream
        QCOMPARE(record.mid(30, 4), QByteArray("cam\0", 4));
    }
    QCOMPARE(pub.p.run("stream cam " + media.video.toLocal8Bit() + ' ' + media.audio.toLocal8Bit() +
                           " 25"),
             0);
    QTest::qWait(1100);
    const int keysBefore = countLines(pub.p, "data 3 cam");
    QVERIFY(subscriberById(s3, live));
    QVERIFY(pub.p.waitFor([&](const QByteArray &) { return countLines(pub.p, "data 3 cam") > keysBefore; },
                          5000) >= 0);
    QVERIFY(pub.p.waitLine("streamed ", 20000) >= 0);
    const QList<QByteArray> video = sentCrcs(pub.p, true), audio = sentCrcs(pub.p, false);
    // a key-frame request makes the publisher skip to its next key frame
    int skipped = 0;
    for (const QByteArray &l : pub.p.lines())
        if (l.startsWith("skipped "))
            skipped += l.split(' ').value(1).toInt();
    QCOMPARE(video.size() + skipped, media.frames);
    for (PeerProcess *s : {&s1, &s2}) {
        QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(*s, "cam"), video).size(), video.size(), 10000);
        QCOMPARE(only(receivedCrcs(*s, "cam"), video), video);
        QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(*s, "cam"), audio).size(), audio.size(), 5000);
        QCOMPARE(only(receivedCrcs(*s, "cam"), audio), audio);
    }
    // the late subscriber's video starts at a key frame and then has every frame
    const QList<QByteArray> late = only(receivedCrcs(s3, "cam"), video);
    QVERIFY(!late.isEmpty());
    QVERIFY(sentKeyCrcs(pub.p).contains(late.first()));
    QCOMPARE(late, video.mid(video.indexOf(late.first())));
    QVERIFY(pub.p.find("skipped ") >= 0 || late.first() == video.first());
    // no token, password or session id in any log line
    // every token is "v1.<subject>.<expiry>.<mac>"
    const QList<QByteArray> secrets{"v1.pub.", "v1.sub", "v1.viewer-cam."};
    QByteArray where;
    for (PeerProcess *s : {&pub.p, &s1, &s2, &s3})
        QVERIFY2(noSecretIn(*s, secrets, &where), where);
    QVERIFY(containing(s1, "Send handshake message: ") > 0);
    QCOMPARE(containing(s1, "\"token\":\"***\""), containing(s1, "Send handshake message: "));
    for (const QByteArray &l : pub.p.lines())
        if (l.startsWith("log ") && l.contains("sessionId"))
            QVERIFY2(l.contains("\"sessionId\":\"***\"") || l.contains("sessionId: ***"), l);
}

void TestZelrtcLive::publishAndSubscribeAnswers_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expect");    // the event line prefix, or the data line
    QTest::addColumn<QByteArray>("streams");   // the server's streams afterwards
    QTest::newRow("publish") << QByteArray() << QByteArray("publish cam H264 - 7")
                             << QByteArray("data 8 cam ") << QByteArray("ok cam:0");
    QTest::newRow("publish without url") << QByteArray("publish-no-url")
                                         << QByteArray("publish cam H264 - 7")
                                         << QByteArray("event 21 589830 cam")
                                         << QByteArray("ok cam:0");
    QTest::newRow("publish answer not json") << QByteArray("publish-bad-json")
                                             << QByteArray("publish cam H264 - 7")
                                             << QByteArray("event 21 589842 cam")
                                             << QByteArray("ok");
    QTest::newRow("subscribe answer not json") << QByteArray("subscribe-bad-json")
                                               << QByteArray("subscribe cam")
                                               << QByteArray("event 22 655378 cam")
                                               << QByteArray("ok cam:0");
    QTest::newRow("subscribe to no stream") << QByteArray() << QByteArray("subscribe none")
                                            << QByteArray("event 22 655364 none")
                                            << QByteArray("ok");
    QTest::newRow("success notice") << QByteArray("notice")
                                    << QByteArray("publish cam H264 - 7")
                                    << QByteArray("event 21 589824 cam")
                                    << QByteArray("ok cam:0");
}

// The codes of publish and subscribe answers and notices, as the host sees them.
void TestZelrtcLive::publishAndSubscribeAnswers()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expect);
    QFETCH(QByteArray, streams);
    Live live;
    QVERIFY(live.ok);
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub") && liveOpen(p, live, "pub"));
    if (!fault.isEmpty() && fault != "notice")
        QCOMPARE(live.cmd("fault " + fault + " 1"), QByteArray("ok"));
    if (request == "subscribe cam") {
        QCOMPARE(p.run("publish cam H264 - 7"), 0);
        QVERIFY(p.waitLine("data 8 cam", 5000) >= 0);
    }
    const int from = p.lines().size();
    QCOMPARE(p.run(request), 0);
    if (fault == "notice") {
        QVERIFY(p.waitLine("data 8 cam", 5000, from) >= 0);
        QCOMPARE(live.cmd("frame pub 34 cam {\"error\":589824,\"msg\":\"fine\"}"), QByteArray("ok"));
    }
    QVERIFY2(p.waitLine(expect, 5000, from) >= 0, expect);
    QCOMPARE(live.cmd("streams"), streams);
}

// Before the handshake answer: publish and subscribe report "not ready" (0x90020,
// 0xA0020) and nothing reaches the server.
void TestZelrtcLive::requestsBeforeTheHandshake()
{
    Live live;
    QVERIFY(live.ok);
    QCOMPARE(live.cmd("fault silent-login 1"), QByteArray("ok"));
    live.server.setTap(true);
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub"));
    QCOMPARE(p.run("live 127.0.0.1 " + live.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitLine("event 7 ", 5000) >= 0);
    QCOMPARE(p.run("publish early H264 - 3"), 0);
    QCOMPARE(p.run("subscribe early"), 0);
    QCOMPARE(p.run("unpublish early"), 0);
    QCOMPARE(p.run("unsubscribe early 0"), 0);
    QVERIFY(p.waitLine("event 21 589856 early", 5000) >= 0);
    QVERIFY(p.waitLine("event 22 655392 early", 5000) >= 0);
    QTest::qWait(200);
    QCOMPARE(containing(p, "Multicast connection not ready"), 4);
    QCOMPARE(live.server.tapped().size(), 1);   // the login, and nothing else
    QCOMPARE(live.server.tapped().first().type, 1);
    QCOMPARE(countLines(p, "event 15 "), 0);
}

// Stream credentials are checked against the publisher's; an empty user name sends none;
// unpublish and unsubscribe of the wrong direction do nothing; the last stream left closes
// the session unless it is kept.
void TestZelrtcLive::streamCredentialsAndLeaving()
{
    Live live;
    QVERIFY(live.ok);
    Publisher pub(live, "pub", {}, "viewer s3cret-pw");
    QVERIFY(pub.ok);
    QVERIFY(live.server.logLines().contains("pub_1 publishes cam with credentials"));
    PeerProcess wrong("wrong"), none("none"), right("right"), kept("kept");
    QVERIFY(liveSetUp(wrong, "wrong") && liveOpen(wrong, live, "wrong"));
    QCOMPARE(wrong.run("subscribe cam viewer guess"), 0);
    QVERIFY(wrong.waitLine("event 22 655363 cam", 5000) >= 0);
    QVERIFY(liveSetUp(none, "none") && liveOpen(none, live, "none"));
    QCOMPARE(none.run("subscribe cam"), 0);
    QVERIFY(none.waitLine("event 22 655363 cam", 5000) >= 0);
    // an empty user name sends no credentials at all
    QVERIFY(live.server.logLines().contains(
        "none_1 refused for cam: wrong stream credentials (none given)"));
    QVERIFY(subscriberById(right, live, "viewer s3cret-pw"));
    QVERIFY(subscriberById(kept, live, "viewer s3cret-pw"));
    QCOMPARE(live.cmd("streams"), QByteArray("ok cam:2"));
    // the wrong direction on either side: nothing is sent, nothing changes
    QCOMPARE(right.run("unpublish cam"), 0);
    QCOMPARE(pub.p.run("unsubscribe cam 0"), 0);
    QTest::qWait(300);
    QCOMPARE(live.cmd("streams"), QByteArray("ok cam:2"));
    QCOMPARE(countLines(pub.p, "event 15 "), 0);
    // a kept session stays after its last stream; the other one ends (event 15)
    QCOMPARE(kept.run("unsubscribe cam 1"), 0);
    QVERIFY(pub.p.waitLine("event 21 589872 cam", 5000) >= 0);   // the publisher hears of it
    QCOMPARE(right.run("unsubscribe cam 0"), 0);
    QVERIFY(right.waitLine("event 15 ", 5000) >= 0);
    QTest::qWait(300);
    QCOMPARE(countLines(kept, "event 15 "), 0);
    QCOMPARE(live.cmd("streams"), QByteArray("ok cam:0"));
    // unpublish tells the remaining subscribers; none are left here, so resubscribe first
    const int keptFrom = kept.lines().size();
    QCOMPARE(kept.run("subscribe cam viewer s3cret-pw"), 0);
    QVERIFY(kept.waitLine("data 1 cam", 5000, keptFrom) >= 0);
    QCOMPARE(pub.p.run("unpublish cam"), 0);
    QVERIFY(kept.waitLine("event 22 655408 cam", 5000) >= 0);
    QCOMPARE(live.cmd("streams"), QByteArray("ok"));
    // the user names and passwords were logged masked
    QVERIFY(containing(pub.p, "Publish metadata: ") == 1 &&
            containing(pub.p, "\"password\":\"***\"") == 1);
    QVERIFY(containing(right, "Subscribe stream: ") == 1);
    QByteArray where;
    for (PeerProcess *p : {&pub.p, &wrong, &right, &kept})
        QVERIFY2(noSecretIn(*p, {"s3cret-pw", "guess", "\"viewer\""}, &where), where);
}

// The server drops every link: each session reconnects, raises 6 once and 1 again, and the
// subscription made from the URL is not made a second time.
void TestZelrtcLive::serverDropReconnects()
{
    Live live;
    QVERIFY(live.ok);
    Publisher pub(live);
    QVERIFY(pub.ok);
    PeerProcess s("sub");
    QVERIFY(subscriberByUrl(s, pub.url));
    const int pubFrom = pub.p.lines().size(), subFrom = s.lines().size();
    QCOMPARE(live.cmd("drop"), QByteArray("ok"));
    QVERIFY(pub.p.waitLine("event 1 ", 10000, pubFrom) >= 0);
    QVERIFY(s.waitLine("event 1 ", 10000, subFrom) >= 0);
    QTest::qWait(500);
    for (PeerProcess *p : {&pub.p, &s}) {
        QCOMPARE(p->events(p == &s ? subFrom : pubFrom).count(6), 1);
        QCOMPARE(p->events(p == &s ? subFrom : pubFrom).count(7), 1);
    }
    int subscribes = 0;
    for (const QByteArray &l : live.server.logLines())
        subscribes += l.startsWith("sub_") && l.contains(" subscribes cam");
    QCOMPARE(subscribes, 1);
}

void TestZelrtcLive::redirectToSecondServer()
{
    Live first, second;
    QVERIFY(first.ok && second.ok);
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub") && liveOpen(p, first, "pub"));
    const int from = p.lines().size();
    QCOMPARE(p.run("redirect 127.0.0.1 " + second.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitLine("event 1 ", 8000, from) >= 0);
    QVERIFY(p.waitFor([](const QByteArray &l) { return l.contains("Authentication credentials updated"); },
                      1000, from) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(second.cmd("clients").startsWith("ok pub_"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(first.cmd("clients"), QByteArray("ok"), 3000);
    QCOMPARE(p.run("publish cam H264 - 7"), 0);
    QVERIFY(p.waitLine("data 8 cam ", 5000) >= 0);
    QVERIFY(publishedUrl(p, "cam").contains(':' + second.port() + '/'));
}

// A login refused with error number 3: event 9, then event 6 with 0x30017 at the close, and
// no further attempt until a redirect brings a new token.
void TestZelrtcLive::expiredTokenStopsReconnects()
{
    Live live;
    QVERIFY(live.ok);
    QCOMPARE(live.cmd("fault refuse-login 0x30003"), QByteArray("ok"));
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub"));
    QCOMPARE(p.run("live 127.0.0.1 " + live.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitLine("event 9 196611 ", 8000) >= 0);
    QVERIFY(p.waitLine("event 6 196631 ", 5000) >= 0);
    QCOMPARE(live.cmd("fault refuse-login 0"), QByteArray("ok"));
    QTest::qWait(3500);
    QCOMPARE(countLines(p, "event 7 "), 1);   // no reconnect without a token
    const int from = p.lines().size();
    QCOMPARE(p.run("redirect 127.0.0.1 " + live.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitLine("event 1 ", 8000, from) >= 0);
}

void TestZelrtcLive::openTimeouts_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("event");
    QTest::newRow("never connected") << false << 17;
    QTest::newRow("no handshake answer") << true << 18;
}

void TestZelrtcLive::openTimeouts()
{
    QFETCH(bool, listening);
    QFETCH(int, event);
    Live live;
    QVERIFY(live.ok);
    QCOMPARE(live.cmd("fault silent-login 1"), QByteArray("ok"));
    QByteArray port = live.port();
    if (!listening) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = QByteArray::number(closed.serverPort());
    }
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub", {"9 2500"}));
    QCOMPARE(p.run("live 127.0.0.1 " + port + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitLine("event 3 ", 10000) >= 0);
    const QByteArray line = p.eventLine(event);
    QVERIFY2(line.endsWith(" 127.0.0.1:" + port), p.lines().join('\n'));
    QVERIFY(p.find("event " + QByteArray::number(event == 17 ? 18 : 17) + ' ') < 0);
    QVERIFY(p.waitLine("event 15 ", 3000) >= 0);   // the engine ended the session
}

// Null or empty host or token and bad URLs give no session, with their log lines.
void TestZelrtcLive::badArguments()
{
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub"));
    struct Case {
        QByteArray cmd, log;
    };
    const QList<Case> cases{
        {"live - 5000 tok 0 0 0", "Multicast address cannot be set to null"},
        {"live 127.0.0.1 5000 - 0 0 0", "Multicast address cannot be set to null"},
        {"liveurl new -", "Incorrect cloud multicast URL"},
        {"liveurl new 127.0.0.1:5000?token=t&streamId=s", "Incorrect cloud multicast URL"},
        {"liveurl new zlive://127.0.0.1/live?token=t&streamId=s", "Incorrect cloud multicast URL"},
        {"liveurl new zlive://127.0.0.1:70000/live?token=t&streamId=s", "Incorrect cloud multicast URL"},
        {"liveurl new zlive://127.0.0.1:5000/live?streamId=s", "Incorrect URL parameters"},
        {"liveurl new zlive://127.0.0.1:5000/live?token=t&key=x&streamId=s", "Incorrect URL parameters"},
        {"liveurl new zlive://127.0.0.1:5000/live?token=t", "Incorrect URL parameters"},
    };
    for (const Case &c : cases) {
        const int from = p.lines().size();
        QCOMPARE(p.run(c.cmd), -1);
        QVERIFY2(p.waitFor([&](const QByteArray &l) { return l.startsWith("log ") && l.contains(c.log); },
                           2000, from) >= 0,
                 c.cmd);
    }
    // the send calls of a handle that is no session
    QCOMPARE(p.run("livedata - hello"), 13);
    QCOMPARE(p.run("closelive"), 13);
}

void TestZelrtcLive::brokenFramesCloseTheLink_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("oversized") << QByteArray("oversize") << QByteArray("exceeds the limit");
    QTest::newRow("truncated") << QByteArray("truncated") << QByteArray("Disconnected to server");
}

// An oversized or cut frame from the server closes the link with a log line; the session
// connects again and logs in once the server behaves.
void TestZelrtcLive::brokenFramesCloseTheLink()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, log);
    Live live;
    QVERIFY(live.ok);
    QCOMPARE(live.cmd("fault " + fault + " 1"), QByteArray("ok"));
    PeerProcess p("pub");
    QVERIFY(liveSetUp(p, "pub"));
    QCOMPARE(p.run("live 127.0.0.1 " + live.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
    QVERIFY(p.waitFor([&](const QByteArray &l) { return l.startsWith("log ") && l.contains(log); },
                      8000) >= 0);
    QVERIFY(p.waitLine("event 6 ", 5000) >= 0);
    QCOMPARE(live.cmd("fault " + fault + " 0"), QByteArray("ok"));
    QVERIFY(p.waitLine("event 1 ", 10000) >= 0);
    QVERIFY(countLines(p, "event 7 ") >= 2);
}

// The server's one-byte decisions move media to UDP (14) and back to TCP (13); a transport
// answer that turns stream encryption on keeps it on, and the stream still arrives whole.
void TestZelrtcLive::serverDecisionsMoveMedia()
{
    LiveMedia media;
    QVERIFY(makeLiveMedia(media, 75, 25));
    Live live;
    QVERIFY(live.ok);
    Publisher pub(live, "pub", {"42 1", "36 0"});
    QVERIFY(pub.ok);
    PeerProcess s("sub");
    QVERIFY(subscriberById(s, live, {}, {"42 1", "36 0"}));
    // the UDP legs logged in and the sessions moved media there by themselves
    QVERIFY(pub.p.waitLine("event 14 ", 5000) >= 0);
    QVERIFY(s.waitLine("event 14 ", 5000) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(live.cmd("clients").count(":udp"), 2, 3000);
    int from = s.lines().size();
    QCOMPARE(live.cmd("transport sub tcp"), QByteArray("ok"));
    QVERIFY(s.waitLine("event 13 ", 3000, from) >= 0);
    QCOMPARE(pub.p.run("stream cam " + media.video.toLocal8Bit() + " - 25"), 0);
    QTest::qWait(1000);
    from = s.lines().size();
    QCOMPARE(live.cmd("transport sub udp"), QByteArray("ok"));
    QVERIFY(s.waitLine("event 14 ", 3000, from) >= 0);
    QVERIFY(pub.p.waitLine("streamed ", 20000) >= 0);
    const QList<QByteArray> video = sentCrcs(pub.p, true);
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(s, "cam"), video).size(), video.size(), 10000);
    QCOMPARE(only(receivedCrcs(s, "cam"), video), video);
    // both asked for encryption at login: the transport answers turned it on, and the
    // parameter-set packets went enciphered
    QVERIFY2(!live.cmd("stats").endsWith(" encrypted 0"), live.cmd("stats"));
}

// The publisher's link is held back while media is on TCP with a ready UDP leg: 101
// congested IO ticks move its media to UDP; with the automatic rule off nothing moves.
void TestZelrtcLive::congestionMovesToUdp()
{
    for (int rule : {1, 0}) {
        // the held link is not timed out meanwhile
        Live live({{"keepalive_ms", 20000}});
        QVERIFY(live.ok);
        HoldingProxy proxy(live.server.tcpPort());
        PeerProcess pub("pub");
        // a 64 KiB queue in the client before the link counts as full
        QVERIFY(liveSetUp(pub, "pub", {"36 " + QByteArray::number(rule), "19 64"}));
        QCOMPARE(pub.run("live 127.0.0.1 " + proxy.port() + ' ' + relayToken("pub") + " 0 0 0"), 0);
        QVERIFY(pub.waitLine("event 14 ", 8000) >= 0);   // the UDP leg logged in
        QCOMPARE(pub.run("publish cam H264 - 1000 8000"), 0);
        QVERIFY(pub.waitLine("data 8 cam ", 5000) >= 0);
        int from = pub.lines().size();
        QCOMPARE(live.cmd("transport pub tcp"), QByteArray("ok"));   // media back on TCP
        QVERIFY(pub.waitLine("event 13 ", 3000, from) >= 0);
        from = pub.lines().size();
        proxy.hold(true);
        int at = -1;
        for (int round = 0; round < 16 && at < 0; ++round) {
            pub.write("burst cam 2000 60000");
            at = pub.waitFor([](const QByteArray &l) {
                return l.contains("TCP transmission congestion, switch to UDP");
            }, 500, from);
        }
        proxy.hold(false);
        if (rule == 1) {
            QVERIFY(at >= 0);
            QVERIFY(pub.waitLine("event 14 ", 3000, from) >= 0);
        } else {
            QVERIFY(at < 0);
            QCOMPARE(countLines(pub, "event 14 ", from), 0);
            QVERIFY(pub.waitFor([](const QByteArray &l) { return l.contains(") send error: "); },
                                10, from) >= 0);   // it was congested all the same
        }
    }
}

// UDP silence moves media back to TCP; so do four failed UDP logins; rule 0 keeps it.
void TestZelrtcLive::udpSilenceAndFailedLoginGoBackToTcp()
{
    {
        Live live;
        QVERIFY(live.ok);
        PeerProcess p("pub");
        QVERIFY(liveSetUp(p, "pub", {"12 2000"}) && liveOpen(p, live, "pub"));
        QVERIFY(p.waitLine("event 14 ", 5000) >= 0);
        const int from = p.lines().size();
        QCOMPARE(live.cmd("fault silent-udp 1"), QByteArray("ok"));
        QVERIFY(p.waitFor([](const QByteArray &l) {
            return l.contains("Timeout received from UDP server, will change to TCP");
        }, 10000, from) >= 0);
        QVERIFY(p.waitLine("event 13 ", 2000, from) >= 0);
        QVERIFY(live.server.logLines().last().endsWith("media on tcp"));
    }
    // the server decides for UDP, but the leg's login is never answered
    for (int rule : {1, 0}) {
        Live live;
        QVERIFY(live.ok);
        QCOMPARE(live.cmd("fault udp-no-login 1"), QByteArray("ok"));
        PeerProcess p("pub");
        QVERIFY(liveSetUp(p, "pub", {"36 " + QByteArray::number(rule)}) && liveOpen(p, live, "pub"));
        const int from = p.lines().size();
        QCOMPARE(live.cmd("transport pub udp"), QByteArray("ok"));
        QVERIFY(p.waitLine("event 14 ", 3000, from) >= 0);
        // the fourth time-out of the login (2 s each) falls back to TCP under rule 1
        QVERIFY(p.waitFor([&](const QByteArray &) {
            return containing(p, "UdpTransport: [1] Handshake timeout", from) >= 4;
        }, 12000, from) >= 0);
        QTest::qWait(300);
        QCOMPARE(containing(p, "Possible UDP restrictions", from) > 0, rule == 1);
        QCOMPARE(p.find("event 13 ", from) >= 0, rule == 1);
    }
}

// 5 % random loss and bursts between a subscriber and the live server's UDP leg: NACK and
// retransmission still deliver every frame in order.
void TestZelrtcLive::lossOnTheUdpLegIsRecovered()
{
    LiveMedia media;
    QVERIFY(makeLiveMedia(media, 75, 25));
    Live live;
    QVERIFY(live.ok);
    LiveLossyForwarder fwd(live.server.udpPort(), 0.05, 60, 4);
    QCOMPARE(live.cmd("udp-advertise " + QByteArray::number(fwd.port()) + " sub"), QByteArray("ok"));
    Publisher pub(live);
    QVERIFY(pub.ok);
    PeerProcess s("sub");
    QVERIFY(subscriberById(s, live));
    QVERIFY(s.waitLine("event 14 ", 5000) >= 0);
    QCOMPARE(pub.p.run("stream cam " + media.video.toLocal8Bit() + ' ' + media.audio.toLocal8Bit() +
                           " 25"),
             0);
    QTest::qWait(2300);
    fwd.lossless();
    QVERIFY(pub.p.waitLine("streamed ", 20000) >= 0);
    const QList<QByteArray> video = sentCrcs(pub.p, true);
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(s, "cam"), video).size(), video.size(), 10000);
    QCOMPARE(only(receivedCrcs(s, "cam"), video), video);
    QVERIFY2(fwd.dropped >= 8, QByteArray::number(fwd.dropped).constData());
}

QTEST_GUILESS_MAIN(TestZelrtcLive)
#include "tst_zelrtc_live.moc"
