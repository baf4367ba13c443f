// The main window on a real X server with a loaded two-lens card, a selected day and
// its segments; the picture is kept in the build's screenshots folder.

#include "lumexa_fixture.h"
#include "ui_lumexa.h"
#include "video_wnd.h"

#include <QSettings>

using namespace lumexatest;

class TestLumexaScreenshot : public QObject {
    Q_OBJECT

private slots:
    void mainWindow()
    {
        QTemporaryDir cards;
        const QString root = cards.filePath("card");
        QVERIFY(makeCard(root, {"2026-10-05T08:00:00,600,0x8,0x8", "2026-10-05T12:30:00,1800,0x10,0x0",
                                "2026-10-05T18:00:00,900,0x80,0x10", "2026-10-09T12:00:00,60,0x2,0x2"},
                         {"--lenses", "2"}));
        ToolDir dir;
        {
            QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
            s.setValue("CONFIG/Language", 1);
        }
        BoxWatcher boxes;
        g_autoLoadPending = false;
        Lumexa w;
        w.driveTimer()->stop();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(load(&w, root));
        // the newest month is this year's November or earlier: turn to October 2026
        w.form()->m_calendar->setCurrentPage(2026, 10);
        w.form()->m_calendar->setSelectedDate(QDate(2026, 10, 5));
        w.OnCalendarClicked(QDate(2026, 10, 5));
        QCOMPARE(int(w.records().size()), 3);
        QTest::qWait(300);
        const QImage shot = w.grab().toImage();
        const QString out = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out);
        QVERIFY(shot.save(out + "/lumexa_main.png"));
        QCOMPARE(shot.size(), QSize(660, 701));
        // the yellow band of the 12:30 segment and the calendar's red dots are drawn
        int yellow = 0, red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                yellow += c.red() > 240 && c.green() > 240 && c.blue() < 20;
                red += c.red() > 220 && c.green() < 40 && c.blue() < 40;
            }
        QVERIFY(yellow > 20);
        QVERIFY(red > 10);
    }
};

VANTORA_TEST_MAIN(TestLumexaScreenshot)
#include "tst_lumexa_screenshot.moc"
