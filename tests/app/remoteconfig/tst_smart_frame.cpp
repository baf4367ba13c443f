// The smart-analysis frame without a device: the item factory's sensitivity steps,
// preview size, arming-mode columns, the enable switch and the kinds without steps; the
// period strings both ways; the time-slot editor's checks; the 1600 x 900 grid; and the
// face page's refresh, Default and write body from store answers.

#include "app_globals.h"
#include "config_preview.h"
#include "remote_cfg_message_presenter.h"
#include "push_button.h"
#include "remote_cfg_store.h"
#include "smart/al_face_rec_widget.h"
#include "smart/al_item_widget_factory.h"
#include "smart/edit_time_slot_widget.h"
#include "smart/my_label.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using vantora::test::waitFor;

namespace {

struct Box {
    QString title, text;
};

class Recorder : public RemoteCfgMessagePresenter {
public:
    QList<Box> boxes;
    void information(QWidget *, const QString &title, const QString &text) override { boxes << Box{title, text}; }
};

const QString kEmpty = QStringLiteral("00:00:00");

// "S-E" for a cell that shows a slot, "" for one that shows its add button
QString shown(QWidget *cell)
{
    if (!AL_ItemWidgetFactory::slotShownSet(cell))
        return QString();
    return AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotStart) + "-"
           + AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotEnd);
}

void setSlot(QWidget *cell, const QString &slot)
{
    if (slot.isEmpty()) {
        AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotStart, kEmpty);
        AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotEnd, kEmpty);
        AL_ItemWidgetFactory::showSlotEmpty(cell);
        return;
    }
    const QStringList p = slot.split('-');
    AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotStart, p[0]);
    AL_ItemWidgetFactory::setSlotText(cell, AL_ItemWidgetFactory::SlotEnd, p[1]);
    AL_ItemWidgetFactory::showSlotSet(cell);
}

int feed(const QByteArray &answer)
{
    return RemoteCfgStore::instance()->parseResponse(answer.constData(), 1407);
}

const QByteArray kAnswer =
    "<HumanFaceRecognition Enable=\"1\" DetectionSens=\"50\" DefDetectionSens=\"0\" LightAlarmEnable=\"1\""
    " AudioAlarmEnable=\"0\" AlarmTime=\"12\" ShowFaceBox=\"1\" ShowAlarmLine=\"0\" LineCoordinatesNum=\"2\""
    " LineCoordinates=\"[100,200],[900,700]\" AnalysisPeriodNum=\"2\""
    " AnalysisPeriod=\"[08:00:00-12:00:00],[13:00:00-18:00:00],\" LightAlarmPeriodNum=\"0\" LightAlarmPeriod=\"\""
    " AudioAlarmPeriodNum=\"1\" AudioAlarmPeriod=\"[8:0:0-9:30:0],\" />";

} // namespace

class TestSmartFrame : public QObject {
    Q_OBJECT

    Recorder m_boxes;
    std::unique_ptr<AL_FaceRec_Widget> m_page;

    AL_ItemWidgetFactory *factory() { return m_page->factory(); }
    QWidget *cell(int row, int column) { return factory()->slotCell(row, column); }

private slots:
    void initTestCase()
    {
        // the software preview: no GL context is needed offscreen
        renderMode = 1;
        RemoteCfgMessagePresenter::set(&m_boxes);
    }
    void cleanupTestCase()
    {
        RemoteCfgMessagePresenter::set(nullptr);
        renderMode = 0;
    }
    void init()
    {
        RemoteCfgStore::instance()->HumanFaceRecognition = TFaceRecognitionSection();
        m_page = std::make_unique<AL_FaceRec_Widget>(nullptr, nullptr);
        m_page->onRefreshUI();
        QVERIFY(factory());
        // an empty store reads as "Forbidden"; the value controls work under "Enable"
        factory()->m_enableCombo->setCurrentIndex(1);
        m_boxes.boxes.clear();
    }
    void cleanup() { m_page.reset(); }

    // ---- the factory

