// Configuration previews of both families playing a devsim camera through the live
// stream control: the one-stream rule of cloud devices, mouse editing forwarded to the
// overlay editors, the shapes, masks and motion grid in the drawn pixels, the hover and
// full-screen events to the owner page, and destruction while previewing.

#include "render_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 640, kH = 360;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig d;
    d.name = "Preview Cam";
    d.password = "cfgpw";
    d.serial = "SIMCFG01";
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 400000};
    d.sub = {kW, kH, 25, 200000};
    c.devices << d;
    return c;
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
}

// The owner page: records what the preview posts to it.
class Page : public QWidget
{
public:
    QList<QPair<int, qint64>> events;

protected:
    void customEvent(QEvent *e) override
    {
        if (auto *v = dynamic_cast<VantoraEvent *>(e))
            events << qMakePair(int(v->eventType), v->payload);
    }
};

bool isOrange(const QColor &c) { return c.red() > 180 && c.green() > 60 && c.green() < 160 && c.blue() < 70; }
bool isGreen(const QColor &c) { return c.green() > 150 && c.red() < 90 && c.blue() < 90; }
bool isBlue(const QColor &c) { return c.blue() > 140 && c.red() < 70 && c.green() < 70; }

void send(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// One preview family behind a common face, so that each case runs on both.
struct Family {
    QWidget *widget = nullptr;
    OverlayEditor *editor = nullptr;
    std::function<int(DKV_DEV_INFO *, void *, int)> start;
    std::function<int(DKV_DEV_INFO *, int)> stop;
    std::function<bool()> previewing;
    std::function<bool()> fullScreen;
    std::function<int64_t()> handle;
    std::function<void(int)> observeDrawn;
    std::atomic<int> drawn{0};
};

std::unique_ptr<Family> makeFamily(bool d3d, Page *page)
{
    auto f = std::make_unique<Family>();
    Family *raw = f.get();
    auto bind = [raw](auto *p) {
        raw->widget = p;
        raw->editor = p;
        raw->start = [p](DKV_DEV_INFO *d, void *o, int s) { return p->startPreview(d, o, s); };
        raw->stop = [p](DKV_DEV_INFO *d, int s) { return p->stopPreview(d, s); };
        raw->previewing = [p] { return p->isPreviewing(); };
        raw->fullScreen = [p] { return p->isFullScreenPreview(); };
        raw->handle = [p] { return p->previewStreamHandle(); };
        p->setDrawnFrameObserver([raw](int) { ++raw->drawn; });
    };
    if (d3d)
        bind(new ZEL_VideoView_RmCfg_D3D(page, 0));
    else
        bind(new ZEL_VideoView_RmCfg(page, 0));
    f->widget->setFixedSize(kW, kH);
    return f;
}

bool inList(DKV_DEV_INFO *d, int stream, QWidget *w)
{
    QMutexLocker lock(&d->streamSlots[stream].wndMutex);
    return d->streamSlots[stream].lstStreamWnd.contains(w);
}

} // namespace

class TestConfigPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    DKV_DEV_INFO *m_cam = nullptr;
    DKV_DEV_INFO *m_cloud = nullptr;

    VideoManagement *vm() const { return m_client->getVideoManagement(); }

    void families()
    {
        QTest::addColumn<bool>("d3d");
        QTest::newRow("opengl") << false;
        QTest::newRow("d3d") << true;
    }

    // A preview on its page, shown and playing the LAN camera's main stream.
    bool play(Page &page, Family &f)
    {
        page.resize(kW + 20, kH + 20);
        f.widget->move(10, 10);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            return false;
        if (f.start(m_cam, nullptr, 0) != 0)
            return false;
        return waitFor([&] { return f.drawn > 3; }, 8000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);

        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(DEV_KIND_LAN_IPC);
        copyText(source.szDevKey, "127.0.0.1");
        QCOMPARE(m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &m_cam), 0);
        copyText(m_cam->devLoginUser, "admin");
        copyText(m_cam->devLoginPassword, "cfgpw");
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "cfgpw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
        // The login completes in the background: wait until a stream opens, then close it,
        // so that each preview opens the stream itself.
        QWidget probe;
        TStreamSlot &slot = m_cam->streamSlots[0];
        QVERIFY(waitFor([&] {
            vm()->startVideo(m_cam, &probe, 0);
            const bool open = slot.iStreamHandle > 0;
            vm()->stopVideo(m_cam, &probe, 0, false);
            return open;
        }, 5000));
        QCOMPARE(slot.iStreamHandle, int64_t(0));

        DKV_DEV_INFO cloud;
        resetDevInfo(&cloud);
        cloud.eDevKind = uint32_t(DEV_KIND_CLOUD_IPC);
        copyText(cloud.szDevKey, "123");
        QCOMPARE(m_client->getDevInfoManager()->addOrUpdateDevInfo(&cloud, &m_cloud), 0);
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // A cloud camera carries one stream: asking for main while sub runs moves the live
    // pane to main; asking for sub while main runs joins main.
    void cloudOneStream_data() { families(); }
    void cloudOneStream()
    {
        QFETCH(bool, d3d);
        Page page;
        QWidget livePane;
        QCOMPARE(vm()->startVideo(m_cloud, &livePane, 1), 0);
        auto f = makeFamily(d3d, &page);
        QCOMPARE(f->start(m_cloud, &page, 0), 0);
        QVERIFY(inList(m_cloud, 0, &livePane));
        QVERIFY(inList(m_cloud, 0, f->widget));
        QVERIFY(!inList(m_cloud, 1, &livePane));
        QCOMPARE(m_cloud->streamSlots[1].iStreamHandle, int64_t(0));
        QCOMPARE(f->stop(m_cloud, 0), 0);
        QVERIFY(!inList(m_cloud, 0, f->widget));

        auto g = makeFamily(d3d, &page);
        QCOMPARE(g->start(m_cloud, nullptr, 1), 0);
        QVERIFY(inList(m_cloud, 0, g->widget));
        QVERIFY(!inList(m_cloud, 1, g->widget));
        QCOMPARE(g->handle(), int64_t(123));
        QCOMPARE(g->stop(m_cloud, 1), 0);   // stops the slot that runs
        QVERIFY(!inList(m_cloud, 0, g->widget));
        QCOMPARE(f->start(nullptr, nullptr, 0), -1);
        QCOMPARE(f->stop(nullptr, 0), -1);
        vm()->stopVideo(m_cloud, &livePane, 0, false);
    }

    // The preview opens the LAN stream itself; its handle is kept, so a drag at once makes a
    // mask, drawn green. A mask text set before the first picture shows with the first frame.
    void lanEditingAndMasks_data() { families(); }
    void lanEditingAndMasks()
    {
        QFETCH(bool, d3d);
        Page page;
        auto f = makeFamily(d3d, &page);
        f->editor->setMaskEditMode(1);
        QCOMPARE(f->editor->setMaskRects("400,200,100,80;", 1), -1);
        QVERIFY(play(page, *f));
        QVERIFY(f->previewing());
        QVERIFY(f->handle() != 0);
        QCOMPARE(f->handle(), m_cam->streamSlots[0].iStreamHandle);
        QVERIFY(waitFor([&] { return f->editor->m_maskRects[0].state == 3; }, 3000));

        send(f->widget, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        send(f->widget, QEvent::MouseMove, QPoint(150, 120), Qt::NoButton, Qt::LeftButton);
        send(f->widget, QEvent::MouseButtonRelease, QPoint(150, 120), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(f->editor->m_maskCount, 2);
        char text[256];
        QCOMPARE(f->editor->getMaskRects(text), 0);
        QCOMPARE(QByteArray(text), QByteArray("400,200,100,80;50,50,100,70;"));

        const int before = f->drawn;
        QVERIFY(waitFor([&] { return f->drawn > before + 3; }, 3000));
        const QImage shot = f->widget->grab().toImage();
        QVERIFY2(isGreen(shot.pixelColor(100, 50)), qPrintable(shot.pixelColor(100, 50).name()));
        QVERIFY2(isGreen(shot.pixelColor(450, 200)), qPrintable(shot.pixelColor(450, 200).name()));
        QCOMPARE(f->stop(m_cam, 0), 0);
        QVERIFY(!f->previewing());
    }

    // The cross line's arrow tips and a closed region in the drawn pixels.
    void shapesDrawn_data() { families(); }
    void shapesDrawn()
    {
        QFETCH(bool, d3d);
        Page page;
        auto f = makeFamily(d3d, &page);
        QVERIFY(play(page, *f));
        OverlayEditor *e = f->editor;
        e->setCrossLineVisible(1);
        e->setCrossLineEditable(true);
        send(f->widget, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        send(f->widget, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
        send(f->widget, QEvent::MouseButtonPress, QPoint(300, 100), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(e->m_crossLineEnd, QPoint(300, 100));
        e->setRegionVisible(1);
        e->setRegionEditable(true);
        e->setRegionPointCount(4);
        for (QPoint p : {QPoint(400, 200), QPoint(600, 200), QPoint(600, 330), QPoint(400, 330)})
            send(f->widget, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!e->m_regionEditable);

        const int before = f->drawn;
        QVERIFY(waitFor([&] { return f->drawn > before + 3; }, 3000));
        const QImage shot = f->widget->grab().toImage();
        save(shot, d3d ? "config_preview_d3d_shapes.png" : "config_preview_gl_shapes.png");
        for (QPoint p : {QPoint(200, 100), QPoint(200, 120), QPoint(200, 80), QPoint(500, 200), QPoint(600, 260)})
            QVERIFY2(isOrange(shot.pixelColor(p)),
                     qPrintable(QString("%1,%2 %3").arg(p.x()).arg(p.y()).arg(shot.pixelColor(p).name())));
        QVERIFY(!isOrange(shot.pixelColor(200, 130)));
        QVERIFY(!isOrange(shot.pixelColor(200, 70)));

        // With a shape shown a double click does not change full screen.
        send(f->widget, QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!f->fullScreen());
        QCOMPARE(f->stop(m_cam, 0), 0);
    }

    // The grid is outlined blue in this pane's picture only; a second pane on the stream
    // shows none. The editable grid blocks the full-screen toggle.
    void motionGridDrawn_data() { families(); }
    void motionGridDrawn()
    {
        QFETCH(bool, d3d);
        Page page;
        auto f = makeFamily(d3d, &page);
        QWidget *second = d3d ? static_cast<QWidget *>(new D3DRender(&page)) : new OpenglRender(&page);
        second->setFixedSize(kW, kH);
        second->move(10, kH + 20);
        page.resize(kW + 20, 2 * kH + 30);
        if (d3d) {
            static_cast<D3DRender *>(second)->setDevInfo(m_cam);
            static_cast<D3DRender *>(second)->setStopped(false);
        } else {
            static_cast<OpenglRender *>(second)->setDevInfo(m_cam);
            static_cast<OpenglRender *>(second)->setStopped(false);
        }
        f->editor->setMotionDetectGrid(22, 18, QByteArray(22 * 18, '1').constData());
        f->editor->setMotionDetectEditable(true);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(f->start(m_cam, nullptr, 0), 0);
        QCOMPARE(vm()->startVideo(m_cam, second, 0), 0);
        // A plain pane leaves the slot itself, also when a check fails.
        auto unbind = qScopeGuard([&] { vm()->stopVideo(m_cam, second, 0, false); });
        QVERIFY(waitFor([&] { return f->drawn > 5; }, 8000));
        QTest::qWait(300);
        const QImage shot = f->widget->grab().toImage();
        const QImage other = second->grab().toImage();
        save(shot, d3d ? "config_preview_d3d_grid.png" : "config_preview_gl_grid.png");
        // Blocks are 29 x 20: block (10, 3) has its top outline on rows 202 and 203, x 89 to 113.
        int blue = 0, otherBlue = 0;
        for (int x = 92; x < 112; ++x) {
            blue += isBlue(shot.pixelColor(x, 202)) ? 1 : 0;
            otherBlue += isBlue(other.pixelColor(x, 202)) ? 1 : 0;
        }
        QVERIFY2(blue >= 18, qPrintable(QString::number(blue)));
        QCOMPARE(otherBlue, 0);

        send(f->widget, QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!f->fullScreen());
        QCOMPARE(f->stop(m_cam, 0), 0);
    }

    // Hover events on enter and leave; leaving full screen posts one press event, entering
    // none; a previewing preview destroyed is in neither slot's list.
    void pageEventsAndDestruction_data() { families(); }
    void pageEventsAndDestruction()
    {
        QFETCH(bool, d3d);
        Page page;
        auto f = makeFamily(d3d, &page);
        QVERIFY(play(page, *f));
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QCoreApplication::sendEvent(f->widget, &enter);
        QCoreApplication::sendEvent(f->widget, &leave);
        QCoreApplication::processEvents();
        const QList<QPair<int, qint64>> hover{{EVT_PREVIEW_HOVER, 1}, {EVT_PREVIEW_HOVER, 0}};
        QCOMPARE(page.events, hover);
        page.events.clear();

        send(f->widget, QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(f->fullScreen());
        QVERIFY(f->widget->isWindow());
        QCoreApplication::processEvents();
        QVERIFY(page.events.isEmpty());
        send(f->widget, QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!f->fullScreen());
        QCoreApplication::processEvents();
        const QList<QPair<int, qint64>> press{{EVT_PREVIEW_PRESS, 0}};
        QCOMPARE(page.events, press);

        QWidget *w = f->widget;
        QVERIFY(inList(m_cam, 0, w));
        delete w;
        QVERIFY(!inList(m_cam, 0, w));
        QVERIFY(!inList(m_cam, 1, w));
        QCOMPARE(m_cam->streamSlots[0].iStreamHandle, int64_t(0));
    }

    // Region, cross line and masks over the live picture of each family.
    void screenshot_data() { families(); }
    void screenshot()
    {
        QFETCH(bool, d3d);
        Page page;
        auto f = makeFamily(d3d, &page);
        OverlayEditor *e = f->editor;
        e->setMaskEditMode(1);
        QVERIFY(play(page, *f));
        QCOMPARE(e->setMaskRects("40,220,120,90;480,20,120,60;", 2), 0);
        e->setRegionVisible(1);
        e->setRegionPointCount(4);
        e->setRegionEditable(true);
        for (QPoint p : {QPoint(220, 160), QPoint(420, 150), QPoint(450, 320), QPoint(200, 300)})
            e->overlayLeftPress(p);
        e->setCrossLineVisible(1);
        e->setCrossLineEditable(true);
        e->overlayLeftPress(QPoint(60, 60));
        e->overlayLeftPress(QPoint(360, 90));
        const int before = f->drawn;
        QVERIFY(waitFor([&] { return f->drawn > before + 3; }, 3000));
        QTest::qWait(100);
        const QImage shot = f->widget->grab().toImage();
        save(shot, d3d ? "config_preview_d3d.png" : "config_preview_gl.png");
        QVERIFY(isGreen(shot.pixelColor(100, 220)));
        QVERIFY(isOrange(shot.pixelColor(320, 155)));
        QCOMPARE(f->stop(m_cam, 0), 0);
    }
};

VANTORA_TEST_MAIN(TestConfigPreview)
#include "tst_config_preview.moc"
