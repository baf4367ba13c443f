#include "test_support.h"

#include "qctm_ip_address_edit.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

// Keystrokes and edits written as a small script, one token per step:
//   a digit or "."                 typed
//   <BS> <Del> <L> <R> <SL> <SR> <Esc>   Backspace, Delete, Left, Right, Shift+Left/Right, Escape
//   <Dbl:N>                        double-click in section N
//   <Paste:TEXT>                   put TEXT on the clipboard and paste
//   <Copy>                         copy (the result is checked through the clipboard)
static void runScript(QCtmIPAddressEdit &edit, const QString &script)
{
    const QStringList tokens = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &t : tokens) {
        if (t == "<BS>") QTest::keyClick(&edit, Qt::Key_Backspace);
        else if (t == "<Del>") QTest::keyClick(&edit, Qt::Key_Delete);
        else if (t == "<L>") QTest::keyClick(&edit, Qt::Key_Left);
        else if (t == "<R>") QTest::keyClick(&edit, Qt::Key_Right);
        else if (t == "<SL>") QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
        else if (t == "<SR>") QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
        else if (t == "<Esc>") QTest::keyClick(&edit, Qt::Key_Escape);
        else if (t == "<Copy>") edit.copyAction()->trigger();
        else if (t.startsWith("<Dbl:")) {
            const int s = t.mid(5, 1).toInt();
            QTest::mouseDClick(&edit, Qt::LeftButton, Qt::NoModifier, edit.sectionCellRect(s).center());
        } else if (t.startsWith("<Paste:")) {
            QGuiApplication::clipboard()->setText(t.mid(7, t.size() - 8));
            edit.pasteAction()->trigger();
        } else if (t == ".") QTest::keyClick(&edit, Qt::Key_Period, Qt::NoModifier);
        else for (QChar c : t) QTest::keyClick(&edit, c.toLatin1());
    }
}

