// The recorder's general, disk and maintenance pages: their four answer readers on their
// own (cases and bounded random input), and each page against devsim through the running
// window: the form from the recorder's values, the writes and their acknowledgements, the
// disk format and its status poll, the recoveries and bad answers.

#include "nvr_config_fixture.h"

#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "nvr_settings_answers.h"
#include "nvr_write_tracker.h"
#include "qnvr_web_message_box.h"
#include "qsyn_cnf_maintain_setting.h"
#include "qsys_cnf_general_setting.h"
#include "qsys_cnf_peripheral_setting.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <cstring>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

const int kDev = NvrConfigFixture::PlainRecorder;

// Answers the next yes/no question the page asks (modal), once it is up.
void answerQuestion(bool yes, bool *asked = nullptr)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [yes, asked, tries, poll]() {
        auto *box = qobject_cast<QNvrWebMessageBox *>(QApplication::activeModalWidget());
        if (box) {
            if (asked)
                *asked = true;
            yes ? box->onbtnOkClicked() : box->onbtnCancleClicked();
        } else if (++*tries < 200) {
            QTimer::singleShot(10, *poll);
        }
    };
    QTimer::singleShot(10, *poll);
}

QVector<NvrGeneralStep> general(const char *xml)
{
    QVector<NvrGeneralStep> s;
    readGeneralAnswer(xml, &s);
    return s;
}

QVector<NvrMaintainStep> maintain(const char *xml)
{
    QVector<NvrMaintainStep> s;
    readMaintainAnswer(xml, &s);
    return s;
}

QString cell(QTableWidget *t, int row, int col) { return t->item(row, col) ? t->item(row, col)->text() : QString(); }

QByteArray twoDisks(const char *firstName = "sda-2", const char *secondName = "sda-1")
{
    return QByteArray("<RESPONSE_PARAM DiskNum=\"2\">\n<Disk DevIndex=\"7\" VerifyMark=\"70\" DevName=\"") + firstName +
           "\" Mounted=\"1\" Total=\"2048\" Used=\"0\" Status=\"0\" />\n<Disk DevIndex=\"3\" VerifyMark=\"30\" DevName=\"" +
           secondName + "\" Mounted=\"1\" Total=\"4096\" Used=\"0\" Status=\"0\" />\n</RESPONSE_PARAM>";
}

} // namespace

class TestNvrSettings : public QObject {
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_plain = nullptr;
    DKV_DEV_INFO *m_gb = nullptr;
    DKV_DEV_INFO *m_cloud = nullptr;

    CNVRConfig *w() { return f.window(); }
    QSysCnfGeneralSetting *gp() { return w()->generalPage(); }
    QSysCnfPeripheralSetting *dp() { return w()->peripheralPage(); }
    QSynCnfMaintainSetting *mp() { return w()->maintainPage(); }

