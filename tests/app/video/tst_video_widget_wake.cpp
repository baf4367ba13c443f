// The wake-up of a sleeping battery camera by a playback cell, against devsim's fake cloud
// over verified TLS with the real cloud client signed in: the requests at 10 ms and after
// each step, the woken and failed ends, a wake-up that is already running, a refused
// request, and a cell destroyed in the middle. The step is shortened from 6 s to 300 ms.

#include "app_globals.h"
#include "devkora.h"
#include "devsim_config.h"
#include "global.h"
#include "local_config.h"
#include "login_method.h"
#include "playback_cell.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kStepMs = 300;
const QByteArray kWakePath = "/vantora-member-device/device/wake/low/power";
const char *kUser = "wake@vantora.test";
const char *kPassword = "wake-pw";

DeviceConfig camera(const QString &name, const QByteArray &cloudId)
{
    DeviceConfig d;
    d.name = name;
    d.cloudId = cloudId;
    d.serial = "WK" + cloudId;
    d.password = "pw";
    return d;
}

// A cell of either family; never shown, so no repaint puts the reminder over its labels.
struct Cell {
    std::unique_ptr<VideoWidget> gl;
    std::unique_ptr<VideoWidget_D3D> d3d;
    Cell(bool direct3d, const QString &id)
    {
        if (direct3d) {
            d3d = std::make_unique<VideoWidget_D3D>();
            d3d->resize(320, 240);
            d3d->setDevId(id.toStdString());
        } else {
            gl = std::make_unique<VideoWidget>();
            gl->resize(320, 240);
            gl->setDevId(id.toStdString());
        }
    }
    bool wake() { return gl ? gl->wakeLowPowerDevice() : d3d->wakeLowPowerDevice(); }
    QLabel *monitor() const { return gl ? gl->monitorLabel() : d3d->monitorLabel(); }
    void setStopped(bool on) { gl ? gl->setStopped(on) : d3d->setStopped(on); }
    void reset()
    {
        gl.reset();
        d3d.reset();
    }
};

} // namespace

