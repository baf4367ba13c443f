// The system maintenance page against devsim: its rows by device and factory mode, the
// recoveries after the operator's yes (which command, devsim's seeds back, the success or
// failure box, the reboot and the link coming back), the hardware-default paths by the
// device's function codes, the factory reset's three answers and no answer, and the
// function-code answers that cannot be read.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_sender.h"
#include "system/sy_system_maintain_widget.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QLabel>
#include <QMutex>
#include <QStackedWidget>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

// the SDK's status events of one run, in order
struct EventLog {
    QMutex mutex;
    QList<int> events;
    static long callback(int64_t, int event, const char *, void *user)
    {
        auto *self = static_cast<EventLog *>(user);
        QMutexLocker lock(&self->mutex);
        self->events << event;
        return 0;
    }
    QList<int> taken()
    {
        QMutexLocker lock(&mutex);
        return events;
    }
};

} // namespace

class TestSystemMaintain : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;   // function codes "0"
    DKV_DEV_INFO *m_smart = nullptr;    // function codes "1,4,5"

    SY_SystemMaintain_Widget *openPage(DKV_DEV_INFO *device)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage("System Maintain"))
            return nullptr;
        auto *page = qobject_cast<SY_SystemMaintain_Widget *>(f.dialog()->registeredPage(PAGE_SYSTEM_MAINTAIN));
        if (!page || f.dialog()->pageStack()->currentWidget() != page)
            return nullptr;   // shown at once, no waiting page
        f.presenter().boxes.clear();
        return page;
    }
    // Reads the capability list (1800) and keeps its distributor flag in the record, as
    // the main window does at login.
    bool readCapabilityList(DKV_DEV_INFO *device)
    {
        const int since = f.answers().size();
        DVK_Loc_SendCommand(device->lLoginHandle, 1800, 0, nullptr, -1);
        if (!f.waitForAnswer(1800, 5000, since))
            return false;
        for (const auto &a : f.answers().mid(since))
            if ((a.word & 0xFFFFFF) == 1800)
                device->bDistributorRestore = a.text.contains("distributor_simple_restore") ? 1 : 0;
        return true;
    }
    // the codes devsim received from `since` on, among those of the page
    QList<int> sentCodes(int device, int since = 0)
    {
        static const QSet<int> page = {1002, 1007, 1096, 1100, 1206, 1700, 1801};
        QList<int> out;
        const auto log = f.simStore(device).commandLog();
        for (int i = since; i < log.size(); ++i)
            if (page.contains(log[i].code))
                out << log[i].code;
        return out;
    }

