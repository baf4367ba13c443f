// The preset page, its three preset dialogs and the watch-guard dialog against devsim's
// camera over loopback; answers reach the panel the way the main window hands them on.

#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "mainview_ptz_widget.h"
#include "preset_dialogs.h"
#include "ptz_command.h"
#include "ptz_preset_widget.h"
#include "ptz_state.h"
#include "qnvr_web_message_box.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "virtual_device.h"
#include "watch_preset_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include "ptz_test_support.h"

#include <cstring>
#include <functional>
#include <memory>

using vantora::test::waitFor;
using namespace ptztest;

namespace {

QStringList rows(const QStandardItemModel *m)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->item(i)->text();
    return out;
}

// Answers the next modal message box with the given button; records its title and text.
void answerNextBox(QMessageBox::StandardButton button, QString *title = nullptr, QString *text = nullptr)
{
    QTimer::singleShot(50, [=] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (title)
                *title = box->windowTitle();
            if (text)
                *text = box->text();
            box->button(button) ? box->button(button)->click() : box->accept();
        }
    });
}

// Types text as key presses, also characters outside ASCII.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestPtzPresets : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    DKV_DEV_INFO m_camera;
    DKV_DEV_INFO *m_current = nullptr;
    std::unique_ptr<MainviewPTZWidget> m_panel;

    VirtualDevice *cam() const { return m_sim.device(0); }
    PTZPresetWidget *page() const { return m_panel->presetWidget(); }
    QPushButton *pageButton(const char *name) const { return page()->findChild<QPushButton *>(name); }
    QStringList pageRows() const { return rows(page()->model()); }
    QList<QByteArray> texts() const
    {
        QList<QByteArray> out;
        for (const VirtualDevice::PtzCall &c : cam()->ptzLog())
            out << c.text;
        return out;
    }
    int countOf(const QByteArray &cmd) const
    {
        int n = 0;
        for (const QByteArray &t : texts())
            n += t.contains("<cmd>" + cmd + "</cmd>");
        return n;
    }
    void forwardAnswers()
    {
        for (const Status &s : takeStatus()) {
            QByteArray text = s.text;
            TDevResponseInfo info;
            info.loginHandle = s.handle;
            info.code = s.event;
            info.data = text.data();
            m_panel->handleDeviceResponse(&info, false);
        }
    }
    // the page's rows once the device's list answer came back
    // the device's list answer holds the token (the page's copy is only set from answers)
    bool listsBack(const QString &token, bool held = true)
    {
        return waitFor([&] {
            forwardAnswers();
            bool found = false;
            for (const PtzPresetEntry &e : page()->presetList())
                found |= QString::fromUtf8(e.text) == token;
            // a token the filter drops ("s", "o", a later "#") is listed without a row
            const bool row = held && isListedPresetToken(token);
            return found == held && pageRows().contains("Preset point:" + token) == row;
        }, 5000);
    }
    void select(QListView *view, int row)
    {
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
    void moveCamera()
    {
        const PtzState::Position start = cam()->ptz().position();
        QVERIFY(PtzCommand::move(PtzCommand::Right, 3).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::stop().send(&m_camera) >= 0);
        QVERIFY(waitFor([&] { return !(cam()->ptz().position() == start) && cam()->ptz().moving().isEmpty(); }));
    }
    void openAdd()
    {
        QTest::mouseClick(pageButton("m_btnPresetEdit"), Qt::LeftButton);
        QVERIFY(page()->addDialog()->isVisible());
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Preset camera";
        d.password = "pw-presets";
        d.serial = "SIMPRESET1";
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_camera.eDevKind = DEV_KIND_LAN_IPC;
        m_camera.lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw-presets", nullptr, "", -1);
        QVERIFY(m_camera.lLoginHandle > 0);
        QVERIFY(waitFor([&] {
            QMutexLocker lock(&statusMutex());
            for (const Status &s : statusList())
                if (s.event == DVK_EVENT_LOGGED_IN)
                    return true;
            return false;
        }));
        m_panel = std::make_unique<MainviewPTZWidget>();
        m_panel->setCurrentDeviceSource([this](DKV_DEV_INFO *&dev) {
            if (!m_current)
                return -2;
            dev = m_current;
            return 0;
        });
        m_panel->show();
    }

    void cleanupTestCase()
    {
        m_panel.reset();
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_Cleanup();
        m_sim.stop();
    }

    void init()
    {
        m_current = &m_camera;
        m_camera.iChannelProtocol = 0;
        m_camera.eDevKind = DEV_KIND_LAN_IPC;
        m_panel->switchPage(MainviewPTZWidget::PagePreset);
        QCOMPARE(page()->device(), &m_camera);
        // a command of the previous case may still be on its way (a loaded machine delivers
        // it late): start once the camera has heard nothing new for a moment
        QElapsedTimer quiet, total;
        quiet.start();
        total.start();
        for (int seen = cam()->ptzLog().size(); quiet.elapsed() < 300 && total.elapsed() < 5000;) {
            QTest::qWait(20);
            if (cam()->ptzLog().size() != seen) {
                seen = cam()->ptzLog().size();
                quiet.restart();
            }
        }
        cam()->clearPtzLog();
        takeStatus();
    }

    void cleanup()
    {
        for (QDialog *d : {static_cast<QDialog *>(page()->addDialog()), static_cast<QDialog *>(page()->runDialog()),
                           static_cast<QDialog *>(page()->delDialog()), static_cast<QDialog *>(page()->watchDialog()),
                           static_cast<QDialog *>(page()->hintBox())})
            d->hide();
    }

    void tokenFilter()
    {
        page()->setPresetList(presets({"1", "2", "12", "#5", "5#", "pos", "stop"}));
        QCOMPARE(pageRows(), (QStringList{"Preset point:1", "Preset point:2", "Preset point:12", "Preset point:#5"}));
        QCOMPARE(page()->presetList().size(), 7);   // the copy keeps every token
    }

    void watchButtonByKind()
    {
        struct Case { uint32_t kind; bool shown; };
        for (const Case &c : {Case{DEV_KIND_ONVIF_SEARCHED, false}, Case{DEV_KIND_ONVIF, false},
                              Case{DEV_KIND_LAN_IPC, true}, Case{DEV_KIND_CLOUD_NVR, true}}) {
            DKV_DEV_INFO d;
            d.eDevKind = c.kind;
            page()->setDevice(&d);
            QVERIFY2(page()->watchButton()->isVisibleTo(page()) == c.shown, qPrintable(QString::number(c.kind)));
        }
        page()->setDevice(nullptr);
        QVERIFY(page()->watchButton()->isVisibleTo(page()));
        page()->setDevice(&m_camera);
    }

    // Storing by number: the row shows at once, the list answer rebuilds the rows; storing
    // the same number again asks before it overwrites.
    void addByNumber()
    {
        page()->setPresetList({});
        moveCamera();
        const PtzState::Position first = cam()->ptz().position();
        openAdd();
        auto *dlg = page()->addDialog();
        QVERIFY(dlg->findChild<QComboBox *>("m_cbBoxPreset")->isVisibleTo(dlg));
        QVERIFY(!dlg->findChild<QLineEdit *>("m_lineEditPreset")->isVisibleTo(dlg));
        dlg->findChild<QComboBox *>("m_cbBoxPreset")->setCurrentText("5");
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QCOMPARE(pageRows(), QStringList{"Preset point:5"});   // before any answer
        QVERIFY(!dlg->isVisible());
        QVERIFY(waitFor([&] { return cam()->ptz().presets().contains("5"); }));
        QCOMPARE(cam()->ptz().presets().value("5"), first);
        QVERIFY(listsBack("5"));
        QCOMPARE(page()->presetList().size(), 1);

        // No: nothing sent, the dialog stays
        moveCamera();
        const PtzState::Position second = cam()->ptz().position();
        cam()->clearPtzLog();
        openAdd();
        // 5 is taken: the dialog offers the lowest free number, the operator picks 5 again
        auto *number = dlg->findChild<QComboBox *>("m_cbBoxPreset");
        QCOMPARE(number->currentText(), QStringLiteral("1"));
        number->setCurrentText("5");
        QString title, text;
        answerNextBox(QMessageBox::No, &title, &text);
        QTest::keyClick(dlg, Qt::Key_Return);
        QCOMPARE(title, QStringLiteral("Tips"));
        QCOMPARE(text, QStringLiteral("Whether to overwrite the previous preset point position"));
        QVERIFY(dlg->isVisible());
        QTest::qWait(200);
        QVERIFY(texts().isEmpty());

        // Yes: the overwrite form, one preset 5 at the new position
        answerNextBox(QMessageBox::Yes);
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        QVERIFY(waitFor([&] { return cam()->ptz().presets().value("5") == second; }));
        QCOMPARE(cam()->ptz().presets().size(), 1);
        const QList<QByteArray> log = texts();
        QVERIFY(!log.isEmpty());
        QVERIFY(log.first().contains("<cmd>setpreset</cmd>"));
        QVERIFY(log.first().contains("\n" + QByteArray(11, '\t') + "<preset>5</preset>\n" + QByteArray(11, '\t') + "<flag>"));
        QVERIFY(listsBack("5"));
    }

    // The number box offers the lowest number the page lists no preset for; names and
    // numbers with a mark do not take a number; the box keeps 1 to 255 in order.
    void addOffersLowestFreeNumber()
    {
        struct Case { QStringList listed; QString offered; };
        QStringList all;
        for (int n = 1; n <= 255; ++n)
            all << QString::number(n);
        const Case cases[] = {
            {{}, "1"}, {{"1"}, "2"}, {{"2", "3"}, "1"}, {{"1", "2", "4"}, "3"},
            {{"#1", "12", "1x"}, "1"}, {all, "1"},
        };
        auto *box = page()->addDialog()->findChild<QComboBox *>("m_cbBoxPreset");
        for (const Case &c : cases) {
            page()->setPresetList(presets(c.listed));
            openAdd();
            QVERIFY2(box->currentText() == c.offered, qPrintable(c.listed.join(',') + " -> " + box->currentText()));
            QCOMPARE(box->count(), 255);
            QCOMPARE(box->itemText(0), QStringLiteral("1"));
            QTest::mouseClick(page()->addDialog()->findChild<QPushButton *>("m_btnCancle"), Qt::LeftButton);
        }
        page()->setPresetList({});
    }

    // Escape leaves the dialog open; Cancel closes it without a store.
    void addKeys()
    {
        openAdd();
        QTest::keyClick(page()->addDialog(), Qt::Key_Escape);
        QVERIFY(page()->addDialog()->isVisible());
        QTest::mouseClick(page()->addDialog()->findChild<QPushButton *>("m_btnCancle"), Qt::LeftButton);
        QVERIFY(!page()->addDialog()->isVisible());
        QTest::qWait(100);
        QVERIFY2(texts().isEmpty(), texts().join("\n---\n").constData());
    }

    // ONVIF and RTSP channels store the typed name, escaped on the way and listed back.
    void addByName()
    {
        auto *dlg = page()->addDialog();
        auto *edit = dlg->findChild<QLineEdit *>("m_lineEditPreset");
        auto *info = dlg->findChild<QLabel *>("m_lblTextInfo");
        for (int protocol : {1, 2}) {
            m_camera.iChannelProtocol = protocol;
            page()->setPresetList({});
            openAdd();
            QVERIFY(edit->isVisibleTo(dlg));
            QVERIFY(!dlg->findChild<QComboBox *>("m_cbBoxPreset")->isVisibleTo(dlg));
            const QString name = protocol == 1 ? QStringLiteral("Gate 2") : QStringLiteral("1</preset>");
            edit->clear();
            QTest::keyClicks(edit, name);
            QCOMPARE(edit->text(), name);
            QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
            QVERIFY(waitFor([&] { return cam()->ptz().presets().contains(name.toUtf8()); }));
            QVERIFY2(listsBack(name), qPrintable(pageRows().join('|')));
        }
        // the literal name travelled escaped, so the command kept its one preset element
        bool escaped = false;
        for (const QByteArray &t : texts())
            escaped |= t.contains("<preset>1&lt;/preset&gt;</preset>");
        QVERIFY(escaped);

        // refused input: the list separator, a 13th character, a CJK ideograph; empty text
        openAdd();
        struct Case { QString typed; QString kept; };
        const Case cases[] = {{"a^b", "ab"}, {"abcdefghijklm", "abcdefghijkl"}, {QString::fromUtf8("门1"), "1"}};
        for (const Case &c : cases) {
            edit->clear();
            typeText(edit, c.typed);
            QCOMPARE(edit->text(), c.kept);
        }
        edit->clear();
        cam()->clearPtzLog();
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QCOMPARE(info->text(), QStringLiteral("The Preset point can not be empty"));
        QVERIFY(dlg->isVisible());
        QTest::qWait(100);
        QVERIFY2(texts().isEmpty(), texts().join("\n---\n").constData());
    }

    // A refused store adds no row and asks for no list.
    void refusedStoreAddsNoRow()
    {
        DKV_DEV_INFO lens;   // the fixed lens of a two-lens camera: refused before sending
        lens.eDevKind = DEV_KIND_LAN_IPC;
        lens.lLoginHandle = m_camera.lLoginHandle;
        lens.feature |= DEV_FEATURE_TWO_LENSES;
        lens.iChannel = 1;
        lens.iChannelCount = 2;
        m_current = &lens;
        m_panel->switchPage(MainviewPTZWidget::PagePreset);
        page()->setPresetList({});
        openAdd();
        QTest::mouseClick(page()->addDialog()->findChild<QPushButton *>("m_btnOK"), Qt::LeftButton);
        QVERIFY(!page()->addDialog()->isVisible());
        QVERIFY(pageRows().isEmpty());
        QTest::qWait(200);
        QVERIFY(texts().isEmpty());
    }

    void callAndDelete()
    {
        QVERIFY(PtzCommand::setPreset("7", false).send(&m_camera) >= 0);
        QVERIFY(waitFor([&] { return cam()->ptz().presets().contains("7"); }));
        const PtzState::Position at7 = cam()->ptz().position();
        page()->setPresetList(presets({"7", "99"}));   // devsim holds no 99
        moveCamera();
        select(page()->listView(), 0);
        QTest::mouseClick(pageButton("m_btnPresetRun"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return cam()->ptz().position() == at7; }));

        // an unknown token: devsim refuses, the row goes anyway, the list answer decides
        select(page()->listView(), 1);
        QTest::mouseClick(pageButton("m_btnPresetDelte"), Qt::LeftButton);
        QCOMPARE(pageRows(), QStringList{"Preset point:7"});
        QVERIFY(waitFor([&] { return countOf("GetPresetList") == 1; }));
        QVERIFY(listsBack("7"));
        QVERIFY(listsBack("99", false));

        select(page()->listView(), pageRows().indexOf("Preset point:7"));
        QTest::mouseClick(pageButton("m_btnPresetDelte"), Qt::LeftButton);
        QVERIFY(!pageRows().contains("Preset point:7"));
        QVERIFY(waitFor([&] { return !cam()->ptz().presets().contains("7"); }));
        QVERIFY(listsBack("7", false));
    }

    void nothingSelected()
    {
        // LAN device: the hint, also with an empty list
        page()->setPresetList({});
        QTest::mouseClick(pageButton("m_btnPresetRun"), Qt::LeftButton);
        QVERIFY(page()->hintBox()->isVisible());
        QCOMPARE(page()->hintBox()->text(), QStringLiteral("Please select a preset point"));
        QVERIFY(!page()->runDialog()->isVisible());
        page()->hintBox()->hide();

        // cloud device with an empty list: the number dialogs
        DKV_DEV_INFO cloud;
        cloud.eDevKind = DEV_KIND_CLOUD_IPC;
        m_current = &cloud;
        m_panel->switchPage(MainviewPTZWidget::PagePreset);
        page()->setPresetList({});
        QTest::mouseClick(pageButton("m_btnPresetRun"), Qt::LeftButton);
        QVERIFY(page()->runDialog()->isVisible());
        QTest::mouseClick(pageButton("m_btnPresetDelte"), Qt::LeftButton);
        QVERIFY(page()->delDialog()->isVisible());
        QVERIFY(!page()->hintBox()->isVisible());

        // ... but the hint when it lists presets
        page()->setPresetList(presets({"3"}));
        page()->runDialog()->hide();
        QTest::mouseClick(pageButton("m_btnPresetRun"), Qt::LeftButton);
        QVERIFY(page()->hintBox()->isVisible());
        QVERIFY(!page()->runDialog()->isVisible());
    }

    // The number dialogs act and stay open: three presses, three deletes.
    void numberDialogsStayOpen()
    {
        for (int n : {11, 12})
            QVERIFY(PtzCommand::setPreset(QString::number(n), false).send(&m_camera) >= 0);
        QVERIFY(waitFor([&] { return cam()->ptz().presets().contains("12"); }));
        const PtzState::Position at12 = cam()->ptz().presets().value("12");
        moveCamera();
        cam()->clearPtzLog();
        DelPresetDlg *del = page()->delDialog();
        del->setDevice(&m_camera);
        del->show();
        del->findChild<QComboBox *>("m_cbxPreset")->setCurrentText("11");
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(del->findChild<QPushButton *>("m_btnDel"), Qt::LeftButton);
        QVERIFY(del->isVisible());
        QVERIFY(waitFor([&] { return countOf("clearpreset") == 3; }));
        QVERIFY(!cam()->ptz().presets().contains("11"));
        QCOMPARE(countOf("GetPresetList"), 0);

        RunPresetDlg *run = page()->runDialog();
        run->setDevice(&m_camera);
        run->show();
        run->findChild<QComboBox *>("m_cbxPreset")->setCurrentText("12");
        QTest::mouseClick(run->findChild<QPushButton *>("m_btnRun"), Qt::LeftButton);
        QVERIFY(run->isVisible());
        QVERIFY(waitFor([&] { return cam()->ptz().position() == at12; }));
        QTest::mouseClick(run->findChild<QPushButton *>("m_btnClose"), Qt::LeftButton);
        QVERIFY(!run->isVisible());
    }

    void watchGuard()
    {
        for (const char *p : {"21", "22"})
            QVERIFY(PtzCommand::setPreset(p, false).send(&m_camera) >= 0);
        page()->setPresetList(presets({"21", "22"}));
        QTest::mouseClick(pageButton("m_btnPresetWatch"), Qt::LeftButton);
        WatchPresetDlg *dlg = page()->watchDialog();
        QVERIFY(dlg->isVisible());
        QCOMPARE(rows(dlg->model()), (QStringList{"Preset point:21", "Preset point:22"}));
        QVERIFY(waitFor([&] { return countOf("GetWatchGuard") == 1; }));
        auto *view = dlg->findChild<QListView *>("m_listview");
        auto click = [&](const char *name) { QTest::mouseClick(dlg->findChild<QPushButton *>(name), Qt::LeftButton); };
        const QString mark = QStringLiteral("(watch postion)");
        auto marked = [&] {
            QStringList out;
            for (const QString &r : rows(dlg->model()))
                if (r.endsWith(mark))
                    out << r;
            return out;
        };

        select(view, 0);
        click("m_btnSet");
        QVERIFY(waitFor([&] { return cam()->ptz().guard() == 21; }));
        click("m_btnSet");   // twice: still one mark
        QCOMPARE(marked(), QStringList{"Preset point:21" + mark});
        select(view, 1);
        click("m_btnSet");   // another row moves it
        QCOMPARE(marked(), QStringList{"Preset point:22" + mark});
        QVERIFY(waitFor([&] { return cam()->ptz().guard() == 22; }));

        // Get: the answer marks exactly the device's guard
        dlg->clearWatchMark();
        QVERIFY(marked().isEmpty());
        takeStatus();
        click("m_btnGet");
        QVERIFY(waitFor([&] { forwardAnswers(); return marked() == QStringList{"Preset point:22" + mark}; }));

        // a cloud answer naming another device leaves mark and list alone
        QByteArray other = "<DevId>someone-else</DevId><xml>\n<guard>21</guard>\n</xml>";
        TDevResponseInfo info;
        info.code = 8197;
        info.data = other.data();
        QVERIFY(!m_panel->handleDeviceResponse(&info, true));
        QCOMPARE(marked(), QStringList{"Preset point:22" + mark});

        // Delete clears the device's guard and the mark
        click("m_btnDelete");
        QCOMPARE(dlg->lastResult(), 0);
        QVERIFY(marked().isEmpty());
        QVERIFY(waitFor([&] { return cam()->ptz().guard() == 0; }));

        // no selection: the modal hint
        view->clearSelection();
        QString title, text;
        answerNextBox(QMessageBox::Ok, &title, &text);
        click("m_btnSet");
        QCOMPARE(text, QStringLiteral("please select a preset point"));
    }

    // The mark's number test is a substring test: guard 1 over rows 12 and 1 marks 12.
    void watchMarkSubstring()
    {
        WatchPresetDlg *dlg = page()->watchDialog();
        dlg->loadPresets(&m_camera, presets({"12", "1"}));
        QByteArray answer = "<xml>\n<guard>1</guard>\n</xml>";
        TDevResponseInfo info;
        info.loginHandle = m_camera.lLoginHandle;
        info.code = 21;
        info.data = answer.data();
        QVERIFY(m_panel->handleDeviceResponse(&info, false));
        QCOMPARE(rows(dlg->model()), (QStringList{"Preset point:12(watch postion)", "Preset point:1"}));
        // a null device keeps the rows
        dlg->loadPresets(nullptr, presets({"3"}));
        QCOMPARE(dlg->model()->rowCount(), 2);
    }

    // A SetWatchGuard that fails after a successful delete leaves no row marked.
    void failingSetLeavesNoMark()
    {
        WatchPresetDlg *dlg = page()->watchDialog();
        const QString longToken(50, QLatin1Char('&'));   // escaped, its command does not fit
        dlg->loadPresets(&m_camera, presets({"21", longToken}));
        auto *view = dlg->findChild<QListView *>("m_listview");
        select(view, 0);
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnSet"), Qt::LeftButton);
        QCOMPARE(dlg->lastResult(), 0);
        QVERIFY(dlg->model()->item(0)->text().endsWith("(watch postion)"));
        select(view, 1);
        QTest::mouseClick(dlg->findChild<QPushButton *>("m_btnSet"), Qt::LeftButton);
        QCOMPARE(dlg->lastResult(), -1);
        for (const QString &r : rows(dlg->model()))
            QVERIFY2(!r.contains("(watch postion)"), qPrintable(r));
    }

    // With a restricted device no press reaches the page's slots and nothing is sent.
    void restrictedDevice()
    {
        QTest::qWait(200);   // what the previous case sent lands first
        cam()->clearPtzLog();
        page()->setPresetList(presets({"21"}));
        select(page()->listView(), 0);
        m_camera.feature |= DEV_FEATURE_LOW_POWER_STATE;
        for (const char *b : {"m_btnPresetWatch", "m_btnPresetRun", "m_btnPresetEdit", "m_btnPresetDelte"}) {
            QString title;
            answerNextBox(QMessageBox::Ok, &title);
            QTest::mouseClick(pageButton(b), Qt::LeftButton);
            QVERIFY2(title == QStringLiteral("Tips"), b);
        }
        m_camera.feature &= ~DEV_FEATURE_LOW_POWER_STATE;
        QVERIFY(!page()->addDialog()->isVisible());
        QVERIFY(!page()->watchDialog()->isVisible());
        QCOMPARE(pageRows(), QStringList{"Preset point:21"});
        QTest::qWait(300);
        QVERIFY2(texts().isEmpty(), texts().join('|').constData());
    }
};

QTEST_MAIN(TestPtzPresets)
#include "tst_ptz_presets.moc"
