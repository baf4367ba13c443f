// What lies over the live picture, on an X server without a window manager, with four
// devsim cameras playing in the grid: the preset dialog and its overwrite question over a
// playing pane show whole for seconds of video, also after the main window came back over
// them; the console's "more" chooser takes its own click and applies its layout; the
// floating window goes out and comes back by its own control, every pane playing again;
// every layout of the console and of its chooser puts each pane where the layout says,
// its own picture moving there and nothing over it, on every page of the layout.
// The chooser comes first: a round trip of the grid through the floating window makes the
// page a native window, which hides the fault of a chooser that is not one.
// Everything is read from the screen (the root window), clicks go through the X server
// (xdotool), so a window the picture covers or a click the pane takes fails here. Run with
// the panes drawn in software (VANTORA_LIVE_DRAWING=software), through GL (gl) and on the
// Direct3D layer (d3d: render mode 1).

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "floating_window.h"
#include "local_config.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "live_pane_actions.h"
#include "opengl_render.h"
#include "pattern_encoder.h"
#include "preset_dialogs.h"
#include "ptz_preset_widget.h"
#include "socket_log_manager.h"
#include "split_screen_console_widget.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_form_d3d.h"
#include "virtual_device.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kPanes = 4;

DeviceConfig camera(const QString &name, const QByteArray &serial, const QString &address)
{
    DeviceConfig d;
    d.name = name;
    d.password = "winpw";
    d.serial = serial;
    d.model = "IPC-S2";
    d.address = address;
    d.main = {320, 180, 25, 300000};
    d.sub = {192, 108, 15, 100000};
    return d;
}

QImage screenAt(const QRect &global)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Share of the pixels of two pictures of one size that differ.
double differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += !near(a.pixel(x, y), b.pixel(x, y), 24);
    return double(n) / (a.width() * a.height());
}

// Share of sampled pixels of the rectangle that changed between two screens.
double changed(const QImage &a, const QImage &b, const QRect &r)
{
    int n = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2, ++all)
            n += !near(a.pixel(x, y), b.pixel(x, y), 24);
    return all ? double(n) / all : 0;
}

QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A click through the X server at a point of the screen, as the operator's.
bool clickAt(const QPoint &p)
{
    QProcess x;
    x.start("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    if (!x.waitForFinished(10000) || x.exitCode() != 0)
        return false;
    QTest::qWait(300);
    return true;
}

// The seconds of the time code burned into the camera picture shown over r (screen
// coordinates), when r shows one picture whole, stretched over it (the panes draw so in
// either display mode) with its white marker at r's centre; 0 when r shows no such
// picture. Panes too small to read the code from give 1 when their centre holds the marker.
quint32 pictureTimeCode(const QImage &screen, const QRect &r)
{
    for (const QSize source : {QSize(320, 180), QSize(192, 108)}) {
        const QImage grey = screen.copy(r)
                                .scaled(source, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_Grayscale8);
        const int w = source.width(), h = source.height();
        bool marker = true;
        for (const QPoint p : {QPoint(w / 2 - w / 20, h / 2 - h / 10), QPoint(w / 2 + w / 20, h / 2 - h / 10),
                               QPoint(w / 2 - w / 20, h / 2 + h / 10), QPoint(w / 2 + w / 20, h / 2 + h / 10)})
            marker &= qGray(grey.pixel(p)) > 170;
        if (!marker)
            continue;
        if (r.width() < 200)
            return 1;
        quint32 seconds = 0;
        if (PatternEncoder::readTimeCode(grey.constBits(), grey.bytesPerLine(), w, h, &seconds) && seconds > 1)
            return seconds;
    }
    return 0;
}

} // namespace

class TestLiveWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainWindow> m_window;
    QList<DKV_DEV_INFO *> m_devices;
    // the page in a window of its own standing for the main window
    std::unique_ptr<QWidget> m_host;
    MainView *m_view = nullptr;
    QString m_shots;

    MainviewVideoWidget *grid() const { return m_view->videoWidget(); }
    // the pane of the run's renderer
    QWidget *pane(int i) const { return grid()->pane(i); }
    LivePaneActions *actions(int i) const { return dynamic_cast<LivePaneActions *>(pane(i)); }
    QRect paneOnScreen(int i) const { return globalRect(pane(i)).adjusted(6, 30, -6, -24); }
    int play(int i, DKV_DEV_INFO *device)
    {
        if (VideoForm_D3D *d3d = grid()->videoFormD3D(i))
            return d3d->playDevice(device, 0);
        return grid()->videoForm(i)->playDevice(device, 0);
    }
    // Plays the device in the pane until its renderer shows frames (a start can miss once
    // on a loaded machine).
    bool playShowing(int i, DKV_DEV_INFO *device)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (play(i, device) != 0)
                return false;
            if (waitFor([&] { return actions(i)->rendererPlaying(); }, 5000))
                return true;
            actions(i)->stopPlay(true);
        }
        return false;
    }
    static bool direct3d() { return qgetenv("VANTORA_LIVE_DRAWING") == "d3d"; }
    static QString drawing()
    {
        return direct3d() ? "d3d" : OpenglRender::softwarePresentationPreferred() ? "software" : "gl";
    }

    DKV_DEV_INFO *addRecord(const QByteArray &key)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = DEV_KIND_LAN_IPC;
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, key.constData());
        copyText(source.szDevName, ("Win " + key).constData());
        DKV_DEV_INFO *added = nullptr;
        if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        copyText(added->devLoginUser, "admin");
        copyText(added->devLoginPassword, "winpw");
        added->iOnlineState = 1;
        return added;
    }

    void save(const QImage &img, const QString &name) const
    {
        if (!m_shots.isEmpty())
            img.save(m_shots + "/" + name + "_" + drawing() + ".png");
    }

    // Every pane's picture changes within a second, read from the screen where it lies.
    bool everyPanePlays(QString *why)
    {
        QList<double> shares;
        const bool ok = waitFor([&] {
            shares.clear();
            QList<QImage> first;
            for (int i = 0; i < kPanes; ++i)
                first << screenAt(paneOnScreen(i));
            QTest::qWait(1000);
            bool all = true;
            for (int i = 0; i < kPanes; ++i) {
                const QImage second = screenAt(paneOnScreen(i));
                shares << changed(first[i], second, second.rect());
                all &= shares.last() > 0.02;
            }
            return all;
        }, 15000);
        for (double s : shares)
            *why += QString::number(s, 'f', 3) + " ";
        return ok;
    }

    // The window shows whole on the screen, as it draws itself, for the given time while
    // the pane under it plays on (its part outside the window changes).
    void showsWhole(QWidget *w, int ms, const QString &shot)
    {
        QVERIFY(waitFor([&] { return w->isVisible(); }));
        QTest::qWait(300);
        const QRect on = globalRect(w);
        double worst = 0;
        QImage worstScreen;
        for (int t = 0; t < ms; t += 400) {
            const QImage own = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage shown = screenAt(on);
            const double d = differing(own, shown);
            if (d >= worst) {
                worst = d;
                worstScreen = shown;
            }
            QTest::qWait(400);
        }
        save(screenAt(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size())), shot);
        QVERIFY2(worst < 0.01, qPrintable(QString("%1 of %2 covered at worst (%3)").arg(worst).arg(w->objectName(), shot)));
    }


    // Where the layout of the split puts the i-th slot of a page, in the grid.
    QVector<QRect> layoutPlaces(int split) const
    {
        const float W = float(grid()->width()), H = float(grid()->height());
        if (split == 1)
            return {QRect(1, 1, grid()->width() - 2, grid()->height() - 2)};
        if (split == 2) {
            const float h = H * 0.5f;
            const QRect a(1, 1, int(W - 1.0f - 1.0f), int(h - 1.0f - 1.0f));
            return {a, QRect(1, int(h + 1), a.width(), a.height())};
        }
        if (split == 3) {
            const float w = W * 0.5f;
            const QRect a(1, 1, int(w - 1.0f - 1.0f), int(H - 1.0f - 1.0f));
            return {a, QRect(int(w + 1), 1, a.width(), a.height())};
        }
        return grid()->layoutRects(split);
    }

    // What page p of the split shows: its slots visible in the layout's places and no
    // other pane; with pixels, each of its playing slots its own picture there, whole and
    // moving (its time code read twice, a second apart), and each empty slot no picture.
    // An empty text when it holds, else what is wrong.
    QString pageShown(int split, int page, bool pixels)
    {
        const int perPage = split == 3 ? 2 : split;
        const QVector<QRect> places = layoutPlaces(split);
        QList<int> items;
        for (int i = (page - 1) * perPage; i < qMin(64, page * perPage); ++i)
            items << i;
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i) {
            const int k = items.indexOf(i);
            if (k < 0 && pane(i)->isVisible())
                return QString("pane %1 shown outside its page").arg(i);
            if (k >= 0 && (!pane(i)->isVisible() || pane(i)->geometry() != places[k]))
                return QString("pane %1 %2 at (%3,%4 %5x%6), its place (%7,%8 %9x%10)")
                    .arg(i).arg(pane(i)->isVisible() ? "shown" : "hidden")
                    .arg(pane(i)->x()).arg(pane(i)->y()).arg(pane(i)->width()).arg(pane(i)->height())
                    .arg(places[k].x()).arg(places[k].y()).arg(places[k].width()).arg(places[k].height());
        }
        if (!pixels)
            return QString();
        QImage shot, first;
        QMap<int, quint32> firstCodes;
        QElapsedTimer since;
        QString why;
        const bool ok = waitFor([&] {
            shot = screenAt(globalRect(grid()));
            why.clear();
            QMap<int, quint32> codes;
            for (int k = 0; k < items.size(); ++k) {
                const int i = items[k];
                const quint32 code = pictureTimeCode(shot, places[k]);
                if (!actions(i)->paneDevice()) {
                    if (code)
                        why += QString("empty pane %1 shows a picture; ").arg(i);
                    continue;
                }
                if (!code)
                    why += QString("pane %1 shows no picture of its own; ").arg(i);
                else if (code != 1 && qAbs(qint64(code) - QDateTime::currentSecsSinceEpoch()) > 3)
                    why += QString("pane %1 shows a picture %2 s old; ").arg(i).arg(QDateTime::currentSecsSinceEpoch() - code);
                codes.insert(i, code);
            }
            if (!why.isEmpty())
                return false;
            if (first.isNull()) {
                first = shot;
                firstCodes = codes;
                since.start();
                return false;
            }
            if (since.elapsed() < 1000)
                return false;
            for (auto c = codes.constBegin(); c != codes.constEnd(); ++c) {
                const QRect place = places[items.indexOf(c.key())];
                const bool moved = c.value() == 1 ? changed(first, shot, place) > 0.02 : c.value() > firstCodes[c.key()];
                if (!moved)
                    why += QString("pane %1 does not move; ").arg(c.key());
            }
            return why.isEmpty();
        }, 8000);
        if (ok)
            return QString();
        save(shot, QString("layout_%1_page_%2_fault").arg(split).arg(page));
        return QString("page %1: %2").arg(page).arg(why);
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
        m_shots = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
        appRootDir = vantora::test::builtSkinDir();   // the skin, without writing beside it
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        if (direct3d()) {
            // the play setting the main window takes its renderer from
            TPlaySettings play{};
            getLocalConfig(CFG_ITEM_PLAY, &play);
            play.videoOutput = 1;
            QCOMPARE(setLocalConfig(CFG_ITEM_PLAY, &play), 0);
        }

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        for (int i = 0; i < kPanes; ++i)
            c.devices << camera(QString("Win Cam %1").arg(i), "SIMWIN0" + QByteArray::number(i),
                                QString("127.0.0.%1").arg(231 + i));
        QVERIFY2(m_sim.start(c, &why), qPrintable(why));

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = std::make_unique<MainWindow>();
        for (int i = 0; i < kPanes; ++i) {
            DKV_DEV_INFO *cam = addRecord(m_sim.address(i).toUtf8());
            QVERIFY(cam);
            cam->lLoginHandle = DVK_Loc_Login(m_sim.address(i).toUtf8().constData(), m_sim.port(i), "admin", "winpw",
                                              nullptr, "", -1);
            QVERIFY(cam->lLoginHandle > 0);
            m_devices << cam;
        }

        // the window is on the screen before the page comes into it, as the main window
        // is: made the other way round, Qt makes every widget of the page a native window
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_host->setGeometry(0, 0, 1200, 800);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        m_view = new MainView(m_host.get());
        layout->addWidget(m_view);
        m_view->show();
        QTest::qWait(200);
        // the drawing this run is for: the panes' native raster children, GL, or Direct3D
        if (direct3d())
            QVERIFY(grid()->videoFormD3D(0) && !grid()->videoForm(0));
        else
            QCOMPARE(grid()->videoForm(0)->softwarePresentation(), qgetenv("VANTORA_LIVE_DRAWING") == "software");
        grid()->setSplitScreen(4, false);
        for (int i = 0; i < kPanes; ++i)
            QVERIFY2(playShowing(i, m_devices[i]), qPrintable(QString("pane %1 shows no frames").arg(i)));
        QVERIFY2(everyPanePlays(&why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        if (m_view)
            for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
                actions(i)->stopPlay(true);
        m_host.reset();
        for (DKV_DEV_INFO *d : m_devices)
            DVK_Loc_Logout(d->lLoginHandle);
        m_window.reset();
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // "More" opens the chooser over the panes; a click on a layout in it applies that
    // layout, and the pane under it is not selected.
    void moreLayoutsPopupAppliesLayout()
    {
        grid()->setSplitScreen(4, false);
        grid()->selectPane(0);
        QTest::qWait(300);
        auto *console = m_view->consoleForm();
        auto *more = console->findChild<QPushButton *>("m_btnMore");
        auto *chooser = m_view->findChild<SplitScreenConsoleWidget *>();
        if (!chooser)
            chooser = console->findChild<SplitScreenConsoleWidget *>();
        QVERIFY(more && chooser);
        QVERIFY(clickAt(globalRect(more).center()));
        showsWhole(chooser, 1200, "more_layouts_over_pane");
        QVERIFY(globalRect(chooser).intersects(globalRect(pane(3))));
        auto *nine = chooser->findChild<QPushButton *>("m_btn9");
        QVERIFY(nine);
        QVERIFY(clickAt(globalRect(nine).center()));
        QVERIFY2(waitFor([&] { return grid()->splitScreen() == 9; }, 3000),
                 qPrintable(QString("split %1, selected pane %2").arg(grid()->splitScreen()).arg(grid()->selectedSlot())));
        QVERIFY(!chooser->isVisible());
        QCOMPARE(grid()->selectedSlot(), 0);
        // and back to four from the chooser's own button
        QVERIFY(clickAt(globalRect(more).center()));
        QVERIFY(waitFor([&] { return chooser->isVisible(); }));
        QTest::qWait(300);
        QVERIFY(clickAt(globalRect(chooser->findChild<QPushButton *>("m_btn4")).center()));
        QVERIFY(waitFor([&] { return grid()->splitScreen() == 4; }, 3000));
        QString why;
        QVERIFY2(everyPanePlays(&why), qPrintable(why));
    }

    // The add-preset dialog over the second pane, and the question its store asks for a
    // number already listed; then the floating window out and back with the dialog still
    // open: the main window returns under it, not over it.
    void presetDialogsAbovePlayingPane()
    {
        PTZPresetWidget *page = m_view->deviceList()->ptzWidget()->presetWidget();
        page->setDevice(m_devices[1]);
        page->setPresetList({});
        page->model()->appendRow(new QStandardItem("Preset point:1"));
        AddPresetDlg *dlg = page->addDialog();
        QTest::mouseClick(page->findChild<QPushButton *>("m_btnPresetEdit"), Qt::LeftButton);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->findChild<QComboBox *>("m_cbBoxPreset")->currentText(), QStringLiteral("2"));
        const QRect target = globalRect(pane(1));
        dlg->move(target.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        showsWhole(dlg, 2500, "preset_dialog_over_pane");

        // the question (modal, made on the store) over the same pane
        dlg->findChild<QComboBox *>("m_cbBoxPreset")->setCurrentText("1");
        bool asked = false;
        QTimer::singleShot(200, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = true;
            box->move(target.center() - QPoint(box->width() / 2, box->height() / 2 - 60));
            showsWhole(box, 2500, "preset_overwrite_question_over_pane");
            box->button(QMessageBox::No)->click();
        });
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(dlg->isVisible());   // No keeps the dialog open

        // the main window hidden and shown again while the dialog stays open
        m_view->doFloatingWindow();
        QVERIFY(waitFor([&] { return m_view->floatingWindow()->isVisible() && !m_host->isVisible(); }));
        m_view->floatingWindow()->close();
        QVERIFY(waitFor([&] { return m_host->isVisible(); }));
        showsWhole(dlg, 1500, "preset_dialog_after_main_window_returned");
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnCancle"), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        QString why;
        QVERIFY2(everyPanePlays(&why), qPrintable(why));
    }

    // The console's floating-window button floats the grid out; with no window manager the
    // floating window's own control brings it back, and every pane plays in the main window.
    void floatingWindowOutAndBack()
    {
        grid()->setSplitScreen(4, false);
        QTest::qWait(300);
        auto *button = m_view->consoleForm()->findChild<QPushButton *>("m_btnFloatingWindow");
        QVERIFY(button && button->isVisible());
        for (int round = 0; round < 2; ++round) {
            QVERIFY(clickAt(globalRect(button).center()));
            FloatingWindow *floating = m_view->floatingWindow();
            QVERIFY(floating);
            QVERIFY(waitFor([&] { return floating->isVisible() && !m_host->isVisible(); }));
            QString why;
            QVERIFY2(everyPanePlays(&why), qPrintable("floating: " + why));
            save(screenAt(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size())), "floating_window");
            QWidget *back = floating->restoreControl();
            QVERIFY(back && back->isVisible());
            QVERIFY(clickAt(globalRect(back).center()));
            QVERIFY(waitFor([&] { return m_host->isVisible() && !floating->isVisible(); }));
            QCOMPARE(grid()->window(), m_host.get());
            why.clear();
            const bool playing = everyPanePlays(&why);
            save(screenAt(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size())),
                 "grid_after_floating_window");
            QVERIFY2(playing, qPrintable(QString("round %1 back: %2").arg(round).arg(why)));
            for (int i = 0; i < kPanes; ++i)
                QVERIFY(pane(i)->isVisible());
        }
    }

    // Every layout of the console's buttons and of its chooser, each from the one before
    // (9 to 6, 8 to 16 and 16 to 13 move panes that keep their size): the first page shows
    // its panes in the layout's places with their own pictures moving there; the page label
    // counts the layout's pages, every page holds its slots in those places, and the last
    // one shows slot 63 playing in its place.
    void everyLayoutAppliesAndPages()
    {
        auto *console = m_view->consoleForm();
        auto *chooser = m_view->findChild<SplitScreenConsoleWidget *>();
        auto *more = console->findChild<QPushButton *>("m_btnMore");
        auto *next = console->findChild<QPushButton *>("m_btnNextPage");
        auto *label = console->findChild<QPushButton *>("m_btnPageInfo");
        QVERIFY(chooser && more && next && label);
        // the fourth camera plays in the slot every last page holds (hidden, its picture
        // is looked for on those pages)
        actions(3)->stopPlay(true);
        QCOMPARE(play(63, m_devices[3]), 0);
        grid()->setSplitScreen(4, false);
        grid()->selectPane(0);
        struct Step {
            const char *button;
            bool inChooser;
            int split;
        };
        const Step steps[] = {{"m_btn9", false, 9},   {"m_btn6", true, 6},   {"m_btn8", true, 8},   {"m_btn16", false, 16},
                              {"m_btn13", true, 13},  {"m_btn10", true, 10}, {"m_btn9", true, 9},   {"m_btn25", true, 25},
                              {"m_btn36", true, 36},  {"m_btn49", true, 49}, {"m_btn64", true, 64}, {"m_btn16", true, 16},
                              {"m_btn1", false, 1},   {"m_btn4", true, 4},   {"m_btn1", true, 1},   {"m_btn4", false, 4},
                              {"m_btn2", true, 2},    {"m_btn2LR", true, 3}};
        for (const Step &step : steps) {
            const QString what = QString("%1 %2: ").arg(step.inChooser ? "chooser" : "console").arg(step.split);
            if (step.inChooser) {
                QVERIFY(clickAt(globalRect(more).center()));
                QVERIFY2(waitFor([&] { return chooser->isVisible(); }), qPrintable(what));
                QTest::qWait(200);
                QVERIFY(clickAt(globalRect(chooser->findChild<QPushButton *>(step.button)).center()));
            } else {
                QVERIFY(clickAt(globalRect(console->findChild<QPushButton *>(step.button)).center()));
            }
            QVERIFY2(waitFor([&] { return grid()->splitScreen() == step.split; }, 3000), qPrintable(what));
            const int pages = (64 + (step.split == 3 ? 1 : step.split) - 1) / (step.split == 3 ? 2 : step.split);
            QCOMPARE(label->text(), QString("1/%1").arg(pages));
            QString why = pageShown(step.split, 1, true);
            QVERIFY2(why.isEmpty(), qPrintable(what + why));
            if (step.split == 6)
                save(screenAt(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size())), "layout_6");
            for (int page = 2; page <= pages; ++page) {
                next->click();
                QCOMPARE(label->text(), QString("%1/%2").arg(page).arg(pages));
                why = pageShown(step.split, page, page == pages);
                QVERIFY2(why.isEmpty(), qPrintable(what + why));
            }
            next->click();   // past the last page: nothing
            QCOMPARE(label->text(), QString("%1/%1").arg(pages));
            console->slotMultipleItemClicked(QString(), 1);
            QCOMPARE(grid()->selectedSlot(), 0);
        }
        // back to the custom display the two-pane layouts left
        if (console->isPavedDisplay())
            console->on_m_btnDisplayMode_clicked();
    }
};

QTEST_MAIN(TestLiveWindows)
#include "tst_live_windows.moc"
