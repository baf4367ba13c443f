// The media stream page from the dialog against devsim: its rows by capability, the fill
// from 600, Save and Default with the restart cycle read back from devsim, the body byte
// for byte and escaped, the RTP packet size limits, the write's result from its answer,
// unreadable answers, and a page without a capability copy.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_meida_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QtTest>

using remotecfg_test::DialogFixture;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

class TestRemoteCfgMediaStream : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_full = nullptr;    // with the RTP packet size row
    DKV_DEV_INFO *m_plain = nullptr;   // without

    int index(DKV_DEV_INFO *d) const { return d == m_full ? 0 : 1; }

    NW_Meida_Widget *openPage(DKV_DEV_INFO *device)
    {
        f.openDialog(device);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        if (!f.pickPage("MediaStream Setup"))
            return nullptr;
        auto *page = qobject_cast<NW_Meida_Widget *>(f.dialog()->currentPage());
        if (!page || !f.waitForPage(page))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }

    QDomElement stored(int device)
    {
        QDomDocument doc;
        doc.setContent(f.simStore(device).document(CMD_GET_MEDIA_STREAM_CONFIG));
        return doc.documentElement().firstChildElement("StreamAccess");
    }

    // runs the save (Save or Default) and waits until the restart's answer gave the page back
    bool saveAndWaitForTheRestart(NW_Meida_Widget *page, int device, const std::function<void()> &save)
    {
        const int answered = f.answers().size();
        const int sent = f.commandCount(device, CMD_SET_MEDIA_STREAM_CONFIG);
        save();
        return f.waitForCommand(device, CMD_SET_MEDIA_STREAM_CONFIG, sent) &&
               f.waitForAnswer(CMD_RESTART_NETWORK, 15000, answered) &&
               waitFor([&] { return f.dialog()->pageStack()->currentWidget() == page; });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Stream full", "RTP_PACKET_SIZE_ADD"),
                          remotecfg_test::camera("Stream plain", "")},
                         &error),
                 qPrintable(error));
        m_full = f.loginDevice(0);
        m_plain = f.loginDevice(1);
        QVERIFY(m_full && m_plain);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    // ---- fill, Save, result, restart and read back

    void fillSaveAndReadBack()
    {
        NW_Meida_Widget *page = openPage(m_full);
        QVERIFY(page);
        QCOMPARE(page->grid()->rowCount(), 6);
        // devsim's seed: Auth "0" disables the four port controls; RTPOverRTSP "0" selects nothing
        QCOMPARE(page->authBox()->currentIndex(), 0);
        for (QWidget *w : std::initializer_list<QWidget *>{page->videoPortEdit(), page->protocolBox(),
                                                           page->ptzPortEdit(), page->webPortEdit()})
            QVERIFY(!w->isEnabled());
        QVERIFY(page->rtpPacketSizeEdit()->isEnabled());
        QCOMPARE(page->videoPortEdit()->text(), QString("554"));
        QCOMPARE(page->protocolBox()->currentIndex(), -1);
        QCOMPARE(page->ptzPortEdit()->text(), QString("6000"));
        QCOMPARE(page->webPortEdit()->text(), QString("80"));
        QCOMPARE(page->rtpPacketSizeEdit()->text(), QString("1400"));
        // sent back as shown, Auth and RTPOverRTSP "0" included
        QCOMPARE(page->mediaBody(),
                 QByteArray("<MediaStreamConfig>\n<StreamAccess\nAuth=\"0\"\nVideoPort=\"554\"\nRTPOverRTSP=\"0\"\n"
                            "PTZPort=\"6000\"\nWEBPort=\"80\"\nRTPPacketSize=\"1400\"\n/></MediaStreamConfig>"));

        page->authBox()->setCurrentIndex(1);
        QVERIFY(page->videoPortEdit()->isEnabled() && page->protocolBox()->isEnabled());
        page->videoPortEdit()->setText("10554");
        page->protocolBox()->setCurrentIndex(0);
        page->ptzPortEdit()->setText("7000");
        page->webPortEdit()->setText("8080");
        page->rtpPacketSizeEdit()->setText("70000");
        f.simStore(0).setAnswerFault(CMD_RESTART_NETWORK, Fault::Silent);
        page->onSaveBtnClicked();
        // no box at send time: the result is the device's answer
        QVERIFY(f.presenter().boxes.isEmpty());
        QCOMPARE(page->rtpPacketSizeEdit()->text(), QString("65536"));
        QVERIFY(f.waitForCommand(0, CMD_RESTART_NETWORK));
        QCOMPARE(lastBody(0, CMD_SET_MEDIA_STREAM_CONFIG),
                 QByteArray("<MediaStreamConfig>\n<StreamAccess\nAuth=\"1\"\nVideoPort=\"10554\"\nRTPOverRTSP=\"1\"\n"
                            "PTZPort=\"7000\"\nWEBPort=\"8080\"\nRTPPacketSize=\"65536\"\n/></MediaStreamConfig>"));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Successe"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QTest::qWait(200);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        QCOMPARE(f.dialog()->waitPage()->waitText(), QString("Restarting the network, please wait..."));
        f.deliver(m_full, CMD_RESTART_NETWORK, 0, QByteArray());
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);

        const QDomElement s = stored(0);
        QCOMPARE(s.attribute("Auth"), QString("1"));
        QCOMPARE(s.attribute("VideoPort"), QString("10554"));
        QCOMPARE(s.attribute("RTPOverRTSP"), QString("1"));
        QCOMPARE(s.attribute("WEBPort"), QString("8080"));
        QCOMPARE(s.attribute("RTPPacketSize"), QString("65536"));

        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("MediaStream Setup"));
        QVERIFY(f.waitForPage(page));
        QCOMPARE(page->authBox()->currentIndex(), 1);
        QVERIFY(page->ptzPortEdit()->isEnabled());
        QCOMPARE(page->videoPortEdit()->text(), QString("10554"));
        QCOMPARE(page->protocolBox()->currentIndex(), 0);
        QCOMPARE(page->ptzPortEdit()->text(), QString("7000"));
        QCOMPARE(page->rtpPacketSizeEdit()->text(), QString("65536"));
        if (DialogFixture::onRealDisplay())
            f.grab("media_stream_setup.png");
    }

    void rtpPacketSizeIsLimited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("100") << "100" << "576";
        QTest::newRow("empty") << "" << "576";
        QTest::newRow("576") << "576" << "576";
        QTest::newRow("8192") << "8192" << "8192";
        QTest::newRow("65536") << "65536" << "65536";
        QTest::newRow("70000") << "70000" << "65536";
        QTest::newRow("beyond 32 bits") << "99999999999" << "65536";
    }
    void rtpPacketSizeIsLimited()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        auto *page = f.dialog() ? qobject_cast<NW_Meida_Widget *>(f.dialog()->currentPage()) : nullptr;
        if (!page || !page->rtpPacketSizeEdit())
            page = openPage(m_full);
        QVERIFY(page);
        page->rtpPacketSizeEdit()->setText(typed);
        QVERIFY(saveAndWaitForTheRestart(page, 0, [page] { page->saveConfig(); }));
        QCOMPARE(page->rtpPacketSizeEdit()->text(), sent);
        QVERIFY(lastBody(0, CMD_SET_MEDIA_STREAM_CONFIG).endsWith("\nRTPPacketSize=\"" + sent.toLatin1() +
                                                                "\"\n/></MediaStreamConfig>"));
        QCOMPARE(stored(0).attribute("RTPPacketSize"), sent);
    }

    void defaultSavesAtOnce_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("with the RTP row")
            << 0 << QByteArray("<MediaStreamConfig>\n<StreamAccess\nAuth=\"1\"\nVideoPort=\"554\"\nRTPOverRTSP=\"1\"\n"
                               "PTZPort=\"8091\"\nWEBPort=\"80\"\nRTPPacketSize=\"8192\"\n/></MediaStreamConfig>");
        QTest::newRow("without")
            << 1 << QByteArray("<MediaStreamConfig>\n<StreamAccess\nAuth=\"1\"\nVideoPort=\"554\"\nRTPOverRTSP=\"1\"\n"
                               "PTZPort=\"8091\"\nWEBPort=\"80\"\n/></MediaStreamConfig>");
    }
    void defaultSavesAtOnce()
    {
        QFETCH(int, device);
        QFETCH(QByteArray, body);
        NW_Meida_Widget *page = openPage(device == 0 ? m_full : m_plain);
        QVERIFY(page);
        QCOMPARE(page->rtpPacketSizeEdit() != nullptr, device == 0);
        QCOMPARE(page->grid()->rowCount(), device == 0 ? 6 : 5);
        page->webPortEdit()->setText("9999");
        QVERIFY(saveAndWaitForTheRestart(page, device, [page] { page->onDefaultParameterBtnClicked(); }));
        QCOMPARE(lastBody(device, CMD_SET_MEDIA_STREAM_CONFIG), body);
        QCOMPARE(page->authBox()->currentIndex(), 1);
        QVERIFY(page->videoPortEdit()->isEnabled());
        QCOMPARE(page->protocolBox()->currentIndex(), 0);
        QCOMPARE(page->webPortEdit()->text(), QString("80"));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QCOMPARE(stored(device).attribute("PTZPort"), QString("8091"));
    }

    // the ports come from the device and go out escaped, an emptied one empty
    void portsAreSentEscapedOrEmpty()
    {
        f.simStore(1).setAnswerFault(CMD_GET_MEDIA_STREAM_CONFIG, Fault::Body, false, 0,
                                     "<MediaStreamConfig><StreamAccess Auth=\"1\" VideoPort=\"5&quot;5&lt;4&amp;\" "
                                     "RTPOverRTSP=\"1\" PTZPort=\"6000\" WEBPort=\"80\" /></MediaStreamConfig>");
        NW_Meida_Widget *page = openPage(m_plain);
        QVERIFY(page);
        QCOMPARE(page->videoPortEdit()->text(), QString("5\"5<4&"));
        QCOMPARE(page->protocolBox()->currentIndex(), 0);
        page->webPortEdit()->clear();
        QVERIFY(saveAndWaitForTheRestart(page, 1, [page] { page->onSaveBtnClicked(); }));
        QCOMPARE(lastBody(1, CMD_SET_MEDIA_STREAM_CONFIG),
                 QByteArray("<MediaStreamConfig>\n<StreamAccess\nAuth=\"1\"\nVideoPort=\"5&quot;5&lt;4&amp;\"\n"
                            "RTPOverRTSP=\"1\"\nPTZPort=\"6000\"\nWEBPort=\"\"\n/></MediaStreamConfig>"));
        QCOMPARE(stored(1).attribute("VideoPort"), QString("5\"5<4&"));
        QVERIFY(stored(1).hasAttribute("WEBPort"));
        QVERIFY(stored(1).attribute("WEBPort").isEmpty());
    }

    // ---- the write's failures

    void failedWriteShowsTheFailureAndRestartsNothing_data()
    {
        QTest::addColumn<int>("fault");   // -1: the send itself refused
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("not answered") << int(Fault::Silent);
        QTest::newRow("send refused") << -1;
    }
    void failedWriteShowsTheFailureAndRestartsNothing()
    {
        QFETCH(int, fault);
        NW_Meida_Widget *page = openPage(m_plain);
        QVERIFY(page);
        page->webPortEdit()->setText("8080");
        const bool silent = fault == int(Fault::Silent);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");   // the wait ends 2.5 s after the send
        bool boxed = false;
        if (fault < 0) {
            // a record whose login the SDK does not know: the send fails, the box shows at once
            DKV_DEV_INFO gone;
            gone.eDevKind = m_plain->eDevKind;
            gone.lLoginHandle = m_plain->lLoginHandle + 1000;
            page->device = &gone;
            page->onSaveBtnClicked();
            page->device = m_plain;
            boxed = !f.presenter().boxes.isEmpty();
        } else {
            f.simStore(1).setAnswerFault(CMD_SET_MEDIA_STREAM_CONFIG, Fault(fault), false, -1);
            page->onSaveBtnClicked();
            QVERIFY(f.presenter().boxes.isEmpty());
            boxed = waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 8000);
        }
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(1, CMD_SET_MEDIA_STREAM_CONFIG), fault < 0 ? 0 : 1);
        QCOMPARE(f.commandCount(1, CMD_RESTART_NETWORK), 0);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(page->webPortEdit()->text(), QString("8080"));
        QCOMPARE(page->pendingWriteCount(), 0);
    }

    // ---- unreadable answers

    void unreadableAnswersKeepTheShownValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("notice");
        QTest::newRow("malformed") << int(Fault::Malformed) << QByteArray() << true;
        QTest::newRow("cut") << int(Fault::Cut) << QByteArray() << true;
        QTest::newRow("no StreamAccess")
            << int(Fault::Body) << QByteArray("<MediaStreamConfig><StreamInfo Auth=\"1\" VideoPort=\"1\" /></MediaStreamConfig>")
            << false;
        QTest::newRow("another root") << int(Fault::Body) << QByteArray("<StreamAccess Auth=\"1\" VideoPort=\"1\" />") << true;
    }
    void unreadableAnswersKeepTheShownValues()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(bool, notice);
        NW_Meida_Widget *page = openPage(m_full);
        QVERIFY(page);
        QVERIFY(f.pickPage("Time Setup"));
        QVERIFY(f.waitForPage(PAGE_TIME_SETUP));
        f.presenter().boxes.clear();
        f.simStore(0).setAnswerFault(CMD_GET_MEDIA_STREAM_CONFIG, Fault(fault), false, 0, body);
        QVERIFY(f.pickPage("MediaStream Setup"));
        QVERIFY(f.waitForAnswer(CMD_GET_MEDIA_STREAM_CONFIG));
        QTest::qWait(100);
        QCOMPARE(page->authBox()->currentIndex(), 0);
        QCOMPARE(page->videoPortEdit()->text(), QString("554"));
        QCOMPARE(page->rtpPacketSizeEdit()->text(), QString("1400"));
        QCOMPARE(RemoteCfgStore::instance()->StreamAccess.VideoPort, std::string("554"));
        if (notice) {
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
            QCOMPARE(f.dialog()->pageStack()->currentWidget(), f.dialog()->waitPage());
        } else {
            QVERIFY(f.presenter().boxes.isEmpty());
            QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        }
    }

    // ---- without a capability copy: built without the optional row

    void withoutCapabilityBuildsWithoutTheRtpRow()
    {
        NW_Meida_Widget page(m_full, nullptr);
        QCOMPARE(page.setCapability(nullptr), -1);
        QVERIFY(page.mediaBody().isEmpty());
        RemoteCfgStore::instance()->StreamAccess.VideoPort = "1554";
        RemoteCfgStore::instance()->StreamAccess.Auth = "1";
        page.onRefreshUI();
        QVERIFY(page.isBuilt());
        QVERIFY(!page.rtpPacketSizeEdit());
        QCOMPARE(page.grid()->rowCount(), 5);
        QCOMPARE(page.videoPortEdit()->text(), QString("1554"));
        QVERIFY(page.videoPortEdit()->isEnabled());
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgMediaStream)
#include "tst_remotecfg_media_stream.moc"
