// The patrol scheme store over the real local database, and its editor dialog.

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "patrol_config_dlg.h"
#include "patrol_scheme_manager.h"
#include "record_add_devices_dlg.h"
#include "socket_log_manager.h"
#include "split_screen_console_widget.h"
#include "stavel.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCamera = 0, kRecorder = 1, kCloudCamera = 2, kCloudRecorder = 3;

std::string stored()
{
    std::string text;
    return cms_db_loadJsonData("PatrolScheme", text) == 0 ? text : std::string("<none>");
}

void store(const std::string &text)
{
    QCOMPARE(cms_db_saveJsonData("PatrolScheme", text), 0L);
}

// Answers every message box the dialog opens and keeps its text.
class MessageCatcher : public QObject
{
public:
    QStringList texts;
    MessageCatcher()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start();
    }
private:
    QTimer m_timer;
};

} // namespace

class TstPatrolSchemes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    DKV_DEV_INFO *m_cam = nullptr, *m_cam2 = nullptr, *m_nvrCh2 = nullptr, *m_cloudCam = nullptr,
                 *m_cloudCh2 = nullptr;

    PatrolSchemeManager *mgr() const { return PatrolSchemeManager::instance(); }
    QString dbPath() const { return m_dir.filePath("Vantora.db"); }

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

    QString sqlite(const QString &sql)
    {
        QProcess p;
        p.start("sqlite3", {dbPath(), sql});
        if (!p.waitForFinished(5000))
            return QStringLiteral("<sqlite3 failed>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // A stored set of the default scheme plus the given ones, loaded afresh.
    void resetTo(const QList<PatrolScheme> &extra, const QString &enabled = QStringLiteral("0"))
    {
        store("");
        mgr()->reload();
        for (PatrolScheme s : extra) {
            const QString id = mgr()->addScheme().schemeId;
            if (s.schemeId.isEmpty())
                s.schemeId = id;
            else   // keep a readable id in the test
                mgr()->deleteScheme(id);
            mgr()->deleteScheme(s.schemeId);
            QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(stored()));
            QJsonObject root = doc.object();
            QJsonArray data = root.value("data").toArray();
            QJsonArray devices;
            for (const PatrolDevice &d : s.devices)
                devices.append(QJsonObject{{"id", d.id}, {"isCloud", d.isCloud}, {"channel", d.channel}});
            data.append(QJsonObject{{"SchemeName", s.schemeName}, {"SchemeId", s.schemeId},
                                    {"SplitScreen", s.splitScreen}, {"IntervalTime", s.intervalTime},
                                    {"devices", devices}});
            root["data"] = data;
            store(QJsonDocument(root).toJson().toStdString());
            mgr()->reload();
        }
        mgr()->setEnableScheme(enabled);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initLocalConfig(m_dir.path().toStdString());
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        QVERIFY(add(kRecorder, "10.0.0.5", "10.0.0.5", "NVR0005", 0, "Yard", 4));
        QVERIFY(add(kRecorder, "10.0.0.5-CH-1", "10.0.0.5", "NVR0005", 1, "Gate 1"));
        QVERIFY(m_nvrCh2 = add(kRecorder, "10.0.0.5-CH-2", "10.0.0.5", "NVR0005", 2, "Gate 2"));
        QVERIFY(m_cam = add(kCamera, "10.0.0.7", "10.0.0.7", "IPC0007", 0, "Hall"));
        QVERIFY(m_cam2 = add(kCamera, "10.0.0.8", "10.0.0.8", "IPC0008", 0, "Shop"));
        QVERIFY(m_cloudCam = add(kCloudCamera, "CLOUD123", "CLOUD123", "CLOUD123", 0, "Porch"));
        QVERIFY(add(kCloudRecorder, "CLOUD9", "CLOUD9", "CLOUD9", 0, "Barn", 4));
        QVERIFY(m_cloudCh2 = add(kCloudRecorder, "CLOUD9-CH-2", "CLOUD9", "CLOUD9", 2, "Loft"));
    }

    void cleanupTestCase()
    {
        g_clientFunction = nullptr;
        m_client.reset();
        SocketLogManager::instance()->stop();
    }

    // First use in a fresh program directory: the default scheme, and nothing written.
    void nothingStoredGivesDefault()
    {
        PatrolSchemeManager *m = mgr();
        QCOMPARE(m->getSchemeList().size(), 1);
        const PatrolScheme d = m->getSchemeList().first();
        QCOMPARE(d.schemeName, QString("default"));
        QCOMPARE(d.schemeId, QString("0"));
        QCOMPARE(d.splitScreen, 0);
        QCOMPARE(d.intervalTime, 20);
        QVERIFY(m->isDefaultSchemeEnabled());
        QCOMPARE(m->getEnableSchemeName(), QString("default"));
        QVERIFY(QFile::exists(dbPath()));
        QCOMPARE(sqlite("SELECT count(*) FROM json_data WHERE CAST(key AS TEXT) = 'PatrolScheme';"), QString("0"));
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("enabledName");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("interval");
        QTest::newRow("empty text") << QByteArray() << QStringList{"default"} << "0" << "default" << 0 << 20;
        QTest::newRow("default renamed") << QByteArray(R"({"EnableSchemeID":"0","data":[{"SchemeName":"mine","SchemeId":"0","SplitScreen":0,"IntervalTime":30}]})")
                                         << QStringList{"default"} << "0" << "default" << 0 << 30;
        QTest::newRow("array") << QByteArray(R"([{"SchemeName":"a"}])") << QStringList{} << "" << "" << 9 << 20;
        QTest::newRow("unparsable") << QByteArray("{not json") << QStringList{} << "" << "" << 9 << 20;
        // a foreign 0 interval is passed on unchanged
        QTest::newRow("zero interval") << QByteArray(R"({"EnableSchemeID":"x","data":[{"SchemeName":"x","SchemeId":"x","SplitScreen":4}]})")
                                       << QStringList{"x"} << "x" << "x" << 4 << 0;
        QTest::newRow("enabled id names nothing") << QByteArray(R"({"EnableSchemeID":"gone","data":[{"SchemeName":"x","SchemeId":"x"}]})")
                                                  << QStringList{"x"} << "gone" << "" << 9 << 20;
    }

    void loading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        store(text.toStdString());
        mgr()->reload();
        QStringList got;
        for (const PatrolScheme &s : mgr()->getSchemeList())
            got << s.schemeName;
        QCOMPARE(got, names);
        QTEST(mgr()->getEnableSchemeId(), "enabled");
        QTEST(mgr()->getEnableSchemeName(), "enabledName");
        QTEST(mgr()->getEnableSchemeSplitScreen(), "split");
        QTEST(mgr()->getEnableSchemeIntervalTime(), "interval");
        QCOMPARE(stored(), text.toStdString());   // loading writes nothing
    }

    // The stored form as the sqlite3 shell reads it: indented, keys in Qt's order.
    void savedText()
    {
        PatrolScheme tour;
        tour.schemeName = "Tour";
        tour.schemeId = "t";
        tour.splitScreen = 4;
        tour.intervalTime = 15;
        tour.devices = {PatrolDevice{"NVR0005", false, 2}};
        resetTo({tour}, "t");
        const QString text = sqlite("SELECT CAST(json AS TEXT) FROM json_data WHERE CAST(key AS TEXT) = 'PatrolScheme';");
        QStringList keys;
        QRegularExpressionMatchIterator it = QRegularExpression("\"(\\w+)\":").globalMatch(text);
        while (it.hasNext())
            keys << it.next().captured(1);
        QCOMPARE(keys, (QStringList{"Description", "EnableSchemeID", "data",
                                    "IntervalTime", "SchemeId", "SchemeName", "SplitScreen", "devices",
                                    "IntervalTime", "SchemeId", "SchemeName", "SplitScreen", "devices",
                                    "channel", "id", "isCloud"}));
        QVERIFY(text.contains("\"Description\": \"PatrolScheme\""));
        QVERIFY(text.contains("\n    \"EnableSchemeID\": \"t\""));
        // a second program start over the same directory keeps schemes and the enabled id
        mgr()->reload();
        QCOMPARE(mgr()->getEnableSchemeId(), QString("t"));
        QCOMPARE(mgr()->getScheme("t").devices.size(), 1);
        QCOMPARE(mgr()->getScheme("t").devices.first().channel, 2);
    }

    void newSchemeNames()
    {
        PatrolScheme a, c, upper;
        a.schemeName = "scheme-1";
        c.schemeName = "scheme-3";
        upper.schemeName = "SCHEME-2";
        resetTo({a, c, upper});
        const PatrolScheme s = mgr()->addScheme();
        QCOMPARE(s.schemeName, QString("scheme-2"));
        QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(s.schemeId).hasMatch());
        QCOMPARE(s.splitScreen, 9);
        QCOMPARE(s.intervalTime, 20);
        QCOMPARE(mgr()->getSchemeList().last().schemeId, s.schemeId);
        QVERIFY(QString::fromStdString(stored()).contains(s.schemeId));

        const QString id1 = mgr()->getSchemeList().at(1).schemeId;
        QVERIFY(!mgr()->isSchemeNameUsed("scheme-1", id1));   // its own name
        QVERIFY(mgr()->isSchemeNameUsed("scheme-1", s.schemeId));
        QVERIFY(!mgr()->isSchemeNameUsed("Scheme-1", s.schemeId));   // case differs
        QVERIFY(mgr()->isSchemeNameUsed("default", s.schemeId));
    }

    void enabledDevicesAndMembership()
    {
        PatrolScheme tour;
        tour.schemeName = "Tour";
        tour.schemeId = "t";
        tour.devices = {PatrolDevice{"CLOUD123", true, 0}, PatrolDevice{"CLOUD9", true, 2},
                        PatrolDevice{"NVR0005", false, 2}, PatrolDevice{"NVR0005", false, 3},
                        PatrolDevice{"IPC0007", false, 0}};
        resetTo({tour}, "t");
        QCOMPARE(mgr()->getEnableSchemeDevices(),
                 (QVector<DKV_DEV_INFO *>{m_cloudCam, m_cloudCh2, m_nvrCh2, m_cam}));
        QCOMPARE(mgr()->getScheme("t").devices.size(), 5);   // the missing channel stays
        QVERIFY(mgr()->isDeviceInScheme(m_nvrCh2, "t"));
        QVERIFY(mgr()->isDeviceInScheme(m_cloudCh2, "t"));
        QVERIFY(!mgr()->isDeviceInScheme(m_cam2, "t"));
        QVERIFY(!mgr()->isDeviceInScheme(m_cam, "0"));
    }

    void signalsAndSaves()
    {
        PatrolScheme tour;
        tour.schemeName = "Tour";
        tour.schemeId = "t";
        tour.intervalTime = 20;
        resetTo({tour}, "t");
        QSignalSpy spy(mgr(), &PatrolSchemeManager::updateEnableScheme);
        store("stale");
        mgr()->setEnableScheme("t");   // the same id still saves and signals
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(0).toString(), QString("t"));
        QVERIFY(QString::fromStdString(stored()).contains("\"EnableSchemeID\": \"t\""));

        // modifying the enabled scheme signals while the old text is still stored
        const std::string before = stored();
        std::string seen;
        QMetaObject::Connection c = connect(mgr(), &PatrolSchemeManager::updateEnableScheme, this,
                                            [&] { seen = stored(); });
        tour.intervalTime = 45;
        QCOMPARE(mgr()->modifyScheme(tour), 0);
        disconnect(c);
        QCOMPARE(seen, before);
        QVERIFY(QString::fromStdString(stored()).contains("\"IntervalTime\": 45"));
        QCOMPARE(mgr()->getEnableSchemeIntervalTime(), 45);

        const std::string now = stored();
        store("stale");
        mgr()->deleteScheme("no such id");   // rewrites the same set
        QCOMPARE(stored(), now);
        QCOMPARE(spy.size(), 2);
    }

    // ---- the editor ------------------------------------------------------------------

    void editorDefaultRowAndSaving()
    {
        PatrolScheme other;
        other.schemeName = "Other";
        other.schemeId = "o";
        other.splitScreen = 4;
        other.intervalTime = 30;
        resetTo({other});
        MessageCatcher msgs;
        PatrolConfigDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QStandardItemModel *model = dlg.schemeModel();
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(!model->item(0, 0)->isCheckable());
        QCOMPARE(model->item(0, 1)->checkState(), Qt::Checked);
        QCOMPARE(dlg.currentSchemeId(), QString("0"));
        auto *name = dlg.findChild<QLineEdit *>("m_letSchemeName");
        auto *interval = dlg.findChild<QLineEdit *>("m_letIntervalTime");
        auto *save = dlg.findChild<QPushButton *>("m_btnSaveScheme");
        QVERIFY(!name->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>("m_btnSplitScreen")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton *>("m_btnAddDevice")->isEnabled());
        QVERIFY(interval->isEnabled() && save->isEnabled());

        // neither a click on the first column nor check-all marks the default row
        auto *table = dlg.findChild<QTableView *>("m_tableViewScheme");
        const QRect cell = table->visualRect(model->index(0, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, CheckBoxDelegate::boxRect(cell).center());
        dlg.onHeaderCheckStateChanged(true);
        QCOMPARE(model->item(0, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(model->item(1, 0)->checkState(), Qt::Checked);
        dlg.onHeaderCheckStateChanged(false);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          CheckBoxDelegate::boxRect(table->visualRect(model->index(1, 0))).center());
        QCOMPARE(model->item(1, 0)->checkState(), Qt::Checked);
        dlg.onHeaderCheckStateChanged(false);

        // the row clicks showed the other scheme; back to the default one
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(dlg.currentSchemeId(), QString("0"));
        interval->setText("12");
        save->click();
        QTRY_COMPARE(msgs.texts, QStringList{"Saved successfully"});
        QCOMPARE(mgr()->getScheme("0").intervalTime, 12);

        // the other scheme: interval and name checks
        dlg.onTableRowClicked(model->index(1, 0));
        QCOMPARE(dlg.currentSchemeId(), QString("o"));
        QVERIFY(name->isEnabled());
        const struct { const char *name; const char *interval; const char *message; int stored; } cases[] = {
            {"Other", "10", "Saved successfully", 10},
            {"Other", "9", "Please enter the patrol interval time (More than 10 seconds)", 10},
            {"Other", "", "Please enter the patrol interval time (More than 10 seconds)", 10},
            {"", "20", "Please enter the name of the scheme!", 10},
            {"default", "20", "The scheme name already exists, please check!", 10},
            {"DEFAULT", "25", "Saved successfully", 25},
        };
        for (const auto &c : cases) {
            msgs.texts.clear();
            name->setText(c.name);
            interval->setText(c.interval);
            save->click();
            QTRY_COMPARE(msgs.texts, QStringList{c.message});
            QCOMPARE(mgr()->getScheme("o").intervalTime, c.stored);
        }
        QCOMPARE(model->item(1, 0)->text(), QString("DEFAULT"));

        // follow-split: unchecked gives 9, checked disables the button and saves 0
        auto *follow = dlg.findChild<QCheckBox *>("m_cbxFollwCurrentSplit");
        auto *split = dlg.findChild<QPushButton *>("m_btnSplitScreen");
        QVERIFY(!follow->isChecked());
        follow->click();
        QVERIFY(!split->isEnabled());
        msgs.texts.clear();
        save->click();
        QTRY_COMPARE(msgs.texts.size(), 1);
        QCOMPARE(mgr()->getScheme("o").splitScreen, 0);
        follow->click();
        QVERIFY(split->isEnabled());
        QCOMPARE(split->property("data").toInt(), 9);

        // the split popup: opens on the button, closes on a choice and on a press outside
        SplitScreenConsoleWidget *popup = dlg.splitScreenWidget();
        QTest::mousePress(split, Qt::LeftButton);
        QVERIFY(popup->isVisible());
        QTest::mousePress(split, Qt::LeftButton);   // pressing again leaves it shown
        QVERIFY(popup->isVisible());
        emit popup->signalSwitchSplitScreen(4);
        QVERIFY(!popup->isVisible());
        QCOMPARE(split->property("data").toInt(), 4);
        QTest::mousePress(split, Qt::LeftButton);
        QVERIFY(popup->isVisible());
        QTest::mousePress(name, Qt::LeftButton);
        QVERIFY(!popup->isVisible());

        // a store that cannot be written: no success message. Triggers refuse the write
        // (file permissions do not stop a test run as root).
        msgs.texts.clear();
        QCOMPARE(sqlite("CREATE TRIGGER ro_i BEFORE INSERT ON json_data BEGIN SELECT RAISE(ABORT, 'ro'); END;"
                        "CREATE TRIGGER ro_u BEFORE UPDATE ON json_data BEGIN SELECT RAISE(ABORT, 'ro'); END;"
                        "CREATE TRIGGER ro_d BEFORE DELETE ON json_data BEGIN SELECT RAISE(ABORT, 'ro'); END;"),
                 QString());
        interval->setText("40");
        save->click();
        QTest::qWait(200);
        QVERIFY(!msgs.texts.contains("Saved successfully"));
        QCOMPARE(mgr()->getScheme("o").intervalTime, 40);   // kept in memory
        QVERIFY(mgr()->modifyScheme(mgr()->getScheme("o")) != 0);
        QCOMPARE(sqlite("DROP TRIGGER ro_i; DROP TRIGGER ro_u; DROP TRIGGER ro_d;"), QString());
        QCOMPARE(mgr()->saveSchemes(), 0);
    }

    void editorNewAndDeleteSchemes()
    {
        PatrolScheme a, b;
        a.schemeName = "A";
        a.schemeId = "a";
        b.schemeName = "B";
        b.schemeId = "b";
        resetTo({a, b}, "b");
        MessageCatcher msgs;
        PatrolConfigDlg dlg;
        QStandardItemModel *model = dlg.schemeModel();
        QCOMPARE(dlg.currentSchemeId(), QString("b"));
        dlg.findChild<QPushButton *>("m_btnDelScheme")->click();
        QTRY_COMPARE(msgs.texts, QStringList{"Please check the scheme you want to delete first"});

        dlg.findChild<QPushButton *>("m_btnAddScheme")->click();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(dlg.findChild<QLineEdit *>("m_letSchemeName")->text(), QString("scheme-1"));
        QCOMPARE(dlg.currentSchemeId(), mgr()->getSchemeList().last().schemeId);

        // delete the enabled "b": the first remaining row (the default) is enabled
        model->item(2, 0)->setCheckState(Qt::Checked);
        model->item(3, 0)->setCheckState(Qt::Checked);
        dlg.findChild<QPushButton *>("m_btnDelScheme")->click();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(mgr()->getSchemeList().size(), 2);
        QCOMPARE(mgr()->getEnableSchemeId(), QString("0"));
        QCOMPARE(model->item(0, 1)->checkState(), Qt::Checked);
        QCOMPARE(dlg.currentSchemeId(), QString("0"));   // the shown scheme went too
    }

    void editorDevices()
    {
        PatrolScheme tour;
        tour.schemeName = "Tour";
        tour.schemeId = "t";
        tour.devices = {PatrolDevice{"NVR0005", false, 3}};   // no record for channel 3
        resetTo({tour}, "t");
        MessageCatcher msgs;
        PatrolConfigDlg dlg;
        auto *grid = dlg.findChild<QTableWidget *>("m_tableDevice");
        QCOMPARE(grid->item(0, 0)->text(), QString("Yard_CH_3"));

        // the picker in patrol mode adds four more: five make two rows
        QTimer::singleShot(100, [] {
            auto *picker = qobject_cast<recordAddDevicesDlg *>(QApplication::activeModalWidget());
            if (!picker)
                return;
            QTableWidget *t = picker->table();
            for (int r = 0; r < t->rowCount(); ++r) {
                const QString n = t->item(r, 1)->text();
                if (n == "Yard_Gate 2" || n == "Hall" || n == "Porch" || n == "Barn_Loft")
                    t->selectionModel()->select(t->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            picker->findChild<QPushButton *>("m_btnOK")->click();
        });
        dlg.findChild<QPushButton *>("m_btnAddDevice")->click();
        QStringList names;
        for (int j = 0; j < grid->rowCount() * 4; ++j)
            if (QTableWidgetItem *cell = grid->item(j / 4, j % 4))
                names << cell->text();
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(names.size(), 5);
        QVERIFY(names.contains("Yard_Gate 2"));
        QVERIFY(names.contains("Hall"));
        QVERIFY(names.contains("Porch"));
        QCOMPARE(dlg.findChild<QLabel *>("label_saveDevTips")->text(), QString("Patrol devices saved successfully"));
        QCOMPARE(mgr()->getScheme("t").devices.size(), 5);

        // delete positions 4 and 1, the later one selected first
        const QList<PatrolDevice> before = mgr()->getScheme("t").devices;
        grid->clearSelection();
        grid->setRangeSelected(QTableWidgetSelectionRange(1, 0, 1, 0), true);
        grid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 0, 1), true);
        QCOMPARE(dlg.getSelectedDeviceIndexes(), (QList<int>{4, 1}));
        dlg.findChild<QPushButton *>("m_btnDelDevice")->click();
        const QList<PatrolDevice> after = mgr()->getScheme("t").devices;
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(0).id, before.at(0).id);
        QCOMPARE(after.at(1).channel, before.at(2).channel);
        QCOMPARE(after.at(1).id, before.at(2).id);
        QCOMPARE(after.at(2).id, before.at(3).id);
        QCOMPARE(grid->rowCount(), 1);

        grid->clearSelection();
        dlg.findChild<QPushButton *>("m_btnDelDevice")->click();
        QTRY_COMPARE(msgs.texts, QStringList{"Please select the device you want to delete first"});
    }
};

QTEST_MAIN(TstPatrolSchemes)
#include "tst_patrol_schemes.moc"
