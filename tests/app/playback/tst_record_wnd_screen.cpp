// The device playback window on a real X screen: the left panel, calendar and day cells
// take their large sizes from a primary screen 2,560 pixels wide; a screenshot is kept.

#include "test_support.h"

#include "my_calendar.h"
#include "record_wnd.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

class TstRecordWndScreen : public QObject
{
    Q_OBJECT

private slots:
    void sizesFollowTheScreen()
    {
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        const bool large = screenWidth >= 2560;
        RecordWnd w;
        w.resize(screenWidth - 100, 1200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.leftPanel()->width(), large ? 460 : 230);
        QCOMPARE(w.calendar()->height(), large ? 410 : 205);
        QCOMPARE(w.calendar()->cellWidth(), large ? 60 : 30);
        QCOMPARE(w.calendar()->cellHeight(), large ? 60 : 30);
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(w.grab().save(QStringLiteral("%1/record_wnd_%2.png").arg(dir).arg(screenWidth)));
        }
    }
};

VANTORA_TEST_MAIN(TstRecordWndScreen)
#include "tst_record_wnd_screen.moc"
