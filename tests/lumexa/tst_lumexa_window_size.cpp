// The main window keeps the size it opened with, or the one the operator dragged it to,
// while an operator loads a card from a long path, plays a day, clips and exports to a
// long path, and while it shows long messages: what shows paths and messages keeps its
// place in the layout, and a text it cannot show whole is elided with the whole text as
// its tooltip. In English and Chinese, on a real X server.

#include "lumexa_fixture.h"

#include "text_fit_check.h"
#include "ui_lumexa.h"

#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QToolTip>

using namespace lumexatest;
using namespace vantora::test;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A folder below `base` whose path is about `bytes` long.
QString longFolder(const QString &base, const QString &part, int bytes)
{
    QString path = base;
    while (path.toUtf8().size() + part.toUtf8().size() + 1 < bytes)
        path += "/" + part;
    return path;
}

// The tooltip the widget shows when the pointer rests on it.
QString tipOf(QWidget *w)
{
    QToolTip::hideText();
    const QPoint at = w->rect().center();
    QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

QString wholeText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return QString();
}

// Clicks the button and accepts the folder chooser it opens on the given folder.
void choose(QPushButton *button, const QString &folder)
{
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(t); d && d->isVisible()) {
                // typed into its name field, as the chooser that opens on a missing
                // desktop folder has "Desktop" there
                d->setDirectory(folder);
                if (auto *name = d->findChild<QLineEdit *>("fileNameEdit"))
                    name->setText(folder);
                QMetaObject::invokeMethod(d, "accept");
            }
    });
    driver.start(50);
    button->click();
}

} // namespace

