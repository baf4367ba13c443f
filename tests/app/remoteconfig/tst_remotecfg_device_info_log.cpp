// The device info, log, regular maintenance and language pages: the version page's name
// lists, function codes and row visibility, the log kinds and settings, the maintenance
// time, the language values, each page's write against devsim and read back, the result
// boxes of refused and lost writes, unreadable answers, and random answers.

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "system/sy_dev_language_widget.h"
#include "system/sy_log_widget.h"
#include "system/sy_time_maintain_widget.h"
#include "system/sy_version_infor_widget.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimeEdit>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

// hidden on its page, whether or not the page itself is on screen yet
bool hidden(const QWidget *w)
{
    return !w->isVisibleTo(w->window());
}

// every value and visibility a page shows, in child order
QString snapshot(const QWidget *page)
{
    QStringList out;
    for (const QWidget *w : page->findChildren<QWidget *>()) {
        QString v;
        if (auto *e = qobject_cast<const QLineEdit *>(w))
            v = "edit " + e->text();
        else if (auto *c = qobject_cast<const QComboBox *>(w))
            v = "combo " + QString::number(c->currentIndex()) + (c->isEnabled() ? "" : " off");
        else if (auto *b = qobject_cast<const QCheckBox *>(w))
            v = QString("check ") + (b->isChecked() ? "1" : "0");
        else if (auto *t = qobject_cast<const QTimeEdit *>(w))
            v = "time " + t->time().toString("hh:mm:ss") + (t->isEnabled() ? "" : " off");
        else if (auto *l = qobject_cast<const QLabel *>(w))
            v = "label " + l->text();
        else
            continue;
        out << v + (w->isVisibleTo(page) ? "" : " hidden");
    }
    return out.join('|');
}

// changes every value a page shows, so that a re-read that applied anything would show
void scramble(QWidget *page)
{
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText("local");
        else if (auto *c = qobject_cast<QComboBox *>(w))
            c->setCurrentIndex(c->count() - 1 - c->currentIndex());
        else if (auto *t = qobject_cast<QTimeEdit *>(w))
            t->setTime(t->time().addSecs(3601));
    }
    if (auto *all = page->findChildren<QCheckBox *>().value(0))
        all->setChecked(!all->isChecked());
}

QString attributeOf(const QByteArray &xml, const char *name)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return "not XML";
    return doc.documentElement().attribute(name, "missing");
}

TDevCapabilityInfo iot(bool on)
{
    TDevCapabilityInfo c;
    c.HWCFG_INFO_IOT = on;
    return c;
}

const char *const kVersion = "<RESPONSE_PARAM KernelVersion=\"K1\" FileSystemVersion=\"F1\" />";

} // namespace

class TestDeviceInfoLog : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;   // no HWCFG_INFO_IOT
    DKV_DEV_INFO *m_iot = nullptr;      // HWCFG_INFO_IOT, no_log

    template <class Page>
    Page *openPage(DKV_DEV_INFO *device, const QString &title, int id)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage(title) || !f.waitForPage(id))
            return nullptr;
        f.presenter().boxes.clear();
        return qobject_cast<Page *>(f.dialog()->registeredPage(id));
    }
    bool reread(const QString &title, int id)
    {
        return f.pickPage("Ethernet Setup") && f.waitForPage(PAGE_ETHERNET) && f.pickPage(title) && f.waitForPage(id);
    }
    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }

