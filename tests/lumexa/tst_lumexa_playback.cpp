// The player window playing fixture cards through the real reader and playback library:
// the picture's burned-in time, pacing, pause and resume, a seek from the time line, a
// codec change, the play end, a damaged block, a reader that cannot be made and a stop.

#include "audio_player.h"
#include "lumexa_fixture.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "play_clock.h"
#include "play_thread_work_func.h"
#include "time_line.h"
#include "video_control_widget.h"
#include "video_widget_rgb.h"
#include "video_wnd.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <QWheelEvent>

using namespace lumexatest;

namespace {

// The seconds burned into the shown picture, -1 when there is none.
qint64 shownTime(VideoWidget_RGB *w)
{
    const QImage img = w->lastImage();
    if (img.isNull())
        return -1;
    QByteArray luma(img.width() * img.height(), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            luma[y * img.width() + x] = char(qGray(img.pixel(x, y)));
    quint32 s = 0;
    if (!PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), img.width(),
                                      img.width(), img.height(), &s))
        return -1;
    return s;
}

int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

ArchiveRecordPtr record(qint64 start, int seconds)
{
    auto r = ArchiveRecordPtr::create();
    r->startTime = int32_t(start);
    r->duration = seconds;
    r->rangeStart = r->startTime;
    r->rangeLength = seconds;
    return r;
}

QL_FrameInfo fakeFrame(int type, uint64_t stamp, const QByteArray &data)
{
    QL_FrameInfo f{};
    f.iFrameType = uint8_t(type);
    f.iFrameSubType = 1;
    f.iFrameLen = uint32_t(data.size());
    f.llTimeStamp = stamp;
    f.iShowTime = int32_t(stamp / 90000);
    f.pFrameData = reinterpret_cast<const uint8_t *>(data.constData());
    return f;
}

} // namespace

class TestLumexaPlayback : public QObject {
    Q_OBJECT

    QTemporaryDir m_cards;
    ToolDir m_dir;

