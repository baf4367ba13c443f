// Replay control of the device playback window against devsim on loopback: a camera and
// a two-channel recorder play in the window's OpenGL cells; pause, steps, speeds, seeks,
// synchronous cells, render time-outs and the ends of segments and of the day. The
// positions are the recording times of the drawn frames.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "c_device_video_playback.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "simple_dev_tree_model.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "movira.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "play_management.h"
#include "player_device.h"
#include "qnvr_web_message_box.h"
#include "record_segments.h"
#include "record_wnd.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "video_widget.h"
#include "video_wnd.h"
#include "virtual_device.h"
#include "xvfb_screen.h"
#include "../video/audio_player.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QProcess>
#include <QStandardPaths>
#include <QLabel>
#include <QListWidget>
#include <QtTest>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <vector>

using vantora::test::TempProgramDir;
using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;
const char *kCamId = "SIMRPC100";
const char *kNvrId = "SIMRPN100";

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig cam;
    cam.name = "Replay Cam";
    cam.password = "pw7";
    cam.serial = kCamId;
    cam.model = "IPC-S2";
    cam.main = {kW, kH, 25, 300000, 1};
    cam.sub = {192, 108, 15, 100000, 1};
    c.devices << cam;
    DeviceConfig rec = cam;
    rec.name = "Replay Rec";
    rec.recorder = true;
    rec.channels = 2;
    rec.serial = kNvrId;
    rec.model = "NVR-S4";
    c.devices << rec;
    return c;
}

int64_t todayAt(int h, int m, int s = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m, s)).toMSecsSinceEpoch();
}

// devsim's plan of a recorded day, as the record query builds it.
QList<ArchiveRecordPtr> devsimPlan(const QString &devId)
{
    struct Span { int from, to; char type; };
    static const Span spans[] = {{0, 360, 'N'}, {360, 390, 'M'}, {420, 720, 'N'}, {720, 730, 'A'}, {730, 1440, 'N'}};
    QList<ArchiveRecordPtr> out;
    for (const Span &s : spans) {
        auto r = std::make_shared<ArchiveRecord>();
        r->m_startTime = todayAt(0, 0) + int64_t(s.from) * 60000;
        r->m_duration = int64_t(s.to - s.from) * 60000;
        r->m_rangeStart = r->m_startTime;
        r->m_rangeLength = r->m_duration;
        r->m_deviceId = devId.toStdString();
        r->m_recordType = std::string(1, s.type);
        r->m_color = RecordTypes::lookup(s.type).color;
        out << r;
    }
    return out;
}

void setDay(const PlayerDevicePtr &p, const QList<ArchiveRecordPtr> &records)
{
    p->m_day = QDate::currentDate().toString("yyyyMMdd");
    p->m_day_start = todayAt(0, 0);
    p->clearRecords(nullptr);
    for (const ArchiveRecordPtr &r : records)
        p->addRecord(r, nullptr);
}

int64_t pos(const PlayerDevicePtr &p) { return int64_t(p->currentPlayTime()); }

// Wall-clock rate of the play position over the given time.
double rateOver(const PlayerDevicePtr &p, int ms)
{
    const int64_t from = pos(p);
    QElapsedTimer t;
    t.start();
    QTest::qWait(ms);
    return double(pos(p) - from) / double(t.elapsed());
}

QList<VirtualDevice::PlaybackCall> controls(VirtualDevice *d, int code)
{
    QList<VirtualDevice::PlaybackCall> out;
    for (const auto &c : d->playbackLog())
        if (c.code == code)
            out << c;
    return out;
}

} // namespace

