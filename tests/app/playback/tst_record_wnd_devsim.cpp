// The device playback window's record query across the real socket: devsim's camera and
// recorder answer the day, month and disk searches, and the time line, the calendar and the
// cell follow.

#include "test_support.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "movira.h"
#include "my_calendar.h"
#include "play_management.h"
#include "player_device.h"
#include "record_wnd.h"
#include "socket_log_manager.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "video_widget.h"
#include "video_wnd.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <vector>

using vantora::test::TempProgramDir;

namespace {

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig cam;
    cam.name = "Query Cam";
    cam.password = "pw7";
    cam.serial = "SIMQC100";
    cam.model = "IPC-S2";
    cam.main = {320, 180, 25, 300000};
    cam.sub = {192, 108, 15, 100000};
    cam.capabilityKeys = "AlarmRecType_Set,iot_support_replay_down";
    c.devices << cam;
    DeviceConfig rec = cam;
    rec.name = "Query Rec";
    rec.recorder = true;
    rec.channels = 2;
    rec.serial = "SIMQR1";
    rec.model = "NVR-S4";
    rec.capabilityKeys.clear();
    c.devices << rec;
    return c;
}

// devsim records the last 15 days up to today.
std::string expectedMonthMask()
{
    const QDate today = QDate::currentDate();
    std::string mask;
    for (int d = 1; d <= today.daysInMonth(); ++d) {
        const QDate day(today.year(), today.month(), d);
        mask += day <= today && day.daysTo(today) < 15 ? '1' : '0';
    }
    return mask;
}

// Whether any pixel of column x has the colour.
bool columnHas(const QImage &image, int x, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            return true;
    return false;
}

qint64 at(int h, int m) { return QDateTime(QDate::currentDate(), QTime(h, m)).toMSecsSinceEpoch(); }

void postLan(QObject *w, qint64 handle, int code, int status)
{
    auto *e = new QDevkoraEvent(DEVT_LAN_RESPONSE);
    e->word2 = quint64(handle);
    e->word3 = quint32(code & 0xFFFFFF) | (quint32(quint8(int8_t(status))) << 24);
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

// Watches the LAN answers posted to the window before it handles them.
struct AnswerLog : QObject {
    RecordWnd *w;
    QVector<int> codes;
    QVector<QList<std::string>> pending;
    explicit AnswerLog(RecordWnd *window) : w(window) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (int(e->type()) == DEVT_LAN_RESPONSE) {
            codes << int(static_cast<QDevkoraEvent *>(e)->word3 & 0xFFFFFF);
            pending << w->pendingDevices();
        }
        return false;
    }
    QString text() const
    {
        QStringList l;
        for (int c : codes)
            l << QString::number(c);
        return l.join(',');
    }
};

} // namespace

