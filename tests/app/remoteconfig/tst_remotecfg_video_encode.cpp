// The "Video Encode" page in the dialog against devsim (on a real X server, xvfb-run):
// opened from its tree item it shows devsim's capability list and 501 values with both
// previews running; a save reaches devsim, whose stream takes it; the choices, checks,
// body and layout by capability keys; a screenshot with both previews moving.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "dkv_dev_info.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QtTest>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

QStringList items(const QComboBox *b)
{
    QStringList l;
    for (int i = 0; i < b->count(); ++i)
        l << b->itemText(i);
    return l;
}

QStringList range(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

const char *kGolden = "<Encode>\n<EncodeConfig\nStream=\"1\"\nResolution=\"640x360\"\nEncodeFormat=\"H264\"\n"
                      "BitRateControl=\"CBR\"\nInitquant=\"50\"\nBitRate=\"800\"\nFrameRate=\"25\"\nImageQuality=\"0\"\n"
                      "MotionLevel=\"0\"\nNoiseLevel=\"0\"\nMode=\"0\" />\n<EncodeConfig\nStream=\"2\"\n"
                      "Resolution=\"320x180\"\nEncodeFormat=\"H264\"\nBitRateControl=\"VBR\"\nInitquant=\"30\"\n"
                      "BitRate=\"200\"\nFrameRate=\"15\"\nImageQuality=\"0\"\nMotionLevel=\"0\"\nNoiseLevel=\"0\"\n"
                      "Mode=\"0\" />\n<AdvanceEncodeConfig\nEncodeProfile=\"\"\nWDRMode=\"2\"\n"
                      "WDRStartTime=\"08:00:00\"\nWDREndTime=\"18:00:00\"\nDisablePrivateData=\"0\"\nH265plus=\"0\"\n"
                      "H265subplus=\"0\" />\n</Encode>";

// a capability record with the given keys set
TDevCapabilityInfo caps(std::initializer_list<const char *> keys)
{
    TDevCapabilityInfo c{};
    for (const char *k : keys) {
        const QByteArray key(k);
        if (key == "wdr_setting") c.wdr_setting = 1;
        if (key == "wdr_notime_setting") c.wdr_notime_setting = 1;
        if (key == "Ivp_Low_Bitrate") c.Ivp_Low_Bitrate = 1;
        if (key == "Ivp_Advance_Isp") c.Ivp_Advance_Isp = 1;
    }
    return c;
}

int variance(const QImage &img, const QRect &r)
{
    int lo = 255, hi = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4) {
            const int g = qGray(img.pixel(x, y));
            lo = qMin(lo, g);
            hi = qMax(hi, g);
        }
    return hi - lo;
}

} // namespace

