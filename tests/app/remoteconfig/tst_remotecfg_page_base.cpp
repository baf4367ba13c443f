// The page base: a fresh page, button sizes, the waiting page, and the result of a write
// settled by the device's answer (handed over as the dialog's router will), by the
// time-out, or at once when the SDK refuses the write.

#include "devkora_recorder.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_widget.h"
#include "remotecfg_fixture.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QDomDocument>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using vantora::test::waitFor;

namespace {

struct Box {
    QString title, text;
};

class RecordingPresenter : public RemoteCfgMessagePresenter {
public:
    QList<Box> boxes;
    void information(QWidget *, const QString &title, const QString &text) override { boxes << Box{title, text}; }
};

// A page that writes what the test gives it; its success texts are those of the video
// capture page, or none (the privacy mask page shows nothing on success).
class TestPage : public RemoteCfg_Widget {
public:
    TestPage(DKV_DEV_INFO *d, QString successText = "Configuration success")
        : RemoteCfg_Widget(d, nullptr), m_successText(std::move(successText)) {}
    int save(int code, const QByteArray &body) { return sendWrite(code, body); }
    QList<QPair<int, bool>> finished;

protected:
    QString writeSuccessTitle() const override { return "Success"; }
    QString writeSuccessText() const override { return m_successText; }
    void writeFinished(int code, bool ok) override { finished << qMakePair(code, ok); }

private:
    QString m_successText;
};

class DefaultPage : public RemoteCfg_Widget {
public:
    using RemoteCfg_Widget::RemoteCfg_Widget;
    int save(int code, const QByteArray &body) { return sendWrite(code, body); }
};

} // namespace

