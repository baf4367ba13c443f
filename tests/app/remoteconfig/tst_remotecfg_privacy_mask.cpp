// The privacy mask page in the dialog against devsim, with both preview families on a
// real X server: the stored masks drawn over the live main stream, rectangles drawn with
// the mouse and saved to devsim main and sub stream alike, Clear, Save without video or
// without a rectangle, refused writes, a video too small to draw on, the hover hint, the
// return from full screen, the repaint timer, leaving and coming back, and the page as
// drawn. The draw step's bounds and the write body as tables.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "media/md_privacy_hide_widget.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "vantora_event.h"

#include <QDomDocument>
#include <QPushButton>
#include <QStackedWidget>

#include <climits>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

const QByteArray kKeys = "video_mask,audio_support,picture_capture";
constexpr int kVideoW = 640, kVideoH = 360;

const char *const kNames[16] = {"Area1PosX", "Area1PosY", "Area1Width", "Area1Height", "Area2PosX", "Area2PosY",
                                "Area2Width", "Area2Height", "Area3PosX", "Area3PosY", "Area3Width", "Area3Height",
                                "Area4PosX", "Area4PosY", "Area4Width", "Area4Height"};

// devsim's stored masks of one stream ("MainStream" or "SubStream")
QList<int> simMasks(ConfigStore &store, const char *stream)
{
    QDomDocument doc;
    doc.setContent(store.document(CMD_MEDIA_CONFIG_BASE, -1));
    const QDomElement e = doc.documentElement().elementsByTagName("Mask").item(0).firstChildElement(stream);
    QList<int> v;
    for (const char *n : kNames)
        v << e.attribute(n, "-1").toInt();
    return v;
}

QByteArray maskSet(const QList<int> &v)
{
    QStringList cells;
    for (int x : v)
        cells << QString::number(x);
    return privacy_mask::maskBody(cells);
}

QList<int> zeros()
{
    QList<int> v;
    for (int i = 0; i < 16; ++i)
        v << 0;
    return v;
}

QSize viewSize(MD_PrivacyHide_Widget *page)
{
    if (auto *gl = dynamic_cast<ZEL_VideoView_RmCfg *>(page->previewView()))
        return gl->previewViewSize();
    return dynamic_cast<ZEL_VideoView_RmCfg_D3D *>(page->previewView())->previewViewSize();
}
QSize videoSize(MD_PrivacyHide_Widget *page)
{
    if (auto *gl = dynamic_cast<ZEL_VideoView_RmCfg *>(page->previewView()))
        return gl->previewVideoSize();
    return dynamic_cast<ZEL_VideoView_RmCfg_D3D *>(page->previewView())->previewVideoSize();
}

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

