// The device playback window's record query with answers posted as the event worker
// forwards them: the disk check of recorder channels, the query timers, the day and month
// answers and the calendar marks, the record-type filters and record-file paging.

#include "test_support.h"

#include "dev_info_manager.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "my_calendar.h"
#include "player_device.h"
#include "qnvr_web_message_box.h"
#include "record_file_query.h"
#include "record_wnd.h"
#include "socket_log_manager.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "video_widget.h"
#include "video_wnd.h"

#include <QDate>
#include <QDateTime>
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

using vantora::test::TempProgramDir;

namespace {

void postLan(QObject *w, qint64 handle, int code, int status, const QByteArray &xml = QByteArray(), int result = 0)
{
    auto *e = new QDevkoraEvent(DEVT_LAN_RESPONSE);
    e->word1 = result;
    e->word2 = quint64(handle);
    e->word3 = quint32(code & 0xFFFFFF) | (quint32(quint8(int8_t(status))) << 24);
    e->text = QString::fromLatin1(xml);
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

void postCloudText(QObject *w, unsigned type, const QString &text)
{
    auto *e = new QDevkoraEvent(DEVT_CLOUD_MESSAGE);
    e->word3 = type;
    e->text = text;
    e->word2 = quint64(text.toUtf8().size());
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

void postCloudRecord(QObject *w, unsigned type, const char *id, const QByteArray &payload)
{
    QByteArray r(36, '\0');
    std::memcpy(r.data(), id, std::min<size_t>(std::strlen(id), 31));
    r += payload;
    auto *e = new QDevkoraEvent(DEVT_CLOUD_MESSAGE);
    e->word3 = type;
    e->text = r;
    e->word2 = quint64(r.size());
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

QByteArray disks(const char *n) { return QByteArray("<RESPONSE_PARAM DiskNum=\"") + n + "\" />"; }

QString thisMonth() { return QDate::currentDate().toString("yyyyMM"); }

// A month mask with today's flag as given and every other day recorded.
QString maskWithToday(QChar today)
{
    QString mask(QDate::currentDate().daysInMonth(), QLatin1Char('1'));
    mask[QDate::currentDate().day() - 1] = today;
    return mask;
}

ArchiveRecordPtr segmentAt(const PlayerDevicePtr &p, int hour)
{
    auto r = std::make_shared<ArchiveRecord>();
    r->m_deviceId = p->m_dev_id.toStdString();
    r->m_startTime = QDateTime(QDate::currentDate(), QTime(hour, 0)).toMSecsSinceEpoch();
    r->m_duration = 600000;
    return r;
}

} // namespace

class TstRecordWndQuery : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    std::vector<PlayerDevicePtr> m_players;
    int64_t m_nextHandle = 7600;

    // A listed, online device record, so the window may operate the device.
    void list(uint32_t kind, const QString &key, const char *devId, int channel, int channels = 0)
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        qstrncpy(d->szDevKey, devId, sizeof d->szDevKey);
        qstrncpy(d->szDevId, devId, sizeof d->szDevId);
        qstrncpy(d->szDevName, devId, sizeof d->szDevName);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(channels);
        d->iOnlineState = 1;
        QVERIFY(m_client->getDevInfoManager()->addDevInfo(key, d.get()) == 0);
        m_records.push_back(std::move(d));
    }

    // A LAN player in the registry with a login handle of its own (no link behind it).
    PlayerDevicePtr lanPlayer(const QString &id, int kind, const char *caps = "")
    {
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_dev_id = id;
        p->m_dev_name = id.toStdString();
        p->m_kind = kind;
        p->m_online = 1;
        p->m_capability_text = QString(caps);
        p->m_login_handle = ++m_nextHandle;
        DevkoraImpl::instance()->registerLogin(p->m_login_handle, p);
        Global::instance()->addRecordWndDevice(p, false);
        m_players.push_back(p);
        return p;
    }

    PlayerDevicePtr recorder(const QString &id, int channels)
    {
        PlayerDevicePtr r = lanPlayer(id, 1);
        createChannelPlayers(r, channels);
        for (const auto &c : r->getChannelDevices())
            c.second->m_online = 1;
        return r;
    }

    // Makes the player the one of cell `cell` and selects that cell.
    static void select(RecordWnd &w, const PlayerDevicePtr &p, int cell)
    {
        p->m_gl_cell = w.videoWnd()->cell(cell).gl;
        w.bindCellPlayer(p, cell);
        emit w.videoWnd()->cell(cell).gl->checked();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initLocalConfig(m_dir.path().toStdString());
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        list(1, "NVR1", "NVR1", 0, 4);
        list(1, "NVR1-CH-1", "NVR1", 1);
        list(1, "NVR1-CH-2", "NVR1", 2);
        list(1, "NVR10", "NVR10", 0, 4);
        list(1, "NVR10-CH-1", "NVR10", 1);
        list(0, "CAM1", "CAM1", 0);
        list(0, "CAM2", "CAM2", 0);
    }

    void cleanup()
    {
        for (const PlayerDevicePtr &p : m_players) {
            DevkoraImpl::instance()->unregisterLogin(p);
            for (const auto &c : p->getChannelDevices())
                Global::instance()->removeRecordWndDevice(c.second);
            Global::instance()->removeRecordWndDevice(p);
        }
        m_players.clear();
    }

    void cleanupTestCase()
    {
        g_clientFunction = nullptr;
        m_client.reset();
        SocketLogManager::instance()->stop();
    }

    // Each start has its own 300 ms timer; a recorder channel's timer asks for the disk
    // status first, and a device removed meanwhile is not queried.
    void queryTimers()
    {
        RecordWnd w;
        PlayerDevicePtr nvr = recorder("NVR1", 2);
        PlayerDevicePtr ch = nvr->getChannelDevice(1);
        w.startQueryRecordTimer(ch);
        w.startQueryRecordTimer(ch);
        QCOMPARE(w.pendingQueryTimers(), 2);
        QTRY_COMPARE(w.pendingQueryTimers(), 0);
        QCOMPARE(w.pendingDevices(), (QList<std::string>{"NVR1-CH-2", "NVR1-CH-2"}));

        RecordWnd w2;
        PlayerDevicePtr gone = PlayerDevice::create();
        gone->m_dev_id = QStringLiteral("NVR10-CH-1");
        gone->m_kind = 1;
        gone->m_parent = recorder("NVR10", 1);
        w2.startQueryRecordTimer(gone);
        gone.reset();   // the registry never had it, and no one keeps it
        QTRY_COMPARE(w2.pendingQueryTimers(), 0);
        QVERIFY(w2.pendingDevices().isEmpty());
    }

    // The disk answer: above 0 the oldest channel of exactly that recorder is queried, 0
    // shows the hard-disk message (LAN only while visible) and settles that channel too.
    void diskCheck()
    {
        RecordWnd w;
        PlayerDevicePtr nvr1 = recorder("NVR1", 2);
        PlayerDevicePtr nvr10 = recorder("NVR10", 1);
        PlayerDevicePtr ch1 = nvr1->getChannelDevice(0), ch2 = nvr1->getChannelDevice(1);
        for (const PlayerDevicePtr &c : {ch1, ch2}) {
            c->m_day = QDate::currentDate().toString("yyyyMMdd");
            c->addRecord(segmentAt(c, 1), nullptr);
        }
        w.queryAfterDiskCheck("NVR10-CH-1");
        w.queryAfterDiskCheck("NVR1-CH-1");
        w.queryAfterDiskCheck("NVR1-CH-2");
        // no count marker: nothing happens
        postLan(&w, nvr1->m_login_handle, 3500, 0, "<RESPONSE_PARAM />");
        QCOMPARE(w.pendingDevices().size(), 3);
        // hidden window, no disk: no message, and the channel that asked is settled
        w.hide();
        w.messageBox()->setText(QString());
        postLan(&w, nvr1->m_login_handle, 3500, 0, disks("0"));
        QVERIFY(w.messageBox()->text().isEmpty());
        QCOMPARE(w.pendingDevices(), (QList<std::string>{"NVR10-CH-1", "NVR1-CH-2"}));
        QCOMPARE(ch1->getRecords(nullptr).size(), 1);   // not queried
        // the next answer of that recorder queries the channel that asked next ("12" reads as 1)
        postLan(&w, nvr1->m_login_handle, 3500, 0, disks("12"));
        QCOMPARE(w.pendingDevices(), QList<std::string>{"NVR10-CH-1"});
        QCOMPARE(ch2->getRecords(nullptr).size(), 0);   // the day search emptied its list
        QCOMPARE(ch1->getRecords(nullptr).size(), 1);
        // visible: the message shows
        w.show();
        w.queryAfterDiskCheck("NVR1-CH-1");
        postLan(&w, nvr1->m_login_handle, 3500, 0, disks("0"));
        QCOMPARE(w.messageBox()->text(), QStringLiteral("The device is not connected to a hard disk"));
        QCOMPARE(w.pendingDevices(), QList<std::string>{"NVR10-CH-1"});
        // a wrong root is dropped
        postLan(&w, nvr10->m_login_handle, 3500, 0, "<OTHER DiskNum=\"1\" />");
        QCOMPARE(w.pendingDevices(), QList<std::string>{"NVR10-CH-1"});
    }

    void cloudDiskCheck()
    {
        RecordWnd w;
        w.hide();
        w.queryAfterDiskCheck("CLOUD9-CH-2");   // unknown to the registry: not pending
        QVERIFY(w.pendingDevices().isEmpty());
        w.messageBox()->setText(QString());
        // the cloud message shows even while the window is hidden
        postCloudText(&w, 3500, "<DevId>CLOUD9-CH-2</DevId><RESPONSE_PARAM DiskNum=\"0\" />");
        QCOMPARE(w.messageBox()->text(), QStringLiteral("The device is not connected to a hard disk"));
        w.messageBox()->setText(QString());
        postCloudText(&w, 3500, "<DevId></DevId><RESPONSE_PARAM DiskNum=\"0\" />");
        QVERIFY(w.messageBox()->text().isEmpty());
        // an answer naming a channel settles that channel, not an older one of its recorder
        PlayerDevicePtr nvr = recorder("NVR1", 2);
        w.queryAfterDiskCheck("NVR1-CH-1");
        w.queryAfterDiskCheck("NVR1-CH-2");
        postCloudText(&w, 3500, "<DevId>NVR1-CH-2</DevId><RESPONSE_PARAM DiskNum=\"0\" />");
        QCOMPARE(w.pendingDevices(), QList<std::string>{"NVR1-CH-1"});
    }

    // Month marks: an unknown month clears the calendar and asks; a known one of the
    // current month is shown unless today reads '0'; month answers go to the player that
    // the channel id names.
    void monthMarks()
    {
        RecordWnd w;
        w.show();
        PlayerDevicePtr cam = lanPlayer("CAM1", 0);
        select(w, cam, 0);
        QCOMPARE(w.currentDevice(), cam);
        const QDate today = QDate::currentDate();
        MyCalendar *cal = w.calendar();

        cam->setRecordDayMask(thisMonth(), maskWithToday('1'));
        w.queryMonthRecordDays(cam, today.year(), today.month());
        QCOMPARE(QString::fromStdString(cal->recordDayFlags()), maskWithToday('1'));
        cam->setRecordDayMask(thisMonth(), maskWithToday('0'));
        w.queryMonthRecordDays(cam, today.year(), today.month());
        QVERIFY(cal->recordDayFlags().empty());   // asked again
        // a known mask of another month leaves the calendar alone
        const QDate earlier = today.addMonths(-2);
        cam->setRecordDayMask(earlier.toString("yyyyMM"), "1010");
        cal->setRecordDays("x", "1");
        w.queryMonthRecordDays(cam, earlier.year(), earlier.month());
        QCOMPARE(cal->recordDayFlags(), std::string("1"));
        // paging to it shows the known mask at once
        w.onCalendarCurrentPageChanged(earlier.year(), earlier.month());
        QCOMPARE(cal->recordDayFlags(), std::string("1010"));

        // LAN month answer of the selected camera
        postLan(&w, cam->m_login_handle, 3016, 0,
                "<RESPONSE_PARAM Time=\"" + thisMonth().toLatin1() + "\" ChannelId=\"1\" RecordData=\"0110\" />");
        QCOMPARE(cal->recordDayFlags(), std::string("0110"));
        QCOMPARE(cam->getRecordDayMask(thisMonth()), QStringLiteral("0110"));
        // empty mask or wrong root: dropped
        postLan(&w, cam->m_login_handle, 3016, 0,
                "<RESPONSE_PARAM Time=\"" + thisMonth().toLatin1() + "\" ChannelId=\"1\" RecordData=\"\" />");
        postLan(&w, cam->m_login_handle, 3016, 0, "<OTHER Time=\"" + thisMonth().toLatin1() + "\" RecordData=\"1\" />");
        QCOMPARE(cal->recordDayFlags(), std::string("0110"));

        // a recorder names its channels from 1
        PlayerDevicePtr nvr = recorder("NVR1", 2);
        postLan(&w, nvr->m_login_handle, 3016, 0,
                "<RESPONSE_PARAM Time=\"" + thisMonth().toLatin1() + "\" ChannelId=\"2\" RecordData=\"0001\" />");
        QCOMPARE(nvr->getChannelDevice(1)->getRecordDayMask(thisMonth()), QStringLiteral("0001"));
        QVERIFY(nvr->getChannelDevice(0)->getRecordDayMask(thisMonth()).isEmpty());
        QCOMPARE(cal->recordDayFlags(), std::string("0110"));   // not the selected device

        // cloud month message: "yyyyMM:mask" after the id and status
        PlayerDevicePtr cloud = lanPlayer("CLOUD77", 2);
        postCloudRecord(&w, 8229, "CLOUD77", thisMonth().toLatin1() + ":1100");
        QCOMPARE(cloud->getRecordDayMask(thisMonth()), QStringLiteral("1100"));
        postCloudRecord(&w, 8229, "CLOUD77", QByteArray());   // short: dropped
        QCOMPARE(cloud->getRecordDayMask(thisMonth()), QStringLiteral("1100"));
    }

    void channelOfAnAnswer()
    {
        PlayerDevicePtr cam = PlayerDevice::create();
        cam->m_kind = 0;
        QCOMPARE(RecordWnd::answerChannelPlayer(cam, 7), cam);
        PlayerDevicePtr lenses = PlayerDevice::create();
        lenses->m_dev_id = "TWO";
        lenses->m_kind = 0;
        lenses->m_feature = 0x1;
        createChannelPlayers(lenses, 2);
        QCOMPARE(RecordWnd::answerChannelPlayer(lenses, 1), lenses->getChannelDevice(1));
        PlayerDevicePtr nvr = PlayerDevice::create();
        nvr->m_dev_id = "REC";
        nvr->m_kind = 1;
        createChannelPlayers(nvr, 2);
        QCOMPARE(RecordWnd::answerChannelPlayer(nvr, 1), nvr->getChannelDevice(0));
        QVERIFY(!RecordWnd::answerChannelPlayer(nvr, 9));
        QVERIFY(!RecordWnd::answerChannelPlayer(nvr, 0));
        for (const PlayerDevicePtr &p : {lenses, nvr})
            for (const auto &c : p->getChannelDevices())
                Global::instance()->removeRecordWndDevice(c.second);
    }

    // A day answer for a day without segments frees the cell with "No record!".
    void dayWithoutRecords()
    {
        RecordWnd w;
        w.show();
        PlayerDevicePtr cam = lanPlayer("CAM2", 0);
        cam->m_day = QDate::currentDate().addDays(-400).toString("yyyyMMdd");
        select(w, cam, 2);
        QCOMPARE(w.cellPlayer(2), cam);
        postLan(&w, cam->m_login_handle, 3001, 0, "<RESPONSE_PARAM ChannelId=\"1\" />");
        QCOMPARE(w.messageBox()->text(), QStringLiteral("No record!"));
        QVERIFY(!w.cellPlayer(2));
        QCOMPARE(cam->m_status_text, QStringLiteral("此段时间没有录像"));
        // a device bound to no cell is not shown
        cam->m_cell_index = -1;
        QCOMPARE(w.showDayRecords(cam), -1);
    }

    // Record types act on a LAN device only with "AlarmRecType_Set"; a change stops the cell,
    // remembers it for the re-query and runs the day search again.
    void recordTypeFilter_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("applies");
        QTest::newRow("LAN without capability") << "" << 0 << false;
        QTest::newRow("LAN with capability") << "Foo,AlarmRecType_Set" << 0 << true;
        QTest::newRow("cloud camera") << "" << 2 << true;
    }

