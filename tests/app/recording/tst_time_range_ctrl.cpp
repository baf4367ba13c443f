// The day editor driven with mouse events, its arithmetic, and the conversion to the
// strategy record's minutes.

#include "test_support.h"
#include "time_range_ctrl.h"

#include <QMouseEvent>
#include <QSignalSpy>

namespace {

using Bounds = QVector<QPair<qint64, qint64>>;   // seconds of the day, both included

// One pixel is one second: x = 16 + second of the day.
constexpr int kWideWidth = 86399 + 33;

int xAt(qint64 secondOfDay) { return int(secondOfDay) + kTimeRangeMargin; }

Bounds boundsOf(const TimeRangeCtrl &w)
{
    Bounds out;
    for (const TimeRangePtr &r : w.ranges())
        out << qMakePair(qint64(r->iStartTime - w.dayStart()), qint64(r->iEndTime - w.dayStart()));
    return out;
}

TimeRangePtr range(const TimeRangeCtrl &w, qint64 start, qint64 end)
{
    auto r = std::make_shared<_TimeRangeRecord>();
    r->iStartTime = w.dayStart() + start;
    r->iEndTime = w.dayStart() + end;
    return r;
}

void move(QWidget *w, int x, int y, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A gesture script: "hX" hover, "pX" press, "mX" move with the button down, "rX" or
// "rX@Y" release (y 5 unless given), "P"/"R" the same with the right button, "aS-E" addRange; X, S and E are seconds of the day.
void run(TimeRangeCtrl &w, const QString &script)
{
    for (const QString &op : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = op.at(0);
        const QString arg = op.mid(1);
        if (kind == QLatin1Char('a')) {
            const QStringList se = arg.split(QLatin1Char('-'));
            w.addRange(range(w, se[0].toLongLong(), se[1].toLongLong()));
            continue;
        }
        const QStringList xy = arg.split(QLatin1Char('@'));
        const int x = xAt(xy[0].toLongLong());
        const int y = xy.size() > 1 ? xy[1].toInt() : 5;
        if (kind == QLatin1Char('h'))
            move(&w, x, y, Qt::NoButton);
        else if (kind == QLatin1Char('m'))
            move(&w, x, y, Qt::LeftButton);
        else if (kind == QLatin1Char('p'))
            QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        else if (kind == QLatin1Char('r'))
            QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        else if (kind == QLatin1Char('P'))
            QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(x, y));
        else if (kind == QLatin1Char('R'))
            QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(x, y));
    }
}

} // namespace

class TstTimeRangeCtrl : public QObject
{
    Q_OBJECT
private slots:
    void gestures_data()
    {
        QTest::addColumn<Bounds>("initial");
        QTest::addColumn<QString>("script");
        QTest::addColumn<Bounds>("expected");
        QTest::addColumn<int>("emitted");

        const Bounds one{{3600, 7200}};
        const Bounds two{{3600, 7200}, {10800, 14400}};
        Bounds eight;
        for (int i = 0; i < 8; ++i)
            eight << qMakePair(qint64(i * 10000), qint64(i * 10000 + 5000));

        QTest::newRow("shorter than three minutes") << one << "h20000 p20000 m20100 r20179" << one << 1;
        QTest::newRow("three minutes is kept") << Bounds{} << "h20000 p20000 m20100 r20180"
                                               << Bounds{{20000, 20180}} << 1;
        QTest::newRow("drawn leftward") << Bounds{} << "h20000 p20000 m19000 r19000" << Bounds{} << 1;
        QTest::newRow("added inside another") << one << "a4000-5000" << one << 0;
        QTest::newRow("drawn over two absorbs both") << two << "h1800 p1800 m20000 r20000"
                                                     << Bounds{{1800, 20000}} << 1;
        QTest::newRow("drawn up to a start") << one << "h1000 p1000 m3600 r3600" << Bounds{{1000, 7200}} << 1;
        QTest::newRow("added from an end") << one << "a7200-9000" << Bounds{{3600, 9000}} << 0;
        QTest::newRow("bridge joins both") << two << "a7000-11000" << Bounds{{3600, 14400}} << 0;
        QTest::newRow("released 11 px above deletes") << one << "h5000 p5000 m5100 r5100@-11" << Bounds{} << 1;
        QTest::newRow("released 10 px above moves") << one << "h5000 p5000 m5100 r5100@-10"
                                                    << Bounds{{3700, 7300}} << 1;
        QTest::newRow("short start dragged to its end") << Bounds{{3600, 3900}} << "h3600 p3600 m3800 m3850 r3850"
                                                        << Bounds{{3720, 3900}} << 1;
        QTest::newRow("end dragged") << one << "h7200 p7200 m8000 r8000" << Bounds{{3600, 8000}} << 1;
        QTest::newRow("move stops before day start") << one << "h5000 p5000 m2000 m1000 r1000"
                                                     << Bounds{{600, 4200}} << 1;
        QTest::newRow("start never reaches 00:00:00") << one << "h5000 p5000 m1400 r1400" << one << 1;
        QTest::newRow("move may end at day end") << Bounds{{80000, 84000}} << "h82000 p82000 m84399 m84500 r84500"
                                                 << Bounds{{82399, 86399}} << 1;
        Bounds nine = eight;
        nine << qMakePair(qint64(86000), qint64(86300));
        QTest::newRow("eight ranges: free press ignored, add works")
            << eight << "h6000 p6000 m6500 r6500 a86000-86300" << nine << 0;
        QTest::newRow("eight ranges: a range still moves") << eight << "h2500 p2500 m2600 r2600"
                                                           << [&] { Bounds b = eight; b[0] = {100, 5100}; return b; }()
                                                           << 1;
        QTest::newRow("click without moving") << one << "h5000 p5000 r5000" << one << 1;
        QTest::newRow("right button ignored") << one << "h20000 P20000 m20500 R20500" << one << 0;
    }

