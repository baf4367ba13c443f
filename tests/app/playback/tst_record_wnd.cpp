// The device playback window: its frame, the speed-list popup, full screen and the device
// answers the event worker forwards to it.

#include "test_support.h"

#include "app_globals.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "devkora_impl.h"
#include "dkv_dev_info.h"
#include "simple_dev_tree_model.h"
#include "devkora_task.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "player_device.h"
#include "qnvr_web_message_box.h"
#include "record_wnd.h"
#include "video_widget.h"
#include "video_wnd.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QPushButton>
#include <QMenu>
#include <QSignalSpy>
#include "dkv_dev_info.h"
#include <QtTest>

#include <cstring>

namespace {

QByteArray cloudRecord(const char *id, int32_t status, const char *text = "")
{
    QByteArray r(36, '\0');
    std::memcpy(r.data(), id, std::min<size_t>(std::strlen(id), 31));
    std::memcpy(r.data() + 32, &status, 4);
    return r + QByteArray(text);
}

void postCloud(RecordWnd *w, unsigned type, const QByteArray &record, quint64 length)
{
    auto *e = new QDevkoraEvent(DEVT_CLOUD_MESSAGE);
    e->word2 = length;
    e->word3 = type;
    e->text = record;
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

void postLan(QObject *w, qint64 handle, int code, int status)
{
    auto *e = new QDevkoraEvent(DEVT_LAN_RESPONSE);
    e->word2 = quint64(handle);
    e->word3 = quint32(code & 0xFFFFFF) | (quint32(quint8(int8_t(status))) << 24);
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

// Rows in the shared device model; the records and node data are the fixture's.
struct Rows {
    std::vector<std::unique_ptr<DKV_DEV_INFO>> records;
    std::vector<DevTreeNodeData *> nodes;
    SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
    ~Rows()
    {
        model.m_lanGroupIndex.clear();
        model.m_cloudGroupIndex.clear();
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
    DKV_DEV_INFO *record(const char *id, int kind, int channel = 0, int count = 1)
    {
        records.emplace_back(new DKV_DEV_INFO());
        DKV_DEV_INFO *d = records.back().get();
        qstrncpy(d->szDevId, id, sizeof d->szDevId);
        qstrncpy(d->szDevName, id, sizeof d->szDevName);
        d->eDevKind = uint32_t(kind);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(count);
        return d;
    }
};

// Presses the first button of every modal box that opens, remembering its text.
struct ModalCatcher {
    QStringList texts;
    QTimer timer;
    ModalCatcher()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(0);
            }
        });
        timer.start(20);
    }
};

