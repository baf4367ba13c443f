// The export tool's main window on fixture cards: start-up, loading and its statuses,
// the recorded days and the day's segments, lens and clip, the export checks, progress
// and events, the choice among volumes, language switching and closing.

#include "help_dialog.h"
#include "lumexa_fixture.h"
#include "my_calendar.h"
#include "my_event.h"
#include "system_config_dialog.h"
#include "ui_lumexa.h"
#include "video_wnd.h"

#include <QComboBox>
#include <QFileDialog>
#include <QSettings>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace lumexatest;

namespace {

const QString kLowResolution =
    "The current resolution is too low, and the software interface is not fully displayed";

QString english(const QString &dir)
{
    QSettings s(dir + "/LumexoConfig.ini", QSettings::IniFormat);
    s.setValue("CONFIG/Language", 1);
    s.sync();
    return dir;
}

// Holds the window's export thread busy, so the worker reads nothing and the test alone
// posts the worker's events; released (before the window goes) the queued calls run.
class HoldExport
{
public:
    explicit HoldExport(Lumexa *w)
    {
        QThread *thread = w->findChild<QThread *>();
        m_blocker.moveToThread(thread);
        QMetaObject::invokeMethod(&m_blocker, [this] { m_release.acquire(); }, Qt::QueuedConnection);
    }
    ~HoldExport()
    {
        m_release.release();
        // the blocker must leave its thread's queue before it goes
        QMetaObject::invokeMethod(&m_blocker, [] {}, Qt::BlockingQueuedConnection);
    }

private:
    QObject m_blocker;
    QSemaphore m_release;
};

} // namespace

class TestLumexaWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_cards;
    QString m_card;          // two lenses, October and November 2026
    BoxWatcher *m_boxes = nullptr;

    QString card(const QString &name) const { return m_cards.filePath(name); }

    // A window on a fresh program folder, with the automatic scan held back.
    struct Window {
        ToolDir dir;
        std::unique_ptr<Lumexa> w;
        explicit Window(bool inEnglish = true)
        {
            if (inEnglish)
                english(dir.path());
            g_autoLoadPending = false;
            w.reset(new Lumexa);
            w->driveTimer()->stop();
        }
        Ui::LumexaClass *ui() const { return w->form(); }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_cards.isValid());
        m_card = card("two");
        QVERIFY(makeCard(m_card, {"2026-10-05T08:00:00,4,0x8,0x8", "2026-10-05T09:00:00,4,0x0,0x10",
                                  "2026-10-05T10:00:00,4,0x10,0x0", "2026-10-07T12:00:00,4,0x2,0x2",
                                  "2026-11-02T12:00:00,4,0x4,0x4"},
                         {"--lenses", "2"}));
        QVERIFY(makeCard(card("april2022"), {"2022-03-10T12:00:00,2,0x2,0x2", "2022-04-15T12:00:00,2,0x2,0x2"}));
        QVERIFY(makeCard(card("march2022"), {"2022-03-10T12:00:00,2,0x2,0x2"}));
        QVERIFY(makeCard(card("dec2023"), {"2023-12-20T12:00:00,2,0x2,0x2"}));
        QVERIFY(makeCard(card("formatting"), {"2026-10-05T12:00:00,2,0x2,0x2"}, {"--damage", "marker"}));
        QVERIFY(makeCard(card("badindex"), {"2026-10-05T12:00:00,2,0x2,0x2"}, {"--damage", "corrupt-index"}));
        QVERIFY(QDir().mkpath(card("empty")));
        m_boxes = new BoxWatcher;
        // the offscreen screen (800 x 600) is lower than the window: every start warns
        m_boxes->ignored << kLowResolution;
    }

    void cleanupTestCase()
    {
        delete m_boxes;
    }

    void init()
    {
        m_boxes->clear();
        m_boxes->answer = QMessageBox::Yes;
    }

    void startUp()
    {
        m_boxes->ignored.clear();
        Window win(false);   // first start: Chinese
        m_boxes->ignored << kLowResolution;
        Lumexa *w = win.w.get();
        // 800 x 600 offscreen: the window does not fit and says so
        QCOMPARE(m_boxes->seen, QStringList{QString::fromUtf8("提示|当前分辨率过低，软件界面显示不全")});
        QCOMPARE(g_pMainWindow, w);
        QCOMPARE(w->windowTitle(), QString("Lumexa"));
        QCOMPARE(win.ui()->m_lb_title->text(), QString("Lumexa_1.0.8"));
        QCOMPARE(w->size(), QSize(660, 701));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(win.ui()->m_lb_tips->text(), QString::fromUtf8("录像盘自动检测中..."));
        QCOMPARE(win.ui()->m_btn_StartExport->text(), QString::fromUtf8("开始导出"));
        QCOMPARE(win.ui()->m_pb_ExportProgress->text(), QString("0.00%"));
        QCOMPARE(win.ui()->m_pb_ExportProgress->maximum(), 10000);
        QCOMPARE(win.ui()->m_dt_StartTime->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(win.ui()->m_dt_EndTime->dateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
        QCOMPARE(win.ui()->m_dt_StartTime->displayFormat(), QString("yyyy/MM/dd hh:mm:ss"));
        QCOMPARE(win.ui()->m_le_ExportSavePath->text(), win.dir.path() + "/Video/Lumexo/");
        QCOMPARE(win.ui()->m_calendar->locale().language(), QLocale::Chinese);
        QCOMPARE(win.ui()->m_calendar->minimumDate(), QDate(2005, 4, 20));
        QVERIFY(win.ui()->m_btn_SwitchGunChannel->isChecked());
        QVERIFY(!win.ui()->m_btn_SwitchGunChannel->isVisible() || !win.ui()->m_btn_SwitchGunChannel->isVisibleTo(w));
        QVERIFY(win.ui()->m_btn_help->styleSheet().contains(win.dir.path() + "/Skin/Lumexo/title_helpA.png"));
        // the calendar is laid out as the frame asks for a unit of 15
        QCOMPARE(win.ui()->m_calendar->geometry(), QRect(10, 451, 240, 240));
        QCOMPARE(w->videoWnd()->geometry(), QRect(5, 30, 650, 411));
        // the first scan waits 2 s (restarted here by hand to look at it)
        win.w.reset();
        QCOMPARE(g_pMainWindow, nullptr);
    }

    // The operator clicks into a time field's hour and types the time: the digits replace
    // the filled sections, in the start and the end field alike.
    void typedDigitsSetTheTime_data()
    {
        QTest::addColumn<bool>("endField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("expected");
        const QDate today = QDate::currentDate();
        QTest::newRow("start, hour and minute") << false << "1234" << QDateTime(today, QTime(12, 34, 0));
        QTest::newRow("end, hour to second") << true << "081530" << QDateTime(today, QTime(8, 15, 30));
        QTest::newRow("start, one-digit hour") << false << "7" << QDateTime(today, QTime(7, 0, 0));
    }
    void typedDigitsSetTheTime()
    {
        QFETCH(bool, endField);
        QFETCH(QString, typed);
        QFETCH(QDateTime, expected);
        Window win(true);
        Lumexa *w = win.w.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QDateTimeEdit *e = endField ? win.ui()->m_dt_EndTime : win.ui()->m_dt_StartTime;
        QLineEdit *line = e->findChild<QLineEdit *>();
        QVERIFY(line);
        // a click between the hour's two digits, as the mouse lands
        const QString shown = e->text();
        const int x = 2 + line->fontMetrics().horizontalAdvance(shown.left(12));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
        QCOMPARE(e->currentSection(), QDateTimeEdit::HourSection);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == e || focus == line);
        // digits of a section, then the step to the next one as the operator presses Right
        for (int i = 0; i < typed.size(); i += 2) {
            QTest::keyClicks(focus, typed.mid(i, 2));
            if (i + 2 < typed.size())
                QTest::keyClick(focus, Qt::Key_Right);
        }
        QTest::keyClick(focus, Qt::Key_Tab);
        QCOMPARE(e->dateTime(), expected);
    }

    void loadStatuses_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("storage");   // reader status afterwards
        QTest::newRow("ready") << "two" << "" << "" << 1;
        QTest::newRow("not recording")
            << "empty" << "the current directory is not the recording data directory, please select the correct directory"
            << "Error|data load failed, the current directory is not the recording data directory, please select "
               "the correct directory"
            << 0;
        QTest::newRow("formatting") << "formatting" << "SD card is being formatted" << "Hint|SD card is being formatted"
                                    << 3;
        QTest::newRow("bad index") << "badindex" << "Recording data status is abnormal"
                                   << "Error|Recording data status is abnormal" << 0;
    }

    void loadStatuses()
    {
        QFETCH(QString, root);
        QFETCH(QString, label);
        QFETCH(QString, box);
        QFETCH(int, storage);
        Window win;
        bool notice = false;
        QVERIFY(load(win.w.get(), card(root), &notice));
        QVERIFY(notice);   // "Loading data, please wait..." without blocking
        QCOMPARE(win.ui()->m_lb_ErrorMessageArea->text(), label);
        if (!box.isEmpty())
            QVERIFY2(m_boxes->seen.contains(box), qPrintable(m_boxes->seen.join("; ")));
        int status = -1, a, b, c;
        QL_GetStorageStatus(&status, &a, &b, &c);
        QCOMPARE(status, storage);
        QCOMPARE(win.w->videoFilePath(), storage == 1 ? card(root) : QString());
        if (storage == 1) {
            QVERIFY(g_isDualChannel);
            QVERIFY(win.ui()->m_btn_SwitchBallChannel->isVisibleTo(win.w.get()));
            // the newest month within two years is shown with its dots
            QCOMPARE(win.ui()->m_calendar->monthShown(), 11);
            QCOMPARE(win.ui()->m_calendar->yearShown(), 2026);
            QCOMPARE(win.ui()->m_calendar->monthKey(), QByteArray("202611"));
            QVERIFY(win.ui()->m_calendar->IsMarked(QDate(2026, 11, 2)));
            QVERIFY(!win.ui()->m_calendar->IsMarked(QDate(2026, 11, 3)));
        }
        if (storage == 3) {
            // the card being formatted stays open, and the next load closes it first
            win.w->StartLoadStorage(QString());
            QVERIFY(vantora::test::waitFor(
                [&] { return win.ui()->m_lb_ErrorMessageArea->text() == "Data load path is empty"; }));
            QL_GetStorageStatus(&status, &a, &b, &c);
            QCOMPARE(status, 0);
        }
    }

    void folderChooserLoads()
    {
        Window win;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [this] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(t); d && d->isVisible()) {
                    d->setDirectory(m_card);
                    QMetaObject::invokeMethod(d, "accept");
                }
        });
        driver.start(50);
        // no card volume yet: the scans say so
        win.w->OnUpdateFatDrives({});
        QCOMPARE(win.ui()->m_lb_tips->text(), QString("The video card was not detected"));
        win.ui()->m_btn_VideoFilePath->click();
        QVERIFY(vantora::test::waitFor([&] { return win.w->videoFilePath() == m_card; }, 15000));
        QCOMPARE(win.ui()->comboBox_Device->currentText(), m_card);
        QCOMPARE(win.ui()->comboBox_Device->count(), 1);
        QVERIFY(win.ui()->m_lb_tips->text().isEmpty());
        // the rescans that still find no volume keep the chosen folder and say nothing of it
        win.w->OnUpdateFatDrives({});
        QCOMPARE(win.ui()->comboBox_Device->count(), 1);
        QCOMPARE(win.ui()->comboBox_Device->currentText(), m_card);
        QVERIFY(win.ui()->m_lb_tips->text().isEmpty());
        // and "Start Loading" loads it again
        m_boxes->clear();
        win.ui()->pushButton_startLoading->click();
        QVERIFY(!m_boxes->seen.contains("Hint|Please select the video disc"));
        QVERIFY(vantora::test::waitFor([&] { return win.w->videoFilePath() == m_card; }, 15000));
        // a card volume found later is listed beside it
        const QString other = card("empty");
        win.w->OnUpdateFatDrives({other});
        QCOMPARE(win.ui()->comboBox_Device->count(), 2);
        QCOMPARE(win.ui()->comboBox_Device->currentText(), m_card);
    }

    void longPathRefused()
    {
        Window win;
        QString path = m_cards.path() + "/";
        while (path.toUtf8().size() < 300)
            path += QString::fromUtf8("目");
        win.w->StartLoadStorage(path);
        QCOMPARE(m_boxes->seen, QStringList{"Error|The path of the recording data is too long"});
        QCOMPARE(win.ui()->m_lb_ErrorMessageArea->text(), QString("The path of the recording data is too long"));
    }

    void recentMonth_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("key");   // empty: none found
        QTest::newRow("24th month back") << "april2022" << QDate(2024, 3, 15) << "202204";
        QTest::newRow("25th month never asked") << "march2022" << QDate(2024, 3, 15) << "";
        QTest::newRow("over the new year") << "dec2023" << QDate(2024, 1, 10) << "202312";
    }

    void recentMonth()
    {
        QFETCH(QString, root);
        QFETCH(QDate, today);
        QFETCH(QString, key);
        Window win;
        QVERIFY(load(win.w.get(), card(root)));   // from today: nothing in the last two years
        QVERIFY(m_boxes->saw("No recordings found in the last two years"));
        m_boxes->clear();
        win.w->QueryRecentRecordMonthFrom(today);
        MyCalendar *cal = win.ui()->m_calendar;
        if (key.isEmpty()) {
            QVERIFY(m_boxes->seen.contains("Hint|No recordings found in the last two years"));
            QCOMPARE(win.ui()->m_lb_ErrorMessageArea->text(), QString("No recordings found in the last two years"));
        } else {
            QVERIFY2(m_boxes->seen.isEmpty(), qPrintable(m_boxes->seen.join(";")));
            QCOMPARE(cal->monthKey(), key.toLatin1());
            QCOMPARE(cal->yearShown() * 100 + cal->monthShown(), key.toInt());
            QCOMPARE(win.w->monthDaysCache().value(key), QString::fromLatin1(cal->dayFlags()));
        }
    }

    void monthFlagsAndCache()
    {
        QCOMPARE(Lumexa::MonthDaysToString(0x5), QByteArray("101") + QByteArray(28, '0'));
        QCOMPARE(Lumexa::MonthDaysToString(0x80000000u), QByteArray(31, '0'));
        Window win;
        QVERIFY(load(win.w.get(), m_card));
        MyCalendar *cal = win.ui()->m_calendar;
        cal->setCurrentPage(2026, 10);
        QCOMPARE(cal->monthKey(), QByteArray("202610"));
        QCOMPARE(cal->dayFlags(), QByteArray("0000101") + QByteArray(24, '0'));
        // with the reader closed, months in the cache still show, and others keep the last marks
        QL_CloseStorage();
        cal->setCurrentPage(2026, 11);
        QCOMPARE(cal->monthKey(), QByteArray("202611"));
        QVERIFY(cal->IsMarked(QDate(2026, 11, 2)));
        cal->setCurrentPage(2026, 9);
        QCOMPARE(cal->monthKey(), QByteArray("202611"));
        QVERIFY(!cal->IsMarked(QDate(2026, 9, 2)));
        QVERIFY(m_boxes->seen.filter("too fast").isEmpty());
    }

    void dayClickAndLens()
    {
        Window win;
        QVERIFY(load(win.w.get(), m_card));
        win.ui()->m_calendar->setSelectedDate(QDate(2026, 10, 5));
        win.w->OnCalendarClicked(QDate(2026, 10, 5));
        auto check = [&](const std::vector<quint32> &colours) {
            const auto &r = win.w->records();
            QCOMPARE(int(r.size()), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(r[i]->startTime, int(at(qPrintable(QString("2026-10-05T0%1:00:00").arg(8 + i).replace("010", "10")))));
                QCOMPARE(r[i]->color, colours[i]);
                QCOMPARE(r[i]->rangeStart, r[i]->startTime);
                QCOMPARE(r[i]->rangeLength, r[i]->duration);
            }
        };
        // 08:00 green (bit 3), 09:00 only the ball lens marked (blue for the gun lens), 10:00 yellow
        check({0x00ff00, 0x0000ff, 0xffff00});
        VideoWnd *player = win.w->videoWnd();
        QVERIFY(player->isPlaying());
        QCOMPARE(player->playStart(), long(at("2026-10-05T00:00:00")));
        QCOMPARE(player->playEnd(), long(at("2026-10-05T23:59:59")));
        QCOMPARE(player->records().size(), 3);
        QCOMPARE(win.ui()->m_dt_StartTime->dateTime(), QDateTime(QDate(2026, 10, 5), QTime(0, 0)));
        QCOMPARE(win.ui()->m_dt_EndTime->dateTime(), QDateTime(QDate(2026, 10, 5), QTime(23, 59, 59)));

        win.ui()->m_btn_SwitchBallChannel->click();
        QCOMPARE(g_curChannel, 1);
        QVERIFY(win.ui()->m_btn_SwitchBallChannel->isChecked());
        QVERIFY(!win.ui()->m_btn_SwitchGunChannel->isChecked());
        check({0x00ff00, 0xffff00, 0x0000ff});
        const int starts = player->startCount();
        win.ui()->m_btn_SwitchBallChannel->click();   // the lens already selected: nothing more
        QCOMPARE(player->startCount(), starts);
        QVERIFY(win.ui()->m_btn_SwitchBallChannel->isChecked());
        win.ui()->m_btn_SwitchGunChannel->click();
        QCOMPARE(g_curChannel, 0);
        check({0x00ff00, 0x0000ff, 0xffff00});

        // a day without recordings stops the player and empties the records
        win.w->OnCalendarClicked(QDate(2026, 10, 6));
        QVERIFY(win.w->records().empty());
        QVERIFY(!player->isPlaying());

        // re-entry while a query runs is refused
        bool reentered = false;
        QMetaObject::Connection c = connect(player, &VideoWnd::sig_StopPlay, this, [&] {
            if (!reentered) {
                reentered = true;
                win.w->OnCalendarClicked(QDate(2026, 10, 7));
            }
        });
        win.w->OnCalendarClicked(QDate(2026, 10, 5));
        disconnect(c);
        QVERIFY(m_boxes->seen.contains("Hint|Operation too fast !"));
        QCOMPARE(int(win.w->records().size()), 3);
    }

    void clipMode()
    {
        Window win;
        win.ui()->m_btn_Clip->click();
        QCOMPARE(m_boxes->seen, QStringList{"Tip|Please select the recording data storage directory first, and wait for "
                                            "the initialization to succeed"});
        QVERIFY(load(win.w.get(), m_card));
        m_boxes->clear();
        win.ui()->m_btn_Clip->click();
        QCOMPARE(m_boxes->seen, QStringList{"Tip|Please select a date with a video to play first"});
        QVERIFY(!win.w->isClip());
        win.w->OnCalendarClicked(QDate(2026, 10, 5));
        win.ui()->m_btn_Clip->click();
        QVERIFY(win.w->isClip());
        QVERIFY(win.w->videoWnd()->isClip());
        QCOMPARE(win.ui()->m_btn_Clip->text(), QString("Unclip"));
        QCOMPARE(win.ui()->m_lb_clipTip->text(), QString("right mouse button press drag"));
        QCOMPARE(win.ui()->m_lb_clipTip->font().pointSize(), 8);
        QCOMPARE(win.ui()->m_lb_clipTip->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::red));
        // the player's clip range goes into the export editors
        emit win.w->videoWnd()->sig_ClipSelectTime(at("2026-10-05T08:00:01"), at("2026-10-05T09:00:02"));
        QCOMPARE(win.ui()->m_dt_StartTime->dateTime(), QDateTime(QDate(2026, 10, 5), QTime(8, 0, 1)));
        QCOMPARE(win.ui()->m_dt_EndTime->dateTime(), QDateTime(QDate(2026, 10, 5), QTime(9, 0, 2)));
        // a new day query ends clip mode
        win.w->OnCalendarClicked(QDate(2026, 10, 7));
        QVERIFY(!win.w->isClip());
        QVERIFY(!win.w->videoWnd()->isClip());
        QCOMPARE(win.ui()->m_btn_Clip->text(), QString("Clip"));
        QVERIFY(win.ui()->m_lb_clipTip->text().isEmpty());
        win.ui()->m_btn_Clip->click();
        win.ui()->m_btn_Clip->click();
        QVERIFY(!win.w->isClip());
    }

    void exportChecks_data()
    {
        QTest::addColumn<QString>("folder");     // "<out>" stands for an existing folder
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("refusal");    // empty: the export starts
        QTest::addColumn<QString>("passed");
        QTest::newRow("no folder") << "" << "10:00:00" << "10:00:10" << "Tip|Please select the export storage directory first" << "";
        QTest::newRow("missing folder") << "<out>/missing" << "10:00:00" << "10:00:10"
                                        << "Error|Recording export save path does not exist" << "";
        QTest::newRow("start after end") << "<out>" << "10:00:00" << "09:59:59"
                                         << "Hint|Start time cannot be greater than end time" << "";
        QTest::newRow("9 s") << "<out>" << "10:00:00" << "10:00:09" << "Hint|The export time cannot be less than 10s" << "";
        QTest::newRow("0 s") << "<out>" << "10:00:00" << "10:00:00" << "Hint|The export time cannot be less than 10s" << "";
        QTest::newRow("10 s") << "<out>" << "10:00:00" << "10:00:10" << "" << "<out>/";
        QTest::newRow("slash kept") << "<out>/" << "10:00:00" << "11:00:00" << "" << "<out>/";
    }

    void exportChecks()
    {
        QFETCH(QString, folder);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, refusal);
        QFETCH(QString, passed);
        Window win;
        HoldExport hold(win.w.get());
        QSignalSpy started(win.w.get(), &Lumexa::sig_StartExpor);
        const QString out = win.dir.path() + "/out";
        QDir().mkpath(out);
        // without a storage every export is refused first
        win.ui()->m_btn_StartExport->click();
        QCOMPARE(m_boxes->seen, QStringList{"Tip|Please select the recording data storage directory first, and wait "
                                            "for the initialization to succeed"});
        QVERIFY(load(win.w.get(), m_card));
        m_boxes->clear();
        const QDate day(2026, 10, 5);
        win.ui()->m_le_ExportSavePath->setText(QString(folder).replace("<out>", out));
        win.ui()->m_dt_StartTime->setDateTime(QDateTime(day, QTime::fromString(start)));
        win.ui()->m_dt_EndTime->setDateTime(QDateTime(day, QTime::fromString(end)));
        win.ui()->m_btn_StartExport->click();
        if (!refusal.isEmpty()) {
            QCOMPARE(m_boxes->seen, QStringList{refusal});
            QCOMPARE(started.count(), 0);
            QVERIFY(!win.w->isExporting());
            QVERIFY(win.ui()->m_btn_Clip->isEnabled());
            return;
        }
        QVERIFY2(m_boxes->seen.isEmpty(), qPrintable(m_boxes->seen.join(";")));
        QCOMPARE(started.count(), 1);
        const QList<QVariant> a = started.first();
        QCOMPARE(a[0].toString(), QString(passed).replace("<out>", out));
        QCOMPARE(a[1].value<long>(), long(QDateTime(day, QTime::fromString(start)).toSecsSinceEpoch()));
        QCOMPARE(a[2].value<long>(), long(QDateTime(day, QTime::fromString(end)).toSecsSinceEpoch()));
        QCOMPARE(a[3].value<long>(), 1800L);   // 30 minutes
        QVERIFY(win.w->isExporting());
        QCOMPARE(win.ui()->m_btn_StartExport->text(), QString("Stop Export"));
        for (QWidget *c : std::initializer_list<QWidget *>{win.ui()->m_le_ExportSavePath, win.ui()->comboBox_Device,
                                                          win.ui()->pushButton_startLoading, win.ui()->m_btn_ExportSavePath,
                                                          win.ui()->m_btn_VideoFilePath, win.ui()->m_btn_Clip})
            QVERIFY(!c->isEnabled());
        // a day click while exporting plays but leaves the editors
        win.w->OnCalendarClicked(QDate(2026, 10, 7));
        QVERIFY(win.w->videoWnd()->isPlaying());
        QCOMPARE(win.ui()->m_dt_StartTime->dateTime(), QDateTime(day, QTime::fromString(start)));
        // stopping asks first; No keeps the export
        QSignalSpy stopped(win.w.get(), &Lumexa::sig_StopExpor);
        m_boxes->answer = QMessageBox::No;
        win.ui()->m_btn_StartExport->click();
        QVERIFY(win.w->isExporting());
        QCOMPARE(stopped.count(), 0);
        m_boxes->answer = QMessageBox::Yes;
        win.ui()->m_btn_StartExport->click();
        QVERIFY(m_boxes->seen.contains("Hint|Are you sure you want to stop exporting?"));
        QVERIFY(!win.w->isExporting());
        QCOMPARE(stopped.count(), 1);
        QVERIFY(win.ui()->m_btn_Clip->isEnabled());
    }

    void progressAndEvents()
    {
        Window win;
        HoldExport hold(win.w.get());
        QVERIFY(load(win.w.get(), m_card));
        m_boxes->clear();   // the loading notice, when the load took long enough to show it
        const QString out = win.dir.path() + "/out";
        QDir().mkpath(out);
        win.ui()->m_le_ExportSavePath->setText(out);
        const qint64 t0 = at("2026-10-05T08:00:00");
        auto start = [&] {
            win.ui()->m_dt_StartTime->setDateTime(QDateTime::fromSecsSinceEpoch(t0));
            win.ui()->m_dt_EndTime->setDateTime(QDateTime::fromSecsSinceEpoch(t0 + 10000));
            win.ui()->m_btn_StartExport->click();
            QVERIFY(win.w->isExporting());
        };
        auto post = [&](int type, int value) {
            QCoreApplication::postEvent(win.w.get(), new MyEvent(type, 0, value));
            QCoreApplication::sendPostedEvents(win.w.get());
        };
        QProgressBar *bar = win.ui()->m_pb_ExportProgress;
        start();
        const struct {
            qint64 at;
            int value;
            const char *text;
        } steps[] = {{-5, 0, "0.00%"}, {3752, 3752, "37.52%"}, {10000, 9999, "99.99%"}, {12000, 9999, "99.99%"}};
        for (const auto &s : steps) {
            post(1001, int(t0 + s.at));
            QCOMPARE(bar->value(), s.value);
            QCOMPARE(bar->text(), QString(s.text));
        }
        QSignalSpy seek(win.w.get(), &Lumexa::sig_ExporSeek);
        post(1003, int(t0 + 1797));
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.first().first().value<long>(), long(t0 + 1797));
        QVERIFY2(m_boxes->seen.isEmpty(), qPrintable(m_boxes->seen.join(";")));
        post(1008, 5);
        QVERIFY(win.w->isExporting());
        QCOMPARE(bar->text(), QString("99.99%"));
        post(1002, 0);
        QCOMPARE(bar->value(), 10000);
        QCOMPARE(bar->text(), QString("100.00%"));
        QVERIFY(!win.w->isExporting());
        QCOMPARE(m_boxes->seen, QStringList{"Hint|Export was successful"});

        const struct {
            int type;
            const char *text;
        } errors[] = {{1004, "Data error, export end"},
                      {1005, "There is no recording data in the current time interval"},
                      {1006, "MP4 file creation failed, export stopped"},
                      {1007, "Failed to write MP4 file, stop exporting, please confirm whether the data is damaged or "
                             "the space is enough"}};
        for (const auto &e : errors) {
            m_boxes->clear();
            start();
            QSignalSpy stopped(win.w.get(), &Lumexa::sig_StopExpor);
            // a worker posts its error for every failing frame: the export stops and says so once
            for (int i = 0; i < 3; ++i)
                QCoreApplication::postEvent(win.w.get(), new MyEvent(e.type, 0, 0));
            QCoreApplication::sendPostedEvents(win.w.get());
            QVERIFY(!win.w->isExporting());
            QCOMPARE(stopped.count(), 1);
            QCOMPARE(win.ui()->m_lb_ErrorMessageArea->text(), QString(e.text));
            QCOMPARE(m_boxes->seen, QStringList{QString("Error|") + e.text});
        }
    }

    void volumeChoice_data()
    {
        QTest::addColumn<QStringList>("zel");        // files made below each volume
        QTest::addColumn<QString>("loadedBefore");   // volume index loaded by hand, or ""
        QTest::addColumn<int>("current");
        QTest::newRow("record file at the second root") << QStringList{"", "A.ZEL"} << "" << 1;
        QTest::newRow("lower-case name") << QStringList{"", "b.zel"} << "" << 1;
        QTest::newRow("only in a sub-folder") << QStringList{"", "sub/A.ZEL"} << "" << 0;
        QTest::newRow("a folder named like one") << QStringList{"", "X.ZEL/"} << "" << 0;
        QTest::newRow("hand-loaded path wins") << QStringList{"A.ZEL", ""} << "1" << 1;
    }

    void volumeChoice()
    {
        QFETCH(QStringList, zel);
        QFETCH(QString, loadedBefore);
        QFETCH(int, current);
        Window win;
        QStringList volumes;
        for (int i = 0; i < zel.size(); ++i) {
            const QString v = win.dir.path() + QString("/vol%1").arg(i);
            QDir().mkpath(v);
            if (zel[i].endsWith('/'))
                QDir().mkpath(v + "/" + zel[i]);
            else if (!zel[i].isEmpty())
                win.dir.dir.writeFile(QString("vol%1/").arg(i) + zel[i], "x");
            volumes << v;
        }
        if (!loadedBefore.isEmpty()) {
            QVERIFY(load(win.w.get(), volumes[loadedBefore.toInt()]));
            m_boxes->clear();
        }
        win.w->driveTimer()->start(100000);
        win.w->OnUpdateFatDrives(volumes);
        QCOMPARE(win.ui()->comboBox_Device->count(), volumes.size());
        QCOMPARE(win.ui()->comboBox_Device->currentIndex(), current);
        QVERIFY(!win.w->driveTimer()->isActive());
        QVERIFY(win.ui()->m_lb_tips->text().isEmpty());
    }

    void firstDetectionLoadsAndNoCardRetries()
    {
        Window win;
        win.w->OnUpdateFatDrives({});
        QCOMPARE(win.ui()->m_lb_tips->text(), QString("The video card was not detected"));
        QVERIFY(win.w->driveTimer()->isActive());
        QCOMPARE(win.w->driveTimer()->interval(), 5000);
        QVERIFY2(m_boxes->seen.isEmpty(), qPrintable(m_boxes->seen.join(";")));
        g_autoLoadPending = true;
        win.w->OnUpdateFatDrives({m_card});
        QVERIFY(!g_autoLoadPending);
        QVERIFY(vantora::test::waitFor([&] { return win.w->videoFilePath() == m_card; }, 15000));
        // later detections list, but do not load again
        win.w->OnUpdateFatDrives({card("empty"), m_card});
        QCOMPARE(win.ui()->comboBox_Device->currentText(), m_card);   // the loaded path stays current
        QTest::qWait(200);
        QCOMPARE(win.w->videoFilePath(), m_card);
        // loading with nothing listed asks for a disc
        win.ui()->comboBox_Device->clear();
        win.ui()->pushButton_startLoading->click();
        QVERIFY(m_boxes->seen.contains("Hint|Please select the video disc"));
    }

    void fatVolumes()
    {
        auto v = [](const char *fs, bool readOnly = false, bool ready = true, bool valid = true) {
            VolumeInfo i;
            i.rootPath = QString("/media/") + fs + (readOnly ? "-ro" : "") + (ready ? "" : "-absent");
            i.fileSystem = QString::fromLatin1(fs);
            i.readOnly = readOnly;
            i.ready = ready;
            i.valid = valid;
            return i;
        };
        const QStringList got = Lumexa::FatDrives({v("vfat"), v("ntfs"), v("exFat"), v("EXFAT"), v("msdos"),
                                                   v("fuseblk"), v("vfat", true), v("fat32", false, false),
                                                   v("fat16", false, true, false), v("ext4"), v("fat32")});
        QCOMPARE(got, (QStringList{"/media/vfat", "/media/exFat", "/media/EXFAT", "/media/msdos", "/media/fat32"}));
    }

    void languageSwitchedLive()
    {
        Window win;
        QCOMPARE(win.ui()->m_calendar->locale().language(), QLocale::English);
        QCOMPARE(win.ui()->m_btn_StartExport->text(), QString("Start Export"));
        auto *box = win.w->systemConfigDialog()->findChild<QComboBox *>("m_cmb_language");
        box->setCurrentIndex(0);
        QCOMPARE(win.ui()->m_btn_StartExport->text(), QString::fromUtf8("开始导出"));
        QCOMPARE(win.ui()->label_videoDataDisc->text(), QString::fromUtf8("录像盘："));
        QCOMPARE(win.ui()->m_calendar->locale().language(), QLocale::Chinese);
        QCOMPARE(win.w->helpDialog()->windowTitle(), QString::fromUtf8("帮助"));
        QCOMPARE(win.w->systemConfigDialog()->windowTitle(), QString::fromUtf8("系统配置"));
        QCOMPARE(win.ui()->m_btn_SwitchGunChannel->toolTip(), QString::fromUtf8("切换枪机通道"));
        QVERIFY(win.ui()->m_btn_SwitchGunChannel->text().isEmpty());
        box->setCurrentIndex(1);
        QCOMPARE(win.ui()->m_btn_StartExport->text(), QString("Start Export"));
        QCOMPARE(win.ui()->m_calendar->locale().language(), QLocale::English);
        QCOMPARE(win.w->helpDialog()->windowTitle(), QString("HelpDialog"));
        // only a save stores it
        QSettings s(win.dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
        QCOMPARE(s.value("CONFIG/Language").toInt(), 1);
    }

    void closeWhileExporting()
    {
        Window win;
        auto hold = std::make_unique<HoldExport>(win.w.get());
        QVERIFY(load(win.w.get(), m_card));
        const QString out = win.dir.path() + "/out";
        QDir().mkpath(out);
        win.ui()->m_le_ExportSavePath->setText(out);
        win.ui()->m_dt_StartTime->setDateTime(QDateTime::fromSecsSinceEpoch(at("2026-10-05T08:00:00")));
        win.ui()->m_dt_EndTime->setDateTime(QDateTime::fromSecsSinceEpoch(at("2026-10-05T09:00:00")));
        win.ui()->m_btn_StartExport->click();
        win.w->show();
        QSignalSpy stopped(win.w.get(), &Lumexa::sig_StopExpor);
        m_boxes->answer = QMessageBox::No;
        win.ui()->m_btn_close->click();
        QVERIFY(m_boxes->seen.contains("Hint|Exporting, stop exporting and exit?"));
        QVERIFY(win.w->isVisible());
        QVERIFY(win.w->isExporting());
        // the window manager's close asks as well
        m_boxes->clear();
        win.w->close();
        QVERIFY(m_boxes->seen.contains("Hint|Exporting, stop exporting and exit?"));
        QVERIFY(win.w->isVisible());
        QCOMPARE(stopped.count(), 0);
        hold.reset();   // the shutdown waits for the worker's stop
        m_boxes->answer = QMessageBox::Yes;
        win.ui()->m_btn_close->click();
        QVERIFY(stopped.count() >= 1);
        QVERIFY(!win.w->isVisible());
        // closing shut everything down: the storage is closed and the window unregistered
        QCOMPARE(g_pMainWindow, nullptr);
        int status = -1, a, b, c;
        QL_GetStorageStatus(&status, &a, &b, &c);
        QCOMPARE(status, 0);
    }
};

VANTORA_TEST_MAIN(TestLumexaWindow)
#include "tst_lumexa_window.moc"