class TestIpAddressEdit : public QObject
{
    Q_OBJECT
private slots:
    void setAndRead_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "192.168.1.64" << "192.168.1.64";
        QTest::newRow("leading zero kept") << "010.0.0.1" << "010.0.0.1";
        QTest::newRow("256 refused") << "192.168.1.256" << "0.0.0.0";
        QTest::newRow("three parts refused") << "1.2.3" << "0.0.0.0";
        QTest::newRow("five parts refused") << "1.2.3.4.5" << "0.0.0.0";
        QTest::newRow("empty part refused") << "1..2.3" << "0.0.0.0";
        QTest::newRow("four digits refused") << "1.2.3.1000" << "0.0.0.0";
        QTest::newRow("sign refused") << "1.2.3.-1" << "0.0.0.0";
    }
    void setAndRead()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCtmIPAddressEdit edit;
        QSignalSpy changed(&edit, &QCtmIPAddressEdit::editChanged);
        edit.setText(input);
        QCOMPARE(edit.text(), expected);
        QCOMPARE(changed.count(), expected == "0.0.0.0" ? 0 : 4);
    }

    void emptySectionsReadAsZero()
    {
        QCtmIPAddressEdit edit;
        QVERIFY(edit.setSectionText(0, "10"));
        QVERIFY(edit.setSectionText(3, "1"));
        QCOMPARE(edit.text(), QString("10.0.0.1"));
        QVERIFY(!edit.setSectionText(1, "300"));
        QVERIFY(!edit.setSectionText(1, "x"));
        QCOMPARE(edit.text(), QString("10.0.0.1"));
    }

    void keystrokes_data()
    {
        QTest::addColumn<QString>("initial");   // empty: a fresh editor
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("clipboard"); // expected clipboard, or "-" for not checked

        QTest::newRow("three digits move on") << "" << "1 9 2" << "192.0.0.0" << 4 << "-";
        QTest::newRow("256 refused while typing") << "" << "2 5 6" << "25.0.0.0" << 2 << "-";
        QTest::newRow("typing across sections") << "" << "1 9 2 1 6 8 1 . 6 4" << "192.168.1.64" << 14 << "-";
        QTest::newRow("full section takes nothing") << "123.0.0.0" << "<L> <L> <L> <L> 4" << "123.0.0.0" << 0 << "-";
        QTest::newRow("backspace into previous section") << "" << "1 9 2 1 6 8 <BS>" << "192.16.0.0" << 6 << "-";
        QTest::newRow("backspace at start does nothing") << "" << "<BS>" << "0.0.0.0" << 0 << "-";
        QTest::newRow("dot in empty section stays") << "" << "." << "0.0.0.0" << 0 << "-";
        QTest::newRow("dot mid-section stays") << "" << "1 2 <L> ." << "12.0.0.0" << 1 << "-";
        QTest::newRow("dot in last section stays") << "" << "1 9 2 1 6 8 1 . 6 4 ." << "192.168.1.64" << 14 << "-";
        QTest::newRow("double-click then digit replaces section") << "10.200.3.4" << "<Dbl:1> 7" << "10.7.3.4" << 5 << "-";
        QTest::newRow("delete at offset") << "" << "1 2 3 <L> <L> <Del>" << "12.0.0.0" << 2 << "-";
        QTest::newRow("left passes to previous end") << "" << "1 2 . 5 <L> <L>" << "12.5.0.0" << 2 << "-";
        QTest::newRow("right at section end moves on") << "" << "1 2 <R> 3" << "12.3.0.0" << 5 << "-";
        QTest::newRow("shift-right past text copies what exists") << "" << "7 <L> <SR> <SR> <SR> <Copy>" << "7.0.0.0" << 3 << "7";
        QTest::newRow("escape clears selection") << "" << "1 2 <SL> <Esc> 3" << "132.0.0.0" << 2 << "-";
        QTest::newRow("selection typed over") << "" << "1 2 <SL> <SL> 9" << "9.0.0.0" << 1 << "-";
        QTest::newRow("paste whole address") << "1.2.3.4" << "<Paste:10.0.0.1>" << "10.0.0.1" << 0 << "-";
        QTest::newRow("paste too long changes nothing") << "" << "1 <Paste:10.0.0>" << "1.0.0.0" << 1 << "-";
        QTest::newRow("paste into section") << "" << "1 <Paste:5>" << "15.0.0.0" << 2 << "-";
        QTest::newRow("paste over selection") << "" << "1 2 <SL> <SL> <Paste:9>" << "9.0.0.0" << 2 << "-";
        QTest::newRow("bad paste refused") << "" << "3 <Paste:99>" << "3.0.0.0" << 2 << "-";
    }
    void keystrokes()
    {
        QFETCH(QString, initial);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, cursor);
        QFETCH(QString, clipboard);

        QCtmIPAddressEdit edit;
        edit.resize(300, 30);
        edit.show();
        QCoreApplication::processEvents();   // the queued init
        if (!initial.isEmpty())
            edit.setText(initial);
        QGuiApplication::clipboard()->clear();
        runScript(edit, script);
        QCOMPARE(edit.text(), expected);
        QCOMPARE(edit.cursorPosition(), cursor);
        if (clipboard != "-")
            QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void readOnlyTakesNoDigits()
    {
        QCtmIPAddressEdit edit;
        edit.setText("1.2.3.4");
        edit.setReadOnly(true);
        runScript(edit, "<R> <BS> 9 <Del> <Paste:5.5.5.5>");
        QCOMPARE(edit.text(), QString("1.2.3.4"));
    }

    void clickOnDotOrLeftGoesToStart()
    {
        QCtmIPAddressEdit edit;
        edit.resize(300, 30);
        edit.show();
        QCoreApplication::processEvents();
        edit.setText("11.22.33.44");
        runScript(edit, "<Dbl:2>");
        QVERIFY(edit.cursorPosition() > 8);
        const QRect cell0 = edit.sectionCellRect(0);
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(cell0.right() + 2, cell0.center().y()));
        QCOMPARE(edit.cursorPosition(), 0);
        QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, edit.sectionCellRect(1).center());
        QCOMPARE(edit.cursorPosition() / 4, 1);
        QVERIFY(!edit.hasSelection());
    }

    void returnDoesNotReachTheDialog()
    {
        QDialog dlg;
        auto *layout = new QVBoxLayout(&dlg);
        auto *edit = new QCtmIPAddressEdit(&dlg);
        auto *ok = new QPushButton("OK", &dlg);
        ok->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(ok);
        QSignalSpy clicked(ok, &QPushButton::clicked);
        dlg.show();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(dlg.isVisible());
    }

    void focusOutEmitsFinished()
    {
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *edit = new QCtmIPAddressEdit(&w);
        auto *other = new QPushButton("x", &w);
        layout->addWidget(edit);
        layout->addWidget(other);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy finished(edit, &QCtmIPAddressEdit::editFinished);
        edit->setFocus(Qt::TabFocusReason);
        runScript(*edit, "1 <SL>");
        QVERIFY(edit->hasSelection());
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!edit->hasSelection());
    }
};

VANTORA_TEST_MAIN(TestIpAddressEdit)
#include "tst_ip_address_edit.moc"