class ClickTarget : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class TstRecordWnd : public QObject
{
    Q_OBJECT

private slots:
    void frameAndLayout()
    {
        RecordWnd w;
        const char *types[] = {"btn_ordinary", "btn_move", "btn_alarm", "btn_vehicle_shape", "btn_human_shape",
                               "btn_license_plate", "btn_human_face", "btn_animal", "btn_high_parabola",
                               "btn_poultry", "btn_livestock"};
        for (const char *name : types) {
            auto *b = w.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(b, name);
            QVERIFY(b->isCheckable() && b->isChecked());
        }
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("btn_out_of_bounds")));
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("btn_area")));
        QVERIFY(w.findChild<MyCalendar *>(QStringLiteral("remote_calendar")));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btn_multiple"))->text(), QStringLiteral("1X"));
        // the offscreen screen is narrower than 2,560 pixels: the small sizes
        QCOMPARE(w.leftPanel()->width(), 230);
        QCOMPARE(w.calendar()->height(), 205);
        QVERIFY(!w.isDownloadEnabled());
        // a close request never closes the window
        w.show();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
    }

    void speedListClickOutsideIsConsumed()
    {
        RecordWnd w;
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ClickTarget target(&w);
        target.setGeometry(300, 10, 50, 50);
        target.show();
        QPushButton *btn = w.speedButton();
        btn->setEnabled(true);   // enabled while a cell plays
        QTest::mousePress(btn, Qt::LeftButton);
        QTest::mouseRelease(btn, Qt::LeftButton);
        QVERIFY(w.speedList()->isVisible());
        QTest::mousePress(&target, Qt::LeftButton);
        QVERIFY(!w.speedList()->isVisible());
        QCOMPARE(target.presses, 0);
        QTest::mousePress(&target, Qt::LeftButton);   // closed list: the press passes on
        QCOMPARE(target.presses, 1);
    }

    void doubleClickAndFullScreen()
    {
        RecordWnd w;
        w.show();
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        w.onRenderMouseDoubleClick();   // all four shown: the selected cell alone
        QCOMPARE(w.videoWnd()->singleCell(), 0);
        w.onRenderMouseDoubleClick();
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        w.onBtnFullScreenClicked(true);   // nothing plays: all four stay
        QVERIFY(w.isCellsFullScreen());
        QVERIFY(w.videoWnd()->isWindow());
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        w.onRenderMouseDoubleClick();
        QVERIFY(!w.isCellsFullScreen());
        QVERIFY(!w.videoWnd()->isWindow());
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        // one playing cell: the selected cell alone; several: all four
        w.videoWnd()->cell(2).gl->setStopped(false);
        w.onBtnFullScreenClicked(true);
        QCOMPARE(w.videoWnd()->singleCell(), w.currentCellIndex());
        w.onRenderMouseDoubleClick();
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        w.videoWnd()->cell(3).gl->setStopped(false);
        w.onBtnFullScreenClicked(true);
        QCOMPARE(w.videoWnd()->singleCell(), -1);
        w.onRenderMouseDoubleClick();
        QVERIFY(!w.isCellsFullScreen());
    }

    void playbackStartErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("text");
        QTest::newRow("-16") << -16 << false
            << "The playback data has ended and the video has been broadcast to the last time / latest time of the video on that day";
        QTest::newRow("-15") << -15 << false
            << "Failed to get playback data, locate and play a video at a certain time on a certain day, no video at that time and no video at subsequent times.";
        QTest::newRow("-14 camera") << -14 << false << "The maximum number of connections has been reached";
        QTest::newRow("-14 channel") << -14 << true
            << "The total number of playback channels is full. The number of remote playback channels supported by the current NVR model has reached the upper limit.";
        QTest::newRow("-12") << -12 << false << "No remote permissions, the logged in user does not have corresponding remote permissions";
        QTest::newRow("-8") << -8 << false << "The device support simultaneous playback channels number is full";
        QTest::newRow("-7") << -7 << false << "The current number of previews is full";
        QTest::newRow("-3 nothing") << -3 << false << QString();
    }

    void playbackStartErrors()
    {
        QFETCH(int, status);
        QFETCH(bool, channel);
        QFETCH(QString, text);
        RecordWnd w;
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_dev_id = QStringLiteral("lan-1");
        p->m_kind = 0;
        if (channel) {
            p->m_kind = 1;
            p->m_parent = PlayerDevice::create();
        }
        DevkoraImpl::instance()->registerLogin(7001, p);
        w.messageBox()->setText(QString());
        postLan(&w, 7001, 3002, status);
        QCOMPARE(w.messageBox()->text(), text);
        DevkoraImpl::instance()->unregisterLogin(p);
    }

    void permissionAnswerStopsAndHints()
    {
        RecordWnd w;
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_dev_id = QStringLiteral("lan-2");
        p->m_play_status = 0;
        DevkoraImpl::instance()->registerLogin(7002, p);
        postLan(&w, 7002, 3001, -12);
        QCOMPARE(p->m_play_status.load(), 7);
        QCOMPARE(w.messageBox()->text(),
                 QStringLiteral("No remote permissions, the logged in user does not have corresponding remote permissions"));
        // an unknown handle is dropped
        w.messageBox()->setText(QString());
        postLan(&w, 7999, 3001, -12);
        QVERIFY(w.messageBox()->text().isEmpty());
        DevkoraImpl::instance()->unregisterLogin(p);
    }

    void downloadOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("text");
        QTest::newRow("-14") << -14 << true << "The maximum number of connections has been reached";
        QTest::newRow("-15") << -15 << true << "There is no video in this time period.";
        QTest::newRow("-16") << -16 << true << QString();
        QTest::newRow("-101") << -101 << false << QString();
        QTest::newRow("0") << 0 << false << QString();
        QTest::newRow("-3") << -3 << true << "Download failed, please download again!";
    }

    void downloadOutcomes()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        QFETCH(QString, text);
        RecordWnd w;
        PlayerDevicePtr task = PlayerDevice::create();
        task->m_login_handle = 7010;
        w.m_downloadTask = task;
        w.m_downloadDevId = "dl-1";
        w.messageBox()->setText(QString());
        // an answer for another controller's handle never ends the download
        postLan(&w, 7011, 3013, status);
        QVERIFY(w.m_downloadTask);
        postLan(&w, 7010, 3013, status);
        QCOMPARE(!w.m_downloadTask, ends);
        QCOMPARE(w.messageBox()->text(), text);
        if (status == -16) {
            QVERIFY(w.m_downloadDevId.empty());
            QVERIFY(w.findChild<QLabel *>() != nullptr);
        }
    }

    void cloudDownloadFailure()
    {
        RecordWnd w;
        auto start = [&] {
            w.m_downloadTask = PlayerDevice::create();
            w.m_downloadDevId = "cam-1";
            w.messageBox()->setText(QString());
        };
        start();
        postCloud(&w, 8236, cloudRecord("", -8), 36);
        QVERIFY(w.m_downloadTask);
        postCloud(&w, 8236, cloudRecord("cam-2", -8), 36);
        QVERIFY(w.m_downloadTask);
        postCloud(&w, 8236, cloudRecord("cam-1", -8), 36);
        QVERIFY(!w.m_downloadTask);
        QCOMPARE(w.messageBox()->text(), QStringLiteral("The maximum number of connections has been reached"));
        start();
        postCloud(&w, 8236, cloudRecord("cam-1", -10), 36);
        QCOMPARE(w.messageBox()->text(), QStringLiteral("No record!"));
        QVERIFY(!w.m_downloadTask);
        // a record shorter than its status field is dropped; so is one whose carried
        // length is shorter than the bytes
        start();
        postCloud(&w, 8236, cloudRecord("cam-1", -8).left(34), 34);
        QVERIFY(w.m_downloadTask);
        postCloud(&w, 8236, cloudRecord("cam-1", -8), 20);
        QVERIFY(w.m_downloadTask);
        // an id that fills its field without a NUL stays within it
        QByteArray full(36, 'x');
        postCloud(&w, 8236, full, 36);
        QVERIFY(w.m_downloadTask);
    }

    void cloudPlaybackErrorMarksDevice()
    {
        RecordWnd w;
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_dev_id = QStringLiteral("cloud-9");
        p->m_kind = 2;
        Global::instance()->addRecordWndDevice(p, false);
        postCloud(&w, 8227, cloudRecord("cloud-9", -8), 36);
        QCOMPARE(p->m_play_error, -1);
        QCOMPARE(w.messageBox()->text(), QStringLiteral("The device support simultaneous playback channels number is full"));
        Global::instance()->removeRecordWndDevice(p);
    }

    void deviceClick()
    {
        Rows rows;
        QStandardItemModel *m = rows.model.itemModel();
        QStandardItem *local = rows.item(DEV_TREE_NODE_LOCAL_ROOT, "Local Device");
        m->appendRow(local);
        rows.model.m_localRoot = local;
        QStandardItem *group = rows.item(DEV_TREE_NODE_LAN_GROUP, "Office");
        local->appendRow(group);
        rows.model.m_lanGroupIndex.insert("Office", group);
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "cam", rows.record("T-CAM", 0)));
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "onvif", rows.record("T-ONVIF", 4)));
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "shared", rows.record("T-SHARE", 2)));
        group->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, "cam2", rows.record("T-CAM2", 0)));
        QStandardItem *nvr = rows.item(DEV_TREE_NODE_LAN_DEVICE, "nvr", rows.record("T-NVR", 1, 0, 4));
        group->appendRow(nvr);
        for (int ch = 1; ch <= 4; ++ch)
            nvr->appendRow(rows.item(DEV_TREE_NODE_LAN_DEVICE, QString("CH_0%1").arg(ch), rows.record("T-NVR", 1, ch, 4)));

        RecordWnd w;
        DeviceTree *tree = w.deviceTree();
        tree->expandAll();
        auto rowOf = [&](QStandardItem *it) { return static_cast<QSortFilterProxyModel *>(tree->model())->mapFromSource(it->index()); };
        ModalCatcher modal;
        // the recorder's own row chooses nothing
        w.onDeviceItemClicked(rowOf(nvr));
        QVERIFY(!w.currentDevice());
        // a channel row picks its channel controller; the stopped (unlisted) device is
        // bound to the first cell and shows its state, without a login
        w.onDeviceItemClicked(rowOf(nvr->child(2)));
        QVERIFY(w.currentDevice());
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-NVR-CH-3"));
        QCOMPARE(w.cellPlayer(0), w.currentDevice());
        QVERIFY(!w.isDownloadEnabled());
        PlayerDevicePtr top = Global::instance()->findRecordWndDevice(QStringLiteral("T-NVR"));
        QVERIFY(top);
        QCOMPARE(top->m_login_handle, int64_t(0));
        // the same device again changes nothing
        w.onDeviceItemClicked(rowOf(nvr->child(2)));
        QCOMPARE(w.currentCellIndex(), 0);
        // an ONVIF device cannot play back
        w.setDownloadEnabled(true);
        w.onDeviceItemClicked(rowOf(group->child(1)));
        QTRY_COMPARE(modal.texts, QStringList{"ONVIF devices do not support remote playback"});
        QVERIFY(!w.isDownloadEnabled());
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-NVR-CH-3"));
        // the camera takes the next free cell
        w.onDeviceItemClicked(rowOf(group->child(0)));
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-CAM"));
        QCOMPARE(w.currentCellIndex(), 1);
        // with all four bound, the selected device's cell is reused
        w.onDeviceItemClicked(rowOf(nvr->child(0)));
        w.onDeviceItemClicked(rowOf(nvr->child(1)));
        QCOMPARE(w.currentCellIndex(), 3);
        PlayerDevicePtr ch2 = w.currentDevice();
        w.onDeviceItemClicked(rowOf(nvr->child(3)));
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-NVR-CH-4"));
        QCOMPARE(w.currentCellIndex(), 3);
        QVERIFY(!ch2->m_gl_cell);
        // a device that already plays in another cell only selects that cell
        w.onDeviceItemClicked(rowOf(group->child(0)));
        QCOMPARE(w.currentCellIndex(), 1);
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-CAM"));
        // a shared cloud device without "002" may not play back
        modal.texts.clear();
        w.onDeviceItemClicked(rowOf(group->child(2)));
        QTRY_COMPARE(modal.texts, QStringList{"No video playback permission"});
        QCOMPARE(w.currentDevice()->m_dev_id, QStringLiteral("T-CAM"));
        // four bound cells and none selected: nothing is bound
        w.eraseCellPlayer(2);
        emit w.videoWnd()->cell(2).gl->checked();
        QVERIFY(!w.currentDevice());
        PlayerDevicePtr filler = PlayerDevice::create();
        w.bindCellPlayer(filler, 2);
        w.onDeviceItemClicked(rowOf(group->child(3)));
        QVERIFY(!w.currentDevice());
        PlayerDevicePtr cam2 = Global::instance()->findRecordWndDevice(QStringLiteral("T-CAM2"));
        QVERIFY(cam2);
        QCOMPARE(cam2->m_cell_index, -1);
        for (const char *id : {"T-CAM", "T-NVR", "T-SHARE", "T-CAM2"})
            if (PlayerDevicePtr p = Global::instance()->findRecordWndDevice(QString(id)))
                Global::instance()->removeRecordWndDevice(p);
    }

    void groupMenuPerRowKind()
    {
        Rows rows;
        QStandardItemModel *m = rows.model.itemModel();
        QStandardItem *cloudRoot = rows.item(DEV_TREE_NODE_CLOUD_ROOT, "Cloud Device");
        QStandardItem *local = rows.item(DEV_TREE_NODE_LOCAL_ROOT, "Local Device");
        m->appendRow(cloudRoot);
        m->appendRow(local);
        rows.model.m_cloudRoot = cloudRoot;
        rows.model.m_localRoot = local;
        QStandardItem *cloudGroup = rows.item(DEV_TREE_NODE_CLOUD_GROUP, "Home");
        cloudRoot->appendRow(cloudGroup);
        rows.model.m_cloudGroupIndex.insert("Home", cloudGroup);
        QStandardItem *lanGroup = rows.item(DEV_TREE_NODE_LAN_GROUP, "Office");
        local->appendRow(lanGroup);
        rows.model.m_lanGroupIndex.insert("Office", lanGroup);
        QStandardItem *cam = rows.item(DEV_TREE_NODE_LAN_DEVICE, "cam", rows.record("G-CAM", 0));
        lanGroup->appendRow(cam);

        RecordWnd w;
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DeviceTree *tree = w.deviceTree();
        tree->expandAll();
        auto centre = [&](QStandardItem *it) {
            const QModelIndex i = static_cast<QSortFilterProxyModel *>(tree->model())->mapFromSource(it->index());
            return tree->visualRect(i).center();
        };
        struct Case { QStandardItem *row; bool opens; bool cloud; };
        for (const Case &c : {Case{cloudGroup, true, true}, Case{lanGroup, true, false}, Case{cam, false, false},
                              Case{cloudRoot, false, false}}) {
            bool cloud = !c.cloud;
            QCOMPARE(w.groupMenuAllowed(centre(c.row), &cloud), c.opens);
            if (c.opens)
                QCOMPARE(cloud, c.cloud);
        }
        // below the last row there is no row at all
        QVERIFY(!w.groupMenuAllowed(QPoint(5, tree->viewport()->height() - 2), nullptr));
    }

    void cellMenuPerDisplayMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("standard") << 4 << QStringList{"Full screen display", "Capture"};
        QTest::newRow("full") << 3 << QStringList{"Standard display", "Capture"};
    }

    void cellMenuPerDisplayMode()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, entries);
        RecordWnd w;
        w.show();
        VideoWidget *cell = w.videoWnd()->cell(1).gl;
        QVERIFY(cell);
        PlayerDevicePtr p = PlayerDevice::create();
        p->m_dev_id = QStringLiteral("menu-1");
        p->m_gl_cell = cell;
        w.bindCellPlayer(p, 1);
        cell->setDisplayMode(mode);
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    shown << a->text();
                menu->close();
            }
        });
        closer.start(20);
        emit cell->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(shown, entries);
        // a cell without a bound player opens no menu
        shown.clear();
        emit w.videoWnd()->cell(2).gl->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(shown.isEmpty());
    }

    void missingStyleSheetStillOpens()
    {
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/replay.css"));
        RecordWnd w;
        w.show();
        QVERIFY(w.styleSheet().isEmpty());
        QVERIFY(w.isVisible());
        QVERIFY(w.findChild<QPushButton *>(QStringLiteral("btn_play")));
    }

    // Cells of low-power cameras that play show the idle message and, when asked, stop;
    // other cells are left alone.
    void idleMonitorShowClearStop()
    {
        RecordWnd w;
        w.show();
        auto player = [&](const char *id, bool lowPower, int cell) {
            PlayerDevicePtr p = PlayerDevice::create();
            p->m_dev_id = QString(id);
            p->m_kind = 2;
            p->m_is_owner = 1;
            p->m_feature = lowPower ? DEV_FEATURE_BATTERY : 0;
            Global::instance()->addRecordWndDevice(p, false);
            VideoWidget *c = w.videoWnd()->cell(cell).gl;
            p->m_gl_cell = c;
            c->setDevId(p->m_dev_id.toStdString());
            c->setStopped(false);
            p->m_play_status = 0;
            w.bindCellPlayer(p, cell);
            return p;
        };
        PlayerDevicePtr low = player("idle-low", true, 0);
        PlayerDevicePtr mains = player("idle-mains", false, 1);
        QLabel *lowLabel = w.videoWnd()->cell(0).gl->monitorLabel();
        QLabel *mainsLabel = w.videoWnd()->cell(1).gl->monitorLabel();
        w.onShowMouseMonitorMessage(QStringLiteral("Idle for a while"), false);
        QVERIFY(lowLabel->isVisibleTo(w.videoWnd()->cell(0).gl));
        QCOMPARE(lowLabel->text(), QStringLiteral("Idle for a while"));
        QVERIFY(!mainsLabel->isVisibleTo(w.videoWnd()->cell(1).gl));
        QCOMPARE(low->m_play_status.load(), 0);
        w.onClearMonitorMessage();
        QVERIFY(!lowLabel->isVisibleTo(w.videoWnd()->cell(0).gl));
        w.onShowMouseMonitorMessage(QStringLiteral("Stopped"), true);
        QCOMPARE(low->m_play_status.load(), 7);
        QCOMPARE(mains->m_play_status.load(), 0);
        Global::instance()->removeRecordWndDevice(low);
        Global::instance()->removeRecordWndDevice(mains);
    }

    void unknownEventsIgnored()
    {
        RecordWnd w;
        QSignalSpy spy(&w, &RecordWnd::devkoraEvent);
        QCoreApplication::postEvent(&w, new QDevkoraEvent(2101));
        QCoreApplication::postEvent(&w, new QDevkoraEvent(2103));
        QCoreApplication::sendPostedEvents(&w);
        QCOMPARE(spy.count(), 0);
    }

    void noAnswerAfterCloseOrDelete()
    {
        auto *w = new RecordWnd;
        QCOMPARE(Global::instance()->recordWorker()->receiver(), static_cast<QObject *>(w));
        // while registered, the worker forwards what it handled
        QTest::qWait(100);   // what earlier windows left in the worker's queue
        QSignalSpy forwarded(w, &RecordWnd::devkoraEvent);
        Global::instance()->postLanResponse(7999, 3002 | (0xF2u << 24), "");
        QTRY_COMPARE(forwarded.count(), 1);
        QCOMPARE(forwarded.at(0).at(0).toInt(), int(DEVT_LAN_RESPONSE));
        w->closeWnd();
        QVERIFY(Global::instance()->recordWorker()->receiver() == nullptr);
        // after closeWnd an answer the worker handles goes nowhere
        Global::instance()->postLanResponse(7999, 3002 | (0xF2u << 24), "");
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(forwarded.count(), 1);
        delete w;
        auto *w2 = new RecordWnd;
        delete w2;
        QVERIFY(Global::instance()->recordWorker()->receiver() == nullptr);
    }
};

VANTORA_TEST_MAIN(TstRecordWnd)
#include "tst_record_wnd.moc"
