// Drive-away: the registry's sharing and delayed deletion, the state queries and start
// and stop commands as they go to the SDK, the device answers (own device only), the
// countdown with its queries, the answer time-outs and the banner's pixels.

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "module_signal_ctrl.h"
#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

struct Sent {
    QString call;   // "data", "channel", "local"
    QByteArray key;
    int code = 0;
    QByteArray body;
    int channel = -2;
    int64_t handle = 0;
};
QList<Sent> g_sent;
int g_startResult = 0;   // what the SDK answers a start command
QStringList g_warnings;

int recordData(const char *key, int code, const char *body)
{
    g_sent.append({"data", key, code, body ? QByteArray(body) : QByteArray(), -2, 0});
    return code == 1528 && QByteArray(body).contains("\"1\"") ? g_startResult : 0;
}
int recordChannel(const char *key, int code, const char *body, int channel)
{
    g_sent.append({"channel", key, code, body ? QByteArray(body) : QByteArray(), channel, 0});
    return 0;
}
int recordLocal(int64_t handle, int code, int, const char *body, int channel)
{
    g_sent.append({"local", QByteArray(), code, body ? QByteArray(body) : QByteArray(), channel, handle});
    return 0;
}
void recordWarning(const QString &title, const QString &text) { g_warnings << title + "|" + text; }

QList<int> codes()
{
    QList<int> out;
    for (const Sent &s : g_sent)
        out << s.code;
    return out;
}

std::unique_ptr<DKV_DEV_INFO> cloudCamera(const char *id)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    d->eDevKind = DEV_KIND_CLOUD_IPC;
    copyText(d->szDevKey, id);
    copyText(d->szDevId, id);
    d->iOnlineState = 1;
    d->bIotDriveAway = 1;
    return d;
}

QByteArray cloudAnswer(const QByteArray &id, int remain, int alarm = 30)
{
    return "<DevId>" + id + "</DevId><RESPONSE_PARAM IotRemainTime=\"" + QByteArray::number(remain) +
           "\" IotAlarmTime=\"" + QByteArray::number(alarm) + "\" />";
}

void answer(const QByteArray &id, int remain, int alarm = 30)
{
    emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(1529, cloudAnswer(id, remain, alarm));
}

int countColour(const QImage &image, bool (*match)(QRgb))
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + "/" + name + ".png");
}

} // namespace