    void recordTypeFilter()
    {
        QFETCH(QString, caps);
        QFETCH(int, kind);
        QFETCH(bool, applies);
        RecordWnd w;
        w.show();
        PlayerDevicePtr cam = lanPlayer("CAM1", kind, caps.toLatin1().constData());
        cam->m_is_owner = 1;
        cam->m_day = QDate::currentDate().toString("yyyyMMdd");
        std::fill(std::begin(cam->m_type_filter), std::end(cam->m_type_filter), 1);
        select(w, cam, 1);
        cam->addRecord(segmentAt(cam, 6), nullptr);
        auto *move = w.findChild<QPushButton *>("btn_move");
        move->click();   // unchecks it
        QCOMPARE(cam->m_type_filter[1], uint8_t(applies ? 0 : 1));
        QCOMPARE(w.requeryCell(1), applies ? cam : PlayerDevicePtr());
        QCOMPARE(cam->getRecords(nullptr).isEmpty(), applies);   // queried again
        QCOMPARE(cam->m_type_filter[0], uint8_t(1));
        // the slots without a button still reach their filter entry
        w.onBtnAreaClicked(false);
        QCOMPARE(cam->m_type_filter[4], uint8_t(applies ? 0 : 1));
    }

    // Paging of the record-file search: only a parsed page (0) asks for the next one, and
    // never beyond the hundredth.
    void recordFilePaging_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("expected");
        QTest::newRow("parsed") << 0 << 0 << 1;
        QTest::newRow("parsed later page") << 0 << 41 << 42;
        QTest::newRow("no file element") << -2 << 3 << 3;
        QTest::newRow("error answer") << -1 << 3 << 3;
        QTest::newRow("hundredth page") << 0 << 99 << 99;
    }

    void recordFilePaging()
    {
        QFETCH(int, result);
        QFETCH(int, page);
        QFETCH(int, expected);
        RecordWnd w;
        PlayerDevicePtr cam = lanPlayer("CAM1", 0);
        cam->recordFileQuery().m_page = page;
        postLan(&w, cam->m_login_handle, 1021, 0, "<RESPONSE_PARAM />", result);
        QCOMPARE(cam->recordFileQuery().m_page, expected);
        // an unknown handle is dropped
        postLan(&w, 7599, 1021, 0, "<RESPONSE_PARAM />", 0);
        QCOMPARE(cam->recordFileQuery().m_page, expected);
    }

    void downloadSupport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caps");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("share");
        QTest::addColumn<bool>("supported");
        QTest::newRow("LAN camera") << 0 << "" << true << "" << false;
        QTest::newRow("LAN camera that downloads") << 0 << "iot_support_replay_down" << true << "" << true;
        QTest::newRow("LAN recorder channel") << 1 << "" << true << "" << true;
        QTest::newRow("shared cloud camera") << 2 << "iot_support_replay_down" << false << "001" << false;
        QTest::newRow("shared cloud camera may play") << 2 << "iot_support_replay_down" << false << "001,002" << true;
    }

    void downloadSupport()
    {
        QFETCH(int, kind);
        QFETCH(QString, caps);
        QFETCH(bool, owner);
        QFETCH(QString, share);
        QFETCH(bool, supported);
        RecordWnd w;
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_kind = kind;
        p->m_capability_text = caps;
        p->m_is_owner = owner;
        p->m_share_permission = share;
        if (kind == 1)
            p->m_parent = PlayerDevice::create();
        QCOMPARE(w.isDownloadSupported(p), supported);
        QVERIFY(!w.isDownloadSupported(nullptr));
    }

    // A calendar click re-queries the selected cell's device for the new day, or with
    // synchronous replay every cell that has a player; a cell chosen while full screen
    // changes nothing.
    void calendarClick()
    {
        RecordWnd w;
        w.show();
        auto *syn = w.findChild<QCheckBox *>("checkBox_syn");
        if (syn->isChecked())
            syn->click();
        PlayerDevicePtr cam1 = lanPlayer("CAM1", 0), cam2 = lanPlayer("CAM2", 0);
        select(w, cam2, 3);
        select(w, cam1, 0);
        const QDate day = QDate::currentDate().addDays(-2);
        w.calendar()->setSelectedDate(day);
        w.onCalendarClicked(day);
        QCOMPARE(cam1->m_day, day.toString("yyyyMMdd"));
        QCOMPARE(w.requeryCell(0), cam1);
        QVERIFY(!w.requeryCell(3));
        QCOMPARE(w.pendingQueryTimers(), 1);
        QVERIFY(cam2->m_day != day.toString("yyyyMMdd"));

        // switching synchronous replay on seeks every bound cell to the shared time, and a
        // time outside the cells' day queries that day: those queries run first
        syn->click();
        QTRY_COMPARE(w.pendingQueryTimers(), 0);
        const QDate other = day.addDays(-1);
        w.calendar()->setSelectedDate(other);
        w.onCalendarClicked(other);
        QCOMPARE(cam1->m_day, other.toString("yyyyMMdd"));
        QCOMPARE(cam2->m_day, other.toString("yyyyMMdd"));
        QCOMPARE(w.requeryCell(3), cam2);
        QCOMPARE(w.pendingQueryTimers(), 2);
        QTRY_COMPARE(w.pendingQueryTimers(), 0);
        syn->click();

        w.onBtnFullScreenClicked(true);
        emit w.videoWnd()->cell(3).gl->checked();
        QCOMPARE(w.currentCellIndex(), 0);
        QCOMPARE(w.currentDevice(), cam1);
    }

    void queryButtonWithoutDevice()
    {
        RecordWnd w;
        w.findChild<QPushButton *>("btn_query")->click();
        QCOMPARE(w.messageBox()->text(), QStringLiteral("Please select the device to operate"));
    }
};

VANTORA_TEST_MAIN(TstRecordWndQuery)
#include "tst_record_wnd_query.moc"