private slots:
    void initTestCase()
    {
        DeviceConfig plain = remotecfg_test::camera("Maintained camera", "support_maintian_restore");
        DeviceConfig smart = remotecfg_test::camera("Smart camera", "support_maintian_restore");
        smart.funcCode = "1,4,5";
        QString error;
        QVERIFY2(f.start({plain, smart}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        m_smart = f.loginDevice(1);
        QVERIFY(m_camera && m_smart);
        setProgramFactoryMode(true);
    }
    void cleanupTestCase()
    {
        setProgramFactoryMode(false);
        f.stop();
    }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
            // reboots are logged and refused, so the link stays up (one test lets it happen)
            f.simStore(i).setAnswerFault(CMD_REBOOT, Fault::Status, true, -1);
        }
        f.presenter().answerYes = true;
        f.setFactoryMode(true);
        setProgramFactoryMode(true);
    }

    void rows_data()
    {
        QTest::addColumn<uint32_t>("kind");
        QTest::addColumn<bool>("distributor");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QString>("description");
        const QString retain = "Simply restore device parameters(Retain the binding relationship, save Ethernet and "
                               "password config)";
        const QString plain = "Simply restore device parameters(save Ethernet and password config)";
        QTest::newRow("LAN, distributor, factory") << 0u << true << true << retain;
        QTest::newRow("LAN, plain, no factory mode") << 0u << false << false << plain;
        QTest::newRow("cloud, factory") << 2u << false << true << plain;
    }
    void rows()
    {
        QFETCH(uint32_t, kind);
        QFETCH(bool, distributor);
        QFETCH(bool, factory);
        QFETCH(QString, description);
        QVERIFY(f.setFactoryMode(factory));
        DKV_DEV_INFO device;
        resetDevInfo(&device);
        device.eDevKind = kind;
        device.bDistributorRestore = distributor;
        SY_SystemMaintain_Widget page(&device, nullptr);
        QCOMPARE(page.simpleDescription()->text(), description);
        QCOMPARE(page.fullRecoveryButton() != nullptr, kind != 2);
        QCOMPARE(page.hardwareButton() != nullptr, factory);
        QCOMPARE(page.resultLabel() != nullptr, factory);
        if (factory) {
            QCOMPARE(page.hardwareButton()->text(), QString("HWDefRecovery"));
            TDevCapabilityInfo c;
            c.support_maintian_restore = 1;
            QCOMPARE(page.setCapability(&c), 0);
            QCOMPARE(page.hardwareButton()->text(), QString("Factory hardware restored"));
        }
        QCOMPARE(page.setCapability(nullptr), -1);
    }

    void simpleRecoveryRestoresAndReboots_data()
    {
        QTest::addColumn<bool>("distributor");
        QTest::addColumn<int>("code");
        QTest::newRow("distributor_simple_restore") << true << int(CMD_DISTRIBUTOR_SIMPLE_RECOVERY);
        QTest::newRow("without the key") << false << int(CMD_SIMPLE_RECOVERY);
    }
    void simpleRecoveryRestoresAndReboots()
    {
        QFETCH(bool, distributor);
        QFETCH(int, code);
        if (!distributor)
            f.simStore(0).setAnswerFault(1800, Fault::Body, false, 0, "<RESPONSE_PARAM CapabilityV2List=\"other_key\" />");
        QVERIFY(readCapabilityList(m_camera));
        QCOMPARE(bool(m_camera->bDistributorRestore), distributor);
        f.simStore(0).clearAnswerFaults();   // this time the device reboots
        EventLog events;
        DVK_SetStatusEventCallBack(&EventLog::callback, &events);

        // a changed setting that the recovery takes back
        RemoteCfgSender::instance()->setConfig(m_camera, CMD_SET_TIME_CONFIG, "<TimeConfig TimeZone=\"60\" />", -1);
        QVERIFY(waitFor([&] { return f.simStore(0).document(CMD_GET_TIME_CONFIG).contains("TimeZone=\"60\""); }));
        SY_SystemMaintain_Widget *page = openPage(m_camera);
        QVERIFY(page);
        f.grab("system_maintain_page.png");

        // No sends nothing
        f.presenter().answerYes = false;
        const int before = f.simStore(0).commandLog().size();
        page->onSimpleRecoveryBtnClicked();
        QCOMPARE(f.presenter().questions.size(), 1);
        QTest::qWait(200);
        QCOMPARE(sentCodes(0, before), QList<int>());

        f.presenter().answerYes = true;
        page->onSimpleRecoveryBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_REBOOT));
        QCOMPARE(sentCodes(0, before), (QList<int>{code, int(CMD_REBOOT)}));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Successe"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QVERIFY(f.simStore(0).document(CMD_GET_TIME_CONFIG).contains("TimeZone=\"1200\""));   // the seed again
        // the device goes away and the SDK logs in again
        QVERIFY(waitFor([&] {
            const QList<int> e = events.taken();
            const int ended = e.indexOf(DVK_EVENT_CONNECTION_ENDED);
            return ended >= 0 && e.indexOf(DVK_EVENT_LOGGED_IN, ended) > ended;
        }, 20000));
        DVK_SetStatusEventCallBack(nullptr, nullptr);
    }

    void refusedRecoveryShowsOneFailureAndReboots()
    {
        SY_SystemMaintain_Widget *page = openPage(m_camera);
        QVERIFY(page);
        const QByteArray time = f.simStore(0).document(CMD_GET_TIME_CONFIG);
        f.simStore(0).setAnswerFault(CMD_FULL_RECOVERY, Fault::Status, false, -1);
        page->onFullRecoveryBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_REBOOT));
        QTest::qWait(200);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(f.simStore(0).document(CMD_GET_TIME_CONFIG), time);
    }

    void unansweredRecoveryShowsTheFailure()
    {
        SY_SystemMaintain_Widget *page = openPage(m_camera);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_FULL_RECOVERY, Fault::Silent);
        DVK_SetOption("link/command_timeout_ms", "1500");
        page->onFullRecoveryBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000));
        DVK_SetOption("link/command_timeout_ms", "10000");
        QTest::qWait(300);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));   // once, not twice
    }

    void hardwareDefaults_data()
    {
        QTest::addColumn<bool>("smart");
        QTest::addColumn<QByteArray>("funcCodes");   // a given 1700 answer; empty: devsim's own
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("sent");
        const QList<int> restore = {1002, 1100, 1007};
        QTest::newRow("1,4,5 from devsim") << true << QByteArray() << "dev contain humanface and licesplate funcode, please confirm"
                                           << restore;
        QTest::newRow("face") << false << QByteArray("4") << "dev contain humanface funcode, please confirm" << restore;
        QTest::newRow("plate") << false << QByteArray("1,5,") << "dev contain licesplate funcode, please confirm" << restore;
        QTest::newRow("0 from devsim") << false << QByteArray() << "Reseting..." << QList<int>{1206, 1007};
    }
    void hardwareDefaults()
    {
        QFETCH(bool, smart);
        QFETCH(QByteArray, funcCodes);
        QFETCH(QString, text);
        QFETCH(QList<int>, sent);
        const int i = smart ? 1 : 0;
        if (!funcCodes.isEmpty())
            f.simStore(i).setAnswerFault(CMD_GET_FUNC_CODE, Fault::Body, false, 0,
                                         "<RESPONSE_PARAM FuncCode=\"" + funcCodes + "\" />");
        SY_SystemMaintain_Widget *page = openPage(smart ? m_smart : m_camera);
        QVERIFY(page);
        QCOMPARE(page->hardwareButton()->text(), QString("Factory hardware restored"));
        QVERIFY(f.waitForCommand(i, CMD_GET_FUNC_CODE));
        QVERIFY(waitFor([&] { return !page->functionCodes().isEmpty(); }));
        const int since = f.simStore(i).commandLog().size();
        f.presenter().answerYes = false;
        page->onHardwareDefaultsRecoveryBtnClicked();
        QTest::qWait(200);
        QCOMPARE(sentCodes(i, since), QList<int>());
        f.presenter().answerYes = true;
        page->onHardwareDefaultsRecoveryBtnClicked();
        QVERIFY(f.waitForCommand(i, CMD_REBOOT));
        QCOMPARE(sentCodes(i, since), sent);
        if (sent.first() == CMD_FACTORY_RESET) {
            QCOMPARE(f.presenter().questions.size(), 2);
            QCOMPARE(page->resultLabel()->text(), QString("Factory reset succeed"));   // the answer's
        } else {
            // the warning is the question, asked before anything goes out
            QCOMPARE(f.presenter().questions.value(1).text, text);
            QCOMPARE(page->resultLabel()->text(), text);
            QVERIFY(f.presenter().boxes.isEmpty());
        }
    }

    void rebootOnlyAfterTheRestoreWasTaken()
    {
        SY_SystemMaintain_Widget *page = openPage(m_smart);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return page->functionCodes() == QStringList{"1", "4", "5"}; }));
        f.simStore(1).setAnswerFault(CMD_RESTORE_HARDWARE_PARAM, Fault::Status, false, -1);
        page->onHardwareDefaultsRecoveryBtnClicked();
        QVERIFY(f.waitForCommand(1, CMD_RESTORE_HARDWARE_PARAM));
        QVERIFY(waitFor([&] { return page->resultLabel()->text() == "Configuration failure"; }));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(1, CMD_REBOOT), 0);
    }

    void factoryResetAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0 << "Factory reset succeed";
        QTest::newRow("-1") << -1 << "Factory reset failed(Failed to get the serial number)";
        QTest::newRow("-7") << -7 << "Factory reset failed";
    }
    void factoryResetAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        SY_SystemMaintain_Widget *page = openPage(m_camera);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return page->functionCodes() == QStringList{"0"}; }));
        if (status != 0)
            f.simStore(0).setAnswerFault(CMD_FACTORY_RESET, Fault::Status, false, status);
        page->onHardwareDefaultsRecoveryBtnClicked();
        QCOMPARE(page->resultLabel()->text(), QString("Reseting..."));
        QVERIFY(f.waitForCommand(0, CMD_REBOOT));   // whatever the status
        QCOMPARE(page->resultLabel()->text(), message);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Hint"));
        QCOMPARE(f.presenter().boxes[0].text, message);
    }

    void unansweredFactoryResetFails()
    {
        SY_SystemMaintain_Widget *page = openPage(m_camera);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return !page->functionCodes().isEmpty(); }));
        f.simStore(0).setAnswerFault(CMD_FACTORY_RESET, Fault::Silent);
        DVK_SetOption("link/command_timeout_ms", "1500");
        page->onHardwareDefaultsRecoveryBtnClicked();
        QCOMPARE(page->resultLabel()->text(), QString("Reseting..."));
        const bool failed = waitFor([&] { return page->resultLabel()->text() != "Reseting..."; }, 8000);
        DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(failed);
        QVERIFY(page->resultLabel()->text().startsWith("Factory reset failed"));
    }

    void cloudDeviceRefusesTheHardwareReset()
    {
        DKV_DEV_INFO *cloud = f.addRecord(2, "support_maintian_restore", "CLOUDMAINT1");
        QVERIFY(cloud);
        f.openDialog(cloud);
        QVERIFY(f.pickPage("System Maintain"));
        auto *page = qobject_cast<SY_SystemMaintain_Widget *>(f.dialog()->registeredPage(PAGE_SYSTEM_MAINTAIN));
        QVERIFY(page);
        QVERIFY(!page->fullRecoveryButton());
        f.presenter().boxes.clear();
        const QString before = page->resultLabel()->text();
        page->onHardwareDefaultsRecoveryBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The hardware default recovery is available for LAN devices only"));
        QCOMPARE(page->resultLabel()->text(), before);
        QVERIFY(f.presenter().questions.isEmpty());
    }

    void withoutFactoryModeNoHardwareRow()
    {
        QVERIFY(f.setFactoryMode(false));
        setProgramFactoryMode(false);
        SY_SystemMaintain_Widget *page = openPage(m_smart);
        QVERIFY(page);
        QVERIFY(!page->hardwareButton());
        QTest::qWait(300);
        QCOMPARE(f.commandCount(1, CMD_GET_FUNC_CODE), 0);
        // the program's mode is read at each use: on again, the next selection asks
        setProgramFactoryMode(true);
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.pickPage("System Maintain"));
        QVERIFY(f.waitForCommand(1, CMD_GET_FUNC_CODE));
    }

    void unreadableFunctionCodesKeepTheLast_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed") << int(Fault::Malformed) << QByteArray();
        QTest::newRow("cut") << int(Fault::Cut) << QByteArray();
        QTest::newRow("empty FuncCode") << int(Fault::Body) << QByteArray("<RESPONSE_PARAM FuncCode=\"\" />");
        QTest::newRow("other root") << int(Fault::Body) << QByteArray("<FuncConfig FuncCode=\"0\" />");
    }
    void unreadableFunctionCodesKeepTheLast()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        SY_SystemMaintain_Widget *page = openPage(m_smart);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return page->functionCodes() == QStringList{"1", "4", "5"}; }));
        f.simStore(1).setAnswerFault(CMD_GET_FUNC_CODE, Fault(fault), false, 0, body);
        const int answers = f.answers().size();
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.pickPage("System Maintain"));
        QVERIFY(f.waitForAnswer(CMD_GET_FUNC_CODE, 5000, answers));
        QTest::qWait(100);
        QCOMPARE(page->functionCodes(), (QStringList{"1", "4", "5"}));
    }
};

VANTORA_TEST_MAIN(TestSystemMaintain)
#include "tst_remotecfg_system_maintain.moc"