private slots:
    void initTestCase()
    {
        DeviceConfig plain = remotecfg_test::camera("Info camera", "");
        plain.funcCode = "1,4";
        QString error;
        QVERIFY2(f.start({plain, remotecfg_test::camera("IoT camera", "HWCFG_INFO_IOT,no_log")}, &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        m_iot = f.loginDevice(1);
        QVERIFY(m_camera && m_iot);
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
        }
        setProgramFactoryMode(false);
    }

    // ---- version page, without a device

    void versionNamesAndCodes_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("names");
        QTest::newRow("known and unknown") << "1,4,99" << "PTZ,HUMANFACE,(99)";
        QTest::newRow("empty slot") << "22" << "(22)";
        QTest::newRow("empty") << "" << "NULL";
        QTest::newRow("not a number") << "x" << "NULL";
        QTest::newRow("empty part") << "1,,4" << "PTZ,NULL,HUMANFACE";
        QTest::newRow("negative") << "-3" << "(-3)";
        QTest::newRow("huge") << "99999999999" << "NULL";
        QTest::newRow("last slot") << "28" << "6MP model change code";
        QTest::newRow("past the table") << "29" << "(29)";
    }
    void versionNamesAndCodes()
    {
        QFETCH(QString, codes);
        QFETCH(QString, names);
        SY_VersionInfor_Widget page(nullptr, nullptr);
        QCOMPARE(page.audioInputNames().size(), 2);
        QCOMPARE(page.lightBoardNames(true).size(), 6);
        QCOMPARE(page.lightBoardNames(false).size(), 7);
        QCOMPARE(page.functionCodeNames().size(), 29);
        page.onRefreshUI(QByteArray("<RESPONSE_PARAM FuncCode=\"" + codes.toLatin1() + "\" />").constData(),
                         CMD_GET_FUNC_CODE);
        QCOMPARE(page.authorizedEdit()->text(), names);
    }

    void versionRowsAndVisibility()
    {
        SY_VersionInfor_Widget page(nullptr, nullptr);
        QVERIFY(!page.controlsBuilt());
        page.onRefreshUI(kVersion, CMD_GET_VERSION_INFO);
        QCOMPARE(page.kernelEdit()->text(), QString("K1"));
        QVERIFY(!hidden(page.fileSystemCopyButton()));
        // without FileSystemVersion nothing changes; an empty one hides its copy button
        page.onRefreshUI("<RESPONSE_PARAM KernelVersion=\"K2\" />", CMD_GET_VERSION_INFO);
        QCOMPARE(page.kernelEdit()->text(), QString("K1"));
        page.onRefreshUI("<RESPONSE_PARAM KernelVersion=\"K3\" FileSystemVersion=\"\" />", CMD_GET_VERSION_INFO);
        QCOMPARE(page.kernelEdit()->text(), QString("K3"));
        QVERIFY(hidden(page.fileSystemCopyButton()));
        // another code's answer in the same form changes nothing
        page.onRefreshUI(kVersion, CMD_GET_SERIAL_NUMBER);
        QCOMPARE(page.kernelEdit()->text(), QString("K3"));

        // ordinary mode: no FuncCode hides the group, the support row never shows
        QVERIFY(hidden(page.functionGroup()));
        page.onRefreshUI("<RESPONSE_PARAM FuncCode=\"1\" SupportFuncCode=\"2\" />", CMD_GET_FUNC_CODE);
        QVERIFY(!hidden(page.functionGroup()));
        QVERIFY(hidden(page.supportEdit()));
        QCOMPARE(page.authorizedLabel()->text(), QString("function code"));
        page.onRefreshUI("<RESPONSE_PARAM SupportFuncCode=\"4\" />", CMD_GET_FUNC_CODE);
        QVERIFY(hidden(page.functionGroup()));
        // factory mode, read at the answer: the group with its previous texts, support row by its attribute
        setProgramFactoryMode(true);
        page.onRefreshUI("<RESPONSE_PARAM />", CMD_GET_FUNC_CODE);
        QVERIFY(!hidden(page.functionGroup()));
        QCOMPARE(page.authorizedEdit()->text(), QString("PTZ"));
        QVERIFY(hidden(page.supportEdit()));
        page.onRefreshUI("<RESPONSE_PARAM SupportFuncCode=\"4\" />", CMD_GET_FUNC_CODE);
        QVERIFY(!hidden(page.supportEdit()));
        QCOMPARE(page.supportEdit()->text(), QString("HUMANFACE"));
    }

    void versionHardware_data()
    {
        QTest::addColumn<bool>("iotDevice");
        QTest::addColumn<QString>("lightMode");
        QTest::addColumn<QString>("shown");   // empty: the edit keeps "kept"
        for (bool i : {true, false}) {
            const char *tag = i ? "iot " : "other ";
            QTest::newRow(QByteArray(tag + QByteArray("255")).constData()) << i << "255" << "No light board";
            QTest::newRow(QByteArray(tag + QByteArray("6")).constData()) << i << "6" << "";
            QTest::newRow(QByteArray(tag + QByteArray("-1")).constData()) << i << "-1" << "";
            QTest::newRow(QByteArray(tag + QByteArray("huge")).constData()) << i << "4294967551" << "";
        }
        QTest::newRow("iot 4") << true << "4" << "PWM infrared and white light board";
        QTest::newRow("other 4") << false << "4" << "PWM infrared warm light board";
        QTest::newRow("iot 5") << true << "5" << "";
        QTest::newRow("other 5") << false << "5" << "PWM infrared white light board";
    }
    void versionHardware()
    {
        QFETCH(bool, iotDevice);
        QFETCH(QString, lightMode);
        QFETCH(QString, shown);
        SY_VersionInfor_Widget page(nullptr, nullptr);
        const QByteArray first = "<HardwareConfig AudioInputType=\"0\" LightMode=\"0\" LightVal=\"5\" HWVersion=\"H\" />";
        // before the capability copy the answer is ignored
        page.onRefreshUI(first.constData(), CMD_GET_HARDWARE_CONFIG);
        QVERIFY(hidden(page.hardwareGroup()));
        const TDevCapabilityInfo cap = iot(iotDevice);
        QCOMPARE(page.setCapability(&cap), 0);
        QCOMPARE(page.setCapability(nullptr), -1);
        page.onRefreshUI(first.constData(), CMD_GET_HARDWARE_CONFIG);
        QVERIFY(!hidden(page.hardwareGroup()));
        QCOMPARE(page.hardwareEdit(0)->text(), QString("Mic"));
        page.hardwareEdit(1)->setText("kept");
        page.onRefreshUI(
            QByteArray("<HardwareConfig AudioInputType=\"2\" LightMode=\"" + lightMode.toLatin1() + "\" LightVal=\"7\" />")
                .constData(),
            CMD_GET_HARDWARE_CONFIG);
        QCOMPARE(page.hardwareEdit(1)->text(), shown.isEmpty() ? QString("kept") : shown);
        QCOMPARE(page.hardwareEdit(0)->text(), QString("Mic"));   // 2 is no input type
        QCOMPARE(page.hardwareEdit(2)->text(), QString("7"));
        QVERIFY(hidden(page.hardwareEdit(3)));                // no HWVersion this time
        // a missing AudioInputType hides its row for good
        page.onRefreshUI("<HardwareConfig LightMode=\"1\" />", CMD_GET_HARDWARE_CONFIG);
        QVERIFY(hidden(page.hardwareEdit(0)) && hidden(page.hardwareLabel(0)));
        page.onRefreshUI("<HardwareConfig AudioInputType=\"1\" LightMode=\"1\" />", CMD_GET_HARDWARE_CONFIG);
        QCOMPARE(page.hardwareEdit(0)->text(), QString("Line-In"));
        QVERIFY(hidden(page.hardwareEdit(0)));
    }

    void versionCopyButtons()
    {
        SY_VersionInfor_Widget page(nullptr, nullptr);
        page.onRefreshUI("<RESPONSE_PARAM SerialNumber=\"\" />", CMD_GET_SERIAL_NUMBER);
        QVERIFY(hidden(page.serialCopyButton()));
        QApplication::clipboard()->setText("before");
        f.presenter().boxes.clear();
        page.onSEQInfoCopyBtnClicked();
        QVERIFY(f.presenter().boxes.isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
        page.onRefreshUI(kVersion, CMD_GET_VERSION_INFO);
        page.onFileInfoCopyBtnClicked();
        QCOMPARE(QApplication::clipboard()->text(), QString("F1"));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, QString("File system version has been copied to clipboard."));
    }

    // ---- log page, without a device

    void logReadsKinds_data()
    {
        QTest::addColumn<QByteArray>("level");
        QTest::addColumn<QString>("checked");   // Debug Run Error Operation Alarm Statistic Common All
        QTest::newRow("debug and error") << QByteArray("LogLevel=\"+DEBUG+ERROR\"") << "10100000";
        QTest::newRow("all seven") << QByteArray("LogLevel=\"COMMON+STAT,ALARM OPERATION+ERROR+RUN+DEBUG\"")
                                   << "11111111";
        QTest::newRow("missing") << QByteArray() << "00000000";
        QTest::newRow("lower case") << QByteArray("LogLevel=\"+debug+run\"") << "00000000";
    }
    void logReadsKinds()
    {
        QFETCH(QByteArray, level);
        QFETCH(QString, checked);
        SY_Log_Widget page(nullptr, nullptr);
        page.onRefreshUI("<SystemLogConfig LogLevel=\"+RUN+STAT\" />", CMD_GET_LOG_CONFIG);
        page.onRefreshUI(QByteArray("<SystemLogConfig " + level + " />").constData(), CMD_GET_LOG_CONFIG);
        QString got;
        for (int i = 0; i <= SY_Log_Widget::kLogKinds; ++i)
            got += page.kindBox(i)->isChecked() ? '1' : '0';
        QCOMPARE(got, checked);
    }

    void logSettingsAndBody()
    {
        SY_Log_Widget page(nullptr, nullptr);
        page.onRefreshUI("<SystemLogConfig StorePolicy=\"OVERWRITE\" AutoBackup=\"0\" BackupWay=\"EMAIL\" />",
                         CMD_GET_LOG_CONFIG);
        QCOMPARE(page.policyBox()->currentIndex(), 1);
        QVERIFY(!page.backupWayBox()->isEnabled());
        page.onRefreshUI("<SystemLogConfig StorePolicy=\"FULLSTOP\" AutoBackup=\"2\" BackupWay=\"SMB\" />",
                         CMD_GET_LOG_CONFIG);
        QCOMPARE(page.policyBox()->currentIndex(), 0);
        QCOMPARE(page.autoBackupBox()->currentIndex(), 1);
        QVERIFY(page.backupWayBox()->isEnabled());
        QCOMPARE(page.backupWayBox()->currentIndex(), 1);   // unknown way: kept
        page.onRefreshUI("<SystemLogConfig StorePolicy=\"overwrite\" />", CMD_GET_LOG_CONFIG);
        QCOMPARE(page.policyBox()->currentIndex(), 0);

        // no box: an empty LogLevel; typed days go out escaped
        page.saveDaysEdit()->setText("3&\"<");
        QCOMPARE(page.configBody(), QByteArray("<SystemLogConfig\r\nLogLevel=\"\"\r\nMaxDay=\"3&amp;&quot;&lt;\"\r\n"
                                               "StoreMedia=\"FLASH\"\r\nStorePolicy=\"FULLSTOP\"\r\nAutoBackup=\"1\"\r\n"
                                               "BackupWay=\"EMAIL\"\r\n/>"));
        QDomDocument doc;
        QVERIFY(doc.setContent(page.configBody()));
        QCOMPARE(doc.documentElement().attribute("MaxDay"), QString("3&\"<"));

        // "All Type" sets all seven; one unchecked leaves it; Default fills the form only
        page.kindBox(SY_Log_Widget::kLogKinds)->setChecked(true);
        QCOMPARE(attributeOf(page.configBody(), "LogLevel"), QString("+DEBUG+RUN+ERROR+OPERATION+ALARM+STAT+COMMON"));
        page.kindBox(1)->setChecked(false);
        QVERIFY(page.kindBox(SY_Log_Widget::kLogKinds)->isChecked());
        page.onDefaultParameterBtnClicked();
        QCOMPARE(page.configBody(), QByteArray("<SystemLogConfig\r\nLogLevel=\"+DEBUG+RUN+ERROR+OPERATION+ALARM+STAT+"
                                               "COMMON\"\r\nMaxDay=\"30\"\r\nStoreMedia=\"FLASH\"\r\nStorePolicy=\""
                                               "OVERWRITE\"\r\nAutoBackup=\"0\"\r\nBackupWay=\"EMAIL\"\r\n/>"));
        QVERIFY(!page.backupWayBox()->isEnabled());
    }

    // ---- maintenance and language pages, without a device

    void maintenanceAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");   // enable, day, time, day enabled
        QTest::addColumn<QByteArray>("saved");   // Enable/Day/Time of the body
        QTest::newRow("everyday") << QByteArray("Enable=\"1\" Day=\"7\" Time=\"3:0:0\"") << "1 7 03:00:00 on"
                                  << QByteArray("1/7/03:00:00");
        QTest::newRow("enable 2") << QByteArray("Enable=\"2\" Day=\"0\" Time=\"01:02:03\"") << "1 0 01:02:03 on"
                                  << QByteArray("1/0/01:02:03");
        QTest::newRow("disabled") << QByteArray("Enable=\"0\" Day=\"2\" Time=\"23:59:59\"") << "0 2 23:59:59 off"
                                  << QByteArray("0/2/23:59:59");
        QTest::newRow("no day") << QByteArray("Enable=\"0\" Time=\"05:00:00\"") << "0 0 12:00:00 on"
                                << QByteArray("0/0/12:00:00");
        QTest::newRow("day 9") << QByteArray("Enable=\"1\" Day=\"9\" Time=\"1:2:3\"") << "1 -1 01:02:03 on"
                               << QByteArray("1/-1/01:02:03");
        QTest::newRow("one colon") << QByteArray("Enable=\"1\" Day=\"1\" Time=\"12:30\"") << "1 1 12:00:00 on"
                                   << QByteArray("1/1/12:00:00");
        QTest::newRow("no digits") << QByteArray("Enable=\"1\" Day=\"1\" Time=\"::\"") << "1 1 00:00:00 on"
                                   << QByteArray("1/1/00:00:00");
        QTest::newRow("out of range") << QByteArray("Enable=\"1\" Day=\"-5\" Time=\"25:99:99\"") << "1 -1 12:00:00 on"
                                      << QByteArray("1/-1/12:00:00");
    }
    void maintenanceAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QFETCH(QByteArray, saved);
        SY_TimeMaintain_Widget page(nullptr, nullptr);
        QVERIFY(!page.controlsBuilt());
        // a form whose time is known, as the first answer found it
        page.onRefreshUI("<OtherConfig />", CMD_GET_MAINTAIN_CONFIG);
        page.timeEdit()->setTime(QTime(12, 0, 0));
        page.onRefreshUI(QByteArray("<MaintainConfig " + answer + " />").constData(), CMD_GET_MAINTAIN_CONFIG);
        QCOMPARE(QString("%1 %2 %3 %4")
                     .arg(page.enableBox()->currentIndex())
                     .arg(page.dayBox()->currentIndex())
                     .arg(page.timeEdit()->time().toString("hh:mm:ss"))
                     .arg(page.dayBox()->isEnabled() ? "on" : "off"),
                 shown);
        const QByteArray body = page.configBody();
        QVERIFY(body.startsWith("<MaintainConfig\r\nEnable=\"") && body.endsWith("\"\r\n/>"));
        QCOMPARE(attributeOf(body, "Enable") + "/" + attributeOf(body, "Day") + "/" + attributeOf(body, "Time"),
                 QString(saved));
    }

    void maintenanceNormalisesTimes()
    {
        QCOMPARE(SY_TimeMaintain_Widget::normalizeTime("3:5:7"), QString("03:05:07"));
        QCOMPARE(SY_TimeMaintain_Widget::normalizeTime("12:30"), QString("12:30"));
        QCOMPARE(SY_TimeMaintain_Widget::normalizeTime("::"), QString("00:00:00"));
        QCOMPARE(SY_TimeMaintain_Widget::normalizeTime("1:2:3:4"), QString("01:02:00"));
    }

    void languageValues()
    {
        SY_DevLanguage_Widget page(nullptr, nullptr);
        QVERIFY(!page.controlsBuilt() && !page.languageBox());
        page.onRefreshUI("<MiscConfig Language=\"en_us\" />", CMD_GET_MISC_CONFIG);
        QCOMPARE(page.languageBox()->currentText(), QString("EngLish"));
        page.onRefreshUI("<MiscConfig Language=\"zh_tw\" />", CMD_GET_MISC_CONFIG);
        page.onRefreshUI("<MiscConfig Language=\"EN_US\" />", CMD_GET_MISC_CONFIG);
        page.onRefreshUI("<MiscConfig Language=\"en_us\" />", CMD_GET_LOG_CONFIG);
        QCOMPARE(page.languageBox()->currentIndex(), 1);
        QCOMPARE(page.configBody(), QByteArray("<MiscConfig\r\nLanguage=\"zh_tw\"\r\n/>"));
        page.languageBox()->setCurrentIndex(0);
        QCOMPARE(attributeOf(page.configBody(), "Language"), QString("zh_cn"));
    }

    // ---- against devsim

    void versionPageShowsTheDevice()
    {
        setProgramFactoryMode(true);
        auto *page = openPage<SY_VersionInfor_Widget>(m_camera, "Device Info", PAGE_DEVICE_INFO);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return !page->supportEdit()->text().isEmpty() && !hidden(page->hardwareGroup()); }));
        QVERIFY(waitFor([&] { return !page->serialEdit()->text().isEmpty(); }));
        QCOMPARE(page->kernelEdit()->text(), QString("V1.0.0.13"));
        QCOMPARE(page->fileSystemEdit()->text(), QString("V1.0.0.13 build IPC-S2"));
        QVERIFY(page->serialEdit()->text().startsWith("SIMCFG"));
        QCOMPARE(page->hardwareEdit(0)->text(), QString("Line-In"));
        QCOMPARE(page->hardwareEdit(1)->text(), QString("PWM white light board"));
        QCOMPARE(page->hardwareEdit(2)->text(), QString("80"));
        QCOMPARE(page->hardwareEdit(3)->text(), QString("HW-V2.1"));
        QCOMPARE(page->authorizedEdit()->text(), QString("PTZ,HUMANFACE"));
        QCOMPARE(page->supportEdit()->text(), QString("PTZ,PUSH,HUMANFORM,HUMANFACE,LICENSEPLATE"));
        f.grab("device_info_page.png");
    }

    void secondCameraListsNoLogPage()
    {
        f.openDialog(m_iot);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(!f.pickPage("Log Setup"));
        QVERIFY(f.pickPage("Devices Language"));
    }

    void logSavesAndReadsBack()
    {
        auto *page = openPage<SY_Log_Widget>(m_camera, "Log Setup", PAGE_LOG_SETUP);
        QVERIFY(page);
        QString kinds;
        for (int i = 0; i <= SY_Log_Widget::kLogKinds; ++i)
            kinds += page->kindBox(i)->isChecked() ? '1' : '0';
        QCOMPARE(kinds, QString("01111000"));
        QCOMPARE(page->saveDaysEdit()->text(), QString("30"));
        QCOMPARE(page->policyBox()->currentIndex(), 1);
        QVERIFY(!page->backupWayBox()->isEnabled());
        f.grab("log_setup_page.png");

        page->kindBox(0)->setChecked(true);
        page->kindBox(1)->setChecked(false);
        page->saveDaysEdit()->setText("15");
        page->autoBackupBox()->setCurrentIndex(1);
        QVERIFY(page->backupWayBox()->isEnabled());
        page->backupWayBox()->setCurrentIndex(0);
        page->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successful"));
        const QByteArray doc = f.simStore(0).document(CMD_GET_LOG_CONFIG);
        QCOMPARE(attributeOf(doc, "LogLevel"), QString("+DEBUG+ERROR+OPERATION+ALARM"));
        QCOMPARE(attributeOf(doc, "MaxDay"), QString("15"));
        QCOMPARE(attributeOf(doc, "AutoBackup"), QString("1"));
        QCOMPARE(attributeOf(doc, "BackupWay"), QString("FTP"));

        page->onDefaultParameterBtnClicked();
        QCOMPARE(f.simStore(0).document(CMD_GET_LOG_CONFIG), doc);   // Default sends nothing
        QVERIFY(reread("Log Setup", PAGE_LOG_SETUP));
        kinds.clear();
        for (int i = 0; i <= SY_Log_Widget::kLogKinds; ++i)
            kinds += page->kindBox(i)->isChecked() ? '1' : '0';
        QCOMPARE(kinds, QString("10111000"));
        QCOMPARE(page->saveDaysEdit()->text(), QString("15"));
        QCOMPARE(page->backupWayBox()->currentIndex(), 0);
        QVERIFY(page->backupWayBox()->isEnabled());
    }

    void maintenanceSavesAndReadsBack()
    {
        auto *page = openPage<SY_TimeMaintain_Widget>(m_camera, "Regular Maintain", PAGE_REGULAR_MAINTAIN);
        QVERIFY(page);
        QCOMPARE(page->enableBox()->currentIndex(), 1);
        QCOMPARE(page->dayBox()->currentIndex(), 0);
        QCOMPARE(page->timeEdit()->time(), QTime(3, 0, 0));
        f.grab("regular_maintain_page.png");
        page->dayBox()->setCurrentIndex(3);
        page->timeEdit()->setTime(QTime(4, 30, 5));
        page->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].title, QString("Successe"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QCOMPARE(lastBody(0, CMD_SET_MAINTAIN_CONFIG),
                 QByteArray("<MaintainConfig\r\nEnable=\"1\"\r\nDay=\"3\"\r\nTime=\"04:30:05\"\r\n/>"));
        const QByteArray doc = f.simStore(0).document(CMD_GET_MAINTAIN_CONFIG);
        QCOMPARE(attributeOf(doc, "Day") + " " + attributeOf(doc, "Time"), QString("3 04:30:05"));
        page->dayBox()->setCurrentIndex(0);
        QVERIFY(reread("Regular Maintain", PAGE_REGULAR_MAINTAIN));
        QCOMPARE(page->dayBox()->currentIndex(), 3);
        QCOMPARE(page->timeEdit()->time(), QTime(4, 30, 5));
    }

    void languageSavesAndReadsBack()
    {
        auto *page = openPage<SY_DevLanguage_Widget>(m_camera, "Devices Language", PAGE_DEVICE_LANGUAGE);
        QVERIFY(page);
        QCOMPARE(page->languageBox()->currentText(), QString("EngLish"));
        f.grab("devices_language_page.png");
        page->languageBox()->setCurrentIndex(1);
        page->onLanguageSetBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].title, QString("Successe"));
        QCOMPARE(attributeOf(f.simStore(0).document(CMD_GET_MISC_CONFIG), "Language"), QString("zh_tw"));
        page->languageBox()->setCurrentIndex(0);
        QVERIFY(reread("Devices Language", PAGE_DEVICE_LANGUAGE));
        QCOMPARE(page->languageBox()->currentIndex(), 1);
    }

    void failedWritesShowThePageText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pageId");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        for (int fault : {int(Fault::Status), int(Fault::Silent)}) {
            const QByteArray tag = fault == int(Fault::Status) ? " refused" : " unanswered";
            QTest::newRow(("log" + tag).constData())
                << "Log Setup" << int(PAGE_LOG_SETUP) << int(CMD_SET_LOG_CONFIG) << fault << "Configuration failed";
            QTest::newRow(("maintain" + tag).constData()) << "Regular Maintain" << int(PAGE_REGULAR_MAINTAIN)
                                                          << int(CMD_SET_MAINTAIN_CONFIG) << fault
                                                          << "Configuration failure";
            QTest::newRow(("language" + tag).constData()) << "Devices Language" << int(PAGE_DEVICE_LANGUAGE)
                                                          << int(CMD_SET_MISC_CONFIG) << fault
                                                          << "Configuration failure";
        }
    }
    void failedWritesShowThePageText()
    {
        QFETCH(QString, title);
        QFETCH(int, pageId);
        QFETCH(int, code);
        QFETCH(int, fault);
        QFETCH(QString, text);
        RemoteCfg_Widget *page = openPage<RemoteCfg_Widget>(m_camera, title, pageId);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(code, Fault(fault), false, -1);
        if (auto *log = qobject_cast<SY_Log_Widget *>(page))
            log->onSaveBtnClicked();
        else if (auto *m = qobject_cast<SY_TimeMaintain_Widget *>(page))
            m->onSaveBtnClicked();
        else if (auto *l = qobject_cast<SY_DevLanguage_Widget *>(page))
            l->onLanguageSetBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 12000));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, text);
        QCOMPARE(page->pendingWriteCount(), 0);
    }

    void unreadableAnswersChangeNothing_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pageId");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fault");
        struct Row {
            const char *tag, *title;
            int page, code;
        };
        const Row rows[] = {{"log", "Log Setup", PAGE_LOG_SETUP, CMD_GET_LOG_CONFIG},
                            {"language", "Devices Language", PAGE_DEVICE_LANGUAGE, CMD_GET_MISC_CONFIG},
                            {"maintain", "Regular Maintain", PAGE_REGULAR_MAINTAIN, CMD_GET_MAINTAIN_CONFIG},
                            {"version", "Device Info", PAGE_DEVICE_INFO, CMD_GET_VERSION_INFO},
                            {"serial", "Device Info", PAGE_DEVICE_INFO, CMD_GET_SERIAL_NUMBER},
                            {"hardware", "Device Info", PAGE_DEVICE_INFO, CMD_GET_HARDWARE_CONFIG},
                            {"function codes", "Device Info", PAGE_DEVICE_INFO, CMD_GET_FUNC_CODE}};
        for (const Row &r : rows) {
            QTest::newRow((QByteArray(r.tag) + " malformed").constData())
                << r.title << r.page << r.code << int(Fault::Malformed);
            QTest::newRow((QByteArray(r.tag) + " cut").constData()) << r.title << r.page << r.code << int(Fault::Cut);
        }
    }
    void unreadableAnswersChangeNothing()
    {
        QFETCH(QString, title);
        QFETCH(int, pageId);
        QFETCH(int, code);
        QFETCH(int, fault);
        setProgramFactoryMode(true);
        RemoteCfg_Widget *page = openPage<RemoteCfg_Widget>(m_camera, title, pageId);
        QVERIFY(page);
        QTest::qWait(300);   // the page's other answers are in
        // only the broken answer reaches the page
        if (pageId == PAGE_DEVICE_INFO)
            for (int other : {CMD_GET_VERSION_INFO, CMD_GET_SERIAL_NUMBER, CMD_GET_HARDWARE_CONFIG, CMD_GET_FUNC_CODE})
                if (other != code)
                    f.simStore(0).setAnswerFault(other, Fault::Silent, true);
        scramble(page);
        const QString before = snapshot(page);
        f.simStore(0).setAnswerFault(code, Fault(fault), true);
        const int since = f.answers().size();
        // (a broken hardware answer does not even raise the page: the store refuses it first)
        QVERIFY(f.pickPage("Ethernet Setup") && f.waitForPage(PAGE_ETHERNET) && f.pickPage(title));
        QVERIFY(f.waitForAnswer(code, 15000, since));
        QTest::qWait(300);
        QCOMPARE(snapshot(page), before);
    }

    // random answers: no crash, and every shown name comes from its list
    void randomAnswers()
    {
        SY_VersionInfor_Widget version(nullptr, nullptr);
        SY_Log_Widget log(nullptr, nullptr);
        SY_TimeMaintain_Widget maintain(nullptr, nullptr);
        SY_DevLanguage_Widget language(nullptr, nullptr);
        const TDevCapabilityInfo cap = iot(true);
        version.setCapability(&cap);
        const QList<int> codes = {CMD_GET_VERSION_INFO, CMD_GET_SERIAL_NUMBER, CMD_GET_HARDWARE_CONFIG,
                                  CMD_GET_FUNC_CODE, CMD_GET_LOG_CONFIG, CMD_GET_MISC_CONFIG, CMD_GET_MAINTAIN_CONFIG};
        QList<QByteArray> seeds;
        for (int code : codes)
            seeds << f.simStore(0).document(code);
        const QList<QByteArray> numbers = {"-1", "-2147483649", "2147483648", "99999999999999999999", "255", "0x10",
                                           "", "7", ",,,", "1,-5,300", "\xff\xfe"};
        QRandomGenerator rng(117);
        QStringList lights = version.lightBoardNames(true);
        lights << "";
        for (int round = 0; round < 1500; ++round) {
            const int which = rng.bounded(codes.size());
            QByteArray text = seeds[which];
            const int kind = rng.bounded(5);
            if (kind == 0) {
                // every quoted value replaced by a hostile number
                for (int at = text.indexOf('"'); at >= 0;) {
                    const int end = text.indexOf('"', at + 1);
                    if (end < 0)
                        break;
                    const QByteArray n = numbers[rng.bounded(numbers.size())];
                    text.replace(at + 1, end - at - 1, n);
                    at = text.indexOf('"', at + n.size() + 2);
                }
            } else if (kind == 1) {
                // nesting around the answer, from a few levels to far past what an answer may have
                const int depth = rng.bounded(1, 400);
                text = QByteArray("<a>").repeated(depth) + text + QByteArray("</a>").repeated(depth);
            } else if (kind == 2) {
                text.truncate(rng.bounded(text.size() + 1));
            } else if (kind == 3) {
                for (int i = 0; i < 4 && !text.isEmpty(); ++i)
                    text[rng.bounded(text.size())] = char(rng.bounded(256));
            } else {
                text = "<a>" + text.repeated(1) + QByteArray(40, 'x') + "</a>";
            }
            const int code = codes[rng.bounded(codes.size())];
            version.onRefreshUI(text.constData(), code);
            log.onRefreshUI(text.constData(), code);
            maintain.onRefreshUI(text.constData(), code);
            language.onRefreshUI(text.constData(), code);
            QVERIFY(version.audioInputNames().contains(version.hardwareEdit(0)->text()) ||
                    version.hardwareEdit(0)->text().isEmpty());
            QVERIFY(lights.contains(version.hardwareEdit(1)->text()));
            QVERIFY(language.languageBox()->currentIndex() >= 0);
            QVERIFY(maintain.dayBox()->currentIndex() >= -1 && maintain.dayBox()->currentIndex() < 8);
        }
    }
};

QTEST_MAIN(TestDeviceInfoLog)
#include "tst_remotecfg_device_info_log.moc"
