// The player's pieces on their own: the software video widget with hand-made frames,
// the time line, the control bar, the audio output and the player window's layout.

#include "audio_player.h"
#include "lumexa_fixture.h"
#include "movira.h"
#include "time_line.h"
#include "video_control_widget.h"
#include "video_widget_rgb.h"
#include "video_wnd.h"

#include <QPushButton>
#include <QScreen>
#include <thread>
#include <QSignalSpy>

#include <cstring>
#include <vector>

using namespace lumexatest;

namespace {

// A decoded frame over planes the test owns; plane n is filled with byte (n + 1) per row
// index so that packing order and row lengths show in the packed data.
struct FakeFrame {
    FRAME_INFO info{};
    std::vector<QByteArray> planes;

    FakeFrame(int width, int height, int l0, int l1, int l2, int rate = 25)
    {
        info.nWidth = width;
        info.nHeight = height;
        info.nFrameRate = rate;
        info.nType = MVR_FRAME_VIDEO;
        info.nLinesize[0] = l0;
        info.nLinesize[1] = l1;
        info.nLinesize[2] = l2;
        const int rows[3] = {height, height / 2, height / 2};
        const int sizes[3] = {l0, l1, l2};
        planes.resize(3);
        for (int n = 0; n < 3; ++n) {
            if (sizes[n] == 0)
                continue;
            planes[n] = QByteArray(sizes[n] * rows[n], char(0x10 * (n + 1)));
            info.pData[n] = reinterpret_cast<uint8_t *>(planes[n].data());
        }
    }
};

void sendMouse(QWidget *w, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(x, 5), w->mapToGlobal(QPointF(x, 5).toPoint()), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sendWheel(QWidget *w, double x, int delta)
{
    QWheelEvent e(QPointF(x, 5), w->mapToGlobal(QPoint(int(x), 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

ArchiveRecordPtr record(const char *start, int seconds, uint32_t color = 0x00FF00)
{
    auto r = ArchiveRecordPtr::create();
    r->startTime = int32_t(at(start));
    r->duration = seconds;
    r->color = color;
    r->rangeStart = r->startTime;
    r->rangeLength = seconds;
    return r;
}

} // namespace

class TestLumexaPlayerParts : public QObject {
    Q_OBJECT

    ToolDir m_dir;

private slots:
    void initTestCase() { QCOMPARE(MVR_Init(), 0); }
    void cleanupTestCase() { MVR_Cleanup(); }

    void widgetRenderRate()
    {
        VideoWidget_RGB w;
        QCOMPARE(w.renderActive(), false);
        const struct { int rate, interval; } cases[] = {{25, 40}, {30, 33}};
        for (const auto &c : cases) {
            w.SetStop(true);
            w.SetStop(false);   // leaving the stopped state stops the timer until a rate comes
            QVERIFY(!w.renderActive());
            FakeFrame f(64, 32, 64, 32, 32, c.rate);
            w.InputFrame(&f.info, 1);
            QTRY_VERIFY(w.renderActive());
            QCOMPARE(w.renderInterval(), c.interval);
        }
        // a rate of 0 never starts the timer
        w.SetStop(true);
        w.SetStop(false);
        FakeFrame none(64, 32, 64, 32, 32, 0);
        w.Clear();
        w.InputFrame(&none.info, 1);
        QTest::qWait(50);
        QVERIFY(!w.renderActive());
    }

    void widgetPacking()
    {
        VideoWidget_RGB w;
        // planar, strides wider than the picture: rows of 1920 and 960, order Y, V, U
        FakeFrame p(1920, 4, 2048, 1024, 1024);
        w.InputFrame(&p.info, 1);
        FrameBuffer b = w.buffers().at(0);
        QCOMPARE(b.data.size(), 1920 * 4 + 960 * 2 + 960 * 2);
        QCOMPARE(b.data.mid(0, 1920 * 4), QByteArray(1920 * 4, 0x10));
        QCOMPARE(b.data.mid(1920 * 4, 960 * 2), QByteArray(960 * 2, 0x30));
        QCOMPARE(b.data.mid(1920 * 4 + 960 * 2), QByteArray(960 * 2, 0x20));
        QCOMPARE(b.lineSize[0], 2048);
        // the display step converts with the picture's own line sizes
        w.onUpdateSurface();
        b = w.buffers().at(0);
        QVERIFY(b.free);
        QCOMPARE(b.lineSize[0], 1920);
        QCOMPARE(b.lineSize[1], 960);
        QCOMPARE(b.lineSize[2], 960);
        QCOMPARE(b.lineSize[3], 0);
        QCOMPARE(w.lastImage().size(), QSize(1920, 4));
        QVERIFY(!w.pixmap(Qt::ReturnByValue).isNull());

        // NV12 with equal strides: both planes whole
        FakeFrame n(64, 8, 64, 64, 0);
        w.InputFrame(&n.info, 0);
        b = w.buffers().at(0);
        QCOMPARE(b.planar, 0);
        QCOMPARE(b.data, n.planes[0] + n.planes[1]);
        // NV12 with wider strides: rows of the width from both planes
        FakeFrame n2(64, 8, 80, 80, 0);
        w.Clear();
        w.InputFrame(&n2.info, 0);
        QCOMPARE(w.buffers().at(0).data.size(), 64 * 8 + 64 * 4);
        // a frame wider than its first line size is dropped
        w.Clear();
        FakeFrame bad(64, 8, 32, 32, 32);
        w.InputFrame(&bad.info, 1);
        QVERIFY(w.buffers().at(0).free);
        // a stopped widget takes nothing
        w.SetStop(true);
        w.InputFrame(&p.info, 1);
        QVERIFY(w.buffers().at(0).free);
    }

    void widgetOnlyFirstOfFourShown()
    {
        VideoWidget_RGB w;
        // four frames of different brightness before one tick
        std::vector<std::unique_ptr<FakeFrame>> frames;
        const char luma[4] = {char(40), char(90), char(140), char(200)};
        for (int i = 0; i < 4; ++i) {
            frames.emplace_back(new FakeFrame(16, 8, 16, 8, 8));
            frames.back()->planes[0].fill(luma[i]);
            frames.back()->planes[1].fill(char(128));
            frames.back()->planes[2].fill(char(128));
            w.InputFrame(&frames.back()->info, 1);
        }
        QList<FrameBuffer> pool = w.buffers();
        QVERIFY(!pool[0].free && !pool[1].free && !pool[2].free);
        QCOMPARE(pool[0].data.at(0), luma[0]);
        QCOMPARE(pool[2].data.at(0), luma[3]);   // the last buffer took frames 3 and 4
        w.onUpdateSurface();
        const int shown = qGray(w.lastImage().pixel(4, 4));
        QVERIFY2(qAbs(shown - (40 - 16) * 255 / 219) <= 3, qPrintable(QString::number(shown)));
        // the next tick has nothing to show: the later frames stay unshown
        w.onUpdateSurface();
        QCOMPARE(qGray(w.lastImage().pixel(4, 4)), shown);
        pool = w.buffers();
        QVERIFY(pool[0].free && !pool[1].free && !pool[2].free);
        // Clear frees all three buffers and blanks the picture
        w.Clear();
        for (const FrameBuffer &b : w.buffers()) {
            QVERIFY(b.free);
            QVERIFY(b.data.isEmpty());
        }
        QVERIFY(w.pixmap(Qt::ReturnByValue).isNull());
    }

    void widgetClearWhilePacking()
    {
        // the decoder packs while the GUI clears: neither sees a half-made buffer
        VideoWidget_RGB w;
        FakeFrame f(640, 360, 640, 320, 320);
        std::atomic<bool> done{false};
        std::thread feeder([&] {
            for (int i = 0; i < 400; ++i)
                w.InputFrame(&f.info, 1);
            done = true;
        });
        const int whole = 640 * 360 * 3 / 2;
        while (!done) {
            w.Clear();
            for (const FrameBuffer &b : w.buffers())
                QVERIFY(b.data.isEmpty() || b.data.size() == whole);
        }
        feeder.join();
    }

    void widgetInput()
    {
        VideoWidget_RGB w;
        w.resize(200, 100);
        w.show();
        QSignalSpy full(&w, &VideoWidget_RGB::sig_fullScreen);
        QSignalSpy moved(&w, &VideoWidget_RGB::sig_mouseMove);
        QTest::mouseDClick(&w, Qt::LeftButton);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toBool(), true);
        QTest::keyClick(&w, Qt::Key_Escape);   // outside full screen: nothing
        QCOMPARE(full.count(), 1);
        QTest::mouseMove(&w, QPoint(20, 20));
        QCOMPARE(moved.count(), 0);
        w.SetFullScreen(true);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(full.count(), 2);
        QCOMPARE(full.at(1).at(0).toBool(), false);
        QTest::mouseDClick(&w, Qt::LeftButton);
        QCOMPARE(full.at(2).at(0).toBool(), false);
        sendMouse(&w, QEvent::MouseMove, 30, Qt::NoButton, Qt::NoButton);
        QCOMPARE(moved.count(), 1);
    }

    void timeLineScale()
    {
        TimeLine tl;
        tl.SetDate(QDateTime(QDate(2026, 10, 5), QTime(0, 0)));
        tl.resize(800, 30);
        tl.show();
        QCOMPARE(tl.scaleWidth(), 800);
        const QList<TimeLine::Tick> ticks = tl.ticks();
        QCOMPARE(ticks.size(), 25);
        QStringList labels;
        for (int i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks[i].x, 16 + 32 * i);
            QCOMPARE(ticks[i].length, i % 2 == 0 ? 12 : 9);
            if (!ticks[i].label.isEmpty())
                labels << QString("%1@%2").arg(ticks[i].label).arg(ticks[i].x);
        }
        QCOMPARE(labels, QStringList({"00:00@16", "04:00@144", "08:00@272", "12:00@400", "16:00@528",
                                      "20:00@656", "24:00@784"}));

        // one notch in around x 400, one notch out: back to exactly 1
        sendWheel(&tl, 400, 120);
        QCOMPARE(tl.zoom(), 1.125f);
        QCOMPARE(tl.scaleWidth(), 900);
        QCOMPARE(tl.scaleOffset(), -50);
        sendWheel(&tl, 400, -120);
        QCOMPARE(tl.zoom(), 1.0f);
        QCOMPARE(tl.scaleOffset(), 0);
        QCOMPARE(tl.scaleWidth(), 800);
        // a touchpad's small delta zooms out
        sendWheel(&tl, 400, 120);
        sendWheel(&tl, 400, 60);
        QCOMPARE(tl.zoom(), 1.0f);
        // the zoom stops at 240 exactly, and the finest scale has one-minute labels
        for (int i = 0; i < 200 && tl.zoom() < 240; ++i)
            sendWheel(&tl, 400, 120);
        QCOMPARE(tl.zoom(), 240.0f);
        sendWheel(&tl, 400, 120);
        QCOMPARE(tl.zoom(), 240.0f);
        const QList<TimeLine::Tick> fine = tl.ticks();
        QVERIFY(fine.size() >= 2);
        // a resize undoes the zoom
        tl.resize(600, 30);
        QTRY_COMPARE(tl.scaleWidth(), 600);
        QCOMPARE(tl.zoom(), 1.0f);
    }

    void timeLinePick()
    {
        TimeLine tl;
        tl.SetDate(QDateTime(QDate(2026, 10, 5), QTime(0, 0)));
        tl.resize(800, 30);
        tl.show();
        tl.SetRecords({record("2026-10-05T08:00:00", 3600), record("2026-10-05T14:00:00", 3600),
                       record("2026-10-05T16:00:00", 600)});
        QCOMPARE(tl.currentTime(), long(at("2026-10-05T08:00:00")));
        QSignalSpy picked(&tl, &TimeLine::recordSelected);
        // a click inside a segment picks the clicked second
        const double x830 = tl.xOfTime(at("2026-10-05T08:30:00"));
        sendMouse(&tl, QEvent::MouseButtonPress, x830, Qt::LeftButton, Qt::LeftButton);
        sendMouse(&tl, QEvent::MouseButtonRelease, x830, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(picked.count(), 1);
        const long t = picked.at(0).at(0).toLongLong();
        QVERIFY(qAbs(t - at("2026-10-05T08:30:00")) < 120);
        QCOMPARE(t, long(tl.timeOfX(x830)));
        QCOMPARE(tl.currentTime(), t);
        // a click in a gap does nothing
        const double x12 = tl.xOfTime(at("2026-10-05T12:00:00"));
        sendMouse(&tl, QEvent::MouseButtonPress, x12, Qt::LeftButton, Qt::LeftButton);
        sendMouse(&tl, QEvent::MouseButtonRelease, x12, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(picked.count(), 1);
        // a drag that leaves the cursor over a gap takes the next segment's start
        tl.SetCurrentTime(at("2026-10-05T10:00:00"));
        tl.grab();   // paints the cursor where it stands
        sendMouse(&tl, QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
        for (int x = 395; x >= 380; x -= 5)
            sendMouse(&tl, QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(tl.scaleOffset(), -20);
        sendMouse(&tl, QEvent::MouseButtonRelease, 380, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(picked.count(), 2);
        QCOMPARE(picked.at(1).at(0).toLongLong(), at("2026-10-05T14:00:00"));
        // hovering names the second under the mouse, in 24-hour form
        tl.Clear();
        QCOMPARE(tl.scaleOffset(), 0);
        sendMouse(&tl, QEvent::MouseMove, 400, Qt::NoButton, Qt::NoButton);
        QCOMPARE(tl.hoverText(), QString("11:59:59"));
        sendMouse(&tl, QEvent::MouseMove, 700, Qt::NoButton, Qt::NoButton);
        QCOMPARE(tl.hoverText(), QString("21:22:29"));
    }

    void timeLineClip()
    {
        TimeLine tl;
        tl.SetDate(QDateTime(QDate(2026, 10, 5), QTime(0, 0)));
        tl.resize(800, 30);
        tl.show();
        // clip mode without records keeps the clip times (none after a switch-off)
        tl.SetClip(true);
        QCOMPARE(tl.clipStart(), -1L);
        tl.SetClip(false);
        tl.SetRecords({record("2026-10-05T14:00:00", 3600), record("2026-10-05T08:00:00", 3600),
                       record("2026-10-05T20:00:00", 1800)});
        tl.SetClip(true);
        QCOMPARE(tl.clipStart(), long(at("2026-10-05T08:00:00")));
        QCOMPARE(tl.clipEnd(), long(at("2026-10-05T20:30:00")));
        // the band is painted orange
        const QImage img = tl.grab().toImage();
        const int xm = int(tl.xOfTime(at("2026-10-05T12:00:00")));
        QCOMPARE(img.pixelColor(xm, 28), QColor(0xFF8040));
        QSignalSpy clip(&tl, &TimeLine::sig_ClipSelectTime);
        // the start dragged past the end stops 10 px before it
        double xs = tl.xOfTime(tl.clipStart());
        const double xe = tl.xOfTime(tl.clipEnd());
        sendMouse(&tl, QEvent::MouseButtonPress, xs, Qt::RightButton, Qt::RightButton);
        // (the mouse stays on the start's handle, which ends where the end's begins)
        for (double x = xs + 5; x < xe - 1; x += 5)
            sendMouse(&tl, QEvent::MouseMove, x, Qt::NoButton, Qt::RightButton);
        sendMouse(&tl, QEvent::MouseButtonRelease, xe - 1, Qt::RightButton, Qt::NoButton);
        QCOMPARE(clip.count(), 1);
        xs = tl.xOfTime(tl.clipStart());
        QVERIFY2(xs <= xe - 10 + 0.01 && xs > xe - 12, qPrintable(QString("%1 %2").arg(xs).arg(xe)));
        QCOMPARE(clip.at(0).at(0).toLongLong(), qint64(tl.clipStart()));
        QCOMPARE(tl.clipEnd(), long(at("2026-10-05T20:30:00")));
        // the end dragged past the widget stays at 23:59:59
        double x = tl.xOfTime(tl.clipEnd());
        sendMouse(&tl, QEvent::MouseButtonPress, x, Qt::RightButton, Qt::RightButton);
        for (x += 5; x < 830; x += 5)
            sendMouse(&tl, QEvent::MouseMove, x, Qt::NoButton, Qt::RightButton);
        sendMouse(&tl, QEvent::MouseButtonRelease, x, Qt::RightButton, Qt::NoButton);
        QCOMPARE(tl.clipEnd(), long(at("2026-10-05T23:59:59")));
        QCOMPARE(clip.at(1).at(1).toLongLong(), at("2026-10-05T23:59:59"));
        tl.SetClip(false);
        QCOMPARE(tl.clipStart(), -1L);
        QCOMPARE(tl.clipEnd(), -1L);
    }

    void controlBar()
    {
        VideoControlWidget bar;
        QCOMPARE(AudioPlayer::instance()->identity(), 1);
        QCOMPARE(bar.timeLine()->cursorColor(), QRgb(0xFF0000));
        const struct { int desktop, b; QRect play, full, line; } cases[] = {
            {1920, 30, {5, 15, 30, 30}, {765, 15, 30, 30}, {40, 15, 720, 30}},
            {2560, 40, {5, 10, 40, 40}, {755, 10, 40, 40}, {50, 10, 700, 40}},
        };
        for (const auto &c : cases) {
            bar.setDesktopWidth(c.desktop);
            bar.resize(800, 60);
            bar.AdjustLayout();
            QCOMPARE(bar.playButton()->geometry(), c.play);
            QCOMPARE(bar.fullScreenButton()->geometry(), c.full);
            QCOMPARE(bar.timeLine()->geometry(), c.line);
        }
        // a click only emits; the look follows SetPlayButtonStatus
        QSignalSpy resume(&bar, &VideoControlWidget::sig_ResumePlay);
        QSignalSpy pause(&bar, &VideoControlWidget::sig_PausePlay);
        bar.show();
        bar.playButton()->click();
        QCOMPARE(resume.count(), 1);
        QVERIFY(bar.playButton()->styleSheet().contains("/Skin/Lumexo/play.png); font-size:25px;}"));
        bar.SetPlayButtonStatus(true);
        QVERIFY(bar.playButton()->styleSheet().contains("/Skin/Lumexo/pause.png"));
        QCOMPARE(bar.playButton()->toolTip(), QString("Pause"));
        bar.playButton()->click();
        QCOMPARE(pause.count(), 1);
        // an empty day still moves the time line to that day's midnight
        bar.SetRecords({}, QDate(2026, 10, 5));
        QCOMPARE(bar.timeLine()->date().date(), QDate(2026, 10, 5));
        QCOMPARE(bar.timeLine()->currentTime(), long(at("2026-10-05T00:00:00")));
        // in full screen the bar hides 2 s after the mouse left it
        bar.SetFullScreenValue(true);
        QCOMPARE(bar.fullScreenButton()->toolTip(), QString("Exit Full Screen"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&bar, &leave);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1500);
        QVERIFY(bar.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), 1500);
        QVERIFY(clock.elapsed() >= 1900);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&bar, &enter);
        QVERIFY(bar.isVisible());
        // windowed, leaving starts nothing
        bar.SetFullScreenValue(false);
        QApplication::sendEvent(&bar, &leave);
        QVERIFY(!bar.hideTimer()->isActive());
    }

    void audioQueue()
    {
        AudioPlayer *a = AudioPlayer::instance();
        a->setIdentity(1);
        a->setFormat(8000, 16, 1);
        QCOMPARE(a->format().sampleType(), QAudioFormat::SignedInt);
        QCOMPARE(a->format().sampleSize(), 16);
        QCOMPARE(a->format().byteOrder(), QAudioFormat::LittleEndian);
        QCOMPARE(a->format().codec(), QString("audio/pcm"));
        a->setFormat(2000, 16, 1);
        QCOMPARE(a->format().sampleRate(), 8000);
        a->setFormat(16000, 16, 1);
        QCOMPARE(a->format().sampleRate(), 16000);
        a->setFormat(8000, 16, 1);

        QByteArray pcm(1000, 0);
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7);
        FRAME_INFO f{};
        f.nType = MVR_FRAME_AUDIO;
        f.nAudioSize = pcm.size();
        f.pData[0] = reinterpret_cast<uint8_t *>(pcm.data());
        // before the output started: dropped
        a->inputData(1, &f);
        QCOMPARE(a->bufferedSize(), 0);
        a->onStartPlay(1);
        QVERIFY(a->hasOutput());
        char out[4096];
        // right after start: the four zero bytes, again and again
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(a->readData(out, sizeof out), qint64(4));
            QCOMPARE(QByteArray(out, 4), QByteArray(4, 0));
        }
        a->inputData(2, &f);   // another source
        QCOMPARE(a->bufferedSize(), 0);
        a->inputData(1, &f);
        QCOMPARE(a->bufferedSize(), 1000);
        QCOMPARE(a->readData(out, sizeof out), qint64(1000));
        QCOMPARE(QByteArray(out, 1000), pcm);
        QCOMPARE(a->lastBuffer(), pcm);
        std::memset(out, 0, sizeof out);
        QCOMPARE(a->readData(out, sizeof out), qint64(1000));   // underrun repeats it
        QCOMPARE(QByteArray(out, 1000), pcm);
        QCOMPARE(a->readData(out, 0), qint64(0));
        // a short read takes the front and keeps the rest
        a->inputData(1, &f);
        QCOMPARE(a->readData(out, 300), qint64(300));
        QCOMPARE(a->bufferedSize(), 700);
        QCOMPARE(a->lastBuffer(), pcm.left(300));
        // pause discards the queue and drops frames; resume takes new ones
        a->pausePlay(true);
        QCOMPARE(a->bufferedSize(), 0);
        a->inputData(1, &f);
        QCOMPARE(a->bufferedSize(), 0);
        a->pausePlay(false);
        a->inputData(1, &f);
        QCOMPARE(a->bufferedSize(), 1000);
        // a foreign stop is ignored, the own one releases everything
        a->stopPlay(2);
        QVERIFY(a->hasOutput());
        a->stopPlay(1);
        QVERIFY(!a->hasOutput());
        QCOMPARE(a->bufferedSize(), 0);
        QVERIFY(a->lastBuffer().isEmpty());
        QCOMPARE(a->readData(out, sizeof out), qint64(-1));
        a->inputData(1, &f);
        QCOMPARE(a->bufferedSize(), 0);
    }

    void playerLayout()
    {
        VideoWnd w;
        // exactly 16:10 takes the first branch
        const struct { QSize size; QRect bar, picture; } cases[] = {
            {{1600, 1000}, {0, 900, 1600, 100}, {0, 0, 1600, 900}},
            {{1920, 1000}, {160, 900, 1600, 100}, {160, 0, 1600, 900}},
            {{650, 411}, {0, 371, 650, 40}, {0, 2, 650, 365}},
        };
        for (const auto &c : cases) {
            w.resize(c.size);
            w.AdjustLayout();
            QCOMPARE(w.controlWidget()->geometry(), c.bar);
            QCOMPARE(w.videoWidget()->geometry(), c.picture);
        }
    }

    void playerFullScreen()
    {
        QWidget main;
        main.resize(900, 700);
        auto *w = new VideoWnd(&main);
        w->setGeometry(5, 30, 650, 411);
        main.show();
        QSignalSpy refresh(w, &VideoWnd::sig_RefreshUI);
        w->videoWidget()->setFocus();
        QTest::mouseDClick(w->videoWidget(), Qt::LeftButton);
        QVERIFY(w->isFullScreenMode());
        QVERIFY(w->isWindow());
        QVERIFY(w->controlWidget()->isFullScreen());
        const QRect screen = QGuiApplication::screens().last()->availableGeometry();
        QTRY_COMPARE(w->videoWidget()->size(), w->size());
        QVERIFY(w->size().width() >= qMin(screen.width(), 650));
        // no movement: the bar goes after 2 s; a movement brings it back
        QTRY_VERIFY_WITH_TIMEOUT(!w->controlWidget()->isVisible(), 3000);
        emit w->videoWidget()->sig_mouseMove();
        QVERIFY(w->controlWidget()->isVisible());
        QTest::keyClick(w->videoWidget(), Qt::Key_Escape);
        QVERIFY(!w->isFullScreenMode());
        QVERIFY(!w->isWindow());
        QCOMPARE(refresh.count(), 1);
        QVERIFY(w->controlWidget()->isVisible());
    }
};

VANTORA_TEST_MAIN(TestLumexaPlayerParts)
#include "tst_lumexa_player_parts.moc"
