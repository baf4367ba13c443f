// The local playback window against PC recordings that the fixture writer made from
// devsim's live stream: a camera with three files on the 1st of this month, one in the
// index's minute 10:00 ('A') and two in 10:01 ('B') (plus a file
// in writing and a given-up one) and one on the 2nd, and channel 3 of a recorder. What a
// cell shows is read back from the time code burned into devsim's pictures.

#include "pc_recording_fixture.h"
#include "test_support.h"

#include "app_globals.h"
#include "batch_path_dlg.h"
#include "c_local_video_playback.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "local_video_replay_wnd.h"
#include "movira.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "pattern_encoder.h"
#include "qnvr_web_message_box.h"
#include "record_recovery.h"
#include "simple_dev_tree_model.h"
#include "time_line.h"
#include "opengl_render.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"
#include "xvfb_screen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <QScopeGuard>

#include <atomic>
#include <mutex>
#include <cstring>

using namespace vantora::test;

namespace {

const char *kCam = "LOCCAM01";
const char *kNvr = "LOCNVR01";
const QString kChannel = QStringLiteral("LOCNVR01-CH-3");

// Rows of the shared device model; the records and node data are the fixture's.
struct Rows {
    std::vector<std::unique_ptr<DKV_DEV_INFO>> records;
    std::vector<DevTreeNodeData *> nodes;
    SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
    QStandardItem *cam = nullptr, *nvr = nullptr, *ch3 = nullptr, *ch1 = nullptr, *group = nullptr;
    ~Rows()
    {
        model.m_lanGroupIndex.clear();
        model.m_localRoot = model.m_cloudRoot = nullptr;
        model.itemModel()->clear();
        for (DevTreeNodeData *n : nodes)
            delete n;
    }
    QStandardItem *item(int kind, const QString &text, DKV_DEV_INFO *device = nullptr)
    {
        auto *it = new QStandardItem(text);
        DevTreeNodeData *n = SimpleDevTreeModel::newNodeData(kind, 0, text, device);
        nodes.push_back(n);
        it->setData(qint64(reinterpret_cast<intptr_t>(n)), DEV_TREE_NODE_ROLE);
        return it;
    }
    DKV_DEV_INFO *record(const char *id, int kind, const char *address, int channel = 0, int count = 1)
    {
        records.emplace_back(new DKV_DEV_INFO());
        DKV_DEV_INFO *d = records.back().get();
        qstrncpy(d->szDevId, id, sizeof d->szDevId);
        qstrncpy(d->szDevName, id, sizeof d->szDevName);
        qstrncpy(d->szDevKey, address, sizeof d->szDevKey);
        d->eDevKind = uint32_t(kind);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(count);
        d->iOnlineState = 1;
        return d;
    }
    void build()
    {
        QStandardItem *cloud = item(DEV_TREE_NODE_CLOUD_ROOT, "Cloud");
        QStandardItem *lan = item(DEV_TREE_NODE_LOCAL_ROOT, "Local");
        group = item(DEV_TREE_NODE_LAN_GROUP, "Group");
        lan->appendRow(group);
        DKV_DEV_INFO *camRec = record(kCam, 0, "127.0.0.11");
        cam = item(DEV_TREE_NODE_LAN_DEVICE, kCam, camRec);
        group->appendRow(cam);
        DKV_DEV_INFO *nvrRec = record(kNvr, 1, "127.0.0.13", 0, 4);
        nvr = item(DEV_TREE_NODE_LAN_DEVICE, kNvr, nvrRec);
        group->appendRow(nvr);
        ch1 = item(DEV_TREE_NODE_LAN_DEVICE, "CH1", record(kNvr, 1, "127.0.0.13", 1, 4));
        ch3 = item(DEV_TREE_NODE_LAN_DEVICE, "CH3", record(kNvr, 1, "127.0.0.13", 3, 4));
        nvr->appendRow(ch1);
        nvr->appendRow(ch3);
        model.itemModel()->appendRow(cloud);
        model.itemModel()->appendRow(lan);
        model.m_localRoot = lan;
        model.m_cloudRoot = cloud;
        auto g = Global::instance();
        g->addDevice(camRec);
        g->addDevice(nvrRec);
        createChannelPlayers(g->findRecordWndDevice(QString::fromLatin1(kNvr)), 4);
    }
};

// Closes every modal dialog that opens (message boxes, the saved-files dialog, the file
// dialog), keeping the texts of the message boxes and the class names.
struct ModalCatcher {
    QStringList texts, classes;
    QTimer timer;
    ModalCatcher()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            classes << QString::fromLatin1(w->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(w))
                texts << box->text();
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->done(0);
        });
        timer.start(20);
    }
};

QModelIndex proxyIndex(DeviceTree *tree, QStandardItem *item)
{
    return tree->proxy()->mapFromSource(item->index());
}

uint32_t be32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putBe(QByteArray &b, int at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(value >> (8 * (bytes - 1 - i)));
}

// The fragmented recording with every fragment from `afterS` seconds on (its decode time)
// `gapS` seconds later, in each track's time scale, as a camera that lost its link and went
// on in the same file writes it; the mfra, which names the fragments by decode time, is
// left out. Empty when the file is not such a recording.
QByteArray withGap(const QByteArray &file, int afterS, int gapS)
{
    QMap<uint32_t, uint32_t> timescales;   // by track id
    QByteArray out;
    for (int pos = 0; pos + 8 <= file.size();) {
        const int size = int(be32(file, pos));
        if (size < 8 || pos + size > file.size())
            return QByteArray();
        QByteArray box = file.mid(pos, size);
        pos += size;
        const QByteArray type = box.mid(4, 4);
        if (type == "moov") {
            for (int t = box.indexOf("tkhd"); t > 0; t = box.indexOf("tkhd", t + 4)) {
                const uint32_t id = be32(box, t + 4 + (box[t + 4] == 1 ? 20 : 12));
                const int mdhd = box.indexOf("mdhd", t);
                if (mdhd < 0)
                    return QByteArray();
                timescales[id] = be32(box, mdhd + 4 + (box[mdhd + 4] == 1 ? 20 : 12));
            }
        } else if (type == "moof") {
            for (int f = box.indexOf("tfhd"); f > 0; f = box.indexOf("tfhd", f + 4)) {
                const uint32_t scale = timescales.value(be32(box, f + 8));
                const int d = box.indexOf("tfdt", f);
                if (!scale || d < 0)
                    return QByteArray();
                const bool wide = box[d + 4] == 1;
                uint64_t time = wide ? uint64_t(be32(box, d + 8)) << 32 | be32(box, d + 12) : be32(box, d + 8);
                if (time >= uint64_t(afterS) * scale)
                    time += uint64_t(gapS) * scale;
                putBe(box, d + 8, time, wide ? 8 : 4);
            }
        } else if (type == "mfra") {
            continue;
        }
        out += box;
    }
    return out;
}

} // namespace

