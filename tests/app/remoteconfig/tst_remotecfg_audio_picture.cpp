// The "Audio Encode", "Audio Capture", "Picture Capture" and "Media Info" pages in the
// dialog against devsim (on a real X server, xvfb-run): opened from their tree items they
// show devsim's 500 values, a save reaches devsim and shows on the next open; the audio
// list's choices, the checks, the bodies, one refresh per request and refused writes; a
// screenshot of "Picture Capture".

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "media/md_audio_pages.h"
#include "media/md_picture_media_pages.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_media_config_info.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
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

QByteArray mediaWithAudio(const QByteArray &encodeAttrs)
{
    return "<MediaConfig><Audio><Capture Volume=\"80\" /><Encode " + encodeAttrs +
           " /><Play Volume=\"60\" /></Audio></MediaConfig>";
}

const char *kVolumeMessage = "The volume value must be between 1-100 integers";
const char *kQualityMessage = "The value of the image quality must be between the integers of the [20-100]";
const char *kSpeedMessage = "The value of the snap speed must be between the integers of [1-2]";

} // namespace

class TestAudioPicturePages : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_first = nullptr;    // picture_capture, audio_support
    DKV_DEV_INFO *m_second = nullptr;   // audio_support, AudioCfg_V1

    template <class Page>
    Page *openPage(DKV_DEV_INFO *device, const QString &item, int id)
    {
        RemoteConfigSetting *d = f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.pickPage(item))
            return nullptr;
        auto *page = qobject_cast<Page *>(d->registeredPage(id));
        return page && f.waitForPage(page) ? page : nullptr;
    }
    int device(DKV_DEV_INFO *d) const { return d == m_first ? 0 : 1; }
    // the page asks again and the answer (devsim's, or a fault's body) refreshes it
    template <class Page>
    bool rerequest(Page *page, DKV_DEV_INFO *dev)
    {
        const int since = f.answers().size();
        page->requestConfig(dev);
        return f.waitForAnswer(CMD_MEDIA_CONFIG_BASE, 5000, since);
    }
    // clicks Save; true when exactly one write of that code reached devsim (and its box came)
    bool saves(PushButton *save, int dev, int code, QByteArray *body = nullptr)
    {
        f.presenter().boxes.clear();
        const int before = f.commandCount(dev, code);
        QTest::mouseClick(save, Qt::LeftButton);
        if (!f.waitForCommand(dev, code, before, 3000))
            return false;
        if (body) {
            const auto log = f.simStore(dev).commandLog();
            for (auto it = log.crbegin(); it != log.crend(); ++it)
                if (it->code == code) {
                    *body = it->body;
                    break;
                }
        }
        return waitFor([&] { return !f.presenter().boxes.isEmpty(); });
    }
    // clicks Save; true when the box says `text` and nothing went out
    bool refuses(PushButton *save, int dev, int code, const QString &text)
    {
        f.presenter().boxes.clear();
        const int before = f.commandCount(dev, code);
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::qWait(150);
        return f.commandCount(dev, code) == before && f.presenter().boxes.size() == 1 &&
               f.presenter().boxes.last().text == text;
    }
    QString lastBox() { return f.presenter().boxes.isEmpty() ? QString() : f.presenter().boxes.last().text; }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Audio camera", "picture_capture,audio_support"),
                          remotecfg_test::camera("Speaker camera", "audio_support,AudioCfg_V1")},
                         &error),
                 qPrintable(error));
        m_first = f.loginDevice(0);
        m_second = f.loginDevice(1);
        QVERIFY(m_first && m_second);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.presenter().boxes.clear();
        f.simStore(0).clearAnswerFaults();
        f.simStore(1).clearAnswerFaults();
    }

    // ------------------------------------------------------------ audio encode

    void audioEncodeShowsDevsimAndSaveReachesIt()
    {
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        QCOMPARE(items(page->typeBox()), QStringList({"G.711", "G.726"}));
        QCOMPARE(items(page->rateBox()), QStringList({"8000"}));
        QCOMPARE(items(page->bitRateBox()), QStringList({"64000", "16000"}));
        QCOMPARE(page->enableBox()->currentText(), QString("Enable"));
        QCOMPARE(page->bitRateBox()->currentText(), QString("64000"));
        QCOMPARE(page->buildBody(), QByteArray("<Audio>\n<Encode\nEnable=\"1\"\nSampleRate=\"8000\"\n"
                                               "EncodeType=\"G.711\"\nBitRate=\"64000\"/>\n</Audio>"));

        page->typeBox()->setCurrentText("G.726");
        page->bitRateBox()->setCurrentText("16000");
        QVERIFY(saves(page->saveButton(), 0, CMD_SET_AUDIO_ENCODE));
        QCOMPARE(lastBox(), QString("Configuration successe"));

        page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        QCOMPARE(page->typeBox()->currentText(), QString("G.726"));
        QCOMPARE(page->bitRateBox()->currentText(), QString("16000"));
    }

    void audioEncodeList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<QStringList>("bitRates");
        QTest::newRow("four fields and empty name skipped")
            << QByteArray("AAC,1,1,16;,1,1,32,32,0;G.711,0,1,8,64,0;x") << QStringList{"G.711"}
            << QStringList{"8000"} << QStringList{"64000"};
        QTest::newRow("five fields, sixth reads 0; atoi rules")
            << QByteArray("PCM,0,1,44x,9z") << QStringList{"PCM"} << QStringList{"44000"} << QStringList{"9000"};
        QTest::newRow("short list: the record's values")
            << QByteArray("G.711,0,1") << QStringList{"G.711"} << QStringList{"8000"} << QStringList{"64000"};
        QTest::newRow("name cut to 31 bytes")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,0,1,8,64,0")
            << QStringList{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"} << QStringList{"8000"} << QStringList{"64000"};
        QTest::newRow("huge numbers do not wrap")
            << QByteArray("G.711,0,1,99999999999,8,0") << QStringList{"G.711"} << QStringList{"2147483647000"}
            << QStringList{"8000"};
    }
    void audioEncodeList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, types);
        QFETCH(QStringList, rates);
        QFETCH(QStringList, bitRates);
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_GET_VIDEO_CAPABILITY, Fault::Body, false, 0,
                                     "<RESPONSE_PARAM><AudioCap CapList=\"" + list + "\" /></RESPONSE_PARAM>");
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     mediaWithAudio("Enable=\"1\" SampleRate=\"8000\" EncodeType=\"G.711\" BitRate=\"64000\""));
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(items(page->typeBox()), types);
        QCOMPARE(items(page->rateBox()), rates);
        QCOMPARE(items(page->bitRateBox()), bitRates);
    }

    void audioEncodeKeeps32Entries()
    {
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        QByteArray list;
        for (int i = 1; i <= 40; ++i)
            list += "E" + QByteArray::number(i) + ",0,1," + QByteArray::number(i) + ",8,0;";
        f.simStore(0).setAnswerFault(CMD_GET_VIDEO_CAPABILITY, Fault::Body, false, 0,
                                     "<RESPONSE_PARAM><AudioCap CapList=\"" + list + "\" /></RESPONSE_PARAM>");
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(page->typeBox()->count(), 32);
        QCOMPARE(page->typeBox()->itemText(31), QString("E32"));
        QVERIFY(page->capEntry(31));
        QCOMPARE(page->rateBox()->itemText(31), QString("32000"));
    }

    void audioEncodeEnableAndSelection_data()
    {
        QTest::addColumn<QByteArray>("attrs");
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("0 disables, still sends the shown texts")
            << QByteArray("Enable=\"0\" SampleRate=\"8000\" EncodeType=\"G.726\" BitRate=\"16000\"") << "Disable"
            << QByteArray("Enable=\"0\"\nSampleRate=\"8000\"\nEncodeType=\"G.726\"\nBitRate=\"16000\"/>");
        QTest::newRow("empty enable; unknown rate keeps the first")
            << QByteArray("Enable=\"\" SampleRate=\"44100\" EncodeType=\"G.711\" BitRate=\"64000\"") << "Enable"
            << QByteArray("Enable=\"1\"\nSampleRate=\"8000\"\nEncodeType=\"G.711\"\nBitRate=\"64000\"/>");
        QTest::newRow("2 enables")
            << QByteArray("Enable=\"2\" SampleRate=\"8000\" EncodeType=\"G.711\" BitRate=\"16000\"") << "Enable"
            << QByteArray("Enable=\"1\"\nSampleRate=\"8000\"\nEncodeType=\"G.711\"\nBitRate=\"16000\"/>");
    }
    void audioEncodeEnableAndSelection()
    {
        QFETCH(QByteArray, attrs);
        QFETCH(QString, enable);
        QFETCH(QByteArray, sent);
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0, mediaWithAudio(attrs));
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(page->enableBox()->currentText(), enable);
        QCOMPARE(page->typeBox()->isEnabled(), enable == "Enable");
        QByteArray body;
        QVERIFY(saves(page->saveButton(), 0, CMD_SET_AUDIO_ENCODE, &body));
        QVERIFY2(body.contains(sent), body.constData());
    }

    void audioEncodeDeviceTextsAreEscaped()
    {
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_GET_VIDEO_CAPABILITY, Fault::Body, false, 0,
                                     "<RESPONSE_PARAM><AudioCap CapList=\"A&amp;B&quot;/&gt;,0,1,8,64,0\" /></RESPONSE_PARAM>");
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     mediaWithAudio("Enable=\"1\" SampleRate=\"8000\" EncodeType=\"x\" BitRate=\"64000\""));
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(page->typeBox()->currentText(), QString("A&B\"/>"));
        QVERIFY2(page->buildBody().contains("EncodeType=\"A&amp;B&quot;/&gt;\""), page->buildBody().constData());
    }

    void audioEncodeSecondAnswerWithoutRequestChangesNothing()
    {
        auto *page = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
        QVERIFY(page);
        const QString before = page->bitRateBox()->currentText();
        f.deliver(m_first, CMD_MEDIA_CONFIG_BASE, 0,
                  mediaWithAudio("Enable=\"0\" SampleRate=\"8000\" EncodeType=\"G.726\" BitRate=\"16000\""));
        QCOMPARE(page->enableBox()->currentText(), QString("Enable"));
        QCOMPARE(page->bitRateBox()->currentText(), before);
        QCOMPARE(page->typeBox()->count(), 2);
    }

    void refusedWritesShowFailure_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("522") << int(CMD_SET_AUDIO_ENCODE);
        QTest::newRow("526") << int(CMD_SET_JPEG_CONFIG);
    }
    void refusedWritesShowFailure()
    {
        QFETCH(int, code);
        PushButton *save = nullptr;
        if (code == CMD_SET_AUDIO_ENCODE) {
            auto *p = openPage<MD_AudioCode_Widget>(m_first, "Audio Encode", PAGE_AUDIO_ENCODE);
            QVERIFY(p);
            save = p->saveButton();
        } else {
            auto *p = openPage<MD_PicCapture_Widget>(m_first, "Picture Capture", PAGE_PICTURE_CAPTURE);
            QVERIFY(p);
            save = p->saveButton();
        }
        f.simStore(0).setAnswerFault(code, Fault::Status, false, 1);
        QVERIFY(saves(save, 0, code));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(lastBox(), QString("Configuration failure"));
    }

    // ------------------------------------------------------------ audio capture

    void audioCaptureShowsDevsimAndSaveReachesIt()
    {
        auto *page = openPage<MD_AudioCollect_Widget>(m_second, "Audio Capture", PAGE_AUDIO_CAPTURE);
        QVERIFY(page);
        QCOMPARE(page->field(0)->text(), QString("80"));
        QCOMPARE(page->slider(0)->value(), 80);
        QVERIFY(page->field(1)->isVisible());
        QCOMPARE(page->field(1)->text(), QString("60"));

        page->field(0)->setText("100");
        page->field(1)->setText("1");
        QByteArray body;
        QVERIFY(saves(page->saveButton(), 1, CMD_SET_AUDIO_VOLUME, &body));
        QCOMPARE(body, QByteArray("\n<Capture\nVolume=\"100\"/>\n<Play\nVolume=\"1\"/>"));
        QCOMPARE(lastBox(), QString("Configuration successe"));

        page = openPage<MD_AudioCollect_Widget>(m_second, "Audio Capture", PAGE_AUDIO_CAPTURE);
        QVERIFY(page);
        QCOMPARE(page->field(0)->text(), QString("100"));
        QCOMPARE(page->field(1)->text(), QString("1"));

        // with the play row an empty play field refuses the whole save
        page->field(1)->setText("");
        QVERIFY(refuses(page->saveButton(), 1, CMD_SET_AUDIO_VOLUME, kVolumeMessage));
    }

    void audioCaptureRefusesBadCapture_data()
    {
        QTest::addColumn<QByteArray>("deviceVolume");
        QTest::addColumn<QString>("typed");   // null: keep what the device gave
        QTest::newRow("empty field") << QByteArray("80") << QString("");
        QTest::newRow("device 0") << QByteArray("0") << QString();
        QTest::newRow("device not a number") << QByteArray("ab") << QString();
    }
    void audioCaptureRefusesBadCapture()
    {
        QFETCH(QByteArray, deviceVolume);
        QFETCH(QString, typed);
        auto *page = openPage<MD_AudioCollect_Widget>(m_first, "Audio Capture", PAGE_AUDIO_CAPTURE);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     "<MediaConfig><Audio><Capture Volume=\"" + deviceVolume +
                                         "\" /></Audio></MediaConfig>");
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(page->field(0)->text(), QString::fromLatin1(deviceVolume));
        QCOMPARE(page->slider(0)->value(), deviceVolume == "80" ? 80 : 1);
        if (!typed.isNull())
            page->field(0)->setText(typed);
        QVERIFY(refuses(page->saveButton(), 0, CMD_SET_AUDIO_VOLUME, kVolumeMessage));
    }

    void audioCaptureWithoutPlayRowSendsOnlyCapture()
    {
        auto *page = openPage<MD_AudioCollect_Widget>(m_first, "Audio Capture", PAGE_AUDIO_CAPTURE);
        QVERIFY(page);
        QVERIFY(!page->field(1)->isVisible());
        QVERIFY(!page->slider(1)->isVisible());
        page->field(1)->setText("x");
        // the slider writes its field, and the field does not move it back
        page->slider(0)->setValue(37);
        QCOMPARE(page->field(0)->text(), QString("37"));
        QByteArray body;
        QVERIFY(saves(page->saveButton(), 0, CMD_SET_AUDIO_VOLUME, &body));
        QCOMPARE(body, QByteArray("\n<Capture\nVolume=\"37\"/>"));
    }

    // ------------------------------------------------------------ picture capture

    void pictureCaptureShowsDevsimAndSaveReachesIt()
    {
        auto *page = openPage<MD_PicCapture_Widget>(m_first, "Picture Capture", PAGE_PICTURE_CAPTURE);
        QVERIFY(page);
        QCOMPARE(page->enableBox()->currentText(), QString("Enable"));
        QCOMPARE(page->sourceBox()->currentText(), QString("Main Stream"));
        QCOMPARE(page->qualityEdit()->text(), QString("80"));
        QCOMPARE(page->speedEdit()->text(), QString("1"));
        QVERIFY(page->qualityEdit()->isEnabled());
        f.grab("remotecfg_picture_capture.png");

        page->qualityEdit()->setText("20");
        page->speedEdit()->setText("2");
        QByteArray body;
        QVERIFY(saves(page->saveButton(), 0, CMD_SET_JPEG_CONFIG, &body));
        QCOMPARE(body, QByteArray("<JpegConfig\nEnable=\"1\"\nStream=\"1\"\nQuality=\"20\"\nFramerate=\"2\"\n/>"));
        QCOMPARE(lastBox(), QString("Configuration successe"));

        page = openPage<MD_PicCapture_Widget>(m_first, "Picture Capture", PAGE_PICTURE_CAPTURE);
        QVERIFY(page);
        QCOMPARE(page->qualityEdit()->text(), QString("20"));
        QCOMPARE(page->speedEdit()->text(), QString("2"));
    }

    void pictureCaptureChecks_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("message");   // empty: sent
        QTest::newRow("100 and 1") << "100" << "1" << "";
        QTest::newRow("quality 19") << "19" << "1" << kQualityMessage;
        QTest::newRow("quality 101") << "101" << "1" << kQualityMessage;
        QTest::newRow("quality empty") << "" << "1" << kQualityMessage;
        QTest::newRow("quality before speed") << "19" << "0" << kQualityMessage;
        QTest::newRow("speed 0") << "50" << "0" << kSpeedMessage;
        QTest::newRow("speed 3") << "50" << "3" << kSpeedMessage;
        QTest::newRow("speed empty") << "50" << "" << kSpeedMessage;
    }
    void pictureCaptureChecks()
    {
        QFETCH(QString, quality);
        QFETCH(QString, speed);
        QFETCH(QString, message);
        auto *page = openPage<MD_PicCapture_Widget>(m_first, "Picture Capture", PAGE_PICTURE_CAPTURE);
        QVERIFY(page);
        page->qualityEdit()->setText(quality);
        page->speedEdit()->setText(speed);
        if (message.isEmpty())
            QVERIFY(saves(page->saveButton(), 0, CMD_SET_JPEG_CONFIG));
        else
            QVERIFY(refuses(page->saveButton(), 0, CMD_SET_JPEG_CONFIG, message));
    }

    void pictureCaptureDeviceValues()
    {
        auto *page = openPage<MD_PicCapture_Widget>(m_first, "Picture Capture", PAGE_PICTURE_CAPTURE);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     "<MediaConfig><Video><JpegConfig Enable=\"5\" Stream=\"2\" Quality=\"0\" "
                                     "Framerate=\"1\" /></Video></MediaConfig>");
        QVERIFY(rerequest(page, m_first));
        QCOMPARE(page->enableBox()->currentText(), QString("Enable"));
        QCOMPARE(page->sourceBox()->currentText(), QString("Sub Stream"));
        QCOMPARE(page->qualityEdit()->text(), QString("0"));
        QVERIFY(refuses(page->saveButton(), 0, CMD_SET_JPEG_CONFIG, kQualityMessage));
        page->qualityEdit()->setText("60");
        QByteArray body;
        QVERIFY(saves(page->saveButton(), 0, CMD_SET_JPEG_CONFIG, &body));
        QCOMPARE(body, QByteArray("<JpegConfig\nEnable=\"1\"\nStream=\"2\"\nQuality=\"60\"\nFramerate=\"1\"\n/>"));
    }

    // ------------------------------------------------------------ media info

    void mediaInfoShowsDevsim()
    {
        auto *page = openPage<MD_MediaStatus_Widget>(m_first, "Media Info", PAGE_MEDIA_INFO);
        QVERIFY(page);
        using P = MD_MediaStatus_Widget;
        // the streams the camera runs (640x360 at 800 kbps, 320x180 at 200 kbps), as Video Encode shows them
        QCOMPARE(page->value(P::Resolution, 0)->text(), QString("640x360"));
        QCOMPARE(page->value(P::Resolution, 1)->text(), QString("320x180"));
        QCOMPARE(page->value(P::BitrateControl, 1)->text(), QString("VBR"));
        QCOMPARE(page->value(P::IFrameInterval, 0)->text(), QString("50"));
        QCOMPARE(page->value(P::Bitrate, 1)->text(), QString("200"));
        QCOMPARE(page->value(P::FrameRate, 0)->text(), QString("25"));
    }

    void mediaInfoFormats_data()
    {
        QTest::addColumn<QByteArray>("main");   // EncodeFormat and BitRateControl attributes
        QTest::addColumn<QByteArray>("sub");
        QTest::addColumn<QByteArray>("plus");
        QTest::addColumn<QStringList>("shown");   // main format, sub format, main control, sub control
        QTest::newRow("H265 with plus 1; sub follows its own")
            << QByteArray("EncodeFormat=\"H265\" BitRateControl=\"VBR\"")
            << QByteArray("EncodeFormat=\"H265\" BitRateControl=\"XBR\"")
            << QByteArray("H265plus=\"1\" H265subplus=\"0\"") << QStringList{"H265+", "H265", "VBR", ""};
        QTest::newRow("plus 0 / sub plus")
            << QByteArray("EncodeFormat=\"H265\" BitRateControl=\"\"")
            << QByteArray("EncodeFormat=\"H265\" BitRateControl=\"CVBR\"")
            << QByteArray("H265plus=\"0\" H265subplus=\"1\"") << QStringList{"H265", "H265+", "", "CVBR"};
        QTest::newRow("empty plus; lower case stays")
            << QByteArray("EncodeFormat=\"H265\" BitRateControl=\"CBR\"")
            << QByteArray("EncodeFormat=\"h265\" BitRateControl=\"CBR\"")
            << QByteArray("H265plus=\"\" H265subplus=\"1\"") << QStringList{"H265", "h265", "CBR", "CBR"};
    }
    void mediaInfoFormats()
    {
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, sub);
        QFETCH(QByteArray, plus);
        QFETCH(QStringList, shown);
        auto *page = openPage<MD_MediaStatus_Widget>(m_first, "Media Info", PAGE_MEDIA_INFO);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_MEDIA_CONFIG_BASE, Fault::Body, false, 0,
                                     "<MediaConfig><Video><Encode><EncodeConfig Stream=\"1\" " + main +
                                         " /><EncodeConfig Stream=\"2\" " + sub + " /><AdvanceEncodeConfig " + plus +
                                         " /></Encode></Video></MediaConfig>");
        QVERIFY(rerequest(page, m_first));
        using P = MD_MediaStatus_Widget;
        QCOMPARE(QStringList({page->value(P::EncodeFormat, 0)->text(), page->value(P::EncodeFormat, 1)->text(),
                              page->value(P::BitrateControl, 0)->text(), page->value(P::BitrateControl, 1)->text()}),
                 shown);
    }

    void mediaInfoIgnoresAnotherPagesAnswer()
    {
        RemoteConfigSetting *d = f.openDialog(m_first);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        auto *info = qobject_cast<MD_MediaStatus_Widget *>(d->registeredPage(PAGE_MEDIA_INFO));
        QVERIFY(info);
        // asked for by the picture page: the media info page was never asked and stays unbuilt
        QVERIFY(f.pickPage("Picture Capture"));
        QVERIFY(f.waitForPage(PAGE_PICTURE_CAPTURE));
        info->onRefreshUI(&d->mediaRecord());
        QVERIFY(!info->isBuilt());
        QVERIFY(!info->value(0, 0));
    }
};

VANTORA_TEST_MAIN(TestAudioPicturePages)
#include "tst_remotecfg_audio_picture.moc"