    void openOn(DKV_DEV_INFO *d, int item)
    {
        dp()->parseDiskList("");   // what is shown next is the recorder's fresh answer
        f.open(d, 1, d == m_cloud ? 4 : 0);
        w()->showPage(item);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error, true), qPrintable(error));
        m_plain = f.lanRecorder(kDev);
        m_gb = f.lanRecorder(NvrConfigFixture::GbRecorder);
        m_cloud = f.cloudRecorder();
        QVERIFY(m_plain && m_gb && m_cloud);
    }

    void init()
    {
        f.clearFaults();
        f.clearLogs();
        f.closeHint();
        f.store(kDev).restore();
        w()->writeTracker()->dropAll();
        w()->writeTracker()->setAnswerTimeoutMs(1500);
    }

    void cleanup()
    {
        dp()->stopPolling();
        w()->hide();
    }

    // ---- the readers on their own

    void generalReader()
    {
        auto s = general("<GeneralConfig Transparency=\"5\" GuideEnable=\"yes\" />");
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].index, 2);   // anything but 0 and 1: transparent
        QCOMPARE(s[1].index, 0);   // anything but 1: disabled
        // pieces end in a comma: the one after the last comma is not a resolution
        s = general("<X ResolutionList=\"1280*1024,1920*1080\" />");
        QCOMPARE(s[0].list, QStringList{"1280*1024"});
        s = general("<X ResolutionList=\"a,,b,\" />");
        QCOMPARE(s[0].list, QStringList{"a"});
        // a Language over its 15 bytes is no step: the previous one stays
        s = general("<X Language=\"0123456789abcdef\" DevID=\"x\" />");
        QCOMPARE(s.size(), 1);
        QCOMPARE(s[0].kind, NvrGeneralStep::DevID);
        for (const char *bad : {"<GeneralConfig><A/></GeneralConfig>", "<GeneralConfig Language=\"E\"", "", "text"}) {
            QVector<NvrGeneralStep> none;
            QVERIFY2(!readGeneralAnswer(bad, &none), bad);
        }
    }

    void diskReader_data()
    {
        QTest::addColumn<QByteArray>("disk");
        QTest::addColumn<QString>("shown");   // name | used | capacity, or "" for dropped
        QTest::newRow("used 1024") << QByteArray("DevName=\"sda-1\" Total=\"1536\" Used=\"1024\"") << "0:1|1.0GB|1.5GB";
        QTest::newRow("used 1023") << QByteArray("DevName=\"sda-1\" Total=\"512\" Used=\"1023\"") << "0:1|1023MB|512MB";
        QTest::newRow("sda-2") << QByteArray("DevName=\"sda-2\" Total=\"1\" Used=\"0\"") << "0:2|0MB|1MB";
        QTest::newRow("usb-1") << QByteArray("DevName=\"usb-1\" Total=\"1\"") << "1:1||1MB";
        QTest::newRow("USB-3") << QByteArray("DevName=\"USB-3\" Total=\"1\"") << "1:3||1MB";
        QTest::newRow("-4") << QByteArray("DevName=\"-4\" Total=\"1\"") << "0:1||1MB";
        QTest::newRow("no number") << QByteArray("DevName=\"sda-x\" Total=\"1\"") << "0:0||1MB";
        QTest::newRow("total 0") << QByteArray("DevName=\"sda-1\" Total=\"0\"") << "";
        QTest::newRow("no total") << QByteArray("DevName=\"sda-1\" Used=\"5\"") << "";
        QTest::newRow("huge") << QByteArray("Total=\"99999999999999999999\" DevIndex=\"-99999999999\"") << "0:1||2097152.0GB";
    }

    void diskReader()
    {
        QFETCH(QByteArray, disk);
        QFETCH(QString, shown);
        const QByteArray xml = "<R><Disk " + disk + " /><Disk DevName=\"sdb-9\" Total=\"3\" /></R>";
        const NvrDiskList list = readDiskListAnswer(xml.constData());
        QCOMPARE(list.shape, NvrDiskList::Disks);
        if (shown.isEmpty()) {
            // the next disk takes the row; a dropped disk counts as still formatting
            QCOMPARE(list.disks.size(), 1);
            QCOMPARE(list.disks[0].number, 9);
            QVERIFY(list.anyFormatting);
            return;
        }
        QCOMPARE(list.disks.size(), 2);
        const NvrDiskRecord &r = list.disks[0];
        QCOMPARE(QStringLiteral("%1:%2|%3|%4").arg(int(r.usb)).arg(r.number).arg(r.usedText, r.totalText), shown);
        QVERIFY(!list.anyFormatting);
    }

    void diskReaderShapesAndStates()
    {
        QCOMPARE(readDiskListAnswer("<R DiskNum=\"0\" />").shape, NvrDiskList::NoChildren);
        QCOMPARE(readDiskListAnswer("<R>text</R>").shape, NvrDiskList::NoDiskElements);
        QCOMPARE(readDiskListAnswer("not xml").shape, NvrDiskList::NoElement);
        // a disk with children is skipped; 7 counts as formatting
        NvrDiskList l = readDiskListAnswer("<R><D Total=\"1\"><x/></D><D Total=\"1\" Status=\"7\" /></R>");
        QCOMPARE(l.disks.size(), 1);
        QVERIFY(l.anyFormatting);
        // a name past its field is cut whole characters short of it
        const QByteArray longName = QByteArray(62, 'a') + "\xc3\xa9" + "-5";
        l = readDiskListAnswer(("<R><D Total=\"1\" DevName=\"" + longName + "\" /></R>").constData());
        QCOMPARE(QByteArray(l.disks[0].szDevName), QByteArray(62, 'a'));
        QCOMPARE(l.disks[0].number, 5);
        QCOMPARE(QSysCnfPeripheralSetting::stateText(14), QStringLiteral("Abnormal"));
        QCOMPARE(QSysCnfPeripheralSetting::stateText(16), QStringLiteral("Unknown(16)"));
    }

    void maintainReader()
    {
        auto s = maintain("<REQUEST_PARAM Enable=\"1\" Day=\"8\" Time=\"03:30\" />");
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].index, 0);
        QCOMPARE(s[1].hour * 100 + s[1].minute, 330);
        QCOMPARE(maintain("<X Enable=\"1\" Day=\"0\" />")[0].index, 7);
        QCOMPARE(maintain("<X Enable=\"0\" Day=\"3\" />").size(), 1);   // Close; the Day is ignored
        QCOMPARE(maintain("<X Enable=\"0\" />")[0].index, 8);
        QCOMPARE(maintain("<X Day=\"3\" Enable=\"1\" />").size(), 0);
        QCOMPARE(maintain("<X Enable=\"1\" Day=\"9\" />")[0].index, -1);
        QCOMPARE(maintain("<X Time=\"7\" />")[0].hour, 7);
        QCOMPARE(maintain("<X Time=\"25:00\" />").size(), 0);
        QCOMPARE(maintain("<X Time=\"12:60\" />").size(), 0);
        QVector<NvrMaintainStep> none;
        QVERIFY(!readMaintainAnswer("<O><REQUEST_PARAM Enable=\"1\" /></O>", &none));
    }

    void readersTakeRandomInput()
    {
        // mutated devsim documents, over-long attributes and huge numbers: no crash, and
        // every text ends inside its field
        const QList<QByteArray> seeds = {
            "<GeneralConfig Language=\"English\" Transparency=\"0\" DevID=\"X\" Resolution=\"1920*1080\" "
            "GuideEnable=\"0\" ResolutionList=\"1024*768,1280*1024,\" />",
            "<RESPONSE_PARAM DiskNum=\"1\">\n<Disk DevIndex=\"0\" VerifyMark=\"1\" DevName=\"sda-1\" Mounted=\"1\" "
            "Total=\"953869\" Used=\"190773\" Status=\"1\" />\n</RESPONSE_PARAM>",
            "<StrategyConfig StorageCapSet=\"0,1,2\" StoragePolicy=\"0\" />",
            "<REQUEST_PARAM Enable=\"1\" Day=\"8\" Time=\"03:30\" />"};
        const char *pieces[] = {"\"", "<", ">", "/>", "=", "&amp;", "&#", "99999999999999999999", "-", ":", ",",
                                "\xff\xfe", "<a>", "</a>", "\0"};
        QRandomGenerator rng(118);
        for (int i = 0; i < 4000; ++i) {
            QByteArray doc = seeds[i % seeds.size()];
            for (int m = int(rng.bounded(1, 6)); m > 0; --m) {
                const int at = int(rng.bounded(doc.size() + 1));
                switch (rng.bounded(4)) {
                case 0: doc.insert(at, pieces[rng.bounded(int(sizeof pieces / sizeof *pieces))]); break;
                case 1: doc.remove(at, int(rng.bounded(8))); break;
                case 2: doc.insert(at, QByteArray(int(rng.bounded(300)), char('a' + rng.bounded(26)))); break;
                default: if (at < doc.size()) doc[at] = char(rng.bounded(256)); break;
                }
            }
            QVector<NvrGeneralStep> g;
            readGeneralAnswer(doc.constData(), &g);
            for (const NvrGeneralStep &s : g)
                if (s.kind == NvrGeneralStep::Language)
                    QVERIFY(s.bytes.size() <= 15);
            const NvrDiskList l = readDiskListAnswer(doc.constData());
            for (const NvrDiskRecord &r : l.disks)
                QVERIFY(std::memchr(r.szDevName, 0, sizeof r.szDevName));
            QVector<NvrPolicyStep> p;
            readStoragePolicyAnswer(doc.constData(), &p);
            QVector<NvrMaintainStep> mt;
            readMaintainAnswer(doc.constData(), &mt);
            for (const NvrMaintainStep &s : mt)
                if (s.kind == NvrMaintainStep::Time)
                    QVERIFY(s.hour >= 0 && s.hour <= 23 && s.minute >= 0 && s.minute <= 59);
        }
    }

    // ---- general page

    void generalRoundTrip()
    {
        openOn(m_plain, 1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        QCOMPARE(gp()->resolutionCombo()->currentText(), QStringLiteral("1920*1080"));
        QCOMPARE(gp()->resolutionCombo()->count(), 4);
        QVERIFY(!gp()->deviceIdEdit()->isEnabled());
        QVERIFY(gp()->deviceIdEdit()->text() != "0");
        gp()->transparencyCombo()->setCurrentIndex(1);
        gp()->resolutionCombo()->setCurrentText("3840*2160");
        gp()->wizardCombo()->setCurrentIndex(1);
        QTest::mouseClick(gp()->saveButton(), Qt::LeftButton);
        QVERIFY(f.waitForCommand(kDev, 2520));
        const QByteArray body = f.sent(kDev, 2520).last().body;
        QVERIFY2(body.startsWith("<GeneralConfig\r\nLanguage=\"English\"\r\nTransparency=\"1\"\r\nDevID=\""), body);
        QVERIFY2(body.endsWith("\"\r\nResolution=\"3840*2160\"\r\nGuideEnable=\"1\"\n/>"), body);
        QVERIFY(waitFor([&] { return f.hintShown() && f.hintText() == "Config Success"; }));
        QVERIFY(f.store(kDev).document(2500).contains("Transparency=\"1\""));

        // entering General again reads them back
        gp()->resetPage();
        w()->showPage(1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        QCOMPARE(gp()->transparencyCombo()->currentIndex(), 1);
        QCOMPARE(gp()->resolutionCombo()->currentText(), QStringLiteral("3840*2160"));
        QCOMPARE(gp()->wizardCombo()->currentIndex(), 1);
    }

    void generalIsResetForAnotherRecorder()
    {
        openOn(m_plain, 1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        // the second recorder does not answer: nothing of the first may go to it
        f.store(NvrConfigFixture::GbRecorder).setAnswerFault(2500, ConfigStore::Fault::Silent, true);
        w()->setDevice(m_gb, 1);
        QVERIFY(!gp()->saveButton()->isEnabled());
        QCOMPARE(gp()->deviceIdEdit()->text(), QStringLiteral("0"));
        QVERIFY(gp()->language().isEmpty());
        gp()->onSaveBtnClicked();
        QTest::qWait(300);
        QCOMPARE(f.count(NvrConfigFixture::GbRecorder, 2520), 0);
        f.store(NvrConfigFixture::GbRecorder).clearAnswerFaults();
        w()->showPage(1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
    }

    void generalAnswerOrderAndEscapes()
    {
        openOn(m_plain, 1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        // the list after the resolution re-selects it; before it, the previous one first
        gp()->parseGeneralConfig("<G ResolutionList=\"a*1,b*2,\" Resolution=\"b*2\" />");
        QCOMPARE(gp()->resolutionCombo()->currentText(), QStringLiteral("b*2"));
        gp()->parseGeneralConfig("<G Resolution=\"a*1\" ResolutionList=\"b*2,a*1\" />");
        QCOMPARE(gp()->resolutionCombo()->count(), 1);
        QCOMPARE(gp()->resolutionCombo()->currentText(), QStringLiteral("b*2"));
        gp()->parseGeneralConfig("<G Transparency=\"5\" GuideEnable=\"2\" />");
        QCOMPARE(gp()->transparencyCombo()->currentText(), QStringLiteral("Transparent"));
        QCOMPARE(gp()->wizardCombo()->currentText(), QStringLiteral("Disable"));
        // texts from the recorder go back escaped, the id in its 8-bit code page
        gp()->parseGeneralConfig("<G Language=\"E&amp;&quot;n\" DevID=\"id&amp;&quot;\xe4\xb8\xad\" />");
        const QByteArray body = gp()->saveBody();
        QVERIFY2(body.contains("Language=\"E&amp;&quot;n\""), body);
        QVERIFY2(body.contains("DevID=\"id&amp;&quot;\xd6\xd0\""), body);
        // and devsim merges the GBK write
        QTest::mouseClick(gp()->saveButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        QVERIFY(f.store(kDev).document(2500).contains("\xd6\xd0"));
    }

    void generalFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(ConfigStore::Fault::Status);
        QTest::newRow("unanswered") << int(ConfigStore::Fault::Silent);
    }

    void generalFailures()
    {
        QFETCH(int, fault);
        openOn(m_plain, 1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        // a malformed or cut answer leaves the form as it was
        const int before = gp()->transparencyCombo()->currentIndex();
        gp()->parseGeneralConfig("<GeneralConfig Transparency=\"2");
        QCOMPARE(gp()->transparencyCombo()->currentIndex(), before);
        f.store(kDev).setAnswerFault(2520, ConfigStore::Fault(fault), false, -3);
        QTest::mouseClick(gp()->saveButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 6000));
    }

    void noLoginAsksForOne()
    {
        openOn(m_plain, 1);
        QVERIFY(waitFor([&] { return gp()->saveButton()->isEnabled(); }));
        const qint64 handle = m_plain->lLoginHandle;
        m_plain->lLoginHandle = 0;
        struct Case { const char *what; std::function<void()> act; };
        const Case cases[] = {
            {"general", [&] { gp()->onSaveBtnClicked(); }},
            {"policy", [&] { dp()->onComboBoxChangeHardDiskFull(1); }},
            {"schedule", [&] { mp()->onSaveBtnClicked(); }},
            {"simple recovery", [&] { mp()->onBtnSimpleRecoveryClicked(); }},
            {"full recovery", [&] { mp()->onBtnFullRecoveryClicked(); }},
        };
        for (const Case &c : cases) {
            f.closeHint();
            c.act();
            QVERIFY2(f.hintShown() && f.hintText() == "Please Login Device First!", c.what);
        }
        m_plain->lLoginHandle = handle;
        QTest::qWait(200);
        for (int code : {2520, 3503, 3025, 3022})
            QCOMPARE(f.count(kDev, code), 0);
    }

    // ---- disk page

    void diskFormatAndPoll()
    {
        openOn(m_plain, 16);
        QTableWidget *t = dp()->table();
        QVERIFY(waitFor([&] { return t->rowCount() == 1; }));
        QCOMPARE(cell(t, 0, 0), QStringLiteral("HDD1"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("Being Written"));
        QVERIFY(dp()->formatButton()->isVisibleTo(dp()));
        // the policy answer (3502) may come after the disk list
        QTRY_COMPARE(dp()->policyCombo()->count(), 3);   // "0,1,2" offers Smart Coverage

        // No sends nothing
        t->item(0, 0)->setCheckState(Qt::Checked);
        answerQuestion(false);
        QTest::mouseClick(dp()->formatButton(), Qt::LeftButton);
        QCOMPARE(f.count(kDev, 3501), 0);

        bool asked = false;
        answerQuestion(true, &asked);
        QTest::mouseClick(dp()->formatButton(), Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(f.waitForCommand(kDev, 3501));
        QVERIFY(f.sent(kDev, 3501)[0].body == "<FORMAT_PARAM\r\nDevIndex=\"0\"\r\nVerifyMark=\"1\"\r\n/>");
        QVERIFY(dp()->isPolling());
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        // waiting, formatting, then normal with nothing used; then the poll ends
        QStringList states;
        QVERIFY(waitFor([&] {
            const QString s = cell(t, 0, 3);
            if (!s.isEmpty() && (states.isEmpty() || states.last() != s))
                states << s;
            return !dp()->isPolling();
        }, 20000));
        QVERIFY2(states.contains("Waiting for formatting") && states.contains("Formating"), qPrintable(states.join('|')));
        QCOMPARE(states.last(), QStringLiteral("Normal"));
        QCOMPARE(cell(t, 0, 1), QStringLiteral("0MB"));
        const auto reads = f.sent(kDev, 3500);
        QVERIFY(reads.size() >= 4);
        const qint64 gap = reads.last().timeMs - reads[reads.size() - 2].timeMs;
        QVERIFY2(gap >= 1800 && gap <= 3500, qPrintable(QString::number(gap)));
        const int n = f.count(kDev, 3500);
        QTest::qWait(2500);
        QCOMPARE(f.count(kDev, 3500), n);
    }

    void diskPollStopsWithTheWindow()
    {
        for (int how = 0; how < 2; ++how) {
            openOn(m_plain, 16);
            QVERIFY(waitFor([&] { return dp()->table()->rowCount() == 1; }));
            dp()->table()->item(0, 0)->setCheckState(Qt::Checked);
            answerQuestion(true);
            dp()->onFormatBtnClicked();
            QVERIFY(dp()->isPolling());
            if (how == 0)
                w()->onCloseBtnClicked();
            else
                w()->setDevice(m_gb, 1);
            QVERIFY(!dp()->isPolling());
            const int n = f.count(kDev, 3500);
            QTest::qWait(2300);
            QCOMPARE(f.count(kDev, 3500), n);
            f.store(kDev).restore();
        }
    }

    void diskTableAndTwoDisks()
    {
        openOn(m_plain, 16);
        QTableWidget *t = dp()->table();
        QVERIFY(waitFor([&] { return t->rowCount() == 1; }));
        // HDD2 then HDD1 in the answer: sorted, each row keeps its own disk
        f.store(kDev).setAnswerFault(3500, ConfigStore::Fault::Body, true, 0, twoDisks());
        dp()->parseDiskList("");
        w()->showPage(16);
        QVERIFY(waitFor([&] { return t->rowCount() == 2; }));
        QCOMPARE(cell(t, 0, 0), QStringLiteral("HDD1"));
        QCOMPARE(cell(t, 1, 0), QStringLiteral("HDD2"));
        QCOMPARE(cell(t, 1, 2), QStringLiteral("2.0GB"));
        QCOMPARE(dp()->recordOfRow(1)->DevIndex, 7);
        t->item(1, 0)->setCheckState(Qt::Checked);
        answerQuestion(true);
        dp()->onFormatBtnClicked();
        QVERIFY(f.waitForCommand(kDev, 3501));
        QVERIFY(f.sent(kDev, 3501)[0].body.contains("DevIndex=\"7\"\r\nVerifyMark=\"70\""));
        dp()->stopPolling();
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));

        // both ticked: two sends at least 50 ms apart
        f.clearLogs();
        f.closeHint();
        t->item(0, 0)->setCheckState(Qt::Checked);
        t->item(1, 0)->setCheckState(Qt::Checked);
        // the first refused: it is named although the second went through
        f.store(kDev).setAnswerFault(3501, ConfigStore::Fault::Status, false, -3);
        answerQuestion(true);
        dp()->onFormatBtnClicked();
        QVERIFY(f.waitForCommand(kDev, 3501, 2));
        const auto sent = f.sent(kDev, 3501);
        QCOMPARE(sent.size(), 2);
        // 50 ms apart when sent; devsim stamps them on arrival, which a busy machine can delay
        QVERIFY2(sent[1].timeMs - sent[0].timeMs >= 40, qPrintable(QString::number(sent[1].timeMs - sent[0].timeMs)));
        QVERIFY(waitFor([&] { return f.hintText().startsWith("Config Fail"); }));
        QVERIFY2(f.hintText().contains("HDD1") && !f.hintText().contains("HDD2"), qPrintable(f.hintText()));
        dp()->stopPolling();

        // nothing ticked after yes is a failure; no rows asks for a device
        f.closeHint();
        t->item(0, 0)->setCheckState(Qt::Unchecked);
        t->item(1, 0)->setCheckState(Qt::Unchecked);
        answerQuestion(true);
        dp()->onFormatBtnClicked();
        QCOMPARE(f.hintText(), QStringLiteral("Config Fail"));
        dp()->parseDiskList("no xml");
        QCOMPARE(t->rowCount(), 0);
        dp()->onFormatBtnClicked();
        QCOMPARE(f.hintText(), QStringLiteral("Please select a device"));
    }

    void diskPolicy()
    {
        openOn(m_plain, 16);
        QComboBox *c = dp()->policyCombo();
        QVERIFY(waitFor([&] { return c->count() == 3; }));
        QTest::qWait(200);
        QCOMPARE(f.count(kDev, 3503), 0);   // filling sends nothing
        c->setCurrentIndex(2);
        QVERIFY(f.waitForCommand(kDev, 3503));
        QCOMPARE(f.sent(kDev, 3503)[0].body, QByteArray("<StrategyConfig\r\nStoragePolicy = \"2\"\r\n/>"));
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        QVERIFY(f.store(kDev).document(3502).contains("StoragePolicy=\"2\""));

        dp()->parseStoragePolicy("<S StorageCapSet=\"0,2\" />");
        QCOMPARE(c->count(), 2);
        QCOMPARE(c->itemText(1), QStringLiteral("Smart Coverage"));
        dp()->parseStoragePolicy("<S StoragePolicy=\"5\" />");
        QCOMPARE(c->currentText(), QStringLiteral("5"));
        QCOMPARE(c->currentData().toInt(), 5);
        // the capability list after the policy drops that selection
        dp()->parseStoragePolicy("<S StoragePolicy=\"1\" StorageCapSet=\"0,2\" />");
        QCOMPARE(c->currentData().toInt(), 0);
        dp()->parseStoragePolicy("<S StoragePolicy=\"1\"");   // cut: nothing changes
        QCOMPARE(c->currentData().toInt(), 0);
        QTest::qWait(200);
        QCOMPARE(f.count(kDev, 3503), 1);

        for (int fault : {int(ConfigStore::Fault::Status), int(ConfigStore::Fault::Silent)}) {
            f.closeHint();
            f.store(kDev).setAnswerFault(3503, ConfigStore::Fault(fault), false, -3);
            c->setCurrentIndex(1);
            QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 6000));
            c->setCurrentIndex(0);
            QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }, 6000));
        }
    }

    void cloudRecorderPages()
    {
        openOn(m_cloud, 16);
        QVERIFY(!dp()->formatButton()->isVisibleTo(dp()));
        w()->showPage(14);
        QVERIFY(!mp()->scheduleRow()->isVisibleTo(mp()));
        QVERIFY(!mp()->fullRecoveryButton()->isVisibleTo(mp()) && !mp()->fullRecoveryLabel()->isVisibleTo(mp()));
        QVERIFY(mp()->simpleRecoveryButton()->isVisibleTo(mp()));
    }

    // ---- maintenance page

    void maintainScheduleRoundTrip()
    {
        openOn(m_plain, 14);
        QVERIFY(mp()->scheduleRow()->isVisibleTo(mp()) && mp()->fullRecoveryButton()->isVisibleTo(mp()));
        QVERIFY(waitFor([&] { return mp()->dayCombo()->currentIndex() == 0; }));
        QCOMPARE(mp()->timeEdit()->text(), QStringLiteral("03:30"));
        QCOMPARE(mp()->saveBody(), QByteArray("<REQUEST_PARAM\r\nEnable=\"1\"\r\nDay=\"8\"\r\nTime=\"03:30\"\r\n/>"));
        struct Case { const char *answer; int index; const char *time; const char *sends; };
        const Case cases[] = {
            {"<R Enable=\"1\" Day=\"0\" />", 7, "03:30", "Enable=\"1\"\r\nDay=\"0\""},
            {"<R Enable=\"0\" Day=\"4\" />", 8, "03:30", "Enable=\"0\"\r\nDay=\"0\""},
            {"<R Day=\"3\" Enable=\"1\" />", 8, "03:30", "Enable=\"0\""},
            {"<R Time=\"7\" />", 8, "07:00", "Time=\"07:00\""},
            {"<R Time=\"25:00\" />", 8, "07:00", "Time=\"07:00\""},
            {"<O><R Enable=\"1\" Day=\"2\" /></O>", 8, "07:00", "Enable=\"0\""},
            {"<R Enable=\"1\" Day=\"2\" Time=\"23:59\" />", 2, "23:59", "Enable=\"1\"\r\nDay=\"2\"\r\nTime=\"23:59\""},
        };
        for (const Case &c : cases) {
            mp()->parseMaintainConfig(c.answer);
            QCOMPARE(mp()->dayCombo()->currentIndex(), c.index);
            QCOMPARE(mp()->timeEdit()->text(), QString(c.time));
            QVERIFY2(mp()->saveBody().contains(c.sends), c.answer);
        }
        QTest::mouseClick(mp()->saveButton(), Qt::LeftButton);
        QVERIFY(f.waitForCommand(kDev, 3025));
        QVERIFY(waitFor([&] { return f.hintText() == "Config success"; }));
        w()->showPage(14);
        mp()->dayCombo()->setCurrentIndex(5);
        QVERIFY(waitFor([&] { return mp()->dayCombo()->currentIndex() == 2; }));
        QCOMPARE(mp()->timeEdit()->text(), QStringLiteral("23:59"));

        f.store(kDev).setAnswerFault(3025, ConfigStore::Fault::Status, false, -3);
        mp()->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return f.hintText() == "Config fail"; }));
        f.closeHint();
        f.store(kDev).setAnswerFault(3025, ConfigStore::Fault::Silent);
        mp()->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return f.hintText() == "Config fail"; }, 6000));
    }

    void recoveriesAskFirst()
    {
        openOn(m_plain, 14);
        QVERIFY(waitFor([&] { return mp()->dayCombo()->currentIndex() == 0; }));
        // a changed schedule that each recovery puts back to devsim's seed
        for (int full = 0; full < 2; ++full) {
            mp()->dayCombo()->setCurrentIndex(3);
            mp()->onSaveBtnClicked();
            QVERIFY(waitFor([&] { return f.store(kDev).document(3020).contains("Day=\"3\""); }));
            bool asked = false;
            answerQuestion(false, &asked);
            full ? mp()->onBtnFullRecoveryClicked() : mp()->onBtnSimpleRecoveryClicked();
            QVERIFY(asked);
            QTest::qWait(300);
            QCOMPARE(f.count(kDev, 3022), 0);
            QVERIFY(f.store(kDev).document(3020).contains("Day=\"3\""));
            answerQuestion(true);
            full ? mp()->onBtnFullRecoveryClicked() : mp()->onBtnSimpleRecoveryClicked();
            QVERIFY2(waitFor([&] { return f.store(kDev).document(3020).contains("Day=\"8\""); }), full ? "full" : "simple");
            QCOMPARE(f.count(kDev, 3022), full ? 0 : 1);
            f.clearLogs();
        }
    }
};

QTEST_MAIN(TestNvrSettings)
#include "tst_nvr_settings.moc"
