// The "Video Capture" page in the dialog against devsim (on a real X server, xvfb-run):
// both layouts opened from their tree item show devsim's 501 values and the main-stream
// preview; saves, slider releases, Default and the day and night commands reach devsim and
// show the device's answer; the IR-cut rows, board kinds, forms and advanced rows by
// capability keys and stored values; screenshots of both layouts.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimeEdit>
#include <QtTest>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;
using Grid = MD_VideoCollect_Widget::Grid;

namespace {

QStringList items(const QComboBox *b)
{
    QStringList l;
    for (int i = 0; i < b->count(); ++i)
        l << b->itemText(i);
    return l;
}

// the image form of a device without corridor mode and overexposure keys, all at the defaults
const char *kImageGolden = "<Video>\n<Capture\nBrightness=\"128\"\nContrast=\"128\"\nSaturation=\"128\"\n"
                           "Sharpness=\"128\"\nDayNight=\"1\"\nBackLight=\"128\"\nWhiteBalance=\"0\"\nSwitch2A=\"1\"\n"
                           "BinningSkip=\"0\"\nTVSystem=\"1\"\nHFlip=\"0\"\nVFlip=\"0\" />\n</Video>";

enum Dev { Normal, Advanced, Analog, Other, Yao, Image, kDevices };

TDevCapabilityInfo caps(const QByteArray &keys)
{
    TDevCapabilityInfo c{};
    for (const QByteArray &k : keys.split(',')) {
#define KEY(n) if (k == #n) c.n = 1;
        KEY(ircut_setting) KEY(MEDIA_ADVANCE_CONFIG_SUPPORT) KEY(WITHOUT_ACTIVE_IRCUT) KEY(ircut_yaotouji)
        KEY(Soft_Photoresistance_Sensitivity) KEY(IRCUT_LUMA_CTL) KEY(SoftRes_Delay_Time) KEY(video_rotation)
        KEY(iot_video_capture) KEY(video_defog) KEY(EXPSOURE_SEMIAUTO_MODE)
#undef KEY
        if (k == "BASE_STARLIGHT_ADD") c.starlight = 1;
        if (k == "SUPER_STARLIGHT_ADD") c.starlight = 2;
    }
    return c;
}

// A page outside the dialog, built from the store's Capture values with these keys.
struct LoosePage {
    MD_VideoCollect_Widget page{nullptr, nullptr};
    LoosePage(const QByteArray &keys, int ipcType = 101)
    {
        const TDevCapabilityInfo c = caps(keys);
        page.setCapability(&c);
        page.setIpcType(ipcType);
    }
};

} // namespace