int completeMasks(OverlayEditor *e)
{
    int n = 0;
    for (const MaskRect &r : e->m_maskRects)
        n += r.state == 3;
    return n;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject *target) { target->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class TestRemoteCfgPrivacyMask : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;
    DKV_DEV_INFO *m_small = nullptr;

    void families()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("d3d") << 1;
    }

    // The page opened on the camera, its preview drawing the stored masks.
    MD_PrivacyHide_Widget *openPage(DKV_DEV_INFO *device = nullptr, bool waitDrawn = true)
    {
        RemoteConfigSetting *d = f.openDialog(device ? device : m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS)) {
            qWarning("the dialog's first page did not come");
            return nullptr;
        }
        auto *page = qobject_cast<MD_PrivacyHide_Widget *>(d->registeredPage(PAGE_PRIVACY_MASK));
        if (!page || !f.pickPage("Privacy Mask") || !f.waitForPage(page)) {
            qWarning("the privacy mask page did not come");
            return nullptr;
        }
        // The page gives up drawing after ten attempts 100 ms apart without a picture. A loaded
        // machine may start the preview later than that: the masks are then read again, as on
        // the way back from full screen, which starts the attempts over.
        auto gaveUp = [&] {
            return !page->isRetryPending() && page->drawAttempts() >= MD_PrivacyHide_Widget::kMaxDrawAttempts;
        };
        auto drawn = [&] { return page->maskEditor() && page->maskEditor()->m_maskEditMode == 1; };
        for (int round = 0; waitDrawn && round < 3; ++round) {
            if (!waitFor([&] { return drawn() || gaveUp(); }, 20000) || drawn() || !gaveUp())
                break;
            const int reads = f.commandCount(0, CMD_MEDIA_CONFIG_BASE);
            waitFor([&] { return videoSize(page).width() >= 100; }, 20000);
            QCoreApplication::postEvent(page, new VantoraEvent(EVT_PREVIEW_PRESS, 0, 0));
            f.waitForCommand(0, CMD_MEDIA_CONFIG_BASE, reads);
            waitFor([&] { return drawn() || !gaveUp(); }, 15000);   // the answer's refresh
        }
        if (waitDrawn && !drawn()) {
            qWarning("the masks were not drawn: video %dx%d, %d draw attempts", videoSize(page).width(),
                     videoSize(page).height(), page->drawAttempts());
            return nullptr;
        }
        f.presenter().boxes.clear();
        return page;
    }

    // the next answer 500 after `since` has been drawn
    bool redrawn(MD_PrivacyHide_Widget *page, int since)
    {
        return f.waitForAnswer(CMD_MEDIA_CONFIG_BASE, 15000, since)
               && waitFor([&] { return !page->isRetryPending() && page->maskEditor()->m_maskEditMode == 1; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        DeviceConfig small = remotecfg_test::camera("Small", kKeys);
        small.main = {96, 64, 25, 100000};
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Mask camera", kKeys), small}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        m_small = f.loginDevice(1);
        QVERIFY(m_camera && m_small);
    }
    void cleanupTestCase()
    {
        renderMode = 0;
        f.stop();
    }
    void init()
    {
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).restore();
        f.simStore(0).clearCommandLog();
    }

    void drawStep_data()
    {
        QTest::addColumn<QList<int>>("areas");
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QByteArray>("text");
        const QSize v(400, 200), w(200, 100);
        const QList<int> none = zeros();
        auto areas = [&](QList<int> first) {
            QList<int> a = none;
            for (int i = 0; i < first.size(); ++i)
                a[i] = first[i];
            return a;
        };
        QTest::newRow("right edge on the view's edge") << areas({360, 10, 40, 20}) << v << w << QByteArray("360,10,40,20;");
        QTest::newRow("right edge inside") << areas({358, 10, 40, 20}) << v << w << QByteArray("358,10,40,20;");
        QTest::newRow("left and top edge 0") << areas({0, 0, 40, 200}) << v << w << QByteArray("0,0,40,200;");
        QTest::newRow("beyond the view, area 2 still drawn")
            << areas({362, 10, 40, 20, 20, 30, 40, 50}) << v << w << QByteArray("20,30,40,50;");
        QTest::newRow("below the view, areas 3 and 4 still drawn")
            << areas({0, 0, 0, 0, 10, 190, 20, 20, 1, 2, 30, 30, 100, 100, 50, 50}) << v << w
            << QByteArray("1,2,30,30;100,100,50,50;");
        QTest::newRow("negative position") << areas({-2, 10, 40, 20}) << v << w << QByteArray();
        QTest::newRow("values beyond an int when scaled")
            << areas({INT_MAX, 10, INT_MAX, 20, 10, 10, 20, 20}) << QSize(100, 100) << QSize(1000, 1000)
            << QByteArray("10,10,20,20;");
        QTest::newRow("no areas") << none << v << w << QByteArray();
        QTest::newRow("four areas") << QList<int>{16, 16, 64, 48, 120, 24, 40, 40, 200, 100, 32, 32, 300, 180, 24, 20}
                                    << QSize(640, 360) << QSize(500, 280)
                                    << QByteArray("16,16,64,48;120,24,40,40;200,100,32,32;300,180,24,20;");
    }
    void drawStep()
    {
        QFETCH(QList<int>, areas);
        QFETCH(QSize, video);
        QFETCH(QSize, view);
        QFETCH(QByteArray, text);
        int count = -1;
        QCOMPARE(privacy_mask::rectText(privacy_mask::drawableCells(areas, video, view), &count), text);
        QCOMPARE(count, text.count(';'));
    }

    void writeBody()
    {
        // the sub stream repeats the main areas; a piece longer than 7 characters is cut
        const QStringList cells = privacy_mask::cellsOfRectText("12345678,2,30,40;5,6,70,80;");
        QCOMPARE(cells.mid(0, 9), (QStringList{"1234567", "2", "30", "40", "5", "6", "70", "80", ""}));
        const QByteArray body = privacy_mask::maskBody(cells);
        QByteArray attrs;
        const QStringList values = {"1234567", "2", "30", "40", "5", "6", "70", "80", "0", "0", "0", "0",
                                    "0", "0", "0", "0"};
        for (int i = 0; i < 16; ++i)
            attrs += QByteArray("\n") + kNames[i] + "=\"" + values[i].toLatin1() + "\"";
        QCOMPARE(body, "<Mask>\n<MainStream" + attrs + "/>\n<SubStream" + attrs + "/>\n</Mask>");
    }

    void storedMasksDrawnSavedAndCleared_data() { families(); }
    void storedMasksDrawnSavedAndCleared()
    {
        QFETCH(int, mode);
        renderMode = mode;
        // the sub stream differs on the device: Save replaces it with the main areas
        QVERIFY(RemoteCfgSender::instance()->setConfig(m_camera, CMD_SET_PRIVACY_MASK,
                                                       "<Mask>\n<SubStream Area1PosX=\"1\" Area1PosY=\"1\" "
                                                       "Area1Width=\"20\" Area1Height=\"20\"/>\n</Mask>", -1) >= 0);
        QVERIFY(waitFor([&] { return simMasks(f.simStore(0), "SubStream")[0] == 1; }, 15000));
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        QVERIFY(page->isPreviewing());
        OverlayEditor *editor = page->maskEditor();
        QCOMPARE(videoSize(page), QSize(kVideoW, kVideoH));
        const QSize view = viewSize(page);
        QVERIFY(view.width() > 100 && view.height() > 100);
        // devsim's four stored masks, in view pixels
        QCOMPARE(completeMasks(editor), 4);
        const QList<int> seed = simMasks(f.simStore(0), "MainStream");
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(editor->m_maskRects[k].x1, int(qint64(seed[4 * k]) * view.width() / kVideoW));
            QCOMPARE(editor->m_maskRects[k].y1, int(qint64(seed[4 * k + 1]) * view.height() / kVideoH));
        }

        // Clear writes 32 zeros and the next draw shows none
        int since = f.answers().size();
        QTest::mouseClick(page->clearButton(), Qt::LeftButton);
        QVERIFY(redrawn(page, since));
        QCOMPARE(simMasks(f.simStore(0), "MainStream"), zeros());
        QCOMPARE(simMasks(f.simStore(0), "SubStream"), zeros());
        QTRY_COMPARE(completeMasks(editor), 0);

        // four rectangles drawn with the mouse; a fifth cannot be
        QWidget *w = page->previewView();
        const QList<QRect> drawn = {QRect(20, 20, 60, 40), QRect(120, 30, 50, 50), QRect(30, 120, 80, 30),
                                    QRect(200, 100, 40, 40), QRect(10, 200, 40, 40)};
        for (const QRect &r : drawn)
            drag(w, r.topLeft(), r.bottomRight() + QPoint(1, 1));
        QCOMPARE(completeMasks(editor), 4);
        QCOMPARE(editor->m_maskRects[3].x1, 200);

        since = f.answers().size();
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(redrawn(page, since));
        QList<int> expected;
        for (const QRect &r : drawn.mid(0, 4))
            expected << int(qint64(kVideoW) * r.x() / view.width()) << int(qint64(kVideoH) * r.y() / view.height())
                     << int(qint64(r.width()) * kVideoW / view.width())
                     << int(qint64(r.height()) * kVideoH / view.height());
        QCOMPARE(simMasks(f.simStore(0), "MainStream"), expected);
        QCOMPARE(simMasks(f.simStore(0), "SubStream"), expected);
        QVERIFY(f.presenter().boxes.isEmpty());   // success shows no box
        QTRY_COMPARE(completeMasks(editor), 4);

        // drawn again at the next open, where they were drawn
        page = openPage();
        QVERIFY(page);
        editor = page->maskEditor();
        QCOMPARE(completeMasks(editor), 4);
        for (int k = 0; k < 4; ++k) {
            QVERIFY2(qAbs(editor->m_maskRects[k].x1 - drawn[k].x()) <= 2, qPrintable(QString::number(k)));
            QVERIFY2(qAbs(editor->m_maskRects[k].y2 - drawn[k].bottom()) <= 3, qPrintable(QString::number(k)));
        }
    }

    void saveNeedsVideoAndARectangle()
    {
        renderMode = 0;
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        const QList<int> before = simMasks(f.simStore(0), "MainStream");
        // the preview runs, no rectangle: nothing is sent, nothing shown
        page->maskEditor()->clearMaskRects();
        page->onSaveBtnClicked();
        // no stream: the message, and the device's masks stay
        page->stopPreview();
        QVERIFY(!page->isPreviewing());
        page->onSaveBtnClicked();
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_PRIVACY_MASK), 0);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text,
                 QString("The privacy masks can be saved only while the preview shows video"));
        QCOMPARE(simMasks(f.simStore(0), "MainStream"), before);
    }

    void refusedWritesShowFailure_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("save") << false;
        QTest::newRow("clear") << true;
    }
    void refusedWritesShowFailure()
    {
        QFETCH(bool, clear);
        renderMode = 0;
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        const QList<int> before = simMasks(f.simStore(0), "MainStream");
        f.simStore(0).setAnswerFault(CMD_SET_PRIVACY_MASK, Fault::Status, false, -1);
        const int reads = f.commandCount(0, CMD_MEDIA_CONFIG_BASE);
        if (clear)
            page->onClearBtnClicked();
        else
            page->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(200);
        QCOMPARE(f.commandCount(0, CMD_MEDIA_CONFIG_BASE), reads);   // nothing read again
        QCOMPARE(completeMasks(page->maskEditor()), 4);               // the drawn rectangles stay
        QCOMPARE(simMasks(f.simStore(0), "MainStream"), before);
    }

    void smallVideoGetsTenAttempts()
    {
        renderMode = 0;
        MD_PrivacyHide_Widget *page = openPage(m_small, false);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return videoSize(page) == QSize(96, 64); }, 20000));
        QVERIFY(waitFor([&] { return page->drawAttempts() >= 10 && !page->isRetryPending(); }, 15000));
        QTest::qWait(300);
        QCOMPARE(page->drawAttempts(), 10);
        QCOMPARE(page->maskEditor()->m_maskEditMode, 0);
        QCOMPARE(completeMasks(page->maskEditor()), 0);
    }

    void hintAndReturnFromFullScreen()
    {
        renderMode = 0;
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QCoreApplication::sendEvent(page->previewView(), &enter);
        QTRY_VERIFY(page->hintText().startsWith("Left-click and drag to draw the occlusion area, (up to 4 areas) \n"));
        QCoreApplication::sendEvent(page->previewView(), &leave);
        QTRY_VERIFY(page->hintText().isEmpty());
        // back from full screen (1017): the masks are read again
        const int reads = f.commandCount(0, CMD_MEDIA_CONFIG_BASE);
        QCoreApplication::postEvent(page, new VantoraEvent(EVT_PREVIEW_PRESS, 0, 0));
        QVERIFY(f.waitForCommand(0, CMD_MEDIA_CONFIG_BASE, reads));
    }

    void repaintTimerOnlyWithOpenGL_data() { families(); }
    void repaintTimerOnlyWithOpenGL()
    {
        QFETCH(int, mode);
        renderMode = mode;
        // a page previewing a device that sends no picture: only the page's timer repaints
        MD_PrivacyHide_Widget page(m_camera, nullptr);
        page.resize(640, 480);
        TDevCapabilityInfo cap;
        page.setCapability(&cap);
        page.requestConfig(m_camera);
        page.onRefreshUI(TMediaConfigInfo());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.device = f.addRecord(0, kKeys);
        page.startPreview();
        QVERIFY(page.isPreviewing());
        QTest::qWait(200);
        PaintCounter paints(page.previewView());
        if (mode == 0) {
            // ten repaints come from the timer alone; a loaded machine runs it late
            waitFor([&] { return paints.count >= 10; }, 15000);
            QVERIFY2(paints.count >= 10, qPrintable(QString::number(paints.count)));
        } else {
            QTest::qWait(800);
            QVERIFY2(paints.count <= 2, qPrintable(QString::number(paints.count)));
        }
        page.stopPreview();
        QTest::qWait(100);
        paints.count = 0;
        QTest::qWait(500);
        QVERIFY2(paints.count <= 2, qPrintable(QString::number(paints.count)));
    }

    void leavingStopsAndComingBackDraws()
    {
        renderMode = 0;
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        RemoteConfigSetting *d = f.dialog();
        QVERIFY(f.pickPage("Network Status"));
        QVERIFY(!page->isPreviewing());
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        const int since = f.answers().size();
        QVERIFY(f.pickPage("Privacy Mask"));
        QVERIFY(f.waitForPage(page));
        QVERIFY(redrawn(page, since));
        QVERIFY(page->isPreviewing());
        QTRY_COMPARE(completeMasks(page->maskEditor()), 4);
        // a new capability record stops the preview
        TDevCapabilityInfo cap;
        QCOMPARE(page->setCapability(&cap), 0);
        QVERIFY(!page->isPreviewing());
        QCOMPARE(page->setCapability(nullptr), -1);
        Q_UNUSED(d)
    }

    void pageAsDrawn()
    {
        renderMode = 0;
        QList<int> two = zeros();
        const QList<int> first = {40, 40, 160, 100, 360, 180, 200, 120};
        for (int i = 0; i < first.size(); ++i)
            two[i] = first[i];
        QVERIFY(RemoteCfgSender::instance()->setConfig(m_camera, CMD_SET_PRIVACY_MASK, maskSet(two).constData(), -1) >= 0);
        QVERIFY(waitFor([&] { return simMasks(f.simStore(0), "MainStream") == two; }, 15000));
        MD_PrivacyHide_Widget *page = openPage();
        QVERIFY(page);
        QCOMPARE(completeMasks(page->maskEditor()), 2);
        QTest::qWait(500);
        const QImage shot = f.grab("privacy_mask_page.png");
        QWidget *view = page->previewView();
        const QRect area(view->mapTo(f.dialog(), QPoint(0, 0)), view->size());
        const MaskRect &r = page->maskEditor()->m_maskRects[0];
        // the mask's outline in green, devsim's moving picture around it
        int green = 0, lit = 0;
        for (int x = r.x1 + 5; x < r.x2 - 5; ++x) {
            const QColor c = shot.pixelColor(area.x() + x, area.y() + r.y1);
            green += c.green() > 150 && c.red() < 100 && c.blue() < 100;
        }
        for (int y = 0; y < area.height(); y += 7)
            for (int x = 0; x < area.width(); x += 7)
                lit += qGray(shot.pixel(area.x() + x, area.y() + y)) > 40;
        QVERIFY2(green > (r.x2 - r.x1 - 10) / 2, qPrintable(QString::number(green)));
        QVERIFY2(lit > 100, qPrintable(QString::number(lit)));
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgPrivacyMask)
#include "tst_remotecfg_privacy_mask.moc"
