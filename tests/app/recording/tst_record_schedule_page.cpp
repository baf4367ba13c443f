// The recording strategy page over the real engine and local database, with registry
// records standing in for devices (the dialogs are replaced by callbacks that edit the
// working copy as the dialogs would), and one run against devsim that records to disk.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "os_disk_space.h"
#include "record_hint_box.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "time_range_ctrl.h"
#include "vantora_client_function.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTreeView>

#include <cstring>
#include <memory>
#include <vector>

using vantora::test::waitFor;

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr uint32_t kCamera = 0, kRecorder = 1, kCloudCamera = 2;

using Week = QVector<QVector<QPair<int, int>>>;   // Monday first: ranges in minutes

void setWeek(RecordScheme &s, const Week &week)
{
    std::memset(s.weekSchedule, 0, sizeof s.weekSchedule);
    for (int d = 0; d < 7 && d < week.size(); ++d) {
        s.weekSchedule[d].iRangeCount = week[d].size();
        for (int k = 0; k < week[d].size(); ++k) {
            s.weekSchedule[d].ranges[k].sStartMinute = int16_t(week[d][k].first);
            s.weekSchedule[d].ranges[k].sEndMinute = int16_t(week[d][k].second);
        }
    }
}

Week weekOf(const RecordScheme &s)
{
    Week w(7);
    for (int d = 0; d < 7; ++d)
        for (int k = 0; k < s.weekSchedule[d].iRangeCount; ++k)
            w[d] << qMakePair(int(s.weekSchedule[d].ranges[k].sStartMinute), int(s.weekSchedule[d].ranges[k].sEndMinute));
    return w;
}

Week days(const QVector<QPair<int, int>> &weekday, const QVector<QPair<int, int>> &weekend = {})
{
    Week w;
    for (int d = 0; d < 5; ++d)
        w << weekday;
    w << weekend << weekend;
    return w;
}

void addEntry(RecordScheme &s, const char *devId, uint32_t kind, int channel, int stream = 0)
{
    RecordSchemeDevice &e = s.devices[s.iDevCount++];
    std::memset(&e, 0, sizeof e);
    copyText(e.szDevId, sizeof e.szDevId, devId);
    e.iDevType = int32_t(kind);
    e.iChannel = channel;
    e.iStreamType = stream;
}

void addEntry(RecordScheme &s, const DKV_DEV_INFO *d, int stream = 0)
{
    addEntry(s, d->szDevId, d->eDevKind, int(d->iChannel), stream);
}

QList<int> channelsOf(const RecordScheme &s, const char *devId)
{
    QList<int> out;
    for (int i = 0; i < s.iDevCount; ++i)
        if (qstrcmp(s.devices[i].szDevId, devId) == 0)
            out << s.devices[i].iChannel;
    return out;
}

struct Probe {
    QString codecs;
    double duration = 0;
};

Probe ffprobe(const QString &file)
{
    QProcess proc;
    proc.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of",
                           "csv=p=0", file});
    proc.waitForFinished(20000);
    Probe p;
    QStringList codecs;
    for (const QString &line : QString::fromUtf8(proc.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(',');
        if (f.size() == 2)
            codecs << f[1] + ":" + f[0];
        else if (f.size() == 1)
            p.duration = f[0].toDouble();
    }
    p.codecs = codecs.join(',');
    return p;
}

} // namespace

