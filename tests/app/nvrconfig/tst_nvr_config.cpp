// The recorder configuration window against devsim: the menu per recorder kind and flag,
// the reads each item sends (and their pauses), the routing of LAN and cloud answers to
// the pages, the write results in the hint box, the sizes and the pages' last good texts
// under malformed, cut and missing answers.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_write_tracker.h"
#include "qethernet_cloud_pw_set.h"
#include "qnvr_web_message_box.h"
#include "qsyn_cnf_maintain_setting.h"
#include "qsys_cnf_ethernet_setting.h"
#include "qsys_cnf_gb28181_setting.h"
#include "qsys_cnf_general_setting.h"
#include "qsys_cnf_peripheral_setting.h"
#include "qsys_cnf_preview_setting.h"
#include "qsys_cnf_stream_setting.h"
#include "qsys_cnf_system_info.h"
#include "qsys_cnf_time_setting.h"
#include "qsys_cnf_user_setting.h"
#include "qsys_config_label.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <functional>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

using Reader = std::function<QByteArray(CNVRConfig *)>;

// The serial number the system information page shows.
QByteArray serialShown(CNVRConfig *w)
{
    auto *field = w->systemInfoPage()->findChild<QLineEdit *>("m_lineEditProductSerialNum");
    return field ? field->text().toUtf8() : QByteArray();
}

// The last good text of the reader of a code.
Reader readerOf(int code)
{
    switch (code) {
    case 2500: return [](CNVRConfig *w) { return w->generalPage()->lastAnswer(); };
    case 2510: return [](CNVRConfig *w) { return w->userPage()->lastAnswer(); };
    case 2505: return [](CNVRConfig *w) { return w->timePage()->lastAnswer(); };
    case 2560: return [](CNVRConfig *w) { return w->streamPage()->lastEncode(); };
    case 2561: return [](CNVRConfig *w) { return w->streamPage()->lastEncodeCaps(); };
    case 2550: return [](CNVRConfig *w) { return w->previewPage()->lastAnswer(); };
    case 2005: return [](CNVRConfig *w) { return w->ethernetPage()->lastAnswer(); };
    case 2015: return [](CNVRConfig *w) { return w->gb28181Page()->lastAnswer(); };
    case 2515: return [](CNVRConfig *w) { return w->cloudPassword.toUtf8(); };
    case 3000:
    case 3030: return [](CNVRConfig *w) { return serialShown(w); };
    case 3020: return [](CNVRConfig *w) { return w->maintainPage()->lastAnswer(); };
    case 3500: return [](CNVRConfig *w) { return w->peripheralPage()->lastDiskList(); };
    case 3502: return [](CNVRConfig *w) { return w->peripheralPage()->lastStoragePolicy(); };
    default: return nullptr;
    }
}

// The pointer enters a menu label, as the operator moves onto it.
void hover(QWidget *label)
{
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(label, &enter);
    QCoreApplication::processEvents();
}

QSysConfigLabel *itemLabelOf(CNVRConfig *w, int itemId)
{
    for (int i = 0; i < 6; ++i)
        if (w->itemLabel(i)->isVisibleTo(w) && w->itemLabel(i)->getIndex() == itemId)
            return w->itemLabel(i);
    return nullptr;
}

int word(int code, int status) { return int((uint32_t(uint8_t(status)) << 24) | uint32_t(code)); }

// A page that writes, as the recorder pages do: it sends and hands the result over.
class WritingPage : public QWidget {
public:
    explicit WritingPage(CNVRConfig *window) : QWidget(window), m_window(window) {}
    int save(int code, const QByteArray &body)
    {
        const int rc = RemoteCfgSender::instance()->setConfig(m_window->device(), code, body.constData(), -1);
        return m_window->writeTracker()->track(code, rc, "Config Success", "Config Fail");
    }

private:
    CNVRConfig *m_window;
};

} // namespace

