// The live grid at full splits: recorder channels (sub streams 320 x 180 at 15 fps, one
// shared encoder in devsim, in this process) fill split 16 and then split 64. For each
// split, over the run:
//  - frames drawn per second per pane and their share of the frames the SDK delivered to
//    the pane (median and worst pane),
//  - GUI-thread time per drawn picture: the time of the GUI event that drew it (the queued
//    call that paints the pane's picture and puts it through MIT-SHM, the timer of a
//    picture shown later, or Qt's repaint where the pane draws through the backing store),
//    shared among the pictures it drew (median and 99th percentile), and the GUI thread's
//    CPU over the run per drawn picture,
//  - resident memory each minute; the growth from minute 2 to the end should stay under 5 %.
// Then page turning in split 16 over the 64 open channels (the hidden pages keep their
// streams): after onNextPage, how long until every pane of the new page has drawn a
// picture that was decoded after the turn (the bar is 1 s). The turn itself repaints the
// panes with the pictures they held, so a paint alone says nothing of fresh pictures.
//
// Usage: bench_grid_fps [minutes per split=10]
// Needs a display: without one the program runs itself again under xvfb-run.

#include "grid_bench_recorder.h"
#include "main_view.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "video_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChannels = 64;

qint64 residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

template <typename T> T percentile(std::vector<T> v, double p)
{
    if (v.empty())
        return T();
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Per pane: frames handed to the renderer (decode threads) and frames drawn (GUI thread).
struct PaneStats {
    std::atomic<quint64> delivered{0};
    quint64 drawn = 0;
    qint64 lastDrawnMs = -1;
    // Page turns: once armed, the stamps of the pictures handed to the pane (decoder
    // thread), and when the first of them was drawn (GUI thread).
    std::mutex turnMutex;
    bool armed = false;
    std::unordered_set<int> stampsAfterTurn;
    qint64 freshDrawnMs = -1;
};

// Times every event the GUI thread handles at the top of its loop; one in which panes drew
// pictures (the drawn observers count them) is their GUI time, shared among them. The
// pictures a pane puts through MIT-SHM are drawn in a queued call or a timer, outside any
// paint event of Qt's, so a clock started by a paint event would time nothing of theirs.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0) {
            ++m_depth;
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        ++m_depth;
        m_drawnInEvent = 0;
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --m_depth;
        if (m_drawnInEvent > 0 && m_recording) {
            const QEvent::Type type = event->type();
            // Qt's repaints: the pane drew through the backing store
            const bool viaQt = type == QEvent::UpdateRequest || type == QEvent::Paint || type == QEvent::Expose;
            (viaQt ? m_paintedByQt : m_paintedDirectly) += m_drawnInEvent;
            for (int i = 0; i < m_drawnInEvent; ++i)
                m_perPictureNs.push_back(ns / m_drawnInEvent);
        }
        return r;
    }

    // GUI thread, from the drawn observer
    void pictureDrawn() { ++m_drawnInEvent; }
    void startRecording()
    {
        m_perPictureNs.clear();
        m_paintedByQt = m_paintedDirectly = 0;
        m_recording = true;
    }
    void stopRecording() { m_recording = false; }
    const std::vector<qint64> &perPictureNs() const { return m_perPictureNs; }
    quint64 paintedByQt() const { return m_paintedByQt; }
    quint64 paintedDirectly() const { return m_paintedDirectly; }

