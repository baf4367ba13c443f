// The client object against devsim and the real device SDK on loopback: the client
// header as a local HTTPS server receives it, the SDK callbacks reaching a test main
// window as posted events, LAN search, cloud answers, destruction while devices keep
// sending, and the demo devices on addresses of their own.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "fundara.h"
#include "local_config.h"
#include "main_window.h"
#include "module_signal_ctrl.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>
#include <QUdpSocket>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using vantora::test::waitFor;

namespace {

struct SeenRequest {
    QByteArray target;
    QMap<QByteArray, QByteArray> headers;
};

// HTTPS with a certificate made for the test: records each request's headers, answers
// device commands as the business server does and anything else with code 200.
class TlsHttp : public QTcpServer {
public:
    QSslCertificate cert;
    QSslKey key;

    QList<SeenRequest> seen()
    {
        QMutexLocker l(&m_mutex);
        return m_seen;
    }
    void clear()
    {
        QMutexLocker l(&m_mutex);
        m_seen.clear();
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(cert);
        s->setPrivateKey(key);
        auto *buf = new QByteArray;
        connect(s, &QSslSocket::disconnected, s, [s, buf] { delete buf; s->deleteLater(); });
        connect(s, &QSslSocket::readyRead, s, [this, s, buf] {
            buf->append(s->readAll());
            const int end = buf->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            SeenRequest r;
            const QList<QByteArray> lines = buf->left(end).split('\n');
            r.target = lines.value(0).split(' ').value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const int length = r.headers.value("content-length").toInt();
            if (buf->size() < end + 4 + length)
                return;
            const QJsonObject cmd = QJsonDocument::fromJson(buf->mid(end + 4, length)).object();
            buf->clear();
            {
                QMutexLocker l(&m_mutex);
                m_seen << r;
            }
            QJsonObject reply{{"code", 200}, {"msg", "ok"}};
            if (r.target.endsWith("/device/command"))
                reply["data"] = QJsonObject{{"body", QString("<RESPONSE_PARAM Code=\"%1\" />")
                                                         .arg(cmd.value("code").toInt())}};
            const QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
        connect(s, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), s, [] {});
        s->startServerEncryption();
    }

private:
    QMutex m_mutex;
    QList<SeenRequest> m_seen;
};

// What the main window received, copied before the payload is freed as its owner must.
struct Seen {
    int type = 0;
    int64_t handle = 0;
    int code = 0;
    bool hasData = false;
    QByteArray data;       // whole 168 bytes for events 23/79, else up to and with the NUL
    uint64_t user = 0;
    bool onGuiThread = false;
};

class TestMainWindow : public MainWindow {
public:
    QList<Seen> seen;

    int count(int type, int code) const
    {
        return int(std::count_if(seen.begin(), seen.end(),
                                 [&](const Seen &s) { return s.type == type && s.code == code; }));
    }
    Seen find(int type, int code) const
    {
        for (const Seen &s : seen)
            if (s.type == type && s.code == code)
                return s;
        return Seen();
    }

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        Seen s;
        s.type = int(e->type());
        s.onGuiThread = QThread::currentThread() == qApp->thread();
        if (s.type == EVT_DEVICE_STATUS || s.type == EVT_LAN_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            s.handle = info->loginHandle;
            s.code = info->code;
            s.user = info->userWord;
            s.hasData = info->data != nullptr;
            if (info->data) {
                const bool binary = s.type == EVT_DEVICE_STATUS && (s.code == 23 || s.code == 79);
                s.data = binary ? QByteArray(info->data, 168) : QByteArray(info->data, int(std::strlen(info->data)) + 1);
            }
            delete[] info->data;
            delete info;
        } else if (s.type == EVT_CLOUD_DEVICE_RESPONSE) {
            auto *info = reinterpret_cast<TCloudResponseInfo *>(ev->payload);
            s.code = info->type;
            s.hasData = info->data != nullptr;
            if (info->data)
                s.data = QByteArray(info->data, int(std::strlen(info->data)) + 1);
            delete[] info->data;
            delete info;
        } else {
            return;
        }
        seen << s;
    }
};

struct Call {
    int rc = 1;
    QByteArray reply;
};

// the synchronous request runs off the test thread, so the server can answer
Call httpGet(const char *path)
{
    Call c;
    std::atomic<bool> done{false};
    std::thread t([&] {
        char *reply = nullptr;
        c.rc = DVK_HttpRequest(HTTP_REQUEST_GET, SERVER_DOMAIN_USER_CENTER, path, "", &reply);
        if (reply)
            c.reply = reply;
        DVK_FreeBuffer(reply);
        done = true;
    });
    waitFor([&] { return done.load(); }, 10000);
    t.join();
    return c;
}

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

QByteArray eventRecord()
{
    QByteArray r(168, '\0');
    for (int i = 0; i < r.size(); ++i)
        r[i] = char(i == 10 ? 0 : 1 + i % 250);   // a NUL inside: never a text copy
    return r;
}

DevSimConfig simConfig(quint16 searchPort)
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.searchPort = searchPort;
    DeviceConfig camera;
    camera.name = "Client camera";
    camera.password = "cam-pw";
    camera.serial = "SIMCF0001";
    DeviceConfig recorder;
    recorder.name = "Client recorder";
    recorder.recorder = true;
    recorder.channels = 4;
    recorder.password = "nvr-pw";
    recorder.serial = "SIMCF0002";
    recorder.model = "NVR-S4";
    c.devices << camera << recorder;
    return c;
}

} // namespace

