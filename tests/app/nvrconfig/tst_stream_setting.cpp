// The recorder's stream page against devsim: the reads and their texts, the capability and
// encode answers, Apply's checks, bodies and results, the copies to other channels, the
// channels that cannot be configured, and Default.

#include "c_nvr_config.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "nvr_config_fixture.h"
#include "nvr_write_tracker.h"
#include "qsys_cnf_stream_setting.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

struct Stream {
    QByteArray resolution, format, control, initquant, bitRate, frameRate;
};

QByteArray encodePart(int channel, int lock, const Stream &m, const Stream &s)
{
    QByteArray out = "\r\n<Encode\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\nLockPara=\"" +
                     QByteArray::number(lock) + "\"\r\n>";
    int n = 1;
    for (const Stream *x : {&m, &s})
        out += "\r\n<EncodeConfig\r\nStream=\"" + QByteArray::number(n++) + "\"\r\nResolution=\"" + x->resolution +
               "\"\r\nEncodeFormat=\"" + x->format + "\"\r\nBitRateControl=\"" + x->control + "\"\r\nInitquant=\"" +
               x->initquant + "\"\r\nBitRate=\"" + x->bitRate + "\"\r\nFrameRate=\"" + x->frameRate + "\"\r\n/>";
    return out + "\r\n</Encode>";
}

// an encode answer for one channel, as the recorder sends it
QByteArray encodeAnswer(int channel, int lock, const Stream &m, const Stream &s)
{
    QByteArray out = "<Encode ChannelId=\"" + QByteArray::number(channel) + "\" LockPara=\"" + QByteArray::number(lock) + "\">";
    int n = 1;
    for (const Stream *x : {&m, &s})
        out += "<EncodeConfig Stream=\"" + QByteArray::number(n++) + "\" Resolution=\"" + x->resolution +
               "\" EncodeFormat=\"" + x->format + "\" BitRateControl=\"" + x->control + "\" Initquant=\"" +
               x->initquant + "\" BitRate=\"" + x->bitRate + "\" FrameRate=\"" + x->frameRate + "\" />";
    return out + "</Encode>";
}