private:
    int m_depth = 0;
    int m_drawnInEvent = 0;
    bool m_recording = false;
    std::vector<qint64> m_perPictureNs;
    quint64 m_paintedByQt = 0, m_paintedDirectly = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return gridbench::reRunUnderXvfb(argc, argv);
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
    TimingApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.1, atof(argv[1])) : 10.0;

    gridbench::Recorder recorder;
    if (!recorder.start(kChannels, "SIMBENCH02"))
        return 1;
    const std::vector<DKV_DEV_INFO *> &channels = recorder.channels();

    MainView view;
    view.resize(1600, 960);
    view.show();
    QTest::qWaitForWindowExposed(&view);
    MainviewVideoWidget *grid = view.videoWidget();

    std::array<PaneStats, kChannels> stats;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kChannels; ++i) {
        VideoForm *form = grid->videoForm(i);
        if (!form) {
            std::fprintf(stderr, "pane %d has no OpenGL renderer\n", i);
            return 1;
        }
        PaneStats *s = &stats[size_t(i)];
        form->setInputFrameObserver([s](int stamp) {
            s->delivered.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(s->turnMutex);
            if (s->armed)
                s->stampsAfterTurn.insert(stamp);
        });
        form->setDrawnFrameObserver([s, &clock, &app](int stamp) {
            ++s->drawn;
            app.pictureDrawn();
            s->lastDrawnMs = clock.elapsed();
            std::lock_guard<std::mutex> lock(s->turnMutex);
            if (s->armed && s->freshDrawnMs < 0 && s->stampsAfterTurn.count(stamp))
                s->freshDrawnMs = s->lastDrawnMs;
        });
    }

    std::printf("bench_grid_fps: %d recorder channels on sub streams 320x180@15 (shared encoder), %.1f min per "
                "split\n",
                kChannels, minutes);
    for (const int split : {16, 64}) {
        grid->stopPlayByDevId(QString(), true);
        QTest::qWait(500);
        grid->setSplitScreen(split, false);
        for (DKV_DEV_INFO *d : channels)
            grid->openDevice(d);
        QElapsedTimer wait;
        wait.start();
        // opening fills the page on display (later devices replace the selected pane)
        while (grid->livePaneCount() < split && wait.elapsed() < 20000)
            QTest::qWait(20);
        std::printf("split %d: %d of %d panes live after %lld ms\n", split, grid->livePaneCount(), split,
                    static_cast<long long>(wait.elapsed()));
        // counting starts once every stream has settled
        QTest::qWait(2000);
        for (PaneStats &s : stats) {
            s.delivered = 0;
            s.drawn = 0;
        }
        const qint64 runMs = qint64(minutes * 60000.0);
        std::vector<qint64> rss{residentKiB()};
        app.startRecording();
        const double guiCpuBefore = threadCpuMs();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < runMs) {
            QTest::qWait(int(std::min<qint64>(1000, runMs - run.elapsed())));
            if (run.elapsed() >= qint64(rss.size()) * 60000)
                rss.push_back(residentKiB());
        }
        const double seconds = double(run.elapsed()) / 1000.0;
        const double guiCpuMs = threadCpuMs() - guiCpuBefore;
        app.stopRecording();
        rss.push_back(residentKiB());

        // only the panes of the page on display draw; the hidden pages' streams keep running
        std::vector<double> fps, share;
        const std::vector<qint64> &paint = app.perPictureNs();
        quint64 hiddenDelivered = 0, drawn = 0;
        for (PaneStats &s : stats) {
            if (s.drawn == 0) {
                hiddenDelivered += s.delivered;
                continue;
            }
            fps.push_back(double(s.drawn) / seconds);
            share.push_back(s.delivered ? 100.0 * double(s.drawn) / double(s.delivered) : 0.0);
            drawn += s.drawn;
        }
        const double worstShare = share.empty() ? 0.0 : *std::min_element(share.begin(), share.end());
        std::printf("split %d: %zu panes drawing: drawn %.2f fps per pane (median), worst %.2f; drawn/delivered "
                    "median %.1f %%, worst %.1f %% (bar 95 %%)\n",
                    split, fps.size(), percentile(fps, 0.5), fps.empty() ? 0.0 : *std::min_element(fps.begin(), fps.end()),
                    percentile(share, 0.5), worstShare);
        std::printf("split %d: GUI time per drawn picture (the event that drew it): median %.3f ms, p99 %.3f ms over "
                    "%zu pictures (%llu put directly, %llu in Qt's repaints); GUI thread CPU per drawn picture "
                    "%.3f ms (%.0f %% of a core); hidden panes received %llu frames\n",
                    split, double(percentile(paint, 0.5)) / 1e6, double(percentile(paint, 0.99)) / 1e6, paint.size(),
                    static_cast<unsigned long long>(app.paintedDirectly()),
                    static_cast<unsigned long long>(app.paintedByQt()), drawn ? guiCpuMs / double(drawn) : 0.0,
                    100.0 * guiCpuMs / (seconds * 1000.0), static_cast<unsigned long long>(hiddenDelivered));
        std::printf("split %d: resident memory (MiB) per minute:", split);
        for (qint64 kib : rss)
            std::printf(" %.1f", double(kib) / 1024.0);
        if (rss.size() > 3) {
            const double growth = 100.0 * double(rss.back() - rss[2]) / double(rss[2]);
            std::printf("; minute 2 to end %+.2f %% (bar 5 %%)", growth);
        }
        std::printf("\n");
    }

    // page turning: split 16 over the 64 open channels (four pages)
    grid->setSplitScreen(16, false);
    QTest::qWait(3000);
    {
        // the hidden pages keep their streams but should not paint
        for (PaneStats &s : stats)
            s.drawn = 0;
        QTest::qWait(2000);
        const QList<int> shown = grid->pageTurnManager()->currentPageItems();
        int hiddenDrawing = 0;
        for (int i = 0; i < kChannels; ++i)
            hiddenDrawing += !shown.contains(i) && stats[size_t(i)].drawn > 0;
        std::printf("split 16 over 64 streams: %d hidden panes painted in 2 s\n", hiddenDrawing);
    }
    for (int turn = 1; turn <= 3; ++turn) {
        for (PaneStats &s : stats) {
            std::lock_guard<std::mutex> lock(s.turnMutex);
            s.armed = true;
            s.stampsAfterTurn.clear();
            s.freshDrawnMs = -1;
        }
        // armed first: a picture counts only when it reached the pane after this instant
        const qint64 turnedAt = clock.elapsed();
        grid->onNextPage();
        const QList<int> shown = grid->pageTurnManager()->currentPageItems();
        QElapsedTimer t;
        t.start();
        int fresh = 0;
        qint64 lastFresh = -1;
        while (t.elapsed() < 5000) {
            fresh = 0;
            lastFresh = -1;
            for (int slot : shown) {
                PaneStats &s = stats[size_t(slot)];
                std::lock_guard<std::mutex> lock(s.turnMutex);
                if (s.freshDrawnMs >= 0) {
                    ++fresh;
                    lastFresh = std::max(lastFresh, s.freshDrawnMs);
                }
            }
            if (fresh == shown.size())
                break;
            QTest::qWait(5);
        }
        for (PaneStats &s : stats) {
            std::lock_guard<std::mutex> lock(s.turnMutex);
            s.armed = false;
            s.stampsAfterTurn.clear();
        }
        if (fresh == shown.size())
            std::printf("page turn %d (to page %d): every pane of %d drew a picture decoded after the turn within "
                        "%lld ms (bar 1000 ms)\n",
                        turn, grid->pageTurnManager()->currentPage(), int(shown.size()),
                        static_cast<long long>(lastFresh - turnedAt));
        else
            std::printf("page turn %d (to page %d): only %d/%d panes drew a picture decoded after the turn in 5 s "
                        "(bar 1000 ms)\n",
                        turn, grid->pageTurnManager()->currentPage(), fresh, int(shown.size()));
        QTest::qWait(1000);
    }

    grid->stopPlayByDevId(QString(), true);
    QTest::qWait(300);
    return 0;
}