class TestVantoraClientFunction : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    TlsHttp m_https;
    QString m_caFile;
    DevSim m_sim;
    QWidget m_receiver;
    TestMainWindow *m_window = nullptr;

    std::unique_ptr<VantoraClientFunction> makeClient()
    {
        auto client = std::make_unique<VantoraClientFunction>(&m_receiver);
        // the SDK reads its settings at start; tests point it at loopback afterwards
        DVK_SetOption("http/ca_file", m_caFile.toLocal8Bit().constData());
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/duration_ms", "600");
        DVK_SetOption("link/reconnect_ms", "200");
        return client;
    }

    void writeOsRelease(const QByteArray &text)
    {
        VantoraClientFunction::setOsReleasePath(m_dir.writeFile("os-release", text));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);

        QVERIFY(QSslSocket::supportsSsl());
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1",
                                  "-keyout", m_dir.filePath("k.pem"), "-out", m_dir.filePath("c.pem")});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        QFile c(m_dir.filePath("c.pem")), k(m_dir.filePath("k.pem"));
        QVERIFY(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
        m_https.cert = QSslCertificate(c.readAll());
        m_https.key = QSslKey(k.readAll(), QSsl::Rsa);
        m_caFile = m_dir.filePath("c.pem");
        QVERIFY(m_https.listen(QHostAddress::LocalHost));
        LocalConfig::instance()->setIniValue("CLOUD_HOST/ProductionUserCenter",
                                             QString("https://127.0.0.1:%1").arg(m_https.serverPort()));
        writeOsRelease("PRETTY_NAME=\"Test OS 12\"\nNAME=\"Test OS\"\nVERSION_ID=\"12\"\n");

        QString error;
        QVERIFY2(m_sim.start(simConfig(freeUdpPort()), &error), qPrintable(error));

        // a window made while a client exists does not make its own
        auto bootstrap = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = new TestMainWindow;
        QCOMPARE(static_cast<QObject *>(mainWindowInstance), static_cast<QObject *>(m_window));
        QCOMPARE(static_cast<QObject *>(mainWindowWidget()), static_cast<QObject *>(m_window));
    }

    // The client's worker loop keeps a thread of the global pool for the client's life: it
    // must leave the pool room for other work even with a single pool thread (one core).
    void workerLeavesThePoolRoom()
    {
        auto client = makeClient();
        QThreadPool *pool = QThreadPool::globalInstance();
        const int max = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        auto ran = std::make_shared<std::atomic<bool>>(false);
        pool->start([ran] { *ran = true; });
        const bool done = waitFor([&] { return ran->load(); }, 10000);
        pool->setMaxThreadCount(max);
        QVERIFY(done);
    }

    void cleanupTestCase()
    {
        // events still queued carry payloads only the window frees
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        if (m_window)
            m_window->seen.clear();
        m_https.clear();
    }

    void clientHeaderReachesTheServer_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("acceptLanguage");
        QTest::addColumn<QByteArray>("appName");
        QTest::addColumn<QByteArray>("appVersion");
        QTest::newRow("zh_CN") << 0 << "1.0.13.4_23" << QByteArray("zh_CN") << QByteArray("vantora-pc-1.0.13.4") << QByteArray("23");
        QTest::newRow("en") << 1 << "1.0.13.4_23" << QByteArray("en") << QByteArray("vantora-pc-1.0.13.4") << QByteArray("23");
        QTest::newRow("tr_TR") << 2 << "2.1_7" << QByteArray("tr_TR") << QByteArray("vantora-pc-2.1") << QByteArray("7");
        QTest::newRow("ru_RU") << 3 << "2.1_7" << QByteArray("ru_RU") << QByteArray("vantora-pc-2.1") << QByteArray("7");
        QTest::newRow("5 empty") << 5 << "2.1_7" << QByteArray() << QByteArray("vantora-pc-2.1") << QByteArray("7");
        QTest::newRow("no _") << 1 << "1.0.13.4" << QByteArray("en") << QByteArray("vantora-pc-1.0.13.4") << QByteArray();
    }

    void clientHeaderReachesTheServer()
    {
        QFETCH(int, language);
        QFETCH(QString, version);
        const QString saved = Fundara::getAppVersion();
        QCOMPARE(LocalConfig::instance()->setLanguage(language, true), 0);
        Fundara::setAppVersion(version);
        auto client = makeClient();
        const Call c = httpGet("/vantora-client/ping");
        QCOMPARE(c.rc, 0);
        const SeenRequest r = m_https.seen().value(0);
        QCOMPARE(r.target, QByteArray("/vantora-client/ping"));
        QCOMPARE(r.headers.value("x-platform"), QByteArray("win"));
        QTEST(r.headers.value("accept-language"), "acceptLanguage");
        QTEST(r.headers.value("x-app-name"), "appName");
        QTEST(r.headers.value("x-app-version"), "appVersion");
        QCOMPARE(r.headers.value("x-os-name"), QByteArray("Test OS"));
        QCOMPARE(r.headers.value("x-os-version"), QByteArray("12"));
        QCOMPARE(r.headers.value("x-client-id"), client->clientId().toUtf8());
        QCOMPARE(VantoraClientFunction::appVersionCode(), 23);
        Fundara::setAppVersion(saved);
    }

    void osTextsAreCutOrFallBack()
    {
        const QByteArray longName(60, 'L');
        writeOsRelease("NAME=" + longName + "\nVERSION=\"12 (bookworm)\"\n");
        {
            auto client = makeClient();
            QCOMPARE(QByteArray(client->clientHeader().szOsName), longName.left(31));
            QCOMPARE(QByteArray(client->clientHeader().szOsVersion), QByteArray("12 (bookworm)"));
            QCOMPARE(httpGet("/x").rc, 0);
            QCOMPARE(m_https.seen().value(0).headers.value("x-os-name"), longName.left(31));
        }
        VantoraClientFunction::setOsReleasePath(m_dir.filePath("absent"));
        {
            auto client = makeClient();
            const QOperatingSystemVersion os = QOperatingSystemVersion::current();
            const QByteArray expected = os.name().isEmpty() ? QByteArray("Windows") : os.name().toUtf8().left(31);
            QCOMPARE(QByteArray(client->clientHeader().szOsName), expected);
            QVERIFY(client->clientHeader().szOsVersion[0] != '\0');
        }
        writeOsRelease("PRETTY_NAME=\"Test OS 12\"\nNAME=\"Test OS\"\nVERSION_ID=\"12\"\n");
    }

    void clientIdIsKeptRunIdIsNew()
    {
        QString clientId, runId;
        {
            auto client = makeClient();
            clientId = client->clientId();
            runId = client->runId();
            QCOMPARE(clientId.size(), 32);   // a UUID without "-", "{" and "}"
            QCOMPARE(QByteArray(client->clientHeader().szClientId), clientId.toUtf8());
            QCOMPARE(client->authDomainKey(), QString("https://127_0_0_1:%1").arg(m_https.serverPort()).toStdString());
        }
        auto again = makeClient();
        QCOMPARE(again->clientId(), clientId);
        QVERIFY(!again->runId().isEmpty() && again->runId() != runId);
    }

    void deviceCloudTokenComesFromTheStoredRecord()
    {
        const std::string key = QString("https://127_0_0_1:%1").arg(m_https.serverPort()).toStdString();
        QCOMPARE(int(cms_db_saveJsonData(key, "{\"token\":\"dct-1\"}")), 0);
        auto client = makeClient();
        QCOMPARE(client->devCloudToken(), QString("dct-1"));
    }

    void lanStatusAndAnswersReachTheMainWindow()
    {
        auto client = makeClient();
        const QByteArray pw = m_sim.device(1)->config().password;
        const int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(1), "admin", pw.constData(), nullptr, "", -1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_NVR_CHANNELS) == 1; }));
        const Seen login = m_window->find(EVT_DEVICE_STATUS, DVK_EVENT_LOGGED_IN);
        QCOMPARE(login.handle, h);
        QCOMPARE(login.user, uint64_t(reinterpret_cast<uintptr_t>(&m_receiver)));
        QCOMPARE(m_window->find(EVT_DEVICE_STATUS, DVK_EVENT_CHANNEL_COUNT).data, QByteArray("4", 2));
        QCOMPARE(m_window->find(EVT_DEVICE_STATUS, DVK_EVENT_NVR_CHANNELS).data, QByteArray("1111", 5));

        const QByteArray record = eventRecord();
        m_sim.device(1)->sendEvent(DVK_EVENT_BINARY_RECORD, record);
        QVERIFY(waitFor([&] { return m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD) == 1; }));
        const Seen binary = m_window->find(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD);
        QCOMPARE(binary.data, record);
        QCOMPARE(binary.handle, h);

        QCOMPARE(DVK_Loc_GetConfig(h, 1012, 0, "", 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] {
            return std::any_of(m_window->seen.begin(), m_window->seen.end(), [](const Seen &s) {
                return s.type == EVT_LAN_DEVICE_RESPONSE && (s.code & 0xFFFFFF) == 1012;
            });
        }));
        for (const Seen &s : m_window->seen) {
            QVERIFY(s.onGuiThread);
            if (s.type == EVT_LAN_DEVICE_RESPONSE) {
                QCOMPARE(s.handle, h);
                QVERIFY(s.data.contains('<') && s.data.endsWith('\0'));
            }
        }
        DVK_Loc_Logout(h);
    }

    void lanSearchSignalsOncePerDevice()
    {
        auto client = makeClient();
        DVK_SetOption("search/port", QByteArray::number(m_sim.searchPort()).constData());
        QList<int> indexes;
        QObject context;
        connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalSDKSearchDeviceCallback, &context,
                [&](int idx) { indexes << idx; }, Qt::QueuedConnection);
        QCOMPARE(DVK_Loc_StartSearch(), 0);
        QVERIFY(waitFor([] { return !DVK_Loc_IsSearching(); }, 5000));
        QTest::qWait(100);
        std::sort(indexes.begin(), indexes.end());
        QCOMPARE(indexes, QList<int>({0, 1}));
    }

    void cloudAnswersReachTheMainWindow()
    {
        auto client = makeClient();
        QList<QPair<int, QByteArray>> hub;
        QObject context;
        connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceAUXResponse, &context,
                [&](int id, int type, QByteArray data) {
                    QCOMPARE(id, -1);
                    hub << qMakePair(type, data);
                }, Qt::QueuedConnection);
        const QByteArray business = "https://127.0.0.1:" + QByteArray::number(m_https.serverPort());
        QCOMPARE(DVK_SetCloudSession("tok", "ref", business.constData(), "", "", 0), 0);
        QCOMPARE(DVK_GetConfig("123456", 501, ""), 0);
        QCOMPARE(DVK_SendCommand("123456", 1020, ""), 0);
        QVERIFY(waitFor([&] {
            return m_window->count(EVT_CLOUD_DEVICE_RESPONSE, 501) == 1 && m_window->count(EVT_CLOUD_DEVICE_RESPONSE, 1020) == 1;
        }, 10000));
        const QByteArray answer = "<DevId>123456</DevId><RESPONSE_PARAM Code=\"501\" />";
        QCOMPARE(m_window->find(EVT_CLOUD_DEVICE_RESPONSE, 501).data, answer + '\0');
        QTest::qWait(50);
        // only the media and maintenance answers also go to the signal hub
        QCOMPARE(hub.size(), 1);
        QCOMPARE(hub[0].first, 501);
        QCOMPARE(hub[0].second, answer);
        DVK_Logout();
    }

    void callbacksCalledDirectly()
    {
        {
            auto client = makeClient();
            QCOMPARE(funClientCloudAUXResponseCallBack(4242, "abc", 0, nullptr), 0L);
            QCOMPARE(funClientStatusEventCallBack(99, DVK_EVENT_LOGGED_IN, nullptr, &m_receiver), 0L);
            QCOMPARE(funClientAUXResponseCallBack(99, 1012, nullptr, &m_receiver), 0L);
            QCOMPARE(funClientStatusEventCallBack(99, 51, "12", nullptr), 0L);
            QVERIFY(waitFor([&] { return m_window->seen.size() == 4; }));
            const Seen empty = m_window->find(EVT_CLOUD_DEVICE_RESPONSE, 4242);
            QVERIFY(empty.hasData);
            QCOMPARE(empty.data, QByteArray(1, '\0'));   // a one-byte copy holding NUL
            QVERIFY(!m_window->find(EVT_DEVICE_STATUS, DVK_EVENT_LOGGED_IN).hasData);
            QVERIFY(!m_window->find(EVT_LAN_DEVICE_RESPONSE, 1012).hasData);
            QCOMPARE(m_window->find(EVT_DEVICE_STATUS, 51).data, QByteArray("12", 3));

            // without a main window nothing is posted
            QWidget *window = mainWindowWidget();
            setMainWindowWidget(nullptr);
            QCOMPARE(funClientStatusEventCallBack(99, 4, "x", nullptr), 0L);
            QCOMPARE(funClientCloudAUXResponseCallBack(4243, "abc", 3, nullptr), 0L);
            setMainWindowWidget(window);
            QTest::qWait(50);
            QCOMPARE(m_window->seen.size(), 4);
        }
        // without a client every callback refuses and posts nothing
        QCOMPARE(g_clientFunction, static_cast<VantoraClientFunction *>(nullptr));
        QCOMPARE(funClientSearchCallBack(1, 0, nullptr, nullptr), -1L);
        QCOMPARE(funClientStatusEventCallBack(99, 4, "x", nullptr), -1L);
        QCOMPARE(funClientAUXResponseCallBack(99, 1012, "<x/>", nullptr), -1L);
        QCOMPARE(funClientCloudAUXResponseCallBack(501, "abc", 3, nullptr), -1L);
        QTest::qWait(50);
        QCOMPARE(m_window->seen.size(), 4);
    }

    // devices keep sending while the callbacks are taken away and the client is deleted
    void nothingArrivesAfterUnregisterOrDestruction()
    {
        std::atomic<bool> flood{true};
        const QByteArray record = eventRecord();
        std::thread sender([&] {
            while (flood) {
                m_sim.device(0)->sendEvent(DVK_EVENT_BINARY_RECORD, record);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        auto drainAndHold = [&]() {
            QTest::qWait(150);   // what was posted before arrives now
            const int settled = m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD);
            QTest::qWait(300);
            return settled == m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD);
        };
        const QByteArray pw = m_sim.device(0)->config().password;
        auto client = makeClient();
        int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", pw.constData(), nullptr, "", -1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD) > 20; }));
        client->unregisterSdkCallbacks();
        QVERIFY(drainAndHold());
        client.reset();

        for (int round = 0; round < 3; ++round) {
            m_window->seen.clear();
            client = makeClient();
            h = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", pw.constData(), nullptr, "", -1);
            QVERIFY(h > 0);
            QVERIFY(waitFor([&] { return m_window->count(EVT_DEVICE_STATUS, DVK_EVENT_BINARY_RECORD) > 20; }));
            client.reset();   // with events in flight
            QVERIFY(drainAndHold());
        }
        flood = false;
        sender.join();
    }

    void demoDevicesHaveAddressesOfTheirOwn()
    {
        DevSimConfig demo;
        QString error;
        QVERIFY2(DevSimConfig::load(vantora::test::sourceDir() + "/devsim/demo.json", &demo, &error), qPrintable(error));
        demo.searchPort = freeUdpPort();   // the demo's own search port may be taken by `make run`
        // the demo's addresses, then the same devices on a loopback net of the test's own:
        // a running `make run` holds their ports on 127.0.0.x
        const QString net = vantora::test::privateLoopbackNet();
        // the demo's ONVIF camera answers WS-Discovery, not this search (tst_devkora_onvif)
        demo.devices.erase(std::remove_if(demo.devices.begin(), demo.devices.end(),
                                          [](const DeviceConfig &d) { return d.onvifCamera; }),
                           demo.devices.end());
        QCOMPARE(demo.devices.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(demo.devices[i].address, QString("127.0.0.%1").arg(11 + i));
            demo.devices[i].address = net + QString::number(11 + i);
        }
        DevSim sim;
        QVERIFY2(sim.start(demo, &error), qPrintable(error));
        auto client = makeClient();
        DVK_SetOption("search/port", QByteArray::number(sim.searchPort()).constData());
        QCOMPARE(DVK_Loc_StartSearch(), 0);
        QVERIFY(waitFor([] { return !DVK_Loc_IsSearching(); }, 5000));
        QCOMPARE(DVK_Loc_GetSearchCount(), 3);

        QMap<QByteArray, QPair<QByteArray, int>> expected{
            {"SIMCAM000001", {(net + "11").toLatin1(), 8091}},
            {"SIMCAM000002", {(net + "12").toLatin1(), 8091}},
            {"SIMNVR000001", {(net + "13").toLatin1(), 18555}},
        };
        DevInfoManager *registry = client->getDevInfoManager();
        for (int i = 0; i < 3; ++i) {
            DKV_SEARCH_ENTRY entry;
            QCOMPARE(DVK_Loc_GetSearchResult(i, &entry), 0);
            const QByteArray serial(entry.szSerial);
            QVERIFY2(expected.contains(serial), serial.constData());
            QCOMPARE(QByteArray(entry.szIp), expected.value(serial).first);
            QCOMPARE(entry.iCmdPort, expected.value(serial).second);
            // logged in where the entry says
            const int64_t h = DVK_Loc_Login(entry.szIp, entry.iCmdPort, "admin", "790581", nullptr, "", -1);
            QVERIFY2(h > 0, entry.szIp);
            DKV_DEV_INFO found;
            resetDevInfo(&found);
            found.eDevKind = serial.startsWith("SIMNVR") ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC;
            copyText(found.szDevKey, entry.szIp);
            copyText(found.szDevId, entry.szSerial);
            DKV_DEV_INFO *added = nullptr;
            QCOMPARE(registry->addOrUpdateDevInfo(&found, &added), 0);   // a key of its own
            added->lLoginHandle = h;
            DVK_Loc_Logout(h);
        }
        QMap<QString, DKV_DEV_INFO *> lan;
        registry->getDevInfoMap(lan, false);
        QCOMPARE(lan.keys(), QStringList({net + "11", net + "12", net + "13"}));

        // searched-device operations reach a device at its own address
        for (int i = 0; i < 3; ++i) {
            DKV_SEARCH_ENTRY entry;
            QCOMPARE(DVK_Loc_GetSearchResult(i, &entry), 0);
            if (QByteArray(entry.szSerial) != "SIMCAM000002")
                continue;
            copyText(entry.szMask, "255.255.0.0");
            QCOMPARE(DVK_Loc_ModifyNetParam(i, &entry, nullptr), 0);
        }
        QCOMPARE(sim.device(1)->searchAnswer(0).mask, QByteArray("255.255.0.0"));
        for (const QString &k : lan.keys()) {
            DKV_DEV_INFO *d = lan.value(k);
            registry->delDevInfo(k);
            delete d;
        }
        client.reset();
        sim.stop();
    }
};

VANTORA_TEST_MAIN(TestVantoraClientFunction)
#include "tst_vantora_client_function.moc"
