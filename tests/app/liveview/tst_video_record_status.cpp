// The pane's status badge: the record time from its ticks or from a start time, the
// blinking record icon, the talk and sound icons, and the types it ignores.

#include "video_record_status.h"

#include "app_globals.h"
#include "test_support.h"

#include <QDateTime>
#include <QtTest>

class TestVideoRecordStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { appRootDir = vantora::test::builtSkinDir(); }

    void countsTicksWithoutStartTime()
    {
        VideoRecordStatus badge;
        badge.show();
        badge.setStatus(1, true, 0);
        QCOMPARE(badge.timeText(), QString("00:00"));
        QVERIFY(badge.isTimeVisible());
        QVERIFY(badge.isTimerRunning());
        QTest::qWait(1150);   // two ticks: one second
        QCOMPARE(badge.timeText(), QString("00:01"));
        QTest::qWait(1000);
        QCOMPARE(badge.timeText(), QString("00:02"));
        // switched on again without a start time: counting starts over
        badge.setStatus(1, true, 0);
        QCOMPARE(badge.timeText(), QString("00:00"));
        badge.setStatus(1, false);
        QVERIFY(!badge.isTimerRunning());
        QVERIFY(!badge.isTimeVisible());
        QVERIFY(!badge.isRecordIconVisible());
    }

    void showsTimeSinceStart_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("65 s") << qint64(65500) << "01:05";
        QTest::newRow("under an hour") << qint64(3599000) << "59:59";
        QTest::newRow("one hour") << qint64(3600000) << "01:00:00";
        QTest::newRow("1 h 1 m 1 s") << qint64(3661000) << "01:01:01";
        QTest::newRow("start in the future") << qint64(-5000) << "00:00";
    }
    void showsTimeSinceStart()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, text);
        VideoRecordStatus badge;
        badge.setStatus(1, true, QDateTime::currentMSecsSinceEpoch() - agoMs);
        QCOMPARE(badge.timeText(), text);
    }

    // 500 ms shown, 500 ms hidden; the time stays.
    void recordIconBlinks()
    {
        VideoRecordStatus badge;
        badge.show();
        badge.setStatus(1, true, 0);
        QVERIFY(badge.isRecordIconVisible());
        QList<bool> seen;
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= 4; ++i) {
            QTest::qWait(int(i * 500 + 250 - t.elapsed()));
            seen << badge.isRecordIconVisible();
            QVERIFY(badge.isTimeVisible());
        }
        QCOMPARE(seen, (QList<bool>{false, true, false, true}));
    }

    // A recording whose device is away: lit icon, no blinking, the waiting text; a start
    // brings the time back from the recording's start, a stop ends the waiting state.
    void waitingForTheDevice()
    {
        VideoRecordStatus badge;
        badge.show();
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 65500;
        badge.setStatus(1, true, start);
        badge.setWaiting(true);
        QVERIFY(badge.isWaiting());
        QCOMPARE(badge.timeText(), QString("Waiting for the device"));
        QVERIFY(!badge.isTimerRunning());
        QTest::qWait(1100);
        QVERIFY(badge.isRecordIconVisible());
        QVERIFY(badge.isTimeVisible());
        QCOMPARE(badge.timeText(), QString("Waiting for the device"));

        badge.setStatus(1, true, QDateTime::currentMSecsSinceEpoch() - 65500);
        QVERIFY(!badge.isWaiting());
        QVERIFY(badge.isTimerRunning());
        QCOMPARE(badge.timeText(), QString("01:05"));

        badge.setWaiting(true);
        badge.setWaiting(false);
        QVERIFY(!badge.isWaiting());
        QVERIFY(!badge.isRecordIconVisible());
        QVERIFY(!badge.isTimeVisible());
        badge.setWaiting(true);
        badge.setStatus(0, false);
        QVERIFY(!badge.isWaiting());
        QVERIFY(!badge.isTimeVisible());
    }

    void iconsAndIgnoredTypes()
    {
        VideoRecordStatus badge;
        badge.show();
        badge.setStatus(2, true);
        badge.setStatus(3, true);
        QVERIFY(badge.isSoundVisible());
        QVERIFY(badge.isTalkVisible());
        QVERIFY(!badge.isTimeVisible());
        badge.setStatus(4, false);
        badge.setStatus(7, true);
        QVERIFY(badge.isSoundVisible() && badge.isTalkVisible());
        QVERIFY(!badge.isTimeVisible() && !badge.isTimerRunning());
        badge.setStatus(1, true, 0);
        badge.setStatus(0, true);
        QVERIFY(!badge.isSoundVisible() && !badge.isTalkVisible());
        QVERIFY(!badge.isTimeVisible() && !badge.isRecordIconVisible());
        QVERIFY(!badge.isTimerRunning());
    }
};

QTEST_MAIN(TestVideoRecordStatus)
#include "tst_video_record_status.moc"