class TstRecordWndDevsim : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;

    void list(uint32_t kind, const QString &key, const char *devId, int channel, int channels = 0)
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        qstrncpy(d->szDevKey, devId, sizeof d->szDevKey);
        qstrncpy(d->szDevId, devId, sizeof d->szDevId);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(channels);
        d->iOnlineState = 1;
        QVERIFY(m_client->getDevInfoManager()->addDevInfo(key, d.get()) == 0);
        m_records.push_back(std::move(d));
    }

    PlayerDevicePtr lanPlayer(int kind, const QString &id, quint16 port)
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = id;
        d->m_dev_name = id.toStdString();
        d->m_kind = kind;
        d->m_online = 1;
        qstrncpy(d->m_login_addr, "127.0.0.1", sizeof d->m_login_addr);
        d->m_dev_port = port;
        qstrncpy(d->m_login_user_text, "admin", sizeof d->m_login_user_text);
        qstrncpy(d->m_login_password_text, "pw7", sizeof d->m_login_password_text);
        Global::instance()->addRecordWndDevice(d, false);
        return d;
    }

    static void select(RecordWnd &w, const PlayerDevicePtr &p, int cell)
    {
        p->m_gl_cell = w.videoWnd()->cell(cell).gl;
        w.bindCellPlayer(p, cell);
        emit w.videoWnd()->cell(cell).gl->checked();
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        appRootDir = vantora::test::builtSkinDir();
        renderMode = 0;
        QVERIFY(m_dir.isValid());
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QString why;
        QVERIFY2(m_sim.start(simConfig(), &why), qPrintable(why));
        Global::instance()->setDatabasePath(m_dir.filePath("Vantora.db"));
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        list(0, "SIMQC100", "SIMQC100", 0);
        list(1, "SIMQR1", "SIMQR1", 0, 2);
        list(1, "SIMQR1-CH-1", "SIMQR1", 1);
        list(1, "SIMQR1-CH-2", "SIMQR1", 2);
    }

    void cleanupTestCase()
    {
        DevkoraImpl::instance()->uninit();
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        PlayManagement::instance()->stopAllVideo();
        MVR_Cleanup();
        m_sim.stop();
        g_clientFunction = nullptr;
        m_client.reset();
        SocketLogManager::instance()->stop();
    }

    // The camera: the day search after the query timer, devsim's plan on the time line, the
    // month's recorded days on the calendar, the cell playing; unchecking Move asks again
    // and the motion segment goes.
    void cameraDayAndRecordTypes()
    {
        RecordWnd w;
        w.resize(1200, 800);
        w.show();
        PlayerDevicePtr cam = lanPlayer(0, "SIMQC100", m_sim.port(0));
        select(w, cam, 0);
        QCOMPARE(w.currentDevice(), cam);
        w.openDevice(cam);
        QVERIFY(cam->m_login_handle > 0);
        QCOMPARE(w.pendingQueryTimers(), 1);   // nothing is asked before the timer
        QTRY_COMPARE_WITH_TIMEOUT(w.timeLine()->records().size(), size_t(5), 10000);
        struct Expect { qint64 start, end; char type; };
        const Expect plan[] = {{at(0, 0), at(6, 0), 'A'}, {at(6, 0), at(6, 30), 'B'}, {at(7, 0), at(12, 0), 'A'},
                               {at(12, 0), at(12, 10), 'D'}, {at(12, 10), at(0, 0) + 86400000, 'A'}};
        for (int i = 0; i < 5; ++i) {
            const ArchiveRecordPtr &r = w.timeLine()->records()[size_t(i)];
            QCOMPARE(r->m_startTime, plan[i].start);
            QCOMPARE(r->m_startTime + r->m_duration, plan[i].end);
            QCOMPARE(r->m_recordType, std::string(1, plan[i].type));
        }
        // the letters' colours on the time line: ordinary blue, motion green, alarm red
        TimeLine *line = w.timeLine();
        const QImage strip = line->grab().toImage();
        QVERIFY(columnHas(strip, line->timeToX(at(3, 0)), 0x0000FF));
        QVERIFY(columnHas(strip, line->timeToX(at(6, 15)), 0x00FF00));
        for (QRgb c : {QRgb(0x0000FF), QRgb(0x00FF00), QRgb(0xFF0000)})
            QVERIFY(!columnHas(strip, line->timeToX(at(6, 45)), c));
        QVERIFY(columnHas(strip, line->timeToX(at(12, 5)), 0xFF0000));
        QTRY_COMPARE_WITH_TIMEOUT(w.calendar()->recordDayFlags(), expectedMonthMask(), 10000);
        QCOMPARE(w.calendar()->recordMonth(), QDate::currentDate().toString("yyyyMM").toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(w.cellPlayer(0), cam, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(cam->m_replay_active && cam->m_play_status.load() == 0, 5000);
        // from the first segment's start
        QCOMPARE(QString::fromStdString(cam->m_start_time), QDate::currentDate().toString("yyyyMMdd") + "000000");

        // a refused playback control: playback starts again from the position reached
        QTRY_VERIFY_WITH_TIMEOUT(cam->currentPlayTime() > at(0, 0) + 1500, 8000);
        const qint64 reached = qint64(cam->currentPlayTime());
        postLan(&w, cam->m_login_handle, 3010, 0);
        QCOMPARE(QString::fromStdString(cam->m_start_time), QDate::currentDate().toString("yyyyMMdd") + "000000");
        postLan(&w, cam->m_login_handle, 3010, -1);
        const qint64 restart = QDateTime::fromString(QString::fromStdString(cam->m_start_time), "yyyyMMddHHmmss")
                                   .toMSecsSinceEpoch();
        QVERIFY2(restart >= reached - 1000 && restart <= reached + 2000, qPrintable(QString::number(restart - reached)));
        QTRY_VERIFY_WITH_TIMEOUT(cam->currentPlayTime() >= restart, 8000);

        // the camera's capability list, as the device list asks for it
        DevkoraImpl::instance()->sendCommand(cam, 1020, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(cam->m_capability_text.contains("AlarmRecType_Set"), 5000);
        w.findChild<QPushButton *>("btn_move")->click();
        QCOMPARE(cam->m_type_filter[1], uint8_t(0));
        QTRY_COMPARE_WITH_TIMEOUT(w.timeLine()->records().size(), size_t(4), 10000);
        for (const ArchiveRecordPtr &r : w.timeLine()->records())
            QVERIFY(r->m_recordType != "B");
        QVERIFY(!columnHas(line->grab().toImage(), line->timeToX(at(6, 15)), 0x00FF00));
        w.stopAllReplay();
        Global::instance()->removeRecordWndDevice(cam);
    }

    // A recorder channel: the recorder's disk status comes first, then the channel's day.
    void recorderChannelAfterDiskCheck()
    {
        RecordWnd w;
        w.resize(1200, 800);
        w.show();
        PlayerDevicePtr rec = lanPlayer(1, "SIMQR1", m_sim.port(1));
        createChannelPlayers(rec, 2);
        PlayerDevicePtr ch = rec->getChannelDevice(1);
        QVERIFY(ch);
        ch->m_online = 1;
        // the recorder's answers as they reach the window, with what was pending then
        AnswerLog log(&w);
        select(w, ch, 1);
        w.openDevice(ch);
        QVERIFY(rec->m_login_handle > 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.timeLine()->records().size(), size_t(5), 10000);
        QVERIFY(w.pendingDevices().isEmpty());
        const int disk = log.codes.indexOf(3500);
        QVERIFY2(disk >= 0, qPrintable(log.text()));
        QCOMPARE(log.pending[disk], QList<std::string>{"SIMQR1-CH-2"});
        const int day = std::max(log.codes.indexOf(3001), log.codes.indexOf(3017));
        QVERIFY2(day > disk, qPrintable(log.text()));
        QTRY_VERIFY_WITH_TIMEOUT(ch->m_replay_active && ch->m_play_status.load() == 0, 5000);
        w.stopAllReplay();
        for (const auto &c : rec->getChannelDevices())
            Global::instance()->removeRecordWndDevice(c.second);
        Global::instance()->removeRecordWndDevice(rec);
    }
};

VANTORA_TEST_MAIN(TstRecordWndDevsim)
#include "tst_record_wnd_devsim.moc"