class TestVideoCapturePage : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_dev[kDevices] = {};

    MD_VideoCollect_Widget *openPage(int i)
    {
        RemoteConfigSetting *d = f.openDialog(m_dev[i]);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage("Video Capture"))
            return nullptr;
        auto *page = qobject_cast<MD_VideoCollect_Widget *>(d->registeredPage(PAGE_VIDEO_CAPTURE));
        return page && f.waitForPage(page) ? page : nullptr;
    }
    QString lastBox() { return f.presenter().boxes.isEmpty() ? QString() : f.presenter().boxes.last().text; }
    QByteArray lastBody(int i, int code)
    {
        const auto log = f.simStore(i).commandLog();
        for (int k = log.size() - 1; k >= 0; --k)
            if (log[k].code == code)
                return log[k].body;
        return {};
    }
    // clicks and waits for the write's answer box
    bool writeAndWait(int i, int code, const std::function<void()> &act, const QString &box)
    {
        f.presenter().boxes.clear();
        const int before = f.commandCount(i, code);
        act();
        return f.waitForCommand(i, code, before) && waitFor([&] { return lastBox() == box; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        using remotecfg_test::camera;
        QVERIFY2(f.start({camera("N1 normal", "ircut_setting,video_rotation,SoftRes_Delay_Time"),
                          camera("A1 advanced", "MEDIA_ADVANCE_CONFIG_SUPPORT,ircut_setting,video_defog,"
                                                "SUPER_STARLIGHT_ADD", 102),
                          camera("G1 analog", "ircut_setting", 100), camera("O1 other", "ircut_setting", 103),
                          camera("Y1 yao", "ircut_setting,ircut_yaotouji"), camera("I1 image", "")},
                         &error),
                 qPrintable(error));
        for (int i = 0; i < kDevices; ++i) {
            m_dev[i] = f.loginDevice(i);
            QVERIFY(m_dev[i]);
        }
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.presenter().boxes.clear();
        for (int i = 0; i < kDevices; ++i)
            f.simStore(i).clearAnswerFaults();
        renderMode = 0;
    }

    void normalLayoutShowsDevsimAndSavesReachIt()
    {
        MD_VideoCollect_Widget *page = openPage(Normal);
        QVERIFY(page);
        QVERIFY(!page->isAdvancedLayout());
        const auto &c = page->controls();
        QCOMPARE(c.brightness->value(), 50);
        QCOMPARE(c.brightnessValue->text(), QString("50"));
        QCOMPARE(c.nightStart->time(), QTime(18, 0));
        QCOMPARE(c.ircutMode->currentText(), QString("active"));
        QVERIFY(c.ircutGroup->isVisible());
        QVERIFY(!c.advancedGroup);
        QVERIFY(page->isPreviewing());
        QVERIFY(waitFor([&] { return page->timerRepaints() > 3; }));
        f.grab("video_capture_normal.png");

        // a brightness saved reaches devsim and shows on a second open
        c.brightness->setValue(77);
        QCOMPARE(c.brightnessValue->text(), QString("77"));
        QVERIFY(writeAndWait(Normal, CMD_SET_VIDEO_CAPTURE, [&] { c.saveButton->click(); }, "Configuration success"));
        QCOMPARE(f.presenter().boxes.last().title, QString("Success"));
        QVERIFY(f.simStore(Normal).document(501).contains("Brightness=\"77\""));
        // corridor mode goes as 90; the empty offsets are left out
        c.rotation->setCurrentIndex(1);
        QVERIFY(writeAndWait(Normal, CMD_SET_VIDEO_CAPTURE, [&] { c.saveButton->click(); }, "Configuration success"));
        QByteArray body = lastBody(Normal, CMD_SET_VIDEO_CAPTURE);
        QVERIFY2(body.contains("\nRotation=\"90\"\n") && !body.contains("XOffset") && body.contains("IrcutMode=\"0\""),
                 body.constData());

        // releasing a slider sends the whole form once and shows the box
        const int before = f.commandCount(Normal, CMD_SET_VIDEO_CAPTURE);
        c.contrast->setValue(99);
        QVERIFY(writeAndWait(Normal, CMD_SET_VIDEO_CAPTURE, [&] { emit c.contrast->sliderReleased(); },
                             "Configuration success"));
        QTest::qWait(200);
        QCOMPARE(f.commandCount(Normal, CMD_SET_VIDEO_CAPTURE), before + 1);
        QCOMPARE(f.presenter().boxes.size(), 1);
        body = lastBody(Normal, CMD_SET_VIDEO_CAPTURE);
        QVERIFY(body.startsWith("<Video>\n<Capture\nBrightness=\"77\"\nContrast=\"99\""));

        page = openPage(Normal);
        QVERIFY(page);
        QCOMPARE(page->controls().brightness->value(), 77);
        QCOMPARE(page->controls().rotation->currentIndex(), 1);

        // a refused write shows the failure
        f.simStore(Normal).setAnswerFault(CMD_SET_VIDEO_CAPTURE, Fault::Status, false, -1);
        QVERIFY(writeAndWait(Normal, CMD_SET_VIDEO_CAPTURE, [&] { page->controls().saveButton->click(); },
                             "Configuration failure"));
        f.simStore(Normal).restore();
    }

    void dayAndNightCommands()
    {
        MD_VideoCollect_Widget *page = openPage(Normal);
        QVERIFY(page);
        page->controls().ircutMode->setCurrentText("Manual mode");
        QVERIFY(page->rowShown(Grid::Ircut, 1));
        QVERIFY(writeAndWait(Normal, CMD_SET_DAYNIGHT_MODE, [&] { page->controls().dayButton->click(); },
                             "Configuration success"));
        QCOMPARE(lastBody(Normal, CMD_SET_DAYNIGHT_MODE), QByteArray("<REQUEST_PARAM Mode=\"DayMode\" />"));
        f.simStore(Normal).setAnswerFault(CMD_SET_DAYNIGHT_MODE, Fault::Status, false, -1);
        QVERIFY(writeAndWait(Normal, CMD_SET_DAYNIGHT_MODE, [&] { page->controls().nightButton->click(); },
                             "Configuration failure"));
        QCOMPARE(lastBody(Normal, CMD_SET_DAYNIGHT_MODE), QByteArray("<REQUEST_PARAM Mode=\"NightMode\" />"));
    }

    void ircutFormDefault()
    {
        MD_VideoCollect_Widget *page = openPage(Normal);
        QVERIFY(page);
        const auto &c = page->controls();
        QCOMPARE(page->form(), MD_VideoCollect_Widget::Form::Ircut);
        c.rotation->setCurrentIndex(0);
        QVERIFY(page->captureBody().contains("\nRotation=\"0\"\n"));
        QVERIFY(writeAndWait(Normal, CMD_SET_VIDEO_CAPTURE, [&] { c.defaultButton->click(); }, "Configuration success"));
        QCOMPARE(lastBody(Normal, CMD_SET_VIDEO_CAPTURE),
                 QByteArray("<Video>\n<Capture\nBrightness=\"128\"\nContrast=\"128\"\nSaturation=\"128\"\n"
                            "Sharpness=\"128\"\nDayNight=\"1\"\nBackLight=\"128\"\nWhiteBalance=\"0\"\nSwitch2A=\"1\"\n"
                            "BinningSkip=\"0\"\nTVSystem=\"1\"\nHFlip=\"0\"\nVFlip=\"0\"\nSoftResDelayValue=\"5\"\n"
                            "IrcutMode=\"2\"\nIrcutNightStartTime=\"18:00:00\"\nIrcutNightEndTime=\"07:00:00\"\n"
                            "IrcutKeepColor=\"0\" />\n</Video>"));
        QCOMPARE(c.ircutMode->currentText(), QString("passive"));
        QCOMPARE(c.delay115->currentText(), QString("5"));
        QCOMPARE(c.nightEnd->time(), QTime(7, 0));
        QCOMPARE(c.sharpnessValue->text(), QString("128"));
        f.simStore(Normal).restore();
    }

    void advancedLayoutShowsDevsimAndSavesShutter()
    {
        MD_VideoCollect_Widget *page = openPage(Advanced);
        QVERIFY(page);
        QVERIFY(page->isAdvancedLayout());
        const auto &c = page->controls();
        QVERIFY(c.advancedGroup->isVisible());
        QCOMPARE(c.aeStep->value(), 2);
        QCOMPARE(c.aeToleranceValue->text(), QString("4"));
        QCOMPARE(c.shutter->currentText(), QString("Auto"));   // the stored 40 is no code
        QCOMPARE(c.starlightLabel->text(), QString("Super black light"));
        QCOMPARE(page->rowOf(Grid::Advanced, c.starlight), 17);
        QCOMPARE(page->rowOf(Grid::Advanced, c.defogMode), 18);
        QVERIFY(!page->rowShown(Grid::Advanced, 19));   // DefogMode 0 hides the intensity
        QVERIFY(!page->rowShown(Grid::Image, 6));       // "Night and day" hidden with this layout
        QVERIFY(page->isPreviewing());
        f.grab("video_capture_advanced.png");

        c.exposureMode->setCurrentIndex(1);
        QVERIFY(page->rowShown(Grid::Advanced, 3) && c.semiauto->isVisible());
        c.shutter->setCurrentIndex(4);
        QCOMPARE(c.shutter->currentText(), QString("1/125"));
        c.brightness->setValue(200);
        QVERIFY(writeAndWait(Advanced, CMD_SET_VIDEO_CAPTURE, [&] { c.saveButton->click(); }, "Configuration success"));
        const QByteArray doc = f.simStore(Advanced).document(501);
        QVERIFY2(doc.contains("ExposureTime=\"14\"") && doc.contains("Brightness=\"200\""), doc.constData());
        const QByteArray body = lastBody(Advanced, CMD_SET_VIDEO_CAPTURE);
        QVERIFY(body.contains("IrcutKeepColor=\"0\" />\n<AdvacedMediaConfig>\n<AEConfig\nAEStep=\"2\""));
        QVERIFY(body.endsWith("<StarlightConfig\nenable=\"0\" />\n<DefogConfig\nDefogMode=\"0\"\nDefogValue=\"50\" />\n"
                              "</AdvacedMediaConfig>\n</Video>"));

        page = openPage(Advanced);
        QVERIFY(page);
        QCOMPARE(page->controls().shutter->currentText(), QString("1/125"));
        QCOMPARE(page->controls().brightness->value(), 200);
        // a refresh with manual exposure follows the semi-auto key, a hand choice always shows it
        QVERIFY(page->rowShown(Grid::Advanced, 4));
        QVERIFY(!page->controls().semiauto->isVisibleTo(page));

        // Default shows what it sends
        QVERIFY(writeAndWait(Advanced, CMD_SET_VIDEO_CAPTURE, [&] { page->controls().defaultButton->click(); },
                             "Configuration success"));
        const QByteArray def = lastBody(Advanced, CMD_SET_VIDEO_CAPTURE);
        QVERIFY2(def.contains("IrcutMode=\"2\"") && def.contains("DefogValue=\"0\"") && !def.contains("XOffset") &&
                     def.contains("DRCStartTime=\"00:00:00\""),
                 def.constData());
        QCOMPARE(page->modeTable().at(page->controls().ircutMode->currentIndex()), 2);
        QCOMPARE(page->controls().defogValue->value(), 0);
        QCOMPARE(page->controls().defogValueField->text(), QString("0"));
        f.simStore(Advanced).restore();
    }

    void analogBoard()
    {
        MD_VideoCollect_Widget *page = openPage(Analog);
        QVERIFY(page);
        const auto &c = page->controls();
        QCOMPARE(items(c.videoProduction), QStringList{"PAL"});
        QCOMPARE(c.nBrightness->value(), 60);
        QCOMPARE(c.nSaturationCrValue->text(), QString("80"));
        QCOMPARE(c.xOffset->currentText(), QString("3"));
        for (int r = 0; r < 7; ++r)
            QVERIFY(page->rowShown(Grid::Analog, r));
        for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
            QVERIFY2(!page->rowShown(Grid::Image, r), qPrintable(QString::number(r)));
        QVERIFY(writeAndWait(Analog, CMD_SET_VIDEO_CAPTURE, [&] { c.defaultButton->click(); }, "Configuration success"));
        QCOMPARE(lastBody(Analog, CMD_SET_VIDEO_CAPTURE),
                 QByteArray("<Video>\n<Capture\nVideoFormat=\"PAL\"\nBrightness=\"128\"\nSaturationCb=\"128\"\n"
                            "SaturationCr=\"128\"\nContrast=\"128\"\nXOffset=\"0\"\nYOffset=\"0\" />\n</Video>"));
        QCOMPARE(c.nContrastValue->text(), QString("128"));
        QVERIFY(f.simStore(Analog).document(501).contains("SaturationCb=\"128\""));
        // the device's own text is escaped on its way back
        RemoteCfgStore::instance()->Capture.VideoFormat.VideoFormat = "P\"A<L";
        page->onRefreshUI();
        QVERIFY(page->captureBody().contains("VideoFormat=\"P&quot;A&lt;L\""));
        f.simStore(Analog).restore();
    }

    void otherBoardSendsNothing()
    {
        MD_VideoCollect_Widget *page = openPage(Other);
        QVERIFY(page);
        QVERIFY(page->controls().ircutGroup->isVisible());
        QCOMPARE(page->controls().brightness->value(), 0);   // the image controls keep the build
        QCOMPARE(page->controls().brightnessValue->text(), QString("128"));
        const int before = f.commandCount(Other, CMD_SET_VIDEO_CAPTURE);
        page->controls().saveButton->click();
        page->controls().defaultButton->click();
        QTest::qWait(300);
        QCOMPARE(f.commandCount(Other, CMD_SET_VIDEO_CAPTURE), before);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void imageFormGoldenAndDefault()
    {
        MD_VideoCollect_Widget *page = openPage(Image);
        QVERIFY(page);
        QVERIFY(!page->controls().ircutGroup->isVisible());
        QCOMPARE(page->form(), MD_VideoCollect_Widget::Form::Image);
        QVERIFY(writeAndWait(Image, CMD_SET_VIDEO_CAPTURE, [&] { page->controls().defaultButton->click(); },
                             "Configuration success"));
        QCOMPARE(lastBody(Image, CMD_SET_VIDEO_CAPTURE), QByteArray(kImageGolden));
        QCOMPARE(page->captureBody(), QByteArray(kImageGolden));   // the controls show what was sent
        QCOMPARE(page->controls().dayNight->currentText(), QString("Day"));
        f.simStore(Image).restore();
    }

    void yaotoujiStoredActiveModeHidesRows()
    {
        // devsim's IrcutMode is 0: mode 0 hides rows 1-6, index 0 was current already
        MD_VideoCollect_Widget *page = openPage(Yao);
        QVERIFY(page);
        QCOMPARE(items(page->controls().ircutMode), QStringList{"passive"});
        QCOMPARE(page->modeTable(), QVector<int>{2});
        for (int r = 1; r <= 6; ++r)
            QVERIFY(!page->rowShown(Grid::Ircut, r));
        QVERIFY(!page->controls().nightStart->isEnabled());
    }

    void ircutModesByKeys_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QVector<int>>("values");
        QTest::newRow("all") << QByteArray("ircut_setting,Soft_Photoresistance_Sensitivity")
                             << QStringList{"active", "day and night", "passive", "Manual mode", "Inverse passive",
                                            "Soft photosensitive"}
                             << QVector<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("without active") << QByteArray("ircut_setting,WITHOUT_ACTIVE_IRCUT")
                                        << QStringList{"day and night", "passive", "Manual mode", "Inverse passive"}
                                        << QVector<int>{1, 2, 3, 4};
        QTest::newRow("yaotouji") << QByteArray("ircut_setting,ircut_yaotouji,Soft_Photoresistance_Sensitivity")
                                  << QStringList{"passive"} << QVector<int>{2};
    }
    void ircutModesByKeys()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QStringList, texts);
        QFETCH(QVector<int>, values);
        RemoteCfgStore::instance()->Capture = TCaptureSection{};
        LoosePage p(keys);
        p.page.onRefreshUI();
        QCOMPARE(items(p.page.controls().ircutMode), texts);
        QCOMPARE(p.page.modeTable(), values);
    }

    void ircutRowsLumaListAndDelays()
    {
        TCaptureSection &cs = RemoteCfgStore::instance()->Capture;
        cs = TCaptureSection{};
        cs.IrcutMode = 2;
        cs.IrcutLumaList = "10,20,30,";
        cs.IrcutLuma = 2;
        cs.SoftResDelayValue = 15;
        LoosePage p("ircut_setting,IRCUT_LUMA_CTL,SoftRes_Delay_Time,Soft_Photoresistance_Sensitivity");
        MD_VideoCollect_Widget &page = p.page;
        page.onRefreshUI();
        const auto &c = page.controls();
        QCOMPARE(items(c.lumaList), QStringList({"Disable", "10", "20", "30"}));
        QVERIFY(page.rowShown(Grid::Ircut, 3) && page.rowShown(Grid::Ircut, 5) && !page.rowShown(Grid::Ircut, 6));
        QCOMPARE(c.delay115->currentText(), QString("15"));
        cs.IrcutLumaList = "10,20";
        cs.SoftResDelayValue = 0;
        page.onRefreshUI();
        QCOMPARE(items(c.lumaList), QStringList({"Disable", "10"}));
        QCOMPARE(c.lumaList->currentIndex(), -1);   // the stored 2 is past its items
        QCOMPARE(c.delay115->currentIndex(), -1);
        // choices without a current item leave their attributes out
        QByteArray body = page.captureBody();
        QVERIFY2(!body.contains("IrcutLuma=") && !body.contains("SoftResDelayValue"), body.constData());
        c.ircutMode->setCurrentIndex(-1);
        QVERIFY(!page.captureBody().contains("IrcutMode"));

        // mode 1 enables the night editors and hides every other row; the others disable them
        for (int i = 0; i < page.modeTable().size(); ++i) {
            c.ircutMode->setCurrentIndex(i);
            const int mode = page.modeTable()[i];
            QCOMPARE(c.nightStart->isEnabled(), mode == 1);
            QCOMPARE(c.nightEnd->isEnabled(), mode == 1);
            if (mode == 1)
                for (int r = 1; r <= 6; ++r)
                    QVERIFY(!page.rowShown(Grid::Ircut, r));
            if (mode == 5)
                QVERIFY(page.rowShown(Grid::Ircut, 2) && page.rowShown(Grid::Ircut, 4) &&
                        page.rowShown(Grid::Ircut, 6));
        }
    }

    void advancedRowsAndShutterLists()
    {
        TCaptureSection &cs = RemoteCfgStore::instance()->Capture;
        cs = TCaptureSection{};
        LoosePage p("MEDIA_ADVANCE_CONFIG_SUPPORT,BASE_STARLIGHT_ADD");
        MD_VideoCollect_Widget &page = p.page;
        page.initUI(nullptr);   // nothing without a record
        QVERIFY(!page.isBuilt());
        {
            LoosePage before("MEDIA_ADVANCE_CONFIG_SUPPORT");
            const TDevCapabilityInfo adv = caps("MEDIA_ADVANCE_CONFIG_SUPPORT");
            before.page.initUI(&adv);
            QCOMPARE(before.page.controls().awbBGainValue->text(), QString("51"));
            QVERIFY(!before.page.controls().starlight && !before.page.controls().defogMode);
            // without starlight and defog the block ends with LDCConfig
            before.page.onRefreshUI();
            QVERIFY(before.page.captureBody().endsWith("ratio=\"0\" />\n</AdvacedMediaConfig>\n</Video>"));
        }
        {
            // without a starlight kind the defog rows start at row 17
            LoosePage defog("MEDIA_ADVANCE_CONFIG_SUPPORT,video_defog");
            defog.page.onRefreshUI();
            QCOMPARE(defog.page.rowOf(Grid::Advanced, defog.page.controls().defogMode), 17);
            QCOMPARE(defog.page.rowOf(Grid::Advanced, defog.page.controls().defogValue), 18);
        }
        cs.TVSystem = 1;
        cs.ExposureConfig.ExposureMode = 1;
        cs.ExposureConfig.ExposureTime = 14;
        cs.AWBConfig.AWBMode = 5;
        cs.AWBConfig.AWBBGain = 33;
        cs.DRCConfig.Mode = 3;
        page.onRefreshUI();
        const auto &c = page.controls();
        QCOMPARE(c.starlightLabel->text(), QString("Star light"));
        QCOMPARE(c.shutter->currentIndex(), 4);
        QCOMPARE(c.shutter->currentText(), QString("1/125"));
        QCOMPARE(c.shutter->itemText(1), QString("1/25"));
        QCOMPARE(c.awbBGainValue->text(), QString("33"));
        QVERIFY(!page.rowShown(Grid::Advanced, 7) && !page.rowShown(Grid::Advanced, 8));
        QCOMPARE(c.wdrMode->currentIndex(), -1);
        for (int r : {10, 11, 12})
            QVERIFY(!page.rowShown(Grid::Advanced, r));
        // the 60 Hz list has 14 and 15 at position 5 and 6 too; a change rebuilds with "Auto"
        c.tvSystem->setCurrentIndex(0);
        QCOMPARE(c.shutter->currentText(), QString("Auto"));
        QCOMPARE(c.shutter->itemText(1), QString("1/30"));
        QCOMPARE(c.shutter->itemText(4), QString("1/125"));
        QCOMPARE(c.shutter->itemData(5).toInt(), 15);
        // WDR by hand: Manual hides the time rows, a refresh with Mode 1 shows them
        c.wdrMode->setCurrentIndex(1);
        QVERIFY(page.rowShown(Grid::Advanced, 10) && !page.rowShown(Grid::Advanced, 11));
        cs.DRCConfig.Mode = 1;
        cs.DRCConfig.DRCStartTime = "07:30:00";
        page.onRefreshUI();
        QVERIFY(page.rowShown(Grid::Advanced, 11));
        QCOMPARE(c.drcStart->text(), QString("07:30:00"));
        QVERIFY(page.captureBody().contains("DRCStartTime=\"07:30:00\""));
    }

    void previewSizing()
    {
        MD_VideoCollect_Widget *page = openPage(Normal);
        QVERIFY(page);
        page->stopPreview();
        QVERIFY(!page->isPreviewing());
        page->controls().captureGroup->resize(1000, 400);
        page->startPreview();
        QCOMPARE(page->preview()->minimumSize(), QSize(600, 331));
        page->controls().captureGroup->resize(500, 400);
        page->startPreview();   // running already: neither resized nor restarted
        QCOMPARE(page->preview()->minimumSize(), QSize(600, 331));

        page = openPage(Advanced);
        QVERIFY(page);
        page->stopPreview();
        page->controls().captureGroup->resize(800, 400);
        page->startPreview();
        QCOMPARE(page->preview()->minimumHeight(), 444);
        QVERIFY(page->isPreviewing());
    }
};

QTEST_MAIN(TestVideoCapturePage)
#include "tst_remotecfg_video_capture.moc"
