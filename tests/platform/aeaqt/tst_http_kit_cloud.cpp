// The HTTP kit against devsim's firmware update server: the version check's reply, a
// package downloaded whole with the offered MD5, and each file fault the server can play
// (wrong MD5, 404, cut body, stall, redirect to plain http) ending as the client expects.

#include "firmware_package.h"
#include "http_kit.h"
#include "test_support.h"
#include "user_centre.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslCertificate>

namespace {

struct Outcome {
    int bodies = 0, failures = 0, timeouts = 0, successes = 0;
    QByteArray body, error;
    qint64 received = -1, total = -1;
    int count() const { return bodies + failures + timeouts + successes; }
};

bool settled(const Outcome &o)
{
    const bool ok = vantora::test::waitFor([&] { return o.count() > 0; }, 10000);
    QTest::qWait(100);
    return ok && o.count() == 1;
}

QJsonObject file(const char *name, const char *fault = "")
{
    return QJsonObject{{"name", name}, {"identities", "IPC-S2-FS"}, {"version", "V9.9.9"}, {"size", 20000},
                       {"fault", fault}};
}

} // namespace

class TstHttpKitCloud : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;

    void get(HttpKitClient &c, const QString &identity, Outcome &o)
    {
        c.get(QUrl(m_cloud.url() + "/update/firmware"), {{"device_identify", identity}, {"v", "fw_update_v1"}}, 5000,
              [&o](const QByteArray &b) { ++o.bodies; o.body = b; },
              [&o](const QByteArray &e) { ++o.failures; o.error = e; }, [&o] { ++o.timeouts; });
    }
    void fetch(HttpKitClient &c, const QString &url, const QString &path, int timeoutMs, Outcome &o)
    {
        c.download(QUrl(url), path, timeoutMs, [&o](qint64 r, qint64 t) { o.received = r; o.total = t; },
                   [&o](const QString &) { ++o.successes; }, [&o](const QByteArray &e) { ++o.failures; o.error = e; },
                   [&o] { ++o.timeouts; });
    }
    // the offer's param element for an identity
    QDomElement offer(HttpKitClient &c, const QString &identity)
    {
        Outcome o;
        get(c, identity, o);
        if (!settled(o) || o.bodies != 1)
            return {};
        QDomDocument doc;
        if (!doc.setContent(o.body))
            return {};
        return doc.documentElement().firstChildElement("update").firstChildElement("param");
    }

private slots:
    void initTestCase()
    {
        const QJsonObject firmware{
            {"files", QJsonArray{file("good.bin"), file("md5.bin", "wrong_md5"), file("gone.bin", "not_found"),
                                 file("cut.bin", "cut"), file("stall.bin", "stall"),
                                 file("plain.bin", "plain_redirect")}},
            {"offers", QJsonArray{QJsonObject{{"identity", "IPC-S2"}, {"device_identify", "IPC-S2-V9"},
                                              {"file", "good.bin"}},
                                  QJsonObject{{"identity", "IPC-BAD"}, {"ret", 7}, {"error", "No such model"},
                                              {"update", false}}}}};
        DevSimConfig c;
        c.cloud = QJsonObject{{"token_secret", "s"}, {"tls_dir", m_dir.filePath("tls")},
                              {"user_centre", QJsonObject{{"firmware", firmware}}}};
        QString error;
        QVERIFY2(m_cloud.start(c, nullptr, &error), qPrintable(error));
    }

    void versionCheckAnswersFromTheOfferTable()
    {
        HttpKitClient c;
        c.setExtraCaCertificates(QSslCertificate::fromPath(m_cloud.caFile()));
        const QDomElement p = offer(c, "IPC-S2");
        QVERIFY(!p.isNull());
        QCOMPARE(p.attribute("req_identify"), QString("IPC-S2"));
        QCOMPARE(p.attribute("device_identify"), QString("IPC-S2-V9"));
        QCOMPARE(p.attribute("file_url"), m_cloud.firmwareUrl("good.bin"));
        // the query went out as the dialog builds it, without a token
        const UserCentre::Seen seen = m_cloud.requests().constLast();
        QCOMPARE(seen.query, QByteArray("device_identify=IPC-S2&v=fw_update_v1"));

        Outcome refused, unknown;
        get(c, "IPC-BAD", refused);
        get(c, "OTHER", unknown);
        QVERIFY(settled(refused) && settled(unknown));
        QVERIFY(refused.body.contains("<ret>7</ret><error>No such model</error>"));
        QVERIFY(!refused.body.contains("<update>"));
        QVERIFY(unknown.body.contains("<ret>0</ret>") && !unknown.body.contains("<update>"));
    }

    void downloadMatchesTheOfferedDigest()
    {
        HttpKitClient c;
        c.setExtraCaCertificates(QSslCertificate::fromPath(m_cloud.caFile()));
        const QDomElement p = offer(c, "IPC-S2");
        Outcome o;
        const QString path = m_dir.filePath("cloudFirmware/IPC-S2-V9.bin");
        fetch(c, p.attribute("file_url"), path, 5000, o);
        QVERIFY(settled(o));
        QCOMPARE(o.successes, 1);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(QString::fromLatin1(UserCentre::md5Hex(bytes)), p.attribute("file_md5"));
        QCOMPARE(bytes.left(8), QByteArray("ZELFMW22"));
        QCOMPARE(o.total, qint64(bytes.size()));
    }

    void fileFaults()
    {
        HttpKitClient c;
        c.setExtraCaCertificates(QSslCertificate::fromPath(m_cloud.caFile()));
        struct Case {
            const char *name;
            int successes, failures, timeouts;
        } cases[] = {{"md5.bin", 1, 0, 0}, {"gone.bin", 0, 1, 0}, {"cut.bin", 0, 1, 0},
                     {"stall.bin", 0, 0, 1}, {"plain.bin", 0, 1, 0}};
        for (const Case &k : cases) {
            Outcome o;
            const QString path = m_dir.filePath(QString("faults/") + k.name);
            fetch(c, m_cloud.firmwareUrl(k.name), path, 500, o);
            QVERIFY2(settled(o), k.name);
            QVERIFY2(o.successes == k.successes && o.failures == k.failures && o.timeouts == k.timeouts,
                     qPrintable(QString("%1: %2").arg(k.name, QString::fromUtf8(o.error))));
            QCOMPARE(QFile::exists(path), k.successes == 1);
            QVERIFY(!QFile::exists(path + ".part"));
        }
        // the wrong-digest file itself is whole: only the offered digest is off
        m_cloud.setFirmwareOffer("IPC-MD5", {0, {}, true, "X", "md5.bin", {}, {}});
        const QDomElement p = offer(c, "IPC-MD5");
        QFile f(m_dir.filePath("faults/md5.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(UserCentre::md5Hex(f.readAll())) != p.attribute("file_md5"));
    }

    void certificateOfAnotherAuthorityRefused()
    {
        HttpKitClient c;   // the system store alone does not know the test CA
        Outcome o;
        get(c, "IPC-S2", o);
        QVERIFY(settled(o));
        QCOMPARE(o.failures, 1);
    }
};

VANTORA_TEST_MAIN_CORE(TstHttpKitCloud)
#include "tst_http_kit_cloud.moc"