    bool open(const QString &name)
    {
        return QL_InitStorage(m_cards.filePath(name).toUtf8().constData(), 0) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cards.isValid());
        QCOMPARE(MVR_Init(), 0);
        g_curChannel = 0;
        QVERIFY(makeCard(m_cards.filePath("day"),
                         {"2026-10-05T08:00:00,10,0x2,0x0", "2026-10-05T08:00:10,3,0x2,0x0,H265"},
                         {"--lenses", "1", "--size", "320x180", "--fps", "25"}));
        QVERIFY(makeCard(m_cards.filePath("damaged"), {"2026-10-05T08:00:00,6,0x2,0x0"},
                         {"--lenses", "1", "--size", "320x180", "--fps", "10", "--damage", "corrupt-block"}));
        // with sound, as cameras record: 40 ms sound blocks between the pictures
        for (const char *fps : {"1", "4", "10", "30"})
            QVERIFY(makeCard(m_cards.filePath(QString("rate") + fps), {"2026-10-06T09:00:00,9,0x2,0x8"},
                             {"--lenses", "2", "--size", "320x180", "--fps", fps}, false, true));
    }

    void cleanupTestCase()
    {
        QL_CloseStorage();
        MVR_Cleanup();
    }

    void pacing()
    {
        // frames are due at the times their stamps give from the frame that started the
        // clock; each step is (stamp ms, follows its kind's previous frame, now ms, wait)
        struct Step { qint64 stampMs; bool continuous; qint64 nowMs; qint64 wait; };
        const struct { const char *name; QVector<Step> steps; } table[] = {
            {"25 pictures a second", {{1000, false, 0, 0}, {1040, true, 0, 40}, {1080, true, 45, 35}}},
            {"time spent on a frame counts", {{1000, false, 0, 0}, {1100, true, 30, 70}, {1200, true, 130, 70}}},
            {"sound blocks after a later picture",
             {{1000, false, 0, 0}, {1000, true, 0, 0}, {1100, true, 0, 100}, {1040, true, 100, 0},
              {1080, true, 100, 0}, {1200, true, 100, 100}, {1120, true, 200, 0}, {1300, true, 200, 100}}},
            {"one picture a second", {{1000, false, 0, 0}, {2000, true, 0, 1000}, {3000, true, 1000, 1000}}},
            {"a gap between recordings",
             {{1000, false, 0, 0}, {1300, false, 0, 0}, {1340, true, 0, 40}, {61340, false, 40, 0}}},
            {"a seek back", {{5000, false, 0, 0}, {5100, true, 0, 100}, {2000, false, 100, 0}, {2040, true, 100, 40}}},
            {"small steps back are due", {{5000, false, 0, 0}, {4900, false, 0, 0}, {5040, true, 0, 40}}},
            {"late frames are not made up for",
             {{1000, false, 0, 0}, {1100, true, 600, 0}, {1140, true, 600, 40}, {1180, true, 700, 0}}},
            {"a clock jump within a recording", {{1000, false, 0, 0}, {21000, true, 0, 0}, {21040, true, 0, 40}}},
        };
        for (const auto &c : table) {
            PlayClock clock;
            for (int i = 0; i < c.steps.size(); ++i) {
                const Step &st = c.steps[i];
                QVERIFY2(clock.Wait(uint64_t(st.stampMs) * 90, st.continuous, st.nowMs) == st.wait,
                         qPrintable(QString("%1, step %2").arg(c.name).arg(i)));
            }
        }
        PlayClock clock;
        clock.Wait(90000, false, 0);
        clock.Restart();
        QCOMPARE(clock.Wait(90000 + 3600, true, 0), qint64(0));   // a restart starts from this frame
    }

    void realTime_data()
    {
        QTest::addColumn<int>("fps");
        QTest::newRow("4 frames a second") << 4;    // a picture every 250 ms
        QTest::newRow("10 frames a second") << 10;  // the demo card's
        QTest::newRow("30 frames a second") << 30;
    }

    void realTime()
    {
        // the picture's clock keeps pace with the wall clock, whatever the card's frame
        // rate and however its sound blocks fall between the pictures
        QFETCH(int, fps);
        QVERIFY(open(QString("rate%1").arg(fps)));
        const qint64 t0 = at("2026-10-06T09:00:00");
        VideoWnd w;
        w.resize(650, 411);
        w.AdjustLayout();
        w.show();
        QElapsedTimer clock;
        clock.start();
        w.StartPlay(long(t0), long(t0 + 9));
        // the wall time at which each second of the card first shows
        QMap<qint64, qint64> shownAt;
        while (clock.elapsed() < 15000 && !shownAt.contains(t0 + 7)) {
            QTest::qWait(5);
            const qint64 s = shownTime(w.videoWidget());
            if (s >= t0 && !shownAt.contains(s))
                shownAt[s] = clock.elapsed();
        }
        w.StopPlay();
        QVERIFY2(shownAt.contains(t0 + 1) && shownAt.contains(t0 + 7),
                 qPrintable(QString("seconds shown: %1").arg(shownAt.size())));
        const double wall = (shownAt[t0 + 7] - shownAt[t0 + 1]) / 1000.0;
        qInfo("%d frames a second: 6 s of pictures in %.3f s of wall time (%.3f of real time)", fps, wall, 6 / wall);
        QVERIFY2(wall > 5.4 && wall < 6.6, qPrintable(QString("6 s of pictures took %1 s").arg(wall)));
    }

    void callbackStream()
    {
        // the frame callback on its own: audio before any video opens nothing and is
        // not paced, a video frame opens the port, a codec change opens it again
        VideoWnd w;
        hDataPopper fake = reinterpret_cast<hDataPopper>(0x1);
        const QByteArray junk(64, char(0x55));
        QElapsedTimer clock;
        clock.start();
        QL_FrameInfo a = fakeFrame(QL_FRAME_G711U, 900000, junk);
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &a, QL_FRAME_OK);
        a.llTimeStamp += 3600;
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &a, QL_FRAME_OK);
        QVERIFY(!PlayThreadWorkFunc::IsPortOpen());
        QCOMPARE(PlayThreadWorkFunc::PlayPort(), 0);
        QVERIFY(clock.elapsed() < 30);
        // another lens is dropped
        g_curChannel = 1;
        QL_FrameInfo v = fakeFrame(QL_FRAME_H264, 900000, junk);
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &v, QL_FRAME_OK);
        QVERIFY(!PlayThreadWorkFunc::IsPortOpen());
        g_curChannel = 0;
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &v, QL_FRAME_OK);
        QVERIFY(PlayThreadWorkFunc::IsPortOpen());
        QCOMPARE(PlayThreadWorkFunc::LastVideoFrameType(), 1);
        QVERIFY(PlayThreadWorkFunc::PlayPort() > 0);
        // 40 ms later by the stamps: the callback waits about that long
        v.llTimeStamp += 3600;
        clock.restart();
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &v, QL_FRAME_OK);
        QVERIFY2(clock.elapsed() >= 38 && clock.elapsed() < 120, qPrintable(QString::number(clock.elapsed())));
        // H.265 from here on: the port is reopened at this frame
        QL_FrameInfo h = fakeFrame(QL_FRAME_H265, v.llTimeStamp + 27000, junk);
        clock.restart();
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &h, QL_FRAME_OK);
        QVERIFY(clock.elapsed() < 30);   // 300 ms gap: no wait
        QVERIFY(PlayThreadWorkFunc::IsPortOpen());
        QCOMPARE(PlayThreadWorkFunc::LastVideoFrameType(), 2);
        // a stamp that went back is not waited for
        h.llTimeStamp -= 90000;
        clock.restart();
        PlayThreadWorkFunc::PlayCallBackFunc(fake, &h, QL_FRAME_OK);
        QVERIFY(clock.elapsed() < 30);
        w.worker()->OnStopPlay();
        QVERIFY(!PlayThreadWorkFunc::IsPortOpen());
        QCOMPARE(PlayThreadWorkFunc::PlayPort(), 0);
        QCOMPARE(PlayThreadWorkFunc::LastVideoFrameType(), 0);
    }

    void playDay()
    {
        QVERIFY(open("day"));
        const qint64 t0 = at("2026-10-05T08:00:00");
        const qint64 t1 = at("2026-10-05T08:00:12");
        VideoWnd w;
        w.resize(650, 411);
        w.AdjustLayout();
        w.show();
        w.SetRecords({record(t0, 10), record(t0 + 10, 3)}, QDate(2026, 10, 5));
        QSignalSpy error(&w, &VideoWnd::sig_PlayError);
        const int threadsBefore = threadCount();

        QElapsedTimer clock;
        clock.start();
        w.StartPlay(long(t0), long(t1));
        QVERIFY(w.controlWidget()->playButton()->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) == t0, 3000);
        QVERIFY(w.videoWidget()->renderActive());
        // paced: after a second of playing the picture shows the card's second second
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) == t0 + 1, 3000);
        QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
        // the time line follows the decoded time
        QTRY_VERIFY(qAbs(w.controlWidget()->timeLine()->currentTime() - (t0 + 1)) <= 1);

        // pause: the picture stands still; resume: it goes on
        w.controlWidget()->playButton()->click();
        QVERIFY(!w.controlWidget()->playButton()->isChecked());
        QTest::qWait(300);
        const QImage still = w.videoWidget()->lastImage();
        QTest::qWait(1200);
        QCOMPARE(w.videoWidget()->lastImage(), still);
        const qint64 pausedAt = shownTime(w.videoWidget());
        QVERIFY(pausedAt >= t0 + 1 && pausedAt <= t0 + 3);
        w.controlWidget()->playButton()->click();
        QVERIFY(w.controlWidget()->playButton()->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(w.videoWidget()->lastImage() != still, 2000);

        // a click on the time line at 08:00:08 jumps there
        TimeLine *tl = w.controlWidget()->timeLine();
        // (zoomed in around that time, where a pixel is less than a second)
        for (int i = 0; i < 60 && tl->zoom() < 240; ++i) {
            const double wx = tl->xOfTime(t0 + 8);
            QWheelEvent e(QPointF(wx, 5), tl->mapToGlobal(QPoint(int(wx), 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(tl, &e);
        }
        const double x = tl->xOfTime(t0 + 8);
        QVERIFY2(x >= 0 && x < tl->width(), qPrintable(QString::number(x)));
        const QPoint p(int(x + 0.5), tl->height() / 2);
        QSignalSpy seek(&w, &VideoWnd::sig_PlaySeek);
        QTest::mouseClick(tl, Qt::LeftButton, Qt::NoModifier, p);
        QCOMPARE(seek.count(), 1);
        QVERIFY(qAbs(seek.at(0).at(0).toLongLong() - (t0 + 8)) <= 1);
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0 + 7, 3000);

        // the H.265 segment plays on the reopened port
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0 + 10, 5000);
        QCOMPARE(PlayThreadWorkFunc::LastVideoFrameType(), 2);

        // the end: a blank picture and "Play", the reader kept until the stop
        QTRY_VERIFY_WITH_TIMEOUT(w.videoWidget()->pixmap(Qt::ReturnByValue).isNull(), 6000);
        QVERIFY(!w.controlWidget()->playButton()->isChecked());
        QCOMPARE(w.controlWidget()->playButton()->toolTip(), QString("Play"));
        QVERIFY(w.isPlaying());
        QVERIFY(w.worker()->hasHandle());
        QCOMPARE(error.count(), 0);

        w.StopPlay();
        QVERIFY(!w.worker()->hasHandle());
        QCOMPARE(PlayThreadWorkFunc::PlayPort(), 0);
        QTRY_VERIFY(threadCount() <= threadsBefore);
    }

    void stopWhilePlaying()
    {
        QVERIFY(open("day"));
        const qint64 t0 = at("2026-10-05T08:00:00");
        VideoWnd w;
        w.resize(650, 411);
        w.AdjustLayout();
        w.show();
        const int threadsBefore = threadCount();
        w.StartPlay(long(t0), long(t0 + 12));
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0, 3000);
        QVERIFY(PlayThreadWorkFunc::IsPortOpen());
        w.StopPlay();
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.worker()->hasHandle());
        QVERIFY(!PlayThreadWorkFunc::IsPortOpen());
        QCOMPARE(PlayThreadWorkFunc::PlayPort(), 0);
        QVERIFY(w.videoWidget()->pixmap(Qt::ReturnByValue).isNull());
        QTest::qWait(300);
        QVERIFY(w.videoWidget()->lastImage().isNull());   // nothing arrives after the stop
        QTRY_VERIFY(threadCount() <= threadsBefore);
        // and a new start plays again
        w.StartPlay(long(t0 + 2), long(t0 + 12));
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0 + 2, 3000);
        w.StopPlay();
    }

    void stopBetweenSlowPictures()
    {
        // a stop does not wait out the second between two pictures of a 1 frame a second card
        QVERIFY(open("rate1"));
        const qint64 t0 = at("2026-10-06T09:00:00");
        VideoWnd w;
        w.resize(650, 411);
        w.AdjustLayout();
        w.show();
        w.StartPlay(long(t0), long(t0 + 9));
        // paced: a picture of the card is up (whichever; a loaded machine may step over one)
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0, 10000);
        // then the stop comes right after a new picture, a second before the next is due, so
        // a stop that waited the second out would end after the bar
        const qint64 seen = shownTime(w.videoWidget());
        QVERIFY2(seen < t0 + 7, qPrintable(QString::number(seen - t0)));
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) > seen, 5000);
        QElapsedTimer clock;
        clock.start();
        w.StopPlay();   // itself waits 200 ms
        QVERIFY2(clock.elapsed() < 800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!w.worker()->hasHandle());
    }

    void errors()
    {
        // a damaged block: "Playback error" reaches the main window, the picture goes
        QVERIFY(open("damaged"));
        const qint64 t0 = at("2026-10-05T08:00:00");
        {
            VideoWnd w;
            w.resize(650, 411);
            w.AdjustLayout();
            w.show();
            QSignalSpy error(&w, &VideoWnd::sig_PlayError);
            w.StartPlay(long(t0), long(t0 + 5));
            QTRY_VERIFY_WITH_TIMEOUT(error.count() >= 1, 10000);
            QTRY_VERIFY(!w.controlWidget()->playButton()->isChecked());
            w.StopPlay();
        }
        // no reader can be made (nothing is open): an error, and nothing is playing
        QL_CloseStorage();
        VideoWnd w;
        QSignalSpy error(&w, &VideoWnd::sig_PlayError);
        w.StartPlay(long(t0), long(t0 + 5));
        QTRY_COMPARE(error.count(), 1);
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.worker()->hasHandle());
        QTRY_VERIFY(!w.controlWidget()->playButton()->isChecked());
        // pause, resume and seek without a reader do nothing harmful
        emit w.sig_PausePlay();
        emit w.sig_ResumePlay();
        emit w.sig_PlaySeek(long(t0));
        w.StopPlay();
    }

    void windowGoesWhilePlaying()
    {
        // the window ends its play thread and the stream when it goes
        QVERIFY(open("day"));
        const qint64 t0 = at("2026-10-05T08:00:00");
        const int threadsBefore = threadCount();
        {
            VideoWnd w;
            w.resize(650, 411);
            w.AdjustLayout();
            w.show();
            w.StartPlay(long(t0), long(t0 + 12));
            QTRY_VERIFY_WITH_TIMEOUT(shownTime(w.videoWidget()) >= t0, 3000);
        }
        QVERIFY(!PlayThreadWorkFunc::IsPortOpen());
        QTRY_VERIFY(threadCount() <= threadsBefore);
    }
};

VANTORA_TEST_MAIN(TestLumexaPlayback)
#include "tst_lumexa_playback.moc"
