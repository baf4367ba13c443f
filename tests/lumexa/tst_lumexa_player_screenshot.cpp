// The main window playing a fixture day on a real X server: the picture, the time line
// with the day's coloured segments and the control bar; then the player in full screen.
// Both pictures are kept in the build's screenshots folder.

#include "lumexa_fixture.h"
#include "pattern_encoder.h"
#include "time_line.h"
#include "ui_lumexa.h"
#include "video_control_widget.h"
#include "video_widget_rgb.h"
#include "video_wnd.h"

#include <QScreen>
#include <QSettings>

using namespace lumexatest;

namespace {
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
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), img.width(),
                                        img.width(), img.height(), &s)
               ? qint64(s)
               : -1;
}

int countColour(const QImage &img, const QRect &area, bool (*match)(const QColor &))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += match(img.pixelColor(x, y));
    return n;
}
} // namespace

class TestLumexaPlayerScreenshot : public QObject {
    Q_OBJECT

private slots:
    void playing()
    {
        QTemporaryDir cards;
        const QString root = cards.filePath("card");
        QVERIFY(makeCard(root, {"2026-10-05T08:00:00,40,0x8,0x8", "2026-10-05T12:30:00,20,0x10,0x0",
                                "2026-10-05T18:00:00,20,0x80,0x10"},
                         {"--lenses", "2", "--size", "320x180", "--fps", "10"}));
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
        w.form()->m_calendar->setCurrentPage(2026, 10);
        w.form()->m_calendar->setSelectedDate(QDate(2026, 10, 5));
        w.OnCalendarClicked(QDate(2026, 10, 5));
        VideoWnd *player = w.videoWnd();
        QVERIFY(player->isPlaying());
        const qint64 t0 = at("2026-10-05T08:00:00");
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(player->videoWidget()) >= t0 + 1, 8000);
        QTest::qWait(200);

        const QString out = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out);
        const QImage shot = w.grab().toImage();
        QVERIFY(shot.save(out + "/lumexa_playing.png"));
        // the picture: the pattern is not the grey background
        const QRect pic = player->videoWidget()->geometry().translated(player->pos());
        const int grey = countColour(shot, pic, [](const QColor &c) {
            return c.red() == 75 && c.green() == 75 && c.blue() == 75;
        });
        QVERIFY2(grey < pic.width() * pic.height() / 2, qPrintable(QString::number(grey)));
        // the time line: the yellow band of the 12:30 segment and the red cursor
        TimeLine *tl = player->controlWidget()->timeLine();
        const QRect line = QRect(tl->mapTo(&w, QPoint(0, 0)), tl->size());
        QVERIFY(countColour(shot, line, [](const QColor &c) {
                    return c.red() > 240 && c.green() > 240 && c.blue() < 20;
                }) > 10);
        QVERIFY(countColour(shot, line, [](const QColor &c) {
                    return c.red() > 240 && c.green() < 20 && c.blue() < 20;
                }) > 5);

        // full screen on the screen under the cursor
        player->OnFullScreen(true);
        QTRY_VERIFY(player->isFullScreen());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_COMPARE(player->videoWidget()->size(), screen.size());
        const qint64 before = shownTime(player->videoWidget());
        QTRY_VERIFY_WITH_TIMEOUT(shownTime(player->videoWidget()) > before, 3000);
        QTest::qWait(300);
        const QImage full = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(full.save(out + "/lumexa_fullscreen.png"));
        QVERIFY(player->controlWidget()->isVisible());
        QCOMPARE(player->controlWidget()->geometry().bottom(), screen.height() - 1);
        player->OnFullScreen(false);
        QTRY_VERIFY(!player->isWindow());
        QCOMPARE(player->geometry(), QRect(5, 30, 650, 411));
        w.close();
    }
};

VANTORA_TEST_MAIN(TestLumexaPlayerScreenshot)
#include "tst_lumexa_player_screenshot.moc"