class TstLocalVideoReplayWnd : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    QString m_root;
    QDate m_day1, m_day2;
    QDate m_gapDay;   // a day of last month with one file of ten minutes' gap between its fragments
    QList<PcRecordingFile> m_files;
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<LocalVideoReplayWnd> m_wnd;

    LocalVideoReplayWnd *wnd() { return m_wnd.get(); }
    QDateTime at(const QDate &d, const char *hms) const
    {
        return QDateTime(d, QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HHmmss")));
    }
    PlayerDevicePtr local(const QString &id) const { return Global::instance()->findLocalReplayDevice(id); }
    VideoWidget *cell(int i) const { return m_wnd->videoWnd()->cell(i).gl; }
    QPushButton *button(const char *name) const { return m_wnd->findChild<QPushButton *>(QLatin1String(name)); }
    // The cell's message label shows the text.
    bool cellShows(int i, const QString &text) const
    {
        for (QLabel *l : cell(i)->findChildren<QLabel *>())
            if (l->text() == text)
                return true;
        return false;
    }

    void click(QStandardItem *item) { m_wnd->onDeviceItemClicked(proxyIndex(m_wnd->deviceTree(), item)); }
    // Clicks the row on the calendar's day and waits for the replay to start.
    void open(QStandardItem *item, const QDate &day, int cellIndex = -1)
    {
        m_wnd->calendar()->setSelectedDate(day);
        click(item);
        QVERIFY(waitFor([&] { return m_wnd->deviceTree()->isEnabled(); }, 10000));
        if (cellIndex >= 0)
            QVERIFY(waitFor([&] { auto p = m_wnd->cellPlayer(cellIndex); return p && p->m_play_status == 0; }, 10000));
    }

    // The time code of the next picture the cell draws; 0 when none comes.
    quint32 shownSeconds(VideoWidget *c, int timeoutMs = 10000)
    {
        quint32 seconds = 0;
        bool got = false;
        QObject::disconnect(c, SIGNAL(captured(char *, FrameBufferPtr, int)), m_wnd.get(),
                            SLOT(onCaptured(char *, FrameBufferPtr, int)));
        auto conn = connect(c, &OpenglRender2::captured, this, [&](char *, FrameBufferPtr f, int) {
            if (f && f->data && f->width > 0)
                got = PatternEncoder::readTimeCode(f->data, f->width, f->width, f->height, &seconds);
        });
        c->capture("probe");
        waitFor([&] { c->update(); return got; }, timeoutMs);
        disconnect(conn);
        QObject::connect(c, SIGNAL(captured(char *, FrameBufferPtr, int)), m_wnd.get(),
                         SLOT(onCaptured(char *, FrameBufferPtr, int)), Qt::QueuedConnection);
        return got ? seconds : 0;
    }
    static quint32 secondsOf(const QDateTime &t) { return quint32(t.toSecsSinceEpoch()); }
    // Waits until the cell shows a picture within 1 s of the time.
    bool showsNear(VideoWidget *c, const QDateTime &t, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const quint32 s = shownSeconds(c, 2000);
            if (s && qAbs(qint64(s) - qint64(secondsOf(t))) <= 1)
                return true;
        }
        return false;
    }
    void setPictureFormat(int format)
    {
        TStoragePaths paths{};
        qstrncpy(paths.snapshotPath, m_dir.filePath("pictures").toUtf8().constData(), sizeof paths.snapshotPath);
        qstrncpy(paths.backupPath, m_dir.filePath("backup").toUtf8().constData(), sizeof paths.backupPath);
        qstrncpy(paths.manualRecordPath, m_dir.filePath("video").toUtf8().constData(), sizeof paths.manualRecordPath);
        paths.pathsReserved = format;
        Global::instance()->setSystemConfig(&paths);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_dir.copySkin());
        QVERIFY(initLocalConfig(m_dir.path().toStdString()) >= 0);
        QLoggingCategory::setFilterRules("default.debug=false");
        appRootDir = builtSkinDir();   // the skin's wait animation
        // as the program: a native window (a cell's picture) makes no native siblings, so a
        // child of the page is not stacked above the cells by a window of its own
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        QCOMPARE(DevkoraImpl::instance()->init(), 0);
        renderMode = 0;
        const QDate today = QDate::currentDate();
        m_day1 = QDate(today.year(), today.month(), 1);
        m_day2 = m_day1.addDays(1);
        m_gapDay = m_day1.addMonths(-1);
        m_root = m_dir.filePath("storage");
        m_files = {
            {kCam, at(m_day1, "100054"), 3, 'A'},
            {kCam, at(m_day1, "100100"), 3, 'B'},
            {kCam, at(m_day1, "100104"), 3, 'B'},
            {kCam, at(m_day2, "090000"), 3, 'A'},
            {kChannel, at(m_day1, "100054"), 3, 'A'},
            {kChannel, at(m_day1, "100100"), 3, 'A'},
            {kCam, at(m_gapDay, "100000"), 6, 'A'},
        };
        QString error;
        QVERIFY2(writePcRecordings(m_root, m_files, PcRecordingOptions(), &error), qPrintable(error));
        // a file in writing and one the recorder gave up on add nothing
        const QString day1 = pcRecordingDayFolder(m_root, kCam, m_day1);
        QVERIFY(QFile::copy(m_files[0].path, day1 + "/100020-av-0.mp4.part"));
        QVERIFY(QFile::copy(m_files[0].path, day1 + "/100030-incomplete.mp4"));
        {
            QFile f(m_files.last().path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray gapped = withGap(f.readAll(), 3, 600);
            QVERIFY(!gapped.isEmpty());
            QVERIFY(f.resize(0) && f.seek(0) && f.write(gapped) == gapped.size());
        }
        setStoragePaths({m_root});
        setPictureFormat(0);
        m_rows.reset(new Rows);
        m_rows->build();
    }
    void init()
    {
        // a test's "direct3d" row runs with the Direct3D cells (the software layer)
        renderMode = QByteArray(QTest::currentDataTag()) == "direct3d" ? 1 : 0;
        m_wnd.reset(new LocalVideoReplayWnd);
        m_wnd->resize(1200, 800);
        m_wnd->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wnd.get()));
    }
    void cleanup()
    {
        m_wnd->stopAllReplay();
        m_wnd->closeWnd();
        m_wnd.reset();
        QCoreApplication::sendPostedEvents();
        renderMode = 0;
    }
    void cleanupTestCase()
    {
        m_rows.reset();
        DevkoraImpl::instance()->uninit();
        MVR_Cleanup();
        DVK_Cleanup();
    }

    // The page builds the window: LAN rows only, expanded 400 ms later; the form.
    void pageAndForm()
    {
        CLocalVideoPlayback page;
        LocalVideoReplayWnd *w = page.window();
        QVERIFY(w);
        QCOMPARE(Global::instance()->localWorker()->receiver(), static_cast<QObject *>(w));
        DeviceTree *tree = w->deviceTree();
        QCOMPARE(tree->proxy()->rowCount(), 1);   // no cloud root
        const QModelIndex lan = tree->proxy()->index(0, 0);
        QCOMPARE(lan.data().toString(), QStringLiteral("Local"));
        QVERIFY(!tree->isExpanded(lan));
        QTRY_VERIFY_WITH_TIMEOUT(tree->isExpanded(lan) && tree->isExpanded(tree->proxy()->index(0, 0, lan)), 3000);
        QCOMPARE(w->calendar()->objectName(), QStringLiteral("local_calendar"));
        QCOMPARE(w->speedList()->speedMode(), 1);
        QCOMPARE(w->speedList()->count(), 6);
        for (const char *hidden : {"btn_frame_skip", "btn_prev", "btn_next"})
            QVERIFY2(w->findChild<QPushButton *>(QLatin1String(hidden))->isHidden(), hidden);
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("btn_query"))->isVisible());
        QCOMPARE(w->timeLine()->markerColor(), 0xFF0000u);
        QCOMPARE(w->groupMenu()->actions().size(), 2);
        page.closeReplayWnd();
        QVERIFY(!Global::instance()->localWorker()->receiver());
    }

    // "replay.css" beside the program is the application's style sheet; without it the
    // window opens all the same with an empty sheet.
    void styleSheet()
    {
        const QString css = QCoreApplication::applicationDirPath() + "/replay.css";
        QFile::remove(css);
        {
            LocalVideoReplayWnd w;
            QVERIFY(w.isVisible());
            QCOMPARE(qApp->styleSheet(), QString());
            w.closeWnd();
        }
        QFile f(css);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("QToolTip { color: #123456; }");
        f.close();
        {
            LocalVideoReplayWnd w;
            QCOMPARE(qApp->styleSheet(), QStringLiteral("QToolTip { color: #123456; }"));
            w.closeWnd();
        }
        QFile::remove(css);
        qApp->setStyleSheet(QString());
    }

    // A click on the camera: one segment per whole file in the index's colours, the days
    // with files marked, the first file playing from its start.
    void cameraDay()
    {
        open(m_rows->cam, m_day1, 0);
        const std::vector<ArchiveRecordPtr> &segs = wnd()->timeLine()->records();
        QCOMPARE(int(segs.size()), 3);
        QStringList shown;
        for (const ArchiveRecordPtr &r : segs)
            shown << QString("%1 %2 %3").arg(QDateTime::fromMSecsSinceEpoch(r->m_startTime).toString("HHmmss"))
                         .arg(r->m_duration).arg(r->m_color, 6, 16, QChar('0'));
        QCOMPARE(shown, (QStringList{"100054 3000 0000ff", "100100 3000 00ff00", "100104 3000 00ff00"}));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(wnd()->calendar()->recordMonth()),
                                  m_day1.toString("yyyyMM"), 5000);
        const std::string mask = wnd()->calendar()->recordDayFlags();
        QVERIFY(mask.size() >= 2);
        QCOMPARE(mask.substr(0, 2), std::string("11"));
        QVERIFY(mask.find('1', 2) == std::string::npos);
        QCOMPARE(shownSeconds(cell(0)), secondsOf(at(m_day1, "100054")));
        QCOMPARE(wnd()->currentDeviceLabel()->toolTip(), QString::fromLatin1(kCam));
        QVERIFY(button("btn_play")->isChecked());
    }

    // The recorder's own row does nothing; its channel 3 is looked up as "id-CH-3".
    void recorderRows()
    {
        click(m_rows->nvr);
        QVERIFY(!wnd()->currentDevice());
        QVERIFY(wnd()->deviceTree()->isEnabled());
        open(m_rows->ch3, m_day1, 0);
        QCOMPARE(wnd()->currentDevice(), local(kChannel));
        QCOMPARE(int(wnd()->timeLine()->records().size()), 2);
        QCOMPARE(wnd()->currentDeviceLabel()->toolTip(), QString("%1(CH_03)").arg(kNvr));
        QVERIFY(showsNear(cell(0), at(m_day1, "100054")));
    }

    // Cell choice: a day without files frees the cell; the current device only updates the
    // label; a device replaying elsewhere selects its cell; with four bound cells a click
    // replaces the selected device.
    void cellChoice()
    {
        open(m_rows->ch1, m_day1);   // no files: the cell is free again
        QVERIFY(!wnd()->cellPlayer(0));
        QVERIFY(wnd()->timeLine()->records().empty());
        open(m_rows->cam, m_day1, 0);
        open(m_rows->ch3, m_day1, 1);
        QCOMPARE(wnd()->currentCellIndex(), 1);
        click(m_rows->ch3);   // current: nothing but the label
        QCOMPARE(wnd()->currentCellIndex(), 1);
        QVERIFY(wnd()->deviceTree()->isEnabled());
        click(m_rows->cam);   // replays in cell 0: that cell is selected
        QCOMPARE(wnd()->currentCellIndex(), 0);
        QCOMPARE(wnd()->currentDevice(), local(kCam));
        QVERIFY(cell(0)->isChecked() && !cell(1)->isChecked());
        // four bound cells: the selected one's device gives way
        for (int i = 2; i < 4; ++i) {
            auto stand = PlayerDevice::create();
            wnd()->bindCellPlayer(i, stand);
        }
        open(m_rows->ch1, m_day1);
        QCOMPARE(local(kCam)->m_play_status.load(), 7);
        QVERIFY(!wnd()->cellPlayer(0));   // ch1 has no files: the cell is free
        QCOMPARE(wnd()->cellPlayer(1), local(kChannel));
        wnd()->eraseCellPlayer(2);
        wnd()->eraseCellPlayer(3);
    }

    // Pause and play; 4X shows in the cell, mutes and sends the speed; 8X hands only key
    // frames to the decoder; play after 4X is normal speed while the button reads 4X.
    void playPauseAndSpeed()
    {
        std::atomic<int> frames{0}, keys{0};
        DevkoraImpl::instance()->setLocalFrameSink([&](int64_t h, int t, const char *d, int n, DKV_REPLAY_FRAME_HEADER *f) {
            if (t == DVK_DATA_VIDEO) {
                ++frames;
                keys += f && f->iFrameType != 0;
            }
            return DevkoraImpl::instance()->ReplayData_CB(h, t, d, n, f);
        });
        open(m_rows->cam, m_day1, 0);
        const PlayerDevicePtr d = local(kCam);
        button("btn_play")->click();   // pause
        QCOMPARE(d->m_play_status.load(), 1);
        QVERIFY(!button("btn_play")->isChecked());
        QVERIFY(!cell(0)->isPlaying());
        const double pausedAt = d->currentFileTime();
        QTest::qWait(400);
        QVERIFY(d->currentFileTime() - pausedAt < 200);   // a frame in flight at most
        button("btn_play")->click();   // play
        QCOMPARE(d->m_play_status.load(), 0);
        QVERIFY(cell(0)->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(d->currentFileTime() > pausedAt + 200, 5000);

        wnd()->speedList()->signalMultipleItemClicked("4X", 4);
        QCOMPARE(wnd()->speedButton()->text(), QStringLiteral("4X"));
        QCOMPARE(d->m_speed.load(), 4);
        QCOMPARE(d->m_play_state.load(), 3);
        QVERIFY(cellShows(0, "4X"));
        button("btn_play")->click();   // pause
        button("btn_play")->click();   // play: normal speed, the button keeps "4X"
        QCOMPARE(d->m_speed.load(), 0);
        QCOMPARE(wnd()->speedButton()->text(), QStringLiteral("4X"));

        wnd()->speedList()->signalMultipleItemClicked("8X", 8);
        frames = keys = 0;
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 2, 10000);
        QCOMPARE(int(frames), int(keys));
        DevkoraImpl::instance()->setLocalFrameSink(nullptr);
    }

    // The speed list opens over the cells; where they present on native windows of their own
    // (pictures drawn in software, Direct3D) a list lying under them let a click on "2X"
    // reach the cell. Clicks go through the X server, over a playing cell that is not the
    // selected one: the click must set the selected cell's speed and select no other cell.
    void speedListOverPlayingCell_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("direct3d") << 1;
    }
    void speedListOverPlayingCell()
    {
        QFETCH(int, mode);
        if (qgetenv("VANTORA_TEST_DISPLAY").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("wants a real X server and xdotool");
        QCOMPARE(renderMode, mode);
        const QString display = qEnvironmentVariable("DISPLAY");
        auto xClick = [&display](const QPoint &p) { return xvfb_screen::click(display, p); };
        MultipleListWidget *list = wnd()->speedList();
        QPushButton *speed = wnd()->speedButton();
        // where "2X" shows once the list is open, and the cell under it
        open(m_rows->ch3, m_day1, 0);   // the button takes presses only with a player
        QVERIFY(xClick(speed->mapToGlobal(speed->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 3000);
        QListWidgetItem *item = list->findItems(QStringLiteral("2X"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        QTest::qWait(100);   // shown again above the cells
        const QPoint twoX = list->viewport()->mapToGlobal(list->visualItemRect(item).center());
        list->hide();
        int under = -1;
        for (int i = 0; i < int(VideoWnd::kCellCount); ++i) {
            QWidget *c = wnd()->videoWnd()->cellWidget(i);
            if (QRect(c->mapToGlobal(QPoint(0, 0)), c->size()).contains(twoX))
                under = i;
        }
        QVERIFY2(under > 0, "the list opens over a cell other than the first");
        // the camera plays in that cell (the cells between held), the recorder's channel in
        // the first, which is selected again
        for (int i = 1; i < under; ++i)
            wnd()->bindCellPlayer(i, PlayerDevice::create());
        open(m_rows->cam, m_day1, under);
        if (mode == 0)
            QVERIFY(shownSeconds(cell(under)) != 0);
        else
            QTRY_VERIFY_WITH_TIMEOUT(wnd()->videoWnd()->cell(under).d3d->isPlaying(), 5000);
        click(m_rows->ch3);
        QTRY_COMPARE_WITH_TIMEOUT(wnd()->currentCellIndex(), 0, 3000);
        const PlayerDevicePtr d = local(kChannel);
        QTest::qWait(300);
        const bool playChecked = button("btn_play")->isChecked();
        QTest::qWait(qApp->doubleClickInterval());   // a second press soon after is a double click

        QVERIFY(xClick(speed->mapToGlobal(speed->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 3000);
        QTest::qWait(200);
        QVERIFY(xClick(twoX));
        QTRY_COMPARE_WITH_TIMEOUT(d->m_speed.load(), 2, 3000);
        QCOMPARE(speed->text(), QStringLiteral("2X"));
        QVERIFY(!list->isVisible());
        QCOMPARE(wnd()->currentCellIndex(), 0);
        QCOMPARE(button("btn_play")->isChecked(), playChecked);
        QCOMPARE(local(kCam)->m_speed.load(), 0);
        QCOMPARE(d->m_play_status.load(), 0);
        for (int i = 1; i < under; ++i)
            wnd()->eraseCellPlayer(i);
    }

    // Only what changes is drawn (under GL each repaint composes the whole window): with
    // nothing playing and paused neither the cells nor the time line repaint; playing, the
    // cell draws each of its pictures and the time line repaints when the marker moves (every
    // 2 s). Where GL draws in software the pictures go to the cell's raster child and the GL
    // cell itself is never painted.
    void drawsOnlyWhatChanges()
    {
        struct Paints : QObject {
            std::atomic<int> count{0};
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } cellPaints, linePaints;
        const bool software = cell(0)->softwarePresentation();
        QCOMPARE(software, OpenglRender::softwarePresentationPreferred());
        QWidget *surface = cell(0)->findChild<QWidget *>(QStringLiteral("paneSurface"));
        QCOMPARE(surface != nullptr, software);
        cell(0)->installEventFilter(&cellPaints);
        if (surface)
            surface->installEventFilter(&cellPaints);
        wnd()->timeLine()->installEventFilter(&linePaints);
        const auto removeFilters = qScopeGuard([&] {
            cell(0)->removeEventFilter(&cellPaints);
            if (surface)
                surface->removeEventFilter(&cellPaints);
            wnd()->timeLine()->removeEventFilter(&linePaints);
        });
        quint64 drawnFrom = 0;
        auto paintsOver = [&](int ms) {
            QTest::qWait(300);   // what the last change asked for
            cellPaints.count = linePaints.count = 0;
            drawnFrom = cell(0)->drawnPictures();
            QTest::qWait(ms);
            return QPair<int, int>(cellPaints.count + int(cell(0)->drawnPictures() - drawnFrom), linePaints.count);
        };
        QCOMPARE(paintsOver(600), (QPair<int, int>(0, 0)));   // nothing playing

        // every picture read is drawn: the cell paints about as often as pictures come
        std::atomic<int> frames{0};
        DevkoraImpl::instance()->setLocalFrameSink([&](int64_t h, int t, const char *d, int n, DKV_REPLAY_FRAME_HEADER *f) {
            frames += t == DVK_DATA_VIDEO;
            return DevkoraImpl::instance()->ReplayData_CB(h, t, d, n, f);
        });
        const auto unsetSink = qScopeGuard([] { DevkoraImpl::instance()->setLocalFrameSink(nullptr); });
        struct GlPaints : QObject {
            std::atomic<int> count{0};
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } glPaints;
        open(m_rows->cam, m_day1, 0);
        QTest::qWait(300);
        cellPaints.count = linePaints.count = 0;
        frames = 0;
        drawnFrom = cell(0)->drawnPictures();
        cell(0)->installEventFilter(&glPaints);
        QTest::qWait(2600);
        cell(0)->removeEventFilter(&glPaints);
        const int read = frames, drawn = int(cell(0)->drawnPictures() - drawnFrom), line = linePaints.count;
        if (software)
            QCOMPARE(int(glPaints.count), 0);   // no picture composes the window through GL
        const QString counts = QString("%1 pictures read, %2 cell paints, %3 time line paints").arg(read).arg(drawn).arg(line);
        // the recording's 25 a second; a paint on a loaded machine may take two pictures
        QVERIFY2(read >= 40 && drawn * 5 >= read * 4, qPrintable(counts));
        // the marker moves every 2 s (a repaint for each tick were 65)
        QVERIFY2(line >= 1 && line <= 6, qPrintable(counts));

        button("btn_play")->click();   // pause
        QTest::qWait(TimeLine::kHoldMs);   // frames under way, the marker's last move
        QCOMPARE(paintsOver(600), (QPair<int, int>(0, 0)));
    }

    // Seeks: inside the playing file only the position moves; into another file that file
    // opens at the offset, read from there on the same decoder port (never from its start
    // first), and a paused player plays on; a stopped recorder channel is sought too.
    void seeks()
    {
        open(m_rows->cam, m_day1, 0);
        const PlayerDevicePtr d = local(kCam);
        const int64_t handle = d->m_file_handle;
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100056").toMSecsSinceEpoch());
        QCOMPARE(d->m_file_handle, handle);
        QCOMPARE(d->m_play_state.load(), 5);
        QVERIFY(showsNear(cell(0), at(m_day1, "100056")));

        std::mutex fedMutex;
        QMap<int64_t, int64_t> firstVideoMs;   // by file handle
        DevkoraImpl::instance()->setLocalFrameSink([&](int64_t h, int t, const char *p, int n, DKV_REPLAY_FRAME_HEADER *f) {
            if (t == DVK_DATA_VIDEO && f) {
                std::lock_guard<std::mutex> lock(fedMutex);
                if (!firstVideoMs.contains(h))
                    firstVideoMs.insert(h, int64_t(f->dTimeStamp));
            }
            return DevkoraImpl::instance()->ReplayData_CB(h, t, p, n, f);
        });
        const auto unsetSink = qScopeGuard([] { DevkoraImpl::instance()->setLocalFrameSink(nullptr); });
        const int64_t port = d->m_play_port;
        button("btn_play")->click();   // pause
        QCOMPARE(d->m_play_status.load(), 1);
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100102").toMSecsSinceEpoch());
        QCOMPARE(d->currentRecordIndex(), 1);
        QVERIFY(QString::fromStdString(d->m_local_file).endsWith("100100-av-0.mp4"));
        QCOMPARE(d->m_play_status.load(), 0);
        QVERIFY(button("btn_play")->isChecked());
        QVERIFY(cell(0)->isPlaying());
        QVERIFY(showsNear(cell(0), at(m_day1, "100102")));
        QCOMPARE(d->m_play_port, port);
        {
            std::lock_guard<std::mutex> lock(fedMutex);
            QVERIFY(firstVideoMs.contains(d->m_file_handle));
            // the key frame at or before 2 s into the file, not the file's first frame
            QVERIFY2(firstVideoMs.value(d->m_file_handle) >= 1000, qPrintable(QString::number(firstVideoMs.value(d->m_file_handle))));
        }

        open(m_rows->ch3, m_day1, 1);
        const PlayerDevicePtr c = local(kChannel);
        button("btn_stop")->click();
        QCOMPARE(c->m_play_status.load(), 7);
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100102").toMSecsSinceEpoch());
        QCOMPARE(c->m_play_status.load(), 0);
        QVERIFY(showsNear(cell(1), at(m_day1, "100102")));
    }

    // A seek holds the window's repaints back until the cell's first picture after it (each
    // would compose the old picture once more): with no picture coming, only for the cell's
    // wait, then the window paints again; with pictures, the first drawn is the target's.
    void seekHoldsRepaintsUntilItsPicture()
    {
        open(m_rows->cam, m_day1, 0);
        VideoWidget *c = cell(0);
        QVERIFY(showsNear(c, at(m_day1, "100054")));
        struct Paints : QObject {
            std::atomic<int> count{0};
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        wnd()->timeLine()->installEventFilter(&paints);
        const auto removeFilter = qScopeGuard([&] { wnd()->timeLine()->removeEventFilter(&paints); });
        std::atomic<bool> swallow{true};
        DevkoraImpl::instance()->setLocalFrameSink([&](int64_t h, int t, const char *p, int n, DKV_REPLAY_FRAME_HEADER *f) {
            return swallow ? 0 : DevkoraImpl::instance()->ReplayData_CB(h, t, p, n, f);
        });
        const auto unsetSink = qScopeGuard([] { DevkoraImpl::instance()->setLocalFrameSink(nullptr); });

        wnd()->timeLine()->selectRecordAt(at(m_day1, "100055").toMSecsSinceEpoch());
        QVERIFY(c->awaitingSeekPicture());
        paints.count = 0;
        QTest::qWait(150);   // the 40-ms timer ran meanwhile
        QCOMPARE(int(paints.count), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!c->awaitingSeekPicture() && paints.count > 0, 3000);

        swallow = false;
        quint32 first = 0;
        bool got = false;
        QObject::disconnect(c, SIGNAL(captured(char *, FrameBufferPtr, int)), wnd(),
                            SLOT(onCaptured(char *, FrameBufferPtr, int)));
        auto conn = connect(c, &OpenglRender2::captured, this, [&](char *, FrameBufferPtr f, int) {
            if (!got && f && f->data && f->width > 0)
                got = PatternEncoder::readTimeCode(f->data, f->width, f->width, f->height, &first);
        });
        c->capture("probe");
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100056").toMSecsSinceEpoch());
        QTRY_VERIFY_WITH_TIMEOUT(got, 5000);   // drawn by the window's own repaints
        disconnect(conn);
        QVERIFY2(qAbs(qint64(first) - qint64(secondsOf(at(m_day1, "100056")))) <= 1, qPrintable(QString::number(first)));
        QVERIFY(!c->awaitingSeekPicture());
        paints.count = 0;   // the marker moves on (at most every 2 s)
        QTRY_VERIFY_WITH_TIMEOUT(paints.count > 0, 3000);
    }

    // File after file in the same cell at the same speed, never skipping one; after the
    // last the cell is stopped with play unchecked. Then play starts the last file again
    // from its start, a click into that file plays from there, and a seek into another file
    // plays that one: the button, the time line and the cell agree each time.
    void fileEnds_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("direct3d") << 1;
    }
    void fileEnds()
    {
        QFETCH(int, mode);
        QCOMPARE(renderMode, mode);
        // the cell plays (not stopped, not paused) in the render type in force
        auto cellPlaying = [&] {
            return mode == 1 ? wnd()->videoWnd()->cell(0).d3d->isPlaying() : cell(0)->isPlaying();
        };
        open(m_rows->cam, m_day1, 0);
        const PlayerDevicePtr d = local(kCam);
        wnd()->speedList()->signalMultipleItemClicked("2X", 2);
        QList<int> seen{d->currentRecordIndex()};
        QElapsedTimer clock;
        clock.start();
        while (d->m_play_status != 1 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (d->currentRecordIndex() != seen.last()) {
                seen << d->currentRecordIndex();
                QCOMPARE(d->m_speed.load(), 2);
                QCOMPARE(d->m_cell_index, 0);
            }
        }
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
        auto endsPlayedOut = [&] {
            QVERIFY(waitFor([&] { return d->m_play_status == 1; }, 15000));
            QVERIFY(!button("btn_play")->isChecked());
            QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Play"));
            QVERIFY(!cellPlaying());
            QTest::qWait(300);   // no further play end moves it
            QCOMPARE(d->currentRecordIndex(), 2);
            QCOMPARE(d->m_play_status.load(), 1);
        };
        auto plays = [&](int index, const char *from) {
            QCOMPARE(d->currentRecordIndex(), index);
            QCOMPARE(d->m_play_status.load(), 0);
            QVERIFY(button("btn_play")->isChecked());
            QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Pause"));
            QVERIFY(cellPlaying());
            if (mode == 0) {
                QVERIFY(showsNear(cell(0), at(m_day1, from)));
            } else {
                // pictures of the file come: the decoder's position moves on from the chosen time
                const double was = d->currentFileTime();
                QVERIFY(waitFor([&] { return d->currentFileTime() > was && d->currentFileTime() > 0; }, 5000));
            }
            // the time line follows the picture
            QVERIFY(waitFor([&] { return qAbs(wnd()->timeLine()->currentTime() - at(m_day1, from).toMSecsSinceEpoch()) < 2500; }, 5000));
        };
        endsPlayedOut();
        button("btn_play")->click();   // the last file again, from its start, at normal speed
        plays(2, "100104");
        QCOMPARE(d->m_speed.load(), 0);
        endsPlayedOut();
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100105").toMSecsSinceEpoch());   // a click on its segment
        plays(2, "100105");
        endsPlayedOut();
        // a seek back into the first file plays it in the cell the end left stopped
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100055").toMSecsSinceEpoch());
        plays(0, "100055");
        // paused near the end of the day's last file, play resumes it, and the end follows
        wnd()->timeLine()->selectRecordAt(at(m_day1, "100104").toMSecsSinceEpoch());
        QVERIFY(waitFor([&] { return d->isAboutToFinish() && d->currentFileTime() > 0; }, 5000));
        button("btn_play")->click();   // pause
        QCOMPARE(d->m_play_status.load(), 1);
        button("btn_play")->click();   // play
        QCOMPARE(d->m_play_status.load(), 0);
        QVERIFY(button("btn_play")->isChecked());
        endsPlayedOut();
    }

    // Another cell's end leaves the play button to the selected cell; a cell that ends while
    // full screen is black (stopped) back in the grid, at "Play", and plays again from there.
    void endsOfOtherCells()
    {
        open(m_rows->ch3, m_day1, 0);   // two files
        open(m_rows->cam, m_day1, 1);   // three files, selected
        QCOMPARE(wnd()->currentDevice(), local(kCam));
        QVERIFY(waitFor([&] { return local(kChannel)->m_play_status == 1; }, 15000));
        QCOMPARE(local(kCam)->m_play_status.load(), 0);
        QVERIFY(button("btn_play")->isChecked());
        QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Pause"));

        wnd()->setFullScreen(true);
        QVERIFY(wnd()->fullScreenWnd());
        QVERIFY(waitFor([&] { return local(kCam)->m_play_status == 1; }, 15000));
        QTest::keyClick(wnd()->fullScreenWnd(), Qt::Key_Escape);
        QVERIFY(!wnd()->fullScreenWnd());
        QVERIFY(!cell(1)->isPlaying());
        QVERIFY(!button("btn_play")->isChecked());
        QCOMPARE(button("btn_play")->toolTip(), QStringLiteral("Play"));
        button("btn_play")->click();
        QVERIFY(waitFor([&] { return cell(1)->isPlaying() && local(kCam)->m_play_status == 0; }, 5000));
    }

    // Recordings finished after the day was listed (the recovery's notice, or the shown
    // device's row picked again) join the time line and the calendar without a change of
    // day; a replay under way goes on, and the added file follows the day's last.
    void finishedRecordingsListed_data()
    {
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("emptyDay");
        QTest::newRow("notice, day playing") << true << false;
        QTest::newRow("row again, day playing") << false << false;
        QTest::newRow("notice, day without files") << true << true;
    }
    void finishedRecordingsListed()
    {
        QFETCH(bool, notice);
        QFETCH(bool, emptyDay);
        const QDate day = emptyDay ? m_day1.addDays(2) : m_day1;
        const QString folder = pcRecordingDayFolder(m_root, kCam, day);
        const QString added = folder + (emptyDay ? "/120000-av-0.mp4" : "/100110-av-0.mp4");
        const bool made = !QDir(folder).exists();
        QVERIFY(QDir().mkpath(folder));
        auto removeAdded = qScopeGuard([&] {
            QFile::remove(added);
            if (made)
                QDir().rmdir(folder);
        });
        open(m_rows->cam, day, emptyDay ? -1 : 0);
        const PlayerDevicePtr d = local(kCam);
        const int before = emptyDay ? 0 : 3;
        QCOMPARE(int(wnd()->timeLine()->records().size()), before);
        const QString month = day.toString("yyyyMM");
        auto dayMarked = [&] {
            const std::string &flags = wnd()->calendar()->recordDayFlags();
            return wnd()->calendar()->recordMonth() == month.toStdString() && int(flags.size()) >= day.day()
                && flags[size_t(day.day() - 1)] == '1';
        };
        QCOMPARE(dayMarked(), !emptyDay);

        QVERIFY(QFile::copy(m_files[2].path, added));
        if (notice)
            emit RecordRecoveryNotice::instance()->recordingsFinished(1);   // from the pass's thread in the program
        else
            click(m_rows->cam);
        QTRY_COMPARE_WITH_TIMEOUT(int(wnd()->timeLine()->records().size()), before + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(dayMarked(), 10000);
        if (emptyDay) {
            QVERIFY(!wnd()->cellPlayer(0));   // listed, not started
            return;
        }
        QCOMPARE(d->m_play_status.load(), 0);
        QCOMPARE(wnd()->cellPlayer(0), d);
        QTRY_COMPARE_WITH_TIMEOUT(d->currentRecordIndex(), 3, 20000);
        QCOMPARE(QString::fromStdString(d->currentRecord()->m_filePath), added);
    }

    // A render time-out mid-file reopens the same file at the position reached.
    void renderTimeout()
    {
        open(m_rows->cam, m_day1, 0);
        const PlayerDevicePtr d = local(kCam);
        QTRY_VERIFY_WITH_TIMEOUT(d->currentFileTime() > 1500, 5000);
        const int64_t before = wnd()->currentPlayTime();
        const int64_t handle = d->m_file_handle;
        emit cell(0)->renderTimeout(0);
        QTRY_VERIFY(d->m_file_handle != handle);   // reopened after the paint that reported it
        QCOMPARE(d->currentRecordIndex(), 0);
        QCOMPARE(d->m_play_status.load(), 0);
        QVERIFY(qAbs(wnd()->timeLine()->currentTime() - before) < 1000);
        QVERIFY(showsNear(cell(0), QDateTime::fromMSecsSinceEpoch(before)));
    }

    // A file deleted after the lookup: "Local video playback failed" and a free cell.
    void deletedFile()
    {
        const QString copy = pcRecordingDayFolder(m_root, kCam, m_day2) + "/090000-av-0.mp4";
        const QString kept = copy + ".kept";
        QVERIFY(QFile::copy(copy, kept));
        open(m_rows->cam, m_day2, 0);
        button("btn_stop")->click();
        QVERIFY(QFile::remove(copy));
        ModalCatcher modal;
        button("btn_play")->click();   // the time line starts its segment again
        QTRY_VERIFY(modal.texts.contains("Local video playback failed"));
        QVERIFY(!wnd()->cellPlayer(0));
        QCOMPARE(local(kCam)->m_play_status.load(), 7);
        QCOMPARE(int(wnd()->timeLine()->records().size()), 1);
        QVERIFY(QFile::rename(kept, copy));
    }

    // A month request while the 1st plays keeps its segments: the next file still follows.
    void monthRequestKeepsDay()
    {
        open(m_rows->cam, m_day1, 0);
        const PlayerDevicePtr d = local(kCam);
        d->setRecordDayMask(m_day1.toString("yyyyMM"), QString());
        wnd()->refreshRecordDays(m_day1.year(), m_day1.month());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(d->getRecords(m_day1.toString("yyyyMMdd").toUtf8().constData()).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(d->currentRecordIndex(), 1, 10000);
    }

    // Full screen with none, one or several playing cells; a double click or Esc leaves
    // it; no context menu while it is shown.
    void fullScreen()
    {
        wnd()->setFullScreen(true);
        QVERIFY(wnd()->fullScreenWnd());
        QCOMPARE(wnd()->fullScreenWnd()->singleCell(), -1);
        wnd()->onRenderMouseDoubleClick();
        QVERIFY(!wnd()->fullScreenWnd());

        open(m_rows->cam, m_day1, 0);
        wnd()->setFullScreen(true);
        VideoWnd *full = wnd()->fullScreenWnd();
        QCOMPARE(full->singleCell(), 0);
        QVERIFY(cell(0)->isPaused());
        QCOMPARE(local(kCam)->m_gl_cell.data(), full->cell(0).gl);
        QVERIFY(shownSeconds(full->cell(0).gl) != 0);   // the player draws into the full-screen cell
        emit full->cell(0).gl->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(wnd()->cellMenusShown(), 0);
        QTest::keyClick(full, Qt::Key_Escape);
        QVERIFY(!wnd()->fullScreenWnd());
        QVERIFY(!cell(0)->isPaused());
        QCOMPARE(local(kCam)->m_gl_cell.data(), cell(0));

        open(m_rows->ch3, m_day1, 1);
        wnd()->setFullScreen(true);
        QCOMPARE(wnd()->fullScreenWnd()->singleCell(), -1);
        wnd()->onRenderMouseDoubleClick();
        QVERIFY(!wnd()->fullScreenWnd());
        QCOMPARE(wnd()->videoWnd()->singleCell(), -1);
        wnd()->onRenderMouseDoubleClick();   // outside full screen: the selected cell alone
        QCOMPARE(wnd()->videoWnd()->singleCell(), 1);
    }

    // Snapshots by format; the channel's folder; the failure of a format without file
    // kind; the menu's entries and display modes.
    void captureAndMenu_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("jpg camera") << 0 << false << "jpg";
        QTest::newRow("bmp camera") << 1 << false << "bmp";
        QTest::newRow("yuv channel") << 2 << true << "yuv";
        QTest::newRow("format 3") << 3 << false << "";
    }
    void captureAndMenu()
    {
        QFETCH(int, format);
        QFETCH(bool, channel);
        QFETCH(QString, suffix);
        setPictureFormat(format);
        open(channel ? m_rows->ch3 : m_rows->cam, m_day1, 0);
        const QString folder = m_dir.filePath(channel ? "pictures/127.0.0.13/CH_03" : "pictures/127.0.0.11");
        QDir(folder).removeRecursively();
        ModalCatcher modal;
        button("btn_capture")->click();
        if (suffix.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(wnd()->messageBox()->isVisible(), 5000);
            QCOMPARE(wnd()->messageBox()->findChild<QLabel *>(QStringLiteral("m_labelText"))->text(),
                     QStringLiteral("Failed to create file directory"));
            QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
            wnd()->messageBox()->hide();
            setPictureFormat(0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(modal.classes.contains("BatchPathDlg"), 10000);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith("." + suffix));
        const QString path = folder + "/" + files.first();
        if (format == 2) {
            QCOMPARE(QFileInfo(path).size(), qint64(320 * 180 * 3 / 2));
        } else {
            QImage img(path);
            QCOMPARE(img.size(), QSize(320, 180));
        }
        setPictureFormat(0);

        std::unique_ptr<QMenu> menu(wnd()->cellMenu(0));
        QVERIFY(menu);
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"Full screen display", "Capture", "Browse the catalog"}));
        menu->actions().first()->trigger();
        QCOMPARE(cell(0)->displayMode(), int(OpenglRender2::kModeFull));
        menu.reset(wnd()->cellMenu(0));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Standard display"));
        menu->actions().first()->trigger();
        QCOMPARE(cell(0)->displayMode(), int(OpenglRender2::kModeStandard));
        menu->actions().last()->trigger();   // the file dialog opens at the recording
        QTRY_VERIFY(modal.classes.contains("QFileDialog"));
        // without a current segment there is no catalogue to browse
        local(channel ? kChannel : QString::fromLatin1(kCam))->setCurrentRecord(nullptr, -1);
        menu.reset(wnd()->cellMenu(0));
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(!wnd()->cellMenu(3));
    }

    // Removal frees the cell; the current device also takes the time line and the dots.
    void removal()
    {
        open(m_rows->cam, m_day1, 0);
        open(m_rows->ch3, m_day1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!wnd()->calendar()->recordDayFlags().empty(), 5000);
        QSignalSpy removed(wnd(), &LocalVideoReplayWnd::removeDev);
        wnd()->removeDevice(local(kCam));
        QVERIFY(!wnd()->cellPlayer(0));
        QCOMPARE(local(kCam)->m_play_status.load(), 7);
        QVERIFY(!wnd()->timeLine()->records().empty());
        QVERIFY(!wnd()->calendar()->recordDayFlags().empty());
        wnd()->removeDevice(local(kChannel));
        QVERIFY(!wnd()->cellPlayer(1));
        QVERIFY(wnd()->timeLine()->records().empty());
        QVERIFY(wnd()->calendar()->recordDayFlags().empty());
        QCOMPARE(removed.count(), 2);
    }

    // The window as the operator sees it: the day's segments and the month's dots.
    // A camera's file whose fragments go on ten minutes later after its third second is one
    // segment to its last frame, and plays across the gap as from one file of a day to the
    // next: on at once, not after ten minutes, to the file's end, where the day is played out.
    void gapPlaysOn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("direct3d") << 1;
    }
    void gapPlaysOn()
    {
        QFETCH(int, mode);
        QCOMPARE(renderMode, mode);
        open(m_rows->cam, m_gapDay, 0);
        const std::vector<ArchiveRecordPtr> &segs = wnd()->timeLine()->records();
        QCOMPARE(int(segs.size()), 1);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(segs[0]->m_startTime), at(m_gapDay, "100000"));
        QVERIFY2(qAbs(segs[0]->m_duration - 606000) <= 1000, qPrintable(QString::number(segs[0]->m_duration)));
        const PlayerDevicePtr d = local(kCam);
        QVERIFY(waitFor([&] { return d->currentFileTime() > 603000; }, 20000));
        QCOMPARE(d->m_play_status.load(), 0);
        if (mode == 0)   // the picture after the gap: recorded in the file's fourth second
            QVERIFY(showsNear(cell(0), at(m_gapDay, "100004"), 5000));
        QVERIFY(waitFor([&] { return d->m_play_status == 1 && !button("btn_play")->isChecked(); }, 20000));
        QVERIFY(wnd()->timeLine()->currentTime() >= at(m_gapDay, "100602").toMSecsSinceEpoch());
    }

    void screenshot()
    {
        open(m_rows->cam, m_day1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!wnd()->calendar()->recordDayFlags().empty(), 5000);
        QVERIFY(shownSeconds(cell(0)) != 0);
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QTest::qWait(200);
        const QImage shot = wnd()->grab().toImage();
        QVERIFY(shot.save(dir + "/local_video_replay_wnd.png"));
    }
};

VANTORA_TEST_MAIN(TstLocalVideoReplayWnd)
#include "tst_local_video_replay_wnd.moc"