class TstRecordWndReplay : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    RecordWnd *m_wnd = nullptr;
    PlayerDevicePtr m_cam, m_nvr, m_ch1, m_ch2;

    QPushButton *button(const char *name) const { return m_wnd->findChild<QPushButton *>(QLatin1String(name)); }

    DKV_DEV_INFO *addRecord(uint32_t kind, const QString &key, const char *devKey, const char *devId, int channel,
                            int channels = 0)
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        copyText(d->szDevKey, devKey);
        copyText(d->szDevId, devId);
        copyText(d->szDevName, devId);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = channels;
        d->iOnlineState = 1;
        if (m_client->getDevInfoManager()->addDevInfo(key, d.get()) != 0)
            return nullptr;
        m_records.push_back(std::move(d));
        return m_records.back().get();
    }

    PlayerDevicePtr lanPlayer(int kind, const QString &id, quint16 port)
    {
        auto d = PlayerDevice::create();
        d->m_dev_id = id;
        d->m_kind = kind;
        d->m_online = 1;
        qstrncpy(d->m_login_addr, "127.0.0.1", sizeof d->m_login_addr);
        d->m_dev_port = port;
        qstrncpy(d->m_login_user_text, "admin", sizeof d->m_login_user_text);
        qstrncpy(d->m_login_password_text, "pw7", sizeof d->m_login_password_text);
        return d;
    }

    // A playing start of the player's plan in a cell, selected or not.
    bool play(const PlayerDevicePtr &p, int cell, int64_t at, bool select = true)
    {
        if (select)
            m_wnd->selectCell(cell, p);
        const int i = p->findRecordIndex(at);
        if (i < 0)
            return false;
        m_wnd->startReplay(cell, p->getRecord(i), at);
        return p->m_play_status == 0 && waitFor([&] { return p->m_frame_shown && pos(p) >= at - 1000; }, 10000);
    }

    VirtualDevice *camSim() const { return m_sim.device(0); }
    VirtualDevice *nvrSim() const { return m_sim.device(1); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        appRootDir = vantora::test::builtSkinDir();
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        renderMode = 0;
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QVERIFY2(m_sim.start(simConfig(), &why), qPrintable(why));
        Global::instance()->setDatabasePath(m_dir.filePath("Vantora.db"));
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        QVERIFY(addRecord(0, "cam", "cam", kCamId, 0));
        QVERIFY(addRecord(1, "nvr", "nvr", kNvrId, 0, 2));
        QVERIFY(addRecord(1, "nvr-CH-1", "nvr", kNvrId, 1));
        QVERIFY(addRecord(1, "nvr-CH-2", "nvr", kNvrId, 2));

        // as the program: a native window (a cell's picture) makes no native siblings
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        m_wnd = new RecordWnd;
        m_wnd->resize(1280, 900);
        m_wnd->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wnd));
        for (int i = 0; i < 4; ++i) {
            VideoWidget *cell = m_wnd->videoWnd()->cell(i).gl;
            QVERIFY(cell);
            QVERIFY(waitFor([&] { return cell->isValid(); }));
        }
        auto facade = DevkoraImpl::instance();
        m_cam = lanPlayer(0, kCamId, m_sim.port(0));
        QVERIFY(facade->login(m_cam) > 0);
        m_nvr = lanPlayer(1, kNvrId, m_sim.port(1));
        QVERIFY(facade->login(m_nvr) > 0);
        for (int ch = 0; ch < 2; ++ch) {
            auto c = PlayerDevice::create();
            c->m_dev_id = makeChannelKey(kNvrId, ch);
            c->m_kind = 1;
            c->m_channel_index = ch;
            c->m_online = 1;
            m_nvr->addChannelDevice(c);
        }
        m_ch1 = m_nvr->getChannelDevice(0);
        m_ch2 = m_nvr->getChannelDevice(1);
        Global::instance()->addRecordWndDevice(m_cam, false);
        Global::instance()->addRecordWndDevice(m_nvr, false);
        Global::instance()->registerChannelDevices(m_nvr);
        QVERIFY(Global::instance()->findRecordWndDevice(m_ch2->m_dev_id) == m_ch2);
    }

    void init()
    {
        m_wnd->slotSynchronousCheckBoxClicked(false);
        m_wnd->stopAllReplay();
        m_wnd->setTickSource(nullptr);
        for (const PlayerDevicePtr &p : {m_cam, m_ch1, m_ch2})
            setDay(p, devsimPlan(p->m_dev_id));
        m_wnd->messageBox()->setText(QString());
        camSim()->clearPlaybackLog();
        nvrSim()->clearPlaybackLog();
    }

    void cleanupTestCase()
    {
        if (m_wnd)
            m_wnd->stopAllReplay();
        delete m_wnd;
        for (const PlayerDevicePtr &p : {m_cam, m_nvr})
            if (p)
                Global::instance()->removeRecordWndDevice(p);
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

    // A start before its segment begins at the segment; the controls of a playing cell.
    void startAndButtons()
    {
        m_wnd->selectCell(0, m_cam);
        m_wnd->startReplay(0, m_cam->getRecord(2), todayAt(6, 45));
        QCOMPARE(m_cam->m_play_status.load(), 0);
        QCOMPARE(QString::fromStdString(m_cam->m_start_time), QDate::currentDate().toString("yyyyMMdd") + "070000");
        QCOMPARE(m_wnd->cellPlayer(0), m_cam);
        QVERIFY(waitFor([&] { return m_cam->m_frame_shown.load(); }, 10000));
        QVERIFY2(qAbs(pos(m_cam) - todayAt(7, 0)) <= 1000, qPrintable(QString::number(pos(m_cam) - todayAt(7, 0))));
        QTRY_VERIFY(button("btn_play")->isChecked());
        QVERIFY(button("btn_stop")->isEnabled());
        QVERIFY(button("btn_capture")->isEnabled());
        QVERIFY(button("btn_manual_record")->isEnabled());
        QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Pause"));
        // the time line follows the position
        m_wnd->timeLine()->setRecords(m_cam->getRecords(nullptr));
        QTRY_VERIFY(qAbs(m_wnd->timeLine()->currentTime() - pos(m_cam)) < 2000);
        m_wnd->onBtnStopClicked(false);
        QCOMPARE(m_cam->m_play_status.load(), 7);
        QVERIFY(!m_wnd->cellPlayer(0));
        QVERIFY(!button("btn_stop")->isEnabled());
        QVERIFY(!button("btn_play")->isChecked());
    }

    // Pause holds the position, play resumes it; each step shows one frame.
    void pauseResumeAndStep()
    {
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        QTest::qWait(500);
        m_wnd->onBtnPlayClicked(false);
        QCOMPARE(m_cam->m_play_status.load(), 1);
        QVERIFY(!button("btn_play")->isChecked());
        QTest::qWait(400);   // frames already under way
        const int64_t held = pos(m_cam);
        QTest::qWait(1000);
        QCOMPARE(pos(m_cam), held);
        m_wnd->onBtnPlayClicked(true);
        QCOMPARE(m_cam->m_play_status.load(), 0);
        QVERIFY(waitFor([&] { return pos(m_cam) > held + 500; }, 5000));

        m_wnd->onBtnFrameSkipClicked(false);   // the device holds after one frame
        QTest::qWait(600);
        for (int step = 0; step < 3; ++step) {
            const int64_t before = pos(m_cam);
            m_wnd->onBtnFrameSkipClicked(false);
            QVERIFY(waitFor([&] { return pos(m_cam) != before; }, 5000));
            QTest::qWait(300);
            QCOMPARE(pos(m_cam) - before, int64_t(40));   // one frame at 25 fps
        }
        QCOMPARE(controls(camSim(), DVK_PLAY_SINGLE_FRAME).size(), 4);
        m_wnd->onBtnPlayClicked(true);
        QVERIFY(waitFor([&] { return pos(m_cam) > held + 3000; }, 8000));
    }

    // Only what changes is drawn (under GL each repaint composes the whole window): with
    // nothing playing and paused neither the cells nor the time line repaint; playing, the
    // cell repaints for each of the 25 pictures a second and the time line when its marker
    // moves (every 2 s).
    void drawsOnlyWhatChanges()
    {
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } cellPaints, linePaints, glPaints;
        VideoWidget *cell = m_wnd->videoWnd()->cell(0).gl;
        // where GL draws in software the cell presents on its raster child, and the GL cell
        // itself is never painted for a picture
        const bool software = cell->softwarePresentation();
        QWidget *surface = cell->findChild<QWidget *>(QStringLiteral("paneSurface"));
        QCOMPARE(surface != nullptr, software);
        cell->installEventFilter(&cellPaints);
        if (surface)
            surface->installEventFilter(&cellPaints);
        m_wnd->timeLine()->installEventFilter(&linePaints);
        const auto removeFilters = qScopeGuard([&] {
            cell->removeEventFilter(&cellPaints);
            if (surface)
                surface->removeEventFilter(&cellPaints);
            m_wnd->timeLine()->removeEventFilter(&linePaints);
        });
        quint64 drawnFrom = 0;
        auto paintsOver = [&](int ms) {
            QTest::qWait(300);   // what the last change asked for
            cellPaints.count = linePaints.count = 0;
            drawnFrom = cell->drawnPictures();
            QTest::qWait(ms);
            return QPair<int, int>(cellPaints.count + int(cell->drawnPictures() - drawnFrom), linePaints.count);
        };
        QCOMPARE(paintsOver(600), (QPair<int, int>(0, 0)));   // nothing playing

        m_wnd->timeLine()->setRecords(m_cam->getRecords(nullptr));
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        QTest::qWait(300);
        cellPaints.count = linePaints.count = 0;
        drawnFrom = cell->drawnPictures();
        cell->installEventFilter(&glPaints);
        QTest::qWait(2600);
        cell->removeEventFilter(&glPaints);
        const int drawn = int(cell->drawnPictures() - drawnFrom), line = linePaints.count;
        const QString counts = QString("%1 pictures drawn, %2 time line paints").arg(drawn).arg(line);
        // 65 pictures; a paint on a loaded machine may take two
        QVERIFY2(drawn >= 52, qPrintable(counts));
        if (software)
            QCOMPARE(glPaints.count, 0);
        // the marker moves every 2 s, and a records answer may repaint it too (a repaint
        // for each tick were 65)
        QVERIFY2(line >= 1 && line <= 6, qPrintable(counts));

        m_wnd->onBtnPlayClicked(false);   // pause
        QCOMPARE(m_cam->m_play_status.load(), 1);
        QTest::qWait(TimeLine::kHoldMs);   // frames under way, the marker's last move
        QCOMPARE(paintsOver(600), (QPair<int, int>(0, 0)));
    }

    // 2X doubles the rate; 4X plays key frames only; a pause at 4X returns to 1X first;
    // 1/2X is paced here (the device gets 0), disables recording and stops one.
    void speeds()
    {
        QVERIFY(play(m_cam, 0, todayAt(2, 0)));
        QTest::qWait(800);
        const double normal = rateOver(m_cam, 2500);
        QVERIFY2(normal > 0.8 && normal < 1.2, qPrintable(QString::number(normal)));

        m_wnd->slotMultipleItemClicked("2X", 2);
        QCOMPARE(m_wnd->speedButton()->text(), QStringLiteral("2X"));
        // the cell shows its speed in its message label
        const QList<QLabel *> labels = m_wnd->videoWnd()->cell(0).gl->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->isVisible() && l->text() == QStringLiteral("2X"); }));
        QCOMPARE(m_cam->m_frame_mode, 0);
        QTest::qWait(800);
        const double twice = rateOver(m_cam, 2500);
        QVERIFY2(twice > 1.6 && twice < 2.4, qPrintable(QString::number(twice)));
        QCOMPARE(controls(camSim(), DVK_PLAY_SPEED).last().value, 2);

        m_wnd->slotMultipleItemClicked("4X", 4);
        QCOMPARE(m_cam->m_frame_mode, 1);
        QTest::qWait(1000);
        // every drawn frame is a key frame: one a second of recording time
        std::vector<int64_t> seen;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2500) {
            const int64_t p = pos(m_cam);
            if (seen.empty() || seen.back() != p)
                seen.push_back(p);
            QTest::qWait(5);
        }
        // a busy machine may still draw a frame or two decoded before the switch: only those
        // may stand off the key frames' grid, and only at the start
        const int64_t grid = seen.back();
        size_t first = 0;
        while (first < seen.size() && (seen[first] - grid) % 1000 != 0)
            ++first;
        QVERIFY2(first <= 2, qPrintable(QString::number(first)));
        QVERIFY2(seen.size() - first >= 5, qPrintable(QString::number(seen.size() - first)));
        for (size_t i = first; i < seen.size(); ++i)
            QVERIFY2((seen[i] - grid) % 1000 == 0, qPrintable(QString::number(seen[i] - grid)));

        camSim()->clearPlaybackLog();
        m_wnd->onBtnPlayClicked(false);
        QCOMPARE(m_cam->m_speed.load(), 0);
        QCOMPARE(m_wnd->speedButton()->text(), QStringLiteral("1X"));
        QCOMPARE(m_cam->m_play_status.load(), 1);
        QTRY_VERIFY(camSim()->playbackLog().size() >= 2);
        const auto log = camSim()->playbackLog();
        QCOMPARE(log.at(0).code, int(DVK_PLAY_SPEED));
        QCOMPARE(log.at(0).value, 0);
        QCOMPARE(log.at(1).code, int(DVK_PLAY_PAUSE));

        m_wnd->onBtnPlayClicked(true);
        m_cam->m_manual_recording = true;   // a recording of the cell runs
        camSim()->clearPlaybackLog();
        m_wnd->slotMultipleItemClicked("1/2X", -2);
        QCOMPARE(m_cam->m_speed.load(), -2);
        QVERIFY(!m_cam->m_manual_recording);
        QTRY_VERIFY(!controls(camSim(), DVK_PLAY_SPEED).isEmpty());
        QCOMPARE(controls(camSim(), DVK_PLAY_SPEED).last().value, 0);
        QVERIFY(!button("btn_manual_record")->isEnabled());
        QCOMPARE(button("btn_manual_record")->toolTip(), QStringLiteral("Slow playback does not support recording"));
        QTest::qWait(1500);
        const double half = rateOver(m_cam, 3000);
        QVERIFY2(half > 0.3 && half < 0.7, qPrintable(QString::number(half)));
    }

    // The speed list opened over a playing cell that is not the selected one: a click on
    // "2X" through the X server sets the selected cell's speed and selects no other cell,
    // also where the cells present their pictures on native windows.
    void speedListOverPlayingCell()
    {
        if (qgetenv("VANTORA_TEST_DISPLAY").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("wants a real X server and xdotool");
        const QString display = qEnvironmentVariable("DISPLAY");
        auto xClick = [&display](const QPoint &p) { return xvfb_screen::click(display, p); };
        MultipleListWidget *list = m_wnd->speedList();
        QPushButton *speed = m_wnd->speedButton();
        QVERIFY(play(m_cam, 0, todayAt(2, 0)));   // the button takes presses only with a player
        QVERIFY(xClick(speed->mapToGlobal(speed->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 3000);
        QListWidgetItem *item = list->findItems(QStringLiteral("2X"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        QTest::qWait(100);   // shown again above the cells
        const QPoint twoX = list->viewport()->mapToGlobal(list->visualItemRect(item).center());
        list->hide();
        m_wnd->stopAllReplay();
        setDay(m_cam, devsimPlan(m_cam->m_dev_id));
        int under = -1;
        for (int i = 0; i < 4; ++i) {
            QWidget *c = m_wnd->videoWnd()->cellWidget(i);
            if (QRect(c->mapToGlobal(QPoint(0, 0)), c->size()).contains(twoX))
                under = i;
        }
        QVERIFY2(under >= 0, "the list opens over a cell");
        const int other = under == 0 ? 1 : 0;
        QVERIFY(play(m_cam, under, todayAt(2, 0), false));
        QVERIFY(play(m_ch1, other, todayAt(4, 0)));
        QCOMPARE(m_wnd->currentCellIndex(), other);
        QTRY_VERIFY_WITH_TIMEOUT(speed->isEnabled(), 3000);
        QTest::qWait(qApp->doubleClickInterval() + 100);   // a second press soon after is a double click

        QVERIFY(xClick(speed->mapToGlobal(speed->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 3000);
        QTest::qWait(200);
        QVERIFY(xClick(twoX));
        QTRY_COMPARE_WITH_TIMEOUT(m_ch1->m_speed.load(), 2, 3000);
        QCOMPARE(speed->text(), QStringLiteral("2X"));
        QCOMPARE(m_wnd->currentCellIndex(), other);
        QCOMPARE(m_cam->m_speed.load(), 0);
        QCOMPARE(m_cam->m_play_status.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 1000);
    }

    // A cloud device goes no faster than 16X; its list offers no 32X.
    void cloudSpeedCap()
    {
        addRecord(2, "CLOUDRP1", "CLOUDRP1", "CLOUDRP1", 0);
        auto cloud = PlayerDevice::create();
        cloud->m_dev_id = "CLOUDRP1";
        cloud->m_kind = 2;
        cloud->m_online = 1;
        m_wnd->applySpeed(cloud, 32);
        QCOMPARE(cloud->m_speed.load(), 16);
        QCOMPARE(RecordWnd::speedLabel(cloud->m_speed), QStringLiteral("16X"));
        m_wnd->selectCell(1, cloud);
        m_wnd->updateSpeedButton();
        QCOMPARE(m_wnd->speedButton()->text(), QStringLiteral("16X"));
        QStringList offered;
        for (int i = 0; i < m_wnd->speedList()->count(); ++i)
            offered << m_wnd->speedList()->item(i)->text();
        QVERIFY(offered.contains("16X"));
        QVERIFY(!offered.contains("32X"));
        QCOMPARE(RecordWnd::speedLabel(-8), QStringLiteral("1/8X"));
        QCOMPARE(RecordWnd::speedLabel(0), QStringLiteral("1X"));
        m_wnd->selectCell(0, PlayerDevicePtr());
    }

    // A time-line click lands near its target; a gap moves to the next segment; after the
    // last segment the player stops.
    void seeks()
    {
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        TimeLine *line = m_wnd->timeLine();
        line->setRecords(m_cam->getRecords(nullptr));
        line->resize(1200, line->height());
        const int64_t aim = todayAt(3, 0);
        const int x = line->timeToX(aim);
        const int64_t target = line->xToTime(x);
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_cam) - target) <= 2000, 10000);
        QTest::qWait(300);
        QTRY_COMPARE(m_cam->m_seek_tick, int64_t(0));   // arrived
        QCOMPARE(m_cam->currentRecordIndex(), 0);

        m_wnd->onTimeLineRecordSelected(ArchiveRecordPtr(), -1, todayAt(6, 45));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_cam) - todayAt(7, 0)) <= 2000, 10000);
        QCOMPARE(m_cam->currentRecordIndex(), 2);

        // a day whose recordings end at noon
        QList<ArchiveRecordPtr> morning = devsimPlan(m_cam->m_dev_id).mid(0, 3);
        setDay(m_cam, morning);
        m_wnd->onTimeLineRecordSelected(ArchiveRecordPtr(), -1, todayAt(15, 0));
        QCOMPARE(m_cam->m_play_status.load(), 7);
        QVERIFY(!m_wnd->cellPlayer(0));
        QVERIFY(!m_cam->m_replay_active);
    }

    void pendingSeekTable_data()
    {
        QTest::addColumn<int64_t>("tick");      // 0 none, else ms before now
        QTest::addColumn<int64_t>("tries");
        QTest::addColumn<int64_t>("off");       // target minus position
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int64_t>("tickAfter");   // -1: now, else the tick itself
        QTest::addColumn<int64_t>("triesAfter");
        QTest::addColumn<int64_t>("offAfter");
        const int64_t far = 60000;
        QTest::newRow("none") << int64_t(0) << int64_t(0) << far << 0 << false << int64_t(0) << int64_t(0) << far;
        QTest::newRow("arrived") << int64_t(9000) << int64_t(2) << int64_t(5000) << 0 << false << int64_t(0) << int64_t(0) << int64_t(5000);
        QTest::newRow("arrived behind") << int64_t(9000) << int64_t(1) << int64_t(-4000) << 0 << false << int64_t(0) << int64_t(0) << int64_t(-4000);
        QTest::newRow("waiting") << int64_t(5000) << int64_t(1) << int64_t(5001) << 0 << true << int64_t(5000) << int64_t(1) << int64_t(5001);
        QTest::newRow("re-issued 1X") << int64_t(6000) << int64_t(1) << far << 0 << true << int64_t(-1) << int64_t(2) << far + 6000;
        QTest::newRow("re-issued 4X") << int64_t(6000) << int64_t(1) << far << 4 << true << int64_t(-1) << int64_t(2) << far + 24000;
        QTest::newRow("re-issued 1/2X") << int64_t(6000) << int64_t(2) << far << -2 << true << int64_t(-1) << int64_t(3) << far + 3000;
        QTest::newRow("last issue") << int64_t(7000) << int64_t(3) << far << 0 << true << int64_t(-1) << int64_t(4) << far + 7000;
        QTest::newRow("given up") << int64_t(7000) << int64_t(4) << far << 0 << false << int64_t(0) << int64_t(0) << far;
    }

    // The seek check under a clock the test moves.
    void pendingSeekTable()
    {
        QFETCH(int64_t, tick);
        QFETCH(int64_t, tries);
        QFETCH(int64_t, off);
        QFETCH(int, speed);
        QFETCH(bool, pending);
        QFETCH(int64_t, tickAfter);
        QFETCH(int64_t, triesAfter);
        QFETCH(int64_t, offAfter);
        int64_t now = 1000000;
        m_wnd->setTickSource([&now] { return now; });
        auto p = PlayerDevice::create();
        p->m_dev_id = "SEEKTABLE";
        const int64_t at = todayAt(2, 0);
        p->setCurrentPlayTime(double(at));
        p->m_speed = speed;
        p->m_seek_tick = tick ? now - tick : 0;
        p->m_seek_tries = tries;
        p->m_seek_target = at + off;
        QCOMPARE(m_wnd->checkPendingSeek(p), pending);
        QCOMPARE(p->m_seek_tick, tickAfter < 0 ? now : (tickAfter ? now - tickAfter : 0));
        QCOMPARE(p->m_seek_tries, triesAfter);
        QCOMPARE(p->m_seek_target - at, offAfter);
    }

    // A seek that never arrives is issued four times in all, then given up.
    void pendingSeekGivesUp()
    {
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        int64_t now = 5000000;
        m_wnd->setTickSource([&now] { return now; });
        m_wnd->onTimeLineRecordSelected(ArchiveRecordPtr(), -1, todayAt(4, 0));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_cam) - todayAt(4, 0)) <= 2000, 10000);
        QTRY_COMPARE(m_cam->m_seek_tick, int64_t(0));
        // a seek at 10:00 checked before any frame of it can arrive
        m_cam->m_seek_tick = now;
        m_cam->m_seek_tries = 1;
        m_cam->m_seek_target = todayAt(10, 0);
        camSim()->clearPlaybackLog();
        int issued = 0;
        for (int round = 0; round < 6; ++round) {
            now += 5001;
            if (!m_wnd->checkPendingSeek(m_cam))
                break;
            ++issued;
        }
        QCOMPARE(issued, 3);   // three repeats after the first
        QCOMPARE(m_cam->m_seek_tick, int64_t(0));
        QCOMPARE(m_cam->m_seek_tries, int64_t(0));
        QTRY_COMPARE(controls(camSim(), DVK_PLAY_SEEK).size(), 3);
        // each repeat moved on by the time that passed
        QCOMPARE(m_cam->m_seek_target, todayAt(10, 0) + 3 * 5001);
    }

    // On: both cells take the selected cell's speed and time; a click puts both near it.
    void synchronousMode()
    {
        QVERIFY(play(m_ch1, 1, todayAt(4, 0), false));
        QVERIFY(play(m_cam, 0, todayAt(2, 0)));
        m_wnd->slotMultipleItemClicked("2X", 2);
        QCOMPARE(m_ch1->m_speed.load(), 0);   // outside synchronous mode the selected cell only
        QTest::qWait(500);
        m_wnd->slotSynchronousCheckBoxClicked(true);
        QVERIFY(m_wnd->isSyncReplay());
        TPlaySettings play{};
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        QCOMPARE(int(play.synchronousReplay), 1);
        QCOMPARE(m_ch1->m_speed.load(), 2);
        QCOMPARE(m_cam->m_speed.load(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_ch1) - pos(m_cam)) <= 2000, 10000);

        m_wnd->slotMultipleItemClicked("1X", 0);
        QCOMPARE(m_ch1->m_speed.load(), 0);
        const int64_t target = todayAt(5, 0);
        m_wnd->onTimeLineRecordSelected(m_cam->getRecord(0), 0, target);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_ch1) - target) <= 1500 && qAbs(pos(m_cam) - target) <= 1500, 10000);
        QVERIFY2(qAbs(pos(m_ch1) - pos(m_cam)) <= 1000, qPrintable(QString::number(pos(m_ch1) - pos(m_cam))));

        // stop in synchronous mode ends both
        m_wnd->onBtnStopClicked(false);
        QCOMPARE(m_ch1->m_play_status.load(), 7);
        QCOMPARE(m_cam->m_play_status.load(), 7);
        m_wnd->slotSynchronousCheckBoxClicked(false);
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        QCOMPARE(int(play.synchronousReplay), 0);
    }

    // A render time-out mid-segment restarts where the cell was; near the end of the last
    // segment it stops the cell instead.
    void renderTimeout()
    {
        QVERIFY(play(m_cam, 0, todayAt(2, 30)));
        QTest::qWait(2000);
        VideoWidget *cell = m_wnd->videoWnd()->cell(0).gl;
        const int64_t reached = pos(m_cam);
        QElapsedTimer t;
        t.start();
        emit cell->renderTimeout(0);
        QCOMPARE(m_cam->m_play_status.load(), 7);   // stopped first
        QTRY_COMPARE_WITH_TIMEOUT(m_cam->m_play_status.load(), 0, 5000);
        QVERIFY2(t.elapsed() >= 290, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_wnd->cellPlayer(0), m_cam);
        const int64_t restart = QDateTime::fromString(QString::fromStdString(m_cam->m_start_time), "yyyyMMddHHmmss")
                                    .toMSecsSinceEpoch();
        QVERIFY2(qAbs(restart - reached) <= 2000, qPrintable(QString::number(restart - reached)));
        QVERIFY(waitFor([&] { return m_cam->m_frame_shown && qAbs(pos(m_cam) - reached) <= 3000; }, 10000));

        // the last segment ends four seconds after the start
        m_wnd->stopAllReplay();
        auto last = std::make_shared<ArchiveRecord>(*devsimPlan(m_cam->m_dev_id).at(0));
        last->m_startTime = todayAt(2, 40);
        last->m_duration = 4000;
        setDay(m_cam, {last});
        QVERIFY(play(m_cam, 0, todayAt(2, 40)));
        QVERIFY(waitFor([&] { return pos(m_cam) >= todayAt(2, 40, 2); }, 8000));
        emit cell->renderTimeout(0);
        QCOMPARE(m_cam->m_play_status.load(), 7);
        QTest::qWait(800);
        QCOMPARE(m_cam->m_play_status.load(), 7);
        QVERIFY(!m_wnd->cellPlayer(0));
    }

    // The end of one segment's stream starts the next after the wait; without a next
    // one the cell pauses.
    void playFinished()
    {
        QVERIFY(play(m_cam, 0, todayAt(5, 59, 50)));
        auto *e = new QDevkoraEvent(DEVT_PLAY_STATUS);
        e->word0 = 3;
        e->extras.insert("devId", QString(kCamId));
        QCoreApplication::postEvent(m_wnd, e);
        QTRY_COMPARE(m_cam->m_play_status.load(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(m_cam->m_play_status.load(), 0, 3000);
        QCOMPARE(m_cam->currentRecordIndex(), 1);
        QCOMPARE(QString::fromStdString(m_cam->m_start_time), QDate::currentDate().toString("yyyyMMdd") + "060000");
        QVERIFY(waitFor([&] { return m_cam->m_frame_shown && pos(m_cam) >= todayAt(6, 0); }, 10000));

        m_cam->setCurrentRecord(4);
        m_wnd->onPlayFinished(kCamId);
        QCOMPARE(m_cam->m_play_status.load(), 1);
        QVERIFY(!button("btn_play")->isChecked());
        QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Play"));
    }

    // The end of the day shows its message and leaves the player in its cell, stopped at
    // "Play" with its segments; a click on a segment and then play start it again. The end
    // comes as devsim's answer (a recorder answers for its channel with its own login) or
    // from the time line, whose last segment ends before the device's recordings do.
    void endOfDay_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("lastEndMinute");
        QTest::newRow("camera") << 0 << 1440;
        QTest::newRow("recorder channel") << 1 << 1440;
        QTest::newRow("recorder channel, time line's end") << 1 << 1439;
    }
    void endOfDay()
    {
        QFETCH(int, which);
        QFETCH(int, lastEndMinute);
        const PlayerDevicePtr p = which == 0 ? m_cam : m_ch1;
        QList<ArchiveRecordPtr> plan = devsimPlan(p->m_dev_id);
        plan.last()->m_duration = (int64_t(lastEndMinute) - 730) * 60000;
        plan.last()->m_rangeLength = plan.last()->m_duration;
        setDay(p, plan);
        const int64_t end = plan.last()->m_startTime + plan.last()->m_duration;
        const QString ended = QStringLiteral("The playback data has ended and the video has been broadcast to the "
                                             "last time / latest time of the video on that day");
        VideoWidget *cell = m_wnd->videoWnd()->cell(0).gl;
        QVERIFY(cell);
        auto reachesTheEnd = [&] {
            m_wnd->slotMultipleItemClicked("4X", 4);
            return waitFor([&] { return m_wnd->messageBox()->text() == ended; }, 20000);
        };
        auto playedOut = [&] {
            QTest::qWait(500);   // what the device still sends after the end changes nothing
            QCOMPARE(p->m_play_status.load(), 1);
            QCOMPARE(m_wnd->cellPlayer(0), p);
            QVERIFY(!cell->isPlaying());
            QVERIFY(button("btn_play")->isEnabled());
            QVERIFY(!button("btn_play")->isChecked());
            QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Play"));
            QCOMPARE(int(m_wnd->timeLine()->records().size()), plan.size());
        };
        m_wnd->timeLine()->setDate(todayAt(0, 0));
        m_wnd->timeLine()->setRecords(plan);   // the day's segments as the page lists them
        QVERIFY(play(p, 0, end - 10000));
        QVERIFY(reachesTheEnd());
        playedOut();
        if (QTest::currentTestFailed())
            return;

        // a click on the segment (the time line's selection) plays from the clicked time
        m_wnd->messageBox()->setText(QString());
        m_wnd->onTimeLineRecordSelected(p->getRecord(4), 4, end - 20000);
        QCOMPARE(p->m_play_status.load(), 0);
        QCOMPARE(QString::fromStdString(p->m_start_time), QDateTime::fromMSecsSinceEpoch(end - 20000).toString("yyyyMMddHHmmss"));
        QVERIFY(waitFor([&] { return p->m_frame_shown && pos(p) >= end - 20000; }, 10000));
        QVERIFY(cell->isPlaying());
        QTRY_VERIFY(button("btn_play")->isChecked());
        QVERIFY(reachesTheEnd());
        playedOut();
        if (QTest::currentTestFailed())
            return;

        // play starts the day's last segment again from its start
        button("btn_play")->click();
        QCOMPARE(p->m_play_status.load(), 0);
        QCOMPARE(QString::fromStdString(p->m_start_time), QDate::currentDate().toString("yyyyMMdd") + "121000");
        QVERIFY(waitFor([&] { return p->m_frame_shown && pos(p) >= todayAt(12, 10) && pos(p) < todayAt(12, 11); }, 10000));
        QVERIFY(cell->isPlaying());
        QTRY_VERIFY(button("btn_play")->isChecked());
    }

    void playButtons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("replayActive");
        QTest::addColumn<bool>("playEnabled");
        QTest::addColumn<bool>("playChecked");
        QTest::addColumn<bool>("stopEnabled");
        QTest::addColumn<bool>("captureEnabled");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<QString>("recordTip");
        QTest::newRow("never started") << -1 << 0 << false << false << false << false << false << false << "Record";
        QTest::newRow("stopped, cell in use") << 7 << 0 << true << false << false << true << false << false << "Record";
        QTest::newRow("playing") << 0 << 0 << true << true << true << true << true << true << "Record";
        QTest::newRow("fast") << 0 << 8 << true << true << true << true << true << true << "Record";
        QTest::newRow("slow") << 0 << -4 << true << true << true << true << true << false
                              << "Slow playback does not support recording";
        QTest::newRow("paused") << 1 << 0 << true << true << false << true << false << false << "Record";
    }

    void playButtons()
    {
        QFETCH(int, status);
        QFETCH(int, speed);
        QFETCH(bool, replayActive);
        auto p = PlayerDevice::create();
        p->m_dev_id = "BUTTONS";
        p->m_play_status = status;
        p->m_speed = speed;
        p->m_replay_active = replayActive;
        m_wnd->selectCell(2, p);
        m_wnd->onUpdatePlayButtons();
        QTEST(button("btn_play")->isEnabled(), "playEnabled");
        QTEST(button("btn_play")->isChecked(), "playChecked");
        QCOMPARE(button("btn_play")->toolTip(), status == 0 ? QStringLiteral("Pause") : QStringLiteral("Play"));
        QCOMPARE(button("btn_frame_skip")->isEnabled(), status == 0 || status == 1);
        QTEST(button("btn_stop")->isEnabled(), "stopEnabled");
        QTEST(button("btn_capture")->isEnabled(), "captureEnabled");
        QTEST(m_wnd->speedButton()->isEnabled(), "captureEnabled");
        QTEST(button("btn_manual_record")->isEnabled(), "recordEnabled");
        QTEST(button("btn_manual_record")->toolTip(), "recordTip");
        m_wnd->selectCell(0, PlayerDevicePtr());
    }

    void volume()
    {
        auto *slider = m_wnd->findChild<QSlider *>("sld_volume");
        QPushButton *b = button("btn_volume");
        b->setEnabled(true);
        b->click();   // checked: muted
        QVERIFY(b->isChecked());
        QVERIFY(!AudioPlayer::instance()->isVolumeEnabled());
        QCOMPARE(slider->value(), 0);
        b->click();
        QVERIFY(AudioPlayer::instance()->isVolumeEnabled());
        QCOMPARE(slider->value(), 100);
        QVERIFY(!b->isChecked());
        slider->setValue(0);
        QVERIFY(b->isChecked());
        slider->setValue(40);
        QVERIFY(!b->isChecked());
        m_wnd->onVolumeEnable(false);
        QVERIFY(b->isChecked());
        m_wnd->onVolumeEnable(true);
        QVERIFY(!b->isChecked());
    }

    // A cloud recorder that cannot stop one remote playback channel alone stops all of
    // them; with "RemotePbStopCtrl" only the one stops.
    void cloudRecorderStop_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<bool>("othersStop");
        QTest::newRow("without RemotePbStopCtrl") << "replay_support" << true;
        QTest::newRow("with RemotePbStopCtrl") << "replay_support,RemotePbStopCtrl" << false;
    }

    void cloudRecorderStop()
    {
        QFETCH(QString, caps);
        QFETCH(bool, othersStop);
        static int n = 0;
        const QByteArray id = "CLOUDNVR" + QByteArray::number(++n);
        addRecord(3, id, id.constData(), id.constData(), 0, 3);
        auto nvr = PlayerDevice::create();
        nvr->m_dev_id = id;
        nvr->m_kind = 3;
        nvr->m_capability_text = caps;
        std::vector<PlayerDevicePtr> ch;
        for (int i = 0; i < 3; ++i) {
            addRecord(3, makeChannelKey(id, i), id.constData(), id.constData(), i + 1);
            auto c = PlayerDevice::create();
            c->m_dev_id = makeChannelKey(id, i);
            c->m_kind = 3;
            c->m_channel_index = i;
            nvr->addChannelDevice(c);
            c->m_replay_active = 1;
            c->m_play_status = 0;
            m_wnd->bindCellPlayer(c, i);
            ch.push_back(c);
        }
        m_wnd->selectCell(0, ch[0]);
        m_wnd->onBtnStopClicked(false);
        QCOMPARE(ch[0]->m_play_status.load(), 7);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(ch[size_t(i)]->m_play_status.load() == 7, othersStop);
            QCOMPARE(bool(m_wnd->cellPlayer(i)), !othersStop);
        }
        m_wnd->selectCell(0, PlayerDevicePtr());
    }

    // Play is refused while the same device downloads; a blocked device keeps its cell;
    // a removed one leaves it.
    void refusalsOfflineRemoved()
    {
        PlayerDevicePtr task = PlayerDevice::create();
        task->m_dev_id = kCamId;
        m_wnd->m_downloadTask = task;
        m_wnd->selectCell(0, m_cam);
        m_wnd->startReplay(0, m_cam->getRecord(0), todayAt(1, 0));
        QCOMPARE(m_wnd->messageBox()->text(), QStringLiteral("Video is downloading, please stop downloading video first."));
        QVERIFY(!m_wnd->cellPlayer(0));
        QVERIFY(!m_cam->m_replay_active);
        m_wnd->onBtnEndDownoadClicked(true);

        // next and previous are for LAN cameras only
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        m_wnd->timeLine()->setRecords(m_cam->getRecords(nullptr));
        m_wnd->onBtnNextClicked(false);
        QCOMPARE(m_cam->currentRecordIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(pos(m_cam) - todayAt(6, 0)) <= 2000, 10000);
        m_wnd->onBtnPrevClicked(false);
        QCOMPARE(m_cam->currentRecordIndex(), 0);
        m_wnd->stopAllReplay();
        setDay(m_cam, devsimPlan(m_cam->m_dev_id));
        QVERIFY(play(m_ch2, 1, todayAt(1, 0)));
        m_wnd->timeLine()->setRecords(m_ch2->getRecords(nullptr));
        camSim()->clearPlaybackLog();
        nvrSim()->clearPlaybackLog();
        m_wnd->onBtnNextClicked(false);
        QTest::qWait(300);
        QVERIFY(controls(nvrSim(), DVK_PLAY_SEEK).isEmpty());
        QCOMPARE(m_ch2->currentRecordIndex(), 0);
        m_wnd->stopAllReplay();

        // the device is blocked now: its cell stays in use and shows the state
        QVERIFY(play(m_cam, 0, todayAt(1, 0)));
        DKV_DEV_INFO *rec = nullptr;
        QCOMPARE(m_client->getDevInfoManager()->getDevInfo("cam", &rec), 0);
        rec->iOnlineState = 0;
        m_wnd->setDownloadEnabled(true);
        m_wnd->onDeviceOffline(m_cam, 1);
        rec->iOnlineState = 1;
        QCOMPARE(m_wnd->cellPlayer(0), m_cam);
        QVERIFY(m_cam->m_replay_active);
        QCOMPARE(m_cam->m_play_status.load(), 7);
        QVERIFY(!m_wnd->isDownloadEnabled());

        QSignalSpy removed(m_wnd, &RecordWnd::removeDev);
        m_wnd->removeDevice(m_cam);
        QVERIFY(!m_wnd->cellPlayer(0));
        QCOMPARE(removed.count(), 1);
        QVERIFY(!m_wnd->currentDevice());
    }

    // The window playing the camera, its plan on the time line and the month marks.
    void screenshot()
    {
        QVERIFY(play(m_cam, 0, todayAt(12, 5)));
        m_wnd->timeLine()->setRecords(m_cam->getRecords(nullptr));
        const QDate today = QDate::currentDate();
        QString mask;
        for (int d = 1; d <= today.daysInMonth(); ++d)
            mask += (d <= today.day() && today.day() - d < 15) ? '1' : '0';
        m_wnd->calendar()->setRecordDays(today.toString("yyyyMM").toStdString(), mask.toStdString());
        QTest::qWait(1500);
        const QImage shot = m_wnd->grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(dir + "/record_wnd_replay.png"));
        }
        // the segments are drawn in their letters' colours
        const QImage line = m_wnd->timeLine()->grab().toImage();
        auto drawn = [&](int64_t t, uint32_t rgb) {
            const int x = qBound(0, m_wnd->timeLine()->timeToX(t), line.width() - 1);
            for (int y = 0; y < line.height(); ++y)
                if ((line.pixel(x, y) & 0xFFFFFF) == rgb)
                    return true;
            return false;
        };
        QVERIFY(drawn(todayAt(3, 0), RecordTypes::lookup('N').color));
        QVERIFY(drawn(todayAt(6, 15), RecordTypes::lookup('M').color));
    }

    // From the page that hosts the window: a click on the camera's row queries its day
    // through the device, and a click on the time line plays it in the cell.
    void fromTheDeviceTree()
    {
        m_wnd->stopAllReplay();
        delete m_wnd;   // the page's window becomes the receiver of the answers
        m_wnd = nullptr;
        SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
        QStandardItemModel *items = model.itemModel();
        DKV_DEV_INFO *rec = nullptr;
        QCOMPARE(m_client->getDevInfoManager()->getDevInfo("cam", &rec), 0);
        std::vector<DevTreeNodeData *> nodes;
        auto item = [&](int kind, const QString &text, DKV_DEV_INFO *d = nullptr) {
            auto *it = new QStandardItem(text);
            nodes.push_back(SimpleDevTreeModel::newNodeData(kind, 0, text, d));
            it->setData(qint64(reinterpret_cast<intptr_t>(nodes.back())), DEV_TREE_NODE_ROLE);
            return it;
        };
        QStandardItem *root = item(DEV_TREE_NODE_LOCAL_ROOT, "Local Device");
        items->appendRow(root);
        model.m_localRoot = root;
        QStandardItem *group = item(DEV_TREE_NODE_LAN_GROUP, "Office");
        root->appendRow(group);
        model.m_lanGroupIndex.insert("Office", group);
        QStandardItem *camRow = item(DEV_TREE_NODE_LAN_DEVICE, "Replay Cam", rec);
        group->appendRow(camRow);
        setDay(m_cam, {});
        {
            CDeviceVideoPlayback page;
            page.resize(1280, 900);
            page.show();
            RecordWnd *w = page.window();
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            DeviceTree *tree = w->deviceTree();
            tree->expandAll();
            const QModelIndex row = static_cast<QSortFilterProxyModel *>(tree->model())->mapFromSource(camRow->index());
            QVERIFY(row.isValid());
            w->onDeviceItemClicked(row);
            QCOMPARE(w->currentDevice(), m_cam);
            QTRY_VERIFY_WITH_TIMEOUT(!w->timeLine()->records().empty(), 15000);
            TimeLine *line = w->timeLine();
            const int x = line->timeToX(todayAt(3, 0));
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
            QTRY_COMPARE_WITH_TIMEOUT(m_cam->m_play_status.load(), 0, 5000);
            QVERIFY(waitFor([&] { return m_cam->m_frame_shown && qAbs(pos(m_cam) - line->xToTime(x)) <= 3000; }, 10000));
            QTest::qWait(1000);
            const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QVERIFY(page.grab().save(dir + "/record_wnd_replay_page.png"));
            }
            w->stopAllReplay();
        }
        model.m_lanGroupIndex.clear();
        model.m_localRoot = nullptr;
        items->clear();
        for (DevTreeNodeData *n : nodes)
            delete n;
    }
};

VANTORA_TEST_MAIN(TstRecordWndReplay)
#include "tst_record_wnd_replay.moc"
