// The time and title overlay page: its title helpers, and the page from the dialog
// against devsim: the refresh from 500, the position and line rules, Default, Save's 525
// body as devsim keeps it, and the hand-over of a written title to the naming service.

#include "remotecfg_dialog_fixture.h"

#include "dev_name_management.h"
#include "dev_name_manager.h"
#include "dkv_dev_info.h"
#include "media/md_time_title_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QtTest>

#include <cstring>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

// a character GBK has and GB2312 lacks, and its GBK bytes
const QString kGbkOnly = QString::fromUtf8("\xE9\x95\x95");   // U+9555
const QString kIdeograph = QString::fromUtf8("\xE4\xB8\xAD");  // U+4E2D, d6 d0

struct HandOver {
    int key;
    QString title;
    int channel;
};

// the 500 answer with the given Overlay element
QByteArray mediaAnswer(const QByteArray &overlay)
{
    return "<MediaConfig><Video>" + overlay + "</Video></MediaConfig>";
}

} // namespace

class TestRemoteCfgTimeTitle : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_cam = nullptr;
    QList<HandOver> m_handed;

    QByteArray lastBody(int code)
    {
        const auto log = f.simStore(0).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }

    // the attributes of devsim's stored Overlay, as "Element.Attribute" -> value
    QMap<QString, QString> storedOverlay()
    {
        QDomDocument doc;
        doc.setContent(f.simStore(0).document(CMD_MEDIA_CONFIG_BASE));
        QMap<QString, QString> v;
        const QDomElement o = doc.documentElement().firstChildElement("Video").firstChildElement("Overlay");
        for (const char *tag : {"", "TimeOverlay", "TitleOverlay"}) {
            const QDomElement e = *tag ? o.firstChildElement(tag) : o;
            const QDomNamedNodeMap a = e.attributes();
            for (int i = 0; i < a.count(); ++i)
                v.insert(QString(*tag ? tag : "Overlay") + "." + a.item(i).nodeName(), a.item(i).nodeValue());
        }
        return v;
    }

    MD_TimeTitle_Widget *openPage()
    {
        f.openDialog(m_cam);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        if (!f.pickPage("Time and Title", "Media Setup"))
            return nullptr;
        auto *page = qobject_cast<MD_TimeTitle_Widget *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page))
            return nullptr;
        return page;
    }

    // Save and wait for its box; false when no box came
    bool saveAndWait(MD_TimeTitle_Widget *page)
    {
        const int before = f.presenter().boxes.size();
        page->onSaveBtnClicked();
        return waitFor([&] { return f.presenter().boxes.size() > before; }, 15000);
    }

    QString lastBoxText() const
    {
        const auto &boxes = const_cast<DialogFixture &>(f).presenter().boxes;
        return boxes.isEmpty() ? QString() : boxes.last().text;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Hall cam", "HWCFG_INFO_IPC")}, &error, true), qPrintable(error));
        m_cam = f.loginDevice(0);
        QVERIFY(m_cam);
        MD_TimeTitle_Widget::setTitleHandOver(
            [this](int key, const QString &title, int channel) { m_handed << HandOver{key, title, channel}; });
    }
    void cleanupTestCase()
    {
        MD_TimeTitle_Widget::setTitleHandOver({});
        f.stop();
    }
    void init()
    {
        f.simStore(0).restore();
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).clearCommandLog();
        f.presenter().boxes.clear();
        m_handed.clear();
    }

    // ---- title helpers

    void titleFromHex_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("latin") << "48616c6c" << "Hall";
        QTest::newRow("upper-case digits") << "48616C6C" << "Hall";
        QTest::newRow("gbk only") << "e946" << kGbkOnly;
        QTest::newRow("ideograph and caret") << "d6d05e41" << kIdeograph + "^A";
        QTest::newRow("odd length: last whole pair") << "4861c" << "Ha";
        QTest::newRow("not hex: up to the pair before") << "48zz61" << "H";
        QTest::newRow("half a pair not hex") << "486z61" << "H";
        QTest::newRow("zero byte ends it") << "4800616c" << "H";
        QTest::newRow("nothing whole") << "z1" << "";
    }
    void titleFromHex()
    {
        QFETCH(QString, hex);
        QFETCH(QString, title);
        QCOMPARE(MD_TimeTitle_Widget::titleFromHex(hex), title);
    }

    void titleToHexIsLowerCaseGbk()
    {
        QCOMPARE(MD_TimeTitle_Widget::titleToHex("Gate^2"), QByteArray("476174655e32"));
        QCOMPARE(MD_TimeTitle_Widget::titleToHex(kGbkOnly + kIdeograph), QByteArray("e946d6d0"));
        QCOMPARE(MD_TimeTitle_Widget::titleToHex(""), QByteArray());
        QCOMPARE(MD_TimeTitle_Widget::titleFromHex(MD_TimeTitle_Widget::titleToHex(kGbkOnly + "^x")), kGbkOnly + "^x");
    }

    void checkTitleLines_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("ok");
        QTest::newRow("15 ideographs") << kIdeograph.repeated(15) << true;
        QTest::newRow("16 ideographs") << kIdeograph.repeated(16) << false;
        QTest::newRow("30 letters") << QString(30, 'a') << true;
        QTest::newRow("31 letters") << QString(31, 'a') << false;
        QTest::newRow("14 ideographs and 2 letters") << kIdeograph.repeated(14) + "ab" << true;
        QTest::newRow("14 ideographs and 3 letters") << kIdeograph.repeated(14) + "abc" << false;
        QTest::newRow("each line alone") << QString(30, 'a') + "^" + kIdeograph.repeated(15) << true;
        QTest::newRow("second line too long") << "a^" + QString(31, 'b') << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("empty lines") << "^^" << true;
    }
    void checkTitleLines()
    {
        QFETCH(QString, title);
        QFETCH(bool, ok);
        QCOMPARE(MD_TimeTitle_Widget::checkTitleLines(title), ok);
    }

    void namingKeyByKind()
    {
        DKV_DEV_INFO lan;
        lan.eDevKind = 0;
        lan.lLoginHandle = 7;
        std::strcpy(lan.szDevId, "9988");
        DKV_DEV_INFO cloudCam;
        cloudCam.eDevKind = 2;
        cloudCam.lLoginHandle = 7;
        std::strcpy(cloudCam.szDevId, "123456789");
        DKV_DEV_INFO cloudNvr;
        cloudNvr.eDevKind = 3;
        std::strcpy(cloudNvr.szDevId, "4321");
        QCOMPARE(MD_TimeTitle_Widget::namingKey(&lan), 7);
        QCOMPARE(MD_TimeTitle_Widget::namingKey(&cloudCam), 123456789);
        QCOMPARE(MD_TimeTitle_Widget::namingKey(&cloudNvr), 4321);
    }

    // ---- the page against devsim

    void refreshFromDevsim()
    {
        auto *page = openPage();
        QVERIFY(page);
        QVERIFY(page->isBuilt());
        QCOMPARE(page->titleEdit()->text(), QString("Hall cam"));
        QCOMPARE(page->osdBox()->currentIndex(), 1);
        QCOMPARE(page->overlapBox()->currentText(), QString("Bitrate"));
        QCOMPARE(page->timePosBox()->currentText(), QString("Right Buttom corner"));   // 1, 1
        QVERIFY(page->showWeekBox()->isChecked());
        // devsim's format text and title pair (3, 3) are not listed: the boxes keep their items
        QCOMPARE(page->timeFormatBox()->currentIndex(), 0);
        QCOMPARE(page->titlePosBox()->currentIndex(), 0);
        QCOMPARE(page->timePosBox()->count(), 5);
        QCOMPARE(page->timeFormatBox()->count(), 8);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void saveSendsBodyAndHandsOverTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hex");
        QTest::newRow("latin with caret") << "Gate^North" << "476174655e4e6f727468";
        QTest::newRow("gbk only character") << QString("Cam ") + kGbkOnly << "43616d20e946";
    }
    void saveSendsBodyAndHandsOverTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, hex);
        auto *page = openPage();
        QVERIFY(page);
        page->timePosBox()->setCurrentIndex(0);
        page->titlePosBox()->setCurrentIndex(3);
        page->timeFormatBox()->setCurrentIndex(4);
        page->showWeekBox()->setChecked(false);
        page->titleEdit()->setText(title);
        QVERIFY(saveAndWait(page));
        QCOMPARE(lastBoxText(), QString("Configuration successe"));
        QCOMPARE(lastBody(CMD_SET_OSD_OVERLAY),
                 QByteArray("<Overlay\nEnable=\"1\"\nTransparency=\"2\"\n>\n<TimeOverlay\nPosX=\"0\"\nPosY=\"0\"\n"
                            "Format=\"hh:mm:ss dd/mm/yyyy\"\nWeekDisplayEn=\"0\" />\n<TitleOverlay\nPosX=\"1\"\n"
                            "PosY=\"1\"\nTitle=\"")
                     + hex.toLatin1() + "\" />\n</Overlay>");
        const auto stored = storedOverlay();
        QCOMPARE(stored.value("TitleOverlay.Title"), hex);
        QCOMPARE(stored.value("TimeOverlay.Format"), QString("hh:mm:ss dd/mm/yyyy"));
        QCOMPARE(m_handed.size(), 1);
        QCOMPARE(m_handed[0].key, int(m_cam->lLoginHandle));
        QCOMPARE(m_handed[0].title, title);
        QCOMPARE(m_handed[0].channel, page->channel);

        // the next open reads it back unchanged
        page = openPage();
        QVERIFY(page);
        QCOMPARE(page->titleEdit()->text(), title);
        QCOMPARE(page->timeFormatBox()->currentIndex(), 4);
        QCOMPARE(page->titlePosBox()->currentIndex(), 3);
        QVERIFY(!page->showWeekBox()->isChecked());
    }

    // without the stand-in: the naming service itself takes the title for the device's key
    void namingServiceTakesWrittenTitle()
    {
        auto *page = openPage();
        QVERIFY(page);
        DevNameManagement *names = DevNameManagement::instance();
        names->slotSetDevNameSynDevOSD(true);
        MD_TimeTitle_Widget::setTitleHandOver({});
        page->timePosBox()->setCurrentIndex(0);
        page->titlePosBox()->setCurrentIndex(3);
        page->titleEdit()->setText("Lobby^East");
        const bool saved = saveAndWait(page);
        DevNameManager *taken = nullptr;
        for (DevNameManager *op : names->operations())
            if (op->pendingTitles().value(page->channel + 1) == "Lobby^East")
                taken = op;
        const int key = taken ? taken->deviceKey() : -1;
        const bool setSent = taken && taken->isSetSent();
        MD_TimeTitle_Widget::setTitleHandOver(
            [this](int k, const QString &title, int channel) { m_handed << HandOver{k, title, channel}; });
        names->slotSetDevNameSynDevOSD(false);
        QVERIFY(saved);
        QCOMPARE(lastBoxText(), QString("Configuration successe"));
        QVERIFY(taken);
        QCOMPARE(key, int(m_cam->lLoginHandle));
        QVERIFY(setSent);
    }

    void positionRule_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("title");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("timeXY");
        QTest::addColumn<QString>("titleXY");
        QTest::newRow("both top") << 0 << 1 << false << "" << "";
        QTest::newRow("same top corner") << 1 << 1 << false << "" << "";
        QTest::newRow("both bottom") << 2 << 3 << false << "" << "";
        QTest::newRow("top and bottom") << 1 << 2 << true << "1,0" << "0,1";
        QTest::newRow("time disabled") << 4 << 0 << true << "2,2" << "0,0";
        QTest::newRow("title disabled") << 3 << 4 << true << "1,1" << "2,2";
        QTest::newRow("both disabled") << 4 << 4 << true << "2,2" << "2,2";
    }
    void positionRule()
    {
        QFETCH(int, time);
        QFETCH(int, title);
        QFETCH(bool, sent);
        QFETCH(QString, timeXY);
        QFETCH(QString, titleXY);
        auto *page = openPage();
        QVERIFY(page);
        page->timePosBox()->setCurrentIndex(time);
        page->titlePosBox()->setCurrentIndex(title);
        QVERIFY(saveAndWait(page));
        if (!sent) {
            QCOMPARE(lastBoxText(), QString("The time and the title is a must"));
            QCOMPARE(f.commandCount(0, CMD_SET_OSD_OVERLAY), 0);
            QCOMPARE(page->timePosBox()->currentIndex(), time);   // the form keeps the operator's values
            QVERIFY(m_handed.isEmpty());
            return;
        }
        QCOMPARE(lastBoxText(), QString("Configuration successe"));
        const auto stored = storedOverlay();
        QCOMPARE(stored.value("TimeOverlay.PosX") + "," + stored.value("TimeOverlay.PosY"), timeXY);
        QCOMPARE(stored.value("TitleOverlay.PosX") + "," + stored.value("TitleOverlay.PosY"), titleXY);
    }

    void lineRuleOnSave_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("hex");
        QTest::newRow("16 ideographs") << kIdeograph.repeated(16) << false << "";
        QTest::newRow("31 letters on the second line") << "ab^" + QString(31, 'c') << false << "";
        QTest::newRow("15 ideographs") << kIdeograph.repeated(15) << true << QString("d6d0").repeated(15);
        QTest::newRow("empty title") << "" << true << "";
        QTest::newRow("empty line") << "^" << true << "5e";
    }
    void lineRuleOnSave()
    {
        QFETCH(QString, title);
        QFETCH(bool, sent);
        QFETCH(QString, hex);
        auto *page = openPage();
        QVERIFY(page);
        page->timePosBox()->setCurrentIndex(0);
        page->titlePosBox()->setCurrentIndex(3);
        page->titleEdit()->setText(title);
        QVERIFY(saveAndWait(page));
        if (!sent) {
            QCOMPARE(lastBoxText(), QString("The length of a line is limited to 30 characters (15 Chinese characters)"));
            QCOMPARE(f.commandCount(0, CMD_SET_OSD_OVERLAY), 0);
            QCOMPARE(page->titleEdit()->text(), title);
            return;
        }
        QCOMPARE(lastBoxText(), QString("Configuration successe"));
        QVERIFY(lastBody(CMD_SET_OSD_OVERLAY).contains("\nTitle=\"" + hex.toLatin1() + "\" />\n"));
        QCOMPARE(storedOverlay().value("TitleOverlay.Title"), hex);
    }

    void refreshKeepsUnknownPairAndFormat()
    {
        auto *page = openPage();
        QVERIFY(page);
        page->timeFormatBox()->setCurrentIndex(6);
        page->timePosBox()->setCurrentIndex(2);
        page->titlePosBox()->setCurrentIndex(1);
        // a read whose pair 2, 0 and format are not in the lists, with the overlay off
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     mediaAnswer("<Overlay Enable=\"0\" Transparency=\"3\">"
                                                 "<TimeOverlay PosX=\"2\" PosY=\"0\" Format=\"dd.mm.yyyy\" WeekDisplayEn=\"1\" />"
                                                 "<TitleOverlay PosX=\"0\" PosY=\"0\" Title=\"4f6666\" /></Overlay>"));
        const int answered = f.answers().size();
        page->requestConfig(m_cam);
        QVERIFY(f.waitForAnswer(CMD_MEDIA_CONFIG_BASE, 5000, answered));
        QVERIFY(waitFor([&] { return page->titleEdit()->text() == "Off"; }, 5000));
        QCOMPARE(page->timePosBox()->currentIndex(), 2);
        QCOMPARE(page->timeFormatBox()->currentIndex(), 6);
        QCOMPARE(page->titlePosBox()->currentIndex(), 0);
        QCOMPARE(page->overlapBox()->currentIndex(), 3);
        // "OSD" off: every control but "Show Week" disabled
        QCOMPARE(page->osdBox()->currentIndex(), 0);
        for (QWidget *w : {static_cast<QWidget *>(page->overlapBox()), static_cast<QWidget *>(page->timePosBox()),
                           static_cast<QWidget *>(page->timeFormatBox()), static_cast<QWidget *>(page->titlePosBox()),
                           static_cast<QWidget *>(page->titleEdit())})
            QVERIFY(!w->isEnabled());
        QVERIFY(page->showWeekBox()->isEnabled());
        page->osdBox()->setCurrentIndex(1);
        QVERIFY(page->timePosBox()->isEnabled() && page->titleEdit()->isEnabled());
        page->osdBox()->setCurrentIndex(0);

        // Save still sends every value, the format as the selected item's text
        QVERIFY(saveAndWait(page));
        QCOMPARE(lastBoxText(), QString("Configuration successe"));
        const QByteArray body = lastBody(CMD_SET_OSD_OVERLAY);
        for (const char *piece : {"Enable=\"0\"", "Transparency=\"3\"", "Format=\"hh:mm:ss mm/dd/yyyy\"",
                                  "WeekDisplayEn=\"1\" />", "<TimeOverlay\nPosX=\"0\"\nPosY=\"1\"", "Title=\"4f6666\" />"})
            QVERIFY2(body.contains(piece), piece);
    }

    void defaultFillsAndSendsNothing()
    {
        auto *page = openPage();
        QVERIFY(page);
        page->osdBox()->setCurrentIndex(0);
        page->showWeekBox()->setChecked(false);
        f.simStore(0).clearCommandLog();
        page->onDefaultParameterBtnClicked();
        QCOMPARE(page->osdBox()->currentText(), QString("Enable"));
        QCOMPARE(page->overlapBox()->currentText(), QString("Disable"));
        QCOMPARE(page->timePosBox()->currentText(), QString("Left Top corner"));
        QCOMPARE(page->timeFormatBox()->currentText(), QString("yyyy-mm-dd hh:mm:ss"));
        QVERIFY(page->showWeekBox()->isChecked());
        QCOMPARE(page->titlePosBox()->currentText(), QString("Right Buttom corner"));
        QCOMPARE(page->titleEdit()->text(), QString("VUDIZIZ"));
        QVERIFY(page->titleEdit()->isEnabled());
        QTest::qWait(200);
        QCOMPARE(f.simStore(0).commandLog().size(), 0);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void refusedWriteShowsFailureAndKeepsName()
    {
        auto *page = openPage();
        QVERIFY(page);
        page->timePosBox()->setCurrentIndex(0);
        page->titlePosBox()->setCurrentIndex(3);
        page->titleEdit()->setText("Refused");
        f.simStore(0).setAnswerFault(CMD_SET_OSD_OVERLAY, Fault::Status, false, -1);
        QVERIFY(saveAndWait(page));
        QCOMPARE(lastBoxText(), QString("Configuration failure"));
        QVERIFY(m_handed.isEmpty());
        QCOMPARE(storedOverlay().value("TitleOverlay.Title").toLower(), QString("48616c6c2063616d"));   // "Hall cam"
        QCOMPARE(page->titleEdit()->text(), QString("Refused"));
    }

    void brokenTitlesShowWithoutCrash_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("shown");
        QTest::newRow("odd length") << QByteArray("48616c6c7") << "Hall";
        QTest::newRow("not hex") << QByteArray("4861xx6c6c") << "Ha";
        QTest::newRow("only garbage") << QByteArray("zz&amp;") << "";
    }
    void brokenTitlesShowWithoutCrash()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QString, shown);
        auto *page = openPage();
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     mediaAnswer("<Overlay Enable=\"1\" Transparency=\"9\">"
                                                 "<TimeOverlay PosX=\"0\" PosY=\"0\" Format=\"yy-mm-dd hh:mm:ss\" WeekDisplayEn=\"0\" />"
                                                 "<TitleOverlay PosX=\"1\" PosY=\"1\" Title=\"" + hex + "\" /></Overlay>"));
        const int answered = f.answers().size();
        page->requestConfig(m_cam);
        QVERIFY(f.waitForAnswer(CMD_MEDIA_CONFIG_BASE, 5000, answered));
        QVERIFY(waitFor([&] { return page->timeFormatBox()->currentIndex() == 2; }, 5000));
        QCOMPARE(page->titleEdit()->text(), shown);
        // an information value beyond the list keeps devsim's "Bitrate" selected
        QCOMPARE(page->overlapBox()->currentIndex(), 2);
    }

    void screenshotFromDevsim()
    {
        auto *page = openPage();
        QVERIFY(page);
        QTest::qWait(200);
        const QImage shot = f.grab("remotecfg_time_title.png");
        QVERIFY(!shot.isNull());
        QVERIFY(shot.width() > 200 && shot.height() > 200);
    }
};

QTEST_MAIN(TestRemoteCfgTimeTitle)
#include "tst_remotecfg_time_title.moc"
