// Live streams of devsim drawn by Direct3D panes in render mode 1: the live stream
// control opens the device stream, its decode callback hands every picture to the panes,
// and the camera's burned-in time code is read back from what the panes show. A 2 x 2
// grid of playing panes is grabbed from the screen.

#include "render_fixture.h"

#include "app_globals.h"
#include "d3d_render.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig d;
    d.name = "D3D Cam";
    d.password = "d3dpw";
    d.serial = "SIMD3D01";
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 300000};
    c.devices << d;
    return c;
}

// The time code of the picture shown at (x, y) of an image, read from its grey levels.
bool timeCodeAt(const QImage &image, int x, int y, quint32 *seconds)
{
    QByteArray luma(kW * kH, '\0');
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            luma[r * kW + c] = char(qGray(image.pixel(x + c, y + r)));
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), kW, kW, kH, seconds);
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
}

struct Pane {
    D3DRender *render = nullptr;
    std::atomic<int> drawn{0};
};

bool isGreen(const QColor &c)
{
    return c.green() > 150 && c.red() < 90 && c.blue() < 90;
}

} // namespace

class TestD3dRenderLive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    DKV_DEV_INFO *m_cam = nullptr;

    VideoManagement *vm() const { return m_client->getVideoManagement(); }

    // Panes made as the live view makes them in render mode 1, bound to the camera.
    void makePanes(QWidget *window, Pane *panes, int n)
    {
        for (int i = 0; i < n; ++i) {
            panes[i].render = new D3DRender(window);
            panes[i].render->setFixedSize(kW, kH);
            panes[i].render->setDevInfo(m_cam);
            std::atomic<int> *drawn = &panes[i].drawn;
            panes[i].render->setDrawnFrameObserver([drawn](int) { ++*drawn; });
        }
    }

    // Starts the stream for the first pane (the login completes in the background), then
    // the others join it.
    bool start(Pane *panes, int n)
    {
        TStreamSlot &slot = m_cam->streamSlots[0];
        for (int i = 0; i < n; ++i)
            panes[i].render->setStopped(false);
        if (!waitFor([&] {
                if (slot.iStreamHandle > 0)
                    return true;
                vm()->startVideo(m_cam, panes[0].render, 0);
                if (slot.iStreamHandle <= 0)
                    vm()->stopVideo(m_cam, panes[0].render, 0, false);
                return slot.iStreamHandle > 0;
            }, 5000))
            return false;
        for (int i = 1; i < n; ++i)
            if (vm()->startVideo(m_cam, panes[i].render, 0) != 0)
                return false;
        return true;
    }

    void stop(Pane *panes, int n)
    {
        for (int i = 0; i < n; ++i) {
            vm()->stopVideo(m_cam, panes[i].render, 0, false);
            panes[i].render->setStopped(true);
            panes[i].render->setDrawnFrameObserver({});
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        applyVideoOutputMode(1);
        QCOMPARE(renderMode, 1);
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
        QVERIFY(m_cam);
        copyText(m_cam->devLoginUser, "admin");
        copyText(m_cam->devLoginPassword, "d3dpw");
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "d3dpw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // The pane shows the camera's picture with its time code, which advances with the
    // camera's clock; selecting the pane turns its border green with the frames after.
    void liveStreamIsDrawn()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        Pane pane;
        makePanes(&window, &pane, 1);
        layout->addWidget(pane.render);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(start(&pane, 1));
        QVERIFY(waitFor([&] { return pane.drawn > 5; }, 5000));

        quint32 first = 0, later = 0;
        QImage shot = pane.render->grab().toImage();
        QVERIFY2(timeCodeAt(shot, 0, 0, &first), "no time code in the shown picture");
        QVERIFY(qAbs(qint64(first) - QDateTime::currentSecsSinceEpoch()) <= 2);
        QVERIFY(!isGreen(shot.pixelColor(kW / 2, 1)));
        const int drawnBefore = pane.drawn;
        QTest::qWait(2300);
        QVERIFY2(pane.drawn >= drawnBefore + 30, qPrintable(QString::number(pane.drawn - drawnBefore)));
        shot = pane.render->grab().toImage();
        QVERIFY(timeCodeAt(shot, 0, 0, &later));
        QVERIFY2(later >= first + 2 && later <= first + 4, qPrintable(QString("%1 -> %2").arg(first).arg(later)));
        QVERIFY(pane.render->isRealPlaying());

        pane.render->setChecked(true);
        const int drawnAtCheck = pane.drawn;
        QVERIFY(waitFor([&] { return pane.drawn > drawnAtCheck + 2; }, 3000));
        shot = pane.render->grab().toImage();
        for (const QPoint at : {QPoint(kW / 2, 1), QPoint(kW / 2, kH - 2), QPoint(1, kH / 2), QPoint(kW - 2, kH / 2)})
            QVERIFY2(isGreen(shot.pixelColor(at)), qPrintable(shot.pixelColor(at).name()));
        save(shot, "d3d_render_live.png");
        stop(&pane, 1);
    }

    // Four playing panes in a 2 x 2 grid, the first one selected, grabbed from the screen:
    // each shows the picture with its time code and its border, green on the selected one.
    void gridScreenshot()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(64, 64, 64));
        window.setPalette(pal);
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        Pane panes[4];
        makePanes(&window, panes, 4);
        for (int i = 0; i < 4; ++i)
            grid->addWidget(panes[i].render, i / 2, i % 2);
        panes[0].render->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(start(panes, 4));
        QVERIFY(waitFor([&] {
            for (auto &p : panes)
                if (p.drawn < 10)
                    return false;
            return true;
        }, 8000));
        QTest::qWait(200);
        QCoreApplication::processEvents();

        const QRect g = window.geometry();
        const QImage shot = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        save(shot, "d3d_render_grid.png");
        for (int i = 0; i < 4; ++i) {
            const QPoint at = panes[i].render->mapTo(&window, QPoint(0, 0));
            quint32 seconds = 0;
            QVERIFY2(timeCodeAt(shot, at.x(), at.y(), &seconds), qPrintable(QString("pane %1").arg(i)));
            QVERIFY(qAbs(qint64(seconds) - QDateTime::currentSecsSinceEpoch()) <= 2);
            for (const QPoint p : {QPoint(kW / 2, 1), QPoint(kW / 2, kH - 2), QPoint(1, kH / 2), QPoint(kW - 2, kH / 2)}) {
                const QColor c = shot.pixelColor(at + p);
                const bool ok = i == 0 ? isGreen(c) : colorDistance(c, Qt::black) <= 24;
                QVERIFY2(ok, qPrintable(QString("pane %1 at %2,%3: %4").arg(i).arg(p.x()).arg(p.y()).arg(c.name())));
            }
        }
        stop(panes, 4);
    }
};

VANTORA_TEST_MAIN(TestD3dRenderLive)
#include "tst_d3d_render_live.moc"