class TstRecordSchedulePage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    QStringList m_hints;
    QStringList m_questions;
    bool m_answer = true;
    DKV_DEV_INFO *m_yard = nullptr;          // a four-channel recorder
    DKV_DEV_INFO *m_yardCh[5] = {};
    DKV_DEV_INFO *m_hall = nullptr;          // a camera
    DKV_DEV_INFO *m_cloud = nullptr;
    QList<DKV_DEV_INFO *> m_group;           // 25 online channels of group "Site"

    RecordScheduleManager *engine() const { return m_client->recordScheduleManager(); }
    QString root() const { return m_dir.filePath("root"); }

    DKV_DEV_INFO *add(uint32_t kind, const QString &key, const char *devKey, const char *devId, int channel,
                      const QByteArray &name, bool online = true, const char *group = "")
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        copyText(d->szDevKey, devKey);
        copyText(d->szDevId, devId);
        copyText(d->szDevName, name);
        copyText(d->szGroupName, group);
        d->iChannel = uint32_t(channel);
        d->iOnlineState = online ? 1 : 0;
        if (m_client->getDevInfoManager()->addDevInfo(key, d.get()) != 0)
            return nullptr;
        m_records.push_back(std::move(d));
        return m_records.back().get();
    }

    RecordScheme scheme(const QString &name)
    {
        RecordScheme s;
        std::memset(&s, 0, sizeof s);
        engine()->getScheme(name, &s);
        return s;
    }

    // A strategy in the engine (saved), made from the engine's defaults and edited.
    RecordScheme put(const QString &name, const std::function<void(RecordScheme &)> &edit = {})
    {
        if (!engine()->hasScheme(name))
            engine()->addScheme(name);
        RecordScheme s = scheme(name);
        if (edit)
            edit(s);
        engine()->updateScheme(&s);
        engine()->saveScheme(&s);
        return s;
    }

    RecordScheme stored(const QString &name)
    {
        // what the database holds, not the list
        RecordScheme s;
        std::memset(&s, 0, sizeof s);
        const QByteArray owner = localUserName.toUtf8();
        std::vector<RecordScheme> buf(64);
        int count = int(buf.size());
        if (cms_db_getRecordScheme(owner.constData(), buf.data(), &count) == 0)
            for (int i = 0; i < count; ++i)
                if (QString::fromUtf8(buf[i].schName) == name)
                    s = buf[i];
        return s;
    }

    std::unique_ptr<RecordSchedule> page()
    {
        auto p = std::make_unique<RecordSchedule>();
        p->resize(1100, 800);
        return p;
    }

    static QStringList rowTexts(const RecordSchedule &p)
    {
        QStringList out;
        auto *model = qobject_cast<QStandardItemModel *>(p.form()->m_treeRecordSchedule->model());
        QStandardItem *rootItem = model->item(0);
        for (int r = 0; r < rootItem->rowCount(); ++r)
            out << rootItem->child(r)->text();
        return out;
    }

    static void clickRow(RecordSchedule &p, const QString &name)
    {
        auto *model = qobject_cast<QStandardItemModel *>(p.form()->m_treeRecordSchedule->model());
        QStandardItem *rootItem = model->item(0);
        for (int r = 0; r < rootItem->rowCount(); ++r)
            if (rootItem->child(r)->text() == name) {
                p.form()->m_treeRecordSchedule->setCurrentIndex(rootItem->child(r)->index());
                p.on_m_treeRecordSchedule_clicked(rootItem->child(r)->index());
            }
    }

    static QStringList cellTexts(const RecordSchedule &p)
    {
        QStringList out;
        const QTableWidget *t = p.form()->m_tableDevice;
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c))
                    out << t->item(r, c)->text();
        return out;
    }

    static QString checkedPreset(const RecordSchedule &p)
    {
        for (const char *n : {"btn_every_day", "btn_work_day", "btn_custom"})
            if (p.presetButton(n)->isChecked())
                return n;
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QVERIFY(QDir().mkpath(root()));
        osSetFreeDiskBytesOverride(root(), 50 * kGiB);
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots", QStringList{root()});
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        localUserName = "pageuser";
        QCOMPARE(engine()->loadSchemes(), 0);
        setRecordHintHandler([this](const QString &, const QString &text, bool) { m_hints << text; });
        RecordSchedule::setQuestionAnswer([this](const QString &text) {
            m_questions << text;
            return m_answer;
        });

        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        QVERIFY(m_yard = add(kRecorder, "127.0.167.5", "127.0.167.5", "NVR0005", 0, "Yard"));
        for (int n = 1; n <= 4; ++n)
            QVERIFY(m_yardCh[n] = add(kRecorder, QStringLiteral("127.0.167.5-CH-%1").arg(n), "127.0.167.5", "NVR0005", n,
                                      n == 1 ? gbk->fromUnicode(QStringLiteral("大门")) : "Gate " + QByteArray::number(n)));
        QVERIFY(m_hall = add(kCamera, "127.0.167.7", "127.0.167.7", "IPC0007", 0, "Hall"));
        QVERIFY(m_cloud = add(kCloudCamera, "CLOUD123", "CLOUD123", "CLOUD123", 0, "Porch"));

        // Group "Site": two recorders with 16 and 9 online channels, the recorders' own
        // records, an offline channel and a camera of another group.
        for (int r = 0; r < 2; ++r) {
            const QByteArray key = "127.0.168." + QByteArray::number(r + 1), id = "SITE" + QByteArray::number(r);
            QVERIFY(add(kRecorder, key, key.constData(), id.constData(), 0, "Site NVR", true, "Site"));
            const int channels = r == 0 ? 16 : 9;
            for (int n = 1; n <= channels; ++n) {
                // keys sort as text: zero-padded channel numbers keep the order of the list
                const QString chKey = QString::fromLatin1(key) + QStringLiteral("-CH-%1").arg(n);
                DKV_DEV_INFO *d = add(kRecorder, chKey, key.constData(), id.constData(), n, "ch", true, "Site");
                QVERIFY(d);
                m_group << d;
            }
        }
        QVERIFY(add(kRecorder, "127.0.168.2-CH-10", "127.0.168.2", "SITE1", 10, "off", false, "Site"));
        QVERIFY(add(kCamera, "127.0.169.1", "127.0.169.1", "OTHER1", 0, "Other", true, "Elsewhere"));
        // the group in registry key order
        QMap<QString, DKV_DEV_INFO *> map;
        m_client->getDevInfoManager()->getDevInfoMap(map, false);
        m_group.clear();
        for (DKV_DEV_INFO *d : map)
            if (qstrcmp(d->szGroupName, "Site") == 0 && d->iChannel > 0 && d->iOnlineState == 1)
                m_group << d;
        QCOMPARE(m_group.size(), 25);
    }

    void cleanupTestCase()
    {
        for (const QString &name : engine()->getSchemeNames())
            engine()->stopRecordSchedule(name);
        setRecordHintHandler({});
        RecordSchedule::setQuestionAnswer({});
        g_clientFunction = nullptr;
        m_client.reset();
        osClearFreeDiskBytesOverrides();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        m_hints.clear();
        m_questions.clear();
        m_answer = true;
    }

    // Every test starts from the default strategy alone, empty and disabled.
    void cleanup()
    {
        for (const QString &name : engine()->getSchemeNames()) {
            engine()->stopRecordSchedule(name);
            if (name != "Default Strategy")
                engine()->deleteScheme(name);
        }
        put("Default Strategy", [](RecordScheme &s) {
            s.iTurnOn = 0;
            s.iDevCount = 0;
            std::memset(s.devices, 0, sizeof s.devices);
        });
    }

    void deviceTableAndTexts()
    {
        put("Seven", [this](RecordScheme &s) {
            addEntry(s, m_hall);
            addEntry(s, m_yardCh[1]);
            addEntry(s, m_yardCh[2]);
            addEntry(s, "NVR0005", kRecorder, 9);   // no record of that channel
            addEntry(s, "GONE", kCamera, 3);         // a device no longer listed
            addEntry(s, m_yardCh[3]);
            addEntry(s, m_yardCh[4]);
        });
        auto p = page();
        QCOMPARE(p->loadScheme("Nothing"), -1);
        clickRow(*p, "Seven");
        QCOMPARE(p->showScheme(nullptr), -1);
        const QTableWidget *t = p->form()->m_tableDevice;
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->columnCount(), 5);
        QVERIFY(t->item(1, 1) && !t->item(1, 2));
        QCOMPARE(t->item(1, 0)->data(Qt::UserRole).toInt(), 5);
        QCOMPARE(cellTexts(*p), (QStringList{"Hall", QStringLiteral("Yard_大门"), "Yard_Gate 2", "Yard_CH_9", "GONE_CH_3",
                                             "Yard_Gate 3", "Yard_Gate 4"}));
        clickRow(*p, "Default Strategy");
        QCOMPARE(p->currentSchemeName(), QStringLiteral("Default Strategy"));
        QCOMPARE(t->rowCount(), 0);
    }

    void weekPresets_data()
    {
        QTest::addColumn<Week>("week");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<Week>("savedAs");
        const Week workday = days({{480, 1080}});
        QTest::newRow("workday") << workday << "btn_work_day" << workday;
        QTest::newRow("workday 9-10") << days({{540, 600}}) << "btn_work_day" << days({{540, 600}});
        QTest::newRow("all day") << days({{0, 1440}}, {{0, 1440}}) << "btn_every_day" << days({{0, 1440}}, {{0, 1440}});
        QTest::newRow("saturday range") << days({{480, 1080}}, {{600, 700}}) << "btn_custom"
                                        << days({{480, 1080}}, {{600, 700}});
        QTest::newRow("two ranges a weekday") << days({{480, 600}, {700, 900}}) << "btn_custom"
                                              << days({{480, 600}, {700, 900}});
        Week missing = workday;
        missing[2].clear();
        QTest::newRow("a weekday without range") << missing << "btn_custom" << missing;
        QTest::newRow("weekday all day, empty weekend") << days({{0, 1440}}) << "btn_custom" << days({{0, 1440}});
        Week early = workday;
        early[0] = {{479, 1080}};
        QTest::newRow("starts before eight") << early << "btn_custom" << early;
        // three minutes or less cannot be drawn, and is gone at the next Save
        Week shortRange = days({{60, 120}, {200, 203}});
        QTest::newRow("three-minute range") << shortRange << "btn_custom" << days({{60, 120}});
    }

    void weekPresets()
    {
        QFETCH(Week, week);
        QFETCH(QString, preset);
        QFETCH(Week, savedAs);
        put("Week", [&](RecordScheme &s) { setWeek(s, week); });
        auto p = page();
        clickRow(*p, "Week");
        QCOMPARE(checkedPreset(*p), preset);
        for (int d = 0; d < 7; ++d)
            QCOMPARE(p->dayEditor(d)->isEnabled(), preset == "btn_custom");
        p->timeSaveButton()->click();
        QCOMPARE(weekOf(scheme("Week")), savedAs);
        QCOMPARE(weekOf(stored("Week")), savedAs);
    }

    void presetButtonsFillTheEditors()
    {
        put("Week", [](RecordScheme &s) { setWeek(s, days({{60, 120}})); });
        auto p = page();
        clickRow(*p, "Week");
        p->presetButton("btn_work_day")->click();
        QVERIFY(!p->dayEditor(0)->isEnabled());
        QCOMPARE(weekOf(scheme("Week")), days({{60, 120}}));   // presets save nothing
        p->timeSaveButton()->click();
        QCOMPARE(weekOf(scheme("Week")), days({{480, 1080}}));
        p->presetButton("btn_every_day")->click();
        p->presetButton("btn_custom")->click();   // unsaved editor changes are dropped
        QVERIFY(p->dayEditor(6)->isEnabled());
        QCOMPARE(p->dayEditor(6)->ranges().size(), 0);
        p->presetButton("btn_every_day")->click();
        p->timeSaveButton()->click();
        QCOMPARE(weekOf(scheme("Week")), days({{0, 1440}}, {{0, 1440}}));
    }

    // The hour labels of a day locked by a preset stay dark on the range's green.
    void lockedDaysKeepReadableHours()
    {
        auto p = page();
        p->resize(1280, 800);
        p->presetButton("btn_every_day")->click();
        TimeRangeCtrl *monday = p->dayEditor(0);
        QVERIFY(!monday->isEnabled());
        const QImage shot = monday->grab().toImage();
        // the label of 04:00 sits centred on its tick, its baseline at y 24
        const int x = monday->xOfTime(monday->timeOfDay(4, 0, 0));
        int darkest = 255;
        for (int y = 12; y < 25; ++y)
            for (int dx = -20; dx <= 20; ++dx)
                darkest = qMin(darkest, qGray(shot.pixel(qBound(0, x + dx, shot.width() - 1), y)));
        QVERIFY2(darkest < 60, qPrintable(QString::number(darkest)));
    }

    void addAndDeleteStrategies()
    {
        auto p = page();
        QString next;
        p->setDialogsForTests([&](QString *name) { *name = next; return true; }, {}, {});
        for (const QString &refused : {QStringLiteral("   "), QStringLiteral("Default Strategy"),
                                       QStringLiteral(" Default Strategy ")}) {
            next = refused;
            p->on_m_btnAddSchedule_clicked();
        }
        QCOMPARE(rowTexts(*p), QStringList{"Default Strategy"});
        QVERIFY(m_hints.isEmpty());

        next = "  Night ";
        p->on_m_btnAddSchedule_clicked();
        QCOMPARE(rowTexts(*p), (QStringList{"Default Strategy", "Night"}));
        QCOMPARE(p->currentSchemeName(), QStringLiteral("Night"));
        QVERIFY(engine()->hasScheme("Night"));
        QCOMPARE(QString(stored("Night").schName), QStringLiteral("Night"));
        QCOMPARE(checkedPreset(*p), QStringLiteral("btn_every_day"));

        // the default strategy is never deleted, and asks nothing
        clickRow(*p, "Default Strategy");
        p->on_m_btnDelSchedule_clicked();
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(rowTexts(*p).size(), 2);

        clickRow(*p, "Night");
        m_answer = false;
        p->on_m_btnDelSchedule_clicked();
        QCOMPARE(m_questions, QStringList{"Are you sure you want to delete this strategy?"});
        QVERIFY(engine()->hasScheme("Night"));

        // a running one asks the other question; OK stops and deletes it
        put("Night", [this](RecordScheme &s) { addEntry(s, m_hall); });
        p->on_m_btnOn_clicked();
        QVERIFY(p->isSchemeRunningOnPage("Night"));
        m_answer = true;
        p->on_m_btnDelSchedule_clicked();
        QCOMPARE(m_questions.last(), QStringLiteral("The strategy is in the record, are you sure you want to delete it?"));
        QVERIFY(!engine()->hasScheme("Night"));
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(QString(stored("Night").schName), QString());
        QCOMPARE(rowTexts(*p), QStringList{"Default Strategy"});
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));   // the new current row is shown
    }

    void startButtonRefusals_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("hint");
        QTest::newRow("no device") << false << "root" << "Please add at least one device";
        QTest::newRow("no path") << true << "" << "Please add at least one video save path";
        QTest::newRow("path cannot be made") << true << "file/below" << "No available disk, please configure the disk";
    }

    void startButtonRefusals()
    {
        QFETCH(bool, withDevice);
        QFETCH(QString, path);
        QFETCH(QString, hint);
        QFile blocker(m_dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        put("Refused", [&](RecordScheme &s) {
            if (withDevice)
                addEntry(s, m_hall);
            std::memset(s.storagePath, 0, sizeof s.storagePath);
            s.iStoragePathCount = path.isEmpty() ? 0 : 1;
            copyText(s.storagePath[0], sizeof s.storagePath[0], m_dir.filePath(path).toUtf8());
        });
        auto p = page();
        clickRow(*p, "Refused");
        p->on_m_btnOn_clicked();
        QCOMPARE(m_hints, QStringList{hint});
        QVERIFY(!p->isSchemeRunningOnPage("Refused"));
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(scheme("Refused").iTurnOn, 0);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
    }

    void runningStrategyFollowsItsDevices()
    {
        put("Run", [this](RecordScheme &s) { addEntry(s, m_hall); });
        auto p = page();
        QSignalSpy marks(p.get(), &RecordSchedule::scheduleRecordMarksChanged);
        clickRow(*p, "Run");
        p->on_m_btnOn_clicked();
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Stop"));
        QCOMPARE(scheme("Run").iTurnOn, 1);
        QCOMPARE(stored("Run").iTurnOn, 1);
        QCOMPARE(engine()->jobCount(), 1);
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0][1].toBool(), true);

        // removing the last device stops it and keeps it enabled
        p->form()->m_tableDevice->selectAll();
        p->on_m_btnDelDevices_clicked();
        QVERIFY(m_hints.isEmpty());
        QCOMPARE(scheme("Run").iDevCount, 0);
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(scheme("Run").iTurnOn, 1);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
        // nothing selected, or an empty table
        p->on_m_btnDelDevices_clicked();
        QCOMPARE(m_hints, QStringList{"Please select the device you want to delete!"});

        // adding devices through the picker starts it again
        p->setDialogsForTests({}, [this](RecordScheme *s) { addEntry(*s, m_yardCh[2]); addEntry(*s, m_yardCh[3]); return true; }, {});
        p->on_m_btnAddDevices_clicked();
        QCOMPARE(channelsOf(scheme("Run"), "NVR0005"), (QList<int>{2, 3}));
        QCOMPARE(engine()->jobCount(), 1);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Stop"));

        // deleting one cell keeps the other
        p->form()->m_tableDevice->clearSelection();
        p->form()->m_tableDevice->item(0, 0)->setSelected(true);
        p->on_m_btnDelDevices_clicked();
        QCOMPARE(channelsOf(scheme("Run"), "NVR0005"), QList<int>{3});
        QCOMPARE(engine()->jobCount(), 1);

        // a changed setting of a running strategy restarts it at Save, with the new record
        p->setDialogsForTests({}, {}, [](RecordScheme *s, bool *changed) {
            s->devices[0].iStreamType = 1;
            *changed = true;
            return true;
        });
        p->on_m_btnAdvance_clicked();
        QVERIFY(!p->restartPending());
        QCOMPARE(scheme("Run").devices[0].iStreamType, 1);
        QCOMPARE(stored("Run").devices[0].iStreamType, 1);
        QCOMPARE(engine()->jobCount(), 1);
        QVERIFY(p->isSchemeRunningOnPage("Run"));
        QCOMPARE(scheme("Run").iTurnOn, 1);

        // the button again stops it and disables it
        p->on_m_btnOn_clicked();
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(stored("Run").iTurnOn, 0);
        QCOMPARE(marks.last()[1].toBool(), false);
    }

    void saveRefusals()
    {
        put("Empty", [](RecordScheme &s) { s.iStoragePathCount = 0; });
        auto p = page();
        clickRow(*p, "Empty");
        p->on_m_btnSave_clicked();
        QCOMPARE(m_hints, QStringList{"Please add at least one device"});
        put("Empty", [this](RecordScheme &s) { addEntry(s, m_hall); s.iStoragePathCount = 0; });
        p->loadScheme("Empty");
        p->on_m_btnSave_clicked();
        QCOMPARE(m_hints.last(), QStringLiteral("Please add at least one video save path"));
    }

    // Built again (program start, another user's login): enabled strategies start when a
    // storage root has 1 GiB free.
    void enabledStrategiesStartWithFreeSpace()
    {
        const QString small = m_dir.filePath("small"), large = m_dir.filePath("large/new");
        QVERIFY(QDir().mkpath(small));
        osSetFreeDiskBytesOverride(small, kGiB - 1);
        osSetFreeDiskBytesOverride(m_dir.filePath("large"), 2 * kGiB);
        const auto onPath = [this](const QString &path) {
            return [this, path](RecordScheme &s) {
                addEntry(s, m_hall);
                s.iTurnOn = 1;
                std::memset(s.storagePath, 0, sizeof s.storagePath);
                copyText(s.storagePath[0], sizeof s.storagePath[0], path.toUtf8());
                s.iStoragePathCount = 1;
            };
        };
        put("Small", onPath(small));
        put("Large", onPath(large));
        put("Off", [this](RecordScheme &s) { addEntry(s, m_hall); });
        auto p = page();
        QVERIFY(QFileInfo(large).isDir());   // a missing folder is made
        QVERIFY(p->isSchemeRunningOnPage("Large"));
        QVERIFY(!p->isSchemeRunningOnPage("Small"));
        QVERIFY(!p->isSchemeRunningOnPage("Off"));
        QCOMPARE(engine()->jobCount(), 1);
        clickRow(*p, "Small");
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
        clickRow(*p, "Large");
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Stop"));

        // closing the program stops everything and keeps the enabled flags
        p->stopAllSchedules();
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(stored("Large").iTurnOn, 1);
        QCOMPARE(stored("Small").iTurnOn, 1);
        p->reloadSchemeTree();
        QCOMPARE(engine()->jobCount(), 1);
    }

    void engineStopsForStorage()
    {
        // each strategy its own device: one device in two running strategies is what the
        // device picker never lets happen
        put("Shown", [this](RecordScheme &s) {
            addEntry(s, m_hall);
            s.iTurnOn = 1;
        });
        put("Other", [this](RecordScheme &s) {
            addEntry(s, m_yardCh[4]);
            s.iTurnOn = 1;
        });
        auto p = page();
        QCOMPARE(engine()->jobCount(), 2);
        clickRow(*p, "Shown");
        p->onRecordScheduleToStop("Shown", 2);
        QCOMPARE(m_hints, QStringList{"There is not enough disk space, the video will stop."});
        QCOMPARE(stored("Shown").iTurnOn, 0);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
        QVERIFY(!p->isSchemeRunningOnPage("Shown"));
        // a later Save of the week keeps it disabled
        p->timeSaveButton()->click();
        QCOMPARE(stored("Shown").iTurnOn, 0);
        QCOMPARE(scheme("Shown").iTurnOn, 0);

        p->onRecordScheduleToStop("Other", 1);
        QCOMPARE(m_hints.last(), QStringLiteral("There is not enough storage space to save the video file."));
        QCOMPARE(stored("Other").iTurnOn, 0);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
        QCOMPARE(engine()->jobCount(), 0);

        m_hints.clear();
        p->onRecordScheduleToStop("Unknown", 2);
        p->onRecordScheduleToStop("Shown", 0);
        QVERIFY(m_hints.isEmpty());
    }

    // The main window's order: count, remove on "Continue", stop the chosen one, select
    // (empties it), add the group.
    void groupRecording()
    {
        put("Chosen");
        put("Holder", [this](RecordScheme &s) {
            addEntry(s, m_group[0]);        // a group channel
            addEntry(s, m_group[1]);
            addEntry(s, m_yardCh[2]);       // not of the group
        });
        put("Both", [this](RecordScheme &s) { addEntry(s, m_group[1]); });
        auto p = page();

        QCOMPARE(p->getGroupDevices("Site"), m_group);
        QCOMPARE(p->getGroupDevices("Nobody").size(), 0);
        // group[0] in one other strategy, group[1] in two
        QCOMPARE(p->countGroupDevicesInOtherSchemes("Site", "Chosen"), 2);
        QCOMPARE(p->countGroupDevicesInOtherSchemes("Site", "Holder"), 1);   // in two counts once

        // without removing, devices held elsewhere are skipped
        p->onRecordScheduleToStop("Chosen", 0);
        QVERIFY(p->selectScheme("Chosen"));
        QVERIFY(!p->selectScheme("Missing"));
        QPair<int, int> pair;
        p->addGroupDevicesToScheme("Site", pair);
        QCOMPARE(pair, qMakePair(20, 25));
        QCOMPARE(channelsOf(scheme("Chosen"), "SITE0").first(), int(m_group[2]->iChannel));

        QVERIFY(p->removeGroupDevicesFromOtherSchemes("Site", "Chosen"));
        QVERIFY(!p->removeGroupDevicesFromOtherSchemes("Nobody", "Chosen"));
        QCOMPARE(scheme("Holder").iDevCount, 1);
        QCOMPARE(channelsOf(scheme("Holder"), "NVR0005"), QList<int>{2});
        QCOMPARE(scheme("Both").iDevCount, 0);

        p->onRecordScheduleToStop("Chosen", 0);
        QVERIFY(p->selectScheme("Chosen"));
        QCOMPARE(scheme("Chosen").iDevCount, 0);
        pair = {};
        p->addGroupDevicesToScheme("Site", pair);
        QCOMPARE(pair, qMakePair(20, 25));
        RecordScheme chosen = scheme("Chosen");
        QCOMPARE(chosen.iDevCount, 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(QByteArray(chosen.devices[i].szDevId), QByteArray(m_group[i]->szDevId));
            QCOMPARE(chosen.devices[i].iChannel, int(m_group[i]->iChannel));
        }
        QVERIFY(p->isSchemeRunningOnPage("Chosen"));
        QCOMPARE(stored("Chosen").iTurnOn, 1);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Stop"));

        p->stopGroupSchemes("Site");
        QVERIFY(!p->isSchemeRunningOnPage("Chosen"));
        QCOMPARE(stored("Chosen").iTurnOn, 0);
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(p->form()->m_btnOn->text(), QStringLiteral("Start"));
        p->timeSaveButton()->click();   // the working copy followed
        QCOMPARE(stored("Chosen").iTurnOn, 0);
    }

    void deletedDevicesLeaveStrategies()
    {
        const auto yard = [this](RecordScheme &s) {
            addEntry(s, m_yardCh[1]);
            addEntry(s, m_yardCh[3]);
            addEntry(s, m_cloud);
            s.iTurnOn = 1;
        };
        put("A", yard);
        put("B", [this](RecordScheme &s) {
            addEntry(s, m_yardCh[2]);
            s.iTurnOn = 1;
        });
        auto p = page();
        QCOMPARE(engine()->jobCount(), 2);
        clickRow(*p, "A");

        emit p->delDevice(m_cloud);   // cloud devices are not recorded here
        QCOMPARE(scheme("A").iDevCount, 3);

        emit p->delDevice(m_yardCh[3]);   // one channel record: that channel only
        QCOMPARE(channelsOf(scheme("A"), "NVR0005"), QList<int>{1});
        QCOMPARE(cellTexts(*p).size(), 2);

        emit p->delDevice(m_yard);   // the recorder: all its channels, everywhere
        QCOMPARE(channelsOf(scheme("A"), "NVR0005"), QList<int>{});
        QCOMPARE(scheme("B").iDevCount, 0);
        QVERIFY(!p->isSchemeRunningOnPage("B"));
        QVERIFY(p->isSchemeRunningOnPage("A"));   // the cloud entry is left
        QCOMPARE(engine()->jobCount(), 1);
        QCOMPARE(stored("B").iTurnOn, 1);
    }

    void startAllFillsTheDefaultStrategy()
    {
        put("Holder", [this](RecordScheme &s) { addEntry(s, m_group[0]); });
        put("Other", [this](RecordScheme &s) { addEntry(s, m_hall); });
        auto p = page();
        clickRow(*p, "Other");
        p->onStartAllSchedule();
        QVERIFY(p->allStarted());
        RecordScheme def = scheme("Default Strategy");
        QCOMPARE(def.iDevCount, 20);
        for (int i = 0; i < def.iDevCount; ++i) {
            QVERIFY(def.devices[i].iChannel > 0);
            QVERIFY(!(qstrcmp(def.devices[i].szDevId, m_group[0]->szDevId) == 0 &&
                      def.devices[i].iChannel == int(m_group[0]->iChannel)));
            QVERIFY(qstrcmp(def.devices[i].szDevId, "OTHER1") != 0);
        }
        QCOMPARE(p->currentSchemeName(), QStringLiteral("Default Strategy"));
        QCOMPARE(p->form()->m_treeRecordSchedule->currentIndex().data().toString(), QStringLiteral("Default Strategy"));
        QCOMPARE(cellTexts(*p).size(), 20);
        QCOMPARE(engine()->jobCount(), 3);
        QCOMPARE(stored("Other").iTurnOn, 1);

        p->onStopAllSchedule();
        QVERIFY(!p->allStarted());
        QCOMPARE(engine()->jobCount(), 0);
        QCOMPARE(stored("Default Strategy").iTurnOn, 0);
    }

    // devsim's camera recorded through the page: add, pick, draw, save, start, stop.
    void recordsToDiskAgainstDevsim()
    {
        DevSimConfig config;
        config.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Page Cam";
        cam.address = "127.0.0.67";
        cam.password = "pagepw";
        cam.serial = "PAGECAM1";
        cam.model = "IPC-S2";
        cam.main = {320, 180, 25, 200000, 1};
        cam.sub = {192, 108, 15, 100000, 1};
        config.devices << cam;
        DevSim sim;
        QString error;
        QVERIFY2(sim.start(config, &error), qPrintable(error));
        DKV_DEV_INFO *d = add(kCamera, "127.0.0.67", "127.0.0.67", "PAGECAM1", 0, "Page Cam");
        QVERIFY(d);
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "pagepw");
        d->lLoginHandle = DVK_Loc_Login(sim.address(0).toUtf8().constData(), sim.port(0), "admin", "pagepw", nullptr, "", -1);
        QVERIFY(d->lLoginHandle > 0);

        auto p = page();
        p->setDialogsForTests([](QString *name) { *name = "Disk"; return true; },
                              [d](RecordScheme *s) { addEntry(*s, d); return true; }, {});
        p->on_m_btnAddSchedule_clicked();
        p->on_m_btnAddDevices_clicked();
        // Monday and today drawn, then saved
        p->presetButton("btn_custom")->click();
        const int today = QDate::currentDate().dayOfWeek() - 1;
        for (int day : {0, today}) {
            TimeRangeCtrl *c = p->dayEditor(day);
            c->clearRanges();
            c->setWholeDay(0, kTimeRangeDefaultColor);
        }
        p->timeSaveButton()->click();
        QCOMPARE(stored("Disk").iDevCount, 1);
        QCOMPARE(weekOf(stored("Disk"))[0], (QVector<QPair<int, int>>{{0, 1440}}));

        p->on_m_btnOn_clicked();
        const QString folder = root() + "/record/127.0.0.67";
        const auto files = [&](const QString &pattern) {
            QStringList out;
            QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                out << it.next();
            return out;
        };
        QVERIFY(waitFor([&] { return !files("*.mp4.part").isEmpty(); }, 15000));
        QTest::qWait(2500);
        p->on_m_btnOn_clicked();
        QCOMPARE(engine()->jobCount(), 0);
        QVERIFY(files("*.part").isEmpty());
        const QStringList done = files("*.mp4");
        QVERIFY(!done.isEmpty());
        const Probe probe = ffprobe(done.first());
        QVERIFY2(probe.codecs.startsWith("video:h264"), qPrintable(probe.codecs));
        QVERIFY(probe.duration > 0.5);

        DVK_Loc_Logout(d->lLoginHandle);
        d->lLoginHandle = 0;
        m_client->getDevInfoManager()->delDevInfo("127.0.0.67");
        sim.stop();
    }

    void screenshot()
    {
        appRootDir = vantora::test::builtSkinDir();   // the built skin
        put("Night", [this](RecordScheme &s) {
            addEntry(s, m_hall);
            addEntry(s, m_yardCh[1]);
            addEntry(s, m_yardCh[2]);
            setWeek(s, days({{480, 720}, {780, 1080}}, {{600, 900}}));
        });
        auto p = page();
        p->resize(1280, 800);
        clickRow(*p, "Night");
        p->show();
        QTest::qWait(300);
        const QString dir = vantora::test::buildDir() + "/screenshots";
        QDir().mkpath(dir);
        const QImage shot = p->grab().toImage();
        QVERIFY(shot.save(dir + "/record_schedule_page.png"));
        // Monday's editor drew its morning range in the range colour, and not the lunch gap
        TimeRangeCtrl *monday = p->dayEditor(0);
        const auto at = [&](int hour) {
            const QPoint local(monday->xOfTime(monday->timeOfDay(hour, 0, 0)), monday->height() / 2);
            return shot.pixelColor(monday->mapTo(p.get(), local)).rgb() & 0xFFFFFF;
        };
        QCOMPARE(at(10), kTimeRangeDefaultColor & 0xFFFFFF);
        QVERIFY(at(12) != (kTimeRangeDefaultColor & 0xFFFFFF) || at(13) != (kTimeRangeDefaultColor & 0xFFFFFF));
        // the strategy buttons beside each other in the narrow panel show their whole captions
        for (const char *name : {"m_btnAddSchedule", "m_btnDelSchedule"}) {
            auto *b = p->findChild<QPushButton *>(name);
            QVERIFY(b);
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width() - 8, name);
        }
        appRootDir = m_dir.path();
    }
};

VANTORA_TEST_MAIN(TstRecordSchedulePage)
#include "tst_record_schedule_page.moc"