class TestVideoEncodePage : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

    MD_VideoCode_Widget *openPage()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage("Video Encode"))
            return nullptr;
        auto *page = qobject_cast<MD_VideoCode_Widget *>(d->registeredPage(PAGE_VIDEO_ENCODE));
        return page && f.waitForPage(page) ? page : nullptr;
    }
    QString lastBox() { return f.presenter().boxes.isEmpty() ? QString() : f.presenter().boxes.last().text; }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Encode camera", "wdr_setting,audio_support")}, &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.presenter().boxes.clear();
        f.simStore(0).clearAnswerFaults();
        renderMode = 0;
    }

    void showsDevsimAndSaveReachesItsStream()
    {
        MD_VideoCode_Widget *page = openPage();
        QVERIFY(page);
        const auto &c = page->controls();
        QCOMPARE(items(c.resolution[0]), QStringList({"640x360", "1280x720"}));
        QCOMPARE(items(c.resolution[1]), QStringList({"320x180", "480x270"}));
        QCOMPARE(items(c.frameRate[0]), range(1, 25));
        QCOMPARE(items(c.frameRate[1]), range(1, 15));
        QCOMPARE(c.bitrate[0]->text(), QString("800"));
        QCOMPARE(c.iFrame[0]->text(), QString("50"));
        QCOMPARE(c.bitrateControl[1]->currentData().toString(), QString("VBR"));
        QCOMPARE(c.rangeHint[0]->text(), QString("(500-8000)kbps"));
        QCOMPARE(c.wdr->currentIndex(), 2);
        QVERIFY(c.start->isEnabled());
        QCOMPARE(c.start->time(), QTime(8, 0));
        QVERIFY(page->isPreviewing(1));
        QVERIFY(!page->isPreviewing(0));
        c.mainStream->setChecked(true);
        QVERIFY(page->isPreviewing(0));
        QVERIFY(waitFor([&] { return page->timerRepaints(0) > 3 && page->timerRepaints(1) > 3; }));

        // the unchanged page writes the golden body
        const int writes = f.commandCount(0, CMD_SET_VIDEO_ENCODE);
        c.saveButton->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_VIDEO_ENCODE, writes));
        QCOMPARE(f.simStore(0).commandLog().last().body, QByteArray(kGolden));
        QVERIFY(waitFor([&] { return lastBox() == "Configuration successe"; }));

        // a new bit rate and frame rate of the main stream, and another size of the sub one
        c.bitrate[0]->setText("1500");
        c.frameRate[0]->setCurrentText("20");
        c.resolution[1]->setCurrentText("480x270");
        QCOMPARE(c.bitrate[1]->text(), QString("400"));   // the entry of that size applied
        f.presenter().boxes.clear();
        c.saveButton->click();
        QVERIFY(waitFor([&] { return lastBox() == "Configuration successe"; }));
        const QByteArray doc = f.simStore(0).document(501);
        QVERIFY2(doc.contains("BitRate=\"1500\"") && doc.contains("FrameRate=\"20\""), doc.constData());
        QVERIFY(f.simStore(0).document(500).contains("Resolution=\"480x270\""));
        VirtualDevice *dev = f.sim().device(0);
        QVERIFY(waitFor([&] {
            const auto main = dev->videoOptions(-1, 0), sub = dev->videoOptions(-1, 1);
            return main.fps == 20 && main.bitRate == 1500000 && sub.width == 480 && sub.height == 270;
        }));
        // the running sub preview shows the new size
        auto *subView = static_cast<ZEL_VideoView_RmCfg *>(page->preview(1));
        QTemporaryDir shots;
        const QString path = shots.filePath("sub.png");
        QSize shown;
        QVERIFY(waitFor([&] {
            QSignalSpy done(subView, &OpenglRender::captured);
            subView->capture(path.toUtf8().constData());
            if (!done.wait(2000))
                return false;
            shown = QImage(path).size();
            return shown == QSize(480, 270);
        }, 8000));

        // a second open shows what was saved
        page = openPage();
        QVERIFY(page);
        QCOMPARE(page->controls().bitrate[0]->text(), QString("1500"));
        QCOMPARE(page->controls().frameRate[0]->currentText(), QString("20"));
        QCOMPARE(page->controls().resolution[1]->currentText(), QString("480x270"));
        // setCapability stops both previews, also for the page on show
        page->controls().mainStream->setChecked(true);
        TDevCapabilityInfo cap = caps({"wdr_setting"});
        QCOMPARE(page->setCapability(&cap), 0);
        QVERIFY(!page->isPreviewing(0) && !page->isPreviewing(1));
        QCOMPARE(page->setCapability(nullptr), -1);
        f.simStore(0).restore();
    }

    void refusedWriteAndCutSettings()
    {
        MD_VideoCode_Widget *page = openPage();
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_SET_VIDEO_ENCODE, Fault::Status, false, -1);
        page->controls().saveButton->click();
        QVERIFY(waitFor([&] { return lastBox() == "Configuration failure"; }));

        page->controls().bitrate[0]->setText("1234");
        f.simStore(0).setAnswerFault(CMD_GET_VIDEO_CONFIG, Fault::Cut);
        f.presenter().boxes.clear();
        page->onRefreshCaps();   // reads 501 again
        QVERIFY(waitFor([&] { return lastBox() == "The device's answer could not be read"; }));
        QCOMPARE(page->controls().bitrate[0]->text(), QString("800"));   // from the list, not the cut 501
    }

    void bothRenderModesStartPreviews()
    {
        renderMode = 1;
        MD_VideoCode_Widget *page = openPage();
        QVERIFY(page);
        QVERIFY(!page->previewIsOpenGL());
        QVERIFY(qobject_cast<ZEL_VideoView_RmCfg_D3D *>(page->preview(0)));
        QCOMPARE(static_cast<ZEL_VideoView_RmCfg_D3D *>(page->preview(0))->windowIndex(), 1);
        QCOMPARE(static_cast<ZEL_VideoView_RmCfg_D3D *>(page->preview(1))->windowIndex(), 0);
        QVERIFY(page->isPreviewing(1));
        QTest::qWait(300);
        QCOMPARE(page->timerRepaints(1), 0);   // Direct3D presents by itself
    }

    // capability lists: the store's section as a 1031 left it, then the page's refresh
    void choices()
    {
        MD_VideoCode_Widget page(nullptr, nullptr);
        TDevCapabilityInfo cap = caps({});
        page.setCapability(&cap);
        TVideoCapabilitySection &store = RemoteCfgStore::instance()->VideoCapability;
        const auto &c = page.controls();
        auto refresh = [&](const QString &v1, const QString &v2, bool flag) {
            store.VideoCapList = v1.toStdString();
            store.CapListV2 = v2.toStdString();
            store.CapListV2Present = flag;
            page.onRefreshCaps();
        };
        // a second list of 13 characters: the first is used; 10- and 13-field entries skipped
        refresh("A,H264,0,1000,500,8000,25,1,25,0,1;B,H264,0,1,2,3,4,5,6,7;C,H265,0,900,100,4000,30,1,30,0,0,x",
                "1,A,H264,0,1", true);
        QVERIFY(page.capEntry(0) && !page.capEntry(0)->hasEncodeDefaults);
        QCOMPARE(page.capEntry(1)->resolution, QString("C"));
        QVERIFY(!page.capEntry(2));
        QCOMPARE(items(c.format[0]), QStringList({"H264", "H265"}));
        refresh("", "1,A,H264,0,1000,500,8000,25,1,25,0,1,VBR,60;2,A,H264,0,1,2,3,4,5,6,7,1,CBR;"
                    "3,A,H265,0,900,100,4000,15,1,15,0,0,CBR,20,extra;4,S,H264,1,300,50,2000,30,1,25,0,1,VBR,40", true);
        QVERIFY(page.capEntry(0)->hasEncodeDefaults);
        QCOMPARE(page.capEntry(0)->bitRateControl, QString("VBR"));
        QCOMPARE(page.capEntry(1)->format, QString("H265"));
        QCOMPARE(items(c.resolution[0]), QStringList({"A"}));   // one resolution of two formats
        // the sub frame rates stop at the main choice's last item (15, from the H265 entry)
        QCOMPARE(items(c.frameRate[1]), range(1, 15));
        // Default: the main and sub default entries with their encode defaults
        c.iFrame[0]->setText("7");
        c.frameRate[1]->setCurrentIndex(9);
        page.onDefualtParBtnClicked();
        // the sub default's frame rate 30 lies outside its 1-25: the first item
        QCOMPARE(c.frameRate[1]->currentText(), QString("1"));
        QCOMPARE(c.frameRate[0]->currentText(), QString("25"));
        QCOMPARE(c.iFrame[0]->text(), QString("60"));
        QCOMPARE(c.bitrateControl[0]->currentData().toString(), QString("VBR"));
        QCOMPARE(c.iFrame[1]->text(), QString("40"));
        QCOMPARE(c.bitrate[0]->text(), QString("1000"));
        QCOMPARE(c.zzip->currentIndex(), 1);

        // seventy entries keep 64; a range up to 2147483647 gives 240 items
        QStringList many;
        for (int i = 0; i < 70; ++i)
            many << QString("R%1,H264,0,1000,500,8000,1,1,2147483647,0,0").arg(i);
        refresh(many.join(';'), "", false);
        QVERIFY(page.capEntry(63) && !page.capEntry(64));
        QCOMPARE(c.frameRate[0]->count(), MD_VideoCode_Widget::kMaxFrameRateItems);
        QCOMPARE(c.resolution[0]->count(), 64);
        // Default without default entries touches only the three advanced choices
        c.bitrate[0]->setText("4321");
        page.onDefualtParBtnClicked();
        QCOMPARE(c.bitrate[0]->text(), QString("4321"));
        // a resolution without entry for the current format changes nothing
        c.format[0]->addItem("H265");
        c.format[0]->setCurrentText("H265");
        c.resolution[0]->setCurrentIndex(5);
        QCOMPARE(c.bitrate[0]->text(), QString("4321"));
        // texts keep 63 characters
        refresh(QString(70, 'x') + ",H264,0,1,1,2,1,1,1,0,0", "", false);
        QCOMPARE(page.capEntry(0)->resolution.size(), 63);
    }

    void rangeHints()
    {
        QLabel hint;
        int lo = 0, hi = 0;
        const struct {
            const char *text;
            bool main;
            int lo, hi;
        } cases[] = {{"(500-8000)kbps", true, 500, 8000}, {"(64-1024)kbps", false, 64, 1024},
                     {"(-5-100)kbps", true, 500, 8000}, {"(10-x)kbps", false, 10, 2000}, {"junk", false, 50, 2000}};
        for (const auto &k : cases) {
            hint.setText(k.text);
            MD_VideoCode_Widget::parseBitrateRange(&hint, lo, hi, k.main);
            QCOMPARE(lo, k.lo);
            QCOMPARE(hi, k.hi);
        }
        MD_VideoCode_Widget::parseBitrateRange(nullptr, lo, hi, false);
        QCOMPARE(lo, 50);
    }

    // the five checks in order, with their messages; whole numbers only
    void saveChecks()
    {
        MD_VideoCode_Widget *page = openPage();
        QVERIFY(page);
        const auto &c = page->controls();
        const struct {
            const char *mainI, *mainB, *subI, *subB, *mainF, *subF, *message;
        } cases[] = {
            {"0", "8001", "0", "1", "25", "15", "I frame interval between 1-200"},
            {"201", "800", "30", "200", "25", "15", "I frame interval between 1-200"},
            {"10x", "800", "30", "200", "25", "15", "I frame interval between 1-200"},
            {"50", "8001", "0", "200", "25", "15", "Main stream bitrate between [500-8000]"},
            {"50", "80x", "30", "200", "25", "15", "Main stream bitrate between [500-8000]"},
            {"50", "8000", "abc", "200", "25", "15", "I frame interval between 1-200"},
            {"50", "500", "30", "2001", "25", "15", "Sub stream bitrate between [50-2000]"},
            {"50", "500", "30", "50", "1", "15", "Sub stream framerate can not greater than main stream framerate"},
        };
        const int writes = f.commandCount(0, CMD_SET_VIDEO_ENCODE);
        for (const auto &k : cases) {
            c.iFrame[0]->setText(k.mainI);
            c.bitrate[0]->setText(k.mainB);
            c.iFrame[1]->setText(k.subI);
            c.bitrate[1]->setText(k.subB);
            c.frameRate[0]->setCurrentText(k.mainF);
            c.frameRate[1]->setCurrentText(k.subF);
            f.presenter().boxes.clear();
            page->onSaveBtnClicked();
            QVERIFY2(f.presenter().boxes.size() == 1, k.message);
            QCOMPARE(f.presenter().boxes.last().title, QString("Error"));
            QCOMPARE(lastBox(), QString(k.message));
        }
        QCOMPARE(f.commandCount(0, CMD_SET_VIDEO_ENCODE), writes);
        // typing takes whole numbers only
        c.iFrame[0]->clear();
        QTest::keyClicks(c.iFrame[0], "7x");
        QCOMPARE(c.iFrame[0]->text(), QString("7"));
        c.bitrate[0]->clear();
        QTest::keyClicks(c.bitrate[0], "9.5");
        QCOMPARE(c.bitrate[0]->text(), QString("95"));
    }

    // H265+, WDR forms, the encoding aids by key, escaping, stored values left out
    void saveBodies()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        const struct {
            std::initializer_list<const char *> keys;
            const char *wdrMode;
            int wdrIndex;       // expected after the refresh
            bool timesOn;
            QStringList want, absent;
        } cases[] = {
            {{"wdr_setting"}, "7", 2, true, {"WDRMode=\"2\"", "WDRStartTime=\"09:30:00\""}, {"IvpLowBitrate"}},
            {{"wdr_setting"}, "-1", 2, true, {"WDRMode=\"2\""}, {}},
            {{"wdr_setting", "wdr_notime_setting"}, "1", 1, false, {"WDRMode=\"1\"", "WDRStartTime=\"09:30:00\""}, {}},
            {{}, "", 0, false, {"H265subplus=\"0\" />\n</Encode>"}, {"WDRMode", "WDRStartTime", "IvpAdvanceIsp"}},
            {{"Ivp_Low_Bitrate", "Ivp_Advance_Isp"}, "0", 0, false, {"IvpLowBitrate=\"0\"", "IvpAdvanceIsp=\"1\" />"}, {}},
        };
        for (const auto &k : cases) {
            MD_VideoCode_Widget page(m_camera, nullptr);
            TDevCapabilityInfo cap = caps(k.keys);
            page.setCapability(&cap);
            store->VideoCapability.CapListV2Present = false;
            store->VideoCapability.VideoCapList =
                "1x\"2,H265+,0,800,500,8000,25,1,25,0,1;1x\"2,H264,0,800,500,8000,25,1,25,0,0;"
                "S,H264,1,200,50,2000,15,1,15,0,1";
            page.onRefreshCaps();
            TEncodeConfigSection &enc = store->EncodeConfig;
            enc.MainStream = {"1", "1x\"2", "H265", "CBR", "50", "800", "25"};
            enc.SubStream = {"2", "S", "H264", "VBR", "30", "200", "15"};
            enc.AdvanceEncodeConfig = {};
            enc.AdvanceEncodeConfig.H265plus = "1";
            enc.AdvanceEncodeConfig.WDRMode = k.wdrMode;
            enc.AdvanceEncodeConfig.WDRStartTime = *k.wdrMode ? "09:30:00" : "";
            enc.AdvanceEncodeConfig.WDREndTime = *k.wdrMode ? "17:00:00" : "";
            enc.AdvanceEncodeConfig.IvpLowBitrate = "0";
            enc.AdvanceEncodeConfig.IvpAdvanceIsp = "1";
            enc.AdvanceEncodeConfig.DisablePrivateData = "1";
            page.onRefreshUI();
            const auto &c = page.controls();
            QCOMPARE(c.format[0]->currentText(), QString("H265+"));
            if (cap.wdr_setting) {
                QCOMPARE(c.wdr->currentIndex(), k.wdrIndex);
                if (!cap.wdr_notime_setting)
                    QCOMPARE(c.start->isEnabled(), k.timesOn);
            }
            QCOMPARE(c.privateData->currentIndex(), 1);
            QCOMPARE(c.zzip->isEnabled(), bool(cap.Ivp_Low_Bitrate));
            const int writes = f.commandCount(0, CMD_SET_VIDEO_ENCODE);
            page.onSaveBtnClicked();
            QVERIFY(f.waitForCommand(0, CMD_SET_VIDEO_ENCODE, writes));
            const QString body = QString::fromUtf8(f.simStore(0).commandLog().last().body);
            QVERIFY2(body.contains("Resolution=\"1x&quot;2\""), qPrintable(body));   // escaped
            QVERIFY(body.contains("EncodeFormat=\"H265\"\n") && body.contains("H265plus=\"1\""));
            QVERIFY(body.contains("DisablePrivateData=\"1\""));
            for (const QString &w : k.want)
                QVERIFY2(body.contains(w), qPrintable(w + "\n" + body));
            for (const QString &a : k.absent)
                QVERIFY2(!body.contains(a), qPrintable(a + "\n" + body));
            QTest::qWait(50);
        }
        f.simStore(0).restore();
    }

    void advancedRowsAndPreviewSizes()
    {
        const struct {
            std::initializer_list<const char *> keys;
            int row;
            int wdrItems;
        } cases[] = {{{}, 1, 3}, {{"wdr_setting", "wdr_notime_setting"}, 2, 2}, {{"wdr_setting"}, 4, 3}};
        for (const auto &k : cases) {
            MD_VideoCode_Widget page(nullptr, nullptr);
            TDevCapabilityInfo cap = caps(k.keys);
            page.setCapability(&cap);
            page.initUI(&cap);
            QCOMPARE(page.privateDataRow(), k.row);
            QCOMPARE(page.controls().wdr->count(), k.wdrItems);
            QCOMPARE(page.controls().wdr->isVisibleTo(&page), bool(cap.wdr_setting));
            QCOMPARE(page.controls().zzip->isVisibleTo(&page), false);
            if (cap.wdr_notime_setting) {
                page.controls().start->setEnabled(false);
                page.onClickedComboBoxWdrMode(2);   // does nothing
                QVERIFY(!page.controls().start->isEnabled());
            }
        }
        MD_VideoCode_Widget page(nullptr, nullptr);
        TDevCapabilityInfo cap = caps({});
        page.setCapability(&cap);
        page.initUI(&cap);
        for (const auto &s : {std::make_pair(QSize(1000, 300), QSize(492, 276)),
                              std::make_pair(QSize(1000, 200), QSize(355, 200))}) {
            page.controls().previewGroup->resize(s.first);
            page.startPreview();
            QCOMPARE(page.preview(0)->size(), s.second);
        }
    }

    void screenshotBothPreviewsMove()
    {
        MD_VideoCode_Widget *page = openPage();
        QVERIFY(page);
        page->controls().mainStream->setChecked(true);
        QVERIFY(page->isPreviewing(0) && page->isPreviewing(1));
        QTest::qWait(1500);
        RemoteConfigSetting *d = f.dialog();
        auto rectOf = [&](QWidget *w) {
            return QRect(w->mapTo(d, QPoint(0, 0)), w->size()).adjusted(4, 4, -4, -4);
        };
        const QImage a = f.grab("video_encode_page.png");
        QTest::qWait(1000);
        const QImage b = f.grab("video_encode_page_2.png");
        for (int s : {0, 1}) {
            const QRect r = rectOf(page->preview(s)).translated(d->geometry().topLeft() - d->frameGeometry().topLeft());
            QVERIFY2(variance(a, r) > 60, qPrintable(QString("stream %1 shows no pattern").arg(s)));
            QVERIFY2(a.copy(r) != b.copy(r), qPrintable(QString("stream %1 did not move").arg(s)));
        }
    }
};

QTEST_MAIN(TestVideoEncodePage)
#include "tst_remotecfg_video_encode.moc"