    void gestures()
    {
        QFETCH(Bounds, initial);
        QFETCH(QString, script);
        QFETCH(Bounds, expected);
        QFETCH(int, emitted);

        TimeRangeCtrl w;
        w.resize(kWideWidth, 40);
        w.setDayIndex(3);
        for (const auto &b : initial)
            w.addRange(range(w, b.first, b.second));
        QCOMPARE(boundsOf(w), initial);
        QSignalSpy spy(&w, &TimeRangeCtrl::timeRangeChanged);
        run(w, script);
        QCOMPARE(boundsOf(w), expected);
        QCOMPARE(spy.count(), emitted);
        for (const auto &args : spy)
            QCOMPARE(args.at(0).toInt(), 3);
        for (const TimeRangePtr &r : w.ranges())
            QCOMPARE(int(r->bValid), 1);
    }

    // The page's copies share the records: a drag changes what the page holds.
    void rangesAreShared()
    {
        TimeRangeCtrl w;
        w.resize(kWideWidth, 40);
        const TimeRangePtr held = range(w, 3600, 7200);
        w.addRange(held);
        QCOMPARE(held->iColor, kTimeRangeDefaultColor);
        run(w, "h5000 p5000 m6000 r6000");
        QCOMPARE(held->iStartTime - w.dayStart(), qint64(4600));
    }

    void wholeDayAndPresets()
    {
        TimeRangeCtrl w;
        w.setDayIndex(6);
        w.addRange(range(w, 3600, 7200));
        QSignalSpy spy(&w, &TimeRangeCtrl::timeRangeChanged);
        w.clearRanges();
        QCOMPARE(spy.count(), 0);
        w.setWholeDay(0, kTimeRangeDefaultColor);
        QCOMPARE(boundsOf(w), (Bounds{{0, 86399}}));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 6);
        QCOMPARE(timeRangeStartMinute(*w.ranges()[0], w.dayStart()), 0);
        QCOMPARE(timeRangeEndMinute(*w.ranges()[0], w.dayStart()), 1440);

        w.clearRanges();
        auto work = std::make_shared<_TimeRangeRecord>();
        work->iStartTime = w.timeOfDay(8, 0, 0);
        work->iEndTime = w.timeOfDay(17, 59, 59);
        w.addRange(work);
        QCOMPARE(timeRangeStartMinute(*work, w.dayStart()), 480);
        QCOMPARE(timeRangeEndMinute(*work, w.dayStart()), 1080);

        // Stored minutes load back to the same ranges; three minutes or less are dropped.
        w.clearRanges();
        w.addRange(timeRangeFromMinutes(480, 1080, w.dayStart()));
        w.addRange(timeRangeFromMinutes(0, 3, w.dayStart()));
        w.addRange(timeRangeFromMinutes(1200, 1440, w.dayStart()));
        QCOMPARE(boundsOf(w), (Bounds{{28800, 64799}, {72000, 86399}}));
    }

    void pixelMapping_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<qint64>("second");
        // Width 400: the bar spans x 16 to 383.
        QTest::newRow("left margin") << 16 << qint64(0);
        QTest::newRow("right margin") << 383 << qint64(86399);
        QTest::newRow("middle") << 200 << qint64(43317);   // 184/367 of the day, truncated
        QTest::newRow("before the bar") << 0 << qint64(-3766);
    }

    void pixelMapping()
    {
        QFETCH(int, x);
        QFETCH(qint64, second);
        TimeRangeCtrl w;
        w.resize(400, 40);
        QCOMPARE(w.timeAtX(x) - w.dayStart(), second);
        if (second >= 0)
            QVERIFY(qAbs(w.xOfTime(w.timeAtX(x)) - x) <= 1);
    }

    // Presses outside the day are ignored; a press left of the bar creates nothing.
    void pressOutsideTheDay()
    {
        TimeRangeCtrl w;
        w.resize(400, 40);
        QSignalSpy spy(&w, &TimeRangeCtrl::timeRangeChanged);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 5));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
        QVERIFY(w.ranges().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void paintsWithoutRanges()
    {
        TimeRangeCtrl w;
        w.resize(600, 40);
        w.setWholeDay(0, kTimeRangeDefaultColor);
        QImage img(w.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        w.render(&img);
        QCOMPARE(img.pixelColor(300, 30), QColor(185, 204, 136));
        w.clearRanges();
        img.fill(Qt::white);
        w.render(&img);
        QVERIFY(img.pixelColor(300, 30) != QColor(185, 204, 136));
    }
};

VANTORA_TEST_MAIN(TstTimeRangeCtrl)
#include "tst_time_range_ctrl.moc"
