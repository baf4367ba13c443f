// The recorder's channel text page against devsim: reading a channel into the form,
// Apply's bodies and results, the copies to other channels through the channel selection
// dialog, the channels that cannot be written, and the recorder's bad answers.

#include "c_nvr_config.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dkv_dev_info.h"
#include "module_signal_ctrl.h"
#include "nvr_config_fixture.h"
#include "nvr_write_tracker.h"
#include "qsys_cnf_channel_sel.h"
#include "qsys_cnf_preview_setting.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <thread>

using nvrconfig_test::NvrConfigFixture;
using vantora::test::waitFor;

namespace {

QByteArray gbkHex(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text).toHex();
}

// one test translation of a time format item
class FormatTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QSysCnfPreviewSetting") == 0 && qstrcmp(source, "yyyy-mm-dd hh:mm:ss") == 0)
            return QStringLiteral("JJJJ-MM-TT hh:mm:ss");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestPreviewSetting : public QObject
{
    Q_OBJECT

    NvrConfigFixture f;
    DKV_DEV_INFO *m_nvr = nullptr;
    DKV_DEV_INFO *m_cloud = nullptr;
    const int d = NvrConfigFixture::PlainRecorder;

    QSysCnfPreviewSetting *page() { return f.window()->previewPage(); }
    QList<QByteArray> writes()
    {
        QList<QByteArray> out;
        for (const auto &c : f.sent(d, 2555))
            out << c.body;
        return out;
    }
    // the page shown on a channel (from 0), its answer in the form
    bool openOn(int index)
    {
        f.clearFaults();
        CNVRConfig *w = f.open(m_nvr, 1, 4);
        w->showPage(6);
        if (index != 0 && !waitFor([&] { return page()->isFilled(0); }))
            return false;
        page()->channelBox()->setCurrentIndex(index);
        return waitFor([&] { return page()->isFilled(index); });
    }
    // a channel record of the recorder, as the device list registers it: under the
    // recorder's key, which differs from its serial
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
        copyText(c->szDevName, QByteArray("CH_0") + QByteArray::number(n));
        g_clientFunction->getDevInfoManager()->addDevInfo(QString::fromUtf8(key), c);
        return c;
    }
    bool applyAndWait(int writesBefore)
    {
        f.closeHint();
        page()->saveButton()->click();
        return waitFor([&] { return writes().size() > writesBefore; }) && waitFor([&] { return f.hintShown(); });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start(&error, true), qPrintable(error));
        m_nvr = f.lanRecorder(d);
        QVERIFY(m_nvr);
        m_cloud = f.cloudRecorder();
        QVERIFY(m_cloud);
        QVERIFY(QByteArray(m_nvr->szDevKey) != QByteArray(m_nvr->szDevId));
        addChannelRecord(3, 2, 1);   // an RTSP camera
        addChannelRecord(4, 0, 0);   // offline
        f.window()->writeTracker()->setAnswerTimeoutMs(1500);
    }
    void cleanupTestCase()
    {
        f.stop();
    }

    void readsAppliesAndReadsBack()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        // devsim's channel 1: shown, bottom-right time, its title and default title
        QCOMPARE(p->displayBox()->currentIndex(), 1);
        QCOMPARE(p->timePositionBox()->currentIndex(), 3);
        QCOMPARE(p->titleEdit()->text(), QString("CH1"));
        QCOMPARE(p->defaultTitle(), QString("CH1"));
        QVERIFY(p->overlayBox()->isEnabled() && p->saveButton()->isEnabled());

        const QString title = QString::fromUtf8("大厅一号");
        p->titleEdit()->setText(title);
        p->timePositionBox()->setCurrentIndex(0);
        p->titlePositionBox()->setCurrentIndex(3);
        p->weekBox()->setChecked(true);
        f.clearLogs();
        QVERIFY(applyAndWait(0));
        QCOMPARE(f.hintText(), QString("Config Success"));
        const QByteArray golden = "ChannelCount=1\r\n<Overlay\r\nChannelId=\"0\"\r\nEnable=\"1\"\r\nTransparency=\"0\"\r\n>"
                                  "\r\n<TimeOverlay\r\nPosX=\"0\"\r\nPosY=\"0\"\r\nFormat=\"yyyy-mm-dd hh:mm:ss\"\r\n"
                                  "WeekDisplayEn=\"1\"\r\n/>\r\n<TitleOverlay\r\nPosX=\"1\"\r\nPosY=\"1\"\r\nOsdTitle=\"" +
                                  gbkHex(title) + "\"\r\n/>\r\n</Overlay>\r\n";
        QCOMPARE(writes().value(0), golden);
        QVERIFY(f.store(d).document(2550, 0).toLower().contains(gbkHex(title)));
        // the acknowledged write empties the cache
        QVERIFY(!p->isFilled(0));
        QCOMPARE(p->record(0)->iEnable, 0);

        // chosen again, channel 1 reads its new values back
        p->channelBox()->setCurrentIndex(1);
        QVERIFY(waitFor([&] { return p->isFilled(1); }));
        p->channelBox()->setCurrentIndex(0);
        QVERIFY(waitFor([&] { return p->isFilled(0); }));
        QVERIFY(waitFor([&] { return p->titleEdit()->text() == title; }));
        QVERIFY(p->weekBox()->isChecked());
        QCOMPARE(p->timePositionBox()->currentIndex(), 0);
        QCOMPARE(p->titlePositionBox()->currentIndex(), 3);
        f.closeHint();
    }

    void refusedChannels()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        p->channelBox()->setCurrentIndex(2);
        QCOMPARE(p->infoLabel()->text(), QString("Rtsp protocol access devices do not support channel setting functions"));
        QVERIFY(!p->saveButton()->isEnabled() && !p->nameCopyButton()->isEnabled() && !p->titleEdit()->isEnabled());
        QVERIFY(p->titleEdit()->text().isEmpty());
        p->channelBox()->setCurrentIndex(3);
        QCOMPARE(p->infoLabel()->text(), QString("The device is not online"));
        p->channelBox()->setCurrentIndex(1);
        QVERIFY(p->infoLabel()->text().isEmpty());
        QVERIFY(p->saveButton()->isEnabled() && p->displayBox()->isEnabled());
        QVERIFY(waitFor([&] { return p->isFilled(1); }));
    }

    void copiesToOtherChannels()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        const QByteArray before3 = f.store(d).document(2550, 2), before4 = f.store(d).document(2550, 3);

        // the title (mode 1) to every channel: All ticks the RTSP and offline ones too
        p->nameCopyButton()->click();
        QSysCnfChannelSel *sel = p->channelSelector();
        QVERIFY(sel->isVisible());
        QCOMPARE(sel->copyMode(), 1);
        QVERIFY(sel->channelBox(0)->isChecked());
        QVERIFY(!sel->channelBox(2)->isEnabled());   // found under the recorder's key
        QVERIFY(waitFor([&] { return p->isFilled(1); }));
        sel->allBox()->click();
        QVERIFY(sel->channelBox(2)->isChecked() && sel->channelBox(3)->isChecked());
        sel->okButton()->click();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(p->record(i)->copyNameFlag, 1);
        p->titleEdit()->setText("Hall");
        const int n = writes().size();
        QVERIFY(applyAndWait(n));
        QCOMPARE(f.hintText(), QString("Config Success"));
        const QByteArray named = writes().value(n);
        QVERIFY2(named.startsWith("ChannelCount=2\r\n"), named.left(30).constData());
        // channel 2 keeps its own settings and takes the title
        QVERIFY(named.contains("<Overlay\r\nChannelId=\"1\"\r\nEnable=\"1\"\r\nTransparency=\"0\"\r\n>\r\n<TimeOverlay\r\n"
                               "PosX=\"1\"\r\nPosY=\"1\"\r\nFormat=\"YYYY-MM-DD hh:mm:ss\"\r\nWeekDisplayEn=\"0\"\r\n/>\r\n"
                               "<TitleOverlay\r\nPosX=\"3\"\r\nPosY=\"3\"\r\nOsdTitle=\"" + gbkHex("Hall") + "\""));
        QVERIFY(!named.contains("ChannelId=\"2\"") && !named.contains("ChannelId=\"3\""));
        QVERIFY(f.store(d).document(2550, 1).toLower().contains(gbkHex("Hall")));

        // all settings (mode 2) to channel 2, which the write emptied from the cache: read first
        p->allCopyButton()->click();
        QCOMPARE(sel->copyMode(), 2);
        sel->channelBox(1)->click();
        sel->allBox()->click();   // RTSP and offline marked again
        sel->okButton()->click();
        QVERIFY(!p->isFilled(1));
        p->titleEdit()->setText("Lobby");
        p->overlayBox()->setCurrentIndex(2);
        const int m = writes().size();
        QVERIFY(applyAndWait(m));
        const QByteArray all = writes().value(m);
        QVERIFY2(all.startsWith("ChannelCount=2\r\n"), all.left(30).constData());
        QVERIFY(all.contains("<Overlay\r\nChannelId=\"1\"\r\nEnable=\"1\"\r\nTransparency=\"2\"\r\n>"));
        // its own title, as the recorder holds it
        const QByteArray second = all.mid(all.indexOf("ChannelId=\"1\"")).toLower();
        QVERIFY(second.contains("osdtitle=\"" + gbkHex("Hall") + "\""));
        QVERIFY(!second.contains(gbkHex("Lobby")));
        QVERIFY(!all.contains("ChannelId=\"2\"") && !all.contains("ChannelId=\"3\""));
        QCOMPARE(f.store(d).document(2550, 2), before3);
        QCOMPARE(f.store(d).document(2550, 3), before4);

        // after the acknowledged write the marks are gone: the current channel only
        const int k = writes().size();
        QVERIFY(applyAndWait(k));
        QVERIFY(writes().value(k).startsWith("ChannelCount=1\r\n"));
        f.closeHint();
    }

    void unreadableMarkedChannelIsNamed()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        p->allCopyButton()->click();
        p->channelSelector()->channelBox(1)->click();
        p->channelSelector()->okButton()->click();
        f.store(d).setAnswerFault(2550, ConfigStore::Fault::Silent, true);
        const int n = writes().size();
        p->saveButton()->click();
        QCOMPARE(p->applyWaiting(), QSet<int>{1});
        QVERIFY(waitFor([&] { return p->applyWaiting().isEmpty(); }, 5000));
        QCOMPARE(p->infoLabel()->text(), QString("The settings of channel 2 could not be read, nothing was written"));
        QTest::qWait(200);
        QCOMPARE(writes().size(), n);
        f.clearFaults();
        p->channelSelector()->onbtnCancleClicked();
    }

    void formCases_data()
    {
        QTest::addColumn<QByteArray>("time");     // TimeOverlay attributes
        QTest::addColumn<int>("timeIndex");
        QTest::addColumn<int>("formatIndex");
        QTest::addRow("(1, 0) is Right-Top") << QByteArray("PosX=\"1\" PosY=\"0\"") << 2 << 0;
        QTest::addRow("(0, 2) leaves the box") << QByteArray("PosX=\"0\" PosY=\"2\"") << 4 << 0;
        QTest::addRow("format found") << QByteArray("PosX=\"2\" PosY=\"2\" Format=\"hh:mm:ss dd/mm/yyyy\"") << 4 << 4;
        QTest::addRow("format unknown") << QByteArray("PosX=\"0\" PosY=\"1\" Format=\"dd.mm.yy\"") << 1 << 0;
    }
    void formCases()
    {
        QFETCH(QByteArray, time);
        QFETCH(int, timeIndex);
        QFETCH(int, formatIndex);
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        p->timePositionBox()->setCurrentIndex(4);
        p->timeFormatBox()->setCurrentIndex(0);
        const QByteArray answer = "<Overlay ChannelId=\"0\" Enable=\"1\"><TimeOverlay " + time +
                                  " /><TitleOverlay PosX=\"0\" PosY=\"0\" OsdTitle=\"4142\" /></Overlay>";
        f.store(d).setAnswerFault(2550, ConfigStore::Fault::Body, false, 0, answer);
        QCOMPARE(p->GetOneChannlOsdInfo(0), 0);
        QVERIFY(waitFor([&] { return p->titleEdit()->text() == "AB"; }));
        QCOMPARE(p->timePositionBox()->currentIndex(), timeIndex);
        QCOMPARE(p->timeFormatBox()->currentIndex(), formatIndex);
    }

    void applyRefusals_data()
    {
        QTest::addColumn<int>("timeIndex");
        QTest::addColumn<int>("titleIndex");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("refusal");   // empty: written
        const QString row = "The time and title must be in a different horizontal position!";
        const QString bytes = "Maximum support input Two hundred and fifty-five bytes,\none chinese character is two bytes.";
        QTest::addRow("both top") << 0 << 2 << "a" << row;
        QTest::addRow("both bottom") << 3 << 1 << "a" << row;
        QTest::addRow("none and top") << 4 << 0 << "a" << QString();
        QTest::addRow("top and none") << 2 << 4 << "a" << QString();
        QTest::addRow("254 bytes") << 0 << 1 << QString(127, QChar(0x4E2D)) << QString();
        QTest::addRow("255 bytes") << 0 << 1 << QString(127, QChar(0x4E2D)) + "a" << bytes;
    }
    void applyRefusals()
    {
        QFETCH(int, timeIndex);
        QFETCH(int, titleIndex);
        QFETCH(QString, title);
        QFETCH(QString, refusal);
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        p->timePositionBox()->setCurrentIndex(timeIndex);
        p->titlePositionBox()->setCurrentIndex(titleIndex);
        p->titleEdit()->setText(title);
        const int n = writes().size();
        if (refusal.isEmpty()) {
            QVERIFY(applyAndWait(n));
            QVERIFY(writes().last().contains("OsdTitle=\"" + gbkHex(title) + "\""));
            f.closeHint();
        } else {
            p->saveButton()->click();
            QCOMPARE(p->infoLabel()->text(), refusal);
            QTest::qWait(200);
            QCOMPARE(writes().size(), n);
            QCOMPARE(p->titleEdit()->text(), title);
        }
    }

    void formatGoesOutUntranslated()
    {
        FormatTranslator translator;
        QCoreApplication::installTranslator(&translator);
        auto *own = new QSysCnfPreviewSetting(6, f.window());
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(own->timeFormatBox()->itemText(0), QString("JJJJ-MM-TT hh:mm:ss"));
        own->setDevice(m_nvr, 1);
        QTest::qWait(200);
        own->timePositionBox()->setCurrentIndex(0);
        own->titlePositionBox()->setCurrentIndex(1);
        const int n = writes().size();
        own->onbtnSaveClicked();
        QVERIFY(waitFor([&] { return writes().size() > n; }));
        QVERIFY(writes().value(n).contains("Format=\"yyyy-mm-dd hh:mm:ss\""));
        delete own;
        QTest::qWait(300);
        f.closeHint();
    }

    void badAnswers()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        // a refused write fails and keeps the cache
        f.store(d).setAnswerFault(2555, ConfigStore::Fault::Status, false, -1);
        QVERIFY(applyAndWait(writes().size()));
        QCOMPARE(f.hintText(), QString("Config Fail"));
        QVERIFY(p->isFilled(0));
        // an unanswered one fails after the time-out
        f.store(d).setAnswerFault(2555, ConfigStore::Fault::Silent);
        QVERIFY(applyAndWait(writes().size()));
        QCOMPARE(f.hintText(), QString("Config Fail"));
        QCOMPARE(f.window()->writeTracker()->pendingCount(), 0);

        // a malformed or cut answer changes nothing
        const QString title = p->titleEdit()->text();
        const OsdOverlayInfo kept = *p->record(0);
        for (ConfigStore::Fault fault : {ConfigStore::Fault::Malformed, ConfigStore::Fault::Cut}) {
            p->titleEdit()->setText("typed");
            f.store(d).setAnswerFault(2550, fault);
            const int sent = f.count(d, 2550);
            QCOMPARE(p->GetOneChannlOsdInfo(0), 0);
            QVERIFY(f.waitForCommand(d, 2550, sent + 1));
            QTest::qWait(400);
            QCOMPARE(p->titleEdit()->text(), QString("typed"));
            QCOMPARE(QByteArray(p->record(0)->szTitle), QByteArray(kept.szTitle));
        }
        p->titleEdit()->setText(title);
        f.closeHint();
    }

    void cloudRecorder()
    {
        // read with 501, written with 525: no count line, ChanID and Title, no final line break
        const int c = NvrConfigFixture::CloudRecorder;
        f.clearLogs();
        CNVRConfig *w = f.open(m_cloud, 1, 4);
        w->showPage(6);
        QVERIFY(f.waitForCommand(c, 501));
        QCOMPARE(f.sent(c, 501).first().body, QByteArray("<REQUEST_PARAM\r\nChannelId=\"0\"\r\n/>"));
        QSysCnfPreviewSetting *p = page();
        QTest::qWait(300);
        p->displayBox()->setCurrentIndex(1);
        p->overlayBox()->setCurrentIndex(1);
        p->timePositionBox()->setCurrentIndex(1);
        p->titlePositionBox()->setCurrentIndex(2);
        p->timeFormatBox()->setCurrentIndex(2);
        p->weekBox()->setChecked(false);
        p->titleEdit()->setText("Yard");
        f.closeHint();
        p->saveButton()->click();
        QVERIFY(f.waitForCommand(c, 525));
        QCOMPARE(f.sent(c, 525).first().body,
                 QByteArray("\r\n<Overlay\r\nChanID=\"0\"\r\nEnable=\"1\"\r\nTransparency=\"1\"\r\n>\r\n<TimeOverlay\r\n"
                            "PosX=\"0\"\r\nPosY=\"1\"\r\nFormat=\"yy-mm-dd hh:mm:ss\"\r\nWeekDisplayEn=\"0\"\r\n/>\r\n"
                            "<TitleOverlay\r\nPosX=\"1\"\r\nPosY=\"0\"\r\nTitle=\"" + gbkHex("Yard") +
                            "\"\r\n/>\r\n</Overlay>"));
        // the acknowledgement counts only when it names this recorder
        NvrWriteTracker *tracker = w->writeTracker();
        QCOMPARE(tracker->pendingCount(), 1);
        ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>770032</DevId><RESPONSE_PARAM />");
        emit hub->signalDeviceAUXResponse(-1, 525, "<RESPONSE_PARAM /><DevId>770031</DevId>");
        QCOMPARE(tracker->pendingCount(), 1);
        emit hub->signalDeviceAUXResponse(-1, 525, "<DevId>770031</DevId><RESPONSE_PARAM />");
        QCOMPARE(tracker->pendingCount(), 0);
        QCOMPARE(f.hintText(), QString("Config Success"));
        w->hide();
        f.closeHint();
    }

    void acknowledgements()
    {
        QVERIFY(openOn(0));
        QSysCnfPreviewSetting *p = page();
        NvrWriteTracker *tracker = f.window()->writeTracker();
        tracker->setAnswerTimeoutMs(20000);
        f.store(d).setAnswerFault(2555, ConfigStore::Fault::Silent);
        const int n = writes().size();
        p->saveButton()->click();
        QVERIFY(waitFor([&] { return writes().size() > n; }));
        QCOMPARE(tracker->pendingCount(), 1);
        const int handle = int(m_nvr->lLoginHandle);
        ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
        // hidden: nothing
        f.window()->showPage(5);
        emit hub->signalDeviceAUXResponse(handle, 2555, QByteArray());
        QCOMPARE(tracker->pendingCount(), 1);
        QVERIFY(!f.hintShown());
        f.window()->showPage(6);
        // another device, a cloud answer for a LAN recorder, another code: nothing
        emit hub->signalDeviceAUXResponse(handle + 1000, 2555, QByteArray());
        emit hub->signalDeviceAUXResponse(-1, 2555, "<DevId>" + QByteArray(m_nvr->szDevId) + "</DevId>");
        emit hub->signalDeviceAUXResponse(handle, 2550, QByteArray());
        QCOMPARE(tracker->pendingCount(), 1);
        // emitted on another thread, it settles the write on the GUI thread
        std::thread sdk([&] { emit hub->signalDeviceAUXResponse(handle, 2555, QByteArray()); });
        sdk.join();
        QCOMPARE(tracker->pendingCount(), 1);   // queued, not run on the emitting thread
        QVERIFY(waitFor([&] { return tracker->pendingCount() == 0; }));
        QCOMPARE(f.hintText(), QString("Config Success"));
        // a status in the high byte is a failure
        f.store(d).setAnswerFault(2555, ConfigStore::Fault::Silent);
        f.closeHint();
        p->saveButton()->click();
        QVERIFY(waitFor([&] { return tracker->pendingCount() == 1; }));
        emit hub->signalDeviceAUXResponse(handle, int(0xFF000000u | 2555u), QByteArray());
        QCOMPARE(f.hintText(), QString("Config Fail"));
        tracker->setAnswerTimeoutMs(1500);
        f.closeHint();
    }

    void namesFollowTheAcknowledgement()
    {
        // with the names following the titles, the naming service takes the page's name map
        // and applies it when the recorder confirms the write; a refused one applies nothing
        ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
        DevNameManagement *names = DevNameManagement::instance();
        emit hub->signalSetDevNameSynDevOSD(true);
        QVERIFY(names->isOsdSyncEnabled());
        QVERIFY(waitFor([&] { return names->operationCount() == 0; }, 20000));   // the sync's own round
        QVERIFY(openOn(1));
        QSysCnfPreviewSetting *p = page();
        const int handle = int(m_nvr->lLoginHandle);
        p->timePositionBox()->setCurrentIndex(0);
        p->titlePositionBox()->setCurrentIndex(1);
        p->titleEdit()->setText("Gate");
        QVERIFY(applyAndWait(writes().size()));
        QCOMPARE(names->operationCount(), 1);   // waiting, not applied on sending
        emit hub->signalDeviceAUXResponse(handle, int(0xFF000000u | 2555u), QByteArray());
        QCoreApplication::processEvents();
        QCOMPARE(names->operationCount(), 1);   // a refusal applies nothing
        emit hub->signalDeviceAUXResponse(handle, 2555, QByteArray());
        QCoreApplication::processEvents();
        QCOMPARE(names->operationCount(), 0);
        emit hub->signalSetDevNameSynDevOSD(false);
        f.closeHint();
    }
};

QTEST_MAIN(TestPreviewSetting)
#include "tst_preview_setting.moc"