class TestNvrConfig : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_gb = nullptr;      // LAN recorder with GB28181_NVR
    DKV_DEV_INFO *m_plain = nullptr;   // LAN recorder without
    DKV_DEV_INFO *m_cloud = nullptr;   // cloud recorder through the fake cloud

    CNVRConfig *w() { return f.window(); }

    static int nines(const QList<NvrMenuEntry> &list)
    {
        int n = 0;
        for (const NvrMenuEntry &e : list)
            n += e.itemId == 9;
        return n;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error, true), qPrintable(error));
        m_gb = f.lanRecorder(NvrConfigFixture::GbRecorder);
        m_plain = f.lanRecorder(NvrConfigFixture::PlainRecorder);
        m_cloud = f.cloudRecorder();
        QVERIFY(m_gb && m_plain && m_cloud);
        QVERIFY(m_gb->bGb28181Nvr && m_gb->bMultipleIp && m_gb->bGb28181AlarmInput);
        QVERIFY(!m_plain->bGb28181Nvr);
    }

    void cleanupTestCase() { f.stop(); }

    void init()
    {
        f.clearFaults();
        f.clearLogs();
        f.closeHint();
        w()->writeTracker()->dropAll();
        w()->writeTracker()->setAnswerTimeoutMs(0);
    }

    // ---- the menu

    void firstRefreshWithoutDeviceSendsNothing()
    {
        // the grid refreshes the new window before it has a recorder
        CNVRConfig *window = w();
        QCOMPARE(window->currentGroup(), 0);
        QCOMPARE(window->pageStack()->currentWidget(), window->page(1));
        QCOMPARE(window->itemLabel(0)->text(), QString("General"));
        QVERIFY(!window->itemLabel(3)->isVisibleTo(window));
        // without a recorder the pages still switch and nothing is sent
        for (int item : {2, 3, 5, 6, 8, 9, 11, 13, 14, 16}) {
            window->showPage(item);
            QCOMPARE(window->pageStack()->currentWidget(), window->page(item));
        }
        window->showPage(4);   // a group number has no page
        QCOMPARE(window->pageStack()->currentWidget(), window->page(16));
        QTest::qWait(200);
        for (int d = 0; d < 3; ++d)
            QVERIFY(f.store(d).commandLog().isEmpty());
    }

    void menuFollowsTheRecorder()
    {
        // a cloud recorder: no General and Network tabs, opened on the stream page
        CNVRConfig *window = f.open(m_cloud, 1, 4);
        QVERIFY(!window->groupTab(0)->isVisibleTo(window) && !window->groupTab(7)->isVisibleTo(window));
        QVERIFY(window->groupTab(4)->isVisibleTo(window));
        QCOMPARE(window->currentGroup(), 4);
        QCOMPARE(window->pageStack()->currentWidget(), window->page(5));
        QVERIFY(f.waitForCommand(NvrConfigFixture::CloudRecorder, 2561));
        // selectGroup (0) still asks the cloud recorder for its general settings
        window->selectGroup(0);
        QCOMPARE(window->pageStack()->currentWidget(), window->page(1));
        QVERIFY(f.waitForCommand(NvrConfigFixture::CloudRecorder, 2500));
        QVERIFY(waitFor([&] { return !window->generalPage()->lastAnswer().isEmpty(); }));

        // a LAN recorder afterwards: the tabs again, on General
        window->hide();
        window = f.open(m_plain, 1, 0);
        QVERIFY(window->groupTab(0)->isVisibleTo(window) && window->groupTab(7)->isVisibleTo(window));
        QCOMPARE(window->currentGroup(), 0);
        QCOMPARE(window->pageStack()->currentWidget(), window->page(1));

        // the GB28181 item follows the flag, listed once at most
        QCOMPARE(nines(window->entries(7)), 0);
        window->hide();
        window = f.open(m_gb, 1, 7);
        QCOMPARE(nines(window->entries(7)), 1);
        QVERIFY(itemLabelOf(window, 9));
        window->hide();
        window = f.open(m_gb, 1, 7);
        QCOMPARE(nines(window->entries(7)), 1);
        window->hide();
        window = f.open(m_plain, 1, 7);
        QCOMPARE(nines(window->entries(7)), 0);
        QVERIFY(!itemLabelOf(window, 9));
        QCOMPARE(window->pageStack()->currentWidget(), window->page(8));
        window->hide();
        window = f.open(m_gb, 1, 7);
        QCOMPARE(nines(window->entries(7)), 1);
        // the flags reach the pages that use them
        QVERIFY(window->gb28181Page()->multipleIp());
        QCOMPARE(window->timePage()->dateFormatBox()->count(), 6);
        window->hide();
    }

    void resizeKeepsTheGroup()
    {
        CNVRConfig *window = f.open(m_gb, 1, 7);
        window->resize(900, 700);
        QCoreApplication::processEvents();
        QCOMPARE(window->currentGroup(), 7);
        QCOMPARE(window->pageStack()->currentWidget(), window->page(8));
        window->hide();
    }

    // ---- the reads of each item

    void itemsSendTheirReads_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<int>>("codes");   // in order; answered ones reach a reader
        QTest::newRow("general") << 0 << 1 << QList<int>{2500};
        QTest::newRow("user") << 0 << 2 << QList<int>{2510};
        QTest::newRow("time") << 0 << 3 << QList<int>{2505};
        QTest::newRow("stream") << 4 << 5 << QList<int>{2561, 2560};
        QTest::newRow("osd") << 4 << 6 << QList<int>{2550};
        QTest::newRow("network") << 7 << 8 << QList<int>{2005};
        QTest::newRow("gb28181") << 7 << 9 << QList<int>{2015};
        QTest::newRow("information") << 12 << 13 << QList<int>{2515, 3000};
        QTest::newRow("maintain") << 12 << 14 << QList<int>{3020};
        QTest::newRow("disks") << 15 << 16 << QList<int>{3500, 3502};
    }
    void itemsSendTheirReads()
    {
        QFETCH(int, group);
        QFETCH(int, item);
        QFETCH(QList<int>, codes);
        const int d = NvrConfigFixture::GbRecorder;
        CNVRConfig *window = f.open(m_gb, 1, group == 0 ? 4 : 0);
        // the group tab, then the item label, as the pointer moves over them
        hover(window->groupTab(group));
        QCOMPARE(window->currentGroup(), group);
        QSysConfigLabel *label = itemLabelOf(window, item);
        QVERIFY(label);
        QTest::qWait(300);
        f.clearLogs();
        QElapsedTimer pause;
        pause.start();
        hover(label);
        const qint64 spent = pause.elapsed();
        QCOMPARE(window->pageStack()->currentWidget(), window->page(item));
        for (int code : codes)
            QVERIFY2(f.waitForCommand(d, code), qPrintable(QString::number(code)));
        // two requests in a row: in order, the window waiting 50 ms between them
        if (codes.size() == 2 && item != 5) {
            QVERIFY(f.sent(d, codes[0]).first().timeMs <= f.sent(d, codes[1]).first().timeMs);
            QVERIFY2(spent >= 50, qPrintable(QString::number(spent)));
        }
        for (int code : codes) {
            Reader read = readerOf(code);
            QVERIFY2(waitFor([&] { return !read(window).isEmpty(); }), qPrintable(QString::number(code)));
        }
        // hovering the item on show asks again
        const int before = f.count(d, codes.first());
        hover(label);
        QVERIFY(f.waitForCommand(d, codes.first(), before + 1));
        window->hide();
    }

    void recordPlanAndChannelZero()
    {
        const int d = NvrConfigFixture::GbRecorder;
        CNVRConfig *window = f.open(m_gb, 0, 0);
        window->selectGroup(10);   // no tab: reached by its number only
        QCOMPARE(window->pageStack()->currentWidget(), window->page(11));
        QVERIFY(f.waitForCommand(d, CMD_NVR_GET_RECORD_CONFIG));
        // channel 0 (the recorder itself) leaves the stream and OSD pages unfilled
        f.clearLogs();
        window->selectGroup(4);
        window->showPage(6);
        QTest::qWait(400);
        QCOMPARE(f.count(d, 2561) + f.count(d, 2560) + f.count(d, 2550), 0);
        window->hide();
    }

    void reopeningAsksForGeneralTwice()
    {
        const int d = NvrConfigFixture::GbRecorder;
        f.open(m_gb, 1, 12)->hide();
        f.clearLogs();
        f.open(m_gb, 1, 0);
        QVERIFY(f.waitForCommand(d, 2500, 2));
        QTest::qWait(200);
        QCOMPARE(f.count(d, 2500), 2);
        w()->hide();
    }

    void informationAsksForThePasswordFirst()
    {
        // LAN: 2515, then 3000 50 ms later; the cloud password dialog fills the window's copy
        CNVRConfig *window = f.open(m_gb, 1, 12);
        window->cloudPassword = "stale";
        f.clearLogs();
        QElapsedTimer pause;
        pause.start();
        window->showPage(13);
        QVERIFY(pause.elapsed() >= 50);
        QVERIFY(window->cloudPassword.isEmpty());
        const int d = NvrConfigFixture::GbRecorder;
        QVERIFY(f.waitForCommand(d, 3000));
        QVERIFY(f.sent(d, 3000).first().timeMs >= f.sent(d, 2515).first().timeMs);
        QVERIFY(waitFor([&] { return window->cloudPassword == "cloud1234"; }));
        QCOMPARE(window->ethernetPage()->cloudPasswordDialog()->passwordEdit()->text(), QString("cloud1234"));
        QVERIFY(waitFor([&] { return serialShown(window) == "SIMNVRCFG001"; }));
        window->hide();

        // cloud: 1012 with an empty ChannelId, its answer reaches the page as 3030
        window = f.open(m_cloud, 1, 12);
        const int c = NvrConfigFixture::CloudRecorder;
        QVERIFY(f.waitForCommand(c, 1012));
        const ConfigStore::LoggedCommand version = f.sent(c, 1012).first();
        QCOMPARE(version.body, QByteArray("<REQUEST_PARAM ChannelId=\"\"/>"));
        QCOMPARE(version.body.size(), 29);
        QVERIFY(f.sent(c, 1012).first().timeMs >= f.sent(c, 2515).first().timeMs);
        QCOMPARE(f.count(c, 3000), 0);
        QVERIFY(waitFor([&] { return serialShown(window) == "SIMNVRCFG003"; }));
        window->hide();
    }

    // ---- routing

    void lanRouting_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("read");
        QTest::newRow("own 2500") << true << 2500 << 0 << true;
        QTest::newRow("own 3000") << true << 3000 << 0 << true;
        QTest::newRow("own 3502") << true << 3502 << 0 << true;
        QTest::newRow("refused read") << true << 2500 << 1 << false;
        QTest::newRow("negative status") << true << 3020 << -2 << false;
        QTest::newRow("another recorder") << false << 2500 << 0 << false;
        QTest::newRow("code without page") << true << 2520 << 0 << false;
    }
    void lanRouting()
    {
        QFETCH(bool, own);
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(bool, read);
        CNVRConfig *window = f.open(m_gb, 1, 15);
        static int marker = 0;
        const QByteArray mark = QByteArray::number(++marker);
        const QByteArray text = "<REQUEST_PARAM Marker=\"" + mark + "\" SerialNumber=\"" + mark + "\" />";
        const int readCode = code == 2520 ? 2500 : code;
        // the system information page shows what it read, the others keep the text
        const QByteArray shown = readCode == 3000 ? mark : text;
        const QByteArray before = readerOf(readCode)(window);
        window->onDeviceResponse(own ? m_gb : m_plain, text.constData(), word(code, status));
        QCOMPARE(readerOf(readCode)(window) == shown, read);
        if (!read)
            QCOMPARE(readerOf(readCode)(window), before);
        window->hide();
    }

    void cloudFilter_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("read");
        const QString param = "<RESPONSE_PARAM SerialNumber=\"S%1\" />";
        const QString id = QString("<DevId>%1</DevId>").arg(NvrConfigFixture::kCloudId);
        QTest::newRow("3000") << id + param.arg(1) << 3000 << true;
        QTest::newRow("1012 is not the window's") << id + param.arg(2) << 1012 << false;
        QTest::newRow("code outside the list") << id + param.arg(3) << 2520 << false;
        QTest::newRow("no DevId") << param.arg(4) << 3000 << false;
        QTest::newRow("no closing DevId") << QString("<DevId>%1").arg(NvrConfigFixture::kCloudId) + param.arg(5) << 3000 << false;
        QTest::newRow("unknown device") << "<DevId>999999</DevId>" + param.arg(6) << 3000 << false;
        QTest::newRow("another device") << "<DevId>" + QString::fromUtf8(m_plain->szDevKey) + "</DevId>" + param.arg(7)
                                        << 3000 << false;
    }
    void cloudFilter()
    {
        QFETCH(QString, xml);
        QFETCH(int, code);
        QFETCH(bool, read);
        CNVRConfig *window = f.open(m_cloud, 1, 15);
        const QByteArray before = serialShown(window);
        window->onCloudResponse(xml, code);
        const QByteArray after = serialShown(window);
        if (read)
            QCOMPARE(after, QByteArray("S1"));   // read with the DevId element cut off
        else
            QCOMPARE(after, before);
        window->hide();
    }

    // ---- write results

    void writeResults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("hint");
        QTest::newRow("accepted") << "ok" << "Config Success";
        QTest::newRow("refused by the recorder") << "refused" << "Config Fail";
        QTest::newRow("no answer") << "silent" << "Config Fail";
        QTest::newRow("not sent") << "unsent" << "Config Fail";
        QTest::newRow("cloud acknowledgement") << "cloud" << "Config Success";
    }
    void writeResults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, hint);
        const bool cloud = kind == "cloud";
        const int d = cloud ? NvrConfigFixture::CloudRecorder : NvrConfigFixture::GbRecorder;
        CNVRConfig *window = f.open(cloud ? m_cloud : m_gb, 1, 15);
        window->writeTracker()->setAnswerTimeoutMs(1500);
        if (kind == "refused")
            f.store(d).setAnswerFault(2520, ConfigStore::Fault::Status, false, 3);
        if (kind == "silent")
            f.store(d).setAnswerFault(2520, ConfigStore::Fault::Silent);
        const int64_t handle = m_gb->lLoginHandle;
        if (kind == "unsent")
            m_gb->lLoginHandle = 0x7ABCDEF;   // no such login: the SDK refuses the send
        WritingPage page(window);
        QElapsedTimer clock;
        clock.start();
        const int rc = page.save(2520, "<GeneralConfig\r\nTransparency=\"1\"\n/>");
        m_gb->lLoginHandle = handle;
        if (kind == "unsent") {
            QVERIFY(rc < 0);
            QVERIFY(f.hintShown());   // at once
            QCOMPARE(f.hintText(), hint);
            QCOMPARE(window->writeTracker()->pendingCount(), 0);
            window->hide();
            return;
        }
        QCOMPARE(rc, 0);
        QVERIFY(!f.hintShown());   // only the answer tells
        QVERIFY(waitFor([&] { return f.hintShown(); }, 8000));
        QCOMPARE(f.hintText(), hint);
        QCOMPARE(window->hintBox()->windowTitle(), QString("Hint"));
        if (kind == "silent")
            QVERIFY(clock.elapsed() >= 1400);
        QCOMPARE(window->writeTracker()->pendingCount(), 0);
        // an accepted write lands in the recorder's general settings
        if (kind == "ok")
            QVERIFY(f.store(d).document(2500).contains("Transparency=\"1\""));
        window->hide();
    }

    // ---- sizes and closing

    void sizeForScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920") << QSize(1920, 1080) << QSize(1152, 810);
        QTest::newRow("2560") << QSize(2560, 1440) << QSize(1280, 840);
        QTest::newRow("3840") << QSize(3840, 2160) << QSize(1280, 840);
        QTest::newRow("2559") << QSize(2559, 1440) << QSize(1535, 1080);
    }
    void sizeForScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, size);
        QCOMPARE(CNVRConfig::windowSizeForScreen(screen), size);
        // dragging onto a screen of that size gives the window that size
        CNVRConfig::setScreenSizeSource([screen] { return screen; });
        CNVRConfig *window = f.open(m_gb, 1, 0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
        QCOMPARE(window->size(), size);
        QCOMPARE(window->closeButton()->size(), screen.width() >= 2560 ? QSize(25, 25) : QSize(20, 20));
        CNVRConfig::setScreenSizeSource(nullptr);
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->hide();
    }

    void closeTellsTheGridAndHides()
    {
        CNVRConfig *window = f.open(m_gb, 1, 0);
        QSignalSpy closed(window, &CNVRConfig::sigClosed);
        window->closeButton()->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window->isVisible());
        // the same window serves the next recorder
        QCOMPARE(f.open(m_plain, 1, 0), window);
        QCOMPARE(window->device(), m_plain);
        window->hide();
    }

    // ---- faults: the pages keep their last good text

    void faultsKeepLastGoodText_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fault");
        for (auto [item, code] : {std::pair{1, 2500}, {2, 2510}, {3, 2505}, {8, 2005}, {9, 2015}, {14, 3020},
                                  {16, 3500}, {16, 3502}, {5, 2561}, {6, 2550}}) {
            for (auto [name, fault] : {std::pair{"malformed", int(ConfigStore::Fault::Malformed)},
                                       {"cut", int(ConfigStore::Fault::Cut)},
                                       {"unanswered", int(ConfigStore::Fault::Silent)}})
                QTest::addRow("%d %s", code, name) << item << code << fault;
        }
    }
    void faultsKeepLastGoodText()
    {
        QFETCH(int, item);
        QFETCH(int, code);
        QFETCH(int, fault);
        const int d = NvrConfigFixture::GbRecorder;
        CNVRConfig *window = f.open(m_gb, 1, 0);
        QTest::qWait(400);   // the reads of the opening are answered before the faults are set
        Reader read = readerOf(code);
        // a good answer first (a marked one, so an old text cannot pass for it)
        QByteArray good = f.store(d).document(code, code == 2561 || code == 2550 ? 0 : -1);
        QVERIFY(!good.isEmpty());
        good.replace("/>", QByteArray(" Mark=\"") + QTest::currentDataTag() + "\" />");
        f.store(d).setAnswerFault(code, ConfigStore::Fault::Body, false, 0, good);
        window->showPage(item);
        QVERIFY2(waitFor([&] { return read(window) == good; }), read(window).constData());
        // then the broken one
        const int sentBefore = f.count(d, code);
        f.store(d).setAnswerFault(code, ConfigStore::Fault(fault));
        window->showPage(item);
        QVERIFY(f.waitForCommand(d, code, sentBefore + 1));
        QTest::qWait(400);
        QCOMPARE(read(window), good);
        window->hide();
    }
};

QTEST_MAIN(TestNvrConfig)
#include "tst_nvr_config.moc"
