// The live grid playing: two cameras and two channels of a recorder from devsim on
// loopback, in the four panes of split 4, through the live stream control, read back
// from the X screen. Once per renderer.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_form_d3d.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

using vantora::test::waitFor;

namespace {

DeviceConfig device(const QString &name, const QByteArray &serial, const QString &address, bool recorder)
{
    DeviceConfig d;
    d.name = name;
    d.password = "gridpw";
    d.serial = serial;
    d.model = recorder ? "NVR-S4" : "IPC-S2";
    d.address = address;
    d.recorder = recorder;
    d.channels = recorder ? 4 : 0;
    d.main = {320, 180, 25, 300000};
    d.sub = {192, 108, 15, 100000};
    return d;
}

// Spread of the grey levels inside a rectangle: a picture has some, a black pane or a
// flat colour none.
double spread(const QImage &img, const QRect &r)
{
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const int g = qGray(img.pixel(x, y));
            sum += g;
            sq += double(g) * g;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// Share of the pixels inside a rectangle that changed between two pictures.
double changed(const QImage &a, const QImage &b, const QRect &r)
{
    int diff = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++n) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                ++diff;
        }
    return n ? double(diff) / n : 0;
}

} // namespace

class TestLiveGrid : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainWindow> m_window;
    QList<DKV_DEV_INFO *> m_devices;   // camera, camera, channel 1, channel 2
    int64_t m_recorderLogin = 0;

    DKV_DEV_INFO *addRecord(int kind, const QByteArray &key, int channel)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, key.constData());
        copyText(source.szDevName, ("Grid " + key).constData());
        DKV_DEV_INFO *added = nullptr;
        if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        added->iChannel = uint32_t(channel);   // not taken over from the source
        copyText(added->devLoginUser, "admin");
        copyText(added->devLoginPassword, "gridpw");
        added->iOnlineState = 1;
        return added;
    }

    static QImage grab(QWidget *w)
    {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
    }

    template <class P>
    void playFour(MainviewVideoWidget *grid, P *(MainviewVideoWidget::*paneOf)(int) const)
    {
        grid->setSplitScreen(4, false);
        QCOMPARE(grid->pageTurnManager()->currentPageItems(), (QList<int>{0, 1, 2, 3}));
        QList<P *> panes;
        for (int i = 0; i < 4; ++i) {
            P *p = (grid->*paneOf)(i);
            QVERIFY(p && p->isVisible());
            panes << p;
            // a login that has just been made may refuse the first stream for a moment
            bool shows = false;
            for (int attempt = 0; attempt < 3 && !shows; ++attempt) {
                QCOMPARE(p->playDevice(m_devices[i], 0), 0);
                shows = waitFor([&] { return p->rendererShowsFrames(); }, 5000);
                if (!shows)
                    p->stopPlay(true);
            }
            QVERIFY2(shows, qPrintable(QStringLiteral("pane %1 shows no frames").arg(i)));
        }
        // every pane got its own stream from the device that plays in it
        for (int i = 0; i < 4; ++i)
            QVERIFY(m_devices[i]->streamSlots[0].iStreamHandle > 0);
        // the recorder serves channels 1 and 2 (indexes 0 and 1), main stream each
        QList<QPair<int, int>> served = m_sim.device(2)->servedStreams();
        std::sort(served.begin(), served.end());
        QCOMPARE(served, (QList<QPair<int, int>>{{0, 0}, {1, 0}}));
        QTest::qWait(600);

        const QImage first = grab(grid);
        QTest::qWait(1000);
        const QImage second = grab(grid);
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            first.save(dir + QStringLiteral("/live_grid_4_%1.png").arg(renderMode == 1 ? "d3d" : "gl"));
        }
        const QVector<QRect> rects = grid->layoutRects(4);
        QCOMPARE(rects.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(panes[i]->geometry(), rects[i]);
            // inside the pane, clear of its border and the overlays along its edges
            const QRect inner = rects[i].adjusted(8, 32, -8, -24);
            const QString name = QStringLiteral("pane %1").arg(i);
            QVERIFY2(spread(first, inner) > 8.0, qPrintable(name + " shows no picture"));
            QVERIFY2(changed(first, second, inner) > 0.01, qPrintable(name + " did not change in 1 s"));
        }
        // the gaps between the rectangles stay the grid's background
        const QRgb gap = first.pixel(rects[0].right() + 2, rects[0].center().y());
        QCOMPARE(qRed(gap), 30);

        for (int i = 0; i < 4; ++i)
            QCOMPARE(panes[i]->stopPlay(true), 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY(waitFor([&] { return m_devices[i]->streamSlots[0].iStreamHandle <= 0; }, 3000));
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.devices << device("Grid Cam A", "SIMGRID01", "127.0.0.21", false)
                  << device("Grid Cam B", "SIMGRID02", "127.0.0.22", false)
                  << device("Grid Rec", "SIMGRIDR1", "127.0.0.23", true);
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = std::make_unique<MainWindow>();
        for (int i = 0; i < 2; ++i) {
            DKV_DEV_INFO *cam = addRecord(DEV_KIND_LAN_IPC, m_sim.address(i).toUtf8(), 0);
            QVERIFY(cam);
            cam->lLoginHandle = DVK_Loc_Login(m_sim.address(i).toUtf8().constData(), m_sim.port(i), "admin",
                                              "gridpw", nullptr, "", -1);
            QVERIFY(cam->lLoginHandle > 0);
            m_devices << cam;
        }
        // both channels play over the recorder's one login
        m_recorderLogin = DVK_Loc_Login(m_sim.address(2).toUtf8().constData(), m_sim.port(2), "admin", "gridpw",
                                        nullptr, "", -1);
        QVERIFY(m_recorderLogin > 0);
        for (int ch = 1; ch <= 2; ++ch) {
            DKV_DEV_INFO *channel = addRecord(DEV_KIND_LAN_NVR, m_sim.address(2).toUtf8() + "-CH-" + QByteArray::number(ch), ch);
            QVERIFY(channel);
            channel->lLoginHandle = m_recorderLogin;
            m_devices << channel;
        }
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(m_window.get());
        for (DKV_DEV_INFO *d : m_devices)
            if (d->eDevKind == DEV_KIND_LAN_IPC)
                DVK_Loc_Logout(d->lLoginHandle);
        if (m_recorderLogin > 0)
            DVK_Loc_Logout(m_recorderLogin);
        m_window.reset();
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void fourPanesPlay_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("OpenGL") << 0;
        QTest::newRow("Direct3D") << 1;
    }
    void fourPanesPlay()
    {
        QFETCH(int, mode);
        renderMode = mode;
        MainView view;
        view.resize(1100, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // the show event lays the grid out again after 100 ms
        QTest::qWait(200);
        MainviewVideoWidget *grid = view.videoWidget();
        if (mode == 0)
            playFour<VideoForm>(grid, &MainviewVideoWidget::videoForm);
        else
            playFour<VideoForm_D3D>(grid, &MainviewVideoWidget::videoFormD3D);
        renderMode = 0;
    }
};

QTEST_MAIN(TestLiveGrid)
#include "tst_live_grid.moc"
