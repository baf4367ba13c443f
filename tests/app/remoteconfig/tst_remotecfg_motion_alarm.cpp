// The motion detection page against devsim on a real X server: devsim's 22 x 18 grid on
// the live sub stream in both render families, blocks marked and unmarked with the mouse,
// slots and output saved and read back; block counts of every capability form as a
// table; the slot rules as a table; the 822 body byte for byte; the night switch and the
// duration check; refused, unanswered and unreadable answers; the page as drawn; and both
// alarm pages reached from the main window's device list.

#include "remotecfg_dialog_fixture.h"

#include "alarm/al_io_input_widget.h"
#include "alarm/al_move_detect_widget.h"
#include "app_globals.h"
#include "config_preview.h"
#include "dev_capability_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sections.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QElapsedTimer>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

const QByteArray kDemoKeys = "audio_support,picture_capture,video_mask,gpio_input,gpio_output,"
                             "MOTION_DETECT_22X18_BLOCK_ADD";
constexpr int kGrid22x18 = 22 * 65536 + 18;

QDomElement simMotion(ConfigStore &store, QDomDocument *doc)
{
    doc->setContent(store.document(CMD_GET_ALARM_CONFIG, -1));
    return doc->documentElement().firstChildElement("MotionDetectAlarm");
}

QStringList simSlots(ConfigStore &store)
{
    QDomDocument doc;
    const QDomElement m = simMotion(store, &doc);
    QStringList spans;
    for (QDomElement d = m.firstChildElement("EnableTimeList").firstChildElement("Workday"); !d.isNull();
         d = d.nextSiblingElement("Workday"))
        for (QDomElement s = d.firstChildElement("TimeSpan"); !s.isNull(); s = s.nextSiblingElement("TimeSpan"))
            spans << d.attribute("Day") + ";" + s.attribute("StartTime") + ";" + s.attribute("EndTime");
    return spans;
}

QStringList tableRows(QStandardItemModel *m)
{
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << (m->item(r, c) ? m->item(r, c)->text() : QString());
        cells << m->item(r, 0)->data(Qt::UserRole + 1).toString();
        rows << cells.join('|');
    }
    return rows;
}

// the body of the last 822 devsim device i received
QDomElement lastWrite(ConfigStore &store, QDomDocument *doc)
{
    QByteArray body;
    for (const ConfigStore::LoggedCommand &c : store.commandLog())
        if (c.code == CMD_SET_MOTION_ALARM)
            body = c.body;
    doc->setContent(body);
    return doc->documentElement();
}

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(QWidget *w, QPoint from, QPoint to, Qt::MouseButton button)
{
    mouse(w, QEvent::MouseButtonPress, from, button, button);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, button);
    mouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// The motion group of the store as an answer would leave it.
struct Stored {
    QByteArray enable = "1", blockCount, blockConfig, dayNight = "0", outputEnable = "1", duration = "10";
    QStringList spans;
};

void putIntoStore(const Stored &s)
{
    TMotionDetectAlarmGroup &g = RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm;
    g = TMotionDetectAlarmGroup();
    g.Enable = s.enable.toStdString();
    g.BlockCount = s.blockCount.toStdString();
    g.BlockConfig = s.blockConfig.toStdString();
    g.Sensitivity = "40";
    g.AlarmThreshold = "30";
    g.DayNightSwitch = s.dayNight.toStdString();
    g.NightSensitivity = "70";
    g.NightAlarmThreshold = "20";
    g.NightStartTime = "19:00:00";
    g.NightEndTime = "06:30:00";
    g.AlarmOutputAction = {s.outputEnable.toStdString(), "1", "alarmoutput1", "HIGH", s.duration.toStdString()};
    RemoteCfgStore::instance()->AlarmConfig.MotionDetectTimeSpans = s.spans;
}

QByteArray pattern(int n)
{
    QByteArray m;
    for (int i = 0; i < n; ++i)
        m += (i % 3 == 0) ? '0' : '1';
    return m;
}

} // namespace

