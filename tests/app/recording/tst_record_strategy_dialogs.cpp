// The strategy dialogs on their own: the device picker over registry records, the
// advanced settings on storage roots of a temporary folder, and the name dialog.

#include "addstrategy_dlg.h"
#include "app_globals.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "patrol_scheme_manager.h"
#include "record_add_devices_dlg.h"
#include "record_advance_config_dlg.h"
#include "record_hint_box.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCamera = 0, kRecorder = 1, kCloudCamera = 2;

QStringList column(const QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

void selectRows(QTableWidget *t, const QList<int> &rows)
{
    t->clearSelection();
    for (int r : rows)
        t->selectionModel()->select(t->model()->index(r, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int rowOf(const QTableWidget *t, const QString &name) { return column(t, 1).indexOf(name); }

QString pathAt(const RecordScheme &s, int i) { return QString::fromUtf8(s.storagePath[i]); }

void setPath(RecordScheme &s, int i, const QString &path)
{
    std::memset(s.storagePath[i], 0, sizeof s.storagePath[i]);
    const QByteArray b = path.toUtf8();
    std::memcpy(s.storagePath[i], b.constData(), size_t(b.size()));
}

QByteArray bytesOf(const RecordScheme &s) { return QByteArray(reinterpret_cast<const char *>(&s), int(sizeof s)); }

} // namespace

class TstRecordStrategyDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    QStringList m_hints;
    DKV_DEV_INFO *m_ch[5] = {};
    DKV_DEV_INFO *m_cam = nullptr;
    DKV_DEV_INFO *m_cam2 = nullptr;
    DKV_DEV_INFO *m_cloud = nullptr;

    RecordScheduleManager *engine() const { return m_client->recordScheduleManager(); }

    DKV_DEV_INFO *add(uint32_t kind, const QString &key, const char *devKey, const char *devId, int channel,
                      const char *name, int channels = 0)
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        copyText(d->szDevKey, devKey);
        copyText(d->szDevId, devId);
        copyText(d->szDevName, name);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = channels;
        d->iOnlineState = 1;
        if (m_client->getDevInfoManager()->addDevInfo(key, d.get()) != 0)
            return nullptr;
        m_records.push_back(std::move(d));
        return m_records.back().get();
    }

    // A strategy in the engine's list holding the records.
    void putInStrategy(const QString &name, const QList<DKV_DEV_INFO *> &devices)
    {
        if (!engine()->hasScheme(name))
            engine()->addScheme(name);
        RecordScheme s;
        QCOMPARE(engine()->getScheme(name, &s), 0);
        for (DKV_DEV_INFO *d : devices) {
            RecordSchemeDevice &e = s.devices[s.iDevCount++];
            copyText(e.szDevId, sizeof e.szDevId, d->szDevId);
            e.iDevType = int32_t(d->eDevKind);
            e.iChannel = int32_t(d->iChannel);
        }
        QCOMPARE(engine()->updateScheme(&s), 0);
    }

    RecordScheme emptyScheme(int devCount = 0)
    {
        RecordScheme s;
        std::memset(&s, 0, sizeof s);
        copyText(s.schName, sizeof s.schName, "Working");
        for (int i = 0; i < devCount; ++i) {
            copyText(s.devices[i].szDevId, sizeof s.devices[i].szDevId, QByteArray("OTHER") + QByteArray::number(i));
            s.iDevCount++;
        }
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initLocalConfig(m_dir.path().toStdString());
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        QCOMPARE(RecordScheduleManager::instance(), engine());
        setRecordHintHandler([this](const QString &, const QString &text, bool) { m_hints << text; });

        // A four-channel recorder (its channels are records of their own), cameras,
        // kinds that are never listed, and a cloud camera.
        QVERIFY(add(kRecorder, "10.0.0.5", "10.0.0.5", "NVR0005", 0, "Yard", 4));
        for (int n = 1; n <= 4; ++n)
            QVERIFY(m_ch[n] = add(kRecorder, QStringLiteral("10.0.0.5-CH-%1").arg(n), "10.0.0.5", "NVR0005", n,
                                  QByteArray("Gate ").append(QByteArray::number(n)).constData()));
        QVERIFY(m_cam = add(kCamera, "10.0.0.7", "10.0.0.7", "IPC0007", 0, "Hall"));
        QVERIFY(m_cam2 = add(kCamera, "10.0.0.8", "10.0.0.8", "IPC0008", 0, "Shop"));
        QVERIFY(add(5, "10.0.0.11", "10.0.0.11", "DVS0011", 0, "Video server"));
        QVERIFY(add(6, "10.0.0.12", "10.0.0.12", "K0012", 0, "Kind six"));
        QVERIFY(add(7, "10.0.0.13", "10.0.0.13", "Z0013", 0, "Kind seven"));
        QVERIFY(add(kCamera, "", "", "NOID", 0, "No id"));
        QVERIFY(m_cloud = add(kCloudCamera, "CLOUD123", "CLOUD123", "CLOUD123", 0, "Porch"));
        putInStrategy(QStringLiteral("Night"), {m_ch[2]});
    }

    void cleanupTestCase()
    {
        setRecordHintHandler({});
        g_clientFunction = nullptr;
        m_client.reset();
        SocketLogManager::instance()->stop();
    }

    void init() { m_hints.clear(); }

    void pickerListsFreeCamerasAndChannels()
    {
        RecordScheme s = emptyScheme();
        recordAddDevicesDlg dlg(&s);
        QTableWidget *t = dlg.table();
        QCOMPARE(column(t, 1), (QStringList{"Yard_Gate 1", "Yard_Gate 3", "Yard_Gate 4", "Hall", "Shop"}));
        QCOMPARE(column(t, 0), (QStringList{"10.0.0.5", "10.0.0.5", "10.0.0.5", "10.0.0.7", "10.0.0.8"}));
        QCOMPARE(column(t, 2), (QStringList{"NVR", "NVR", "NVR", "IPC", "IPC"}));
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("IP"));
        QCOMPARE(dlg.findChild<QLabel *>("m_lblTitle")->text(), QStringLiteral("Add Record Device"));
    }

    void stateIcons_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("icon");
        QTest::newRow("wrong password") << 2 << true << true << true << "icnErrPwCamera.png";
        QTest::newRow("offline") << 0 << true << true << true << "icnOffline.png";
        QTest::newRow("online, no view") << 1 << false << true << true << "icnOnline.png";
        QTest::newRow("online, view idle") << 1 << true << false << false << "icnOnline.png";
        QTest::newRow("playing") << 1 << true << true << false << "icnPlay.png";
        QTest::newRow("recording") << 1 << true << false << true << "icnRecord.png";
        QTest::newRow("playing and recording") << 1 << true << true << true << "icnPlayRecord.png";
    }

    void stateIcons()
    {
        QFETCH(int, state);
        QFETCH(bool, bound);
        QFETCH(bool, playing);
        QFETCH(bool, recording);
        QFETCH(QString, icon);
        DKV_DEV_INFO d;
        resetDevInfo(&d);
        QWidget view;
        d.iOnlineState = uint32_t(state);
        if (bound)
            d.streamSlots[1].lstStreamWnd << &view;   // either slot counts
        d.streamSlots[0].bPlaying = playing;
        d.streamSlots[1].bScheduleRecording = recording;
        QCOMPARE(recordAddDevicesDlg::stateIconFile(&d), icon);
    }

    void pickerAddsWithinTheLimit()
    {
        RecordScheme s = emptyScheme(18);
        s.devices[0].iStreamType = 1;
        recordAddDevicesDlg dlg(&s);
        QTableWidget *t = dlg.table();
        const QByteArray before = bytesOf(s);

        QMetaObject::invokeMethod(&dlg, "on_m_btnOK_clicked");   // nothing selected
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(m_hints.isEmpty());
        QCOMPARE(bytesOf(s), before);

        selectRows(t, {rowOf(t, "Yard_Gate 1"), rowOf(t, "Hall"), rowOf(t, "Shop")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(m_hints, QStringList{"Only 20 devices are allowed to be added to a single strategy"});
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(bytesOf(s), before);

        m_hints.clear();
        selectRows(t, {rowOf(t, "Yard_Gate 4"), rowOf(t, "Hall")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QVERIFY(m_hints.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(s.iDevCount, 20);
        QCOMPARE(QByteArray(s.devices[18].szDevId), QByteArray("NVR0005"));
        QCOMPARE(s.devices[18].iChannel, 4);
        QCOMPARE(s.devices[18].iDevType, int(kRecorder));
        QCOMPARE(QByteArray(s.devices[19].szDevId), QByteArray("IPC0007"));
        QCOMPARE(s.devices[19].iChannel, 0);
        QCOMPARE(s.devices[19].iStreamType, 1);   // the strategy's one stream type
    }

    // Devices another strategy took while the dialog was open: refused one by one, the
    // limit still counts them, and a lone refused device keeps the dialog open.
    void pickerRefusesDevicesTakenMeanwhile()
    {
        RecordScheme s = emptyScheme(18);
        recordAddDevicesDlg dlg(&s);
        QTableWidget *t = dlg.table();
        putInStrategy(QStringLiteral("Late"), {m_ch[3], m_cam2});
        const QByteArray before = bytesOf(s);

        selectRows(t, {rowOf(t, "Yard_Gate 1"), rowOf(t, "Yard_Gate 3"), rowOf(t, "Hall")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(m_hints, QStringList{"Only 20 devices are allowed to be added to a single strategy"});
        QCOMPARE(bytesOf(s), before);

        m_hints.clear();
        selectRows(t, {rowOf(t, "Shop")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(m_hints, QStringList{"ShopThe other strategy have been added!"});
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(bytesOf(s), before);

        m_hints.clear();
        selectRows(t, {rowOf(t, "Yard_Gate 3"), rowOf(t, "Hall")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(m_hints, QStringList{"10.0.0.5_Gate 3The other strategy have been added!"});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(s.iDevCount, 19);
        QCOMPARE(QByteArray(s.devices[18].szDevId), QByteArray("IPC0007"));
        engine()->deleteScheme(QStringLiteral("Late"));
    }

    void pickerPatrolMode()
    {
        PatrolScheme scheme = PatrolSchemeManager::instance()->addScheme();
        const QString id = scheme.schemeId;
        scheme.schemeName = QStringLiteral("Tour");
        scheme.devices << PatrolDevice{QStringLiteral("IPC0007"), false, 0};
        PatrolSchemeManager::instance()->modifyScheme(scheme);

        recordAddDevicesDlg dlg(id);
        QTableWidget *t = dlg.table();
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("IP/Cloud ID"));
        QCOMPARE(dlg.findChild<QLabel *>("m_lblTitle")->text(), QStringLiteral("Add Patrol Device"));
        // Taken means in this scheme: channel 2 of a recording strategy is listed here.
        QCOMPARE(column(t, 1), (QStringList{"Yard_Gate 1", "Yard_Gate 2", "Yard_Gate 3", "Yard_Gate 4", "Shop",
                                            "Porch"}));
        selectRows(t, {rowOf(t, "Porch"), rowOf(t, "Yard_Gate 2")});
        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const PatrolScheme saved = PatrolSchemeManager::instance()->getScheme(id);
        QCOMPARE(saved.devices.size(), 3);
        // Selection ranges are taken in the order they were made.
        QCOMPARE(saved.devices[1].id, QStringLiteral("CLOUD123"));
        QCOMPARE(saved.devices[1].isCloud, true);
        QCOMPARE(saved.devices[2].id, QStringLiteral("NVR0005"));
        QCOMPARE(saved.devices[2].channel, 2);
        QCOMPARE(saved.devices[2].isCloud, false);
        QVERIFY(PatrolSchemeManager::instance()->isDeviceInScheme(m_ch[2], id));
        QVERIFY(!PatrolSchemeManager::instance()->isDeviceInScheme(m_ch[3], id));
    }

    // Roots in list order, a missing one disabled, and a stored folder that is no root
    // any more kept as a checked, disabled box of its own.
    void advancedReadsAndSaves()
    {
        const QString a = m_dir.filePath("rootA"), b = m_dir.filePath("rootB"), gone = m_dir.filePath("missing");
        QDir().mkpath(a);
        QDir().mkpath(b);
        RecordScheme s = emptyScheme();
        s.iTimeFile = 15;
        s.iRecordAudio = 1;
        s.iSavePolicy = 1;
        setPath(s, 0, b + "/");
        setPath(s, 1, "/media/old-disk");
        s.iStoragePathCount = 2;

        recordAdvanceConfigDlg dlg(&s, {a, b, gone});
        const QList<QCheckBox *> boxes = dlg.pathBoxes();
        QCOMPARE(boxes.size(), 4);
        QStringList texts, states;
        for (QCheckBox *box : boxes) {
            texts << box->text();
            states << QStringLiteral("%1%2").arg(box->isChecked() ? "checked" : "-", box->isEnabled() ? "" : ",off");
        }
        QCOMPARE(texts, (QStringList{a, b, gone, "/media/old-disk"}));
        QCOMPARE(states, (QStringList{"-", "checked", "-,off", "checked,off"}));
        QCOMPARE(dlg.findChild<QComboBox *>("m_cbxFileLength")->currentText(), QStringLiteral("5"));
        QVERIFY(dlg.findChild<QRadioButton *>("m_radioStop")->isChecked());
        QVERIFY(dlg.findChild<QCheckBox *>("m_chkAudio")->isChecked());

        dlg.findChild<QPushButton *>("m_btnOK")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.m_bChanged);   // 15 became 5
        QCOMPARE(s.iTimeFile, 5);
        QCOMPARE(s.iStoragePathCount, 2);
        QCOMPARE(pathAt(s, 0), b);
        QCOMPARE(pathAt(s, 1), QStringLiteral("/media/old-disk"));
        QCOMPARE(s.iReserved2, 3);
        QCOMPARE(s.iReserved3, 30);

        // The same settings saved again change nothing.
        recordAdvanceConfigDlg again(&s, {a, b, gone});
        again.findChild<QPushButton *>("m_btnOK")->click();
        QVERIFY(!again.m_bChanged);
        QCOMPARE(s.iStoragePathCount, 2);

        // Clicking a root on and off again still counts as a change; Cancel writes nothing.
        const QByteArray before = bytesOf(s);
        recordAdvanceConfigDlg twice(&s, {a, b, gone});
        twice.pathBoxes()[0]->click();
        twice.pathBoxes()[0]->click();
        QVERIFY(twice.m_bChanged);
        twice.findChild<QPushButton *>("m_btnCancle")->click();
        QCOMPARE(twice.result(), int(QDialog::Rejected));
        QCOMPARE(bytesOf(s), before);
    }

    // "Add folder...": the folder joins the storage list and is checked (a mount point's root
    // would be its "Vantora" folder); Remove takes a folder out of the list, but not while a
    // running strategy records there, nor the last one.
    void advancedAddsAndRemovesFolders()
    {
        LocalConfig *config = LocalConfig::instance();
        const QString a = m_dir.filePath("listA");
        QDir().mkpath(a);
        config->setIniValue(QStringLiteral("DEFAULT_CONFIG/StorageRoots"), QStringList{a});
        RecordScheme s = emptyScheme();
        setPath(s, 0, a);
        s.iStoragePathCount = 1;
        recordAdvanceConfigDlg dlg(&s);
        QCOMPARE(dlg.pathBoxes().size(), 1);

        const QString chosen = m_dir.filePath("chosen"), other = m_dir.filePath("other");
        QCOMPARE(dlg.addPath(chosen), chosen);
        QCOMPARE(dlg.addPath(other + "/"), other);
        QCOMPARE(dlg.addPath(a), a);   // already listed: checked, no second box
        QCOMPARE(config->getStorageRoots(), (QStringList{a, chosen, other}));
        QStringList texts;
        for (QCheckBox *box : dlg.pathBoxes()) {
            QVERIFY(box->isChecked() && box->isEnabled());
            texts << box->text();
        }
        QCOMPARE(texts, (QStringList{a, chosen, other}));
        QVERIFY(dlg.m_bChanged);
        QCOMPARE(dlg.findChildren<QPushButton *>("m_btnRemovePath").size(), 3);

        // a strategy writing to the chosen folder runs: the folder stays until it stops
        putInStrategy("Runs on chosen", {});
        RecordScheme running;
        QCOMPARE(engine()->getScheme("Runs on chosen", &running), 0);
        std::memset(running.storagePath, 0, sizeof running.storagePath);
        setPath(running, 0, chosen);
        running.iStoragePathCount = 1;
        QCOMPARE(engine()->updateScheme(&running), 0);
        QCOMPARE(engine()->startRecordSchedule("Runs on chosen"), 0);
        QVERIFY(engine()->isStoragePathInUse(chosen));
        QVERIFY(!dlg.removePath(1));
        QCOMPARE(m_hints, QStringList{"A running recording writes to this folder; stop it first"});
        QCOMPARE(config->getStorageRoots().size(), 3);
        QCOMPARE(engine()->stopRecordSchedule("Runs on chosen"), 0);
        QVERIFY(!engine()->isStoragePathInUse(chosen));
        QVERIFY(dlg.removePath(1));
        QVERIFY(dlg.removePath(1));   // the other
        QCOMPARE(config->getStorageRoots(), QStringList{a});
        QCOMPARE(dlg.pathBoxes().size(), 1);
        // the last folder stays
        m_hints.clear();
        QVERIFY(!dlg.removePath(0));
        QCOMPARE(m_hints, QStringList{"Please add at least one video save path"});
        QCOMPARE(config->getStorageRoots(), QStringList{a});
        // the remove button of the box is the one wired to it
        QCOMPARE(dlg.addPath(chosen), chosen);
        dlg.findChildren<QPushButton *>("m_btnRemovePath").last()->click();
        QCOMPARE(config->getStorageRoots(), QStringList{a});
        engine()->deleteScheme(QStringLiteral("Runs on chosen"));
    }

    void advancedStreamTypeAndMissingPath()
    {
        const QString a = m_dir.filePath("rootA");
        QDir().mkpath(a);
        RecordScheme s = emptyScheme();
        setPath(s, 0, a);
        s.iStoragePathCount = 1;
        s.iTimeFile = 30;
        {
            recordAdvanceConfigDlg dlg(&s, {a});
            dlg.findChild<QComboBox *>("m_cbxStreamType")->setCurrentIndex(1);
            dlg.findChild<QPushButton *>("m_btnOK")->click();
            QVERIFY(dlg.m_bChanged);
        }
        for (const RecordSchemeDevice &d : s.devices)
            QCOMPARE(d.iStreamType, 1);
        {
            recordAdvanceConfigDlg dlg(&s, {a});   // no device yet: the list shows the main stream
            QCOMPARE(dlg.findChild<QComboBox *>("m_cbxStreamType")->currentText(), QStringLiteral("Main stream"));
        }
        s.iDevCount = 1;
        {
            recordAdvanceConfigDlg dlg(&s, {a});
            QCOMPARE(dlg.findChild<QComboBox *>("m_cbxStreamType")->currentText(), QStringLiteral("Sub stream"));

            dlg.pathBoxes()[0]->click();   // unchecked: no path left
            dlg.findChild<QRadioButton *>("m_radioDelete")->setChecked(true);
            dlg.findChild<QComboBox *>("m_cbxFileLength")->setCurrentIndex(6);
            dlg.findChild<QPushButton *>("m_btnOK")->click();
            QCOMPARE(m_hints, QStringList{"Please add at least one video save path"});
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QCOMPARE(s.iStoragePathCount, 0);
            QCOMPARE(pathAt(s, 0), QString());
            QCOMPARE(s.iTimeFile, 60);
            QCOMPARE(s.iSavePolicy, 0);

            dlg.pathBoxes()[0]->click();   // a later Save writes the record again
            dlg.findChild<QPushButton *>("m_btnOK")->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(pathAt(s, 0), a);
        }
    }

    // A device name is shown as it stands, never as markup.
    void hintBoxShowsPlainText()
    {
        setRecordHintHandler({});
        QString text, title;
        int format = -1, buttons = 0;
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                title = box->windowTitle();
                format = int(box->textFormat());
                buttons = box->buttons().size();
                box->button(QMessageBox::Ok)->click();
            }
        });
        showRecordHint(QString(), QStringLiteral("<b>Cam</b>The other strategy have been added!"), false);
        setRecordHintHandler([this](const QString &, const QString &t, bool) { m_hints << t; });
        QCOMPARE(text, QStringLiteral("<b>Cam</b>The other strategy have been added!"));
        QCOMPARE(format, int(Qt::PlainText));
        QCOMPARE(buttons, 1);
        QCOMPARE(title, QString());
    }

    void newStrategyName()
    {
        QString name = QStringLiteral("old");
        AddstrategyDlg dlg(&name);
        dlg.show();
        QLineEdit *edit = dlg.nameEdit();
        QTest::keyClicks(edit, QStringLiteral("abcdefghijk"));
        QCOMPARE(edit->text(), QStringLiteral("abcdefghij"));

        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QCOMPARE(name, QStringLiteral("old"));

        edit->clear();
        QTest::keyClicks(edit, QStringLiteral(" Night 2 "));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(name, QStringLiteral(" Night 2 "));
    }

    void newStrategyButtons()
    {
        QString name = QStringLiteral("old");
        {
            AddstrategyDlg dlg(&name);
            dlg.show();
            QTest::keyClicks(dlg.nameEdit(), QStringLiteral("x"));
            dlg.findChild<QPushButton *>("m_btnCancle")->click();
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QCOMPARE(name, QStringLiteral("old"));
        }
        {
            AddstrategyDlg dlg(&name);
            dlg.show();
            QTest::keyClick(dlg.nameEdit(), Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QCOMPARE(name, QString());   // the page then creates nothing
        }
    }

    // Under a real display with VANTORA_SCREENSHOT_DIR set: each dialog is shown for a
    // while and saved, for a look at the layout.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a display and VANTORA_SCREENSHOT_DIR");
        QDir().mkpath(dir);
        appRootDir = vantora::test::builtSkinDir();   // the built skin
        const int ms = qEnvironmentVariableIntValue("VANTORA_SCREENSHOT_MS");
        const auto shoot = [&](QWidget *w, const QString &file) {
            w->move(0, 0);
            w->show();
            QTest::qWait(ms > 0 ? ms : 500);
            w->grab().save(dir + QLatin1Char('/') + file);
            w->hide();
        };
        RecordScheme s = emptyScheme();
        setPath(s, 0, m_dir.path());
        s.iStoragePathCount = 1;
        recordAddDevicesDlg picker(&s);
        shoot(&picker, "record_add_devices.png");
        recordAdvanceConfigDlg advanced(&s, {m_dir.path(), m_dir.filePath("missing")});
        shoot(&advanced, "record_advance_config.png");
        QString name;
        AddstrategyDlg add(&name);
        shoot(&add, "add_strategy.png");
    }
};

VANTORA_TEST_MAIN(TstRecordStrategyDialogs)
#include "tst_record_strategy_dialogs.moc"
