#include "test_support.h"

#include "c_sys_basic_config.h"
#include "c_sys_path_config.h"
#include "c_sys_time_config.h"
#include "c_system_config.h"
#include "local_config.h"
#include "login_flags.h"
#include "qnvr_web_message_box.h"
#include "qsys_config_label.h"
#include "vantora_event.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cstring>

namespace {

// Collects the VantoraEvents posted to it.
class EventSink : public QWidget
{
public:
    QList<QPair<int, qint64>> events;

protected:
    void customEvent(QEvent *e) override
    {
        events.append({int(e->type()), static_cast<VantoraEvent *>(e)->payload});
    }
};

TPlaySettings storedPlay()
{
    TPlaySettings s;
    std::memset(&s, 0, sizeof s);
    getLocalConfig(CFG_ITEM_PLAY, &s);
    return s;
}

TStoragePaths storedPaths()
{
    TStoragePaths p;
    std::memset(&p, 0, sizeof p);
    getLocalConfig(CFG_ITEM_PATHS, &p);
    return p;
}

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCOMPARE(initLocalConfig(m_dir.path().toStdString()) >= -1, true);
        QVERIFY(LocalConfig::instance());
    }

    // --- settings navigation label -----------------------------------------------------
    void labelPostsByIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("eventType");   // 0: nothing posted
        QTest::newRow("group 0") << 0 << int(EVT_CONFIG_MENU_GROUP);
        QTest::newRow("group 4 without lines") << 4 << int(EVT_CONFIG_MENU_GROUP);
        QTest::newRow("group 15") << 15 << int(EVT_CONFIG_MENU_GROUP);
        QTest::newRow("item 5") << 5 << int(EVT_CONFIG_MENU_ITEM);
        QTest::newRow("item 19") << 19 << int(EVT_CONFIG_MENU_ITEM);
        QTest::newRow("20 posts nothing") << 20 << 0;
        QTest::newRow("negative posts nothing") << -1 << 0;
    }
    void labelPostsByIndex()
    {
        QFETCH(int, index);
        QFETCH(int, eventType);
        EventSink sink;
        QSysConfigLabel label(index, "Entry", QString(), QString(), &sink);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&label, &enter);
        QCOMPARE(sink.events.size(), 0);   // posted, not sent
        QCoreApplication::processEvents();
        if (eventType == 0) {
            QVERIFY(sink.events.isEmpty());
        } else {
            QCOMPARE(sink.events.size(), 1);
            QCOMPARE(sink.events[0].first, eventType);
            QCOMPARE(sink.events[0].second, qint64(index));
        }
        // entering turns the text orange at 12 points, whatever the index
        QCOMPARE(label.textLabel()->palette().color(QPalette::WindowText), QColor(236, 108, 0));
        QCOMPARE(label.textLabel()->font().pointSize(), 12);
        label.setTextColor(Qt::black);
        QCOMPARE(label.textLabel()->font().pointSize(), 10);
    }

    void labelSizeDrawsLinesByIndex()
    {
        QWidget parent;
        QSysConfigLabel item(17, "Basic", QString(), QString(), &parent);
        QVERIFY(!item.edgeLabel(2)->autoFillBackground());   // no lines before an edge call
        item.move(7, 9);
        item.setLabelSize(100, 100, 150, 50);
        QCOMPARE(item.size(), QSize(150, 50));
        QCOMPARE(item.pos(), QPoint(7, 9));
        QCOMPARE(item.edgeLabel(2)->palette().color(QPalette::Window), QColor(0, 0, 0));
        QCOMPARE(item.edgeLabel(3)->palette().color(QPalette::Window), QColor(255, 255, 255));
        QSysConfigLabel group(0, "Group", QString(), QString(), &parent);
        group.setLabelSize(0, 0, 150, 50);
        QCOMPARE(group.edgeLabel(3)->palette().color(QPalette::Window), QColor(0, 0, 0));
        QCOMPARE(group.edgeLabel(2)->palette().color(QPalette::Window), QColor(255, 255, 255));
    }

    // --- basic page ----------------------------------------------------------------------
    void hangupQuestionOnlyOnOperatorChange()
    {
        TPlaySettings s = storedPlay();
        s.hangupReminder = 1;
        QCOMPARE(setLocalConfig(CFG_ITEM_PLAY, &s), 0);

        CSysBasicConfig page;
        int asked = 0;
        bool answer = false;
        page.setHangupQuestion([&] { ++asked; return answer; });
        page.loadSettings(&s);
        TPlaySettings off = s;
        off.hangupReminder = 0;
        page.loadSettings(&off);   // loading a stored "Disable" asks nothing
        QCOMPARE(asked, 0);
        page.loadSettings(&s);
        QCOMPARE(asked, 0);

        QComboBox *hangup = page.combo("m_cbxHangupReminder");
        hangup->setCurrentIndex(0);   // the operator picks "Disable", then cancels
        QCOMPARE(asked, 1);
        QCOMPARE(hangup->currentIndex(), 1);
        QCOMPARE(storedPlay().hangupReminder, 1);

        answer = true;
        hangup->setCurrentIndex(0);
        QCOMPARE(asked, 2);
        QCOMPARE(hangup->currentIndex(), 0);
        QCOMPARE(storedPlay().hangupReminder, 1);   // only Save stores
        page.OnSaveBtnClicked();
        QCOMPARE(storedPlay().hangupReminder, 0);
        QCOMPARE(page.messageBox()->text(), QString("Save successfully"));
    }

    void hardwareAccelGreysMultiThread()
    {
        CSysBasicConfig page;
        QComboBox *hw = page.combo("m_cbxHwaccelMode");
        QComboBox *mt = page.combo("m_cbxMultiThreadDecode");
        mt->setCurrentIndex(0);
        hw->setCurrentIndex(1);
        QCOMPARE(mt->currentIndex(), 0);
        QVERIFY(!mt->isEnabled());
        hw->setCurrentIndex(0);
        QCOMPARE(mt->currentIndex(), 1);
        QVERIFY(mt->isEnabled());

        TPlaySettings s = storedPlay();
        s.hwaccelMode = 1;
        s.multiThreadDecode = 1;
        page.loadSettings(&s);
        QCOMPARE(mt->currentIndex(), 1);   // the stored choice, greyed
        QVERIFY(!mt->isEnabled());
    }

    void languageOutsideRangeSavedAsZero()
    {
        TPlaySettings s = storedPlay();
        s.language = 7;
        CSysBasicConfig page;
        page.loadSettings(&s);
        QCOMPARE(page.combo("m_cbxLanguage")->currentText(), QString("简体中文"));
        page.OnSaveBtnClicked();
        QCOMPARE(storedPlay().language, 0);
    }

    void disableHardwareAccelKeepsStoredMultiThread()
    {
        TPlaySettings s = storedPlay();
        s.hwaccelMode = 1;
        s.multiThreadDecode = 0;
        QCOMPARE(setLocalConfig(CFG_ITEM_PLAY, &s), 0);
        CSysBasicConfig page;
        page.loadSettings(&s);
        page.disableHardwareAccel();
        QCOMPARE(page.combo("m_cbxHwaccelMode")->currentIndex(), 0);
        QCOMPARE(storedPlay().hwaccelMode, 0);
        QCOMPARE(storedPlay().multiThreadDecode, 0);
    }

    // --- path page -----------------------------------------------------------------------
    void pathPage()
    {
        CSysPathConfig page;
        TStoragePaths p;
        std::memset(&p, 0, sizeof p);
        const QByteArray existing = m_dir.path().toUtf8();
        std::memcpy(p.manualRecordPath, existing.constData(), size_t(existing.size()));
        std::strcpy(p.snapshotPath, "/nonexistent/vantora/snap");
        std::memcpy(p.backupPath, existing.constData(), size_t(existing.size()));
        page.loadPaths(&p);
        QVERIFY(page.openButton(0)->isEnabled());
        QVERIFY(!page.openButton(1)->isEnabled());
        QVERIFY(!page.pathEdit(0)->isEnabled());   // no typing

        // a cancelled folder dialog changes nothing
        page.setFolderChooser([](QWidget *, const QString &) { return QString(); });
        page.OnScreenShotBtnClicked();
        QCOMPARE(page.pathEdit(1)->text(), QString("/nonexistent/vantora/snap"));
        QVERIFY(!page.openButton(1)->isEnabled());
        page.setFolderChooser([this](QWidget *, const QString &) { return m_dir.path(); });
        page.OnScreenShotBtnClicked();
        QVERIFY(page.openButton(1)->isEnabled());

        // an empty path is refused and nothing is stored
        const TStoragePaths before = storedPaths();
        page.pathEdit(2)->setText(QString());
        page.OnSaveBtnClicked();
        QCOMPARE(page.messageBox()->text(), QString("The path address can not be empty"));
        { const TStoragePaths now = storedPaths(); QCOMPARE(std::memcmp(&before, &now, sizeof before), 0); }

        // a path that does not fit the 300-byte field is refused, not cut
        page.pathEdit(2)->setText("/" + QString(299, QLatin1Char('x')));
        page.OnSaveBtnClicked();
        QVERIFY(page.messageBox()->text() != QString("Save successfully"));
        { const TStoragePaths now = storedPaths(); QCOMPARE(std::memcmp(&before, &now, sizeof before), 0); }

        page.pathEdit(2)->setText("/" + QString(298, QLatin1Char('y')));   // 299 bytes fits
        page.OnSaveBtnClicked();
        QCOMPARE(page.messageBox()->text(), QString("Save successfully"));
        const TStoragePaths after = storedPaths();
        QCOMPARE(QByteArray(after.backupPath), ("/" + QString(298, QLatin1Char('y'))).toUtf8());
        QCOMPARE(QByteArray(after.snapshotPath), existing);
        QCOMPARE(after.pathsReserved, 0);
    }

    // --- time page -----------------------------------------------------------------------
    void timePageBounds_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("maxError");
        QTest::addColumn<QString>("message");
        const QString badInterval = "The sync interval input is incorrect. Please enter a correct value.";
        const QString badError = "The Maximum time error permitted input is incorrect. Please enter a correct value.";
        QTest::newRow("empty interval first") << "" << "1" << badInterval;
        QTest::newRow("interval 1") << "1" << "5" << badInterval;
        QTest::newRow("error 1") << "2" << "1" << badError;
        QTest::newRow("both 2 accepted") << "2" << "2" << "Save successfully";
        QTest::newRow("upper values") << "86400" << "300" << "Save successfully";
    }
    void timePageBounds()
    {
        QFETCH(QString, interval);
        QFETCH(QString, maxError);
        QFETCH(QString, message);
        TTimeSyncSettings before{};
        getLocalConfig(CFG_ITEM_TIME_SYNC, &before);
        CSysTimeConfig page;
        page.intervalEdit()->setText(interval);
        page.maxErrorEdit()->setText(maxError);
        page.syncCheck()->setChecked(false);
        page.OnSaveBtnClicked();
        QCOMPARE(page.messageBox()->text(), message);
        TTimeSyncSettings after{};
        getLocalConfig(CFG_ITEM_TIME_SYNC, &after);
        if (message == "Save successfully") {
            QCOMPARE(after.syncInterval, interval.toInt());
            QCOMPARE(after.maxTimeError, maxError.toInt());
            QCOMPARE(after.enabled, uint8_t(0));
        } else {
            QCOMPARE(after.syncInterval, before.syncInterval);
            QCOMPARE(after.maxTimeError, before.maxTimeError);
        }
    }

    // --- the window --------------------------------------------------------------------
    void windowFollowsLoginState()
    {
        CSystemConfig w;
        w.resize(1000, 600);
        localUserLoggedIn = false;
        cloudAccountLoggedIn = false;
        w.show();
        w.refresh();
        w.updateLoginState();
        QVERIFY(!w.entry(CSystemConfig::kTimeIndex)->isVisible());
        QVERIFY(w.basicPage()->isVisible());
        QVERIFY(!w.basicPage()->combo("m_cbxNVRFastFrameType")->isVisible());
        QVERIFY(!w.basicPage()->combo("m_cbxHangupReminder")->isVisible());
        QCOMPARE(w.basicPage()->geometry(), QRect(250, 0, 750, 600));

        localUserLoggedIn = true;
        w.updateLoginState();
        QVERIFY(w.entry(CSystemConfig::kTimeIndex)->isVisible());
        QVERIFY(w.basicPage()->combo("m_cbxNVRFastFrameType")->isVisible());
        localUserLoggedIn = false;
    }

    void windowSelectsByPointerEvents()
    {
        CSystemConfig w;
        w.resize(1000, 600);
        w.show();
        w.refresh();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(w.entry(CSystemConfig::kPathIndex), &enter);
        QCoreApplication::processEvents();
        QVERIFY(w.pathPage()->isVisible());
        QVERIFY(!w.basicPage()->isVisible());
        QCOMPARE(w.entry(CSystemConfig::kPathIndex)->textLabel()->palette().color(QPalette::WindowText),
                 QColor(28, 169, 54));
        QCOMPARE(w.entry(CSystemConfig::kBasicIndex)->textLabel()->palette().color(QPalette::WindowText),
                 QColor(0, 0, 0));

        // an unsaved change is dropped when the entry is entered again
        QCoreApplication::sendEvent(w.entry(CSystemConfig::kBasicIndex), &enter);
        QCoreApplication::processEvents();
        QComboBox *play = w.basicPage()->combo("m_cbxPlayMode");
        const int stored = play->currentIndex();
        play->setCurrentIndex((stored + 1) % 3);
        QCoreApplication::sendEvent(w.entry(CSystemConfig::kBasicIndex), &enter);
        QCoreApplication::processEvents();
        QCOMPARE(play->currentIndex(), stored);

        // index 5: no page, no entry marked
        QCoreApplication::postEvent(&w, new VantoraEvent(EVT_CONFIG_MENU_ITEM, 5, 0));
        QCoreApplication::processEvents();
        QVERIFY(!w.basicPage()->isVisible() && !w.pathPage()->isVisible() && !w.timePage()->isVisible());
        QCOMPARE(w.entry(CSystemConfig::kBasicIndex)->textLabel()->palette().color(QPalette::WindowText),
                 QColor(0, 0, 0));
    }
};

VANTORA_TEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