class TestRemoteCfgMotionAlarm : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;   // 22 x 18 grid, alarm input and output
    DKV_DEV_INFO *m_square = nullptr;   // square grids
    DKV_DEV_INFO *m_plain = nullptr;    // no grid key, no gpio
    DKV_DEV_INFO m_unlisted{};          // devsim's plain camera under a handle without a record

    void families()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("d3d") << 1;
    }

    AL_MoveDetect_Widget *openPage()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS)) {
            qWarning("the dialog's first page did not come");
            return nullptr;
        }
        auto *page = qobject_cast<AL_MoveDetect_Widget *>(d->registeredPage(PAGE_MOTION_ALARM));
        if (!page || !f.pickPage("Motion Alarm", "Smart Analyze") || !f.waitForPage(page)) {
            qWarning("the motion page did not come");
            return nullptr;
        }
        f.presenter().boxes.clear();
        return page;
    }
    bool reselect(AL_MoveDetect_Widget *page)
    {
        return f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS)
               && f.pickPage("Motion Alarm", "Smart Analyze") && f.waitForPage(page);
    }
    // A page outside the dialog, refreshed from the store as an 800 answer would.
    std::unique_ptr<AL_MoveDetect_Widget> standalone(DKV_DEV_INFO *device, const Stored &s)
    {
        putIntoStore(s);
        auto page = std::make_unique<AL_MoveDetect_Widget>(device, nullptr);
        const TDevCapabilityInfo cap = DevCapabilityManager::instance()->getCapability(device);
        page->setCapability(&cap);
        // no read sent: an open dialog would take its answer into the store
        page->onRefreshUI();
        page->resize(1200, 800);
        page->show();
        QCoreApplication::processEvents();   // the enable event
        return page;
    }
    QString lastBox() { return f.presenter().boxes.isEmpty() ? QString() : f.presenter().boxes.last().text; }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Demo camera", kDemoKeys),
                          remotecfg_test::camera("Square camera", "MOTION_DETECT_MORE_BLOCK_SET"),
                          remotecfg_test::camera("Plain camera", "audio_support")},
                         &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        m_square = f.loginDevice(1);
        m_plain = f.loginDevice(2);
        QVERIFY(m_camera && m_square && m_plain);
        resetDevInfo(&m_unlisted);
        copyText(m_unlisted.szDevKey, "127.0.0.1:unlisted");
        // the fixture's cameras share one password
        m_unlisted.lLoginHandle = DVK_Loc_Login("127.0.0.1", f.sim().port(2), "admin", "cfgpw", nullptr, "", -1);
        QVERIFY(m_unlisted.lLoginHandle > 0);
        QVERIFY(!DevCapabilityManager::instance()->hasCapability(&m_unlisted));
    }
    void cleanupTestCase()
    {
        renderMode = 0;
        f.stop();
    }
    void init()
    {
        renderMode = 0;
        for (int i = 0; i < 3; ++i) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).restore();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    void liveGridEditedAndSaved_data() { families(); }
    void liveGridEditedAndSaved()
    {
        QFETCH(int, mode);
        renderMode = mode;
        AL_MoveDetect_Widget *page = openPage();
        QVERIFY(page);
        QCOMPARE(mode == 0, qobject_cast<ZEL_VideoView_RmCfg *>(page->previewView()) != nullptr);
        AL_MoveDetect_Widget::Controls c = page->controls();
        QDomDocument seedDoc;
        const QByteArray seedMask = simMotion(f.simStore(0), &seedDoc).attribute("BlockConfig").toLatin1();
        QCOMPARE(seedMask.size(), 396);
        QCOMPARE(c.blockCount->currentText(), QString("22*18"));
        QCOMPARE(c.blockCount->count(), 7);
        OverlayEditor *grid = page->gridEditor();
        QTRY_COMPARE(grid->m_motionColumns, 22);
        QCOMPARE(grid->m_motionRows, 18);
        QCOMPARE(grid->m_motionMask, seedMask);
        QVERIFY(grid->m_motionEditable);
        QVERIFY(page->isPreviewing());
        QCOMPARE(c.outputGroup->isVisible(), true);
        QCOMPARE(tableRows(c.model), (QStringList{"0|Sunday|00:00:00|23:59:59|0", "1|Tuesday|07:30:00|12:00:00|2",
                                                  "2|Tuesday|14:00:00|20:00:00|2", "3|Friday|18:00:00|23:00:00|5"}));
        // devsim's night switch is on: the night fields are editable
        QCOMPARE(c.nightSwitch->currentIndex(), 1);
        QVERIFY(c.nightSensitivity->isEnabled());
        QCOMPARE(c.sensitivity->value(), 60);
        QCOMPARE(c.sensitivityValue->text(), QString("60"));

        // the stream must play for the grid to take the mouse
        auto *gl = qobject_cast<ZEL_VideoView_RmCfg *>(page->previewView());
        auto *d3d = qobject_cast<ZEL_VideoView_RmCfg_D3D *>(page->previewView());
        QVERIFY(waitFor([&] { return (gl ? gl->previewVideoSize() : d3d->previewVideoSize()).width() > 10; }, 20000));
        QWidget *view = page->previewView();
        // a left drag over the top left quarter marks it; a right drag over the bottom half
        // unmarks it (devsim marks rows 3 to 13, columns 5 to 16)
        QCOMPARE(seedMask[22 * 3 + 2], '0');
        QCOMPARE(seedMask[22 * 10 + 8], '1');
        // (the OpenGL view takes the band's aspect from the first picture it has drawn: the
        // marking drag, which changes nothing twice, is repeated until the grid takes it)
        QVERIFY(waitFor([&] {
            drag(view, QPoint(2, 2), QPoint(view->width() / 2, view->height() / 2), Qt::LeftButton);
            return grid->m_motionMask[0] == '1';
        }, 15000));
        const QByteArray marked = grid->m_motionMask;
        QCOMPARE(marked[0], '1');
        QCOMPARE(marked[22 * 3 + 2], '1');
        QCOMPARE(marked[22 * 17 + 21], '0');
        drag(view, QPoint(2, view->height() / 2), QPoint(view->width() - 2, view->height() - 2), Qt::RightButton);
        const QByteArray edited = grid->m_motionMask;
        QCOMPARE(edited[22 * 10 + 8], '0');
        QCOMPARE(edited[22 * 3 + 2], '1');
        QCOMPARE(edited.size(), 396);

        // a slot added, another deleted, the output switched to low for 15 s
        c.day->setCurrentIndex(3);
        c.from->setTime(QTime(9, 0, 0));
        c.to->setTime(QTime(10, 0, 0));
        c.add->click();
        QVERIFY2(f.presenter().boxes.isEmpty(), qPrintable(lastBox()));
        c.table->setCurrentIndex(c.model->index(1, 0));
        c.del->click();
        c.outputEnable->setCurrentIndex(1);
        c.outputType->setCurrentIndex(1);
        c.duration->setText("15");
        c.save->click();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QCOMPARE(f.presenter().boxes.last().title, QString("Successe"));
        QCOMPARE(lastBox(), QString("Configuration successe"));

        QDomDocument doc;
        const QDomElement m = simMotion(f.simStore(0), &doc);
        QCOMPARE(m.attribute("BlockCount"), QString::number(kGrid22x18));
        QCOMPARE(m.attribute("BlockConfig").toLatin1(), edited);
        QCOMPARE(m.attribute("DayNightSwitch"), QString("1"));
        QCOMPARE(simSlots(f.simStore(0)), (QStringList{"0;00:00:00;23:59:59", "2;14:00:00;20:00:00",
                                                       "3;09:00:00;10:00:00", "5;18:00:00;23:00:00"}));
        const QDomElement out = m.firstChildElement("AlarmAction").firstChildElement("AlarmOutputAction");
        QCOMPARE(out.attribute("Enable"), QString("1"));
        QCOMPARE(out.attribute("TriggerType"), QString("LOW"));
        QCOMPARE(out.attribute("Duration"), QString("15"));

        // a new selection shows what devsim holds
        QVERIFY(reselect(page));
        QTRY_COMPARE(grid->m_motionMask, edited);
        QCOMPARE(page->controls().duration->text(), QString("15"));
        QCOMPARE(page->controls().model->rowCount(), 4);
        QVERIFY(page->isPreviewing());
        // the marked blocks outlined in blue on the live picture, once the view has drawn the
        // new selection's first picture (a busy machine takes a while)
        const QRect area(view->mapTo(f.dialog(), QPoint(0, 0)), view->size());
        int blue = 0, lit = 0;
        QElapsedTimer drawn;
        drawn.start();
        do {
            QTest::qWait(300);
            const QImage shot = f.grab(mode == 0 ? "alarm_motion_page.png" : "alarm_motion_page_d3d.png");
            blue = lit = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor px = shot.pixelColor(x, y);
                    blue += px.blue() > 200 && px.red() < 60 && px.green() < 60;
                    lit += qGray(px.rgb()) > 40;
                }
        } while ((blue <= 200 || lit <= area.width() * area.height() / 4) && drawn.elapsed() < 10000);
        QVERIFY2(blue > 200, qPrintable(QString::number(blue)));
        QVERIFY2(lit > area.width() * area.height() / 4, qPrintable(QString::number(lit)));
        f.pickPage("Network Status");
        QVERIFY(!page->isPreviewing());
    }

    void blockCounts_data()
    {
        QTest::addColumn<int>("device");   // 0 22 x 18, 1 square, 2 plain, 3 no record
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("items");
        QTest::addColumn<QSize>("grid");       // after the enable event
        QTest::addColumn<QByteArray>("gridMask");
        QTest::addColumn<QString>("sentCount");
        QTest::addColumn<QByteArray>("sentMask");
        const QByteArray p396 = pattern(396);
        QTest::newRow("22x18") << 0 << kGrid22x18 << p396 << "22*18" << 7 << QSize(22, 18) << p396
                               << QString::number(kGrid22x18) << p396;
        QTest::newRow("6x1 is 3*2") << 0 << (6 * 65536 + 1) << QByteArray("010101") << "3*2" << 7 << QSize(3, 2)
                                    << QByteArray("010101") << QString::number(3 * 65536 + 2) << QByteArray("010101");
        QTest::newRow("5x4 in no list") << 0 << (5 * 65536 + 4) << pattern(20) << "4*4" << 7 << QSize(4, 4)
                                        << pattern(16) << QString::number(4 * 65536 + 4) << pattern(16);
        QTest::newRow("zero is 4*4") << 0 << 0 << QByteArray() << "4*4" << 7 << QSize(4, 4) << QByteArray(16, '1')
                                     << QString::number(4 * 65536 + 4) << QByteArray(16, '1');
        QTest::newRow("8x8 square") << 1 << (8 * 65536 + 8) << pattern(64) << "8*8" << 32 << QSize(8, 8)
                                    << pattern(64) << QString::number(8 * 65536 + 8) << pattern(64);
        QTest::newRow("8x4 square is 4*4") << 1 << (8 * 65536 + 4) << pattern(32) << "4*4" << 32 << QSize(4, 4)
                                           << pattern(16) << QString::number(4 * 65536 + 4) << pattern(16);
        QTest::newRow("shorter mask") << 2 << (4 * 65536 + 4) << QByteArray("0011") << "4*4" << 6 << QSize(4, 4)
                                      << QByteArray("0011111111111111") << QString::number(4 * 65536 + 4)
                                      << QByteArray("0011111111111111");
        QTest::newRow("longer mask") << 2 << (3 * 65536 + 2) << QByteArray("0201012222") << "3*2" << 6 << QSize(3, 2)
                                     << QByteArray("010101") << QString::number(3 * 65536 + 2) << QByteArray("010101");
        QTest::newRow("no capability record") << 3 << kGrid22x18 << QByteArray("0x1") << "" << 0 << QSize(1, 1)
                                              << QByteArray("0") << QString::number(kGrid22x18) << QByteArray("0x1");
    }
    void blockCounts()
    {
        QFETCH(int, device);
        QFETCH(int, count);
        QFETCH(QByteArray, mask);
        QFETCH(QSize, grid);
        QFETCH(QByteArray, gridMask);
        DKV_DEV_INFO *devices[] = {m_camera, m_square, m_plain, &m_unlisted};
        const int simIndex = device == 3 ? 2 : device;
        Stored s;
        s.blockCount = QByteArray::number(count);
        s.blockConfig = mask;
        s.outputEnable = "0";
        std::unique_ptr<AL_MoveDetect_Widget> page = standalone(devices[device], s);
        AL_MoveDetect_Widget::Controls c = page->controls();
        QTEST(c.blockCount->currentText(), "item");
        QTEST(c.blockCount->count(), "items");
        OverlayEditor *e = page->gridEditor();
        QTRY_COMPARE(QSize(e->m_motionColumns, e->m_motionRows), grid);
        QCOMPARE(e->m_motionMask, gridMask);
        c.save->click();
        QVERIFY(f.waitForCommand(simIndex, CMD_SET_MOTION_ALARM));
        QDomDocument doc;
        const QDomElement w = lastWrite(f.simStore(simIndex), &doc);
        QTEST(w.attribute("BlockCount"), "sentCount");
        QTEST(w.attribute("BlockConfig").toLatin1(), "sentMask");
    }

    void newCountMarksEveryBlockAndCapabilityStays()
    {
        Stored s;
        s.blockCount = QByteArray::number(3 * 65536 + 2);
        s.blockConfig = "000000";
        std::unique_ptr<AL_MoveDetect_Widget> page = standalone(m_camera, s);
        OverlayEditor *e = page->gridEditor();
        QTRY_COMPARE(e->m_motionMask, QByteArray("000000"));
        page->controls().blockCount->setCurrentText("4*3");
        QCOMPARE(QSize(e->m_motionColumns, e->m_motionRows), QSize(4, 3));
        QCOMPARE(e->m_motionMask, QByteArray(12, '1'));
        // the first record stays for the page's life; null is refused
        TDevCapabilityInfo other;
        other.MOTION_DETECT_MORE_BLOCK_SET = 1;
        QCOMPARE(page->setCapability(&other), 0);
        QVERIFY(page->capabilityCopy()->MOTION_DETECT_22X18_BLOCK_ADD);
        QVERIFY(!page->capabilityCopy()->MOTION_DETECT_MORE_BLOCK_SET);
        QCOMPARE(page->setCapability(nullptr), -1);
        // without a capability copy nothing previews
        AL_MoveDetect_Widget bare(m_camera, nullptr);
        putIntoStore(s);
        bare.onRefreshUI();
        bare.startPreview();
        QVERIFY(!bare.isPreviewing());
    }

    void slotRules_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");   // empty: added
        const QString conflict = "Add failed, please confirm if the time conflicts!";
        const QStringList monday = {"1;08:00:00;12:00:00"};
        QStringList full;
        for (int i = 0; i < 24; ++i)
            full << QString("%1;%2:00:00;%2:30:00").arg(i % 7).arg(i, 2, 10, QChar('0'));
        QTest::newRow("same start and end") << QStringList{} << 1 << "00:00:00" << "00:00:00" << conflict;
        QTest::newRow("past midnight") << QStringList{} << 1 << "22:00:00" << "02:00:00" << conflict;
        QTest::newRow("touching") << monday << 1 << "12:00:00" << "18:00:00" << conflict;
        QTest::newRow("another day") << monday << 2 << "12:00:00" << "18:00:00" << QString();
        QTest::newRow("everyday against a day") << QStringList{"7;00:00:00;01:00:00"} << 5 << "00:30:00"
                                                << "02:00:00" << conflict;
        QTest::newRow("a day against everyday") << monday << 7 << "11:00:00" << "11:30:00" << conflict;
        QTest::newRow("enclosing") << monday << 1 << "07:00:00" << "13:00:00" << conflict;
        QTest::newRow("10:00:00-10:00:00 with a full table") << full << 1 << "10:00:00" << "10:00:00" << conflict;
        QTest::newRow("the 25th") << full << 1 << "23:40:00" << "23:50:00" << "No more than 24 time slots!";
    }
    void slotRules()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, day);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        Stored s;
        s.blockCount = QByteArray::number(kGrid22x18);
        s.spans = stored;
        std::unique_ptr<AL_MoveDetect_Widget> page = standalone(m_camera, s);
        AL_MoveDetect_Widget::Controls c = page->controls();
        QCOMPARE(c.model->rowCount(), stored.size());
        c.day->setCurrentIndex(day);
        c.from->setTime(QTime::fromString(from, "HH:mm:ss"));
        c.to->setTime(QTime::fromString(to, "HH:mm:ss"));
        c.add->click();
        if (message.isEmpty()) {
            QVERIFY2(f.presenter().boxes.isEmpty(), qPrintable(lastBox()));
            QCOMPARE(c.model->rowCount(), stored.size() + 1);
        } else {
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].title, QString());
            QCOMPARE(lastBox(), message);
            QCOMPARE(c.model->rowCount(), stored.size());
        }
    }

    void deviceSlotsLoadedAndDeleted()
    {
        QStringList thirty;
        for (int i = 0; i < 30; ++i)
            thirty << QString("%1;%2:%3:00;%2:%3:30").arg(i % 7).arg(i % 10, 2, 10, QChar('0')).arg(i, 2, 10, QChar('0'));
        Stored s;
        s.blockCount = QByteArray::number(kGrid22x18);
        s.spans = thirty;
        std::unique_ptr<AL_MoveDetect_Widget> page = standalone(m_camera, s);
        QCOMPARE(page->controls().model->rowCount(), 30);
        // two fields and day 9 dropped; a day that is no number is Sunday; times rewritten
        s.spans = QStringList{"1;08:00:00", "9;01:00:00;02:00:00", "x;3:4:5;04:00:00", "2;10:00:00;11:00:00",
                              "2;10:30:00;12:00:00", "1;05:00:00;06:00:00"};
        putIntoStore(s);
        page->onRefreshUI();
        AL_MoveDetect_Widget::Controls c = page->controls();
        QCOMPARE(tableRows(c.model), (QStringList{"0|Sunday|03:04:05|04:00:00|0", "1|Tuesday|10:00:00|11:00:00|2",
                                                  "2|Monday|05:00:00|06:00:00|1"}));
        // deleting the first row renumbers the rest; no current row: only the renumbering
        c.table->setCurrentIndex(c.model->index(0, 0));
        c.del->click();
        QCOMPARE(tableRows(c.model), (QStringList{"0|Tuesday|10:00:00|11:00:00|2", "1|Monday|05:00:00|06:00:00|1"}));
        c.table->setCurrentIndex(QModelIndex());
        c.del->click();
        QCOMPARE(c.model->rowCount(), 2);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void body_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<bool>("storedGrid");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = "<MotionDetectAlarm Enable=\"1\"\n";
        const QByteArray values = "Sensitivity=\"40\"\nAlarmThreshold=\"30\"\nNightSensitivity=\"70\"\n"
                                  "NightAlarmThreshold=\"20\"\nNightStartTime=\"19:00:00\"\nNightEndTime=\"06:30:00\"\n"
                                  "DayNightSwitch=\"1\">\n<EnableTimeList>\n";
        const QByteArray tail = "</EnableTimeList>\n<AlarmAction>\n<AlarmOutputAction Enable=\"1\"\nPortIndex=\"1\"\n"
                                "ChannelType=\"alarmoutput1\"\nTriggerType=\"HIGH\"\nDuration=\"&quot;5\"/>\n"
                                "</AlarmAction>\n</MotionDetectAlarm>";
        const QByteArray grid = "BlockCount=\"262148\"\nBlockConfig=\"0110\"\n";
        const auto slot = [](int day, const char *start, const char *end) {
            return QByteArray("<Workday Day=\"") + QByteArray::number(day) + "\">\n<TimeSpan StartTime=\"" + start
                   + "\"\nEndTime=\"" + end + "\"/>\n</Workday>\n";
        };
        QTest::newRow("Sunday first, then each Monday slot in table order")
            << QList<int>{1, 0, 1} << false
            << head + grid + values + slot(0, "01:00:01", "02:00:01") + slot(1, "01:00:00", "02:00:00")
                   + slot(1, "01:00:02", "02:00:02") + tail;
        QTest::newRow("no slot") << QList<int>{} << false << head + grid + values + tail;
        QTest::newRow("everyday last, stored grid")
            << QList<int>{7, 6} << true
            << head + "BlockCount=\"1441810\"\nBlockConfig=\"&lt;1\"\n" + values + slot(6, "01:00:01", "02:00:01")
                   + slot(7, "01:00:00", "02:00:00") + tail;
    }
    void body()
    {
        QFETCH(QList<int>, days);
        QFETCH(bool, storedGrid);
        AL_MoveDetect_Widget::SaveValues v;
        v.enable = "1";
        v.sensitivity = "40";
        v.threshold = "30";
        v.nightSensitivity = "70";
        v.nightThreshold = "20";
        v.nightStart = "19:00:00";
        v.nightEnd = "06:30:00";
        v.dayNight = "1";
        v.storedGrid = storedGrid;
        v.blockCount = "262148";
        v.blockConfig = "0110";
        v.storedBlockCount = "1441810";
        v.storedBlockConfig = "<1";
        v.outputEnable = "1";
        v.outputTrigger = "HIGH";
        v.duration = "\"5";
        QList<AL_MoveDetect_Widget::SlotRow> rows;
        for (int i = 0; i < days.size(); ++i)
            rows << AL_MoveDetect_Widget::SlotRow{days[i], QString("01:00:0%1").arg(i), QString("02:00:0%1").arg(i)};
        QTEST(AL_MoveDetect_Widget::motionAlarmBody(v, rows), "expected");
    }

    void nightSwitchAndDuration()
    {
        // disabled with the night switch on: both lists show Disable and go out as "0"
        Stored s;
        s.enable = "0";
        s.dayNight = "1";
        s.blockCount = QByteArray::number(4 * 65536 + 4);
        s.blockConfig = "0123012301230123";
        std::unique_ptr<AL_MoveDetect_Widget> page = standalone(m_camera, s);
        AL_MoveDetect_Widget::Controls c = page->controls();
        QCOMPARE(c.nightSwitch->currentIndex(), 0);
        QCOMPARE(c.outputEnable->currentIndex(), 0);
        QVERIFY(!c.nightStart->isEnabled() && !c.day->isEnabled() && !c.duration->isEnabled());
        QVERIFY(!page->gridEditor()->m_motionEditable);
        c.save->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_MOTION_ALARM));
        QDomDocument doc;
        QDomElement w = lastWrite(f.simStore(0), &doc);
        QCOMPARE(w.attribute("Enable"), QString("0"));
        QCOMPARE(w.attribute("DayNightSwitch"), QString("0"));
        QCOMPARE(w.firstChildElement("AlarmAction").firstChildElement("AlarmOutputAction").attribute("Enable"),
                 QString("0"));
        QCOMPARE(w.attribute("BlockConfig"), QString("0111011101110111"));

        // enabled with the output on and no duration: with gpio_output the message and nothing sent
        s.enable = "1";
        s.duration = "";
        page = standalone(m_camera, s);
        QVERIFY(page->controls().outputGroup->isVisibleTo(page.get()));
        f.simStore(0).clearCommandLog();
        page->controls().save->click();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(lastBox(), QString("please input ouput duration value!"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_MOTION_ALARM), 0);
        // without it the output group is not shown and the body carries the empty duration
        page = standalone(m_plain, s);
        QVERIFY(!page->controls().outputGroup->isVisibleTo(page.get()));
        page->controls().save->click();
        QVERIFY(f.waitForCommand(2, CMD_SET_MOTION_ALARM));
        w = lastWrite(f.simStore(2), &doc);
        const QDomElement out = w.firstChildElement("AlarmAction").firstChildElement("AlarmOutputAction");
        QVERIFY(out.hasAttribute("Duration"));
        QCOMPARE(out.attribute("Duration"), QString());
        QCOMPARE(out.attribute("Enable"), QString("1"));
    }

    void refusedAndUnansweredWrites_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("no answer") << int(Fault::Silent);
    }
    void refusedAndUnansweredWrites()
    {
        QFETCH(int, fault);
        AL_MoveDetect_Widget *page = openPage();
        QVERIFY(page);
        AL_MoveDetect_Widget::Controls c = page->controls();
        c.sensitivity->setValue(77);
        if (Fault(fault) == Fault::Silent)
            DVK_SetOption("link/command_timeout_ms", "1000");
        f.simStore(0).setAnswerFault(CMD_SET_MOTION_ALARM, Fault(fault), false, -1);
        c.save->click();
        const bool shown = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
        DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(shown);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(lastBox(), QString("Configuration failure"));
        QCOMPARE(c.sensitivity->value(), 77);
        QCOMPARE(c.model->rowCount(), 4);
    }

    void unreadableAnswersChangeNothing_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableAnswersChangeNothing()
    {
        QFETCH(int, fault);
        AL_MoveDetect_Widget *page = openPage();
        QVERIFY(page);
        const QStringList rows = tableRows(page->controls().model);
        const std::string mask = RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm.BlockConfig;
        const QByteArray shownMask = page->gridEditor()->m_motionMask;
        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault(fault));
        const int since = f.answers().size();
        page->requestConfig(m_camera);
        QVERIFY(f.waitForAnswer(CMD_GET_ALARM_CONFIG, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 5000));
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(lastBox(), QString("The device's answer could not be read"));
        QCOMPARE(tableRows(page->controls().model), rows);
        QCOMPARE(RemoteCfgStore::instance()->AlarmConfig.MotionDetectAlarm.BlockConfig, mask);
        QCOMPARE(page->gridEditor()->m_motionMask, shownMask);
        QVERIFY(page->isPreviewing());
    }

    // The operator's way: the device list's "Remote configuration" on the demo camera, then
    // both alarm pages under "Smart Analyze". Last: it hands the SDK's answers to the main window.
    void reachedFromTheDeviceList()
    {
        MainWindow w;
        w.createPages();
        MainviewDeviceList *list = w.mainView()->deviceList();
        listInTree(list, {m_camera});
        list->selectDeviceItem(m_camera);
        QVERIFY(list->menuActionsFor(m_camera).contains(list->remoteConfigAction()));
        DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, nullptr);
        QDomDocument seedDoc;
        const QByteArray seedMask = simMotion(f.simStore(0), &seedDoc).attribute("BlockConfig").toLatin1();

        enum { Opening, InputShown, MotionShown, Done } state = Opening;
        QStringList inputRows;
        QString blockItem;
        QByteArray shownMask;
        bool previewing = false;
        QTimer look;
        const auto pick = [](RemoteConfigSetting *d, const char *page) {
            if (QStandardItem *item = d->treeItem("Smart Analyze", page))
                d->onTreeViewTreeClicked(item->index());
        };
        connect(&look, &QTimer::timeout, [&] {
            RemoteConfigSetting *d = w.remoteConfigDialog();
            if (!d || !d->isVisible() || !w.isConfigDialogOpen())
                return;
            switch (state) {
            case Opening:
                if (d->pageStack()->currentWidget() != d->registeredPage(PAGE_NETWORK_STATUS))
                    return;
                d->treeView()->expandAll();
                pick(d, "IO Input Alarm");
                state = InputShown;
                return;
            case InputShown: {
                auto *input = qobject_cast<AL_IOInput_Widget *>(d->pageStack()->currentWidget());
                if (!input || !input->isBuilt())
                    return;
                for (int r = 0; r < input->controls().model->rowCount(); ++r)
                    inputRows << input->controls().model->item(r, 2)->text();
                pick(d, "Motion Alarm");
                state = MotionShown;
                return;
            }
            case MotionShown: {
                auto *motion = qobject_cast<AL_MoveDetect_Widget *>(d->pageStack()->currentWidget());
                if (!motion || !motion->isBuilt() || motion->gridEditor()->m_motionMask != seedMask)
                    return;
                auto *gl = qobject_cast<ZEL_VideoView_RmCfg *>(motion->previewView());
                if (!gl || gl->previewVideoSize().width() < 10)
                    return;
                QTest::qWait(500);
                blockItem = motion->controls().blockCount->currentText();
                shownMask = motion->gridEditor()->m_motionMask;
                previewing = motion->isPreviewing();
                const QRect g = d->frameGeometry();
                const QImage shot = d->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
                const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
                if (!dir.isEmpty())
                    shot.save(dir + "/alarm_motion_from_device_list.png");
                state = Done;
                look.stop();
                d->reject();
                return;
            }
            case Done:
                return;
            }
        });
        look.start(50);
        QTimer::singleShot(40000, &look, [&] {
            if (w.remoteConfigDialog())
                w.remoteConfigDialog()->reject();
        });
        list->remoteConfigAction()->trigger();
        QVERIFY(waitFor([&] { return w.remoteConfigDialog() && !w.isConfigDialogOpen(); }, 45000));
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        QCOMPARE(int(state), int(Done));
        QCOMPARE(inputRows, (QStringList{"08:00:00", "13:00:00", "09:00:00", "00:00:00"}));
        QCOMPARE(blockItem, QString("22*18"));
        QCOMPARE(shownMask, seedMask);
        QVERIFY(previewing);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgMotionAlarm)
#include "tst_remotecfg_motion_alarm.moc"
