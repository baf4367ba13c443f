// The text fitting on small hand-made windows offscreen: what fits keeps its geometry, a
// placed-by-hand widget grows and moves what stands beyond it (columns stay aligned), a
// laid-out one grows its fixed-size dialog, a label with room for two lines wraps, and the
// elided status labels, boxes of paths and table cells show their whole text as tooltip. Measured back
// with the text-fit check the window walk uses.

#include "test_support.h"
#include "text_fit.h"
#include "text_fit_check.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>

using vantora::test::clippedTexts;
using vantora::test::waitFor;

namespace {

const QString kLong = QStringLiteral("Перезапись при заполнении диска");

QLabel *label(QWidget *parent, const QString &text, const QRect &g)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(g);
    return l;
}

QString describe(const QList<vantora::test::ClippedText> &found)
{
    QStringList out;
    for (const auto &c : found)
        out << c.describe(QString());
    return out.join('\n');
}

} // namespace

class TestTextFitRoutine : public QObject {
    Q_OBJECT

private slots:
    // A two-row form placed by hand in a fixed-size dialog.
    void placedByHand()
    {
        QDialog d;
        d.setFixedSize(260, 80);
        QLabel *fits = label(&d, "IP", QRect(10, 10, 60, 20));
        QLabel *longer = label(&d, kLong, QRect(10, 40, 60, 20));
        auto *combo = new QComboBox(&d);
        combo->addItems({"1", "2"});
        combo->setGeometry(80, 10, 100, 20);
        auto *edit = new QLineEdit(&d);
        edit->setGeometry(80, 40, 100, 20);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!clippedTexts(&d, "form").isEmpty());

        QVERIFY(TextFit::fitWindow(&d));
        QVERIFY2(clippedTexts(&d, "form").isEmpty(), qPrintable(describe(clippedTexts(&d, "form"))));
        QCOMPARE(fits->geometry(), QRect(10, 10, 60, 20));
        QCOMPARE(longer->pos(), QPoint(10, 40));
        // the edit beside the long label moved aside, and the combo above it with it
        QVERIFY(edit->x() > longer->geometry().right());
        QCOMPARE(combo->x(), edit->x());
        QCOMPARE(edit->size(), QSize(100, 20));
        // the dialog holds them and stays of fixed size
        QVERIFY(d.width() > edit->geometry().right());
        QCOMPARE(d.minimumSize(), d.maximumSize());
        // a second fit finds nothing to do
        const QSize grown = d.size();
        QVERIFY(!TextFit::fitWindow(&d));
        QCOMPARE(d.size(), grown);
    }

    // Buttons in a layout of a fixed-size dialog too narrow for their texts.
    void laidOut()
    {
        QDialog d;
        auto *row = new QHBoxLayout(&d);
        auto *a = new QPushButton("Проверка версии в облаке");
        auto *b = new QPushButton("OK");
        for (QPushButton *p : {a, b}) {
            p->setMinimumWidth(60);
            p->setMaximumWidth(60);
            row->addWidget(p);
        }
        d.setFixedSize(160, 50);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(TextFit::fitWindow(&d));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY2(clippedTexts(&d, "buttons").isEmpty(), qPrintable(describe(clippedTexts(&d, "buttons"))));
        QCOMPARE(b->width(), 60);   // its text fitted
        QVERIFY(d.width() > 160);
        QCOMPARE(d.minimumSize(), d.maximumSize());
    }

    // A fixed-size dialog given less than its layout's minimum squeezes its buttons into
    // each other, though each holds its text: it grows to the layout's minimum.
    void squeezedLayout()
    {
        QDialog d;
        auto *row = new QHBoxLayout(&d);
        for (const char *text : {"Cloud Version Check", "Cloud Upgrade"}) {
            auto *p = new QPushButton(text);
            p->setMinimumWidth(122);
            row->addWidget(p);
        }
        d.setFixedSize(200, 50);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(TextFit::fitWindow(&d));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(d.width() >= row->totalMinimumSize().width());
        QVERIFY2(clippedTexts(&d, "squeezed").isEmpty(), qPrintable(describe(clippedTexts(&d, "squeezed"))));
    }

    // A single line in a label with the height of two wraps in place.
    void wrapsWhereTwoLinesFit()
    {
        QWidget w;
        w.resize(200, 100);
        QLabel *two = label(&w, "Network Config", QRect(10, 10, 80, 40));
        two->setFont(QFont(two->font().family(), 10, QFont::Bold));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TextFit::fitWindow(&w);
        QVERIFY(two->wordWrap());
        QCOMPARE(two->geometry(), QRect(10, 10, 80, 40));
        QVERIFY(clippedTexts(&w, "wrap").isEmpty());
    }

    // Status labels and table cells elide; their tooltip is the whole text.
    void elidedTextsShowTheirWholeText()
    {
        TextFit::install();
        QWidget w;
        w.resize(300, 200);
        QLabel *status = label(&w, "Upgrade file match failed: the package names another model", QRect(5, 5, 90, 20));
        TextFit::setElided(status);
        auto *table = new QTableWidget(1, 2, &w);
        table->setGeometry(5, 40, 290, 150);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->setColumnWidth(0, 60);
        table->setItem(0, 0, new QTableWidgetItem("Connection failed: username or password is error"));
        table->setItem(0, 1, new QTableWidgetItem("OK"));
        // a box of paths: the current one is shown elided, the box keeps its size
        const QString path = "/media/operator/recordings/north_gate_camera/sd_card_copy_2026_12";
        auto *paths = new QComboBox(&w);
        paths->addItems({"/media/card", path});
        paths->setCurrentIndex(1);
        paths->setGeometry(100, 5, 120, 24);
        TextFit::setElided(paths);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        QVERIFY(!TextFit::fitWindow(&w));
        // the label keeps its size and its text; only its drawing elides
        QCOMPARE(status->geometry(), QRect(5, 5, 90, 20));
        QCOMPARE(status->text(), QString("Upgrade file match failed: the package names another model"));
        QCOMPARE(paths->geometry(), QRect(100, 5, 120, 24));
        QCOMPARE(w.size(), QSize(300, 200));
        const struct {
            QWidget *target;
            QPoint at;
            QString tip;   // empty: no tooltip
        } cases[] = {
            {status, QPoint(20, 10), status->text()},
            {paths, QPoint(20, 10), path},
            {table->viewport(), table->visualItemRect(table->item(0, 0)).center(),
             "Connection failed: username or password is error"},
            {table->viewport(), table->visualItemRect(table->item(0, 1)).center(), QString()},
        };
        for (const auto &c : cases) {
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            QHelpEvent e(QEvent::ToolTip, c.at, c.target->mapToGlobal(c.at));
            QApplication::sendEvent(c.target, &e);
            if (c.tip.isEmpty()) {
                QTest::qWait(100);
                QVERIFY(!QToolTip::isVisible() || QToolTip::text() != "OK");
            } else {
                QTRY_VERIFY(QToolTip::isVisible());
                QCOMPARE(QToolTip::text(), c.tip);
            }
        }
    }

    // Installed, the filter fits a window when it is shown.
    void fittedWhenShown()
    {
        TextFit::install();
        QDialog d;
        d.setFixedSize(120, 40);
        label(&d, kLong, QRect(5, 5, 60, 20));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(waitFor([&] { return clippedTexts(&d, "shown").isEmpty(); }, 2000));
        QVERIFY(d.width() > 120);
    }
};

VANTORA_TEST_MAIN(TestTextFitRoutine)
#include "tst_text_fit_routine.moc"