class TstDriveAway : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

    DriveAwayManagement *reg() const { return DriveAwayManagement::instance(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        DriveAwayManager::Transport::sendData = recordData;
        DriveAwayManager::Transport::sendChannelData = recordChannel;
        DriveAwayManager::Transport::locSendData = recordLocal;
        DriveAwayManager::Transport::warn = recordWarning;
    }
    void init()
    {
        g_sent.clear();
        g_warnings.clear();
        g_startResult = 0;
    }
    void cleanup()
    {
        QCOMPARE(reg()->count(), 0);   // every case leaves the registry empty
    }

    void panesOfOneDeviceShareOneManager()
    {
        auto cam = cloudCamera("700001");
        DriveAwayManager *a = DriveAwayManagement::acquire(cam.get());
        QVERIFY(a);
        QCOMPARE(DriveAwayManagement::acquire(cam.get()), a);
        QCOMPARE(a->users(), 2);
        DriveAwayManagement::release(a);
        QVERIFY(!a->deleteTimer()->isActive());   // one pane still shows it
        DriveAwayManagement::release(a);
        QVERIFY(a->deleteTimer()->isActive());
        QCOMPARE(a->deleteTimer()->interval(), 10000);
        // acquiring again within the 10 s keeps the manager
        QCOMPARE(DriveAwayManagement::acquire(cam.get()), a);
        QVERIFY(!a->deleteTimer()->isActive());
        DriveAwayManagement::release(a);
        QPointer<DriveAwayManager> gone(a);
        emit a->signalDelectDriveAwayMgrTimeout();   // what the delete timer emits
        QVERIFY(gone.isNull());

        // the channels of one recorder: one manager, addressed with the channel number
        std::unique_ptr<DKV_DEV_INFO> channels[4];
        DriveAwayManager *nvr = nullptr;
        for (int i = 0; i < 4; ++i) {
            channels[i] = cloudCamera("700009");
            channels[i]->eDevKind = DEV_KIND_CLOUD_NVR;
            copyText(channels[i]->szDevKey, QString("700009-CH-%1").arg(i + 1).toUtf8());
            channels[i]->iChannel = uint32_t(i + 3);
            DriveAwayManager *m = DriveAwayManagement::acquire(channels[i].get());
            QVERIFY(m);
            if (!nvr)
                nvr = m;
            QCOMPARE(m, nvr);
        }
        nvr->refresh();
        QCOMPARE(g_sent.size(), 1);
        QCOMPARE(g_sent[0].call, QString("channel"));
        QCOMPARE(g_sent[0].key, QByteArray("700009"));
        QCOMPARE(g_sent[0].channel, 2);   // the first channel's number - 1
        QVERIFY(!g_sent[0].body.size());
        // a manager waiting for its silent query is not deleted when its panes go
        for (int i = 0; i < 4; ++i)
            DriveAwayManagement::release(nvr);
        QVERIFY(!nvr->deleteTimer()->isActive());
        nvr->stop();
        QVERIFY(nvr->deleteTimer()->isActive());
        emit nvr->signalDelectDriveAwayMgrTimeout();

        // no key, no manager
        DKV_DEV_INFO empty;
        QVERIFY(!DriveAwayManagement::acquire(&empty));
    }

    void startJoinsOrStarts_data()
    {
        QTest::addColumn<int>("remain");
        QTest::addColumn<int>("expectedSeconds");
        QTest::addColumn<bool>("startedHere");
        QTest::newRow("already driving away") << 25 << 25 << false;
        QTest::newRow("idle, configured 30 s") << 0 << 30 << true;
        QTest::newRow("one second left counts as idle") << 1 << 30 << true;
    }
    void startJoinsOrStarts()
    {
        QFETCH(int, remain);
        QFETCH(int, expectedSeconds);
        QFETCH(bool, startedHere);
        auto cam = cloudCamera("700002");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        QSignalSpy updates(m, &DriveAwayManager::signalUpdateDriveAwayStatus);
        m->requestStart();
        QCOMPARE(codes(), QList<int>{1529});
        QCOMPARE(g_sent[0].key, QByteArray("700002"));
        QVERIFY(m->isStartPending() && m->isWatching());
        QCOMPARE(m->answerTimer()->interval(), 5000);
        answer("700002", remain);
        QVERIFY(m->isActive());
        QVERIFY(!m->isWatching());
        QCOMPARE(m->remaining(), expectedSeconds);
        QCOMPARE(m->isStartedHere(), startedHere);
        QCOMPARE(updates.count(), 1);
        QVERIFY(m->countdownTimer()->isActive());
        if (startedHere) {
            QCOMPARE(codes(), (QList<int>{1529, 1528}));
            QCOMPARE(g_sent[1].body, QByteArray("<IotDriveAway IotAlarmStart=\"1\"/>"));
        } else {
            QCOMPARE(codes(), QList<int>{1529});   // joined: no start command
        }
        g_sent.clear();
        m->stop();
        QVERIFY(!m->isActive());
        if (startedHere) {
            QCOMPARE(codes(), QList<int>{1528});
            QCOMPARE(g_sent[0].body, QByteArray("<IotDriveAway IotAlarmStart=\"0\"/>"));
        } else {
            QVERIFY(g_sent.isEmpty());   // a joined run is not ours to stop
        }
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }

    void countdownQueriesEveryTenSeconds_data()
    {
        QTest::addColumn<bool>("shorten");
        QTest::addColumn<QList<int>>("queries");
        QTest::newRow("device agrees") << false << QList<int>{50, 40, 30, 20, 10};
        QTest::newRow("device answers 12 at 40") << true << QList<int>{50, 40, 10};
    }
    void countdownQueriesEveryTenSeconds()
    {
        QFETCH(bool, shorten);
        auto cam = cloudCamera("700003");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        m->requestStart();
        answer("700003", 0, 60);
        QCOMPARE(m->remaining(), 60);
        g_sent.clear();
        QList<int> queriedAt;
        while (m->isActive()) {
            const int before = g_sent.size();
            m->slotRemainingCheckTimeout();
            if (g_sent.size() > before && g_sent.last().code == 1529) {
                queriedAt << m->remaining();
                if (shorten && m->remaining() == 40)
                    answer("700003", 12);   // the device's own count is shorter
                else
                    answer("700003", 99);   // a longer count never lengthens ours
            }
        }
        QTEST(queriedAt, "queries");
        QCOMPARE(m->remaining(), 0);
        QCOMPARE(g_sent.last().body, QByteArray("<IotDriveAway IotAlarmStart=\"0\"/>"));   // ran out: stop sent
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }

    void silentDeviceStopsAfterItsTimeout_data()
    {
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("networkMode");
        QTest::addColumn<int>("timeout");
        QTest::newRow("wired camera") << quint64(0) << 0 << 5000;
        QTest::newRow("battery camera") << quint64(DEV_FEATURE_BATTERY) << 1 << 30000;
        QTest::newRow("4G link") << quint64(0) << 2 << 30000;
    }
    void silentDeviceStopsAfterItsTimeout()
    {
        QFETCH(quint64, feature);
        QFETCH(int, networkMode);
        QFETCH(int, timeout);
        auto cam = cloudCamera("700004");
        cam->feature = feature;
        cam->NetWorkMode = networkMode;
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        m->requestStart();
        answer("700004", 0);
        QVERIFY(m->isActive());
        // the query at 20 s left gets no answer
        while (m->remaining() > 20)
            m->slotRemainingCheckTimeout();
        QVERIFY(m->answerTimer()->isActive());
        QCOMPARE(m->answerTimer()->interval(), timeout);
        m->slotConnectDevResponseSignalTimeout();   // what the answer timer calls
        QVERIFY(!m->isActive());
        QVERIFY(!m->isWatching());
        QVERIFY(!m->countdownTimer()->isActive());
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }

    void answersOnlyFromTheOwnDevice()
    {
        auto cam = cloudCamera("AbC7001");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        m->requestStart();
        answer("700999", 25);                       // another camera
        QVERIFY(!m->isActive() && m->isStartPending());
        emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(1012, cloudAnswer("AbC7001", 25));
        QVERIFY(!m->isActive());                    // another command
        // a late answer to an earlier start or stop command neither ends the query nor
        // counts as its state
        emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(
            1528, "<DevId>AbC7001</DevId><RESPONSE_PARAM />");
        QVERIFY(m->isStartPending() && m->isWatching());
        QCOMPARE(codes(), QList<int>{1529});
        answer("abc7001", 25);                      // the id ignoring case
        QVERIFY(m->isActive());
        m->stop();

        // a root other than DevId drops the pending start
        m->requestStart();
        emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(1529, "<RESPONSE_PARAM IotRemainTime=\"9\"/>");
        QVERIFY(!m->isStartPending() && !m->isActive());
        m->stop();
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();

        // a LAN camera: its login handle, the code in the low 24 bits of the answer word
        auto lan = cloudCamera("SIMCAM9");
        lan->eDevKind = DEV_KIND_LAN_IPC;
        lan->lLoginHandle = 41;
        DriveAwayManager *l = DriveAwayManagement::acquire(lan.get());
        g_sent.clear();
        l->requestStart();
        QCOMPARE(g_sent[0].call, QString("local"));
        QCOMPARE(int(g_sent[0].handle), 41);
        QCOMPARE(g_sent[0].channel, -1);
        const QByteArray doc = "<RESPONSE_PARAM IotRemainTime=\"25\" IotAlarmTime=\"30\" />";
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(42, 1529, doc);
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(41, 1528, QByteArray());
        QVERIFY(l->isStartPending() && l->isWatching());
        QVERIFY(!l->isActive());
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(41, int(0xFF000000u | 1529u), doc);
        QVERIFY(l->isActive());
        QCOMPARE(l->remaining(), 25);
        l->stop();
        DriveAwayManagement::release(l);
        emit l->signalDelectDriveAwayMgrTimeout();
    }

    void refusalsAndRestrictions()
    {
        auto cam = cloudCamera("700005");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        QSignalSpy refused(m, &DriveAwayManager::signalStartRefused);
        // the SDK refuses the start: the operator is told and may try again
        g_startResult = -3;
        m->requestStart();
        answer("700005", 0);
        QVERIFY(!m->isActive());
        QVERIFY(!m->isStartPending());
        QCOMPARE(refused.count(), 1);
        g_startResult = 0;
        g_sent.clear();
        m->requestStart();
        QCOMPARE(codes(), QList<int>{1529});
        answer("700005", 0);
        QVERIFY(m->isActive() && m->isStartedHere());
        m->stop();

        // a silent query's idle answer does not leave a start pending for good
        m->refresh();
        m->requestStart();   // waits behind the silent query
        answer("700005", 0);
        QVERIFY(!m->isStartPending());
        QVERIFY(!m->isActive());
        m->stop();

        // restricted by the device: a warning, nothing sent
        g_sent.clear();
        cam->FunctionLimt = 2;
        m->requestStart();
        m->refresh();
        QVERIFY(g_sent.isEmpty());
        QCOMPARE(g_warnings, QStringList{"Tips|Device restriction driving function"});
        cam->feature = DEV_FEATURE_BATTERY;
        m->requestStart();
        QVERIFY(g_warnings.last().endsWith("The camera battery is low and driving is disabled. Please charge it and try again"));
        // offline: not even a warning
        cam->FunctionLimt = 0;
        cam->iOnlineState = 0;
        m->requestStart();
        QCOMPARE(g_warnings.size(), 2);
        QVERIFY(g_sent.isEmpty());
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }

    void droppedDeviceTakesItsManager()
    {
        auto cam = cloudCamera("700006");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        m->requestStart();
        answer("700006", 0);
        QVERIFY(m->isActive());
        QPointer<DriveAwayManager> watch(m);
        DriveAwayManagement::dropDevice(cam.get());
        QVERIFY(watch.isNull());
        QCOMPARE(reg()->count(), 0);
        cam.reset();   // the record goes after its manager; no timer is left to touch it
        QTest::qWait(50);
        answer("700006", 20);
    }

    void bannerPixels()
    {
        auto cam = cloudCamera("700007");
        DriveAwayManager *m = DriveAwayManagement::acquire(cam.get());
        auto draw = [m] {
            QImage image(400, 180, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            m->paint(&p, image.size());
            p.end();
            return image;
        };
        auto opaque = [](QRgb c) { return qAlpha(c) > 0; };
        auto red = [](QRgb c) { return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
        auto white = [](QRgb c) { return qAlpha(c) > 200 && qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; };
        QCOMPARE(countColour(draw(), opaque), 0);   // idle: nothing
        m->requestStart();
        answer("700007", 25);
        const QImage joined = draw();
        QVERIFY(countColour(joined, red) > 50);     // joined: red text
        QVERIFY(countColour(joined, white) > 50);   // the white frame
        // drawn in the top quarter: s = min(180 / 4, 55) = 45 high from y = 5
        for (int y = 60; y < joined.height(); ++y)
            for (int x = 0; x < joined.width(); ++x)
                QCOMPARE(qAlpha(joined.pixel(x, y)), 0);
        saveShot(joined, "drive_away_banner_joined");
        m->stop();
        m->requestStart();
        answer("700007", 0);
        const QImage own = draw();
        // started here: the text turns from red to white (the icon stays as it is)
        QVERIFY(countColour(joined, red) > countColour(own, red) + 100);
        QVERIFY(countColour(own, white) > countColour(joined, white) + 100);
        m->stop();
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }
};

VANTORA_TEST_MAIN(TstDriveAway)
#include "tst_drive_away.moc"