    void sensitivitySteps()
    {
        const int device[] = {3, 4, 9, 10, 25, 26, 70, 71};
        const int position[] = {0, 1, 1, 2, 2, 3, 3, 4};
        for (int i = 0; i < 8; ++i) {
            factory()->setSensitivityLevel(device[i]);
            QCOMPARE(factory()->m_sensitivitySlider->value(), position[i]);
        }
        const int back[] = {3, 9, 25, 65, 100};
        const char *const names[] = {"low", "standard-", "standard", "standard+", "high"};
        for (int p = 0; p < 5; ++p) {
            factory()->m_sensitivitySlider->setValue(p);
            QCOMPARE(factory()->sensitivityValue(), back[p]);
            QCOMPARE(factory()->m_sensitivityLevelEdit->text(), QString(names[p]));
        }
    }

    void previewTakesTwoFifthsAtFourByThree()
    {
        m_page->resize(1100, 800);
        m_page->show();
        factory()->resize(1000, 600);
        QVERIFY(waitFor([&] { return factory()->width() == 1000; }));
        QCOMPARE(factory()->previewView()->size(), QSize(400, 300));
    }

    void armingModeGovernsItsColumn()
    {
        for (int mode : {0, 1}) {
            factory()->onLightAlarmArmingModeChanged(2);
            factory()->onLightAlarmArmingModeChanged(mode);
            for (int row = 0; row < 4; ++row) {
                QVERIFY(!cell(row, 1)->isEnabled());
                QVERIFY(cell(row, 2)->isEnabled());   // another column stays
            }
        }
        factory()->onLightAlarmArmingModeChanged(2);
        for (int row = 0; row < 4; ++row)
            QVERIFY(cell(row, 1)->isEnabled());
        factory()->onAudioAlarmArmingModeChanged(1);
        QVERIFY(!cell(3, 2)->isEnabled() && cell(3, 1)->isEnabled());
        // no such column on this kind: nothing happens
        factory()->onAlarmPushArmingModeChanged(1);
        QVERIFY(cell(0, 3)->isEnabled());
    }

    void forbiddenDisablesValuesOnly()
    {
        AL_ItemWidgetFactory *f = factory();
        f->m_enableCombo->setCurrentIndex(1);
        QList<QWidget *> values;
        values << f->m_sensitivitySlider << f->m_sensitivityLevelEdit << f->m_lightAlarmCombo << f->m_audioAlarmCombo
               << f->m_alarmDurationSlider << f->m_alarmDurationEdit << f->m_redrawButton << f->m_timeSlotTable
               << f->m_showIdentifyBoxCheck << f->m_showWarningLineCheck;
        for (QWidget *w : values)
            QVERIFY(w->isEnabled());
        f->m_enableCombo->setCurrentIndex(0);
        for (QWidget *w : values)
            QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
        QVERIFY(f->m_enableCombo->isEnabled());
        QVERIFY(f->m_enableLabel->isEnabled() && f->previewView()->isEnabled());
        f->m_enableCombo->setCurrentIndex(1);
        for (QWidget *w : values)
            QVERIFY(w->isEnabled());
    }

    void kindsWithoutStepsBuildNothing()
    {
        for (int kind : {8, 12, -1}) {
            AL_ItemWidgetFactory f(kind, m_page.get(), -1);
            f.createControls();
            f.layoutRows();
            QVERIFY(!f.m_enableCombo && !f.m_timeSlotTable && !f.previewView());
            QVERIFY(f.findChildren<QComboBox *>().isEmpty());
            QCOMPARE(f.periodString(1, nullptr), QString());
            f.onReDrawLineBtnClicked();   // nothing to touch
        }
    }

