// The export tool's windows in each of its four languages, switched as the operator
// switches them (the settings dialog's language box), with a card loaded: the main
// window, the settings dialog and the help window, checked for texts drawn cut off.
// Every window's picture per language is kept in text_fit_shots/<language>/ of the
// test's build folder.

#include "lumexa_fixture.h"

#include "help_dialog.h"
#include "system_config_dialog.h"
#include "text_fit_check.h"
#include "ui_lumexa.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace lumexatest;
using namespace vantora::test;

class TestLumexaTextFit : public QObject {
    Q_OBJECT

    QStringList m_clipped;
    QString m_shots;

    void check(QWidget *w, const QString &language, const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(80);
        for (const ClippedText &c : clippedTexts(w, name))
            m_clipped << c.describe(language);
        QVERIFY(saveWindowShot(w, m_shots + "/" + language, name));
    }

private slots:
    void everyWindowInEveryLanguage()
    {
        m_shots = buildDir() + "/tests/lumexa/text_fit_shots";
        QDir(m_shots).removeRecursively();
        QTemporaryDir cards;
        const QString root = cards.filePath("card");
        QVERIFY(makeCard(root, {"2026-10-05T08:00:00,600,0x8,0x8", "2026-10-05T12:30:00,1800,0x10,0x0"},
                         {"--lenses", "2"}));
        ToolDir dir;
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

        // the language box's order
        const struct {
            int index;
            const char *code;
        } languages[] = {{1, "en"}, {0, "zh"}, {2, "tr"}, {3, "ru"}};
        SystemConfigDialog *settings = w.systemConfigDialog();
        auto *settingsButton = w.findChild<QPushButton *>("m_btn_systemConfig");
        auto *helpButton = w.findChild<QPushButton *>("m_btn_help");
        QVERIFY(settingsButton && helpButton);
        for (const auto &l : languages) {
            // the settings dialog is modal: chosen and checked from inside its own loop
            bool shown = false;
            QTimer::singleShot(200, settings, [&] {
                shown = settings->isVisible();
                auto *box = settings->findChild<QComboBox *>();
                for (QComboBox *c : settings->findChildren<QComboBox *>())
                    if (c->objectName() == "m_cmb_language")
                        box = c;
                if (box)
                    box->setCurrentIndex(l.index);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QTest::qWait(150);
                check(settings, l.code, "SystemConfigDialog");
                settings->reject();
            });
            QTest::mouseClick(settingsButton, Qt::LeftButton);
            QVERIFY(shown);
            QTest::qWait(150);
            check(&w, l.code, "Lumexa");
            QTest::mouseClick(helpButton, Qt::LeftButton);
            QVERIFY(waitFor([&] { return w.helpDialog()->isVisible(); }));
            QTest::qWait(150);
            check(w.helpDialog(), l.code, "HelpDialog");
            w.helpDialog()->hide();
        }
        QVERIFY2(m_clipped.isEmpty(), qPrintable(QString::number(m_clipped.size()) + " clipped texts:\n"
                                                  + m_clipped.join('\n')));
    }
};

VANTORA_TEST_MAIN(TestLumexaTextFit)
#include "tst_lumexa_text_fit.moc"
