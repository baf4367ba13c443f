// The live-view page and its grid of 64 panes: the layout table, pages, stream rules,
// selection, full screen, the floating window and the decoder-failure handling.

#include "data_acquision_ctrl.h"
#include "dkv_dev_info.h"
#include "floating_window.h"
#include "log_printf.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "qnvr_web_message_box.h"
#include "socket_log_manager.h"
#include "vantora_event.h"
#include "video_form.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Streams = QList<QPair<int, int>>;

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

QStringList g_log;
void tap(const char *line) { g_log << QString::fromUtf8(line); }

const int kSplits[] = {1, 2, 3, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};

} // namespace

class TestMainView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    MainView *m_view = nullptr;

    MainviewVideoWidget *grid() const { return m_view->videoWidget(); }

private slots:
    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1200, 800);
        m_view = new MainView(m_host.get());
        m_view->resize(1200, 800);
    }
    void cleanup() { m_host.reset(); }
    // the log line started the log's sender thread
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    // --- layout table ------------------------------------------------------------------
    void layoutTable_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("split");
        QTest::addColumn<QList<QRect>>("expected");   // the first rectangles, in order
        const QSize a(1000, 600), b(1001, 601);
        QTest::newRow("9") << a << 9
                           << QList<QRect>{{1, 1, 331, 198}, {334, 1, 331, 198}, {667, 1, 331, 198},
                                           {1, 201, 331, 198}, {334, 201, 331, 198}, {667, 201, 331, 198},
                                           {1, 401, 331, 198}, {334, 401, 331, 198}, {667, 401, 331, 198}};
        QTest::newRow("6") << a << 6
                           << QList<QRect>{{1, 1, 664, 398}, {667, 1, 331, 198}, {667, 201, 331, 198},
                                           {1, 401, 331, 198}, {334, 401, 331, 198}, {667, 401, 331, 198}};
        QTest::newRow("8") << a << 8
                           << QList<QRect>{{1, 1, 748, 448}, {751, 1, 248, 148}, {751, 151, 248, 148},
                                           {751, 301, 248, 148}, {1, 451, 248, 148}, {251, 451, 248, 148},
                                           {501, 451, 248, 148}, {751, 451, 248, 148}};
        QTest::newRow("10") << a << 10
                            << QList<QRect>{{1, 1, 498, 198}, {501, 1, 498, 198}, {1, 201, 248, 198},
                                            {251, 201, 248, 198}, {501, 201, 248, 198}, {751, 201, 248, 198},
                                            {1, 401, 248, 198}, {251, 401, 248, 198}, {501, 401, 248, 198},
                                            {751, 401, 248, 198}};
        QTest::newRow("13 large") << a << 13
                                  << QList<QRect>{{1, 1, 248, 148}, {251, 1, 248, 148}, {501, 1, 248, 148},
                                                  {751, 1, 248, 148}, {1, 151, 248, 148}, {251, 151, 498, 298}};
        QTest::newRow("9 odd size") << b << 9
                                    << QList<QRect>{{1, 1, 331, 198}, {334, 1, 331, 198}, {668, 1, 331, 198},
                                                    {1, 201, 331, 198}, {334, 201, 331, 198}, {668, 201, 331, 198},
                                                    {1, 401, 331, 198}, {334, 401, 331, 198}, {668, 401, 331, 198}};
        QTest::newRow("2") << a << 2 << QList<QRect>{{1, 1, 998, 298}, {1, 301, 998, 298}};
        QTest::newRow("3") << a << 3 << QList<QRect>{{1, 1, 498, 598}, {501, 1, 498, 598}};
        QTest::newRow("1") << a << 1 << QList<QRect>{{1, 1, 998, 598}};
        QTest::newRow("2 odd size") << b << 2 << QList<QRect>{{1, 1, 999, 298}, {1, 301, 999, 298}};
        QTest::newRow("3 odd size") << b << 3 << QList<QRect>{{1, 1, 498, 599}, {501, 1, 498, 599}};
        QTest::newRow("1 odd size") << b << 1 << QList<QRect>{{1, 1, 999, 599}};
    }
    void layoutTable()
    {
        QFETCH(QSize, size);
        QFETCH(int, split);
        QFETCH(QList<QRect>, expected);
        MainviewVideoWidget g;
        g.resize(size);
        g.showPage(split, range(0, expected.size() - 1), false);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(g.pane(i)->geometry(), expected[i]);
    }

    void everySplitFitsWithoutOverlap()
    {
        for (const QSize size : {QSize(1000, 600), QSize(1001, 601), QSize(333, 187)}) {
            MainviewVideoWidget g;
            g.resize(size);
            for (int split : kSplits) {
                const int n = split == 3 ? 2 : split;
                g.showPage(split, range(0, n - 1), false);
                const QRect inner(1, 1, size.width() - 2, size.height() - 2);
                for (int i = 0; i < n; ++i) {
                    const QRect r = g.pane(i)->geometry();
                    QVERIFY2(inner.contains(r) && !r.isEmpty(), qPrintable(QStringLiteral("split %1 pane %2").arg(split).arg(i)));
                    for (int j = i + 1; j < n; ++j)
                        QVERIFY2(!r.intersects(g.pane(j)->geometry()),
                                 qPrintable(QStringLiteral("split %1 panes %2 %3").arg(split).arg(i).arg(j)));
                }
            }
        }
    }

    void tableIsComputedOncePerSize()
    {
        MainviewVideoWidget g;
        g.resize(1000, 600);
        for (int split : kSplits)
            g.setSplitScreen(split, false);
        g.setSplitScreen(9, false);
        for (int p = 2; p <= 8; ++p)
            g.onSkipPage(p);
        QCOMPARE(g.layoutTableBuilds(), 1);
        // a resize followed by a page turn lays out on the new size
        g.resize(1001, 601);
        g.onSkipPage(1);
        QCOMPARE(g.layoutTableBuilds(), 2);
        QCOMPARE(g.pane(2)->geometry(), QRect(668, 1, 331, 198));
    }

    // --- pages -------------------------------------------------------------------------
    void pages()
    {
        MainviewVideoWidget g;
        g.resize(1000, 600);
        const QList<int> counts = {64, 32, 32, 16, 11, 8, 8, 7, 5, 4, 3, 2, 2, 1};
        for (int i = 0; i < 14; ++i) {
            g.setSplitScreen(kSplits[i], false);
            QCOMPARE(g.pageTurnManager()->pageCount(), counts[i]);
        }

        // split 9, page 8: only slot 63, in the first rectangle; it becomes the selection
        g.setSplitScreen(9, false);
        g.onSkipPage(8);
        QCOMPARE(g.pageTurnManager()->currentPage(), 8);
        QCOMPARE(g.pane(63)->geometry(), QRect(1, 1, 331, 198));
        QVERIFY(g.pane(63)->isVisibleTo(&g));
        for (int i = 0; i < 63; ++i)
            QVERIFY(!g.pane(i)->isVisibleTo(&g));
        QCOMPARE(g.selectedSlot(), 63);

        // split 6, page 11: 60..63 with 60 large, on the main stream
        QSignalSpy streams(&g, &MainviewVideoWidget::streamRuleApplied);
        g.setSplitScreen(6, false);
        g.onSkipPage(11);
        QCOMPARE(g.pane(60)->geometry(), QRect(1, 1, 664, 398));
        QCOMPARE(g.pane(63)->geometry(), QRect(1, 401, 331, 198));
        QCOMPARE(streams.count(), 64);
        QCOMPARE(streams.at(60).at(1).toInt(), 0);
        QCOMPARE(streams.at(61).at(1).toInt(), 1);

        // split 4 with slot 10 selected: page 3, slot 10 kept
        g.selectPane(10);
        g.setSplitScreen(4, false);
        QCOMPARE(g.pageTurnManager()->currentPage(), 3);
        QCOMPARE(g.selectedSlot(), 10);
        QCOMPARE(g.splitCount(), 4);
        // a page without the selected slot selects its first slot
        QSignalSpy info(&g, &MainviewVideoWidget::signalUpdatePageInfo);
        g.onNextPage();
        QCOMPARE(g.selectedSlot(), 12);
        QCOMPARE(info.count(), 1);
        QCOMPARE(info.last().at(0).toInt(), 4);
        QVERIFY(static_cast<VideoForm *>(g.pane(12))->isChecked());
        QVERIFY(!static_cast<VideoForm *>(g.pane(10))->isChecked());

        // no next page on the last page, no previous on the first: not even a count
        DataAcquisionCtrl *dac = DataAcquisionCtrl::instance();
        g.onSkipPage(16);
        const quint32 turns = dac->turnPageCount();
        const int memory = g.pageMemoryChangeCount();
        g.onNextPage();
        QCOMPARE(g.pageTurnManager()->currentPage(), 16);
        g.onSkipPage(1);
        g.onPreviousPage();
        QCOMPARE(g.pageTurnManager()->currentPage(), 1);
        QCOMPARE(dac->turnPageCount(), turns);
        QCOMPARE(g.pageMemoryChangeCount(), memory + 1);   // the skip to page 1 only

        // a page that does not exist, or a split that does not, places nothing
        const QRect before = g.pane(0)->geometry();
        g.onSkipPage(17);
        g.onSkipPage(0);
        QCOMPARE(g.pageTurnManager()->currentPage(), 1);
        g.resize(800, 500);
        g.showPage(7, range(0, 6), false);
        QCOMPARE(g.pane(0)->geometry(), before);
        QCOMPARE(g.splitScreen(), 7);   // the bookkeeping still follows
    }

    // --- stream rules ------------------------------------------------------------------
    void streamRules_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("mainSlots");   // every other pane is asked for the sub stream
        QTest::newRow("1") << 1 << 3 << QList<int>{2};
        QTest::newRow("2") << 2 << 1 << QList<int>{1};   // slot 0 shows a cloud camera
        QTest::newRow("3") << 3 << 2 << QList<int>{2, 3};
        QTest::newRow("4") << 4 << 1 << QList<int>{1, 2, 3};   // slot 0 shows a cloud camera
        QTest::newRow("6") << 6 << 2 << QList<int>{6};
        QTest::newRow("8") << 8 << 1 << QList<int>{};          // the large pane is the cloud camera
        QTest::newRow("9") << 9 << 1 << QList<int>{};
        QTest::newRow("16") << 16 << 1 << QList<int>{};
    }
    void streamRules()
    {
        QFETCH(int, split);
        QFETCH(int, page);
        QFETCH(QList<int>, mainSlots);
        DKV_DEV_INFO cloud;
        resetDevInfo(&cloud);
        cloud.eDevKind = DEV_KIND_CLOUD_IPC;
        MainviewVideoWidget g;
        g.resize(1000, 600);
        static_cast<VideoForm *>(g.pane(0))->setDevice(&cloud);
        g.setSplitScreen(split, false);
        QSignalSpy spy(&g, &MainviewVideoWidget::streamRuleApplied);
        g.onSkipPage(page);
        if (split == 1) {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), 2);
            QCOMPARE(spy.at(0).at(1).toInt(), 0);
        } else {
            QCOMPARE(spy.count(), 64);
            for (int i = 0; i < 64; ++i) {
                QCOMPARE(spy.at(i).at(0).toInt(), i);
                QCOMPARE(spy.at(i).at(1).toInt(), mainSlots.contains(i) ? 0 : 1);
            }
        }
        static_cast<VideoForm *>(g.pane(0))->setDevice(nullptr);
    }

    // --- selection ---------------------------------------------------------------------
    void selectionAndPaneAt()
    {
        DKV_DEV_INFO cam;
        resetDevInfo(&cam);
        MainviewVideoWidget *g = grid();
        static_cast<VideoForm *>(g->pane(5))->setDevice(&cam);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        g->setSplitScreen(9, false);
        g->selectPane(5);
        QVERIFY(static_cast<VideoForm *>(g->pane(5))->isChecked());
        QVERIFY(!static_cast<VideoForm *>(g->pane(0))->isChecked());
        QCOMPARE(m_view->deviceList()->ptzDevice(), &cam);
        QVERIFY(!m_view->deviceList()->isPtzLive());
        // a real-playing change of another pane is not reported
        const int updates = m_view->deviceList()->ptzUpdateCount();
        g->onVideoFormRealPlayingChanged(g->pane(4), true);
        QCOMPARE(m_view->deviceList()->ptzUpdateCount(), updates);
        g->onVideoFormRealPlayingChanged(g->pane(5), true);
        QVERIFY(m_view->deviceList()->isPtzLive());

        QWidget *p = nullptr;
        int slot = -1;
        const QPoint centre = g->pos() + g->pane(4)->geometry().center();
        QCOMPARE(g->paneAt(p, slot, centre), 0);
        QCOMPARE(slot, 4);
        QCOMPARE(p, g->pane(4));
        QCOMPARE(g->paneAt(p, slot, g->pos() + QPoint(0, 0)), -1);   // the gap
        g->setSplitScreen(1, false);
        QCOMPARE(g->lastMultiPaneCount(), 9);   // split 1 keeps the count of the layout before
        g->onSkipPage(7);
        QCOMPARE(g->paneAt(p, slot, QPoint(-100, -100)), 0);
        QCOMPARE(slot, 6);
        QVERIFY(g->isSinglePaneMode());

        // EVT_SELECT_PANE selects, other events do nothing
        VantoraEvent select(EVT_SELECT_PANE, 5, 0);
        QCoreApplication::sendEvent(g, &select);
        QCOMPARE(g->selectedSlot(), 5);
        VantoraEvent other(EVT_FULL_SCREEN, 3, 0);
        QCoreApplication::sendEvent(g, &other);
        QCOMPARE(g->selectedSlot(), 5);
        static_cast<VideoForm *>(g->pane(5))->setDevice(nullptr);
    }

    // --- the page ----------------------------------------------------------------------
    void pageSizesFollowScreenWidth()
    {
        m_host->show();
        m_view->refreshLeftPanel();
        const bool wide = QGuiApplication::primaryScreen()->geometry().width() >= 2560;
        QCOMPARE(m_view->leftPanel()->width(), wide ? 460 : 230);
        QCOMPARE(m_view->consoleStrip()->height(), wide ? 80 : 40);
    }

    void customEvents()
    {
        MainviewVideoWidget *g = grid();
        const int memory = g->pageMemoryChangeCount(), status = g->playStatusChangeCount();
        QCoreApplication::sendEvent(m_view, new VantoraEvent(EVT_SET_SPLIT_SCREEN, 16, 0));
        QCOMPARE(g->splitScreen(), 16);
        QCOMPARE(g->pageMemoryChangeCount(), memory + 1);
        QCOMPARE(g->playStatusChangeCount(), status + 1);
        QCOMPARE(m_view->consoleForm()->floatingButtonSplit(), 16);
        QVERIFY(!m_view->consoleForm()->isFloatingButtonShown());

        VantoraEvent leave(EVT_FULL_SCREEN, 0, 0);
        QCoreApplication::sendEvent(m_view, &leave);
        QVERIFY(!m_view->isFullScreen());
        QVERIFY(!m_view->isWindowModeChanged());
        QCOMPARE(g->playStatusChangeCount(), status + 2);

        VantoraEvent preset(EVT_CALL_PRESET, 7, 0);
        QCoreApplication::sendEvent(m_view, &preset);
        QCOMPARE(m_view->deviceList()->lastPresetCalled(), 7);
    }

    void fullScreenAndBack()
    {
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        MainviewVideoWidget *g = grid();
        m_view->refreshLeftPanel();
        const int width = m_view->leftPanel()->width();
        m_view->setFullScreen(true);
        QVERIFY(m_view->isFullScreen());
        QVERIFY(g->isWindow());
        QTRY_VERIFY(g->isFullScreen());
        // the pass after a change of window applies no stream rule and clears the flag
        QSignalSpy spy(g, &MainviewVideoWidget::streamRuleApplied);
        m_view->setWindowModeChanged(true);
        g->setFullScreen(true);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!m_view->isWindowModeChanged());
        g->setFullScreen(true);
        QCOMPARE(spy.count(), 64);

        // Escape leaves full screen; other keys do nothing
        QTest::keyClick(g, Qt::Key_A);
        QCoreApplication::processEvents();
        QVERIFY(m_view->isFullScreen());
        QTest::keyClick(g, Qt::Key_Escape);
        QTRY_VERIFY(!m_view->isFullScreen());
        QVERIFY(!g->isWindow());
        QCOMPARE(g->parentWidget(), m_view);
        QCOMPARE(m_view->leftPanel()->width(), width);
        QVERIFY(m_view->leftPanel()->isVisibleTo(m_view));
    }

    // Full screen covers the whole screen, with a window manager (the run that names one in
    // VANTORA_TEST_WM starts it) and without one; nothing of the main window shows around it.
    void fullScreenCoversTheScreen()
    {
        std::unique_ptr<QProcess> wm;
        const QString wmName = qEnvironmentVariable("VANTORA_TEST_WM");
        if (!wmName.isEmpty()) {
            wm = std::make_unique<QProcess>();
            wm->start(wmName, QStringList());
            QVERIFY2(wm->waitForStarted(5000), qPrintable(wmName + " does not start"));
            // the manager is up once it names itself on the root window
            QVERIFY(QTest::qWaitFor([] {
                QProcess xprop;
                xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
                return xprop.waitForFinished(3000) && xprop.readAll().contains("window id");
            }, 10000));
        }
        QPalette pal = m_host->palette();
        pal.setColor(QPalette::Window, QColor(255, 0, 255));
        m_host->setPalette(pal);
        m_host->setAutoFillBackground(true);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        MainviewVideoWidget *g = grid();
        m_view->setFullScreen(true);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->geometry();
        QTRY_COMPARE(g->frameGeometry(), whole);
        QVERIFY(QTest::qWaitForWindowExposed(g));
        // the screen itself: no pixel of the main window's colour at the edges
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = screen->grabWindow(0).toImage(), !shot.isNull()
                                  && [&] {
                                         for (const QPoint p : {QPoint(1, 1), QPoint(whole.width() - 2, 1),
                                                                QPoint(1, whole.height() - 2),
                                                                QPoint(whole.width() - 2, whole.height() - 2),
                                                                QPoint(whole.width() / 2, whole.height() - 2)})
                                             if (shot.pixelColor(p) == QColor(255, 0, 255))
                                                 return false;
                                         return true;
                                     }()),
                                 5000);
        m_view->setFullScreen(false);
        QTRY_VERIFY(!g->isWindow());
        if (wm) {
            wm->terminate();
            wm->waitForFinished(3000);
        }
    }

    void floatingWindow()
    {
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        emit m_view->consoleForm()->sigFloatingWindow();
        QPointer<FloatingWindow> first = m_view->floatingWindow();
        QVERIFY(first);
        QVERIFY(!m_host->isVisible());
        QCOMPARE(grid()->window(), first.data());
        QCOMPARE(first->size(), QSize(840, 448));
        m_view->doFloatingWindow();
        QVERIFY(!first);   // the first window is gone
        FloatingWindow *second = m_view->floatingWindow();
        QCOMPARE(grid()->window(), second);
        second->close();
        QCOMPARE(grid()->parentWidget(), m_view);
        QVERIFY(m_host->isVisible());
        QVERIFY(grid()->isVisible());
    }

    void decoderFailure()
    {
        setLogLevelMask(31);
        setLogTap(tap);
        g_log.clear();
        const int other[2] = {3, 8};
        m_view->funcEventCallBack(other);
        QVERIFY(g_log.isEmpty());
        QVERIFY(!m_view->hintBox()->isVisible());

        const int restores = grid()->restoreLocalCount();
        const int failure[2] = {5, 9};
        m_view->funcEventCallBack(failure);
        QCOMPARE(g_log.size(), 1);
        QVERIFY(g_log.first().contains(QStringLiteral("EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL nPort=5,")));
        QCOMPARE(grid()->restoreLocalCount(), restores + 1);
        QVERIFY(m_view->hintBox()->isVisible());
        QVERIFY(m_view->hintBox()->text().contains(QStringLiteral("hardware acceleration has been disabled")));
        QVERIFY(m_view->deviceList()->isEnabled());
        // while the hint shows, a second failure only logs
        m_view->funcEventCallBack(failure);
        QCOMPARE(g_log.size(), 2);
        QCOMPARE(grid()->restoreLocalCount(), restores + 1);
        setLogTap(nullptr);
    }

    void stopAllPreviewFromAPane()
    {
        emit grid()->sig_stop_all_preview();
        QCOMPARE(m_view->consoleForm()->stopClicks(), 1);
        QSignalSpy info(grid(), &MainviewVideoWidget::signalUpdatePageInfo);
        grid()->resize(1000, 600);
        grid()->setSplitScreen(9, false);
        emit m_view->consoleForm()->sigNextPage();
        QCOMPARE(m_view->consoleForm()->currentPage(), 2);
        emit m_view->consoleForm()->sigSkipPage(5);
        QCOMPARE(m_view->consoleForm()->currentPage(), 5);
        emit m_view->consoleForm()->sigPreviousPage();
        QCOMPARE(m_view->consoleForm()->currentPage(), 4);
    }
};

QTEST_MAIN(TestMainView)
#include "tst_main_view.moc"