    void faceKindBuildsItsRows()
    {
        AL_ItemWidgetFactory fresh(AL_ItemWidgetFactory::KindFace, m_page.get(), -1);
        fresh.createControls();
        QCOMPARE(fresh.m_enableCombo->currentIndex(), -1);
        AL_ItemWidgetFactory *f = factory();
        QCOMPARE(f->m_timeSlotTable->columnCount(), 4);
        QCOMPARE(f->m_timeSlotTable->horizontalHeaderItem(1)->text(), QString("Face recognition period"));
        QCOMPARE(f->m_alarmDurationSlider->minimum(), 1);
        QCOMPARE(f->m_alarmDurationSlider->maximum(), 60);
        f->m_alarmDurationSlider->setValue(7);
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("7 s"));
        QVERIFY(f->overlay()->m_faceAreaVisible && !f->overlay()->m_faceAreaEditable);
        // an empty cell shows only its add button
        QVERIFY(!AL_ItemWidgetFactory::slotShownSet(cell(0, 1)));
        QVERIFY(!f->m_showIdentifyBoxCheck->isHidden() && !f->m_showWarningLineCheck->isHidden());
    }

    void redrawResetsThePagesArea()
    {
        OverlayEditor *o = factory()->overlay();
        o->m_faceAreaStart = QPoint(10, 10);
        o->m_faceAreaEnd = QPoint(50, 40);
        factory()->m_redrawButton->click();
        QVERIFY(o->m_faceAreaEditable);
        QVERIFY(o->m_faceAreaStart.isNull() && o->m_faceAreaEnd.isNull());
        QCOMPARE(m_page->faceArea(), (face_rec::Area{1, 1, 1599, 899}));
    }

    // ---- period strings

    void periodWriters_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("brackets");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pairsOfTwo");
        QTest::newRow("slots 1 and 3") << QStringList{"08:00:00-12:00:00", "", "13:00:00-18:00:00", ""}
                                       << "[08:00:00-12:00:00],[13:00:00-18:00:00]," << 2
                                       << "08:00:00,12:00:00,00:00:00,00:00:00,";
        QTest::newRow("from midnight is set") << QStringList{"", "00:00:00-06:00:00", "", ""}
                                              << "[00:00:00-06:00:00]," << 1 << "00:00:00,00:00:00,00:00:00,06:00:00,";
        QTest::newRow("three set") << QStringList{"01:00:00-02:00:00", "03:00:00-04:00:00", "", "05:00:00-06:00:00"}
                                   << "[01:00:00-02:00:00],[03:00:00-04:00:00],[05:00:00-06:00:00]," << 3
                                   << "01:00:00,02:00:00,03:00:00,04:00:00,";
        QTest::newRow("none") << QStringList{"", "", "", ""} << "" << 0 << "00:00:00,00:00:00,00:00:00,00:00:00,";
    }
    void periodWriters()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, brackets);
        QFETCH(int, count);
        QFETCH(QString, pairsOfTwo);
        for (int row = 0; row < 4; ++row)
            setSlot(cell(row, 2), cells[row]);
        int n = -1;
        const QString text = factory()->periodString(2, &n);
        QCOMPARE(text, brackets);
        QVERIFY(!text.isNull());
        QCOMPARE(n, count);
        QCOMPARE(factory()->periodPairs(2, 2), pairsOfTwo);
        // and back: the reader shows the set slots, top rows first
        AL_SmartPage::setPeriodColumn(factory(), text, n, 3);
        QStringList packed;
        for (const QString &c : cells)
            if (!c.isEmpty())
                packed << c;
        while (packed.size() < 4)
            packed << QString();
        for (int row = 0; row < 4; ++row)
            QCOMPARE(shown(cell(row, 3)), packed[row]);
    }

    void periodReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("rows");   // "old": the row kept what it showed
        QTest::newRow("count 2") << "[08:00:00-12:00:00],[13:00:00-18:00:00]," << 2
                                 << QStringList{"08:00:00-12:00:00", "13:00:00-18:00:00", "", ""};
        QTest::newRow("count 1 fills one slot") << "[08:00:00-12:00:00],[13:00:00-18:00:00]," << 1
                                                << QStringList{"08:00:00-12:00:00", "", "", ""};
        QTest::newRow("no brackets stops at its row")
            << "[09:00:00-10:00:00],08:00:00-12:00:00,[13:00:00-14:00:00]," << 3
            << QStringList{"09:00:00-10:00:00", "old", "old", "old"};
        QTest::newRow("two-part time stops") << "[08:00-09:00:00]," << 1 << QStringList{"old", "old", "old", "old"};
        QTest::newRow("impossible time stops") << "[25:00:00-26:00:00]," << 1
                                               << QStringList{"old", "old", "old", "old"};
        QTest::newRow("one digit fields") << "[8:0:0-9:30:0]," << 1 << QStringList{"08:00:00-09:30:00", "", "", ""};
        QTest::newRow("count beyond the items") << "[01:00:00-02:00:00]" << 4
                                                << QStringList{"01:00:00-02:00:00", "", "", ""};
        QTest::newRow("the device's form without commas") << "[18:00:00-23:00:00]" << 1
                                                          << QStringList{"18:00:00-23:00:00", "", "", ""};
    }
    void periodReader()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, rows);
        const QString old = "20:00:00-21:00:00";
        for (int row = 0; row < 4; ++row)
            setSlot(cell(row, 1), old);
        AL_SmartPage::setPeriodColumn(factory(), text, count, 1);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(shown(cell(row, 1)), rows[row] == "old" ? old : rows[row]);
    }

    void periodListsAndTimeTexts()
    {
        AL_SmartPage::setPeriodColumnFromLists(factory(), {"08:00:00", "13:00:00"}, {"12:00:00", "18:00:00"}, 1, 1);
        QCOMPARE(shown(cell(0, 1)), QString("08:00:00-12:00:00"));
        QCOMPARE(shown(cell(1, 1)), QString());
        QCOMPARE(AL_SmartPage::normalizeTimeText("8:5:3"), QString("08:05:03"));
        QCOMPARE(AL_SmartPage::normalizeTimeText("8::3"), QString("08:00:03"));
        QCOMPARE(AL_SmartPage::normalizeTimeText("08:00"), QString("08:00"));
    }

    // ---- the time-slot editor

    void editor_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("warning");   // empty: accepted
        const QString crossed = "Each time period cannot be crossed or included!";
        QTest::newRow("no length") << 1 << 1 << "08:00:00-08:00:00" << crossed;
        QTest::newRow("touching end") << 1 << 1 << "12:00:00-13:00:00" << crossed;
        QTest::newRow("including") << 1 << 1 << "07:00:00-13:00:00" << crossed;
        QTest::newRow("one second later") << 1 << 1 << "12:00:01-13:00:00" << "";
        QTest::newRow("end before start") << 1 << 1 << "10:00:00-09:00:00"
                                          << "Time input error: Start time is later than end time, please re-enter!";
        QTest::newRow("within its own range") << 0 << 1 << "09:00:00-11:00:00" << "";
        QTest::newRow("another column") << 0 << 2 << "08:00:00-12:00:00" << "";
    }
    void editor()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, slot);
        QFETCH(QString, warning);
        setSlot(cell(0, 1), "08:00:00-12:00:00");
        const QString before = shown(cell(row, column));
        EditTimeSlotWidget editor(cell(row, column), factory());
        const QStringList p = slot.split('-');
        editor.startEdit()->setTime(QTime::fromString(p[0], "hh:mm:ss"));
        editor.endEdit()->setTime(QTime::fromString(p[1], "hh:mm:ss"));
        editor.okButton()->click();
        if (warning.isEmpty()) {
            QVERIFY(m_boxes.boxes.isEmpty());
            QCOMPARE(shown(cell(row, column)), slot);
        } else {
            QCOMPARE(m_boxes.boxes.size(), 1);
            QCOMPARE(m_boxes.boxes[0].title, QString("warning"));
            QCOMPARE(m_boxes.boxes[0].text, warning);
            QCOMPARE(shown(cell(row, column)), before);
        }
    }

    void editorEmptiesTheSlot()
    {
        setSlot(cell(2, 3), "14:00:00-15:00:00");
        {
            EditTimeSlotWidget editor(cell(2, 3), factory());
            QCOMPARE(editor.startEdit()->time(), QTime(14, 0));   // takes the cell's times
            editor.startEdit()->setTime(QTime(0, 0));
            editor.endEdit()->setTime(QTime(0, 0));
            editor.okButton()->click();
        }
        QCOMPARE(shown(cell(2, 3)), QString());
        QCOMPARE(AL_ItemWidgetFactory::slotText(cell(2, 3), AL_ItemWidgetFactory::SlotEnd), kEmpty);
        setSlot(cell(1, 3), "14:00:00-15:00:00");
        EditTimeSlotWidget editor(cell(1, 3), factory());
        editor.closeSlotButton()->click();
        QCOMPARE(shown(cell(1, 3)), QString());
        QVERIFY(m_boxes.boxes.isEmpty());
    }

    // every click makes a modal editor; none stays behind once it closed
    void clicksLeaveNoEditorBehind()
    {
        m_page->resize(1100, 800);
        m_page->show();
        QTimer closer;
        int opened = 0;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *e = qobject_cast<EditTimeSlotWidget *>(QApplication::activeModalWidget())) {
                ++opened;
                e->closeButton()->click();
            }
        });
        closer.start(5);
        for (int i = 0; i < 20; ++i) {
            QWidget *c = cell(i % 4, 1 + i % 3);
            if (i % 2 == 0)
                c->findChild<QPushButton *>()->click();
            else
                emit c->findChild<MyLabel *>()->clicked();
        }
        closer.stop();
        QCOMPARE(opened, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(factory()->findChildren<EditTimeSlotWidget *>().isEmpty());
    }

    // ---- the grid

    void grid_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QString>("sent");
        QTest::newRow("corners in any order") << QSize(800, 450) << QPoint(600, 300) << QPoint(200, 100)
                                              << "[400,200],[1200,600]";
        for (QSize s : {QSize(800, 450), QSize(640, 360), QSize(333, 187)})
            QTest::addRow("full view %dx%d", s.width(), s.height())
                << s << QPoint(1, 1) << QPoint(s.width() - 1, s.height() - 1) << "[1,1],[1599,899]";
        QTest::newRow("past the view after a resize") << QSize(800, 450) << QPoint(400, 225) << QPoint(1000, 600)
                                                      << "[800,450],[1599,899]";
        QTest::newRow("nothing drawn") << QSize(800, 450) << QPoint() << QPoint() << "[7,8],[9,10]";
        QTest::newRow("no view size") << QSize(0, 0) << QPoint(5, 5) << QPoint(9, 9) << "[7,8],[9,10]";
    }
    void grid()
    {
        QFETCH(QSize, view);
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QString, sent);
        QCOMPARE(face_rec::lineCoordinates(face_rec::areaFromView(start, end, view, {7, 8, 9, 10})), sent);
    }

    void gridPointsAndScaling()
    {
        QCOMPARE(AL_SmartPage::viewToGrid(QPoint(400, 225), QSize(800, 450)), QPoint(800, 450));
        QCOMPARE(AL_SmartPage::viewToGrid(QPoint(-3, 451), QSize(800, 450)), QPoint(0, 899));
        QPoint pts[3] = {QPoint(320, 180), QPoint(0, 0), QPoint(640, 1)};
        AL_SmartPage::scalePointsToGrid(1600, 900, 640, 360, pts, 3);
        QCOMPARE(pts[0], QPoint(800, 450));
        QCOMPARE(pts[1], QPoint(0, 0));
        QCOMPARE(pts[2], QPoint(1600, 2));
        AL_SmartPage::scalePointsToGrid(1600, 900, 0, 360, pts, 3);
        QCOMPARE(pts[0], QPoint(800, 450));
    }

    // ---- the face page from store answers

    void refreshShowsTheAnswer()
    {
        QCOMPARE(feed(kAnswer), 0);
        m_page->onRefreshUI();
        AL_ItemWidgetFactory *f = factory();
        QCOMPARE(f->m_enableCombo->currentIndex(), 1);
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("standard+"));
        QCOMPARE(f->m_lightAlarmCombo->currentIndex(), 1);
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("12 s"));
        QVERIFY(f->m_showIdentifyBoxCheck->isChecked() && !f->m_showWarningLineCheck->isChecked());
        QCOMPARE(shown(cell(1, 1)), QString("13:00:00-18:00:00"));
        QCOMPARE(shown(cell(0, 3)), QString("08:00:00-09:30:00"));
        QCOMPARE(m_page->faceArea(), (face_rec::Area{100, 200, 900, 700}));
        // the sensitivity goes back in the device's steps: 50 shows as "standard+" and is 65
        face_rec::SaveValues v;
        QVERIFY(m_page->saveValues(&v));
        QCOMPARE(v.detectionSens, 65);
        // a second answer refreshes the same controls
        QComboBox *combo = f->m_enableCombo;
        QVERIFY(feed("<HumanFaceRecognition Enable=\"0\" LineCoordinatesNum=\"4\" LineCoordinates=\"[1,2],[3,4],[5,6],[7,8]\" />") == 0);
        m_page->onRefreshUI();
        QCOMPARE(factory(), f);
        QCOMPARE(f->m_enableCombo, combo);
        QCOMPARE(combo->currentIndex(), 0);
        // four points are no face area: the remembered one stays; a count of 0 keeps the column
        QCOMPARE(m_page->faceArea(), (face_rec::Area{100, 200, 900, 700}));
        QCOMPARE(shown(cell(1, 1)), QString("13:00:00-18:00:00"));
    }

    void areaCoordinates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("area");
        QTest::newRow("brackets") << "[100,200],[900,700]" << "[100,200],[900,700]";
        QTest::newRow("parentheses") << "(100,200),(900,700)," << "[100,200],[900,700]";
        QTest::newRow("three items") << "[1,2],[3" << "[0,0],[0,0]";
        QTest::newRow("not numbers") << "[a,b],[c,d]" << "[0,0],[0,0]";
    }
    void areaCoordinates()
    {
        QFETCH(QString, text);
        QFETCH(QString, area);
        m_page->resetDefaultArea();
        m_page->parseAreaCoordinates(text);
        QCOMPARE(face_rec::lineCoordinates(m_page->faceArea()), area);
    }

    void defaultPutsTheDefaults()
    {
        AL_ItemWidgetFactory *f = factory();
        m_page->resize(1100, 800);
        m_page->show();
        f->previewView()->setFixedSize(640, 360);
        QVERIFY(waitFor([&] { return f->overlay()->m_faceAreaVisible && f->previewView()->isVisible(); }));
        QCoreApplication::processEvents();
        QCOMPARE(feed(kAnswer), 0);   // DefDetectionSens 0: 80, "high"
        m_page->onRefreshUI();
        m_page->onDefaultBtnClicked();
        QCOMPARE(f->m_enableCombo->currentIndex(), 0);
        QCOMPARE(f->m_sensitivitySlider->value(), 4);
        QCOMPARE(f->m_alarmDurationSlider->value(), 10);
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("10"));
        QVERIFY(f->m_showIdentifyBoxCheck->isChecked() && f->m_showWarningLineCheck->isChecked());
        QCOMPARE(shown(cell(1, 1)), QString("13:00:00-18:00:00"));   // the table stays
        QCOMPARE(feed("<HumanFaceRecognition Enable=\"1\" DefDetectionSens=\"20\" />"), 0);
        m_page->onDefaultBtnClicked();
        QCOMPARE(f->m_sensitivitySlider->value(), 2);
        face_rec::SaveValues v;
        QVERIFY(m_page->saveValues(&v));
        QCOMPARE(face_rec::lineCoordinates(v.area), QString("[1,1],[1599,899]"));
    }

    void capabilityCopy()
    {
        TDevCapabilityInfo c;
        c.FaceAnalysis = 1;
        QCOMPARE(m_page->setCapability(&c), 0);
        QCOMPARE(m_page->setCapability(nullptr), -1);
        QVERIFY(m_page->capability() && m_page->capability()->FaceAnalysis == 1);
        c.FaceAnalysis = 0;
        QCOMPARE(m_page->setCapability(&c), 0);
        QCOMPARE(m_page->capability()->FaceAnalysis, uint8_t(0));
    }

    // the write body for control states: CR LF after the name and every attribute, the
    // closing line too, the period columns as drawn
    void body_data()
    {
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<QStringList>("column1");
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("line");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("three slots")
            << 1 << 3 << QStringList{"01:00:00-02:00:00", "03:00:00-04:00:00", "", "22:00:00-23:59:59"} << 1 << 0
            << 30 << true << false
            << QByteArray("<HumanFaceRecognition\r\nEnable=\"1\"\r\nDetectionSens=\"65\"\r\nAnalysisPeriodNum=\"3\"\r\n"
                          "AnalysisPeriod=\"[01:00:00-02:00:00],[03:00:00-04:00:00],[22:00:00-23:59:59],\"\r\n"
                          "LightAlarmEnable=\"1\"\r\nLightAlarmPeriodNum=\"1\"\r\n"
                          "LightAlarmPeriod=\"[18:00:00-19:00:00],\"\r\nAudioAlarmEnable=\"0\"\r\n"
                          "AudioAlarmPeriodNum=\"0\"\r\nAudioAlarmPeriod=\"\"\r\nAlarmTime=\"30\"\r\n"
                          "ShowFaceBox=\"1\"\r\nShowAlarmLine=\"0\"\r\nVideoResolution=\"1600*900\"\r\n"
                          "MaxCoordinateCapability=\"4\"\r\nLineCoordinatesNum=\"2\"\r\n"
                          "LineCoordinates=\"[400,200],[1200,600]\"\r\n/>\r\n");
        QTest::newRow("all off")
            << 0 << 0 << QStringList{"", "", "", ""} << 0 << 1 << 1 << false << true
            << QByteArray("<HumanFaceRecognition\r\nEnable=\"0\"\r\nDetectionSens=\"3\"\r\nAnalysisPeriodNum=\"0\"\r\n"
                          "AnalysisPeriod=\"\"\r\nLightAlarmEnable=\"0\"\r\nLightAlarmPeriodNum=\"1\"\r\n"
                          "LightAlarmPeriod=\"[18:00:00-19:00:00],\"\r\nAudioAlarmEnable=\"1\"\r\n"
                          "AudioAlarmPeriodNum=\"0\"\r\nAudioAlarmPeriod=\"\"\r\nAlarmTime=\"1\"\r\n"
                          "ShowFaceBox=\"0\"\r\nShowAlarmLine=\"1\"\r\nVideoResolution=\"1600*900\"\r\n"
                          "MaxCoordinateCapability=\"4\"\r\nLineCoordinatesNum=\"2\"\r\n"
                          "LineCoordinates=\"[400,200],[1200,600]\"\r\n/>\r\n");
    }
    void body()
    {
        QFETCH(int, enable);
        QFETCH(int, sensitivity);
        QFETCH(QStringList, column1);
        QFETCH(int, light);
        QFETCH(int, audio);
        QFETCH(int, duration);
        QFETCH(bool, box);
        QFETCH(bool, line);
        QFETCH(QByteArray, body);
        AL_ItemWidgetFactory *f = factory();
        f->m_enableCombo->setCurrentIndex(enable);
        f->m_sensitivitySlider->setValue(sensitivity);
        for (int row = 0; row < 4; ++row)
            setSlot(cell(row, 1), column1[row]);
        setSlot(cell(2, 2), "18:00:00-19:00:00");
        f->m_lightAlarmCombo->setCurrentIndex(light);
        f->m_audioAlarmCombo->setCurrentIndex(audio);
        f->m_alarmDurationSlider->setValue(duration);
        f->m_showIdentifyBoxCheck->setChecked(box);
        f->m_showWarningLineCheck->setChecked(line);
        f->previewView()->setFixedSize(800, 450);
        f->overlay()->m_faceAreaStart = QPoint(600, 300);
        f->overlay()->m_faceAreaEnd = QPoint(200, 100);
        face_rec::SaveValues v;
        QVERIFY(m_page->saveValues(&v));
        QCOMPARE(face_rec::body(v), body);
    }

    void typedTextsAreEscaped()
    {
        face_rec::SaveValues v;
        v.analysisPeriod = "[\"&<]";
        QVERIFY(face_rec::body(v).contains("AnalysisPeriod=\"[&quot;&amp;&lt;]\"\r\n"));
    }
};

QTEST_MAIN(TestSmartFrame)
#include "tst_smart_frame.moc"
