// The export tool's building blocks: the marked calendar, the click-to-jump slider, the
// screen helpers, the custom event, the log writer and the help text.

#include "help_dialog.h"
#include "log_file.h"
#include "lumexa_fixture.h"
#include "my_calendar.h"
#include "my_event.h"
#include "my_slider.h"
#include "screen_helpers.h"

#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTextCharFormat>
#include <QTranslator>

#include <thread>
#include <vector>

class TestLumexaParts : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;

    QByteArray readLog(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void calendarSelectionAfterLocaleChange()
    {
        // built under a Monday-first system locale, then given the window's language
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        MyCalendar c;
        QLocale::setDefault(before);
        c.setSelectedDate(QDate(2026, 12, 17));
        QSignalSpy changed(&c, &QCalendarWidget::selectionChanged);
        c.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto *view = c.findChild<QTableView *>("qt_calendar_calendarview");
        QVERIFY(view);
        const QModelIndexList shown = view->selectionModel()->selectedIndexes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().data().toInt(), 17);
        QCOMPARE(changed.count(), 0);
    }

    void calendarWeekdayNamesFitNarrowColumns()
    {
        MyCalendar c;
        c.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        c.resize(182, 180);   // the window's calendar: 26 pixels a column
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QFont f = c.font();
        if (c.headerTextFormat().hasProperty(QTextFormat::FontPointSize))
            f.setPointSizeF(c.headerTextFormat().fontPointSize());
        int widest = 0;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            widest = qMax(widest, QFontMetrics(f).horizontalAdvance(c.locale().dayName(day, QLocale::ShortFormat)));
        auto *view = c.findChild<QTableView *>("qt_calendar_calendarview");
        QVERIFY(view);
        QVERIFY2(widest <= view->columnWidth(0) - 8, qPrintable(QString("%1 in %2").arg(widest).arg(view->columnWidth(0))));
    }

    void calendarMarks()
    {
        MyCalendar c;
        QByteArray flags(31, '0');
        flags[2] = '1';
        c.SetMonthRecordDays("202405", flags);
        QVERIFY(c.IsMarked(QDate(2024, 5, 3)));
        QVERIFY(!c.IsMarked(QDate(2024, 5, 4)));
        QVERIFY(!c.IsMarked(QDate(2024, 6, 3)));
        QVERIFY(!c.IsMarked(QDate(2023, 5, 3)));
        // flags shorter than the month: the later days are never read
        c.SetMonthRecordDays("202405", QByteArray(28, '1'));
        QVERIFY(c.IsMarked(QDate(2024, 5, 28)));
        QVERIFY(!c.IsMarked(QDate(2024, 5, 29)));
        QVERIFY(!c.IsMarked(QDate(2024, 5, 31)));
        c.SetMonthRecordDays("", flags);
        QVERIFY(!c.IsMarked(QDate(2024, 5, 3)));
        c.SetMonthRecordDays("202405", "");
        QVERIFY(!c.IsMarked(QDate(2024, 5, 3)));
        // the dot is really painted: a red pixel in the top right corner of the cell
        c.SetMonthRecordDays("202405", flags);
        c.setCurrentPage(2024, 5);
        c.resize(400, 300);
        c.show();
        const QImage img = c.grab().toImage();
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                red += px.red() > 200 && px.green() < 60 && px.blue() < 60;
            }
        QVERIFY(red > 5);
    }

    void sliderJumps()
    {
        MySlider s;
        s.setOrientation(Qt::Horizontal);
        s.setRange(0, 100);
        s.resize(200, 20);
        s.setValue(90);
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(s.value(), 25);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(50, 10));
        s.setValue(90);
        QTest::mousePress(&s, Qt::RightButton, {}, QPoint(150, 10));
        QCOMPARE(s.value(), 90);
    }

    void screens()
    {
        QCOMPARE(ScreenIndexAt(QPoint(-100000, -100000)), -1);
        QCOMPARE(ScreenIndexAt(QGuiApplication::primaryScreen()->geometry().topLeft()), 0);
        QVERIFY(ScreenGeometryAt(QPoint(-100000, -100000)).isNull());
        // under a point outside every screen the helpers measure the default screen
        QCursor::setPos(-100000, -100000);
        QCOMPARE(AvailableWidthUnderCursor(), QGuiApplication::primaryScreen()->availableGeometry().width());
    }

    void eventCarriesValues()
    {
        MyEvent e(1003, 0, -42);
        QCOMPARE(int(e.type()), 1003);
        QCOMPARE(e.m_value1, 0);
        QCOMPARE(e.m_value2, -42);
    }

    void logLineFormat()
    {
        const QString path = m_dir.filePath("format.log");
        LogInit(DEBUG, path.toUtf8().constData());
        LogPrint(DEBUG, "Lumexa:: %s() Enter, n = %d", "Test", 7);
        const QByteArray log = readLog(path);
        const QRegularExpression re(
            "^ \\[DEBUG\\]\\[(\\d\\d)/(\\d\\d) \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]Lumexa:: Test\\(\\) Enter, n = 7\r\n$");
        const auto m = re.match(QString::fromUtf8(log));
        QVERIFY2(m.hasMatch(), log.constData());
        QCOMPARE(m.captured(1).toInt(), QDate::currentDate().day());   // day before month
        QCOMPARE(m.captured(2).toInt(), QDate::currentDate().month());
    }

    void logLevels_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("error") << 1 << QStringList{"ERROR"};
        QTest::newRow("debug") << 2 << QStringList{"ERROR", "DEBUG"};
        QTest::newRow("all") << 3 << QStringList{"ERROR", "DEBUG", "ALLLOG"};
    }

    void logLevels()
    {
        QFETCH(int, threshold);
        QFETCH(QStringList, written);
        const QString path = m_dir.filePath(QString("level%1.log").arg(threshold));
        LogInit(threshold, path.toUtf8().constData());
        LogSetLevel(7);   // ignored
        QCOMPARE(LogLevel(), threshold);
        LogPrint(ERROR, "e");
        LogPrint(DEBUG, "d");
        LogPrint(ALLLOG, "a");
        LogPrint(4, "never");
        if (written.isEmpty()) {
            QVERIFY(!QFile::exists(path));   // threshold 0 creates no file at all
            return;
        }
        QStringList got;
        for (const QByteArray &l : readLog(path).split('\n'))
            if (!l.isEmpty())
                got << QString::fromLatin1(l.mid(2, l.indexOf(']') - 2));
        QCOMPARE(got, written);
    }

    void logThreadsNeverInterleave()
    {
        const QString path = m_dir.filePath("threads.log");
        LogInit(DEBUG, path.toUtf8().constData());
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t] {
                const std::string body(3000, char('a' + t));
                for (int i = 0; i < 100; ++i)
                    LogPrint(DEBUG, "%s", body.c_str());
            });
        for (auto &t : threads)
            t.join();
        const QList<QByteArray> lines = readLog(path).split('\n');
        int count = 0;
        for (const QByteArray &l : lines) {
            if (l.isEmpty())
                continue;
            ++count;
            QVERIFY(l.endsWith('\r'));
            const QByteArray body = l.mid(l.indexOf(']', 10) + 1).chopped(1);
            QCOMPARE(body.size(), 3000);
            QCOMPARE(body.count(body.at(0)), 3000);
        }
        QCOMPARE(count, 800);
    }

    void logLongMessageCut()
    {
        const QString path = m_dir.filePath("long.log");
        LogInit(DEBUG, path.toUtf8().constData());
        const std::string huge(200000, 'x');
        LogPrint(DEBUG, "%s", huge.c_str());
        LogPrint(DEBUG, "after");
        const QList<QByteArray> lines = readLog(path).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].size(), LOG_LINE_MAX + 1);   // the line's bytes and CR
        QVERIFY(lines[1].endsWith("after\r"));
    }

    void logLongPathKept259()
    {
        // a path of more than 259 bytes keeps its first 259: that file is written, and
        // nothing past the buffer
        const QString folder = m_dir.path() + "/" + QString(100, 'd');
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + "/";
        while (path.toUtf8().size() < 300)
            path += "f";
        LogInit(DEBUG, path.toUtf8().constData());
        LogPrint(DEBUG, "cut");
        const QString kept = QString::fromUtf8(path.toUtf8().left(259));
        QVERIFY(QFileInfo(kept).size() > 0);
        QVERIFY(!QFile::exists(path));
        LogInit(0, "");
    }

    void helpTextInBothLanguages()
    {
        HelpDialog english;
        const QString en = english.text();
        QVERIFY(en.startsWith("Instructions for use:\n\n1. Select the recording data directory"));
        QVERIFY(!en.endsWith('\n'));
        QCOMPARE(en.split("\n\n").size(), 10);   // heading and nine items
        QVERIFY(en.contains("\n\n9. The default export directory"));
        QCOMPARE(english.windowTitle(), QString("HelpDialog"));

        QTranslator zh;
        QVERIFY(zh.load(":/lumexa_zh.qm"));
        QCoreApplication::installTranslator(&zh);
        english.RetranslateUi();
        const QString chinese = english.text();
        QCoreApplication::removeTranslator(&zh);
        QVERIFY(chinese.startsWith(QString::fromUtf8("\n 使用说明：\n\n1.")));
        QVERIFY(chinese.contains(QString::fromUtf8("\n\n9.")));
        QCOMPARE(english.windowTitle(), QString::fromUtf8("帮助"));
        english.RetranslateUi();
        QCOMPARE(english.text(), en);
    }
};

VANTORA_TEST_MAIN(TestLumexaParts)
#include "tst_lumexa_parts.moc"
