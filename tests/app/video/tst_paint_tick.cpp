// Live panes of one window repaint together: streams fed from threads of their own, at
// phases of their own or in rounds, make about one composition of the window per frame
// interval instead of one per picture, and every pane still draws (nearly) every picture,
// also beside a pane whose stream went silent; in frame-image mode as well.

#include "render_fixture.h"

#include "app_globals.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QGridLayout>

#include <array>
#include <chrono>
#include <thread>

using vantora::test::waitFor;

namespace {

class UpdateCounter : public QObject
{
public:
    int requests = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            ++requests;
        return false;
    }
};

constexpr int kPanes = 6;
constexpr int kFrameMs = 40;

} // namespace

class TestPaintTick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }
    void cleanup() { frameImageMode = false; }

    void panesShareCompositions_data()
    {
        QTest::addColumn<bool>("rounds");   // all streams at once (one shared encoder), else each at its own phase
        QTest::addColumn<bool>("image");    // frame-image mode
        QTest::newRow("own phases") << false << false;
        QTest::newRow("own phases, frame images") << false << true;
        QTest::newRow("rounds") << true << false;
    }
    void panesShareCompositions()
    {
        QFETCH(bool, rounds);
        QFETCH(bool, image);
        frameImageMode = image;
        QWidget window;
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        std::array<TestRender *, kPanes + 1> panes{};
        std::array<std::atomic<int>, kPanes + 1> drawn{};
        for (int i = 0; i <= kPanes; ++i) {
            panes[size_t(i)] = new TestRender(&window);
            panes[size_t(i)]->setFixedSize(96, 54);
            grid->addWidget(panes[size_t(i)], i / 4, i % 4);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitFor([&] {
            return std::all_of(panes.begin(), panes.end(), [](TestRender *p) { return bool(p->m_glReady); });
        }));
        for (int i = 0; i <= kPanes; ++i) {
            panes[size_t(i)]->setStopped(false);
            panes[size_t(i)]->setDrawnFrameObserver([&drawn, i](int) { ++drawn[size_t(i)]; });
        }
        const TestFrame f = TestFrame::solid(64, 36, 120, 100, 160);
        // the last pane gets one picture and then nothing: nobody waits for it
        panes[kPanes]->inputFrame(&f.info, 1);
        UpdateCounter counter;
        window.installEventFilter(&counter);

        std::atomic<bool> run{true};
        std::atomic<int> fed{0};
        std::atomic<bool> counting{false};
        auto stream = [&](int first, int last, int phaseMs) {
            FRAME_INFO info = f.info;
            auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(phaseMs);
            for (int n = 0; run; ++n) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(kFrameMs);
                info.nStamp = n;
                for (int i = first; i <= last; ++i)
                    panes[size_t(i)]->inputFrame(&info, 1);
                if (counting)
                    ++fed;
            }
        };
        std::vector<std::thread> feeders;
        if (rounds)
            feeders.emplace_back(stream, 0, kPanes - 1, 0);
        else
            for (int i = 0; i < kPanes; ++i)
                feeders.emplace_back(stream, i, i, kFrameMs * i / kPanes);

        QTest::qWait(500);   // the panes learn their frame interval
        for (auto &d : drawn)
            d = 0;
        counter.requests = 0;
        counting = true;
        QElapsedTimer t;
        t.start();
        QTest::qWait(2000);
        const double seconds = double(t.elapsed()) / 1000.0;
        const int compositions = counter.requests;
        run = false;
        for (std::thread &th : feeders)
            th.join();

        const double perStream = double(fed) / seconds / (rounds ? 1 : kPanes);
        // one per picture would be kPanes times the frame rate without rounds
        QVERIFY2(compositions / seconds <= perStream * 1.4 + 2,
                 qPrintable(QString("%1 compositions a second for %2 pictures a second per stream")
                                .arg(compositions / seconds).arg(perStream)));
        for (int i = 0; i < kPanes; ++i)
            QVERIFY2(drawn[size_t(i)] >= perStream * seconds * 0.8,
                     qPrintable(QString("pane %1 drew %2 of about %3").arg(i).arg(int(drawn[size_t(i)])).arg(perStream * seconds)));
    }
};

VANTORA_TEST_MAIN(TestPaintTick)
#include "tst_paint_tick.moc"