class TestRemoteCfgPageBase : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    RecordingPresenter m_presenter;
    int64_t m_camera = 0;

    ConfigStore &simStore() { return m_sim.device(0)->store(); }

    // the router's part: the answer of the device reaches the page on the GUI thread
    bool routeAnswer(RemoteCfg_Widget *page, int code)
    {
        if (!waitFor([&] { return !rec.answersFor(m_camera, code).isEmpty(); }))
            return false;
        const int word = rec.answersFor(m_camera, code).first().value;
        return page->deliverAnswer(DVK_ANSWER_CODE(word), DVK_ANSWER_STATUS(word));
    }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "400");
        QString error;
        QVERIFY2(m_sim.start(cameraAndRecorder(), &error), qPrintable(error));
        m_camera = loginTo(m_sim, 0);
        QVERIFY(m_camera > 0);
        RemoteCfgMessagePresenter::set(&m_presenter);
    }

    void cleanupTestCase()
    {
        RemoteCfgMessagePresenter::set(nullptr);
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }

    void init()
    {
        rec.clear();
        m_presenter.boxes.clear();
        simStore().clearAnswerFaults();
        simStore().clearCommandLog();
    }

    void freshPage()
    {
        auto device = makeDevice(0, 5);
        RemoteCfg_Widget page(device.get(), nullptr);
        QCOMPARE(page.channel, -1);
        QVERIFY(page.title.isEmpty());
        QCOMPARE(page.device, device.get());
        page.setChannel(3);
        QCOMPARE(page.channel, 3);
        auto other = makeDevice(1, 6);
        page.requestConfig(other.get());
        QCOMPARE(page.device, other.get());
        int anything = 0;
        QCOMPARE(page.setCapability(nullptr), 0);
        QCOMPARE(page.setCapability(reinterpret_cast<const TDevCapabilityInfo *>(&anything)), 0);
        QCOMPARE(page.pendingWriteCount(), 0);
    }

    void buttonSizes()
    {
        RemoteCfg_Widget page(nullptr, nullptr);
        page.adjustButtonSize(nullptr);   // ignored
        QCOMPARE(RemoteCfg_Widget::buttonSizeForScreenWidth(2559), QSize(75, 23));
        QCOMPARE(RemoteCfg_Widget::buttonSizeForScreenWidth(2560), QSize(120, 30));
        // the offscreen screen is narrow: the small fixed size
        QPushButton button(&page);
        page.adjustButtonSize(&button);
        QCOMPARE(button.minimumSize(), QSize(75, 23));
        QCOMPARE(button.maximumSize(), QSize(75, 23));
    }

    void waitingPage()
    {
        QWidget parent;
        ZEL_Wait_Widge wait(nullptr, &parent);
        QCOMPARE(wait.parentWidget(), &parent);
        QCOMPARE(wait.waitText(), QString("Get System Config Information..."));
        auto *layout = qobject_cast<QVBoxLayout *>(wait.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(25, 25, 25, 0));
        QCOMPARE(layout->count(), 1);
        QVERIFY(layout->alignment() & Qt::AlignTop);
        wait.setWaitText("Restarting the network, please wait...");
        QCOMPARE(wait.findChild<QLabel *>()->text(), QString("Restarting the network, please wait..."));
    }

    void acceptedWriteShowsSuccess()
    {
        auto device = makeDevice(0, m_camera);
        DefaultPage page(device.get(), nullptr);
        QCOMPARE(page.save(526, "<JpegConfig\nQuality=\"60\"\n/>"), 0);
        QCOMPARE(page.pendingWriteCount(), 1);
        QVERIFY(m_presenter.boxes.isEmpty());   // nothing until the answer
        QVERIFY(page.deliverAnswer(527, 0) == false);   // another code settles nothing
        QVERIFY(routeAnswer(&page, 526));
        QCOMPARE(m_presenter.boxes.size(), 1);
        QCOMPARE(m_presenter.boxes[0].title, QString("Successe"));
        QCOMPARE(m_presenter.boxes[0].text, QString("Configuration successe"));
        QCOMPARE(page.pendingWriteCount(), 0);
        QVERIFY(!page.deliverAnswer(526, 0));   // already settled
        QCOMPARE(m_presenter.boxes.size(), 1);
    }

    // a status the device answered, whatever the send call returned, is a failure
    void refusedWriteShowsFailure()
    {
        simStore().setAnswerFault(526, ConfigStore::Fault::Status, false, -5);
        const QByteArray before = simStore().document(500);
        auto device = makeDevice(0, m_camera);
        TestPage page(device.get());
        QCOMPARE(page.save(526, "<JpegConfig\nQuality=\"61\"\n/>"), 0);
        QVERIFY(routeAnswer(&page, 526));
        QCOMPARE(m_presenter.boxes.size(), 1);
        QCOMPARE(m_presenter.boxes[0].title, QString("Error"));
        QCOMPARE(m_presenter.boxes[0].text, QString("Configuration failure"));
        QCOMPARE(page.finished, (QList<QPair<int, bool>>{{526, false}}));
        QCOMPARE(simStore().document(500), before);
    }

    void successWithoutBox()
    {
        auto device = makeDevice(0, m_camera);
        TestPage page(device.get(), QString());
        QCOMPARE(page.save(529, "<Mask>\n<MainStream\nArea1PosX=\"0\"/>\n</Mask>"), 0);
        QVERIFY(routeAnswer(&page, 529));
        QVERIFY(m_presenter.boxes.isEmpty());
        QCOMPARE(page.finished, (QList<QPair<int, bool>>{{529, true}}));
    }

    // no answer by the SDK's time-out plus the margin: a failure, not a success
    void unansweredWriteFailsAfterTheTimeOut()
    {
        simStore().setAnswerFault(525, ConfigStore::Fault::Silent);
        auto device = makeDevice(0, m_camera);
        TestPage page(device.get());
        QCOMPARE(RemoteCfg_Widget::writeAnswerTimeoutMs(device.get()), 400 + 2000);
        QElapsedTimer t;
        t.start();
        QCOMPARE(page.save(525, "<Overlay\nEnable=\"1\"\n>\n</Overlay>"), 0);
        QTest::qWait(1500);
        QVERIFY(m_presenter.boxes.isEmpty());
        QVERIFY(waitFor([&] { return !m_presenter.boxes.isEmpty(); }, 3000));
        QVERIFY2(t.elapsed() >= 2400 - 50, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_presenter.boxes[0].text, QString("Configuration failure"));
        QCOMPARE(page.pendingWriteCount(), 0);
        // the SDK's own time-out answer that comes later settles nothing
        QVERIFY(!page.deliverAnswer(525, -119));
        QCOMPARE(m_presenter.boxes.size(), 1);
    }

    void refusedSendFailsAtOnce()
    {
        auto gone = makeDevice(0, 987654);   // no such login
        TestPage page(gone.get());
        QVERIFY(page.save(526, "<JpegConfig\nQuality=\"62\"\n/>") < 0);
        QCOMPARE(m_presenter.boxes.size(), 1);
        QCOMPARE(m_presenter.boxes[0].text, QString("Configuration failure"));
        QCOMPARE(page.pendingWriteCount(), 0);
        QCOMPARE(page.finished, (QList<QPair<int, bool>>{{526, false}}));
        TestPage none(nullptr);
        QCOMPARE(none.save(526, "x"), -1);
        QCOMPARE(m_presenter.boxes.size(), 2);
        QTest::qWait(100);
        QCOMPARE(simStore().commandLog().size(), 0);
    }

    void answerTimeOutFollowsTheDeviceKind()
    {
        DVK_SetOption("http/timeout_ms", "1234");
        auto cloud = makeDevice(2, 0, "778899");
        auto lan = makeDevice(1, 1);
        QCOMPARE(RemoteCfg_Widget::writeAnswerTimeoutMs(cloud.get()), 1234 + 2000);
        QCOMPARE(RemoteCfg_Widget::writeAnswerTimeoutMs(lan.get()), 400 + 2000);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgPageBase)
#include "tst_remotecfg_page_base.moc"