const QByteArray kCaps =
    "<ChannelInfo>ChannelId=\"0\";<VideoCap CapList=\"1920x1080,H.264,0,2048,512,4096,25,1,30,0,1;"
    "1920x1080,H.265,0,1024,256,3000,20,1,25,0,0;1280x720,H.264,0,1024,300,2000,15,5,20,0;"
    "704x576,H.264,1,512,64,1024,12,1,25,0,1;bad,entry\" /><AudioCap CapList=\"G711U\" /></ChannelInfo>";

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestStreamSetting : public QObject
{
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;
    DKV_DEV_INFO *m_rtsp = nullptr;
    DKV_DEV_INFO *m_offline = nullptr;
    const int d = NvrConfigFixture::PlainRecorder;

    QSysCnfStreamSetting *page() { return f.window()->streamPage(); }
    QList<QByteArray> sent(int code)
    {
        QList<QByteArray> out;
        for (const auto &c : f.sent(d, code))
            out << c.body;
        return out;
    }
    // the page shown on channel 1 with devsim's answers in it
    bool open()
    {
        f.clearFaults();
        f.closeHint();
        CNVRConfig *w = f.open(m_nvr, 1, 4);
        w->showPage(5);
        if (!waitFor([&] { return page()->isFilled(0) && page()->formatBox(0)->count() > 0; }))
            return false;
        QTest::qWait(200);   // the opening may ask twice: both answers are in
        return true;
    }
    DKV_DEV_INFO *addChannelRecord(int n, int protocol, uint32_t online)
    {
        auto *c = new DKV_DEV_INFO;
        resetDevInfo(c);
        c->eDevKind = DEV_KIND_LAN_NVR;
        const QByteArray key = channelKey(QString::fromUtf8(fieldBytes(m_nvr->szDevKey)), n).toUtf8();
        copyText(c->szDevKey, key);
        copyText(c->szDevId, fieldBytes(m_nvr->szDevId));
        c->iChannel = uint32_t(n);
        c->iChannelProtocol = protocol;
        c->iOnlineState = online;
        c->lLoginHandle = m_nvr->lLoginHandle;
        g_clientFunction->getDevInfoManager()->addDevInfo(QString::fromUtf8(key), c);
        return c;
    }
    // the page's fields, as Apply writes them
    Stream pageStream(int s)
    {
        QSysCnfStreamSetting *p = page();
        return {p->resolutionBox(s)->currentText().toUtf8(), p->formatBox(s)->currentText().toUtf8(),
                p->controlBox(s)->currentData().toByteArray(), p->initquantEdit(s)->text().toUtf8(),
                p->bitRateEdit(s)->text().toUtf8(), p->frameRateBox(s)->currentText().toUtf8()};
    }
    // values inside the page's limits, after answers of other channels filled the form
    void validInputs()
    {
        for (int s = 0; s < 2; ++s) {
            page()->initquantEdit(s)->setText("50");
            page()->bitRateEdit(s)->setText(QString::number(s ? page()->subLimit(false) : page()->mainLimit(false)));
        }
    }
    void mark(int channel, int stream, int lock)
    {
        QMap<int, TChannelEncodeCfg *> map;
        page()->getChannelMap(map);
        map.value(channel)->nStreamCopy = stream;
        map.value(channel)->nLockCopy = lock;
    }
    QByteArray applyAndWait()
    {
        const int before = f.count(d, 2565);
        f.closeHint();
        page()->saveButton()->click();
        if (!waitFor([&] { return f.count(d, 2565) > before; }))
            return QByteArray();
        return sent(2565).last();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        m_nvr = f.lanRecorder(d);
        QVERIFY(m_nvr);
        m_rtsp = addChannelRecord(3, 2, 1);
        m_offline = addChannelRecord(4, 0, 0);
        f.window()->writeTracker()->setAnswerTimeoutMs(1500);
    }
    void cleanupTestCase() { f.stop(); }

    void requestTexts()
    {
        QVERIFY(open());
        f.clearLogs();
        QSysCnfStreamSetting *p = page();
        f.store(d).setAnswerFault(2561, ConfigStore::Fault::Silent, true);
        f.store(d).setAnswerFault(2560, ConfigStore::Fault::Silent, true);
        QVERIFY(p->GetMediaCodeCapability(1) >= 0);
        QVERIFY(p->GetMediaCodeCapability(255) >= 0);
        QVERIFY(p->GetMediaCodeEncode(1) >= 0);
        QVERIFY(p->GetMediaCodeEncode(255) >= 0);
        QVERIFY(f.waitForCommand(d, 2560, 2) && f.waitForCommand(d, 2561, 2));
        QCOMPARE(sent(2561), (QList<QByteArray>{"<REQUEST_PARAM\r\nChannelId=\"1\"\r\n/>",
                                                "<REQUEST_PARAM\r\nChannelId=\"ff\"\r\n/>"}));
        QCOMPARE(sent(2560), (QList<QByteArray>{"<REQUEST_PARAM\r\nChannelId=\"1\"\r\n/>",
                                                "<REQUEST_PARAM\r\nChannelId=\"0xff\"\r\n/>"}));
        f.clearFaults();
    }

    void capabilityAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("mainFormats");
        QTest::addColumn<QStringList>("mainResolutions");
        QTest::addColumn<int>("encodeReads");
        QTest::newRow("wrong root") << QByteArray("<Channel>ChannelId=\"0\";<VideoCap CapList=\"a,b,0,1,2,3,4,5,6,7\"/></Channel>")
                                    << -1 << QStringList{"keep"} << QStringList{"keep"} << 0;
        QTest::newRow("no children") << QByteArray("<ChannelInfo/>") << -2 << QStringList{"keep"} << QStringList{"keep"} << 0;
        QTest::newRow("cut") << kCaps.left(kCaps.size() / 2) << -1 << QStringList{"keep"} << QStringList{"keep"} << 0;
        QTest::newRow("empty list") << QByteArray("<ChannelInfo>ChannelId=\"0\";<VideoCap CapList=\"\" /></ChannelInfo>")
                                    << 0 << QStringList{"keep"} << QStringList{"keep"} << 0;
        QTest::newRow("two formats, short entry skipped")
            << kCaps << 0 << QStringList{"H.264", "H.265"} << QStringList{"1920x1080", "1280x720"} << 1;
    }
    void capabilityAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(QStringList, mainFormats);
        QFETCH(QStringList, mainResolutions);
        QFETCH(int, encodeReads);
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        f.store(d).setAnswerFault(2560, ConfigStore::Fault::Silent, true);
        const QStringList formatsBefore = items(p->formatBox(0)), resolutionsBefore = items(p->resolutionBox(0));
        f.clearLogs();
        QCOMPARE(p->parseEncodeCaps(answer.constData()), result);
        QCOMPARE(items(p->formatBox(0)), mainFormats == QStringList{"keep"} ? formatsBefore : mainFormats);
        QCOMPARE(items(p->resolutionBox(0)), mainResolutions == QStringList{"keep"} ? resolutionsBefore : mainResolutions);
        QTest::qWait(100);
        QCOMPARE(f.count(d, 2560), encodeReads);
        if (QTest::currentDataTag() == QByteArray("two formats, short entry skipped")) {
            QVERIFY(p->cap(3) && !p->cap(4));      // "bad,entry" is no entry
            QCOMPARE(p->cap(2)->nIsDefault, 0);     // ten fields: no default mark
            QCOMPARE(items(p->formatBox(1)), QStringList{"H.264"});
            // the last main entry's limits and frame rates
            QCOMPARE(p->rangeLabel(1)->text(), QString("[64~1024]"));
            // H.265 at 1920x1080, then 1280x720 which only H.264 has: the limits stay
            p->formatBox(0)->setCurrentText("H.265");
            p->resolutionBox(0)->setCurrentText("1920x1080");
            QCOMPARE(p->rangeLabel(0)->text(), QString("[256~3000]"));
            QCOMPARE(p->frameRateBox(0)->count(), 25);
            QCOMPARE(p->frameRateBox(0)->currentText(), QString("20"));
            p->resolutionBox(0)->setCurrentText("1280x720");
            QCOMPARE(p->rangeLabel(0)->text(), QString("[256~3000]"));
            QCOMPARE(p->mainLimit(false), 256);
            QCOMPARE(p->frameRateBox(0)->count(), 25);
        }
        f.clearFaults();
    }

    void encodeAnswers()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        const Stream m{"1920x1080", "H.265", "VBR", "77", "999", "12"};
        const Stream s{"704x576", "H.264", "CVBR", "33", "300", "10"};
        // channel 3 (index 2) while channel 1 is shown, then one for a channel without a record
        p->parseEncode((encodeAnswer(2, 1, m, s) + encodeAnswer(40, 0, s, m) + encodeAnswer(1, 1, s, m)).constData());
        const TChannelEncodeCfg *r = p->record(2);
        QCOMPARE(QByteArray(r->szMainEncodeFormat), QByteArray("H.265"));
        QCOMPARE(QByteArray(r->szSubBitRateControl), QByteArray("CVBR"));
        QCOMPARE(r->nMainBitRate, 999);
        QCOMPARE(r->nLockPara, 1);
        QVERIFY(p->isFilled(2));
        QVERIFY(!p->isFilled(1));   // after the unknown channel the parse stopped
        QCOMPARE(p->formatBox(0)->currentText(), QString("H.265"));
        QCOMPARE(p->controlBox(0)->currentData().toString(), QString("VBR"));
        QCOMPARE(p->bitRateEdit(0)->text(), QString("999"));
        QCOMPARE(p->lockBox()->currentIndex(), 1);
        // a text longer than the record holds is not kept
        const Stream longer{"1920x1080-and-more-than-fifteen", "H.264", "CBR", "50", "1000", "25"};
        p->parseEncode(encodeAnswer(2, 0, longer, s).constData());
        QVERIFY(!p->isFilled(2));
        QCOMPARE(QByteArray(p->record(2)->szMainResolution), QByteArray("1920x1080"));
    }

    void allChannelsAndBadEncodeAnswers()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        // 0xff: devsim answers every channel side by side, each fills its record
        QVERIFY(p->GetMediaCodeEncode(255) >= 0);
        QVERIFY(waitFor([&] { return p->isFilled(0) && p->isFilled(1) && p->isFilled(2) && p->isFilled(3); }));
        // a malformed or cut answer changes no record and no control
        const QByteArray before(reinterpret_cast<const char *>(p->record(1)), sizeof(TChannelEncodeCfg));
        const QString rate = p->bitRateEdit(0)->text();
        const Stream m{"1280x720", "H.265", "VBR", "9", "900", "9"};
        const QByteArray good = encodeAnswer(1, 1, m, m);
        for (const QByteArray &bad : {good.left(good.size() / 2), QByteArray("<Encode ChannelId=\"1\" <<not xml")}) {
            p->parseEncode(bad.constData());
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(p->record(1)), sizeof(TChannelEncodeCfg)), before);
            QCOMPARE(p->bitRateEdit(0)->text(), rate);
        }
    }

    void devsimEncodeSet_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const Stream m{"1280x720", "H.265", "VBR", "9", "900", "9"};
        const QByteArray two = encodePart(1, 1, m, m) + encodePart(2, 0, m, m) + "\r\n";
        QTest::newRow("count matches") << "ChannelCount=2" + two << 0;
        QTest::newRow("count too high") << "ChannelCount=3" + two << -1;
        QTest::newRow("no count") << two.mid(2) << -1;
        QTest::newRow("channel outside") << "ChannelCount=1" + encodePart(9, 0, m, m) + "\r\n" << -1;
    }
    void devsimEncodeSet()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QByteArray before = f.store(d).document(2560, 2);
        const ConfigStore::Answer a = f.store(d).handle(ConfigStore::Call::Set, 2565, -1, body, true);
        QCOMPARE(a.status, status);
        QCOMPARE(f.store(d).document(2560, 2).contains("BitRate=\"900\""), status == 0);
        if (status != 0)
            QCOMPARE(f.store(d).document(2560, 2), before);
        f.store(d).restore();
    }

    void applyChecks_data()
    {
        QTest::addColumn<QString>("mainI");
        QTest::addColumn<int>("mainRate");   // offset from the main limits: -1 below, 0 min, 1 max, 2 above
        QTest::addColumn<QString>("subI");
        QTest::addColumn<bool>("sent");
        QTest::newRow("I 0") << "0" << 0 << "50" << false;
        QTest::newRow("I 201") << "201" << 0 << "50" << false;
        QTest::newRow("I 1 at min") << "1" << 0 << "50" << true;
        QTest::newRow("I 200 at max") << "200" << 1 << "200" << true;
        QTest::newRow("below min") << "50" << -1 << "50" << false;
        QTest::newRow("above max") << "50" << 2 << "50" << false;
        QTest::newRow("empty I") << "" << 0 << "50" << false;
        QTest::newRow("main first") << "0" << 0 << "0" << false;
    }
    void applyChecks()
    {
        QFETCH(QString, mainI);
        QFETCH(int, mainRate);
        QFETCH(QString, subI);
        QFETCH(bool, sent);
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        const int min = p->mainLimit(false), max = p->mainLimit(true);
        QVERIFY(max > min && min > 0);
        const int rate = mainRate == -1 ? min - 1 : mainRate == 0 ? min : mainRate == 1 ? max : max + 1;
        p->initquantEdit(0)->setText(mainI);
        p->bitRateEdit(0)->setText(QString::number(rate));
        p->initquantEdit(1)->setText(subI);
        p->bitRateEdit(1)->setText(QString::number(p->subLimit(false)));
        f.clearLogs();
        p->saveButton()->click();
        QTest::qWait(150);
        QCOMPARE(f.count(d, 2565) > 0, sent);
        QCOMPARE(p->infoLabel()->text(), sent ? QString() : QString("Input data is not legal!"));
        if (sent)
            QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
    }

    void checksBeforeAnyCapabilities()
    {
        // a fresh page has no limits: every bitrate fails
        QSysCnfStreamSetting fresh(5, nullptr);
        fresh.setDevice(m_nvr, 1);
        fresh.initquantEdit(0)->setText("50");
        fresh.bitRateEdit(0)->setText("200");
        fresh.initquantEdit(1)->setText("50");
        fresh.bitRateEdit(1)->setText("200");
        fresh.onbtnSaveClicked();
        QCOMPARE(fresh.infoLabel()->text(), QString("Input data is not legal!"));
    }

    void appliesAndReadsBack()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        const int rate = p->mainLimit(true);
        p->bitRateEdit(0)->setText(QString::number(rate));
        f.clearLogs();
        const QByteArray body = applyAndWait();
        QCOMPARE(body, "ChannelCount=1" + encodePart(0, p->lockBox()->currentIndex(), pageStream(0), pageStream(1)) + "\r\n");
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        QVERIFY(!p->isFilled(0));
        // shown again, devsim gives the written value back
        QVERIFY(open());
        QCOMPARE(p->bitRateEdit(0)->text(), QString::number(rate));
    }

    void copies_data()
    {
        QTest::addColumn<QList<int>>("streamTargets");
        QTest::addColumn<QList<int>>("lockTargets");
        QTest::newRow("stream copy to 2 and 4") << QList<int>{1, 3} << QList<int>{};
        QTest::newRow("lock copy alone") << QList<int>{} << QList<int>{1};
        QTest::newRow("both marks") << QList<int>{1} << QList<int>{1};
        QTest::newRow("selected ticked") << QList<int>{0, 1} << QList<int>{};
    }
    void copies()
    {
        QFETCH(QList<int>, streamTargets);
        QFETCH(QList<int>, lockTargets);
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        m_offline->iOnlineState = 1;   // channel 4 writable here
        const Stream own{"704x576", "H.264", "VBR", "40", "700", "15"};
        const Stream ownSub{"352x288", "H.264", "CBR", "30", "256", "10"};
        p->parseEncode((encodeAnswer(1, 1, own, ownSub) + encodeAnswer(3, 0, own, ownSub)).constData());
        p->lockBox()->setCurrentIndex(0);
        validInputs();
        for (int c : streamTargets)
            mark(c, 1, 0);
        for (int c : lockTargets)
            mark(c, p->record(c)->nStreamCopy, 1);
        f.clearLogs();
        const QByteArray body = applyAndWait();
        m_offline->iOnlineState = 0;
        QByteArray want;
        int count = 1;
        want += encodePart(0, 0, pageStream(0), pageStream(1));
        for (int c : {1, 3}) {
            const bool stream = streamTargets.contains(c), lock = lockTargets.contains(c);
            if (!stream && !lock)
                continue;
            ++count;
            want += encodePart(c, lock ? 0 : p->record(c)->nLockPara, stream ? pageStream(0) : own,
                               stream ? pageStream(1) : ownSub);
        }
        QCOMPARE(body, "ChannelCount=" + QByteArray::number(count) + want + "\r\n");
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        QCOMPARE(p->record(1)->nStreamCopy + p->record(1)->nLockCopy, 0);
        // devsim applied each channel: channel 2 reads back what was written for it
        const QByteArray back = f.store(d).document(2560, 1);
        QVERIFY2(back.contains(streamTargets.contains(1) ? "BitRate=\"" + pageStream(0).bitRate + "\"" : QByteArray("BitRate=\"700\"")),
                 back.constData());
        // a second Apply writes the selected channel alone
        QVERIFY(applyAndWait().startsWith("ChannelCount=1\r\n"));
    }

    void unreadTargetIsAskedThenLeftOut()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        m_offline->iOnlineState = 1;
        mark(1, 1, 0);   // answered by devsim when asked
        mark(3, 0, 1);   // never answered
        f.clearLogs();
        f.store(d).setAnswerFault(2560, ConfigStore::Fault::Silent, true);
        p->saveButton()->click();
        QVERIFY(f.waitForCommand(d, 2560, 2));
        QCOMPARE(p->applyWaiting(), (QSet<int>{1, 3}));
        // channel 2's answer comes in, channel 4's never
        const Stream own{"704x576", "H.264", "VBR", "40", "700", "15"};
        p->parseEncode(encodeAnswer(1, 1, own, own).constData());
        QVERIFY(p->isFilled(1));
        QCOMPARE(f.count(d, 2565), 0);   // nothing written while a read is out
        QVERIFY(waitFor([&] { return f.count(d, 2565) == 1; }, 5000));
        f.clearFaults();
        m_offline->iOnlineState = 0;
        const QByteArray body = sent(2565).last();
        QVERIFY2(body.startsWith("ChannelCount=2\r\n") && body.contains("ChannelId=\"1\"") && !body.contains("ChannelId=\"3\""),
                 body.constData());
        QVERIFY(waitFor([&] { return f.hintText() == "Config Success"; }));
        QVERIFY(p->infoLabel()->text().contains("channel 4"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(ConfigStore::Fault::Status);
        QTest::newRow("unanswered") << int(ConfigStore::Fault::Silent);
    }
    void failures()
    {
        QFETCH(int, fault);
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        const Stream own{"704x576", "H.264", "VBR", "40", "700", "15"};
        p->parseEncode(encodeAnswer(1, 1, own, own).constData());
        validInputs();
        mark(1, 1, 0);
        f.store(d).setAnswerFault(2565, ConfigStore::Fault(fault), false, 5);
        QVERIFY(!applyAndWait().isEmpty());
        QVERIFY(waitFor([&] { return f.hintText() == "Config Fail"; }, 5000));
        QCOMPARE(p->record(1)->nStreamCopy, 1);
        QVERIFY(p->isFilled(1));
        f.clearFaults();
    }

    void failedSend()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        mark(2, 0, 1);
        const int64_t handle = m_nvr->lLoginHandle;
        f.closeHint();
        p->parseEncode(encodeAnswer(2, 0, {"a", "b", "CBR", "1", "2", "3"}, {"a", "b", "CBR", "1", "2", "3"}).constData());
        validInputs();
        m_nvr->lLoginHandle = 987654321;   // the SDK refuses a send on a handle it does not know
        p->saveButton()->click();
        m_nvr->lLoginHandle = handle;
        QCOMPARE(f.hintText(), QString("Config Fail"));
        QCOMPARE(p->record(2)->nLockCopy, 1);
    }

    void notices_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<uint>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("offline") << 0 << 0u << "The device is not online";
        QTest::newRow("onvif") << 1 << 1u << "Onvif protocol access devices do not support channel setting functions";
        QTest::newRow("rtsp") << 2 << 1u << "Rtsp protocol access devices do not support channel setting functions";
        QTest::newRow("remote") << 3 << 1u
                                << "Remote networking channel access devices do not support channel setting functions";
    }
    void notices()
    {
        QFETCH(int, protocol);
        QFETCH(uint, online);
        QFETCH(QString, text);
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        m_rtsp->iChannelProtocol = protocol;
        m_rtsp->iOnlineState = online;
        f.clearLogs();
        p->channelBox()->setCurrentIndex(2);
        QCOMPARE(p->infoLabel()->text(), text);
        QVERIFY(!p->saveButton()->isEnabled() && !p->formatBox(0)->isEnabled() && !p->lockBox()->isEnabled());
        QVERIFY(p->bitRateEdit(0)->text().isEmpty() && p->formatBox(0)->count() == 0);
        QVERIFY(sent(2561).isEmpty());
        // back on channel 1 the controls come back
        p->channelBox()->setCurrentIndex(0);
        QVERIFY(p->infoLabel()->text().isEmpty() && p->saveButton()->isEnabled());
        QVERIFY(waitFor([&] { return p->formatBox(0)->count() > 0; }));
        // a pending copy keeps the notice away once, and nothing is sent
        p->copyButton()->click();
        QVERIFY(p->copyPending());
        p->channelBox()->setCurrentIndex(2);
        QVERIFY(p->infoLabel()->text().isEmpty());
        QVERIFY(!p->copyPending());
        p->channelBox()->setCurrentIndex(0);
        p->channelBox()->setCurrentIndex(2);
        QCOMPARE(p->infoLabel()->text(), text);
        m_rtsp->iChannelProtocol = 2;
        m_rtsp->iOnlineState = 1;
        // channel 3 was never asked for
        for (const QByteArray &body : sent(2561))
            QVERIFY2(!body.contains("ChannelId=\"2\""), body.constData());
    }

    void defaults()
    {
        QVERIFY(open());
        QSysCnfStreamSetting *p = page();
        f.store(d).setAnswerFault(2560, ConfigStore::Fault::Silent, true);
        QCOMPARE(p->parseEncodeCaps(kCaps.constData()), 0);
        QVERIFY(!p->bestParam().isEmpty());   // devsim's list stays
        const QByteArray best = "<ChannelInfo>ChannelId=\"0\";<VideoBestParameter CapList=\"0,H.265,1920x1080,CVBR,60,1500,18;"
                                "1,H.264,704x576,VBR,70,600,8;2,x,y,z,1,2,3;0,short\" /></ChannelInfo>";
        QCOMPARE(p->parseEncodeCaps(best.constData()), 0);
        p->defaultButton()->click();
        QCOMPARE(QStringList({p->formatBox(0)->currentText(), p->resolutionBox(0)->currentText(),
                              p->controlBox(0)->currentData().toString(), p->initquantEdit(0)->text(),
                              p->bitRateEdit(0)->text(), p->frameRateBox(0)->currentText()}),
                 (QStringList{"H.265", "1920x1080", "CVBR", "60", "1500", "18"}));
        QCOMPARE(QStringList({p->formatBox(1)->currentText(), p->controlBox(1)->currentData().toString(),
                              p->initquantEdit(1)->text(), p->bitRateEdit(1)->text(), p->frameRateBox(1)->currentText()}),
                 (QStringList{"H.264", "VBR", "70", "600", "8"}));
        // without a list: the default entries, the range with "kbps"
        QSysCnfStreamSetting fresh(5, nullptr);
        QCOMPARE(fresh.parseEncodeCaps(kCaps.constData()), 0);
        fresh.controlBox(0)->setCurrentIndex(2);
        fresh.onbtnDefaultClicked();
        QCOMPARE(fresh.formatBox(0)->currentText(), QString("H.264"));
        QCOMPARE(fresh.bitRateEdit(0)->text(), QString("2048"));
        QCOMPARE(fresh.frameRateBox(0)->currentText(), QString("25"));
        QCOMPARE(fresh.bitRateEdit(1)->text(), QString("512"));
        QCOMPARE(fresh.rangeLabel(1)->text(), QString("(64-1024)kbps"));
        QCOMPARE(fresh.controlBox(0)->currentIndex(), 2);   // bitrate control stays
        p->lockBox()->setCurrentIndex(1);
        p->lockDefaultButton()->click();
        QCOMPARE(p->lockBox()->currentIndex(), 0);
        f.clearFaults();
    }
};

QTEST_MAIN(TestStreamSetting)
#include "tst_stream_setting.moc"