class TestVideoWidgetWake : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;

    PlayerDevicePtr battery(const QString &id)
    {
        auto p = PlayerDevice::create();
        p->m_dev_id = id;
        p->m_kind = 2;
        p->m_feature = 2;
        p->m_network_mode = 0;
        p->m_online = 0;
        p->m_online_4g = 1;
        std::snprintf(p->m_login_addr, sizeof p->m_login_addr, "%s", qPrintable(id));
        Global::instance()->addRecordWndDevice(p, true);
        return p;
    }

    // Times (ms from the start) at which the cloud saw wake requests, until `until`
    // holds or `ms` passed; the player is brought online once the cloud has it awake,
    // as the main window does from the low-power states.
    QList<qint64> watch(const QElapsedTimer &clock, const PlayerDevicePtr &p, const QString &id,
                        const std::function<bool()> &until, int ms)
    {
        QList<qint64> at;
        int seen = m_cloud.requestCount(kWakePath);
        while (clock.elapsed() < ms && !until()) {
            QTest::qWait(2);
            const int n = m_cloud.requestCount(kWakePath);
            for (; seen < n; ++seen)
                at << clock.elapsed();
            if (m_cloud.isAwake(id))
                p->m_online = 1;
        }
        return at;
    }

    static void families()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::newRow("GL") << false;
        QTest::newRow("D3D") << true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");
        DevSimConfig c;
        c.devices << camera("Gate", "100201") << camera("Shed", "100202") << camera("Barn", "100203");
        QJsonObject devices;
        for (const char *id : {"100201", "100202", "100203"})
            devices[id] = QJsonObject{{"account", kUser}, {"low_power", true}};
        const QJsonObject uc{
            {"token_lifetime_s", 7200},
            {"accounts", QJsonArray{QJsonObject{{"user", kUser}, {"password", kPassword}, {"user_id", "601"}}}},
            {"devices", devices}};
        c.cloud = QJsonObject{{"token_secret", "wake-secret"}, {"tls_dir", m_dir.filePath("tls")}, {"user_centre", uc}};
        QString error;
        QVERIFY2(m_cloud.start(c, nullptr, &error), qPrintable(error));
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, m_cloud.url());
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        QString msg;
        QCOMPARE(m_client->cloudLogin(LOGIN_METHOD_PASSWORD, kUser, kPassword, &msg), 0);
        QCOMPARE(g_clientFunction, m_client.get());
        playback_cell::wakeStepMs = kStepMs;
    }
    void cleanupTestCase()
    {
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
        QString msg;
        m_client->cloudLogout(&msg);
        m_client.reset();
        m_cloud.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }
    void init()
    {
        m_cloud.clearCanned();
        m_cloud.clearRequests();
    }
    void cleanup()
    {
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
    }

    // The camera asleep in the cloud: the first request goes out after about 10 ms, the
    // camera is online at the next expiry and the wake-up ends woken, with no further request.
    void wokenAtNextExpiry_data() { families(); }
    void wokenAtNextExpiry()
    {
        QFETCH(bool, direct3d);
        const QString id = direct3d ? "100201" : "100202";
        auto p = battery(id);
        Cell cell(direct3d, id);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(cell.wake());
        QCOMPARE(p->m_wake_state, 1);
        const QList<qint64> at = watch(clock, p, id, [&] { return p->m_wake_state == 2; }, 3000);
        QCOMPARE(p->m_wake_state, 2);
        QCOMPARE(at.size(), 1);
        QVERIFY2(at[0] < 400, qPrintable(QString::number(at[0])));
        QVERIFY(m_cloud.isAwake(id));
        QVERIFY2(clock.elapsed() >= 10 + kStepMs - 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(p->wakeAttempts, 1);
    }

    // A camera that never wakes: requests at about 10 ms, one step and three steps later,
    // then the failure three steps after the third request; starting the play hides it.
    void neverWakes_data() { families(); }
    void neverWakes()
    {
        QFETCH(bool, direct3d);
        // answered, but the camera stays asleep
        m_cloud.setCanned(kWakePath, {200, R"({"code":200,"msg":"ok","success":true})"});
        auto p = battery("100203");
        Cell cell(direct3d, "100203");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(cell.wake());
        const QList<qint64> at = watch(clock, p, "100203", [&] { return p->m_wake_state == 3; }, 4000);
        const qint64 failedAt = clock.elapsed();
        QCOMPARE(p->m_wake_state, 3);
        QCOMPARE(at.size(), 3);
        const qint64 expected[3] = {10, 10 + kStepMs, 10 + 3 * kStepMs};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(at[i] >= expected[i] - 20 && at[i] <= expected[i] + 400,
                     qPrintable(QString("request %1 at %2 ms").arg(i + 1).arg(at[i])));
        QVERIFY2(failedAt - at[2] >= 3 * kStepMs - 50 && failedAt - at[2] <= 3 * kStepMs + 400,
                 qPrintable(QString::number(failedAt - at[2])));
        QCOMPARE(cell.monitor()->text(), QString("Device wake up failure"));
        // the Direct3D cell's label is a window of its own: it waits for the cell to be on top
        QCOMPARE(cell.monitor()->isHidden(), direct3d);
        QCOMPARE(cell.monitor()->geometry().size(), QSize(300, 80));
        cell.setStopped(false);
        QVERIFY(cell.monitor()->isHidden());
        if (direct3d)
            QVERIFY(cell.monitor()->text().isEmpty());
    }

    // Online before the first expiry: woken with no request. A second wake-up while one
    // runs answers true and neither restarts the timer nor resets the attempts. A device
    // that is not registered cannot be woken.
    void onlineFirstAndSecondCall()
    {
        auto p = battery("100201");
        p->m_online = 1;
        Cell cell(false, "100201");
        QVERIFY(cell.wake());
        QVERIFY(waitFor([&] { return p->m_wake_state == 2; }));
        QTest::qWait(30);
        QCOMPARE(m_cloud.requestCount(kWakePath), 0);

        p->m_online = 0;
        m_cloud.setCanned(kWakePath, {200, R"({"code":200,"msg":"ok","success":true})"});
        QVERIFY(cell.wake());
        QVERIFY(waitFor([&] { return m_cloud.requestCount(kWakePath) == 1; }));
        QTest::qWait(150);
        const int left = p->m_wake_timer->remainingTime();
        QVERIFY(cell.wake());
        QCOMPARE(p->wakeAttempts, 1);
        QCOMPARE(p->m_wake_state, 1);
        QVERIFY2(p->m_wake_timer->remainingTime() <= left, qPrintable(QString::number(left)));
        p->m_wake_timer->stop();

        Cell stranger(false, "999999");
        QVERIFY(!stranger.wake());
        Cell empty(true, "");
        QVERIFY(!empty.wake());
    }

    // A refused request (the cloud's -200) is logged with its message; the attempt counts.
    void refusedIsLogged()
    {
        m_cloud.setCanned(kWakePath, {200, R"({"code":200,"msg":"device busy","success":false})"});
        auto p = battery("100202");
        Cell cell(true, "100202");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^VideoWidget_D3D::onWakeLowPowerTimeOut -200 device busy$"));
        QVERIFY(cell.wake());
        QVERIFY(waitFor([&] { return p->wakeAttempts == 1; }));
        QVERIFY(p->m_wake_timer->isActive());
        p->m_wake_timer->stop();
    }

    // The cell that runs a wake-up goes away: the timer stays with the player and the next
    // cell's wake-up starts afresh and goes on to its requests.
    void cellDestroyedDuringWake()
    {
        m_cloud.setCanned(kWakePath, {200, R"({"code":200,"msg":"ok","success":true})"});
        auto p = battery("100201");
        auto first = std::make_unique<Cell>(true, "100201");
        QVERIFY(first->wake());
        QVERIFY(waitFor([&] { return m_cloud.requestCount(kWakePath) == 1; }));
        QTimer *timer = p->m_wake_timer;
        first.reset();
        QCOMPARE(p->m_wake_timer, timer);
        QVERIFY(!timer->isActive());
        Cell second(false, "100201");
        QVERIFY(second.wake());
        QCOMPARE(p->wakeAttempts, 0);
        QVERIFY(waitFor([&] { return m_cloud.requestCount(kWakePath) == 2; }));
        QVERIFY(waitFor([&] { return m_cloud.requestCount(kWakePath) == 3; }, 2000));
        timer->stop();
    }
};

QTEST_MAIN(TestVideoWidgetWake)
#include "tst_video_widget_wake.moc"