class TestLumexaWindowSize : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_card;        // a card at a long path
    QString m_notCard;     // a folder at a long path that holds no recording
    QString m_out;         // an export folder at a long path

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // the reader takes roots below 260 bytes; the chooser's own paths run as long
        m_card = longFolder(m_files.path() + "/cards", "north_gate_camera_recordings_copied_from_the_sd_card", 250);
        m_notCard = longFolder(m_files.path() + "/other", "photos_of_the_site_visit_in_october_2026", 250);
        m_out = longFolder(m_files.path() + "/exports", "evidence_for_the_incident_report_of_the_fifth", 300);
        QVERIFY(QDir().mkpath(QFileInfo(m_card).path()));
        QVERIFY(QDir().mkpath(m_notCard));
        QVERIFY(QDir().mkpath(m_out));
        QVERIFY(makeCard(m_card, {"2026-10-05T08:00:00,20,0x8,0x8"}));
    }

    void keepsItsSize_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("given");   // empty: the size it opens with
        QTest::newRow("English, opening size") << 1 << QSize();
        QTest::newRow("Chinese, opening size") << 0 << QSize();
        QTest::newRow("English, dragged larger") << 1 << QSize(1000, 760);
        QTest::newRow("Chinese, dragged larger") << 0 << QSize(1000, 760);
        QTest::newRow("Turkish, opening size") << 2 << QSize();
        QTest::newRow("Russian, opening size") << 3 << QSize();
    }

    void keepsItsSize()
    {
        QFETCH(int, language);
        QFETCH(QSize, given);
        ToolDir dir;
        {
            QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
            s.setValue("CONFIG/Language", language);
            s.sync();
        }
        BoxWatcher boxes;
        g_autoLoadPending = false;
        Lumexa w;
        w.driveTimer()->stop();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Ui::LumexaClass *ui = w.form();
        // Turkish and Russian buttons widen the right-hand column, and the window with it
        if (language <= 1)
            QCOMPARE(w.size(), QSize(660, 701));
        if (given.isValid()) {
            // the operator drags the bottom-right corner
            const QPoint corner(w.width() - 3, w.height() - 3);
            drag(&w, corner, corner + QPoint(given.width() - w.width(), given.height() - w.height()));
            QTRY_COMPARE(w.size(), given);
        }
        QTest::qWait(100);
        const QSize size = w.size();
        // where the layout puts the widgets that show paths and messages
        const QList<QWidget *> placed{ui->comboBox_Device, ui->m_lb_ErrorMessageArea, ui->m_le_ExportSavePath,
                                      ui->m_lb_tips, ui->m_btn_VideoFilePath, ui->m_btn_StartExport};
        QList<QRect> layout;
        for (QWidget *p : placed)
            layout << p->geometry();

        QStringList faults;
        auto check = [&](const QString &step) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTest::qWait(100);
            if (w.size() != size)
                faults << QStringLiteral("%1: window %2 x %3, was %4 x %5")
                              .arg(step).arg(w.width()).arg(w.height()).arg(size.width()).arg(size.height());
            else
                for (int i = 0; i < placed.size(); ++i)
                    if (placed[i]->geometry() != layout[i])
                        faults << QStringLiteral("%1: %2 moved or grew").arg(step, placed[i]->objectName());
            for (const ClippedText &c : clippedTexts(&w, "Lumexa")) {
                QWidget *cut = w.findChild<QWidget *>(c.object);
                if (!cut || wholeText(cut).isEmpty() || tipOf(cut) != wholeText(cut))
                    faults << step + ": " + c.describe(QString::number(language)) + ", no tooltip with it";
            }
            // the operator clicks the title bar (or moves the window) before the next step:
            // the size it has then is the one the window is placed with again
            mouse(&w, QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
            mouse(&w, QEvent::MouseButtonRelease, {100, 10}, Qt::LeftButton, Qt::NoButton);
        };

        // the card, a folder without recordings, the card again, all through the chooser;
        // the first straight after the drag (a load places the window again)
        const QString notRecording = QCoreApplication::translate(
            "Lumexa", "the current directory is not the recording data directory, please select the correct directory");
        const struct {
            QString folder;
            const char *step;
        } loads[] = {{m_card, "loading the card"},
                     {m_notCard, "loading a folder without recordings"},
                     {m_card, "loading the card again"}};
        for (const auto &l : loads) {
            choose(ui->m_btn_VideoFilePath, l.folder);
            if (l.folder == m_card) {
                QTRY_COMPARE_WITH_TIMEOUT(w.videoFilePath(), m_card, 15000);
                QCOMPARE(ui->comboBox_Device->currentText(), m_card);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(ui->m_lb_ErrorMessageArea->text(), notRecording, 15000);
            }
            check(l.step);
        }

        // playing the day, clipping
        ui->m_calendar->setCurrentPage(2026, 10);
        ui->m_calendar->setSelectedDate(QDate(2026, 10, 5));
        w.OnCalendarClicked(QDate(2026, 10, 5));
        QVERIFY(!w.records().empty());
        QTest::qWait(500);
        check("playing");
        ui->m_btn_Clip->click();
        QVERIFY(w.isClip());
        check("clipping");

        // exporting the recording to a long path, then an hour without one
        choose(ui->m_btn_ExportSavePath, m_out);
        QCOMPARE(ui->m_le_ExportSavePath->text(), m_out);
        QCOMPARE(tipOf(ui->m_le_ExportSavePath), m_out);
        const QDate day(2026, 10, 5);
        ui->m_dt_StartTime->setDateTime(QDateTime(day, QTime(7, 59, 50)));
        ui->m_dt_EndTime->setDateTime(QDateTime(day, QTime(8, 0, 30)));
        boxes.clear();
        ui->m_btn_StartExport->click();
        QVERIFY(w.isExporting());
        check("exporting");
        QTRY_VERIFY_WITH_TIMEOUT(!w.isExporting(), 60000);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(!QDir(m_out).entryList({"*.mp4"}, QDir::Files).isEmpty());
        check("export done");
        ui->m_dt_StartTime->setDateTime(QDateTime(day, QTime(6, 0, 0)));
        ui->m_dt_EndTime->setDateTime(QDateTime(day, QTime(6, 10, 0)));
        ui->m_btn_StartExport->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isExporting(), 60000);
        QVERIFY(!ui->m_lb_ErrorMessageArea->text().isEmpty());
        check("export of an hour without recording");

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

VANTORA_TEST_MAIN(TestLumexaWindowSize)
#include "tst_lumexa_window_size.moc"
