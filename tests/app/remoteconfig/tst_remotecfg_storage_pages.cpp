// The recording document and the storage settings and scheduled recording pages: the
// document byte for byte and its schedule blocks, the combo readings as a table, the
// period rule as a table, the schedule page's controls, and both pages in the page host
// against devsim: fill, Save read back from devsim, refusals, failures and unreadable
// answers, and one device's values kept from another's page.

#include "remotecfg_page_host.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "storage/record_cfg_document.h"
#include "storage/st_store_set_widget.h"
#include "storage/st_time_video_widget.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using remotecfg_test::DialogFixture;
using remotecfg_test::RemoteCfgPageHost;
using Fault = ConfigStore::Fault;
using vantora::test::waitFor;

namespace {

RemoteCfgStore *store()
{
    return RemoteCfgStore::instance();
}

QByteArray documentOf(const TRecordConfigSection &s)
{
    return QByteArray::fromStdString(RecordCfgDocument::build(s));
}

// the part of the document between <EnableTimeList> and </EnableTimeList>, both lines included
QByteArray scheduleOf(const QByteArray &doc)
{
    const int from = doc.indexOf("<EnableTimeList>");
    const int to = doc.indexOf("</EnableTimeList>");
    return from < 0 || to < 0 ? QByteArray() : doc.mid(from, to - from + int(strlen("</EnableTimeList>")));
}

// the Workday blocks of a devsim document as "day:start-end,start-end;..." in document order
QString workdays(const QByteArray &doc)
{
    QDomDocument d;
    d.setContent(doc);
    QStringList days;
    const QDomElement list =
        d.documentElement().firstChildElement("ScheduleRecord").firstChildElement("EnableTimeList");
    for (QDomElement w = list.firstChildElement("Workday"); !w.isNull(); w = w.nextSiblingElement("Workday")) {
        QStringList spans;
        for (QDomElement t = w.firstChildElement("TimeSpan"); !t.isNull(); t = t.nextSiblingElement("TimeSpan"))
            spans << t.attribute("StartTime") + "-" + t.attribute("EndTime");
        days << w.attribute("Day") + ":" + spans.join(",");
    }
    return days.join(";");
}

QString attributeOf(const QByteArray &doc, const char *section, const char *name)
{
    QDomDocument d;
    d.setContent(doc);
    return d.documentElement().firstChildElement(section).attribute(name);
}

QStringList column(QStandardItemModel *m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << (m->item(r, c) ? m->item(r, c)->text() : QString());
    return out;
}

} // namespace

class TestStoragePages : public QObject {
    Q_OBJECT

    DialogFixture f;
    std::unique_ptr<RemoteCfgPageHost> host;
    DKV_DEV_INFO *m_camera = nullptr;   // with audio
    DKV_DEV_INFO *m_other = nullptr;

    ST_StoreSet_Widget *openStoreSet(DKV_DEV_INFO *device)
    {
        return host->open<ST_StoreSet_Widget>(device, {CMD_GET_RECORD_CONFIG}, [this](int, const QByteArray &) {
            static_cast<ST_StoreSet_Widget *>(host->page())->onRefreshUI();
        });
    }
    ST_TimeVideo_Widget *openTimeVideo(DKV_DEV_INFO *device)
    {
        return host->open<ST_TimeVideo_Widget>(device, {CMD_GET_RECORD_CONFIG}, [this](int, const QByteArray &) {
            static_cast<ST_TimeVideo_Widget *>(host->page())->onRefreshUI();
        });
    }
    // opened, refreshed from 700 and with the 800 answer parsed
    template <class Page>
    Page *openRead(Page *page)
    {
        const int since = f.answers().size();
        if (!page || !host->waitForRefresh() || !f.waitForAnswer(CMD_GET_ALARM_CONFIG, 15000, since))
            return nullptr;
        QCoreApplication::processEvents();
        f.presenter().boxes.clear();
        return page;
    }
    QByteArray lastBody(int device, int code)
    {
        const auto log = f.simStore(device).commandLog();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].code == code)
                return log[i].body;
        return {};
    }
    bool waitForBox()
    {
        return waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 12000);
    }
    // the device's document as an operator at the device would change it
    void writeDevice(int device, int code, const QByteArray &body)
    {
        f.simStore(device).handle(ConfigStore::Call::Set, code, -1, body, true);
        f.simStore(device).clearCommandLog();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Storage camera", "audio_support"),
                          remotecfg_test::camera("Storage second", "")},
                         &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        m_other = f.loginDevice(1);
        QVERIFY(m_camera && m_other);
        host = std::make_unique<RemoteCfgPageHost>(f);
    }
    void cleanupTestCase()
    {
        host.reset();
        f.stop();
    }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).restore();
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }
    void cleanup() { host->close(); }

    // ---- the document

    void documentLayoutAndEscaping()
    {
        TRecordConfigSection s;
        s.Common = {"1", "312", "0", "/mnt/\"sd\"", "FIFO", "20"};
        s.ScheduleRecord.Stream = "1";
        s.ScheduleRecord.FileFormat = "AVI";
        s.ScheduleRecord.MediaType = "AV";
        s.ScheduleRecord.LocalStore = "1";
        s.ScheduleRecord.JpegInterval = "a&b<c>d";
        s.ScheduleRecord.RemoteStore = "0";
        s.ScheduleRecord.FtpUpload = "0";
        s.ScheduleRecord.EmailUpload = "1";
        s.TimeSpanList = QStringList{"1;08:00:00;09:00:00"};
        s.MotionDetectRecord.RecordTime = "30";
        s.LinkdownCapture.EmailUpload = "9";
        const QByteArray expected = "<RecordConfig>\n"
                                    "<Common\nLocalEnable=\"1\"\nStorageSequence=\"312\"\nRemoteEnable=\"0\"\n"
                                    "MountParam=\"/mnt/&quot;sd&quot;\"\nStoragePolicy=\"FIFO\"\nRecordFileSize=\"20\" />\n"
                                    "<ScheduleRecord\nStream=\"1\"\nFileFormat=\"AVI\"\nMediaType=\"AV\"\nLocalStore=\"1\"\n"
                                    "JpegInterval=\"a&amp;b&lt;c&gt;d\"\nRemoteStore=\"0\"\nFtpUpload=\"0\"\n"
                                    "EmailUpload=\"1\" >\n"
                                    "<EnableTimeList>\n<Workday\nDay=\"1\" >\n<TimeSpan\nStartTime=\"08:00:00\"\n"
                                    "EndTime=\"09:00:00\" />\n</Workday>\n</EnableTimeList>\n</ScheduleRecord>\n"
                                    "<MotionDetectRecord\nStream=\"\"\nFileFormat=\"\"\nMediaType=\"\"\nPreRecordTime=\"\"\n"
                                    "RecordTime=\"30\"\nLocalStore=\"\"\nRemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"\" />\n"
                                    "<MotionDetectCapture\nPreTakeTime=\"\"\nTotalTakeTime=\"\"\nLocalStore=\"\"\n"
                                    "RemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"\" />\n"
                                    "<InputAlarmRecord\nStream=\"\"\nFileFormat=\"\"\nMediaType=\"\"\nPreRecordTime=\"\"\n"
                                    "RecordTime=\"\"\nLocalStore=\"\"\nRemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"\" />\n"
                                    "<InputAlarmCapture\nPreTakeTime=\"\"\nTotalTakeTime=\"\"\nLocalStore=\"\"\n"
                                    "RemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"\" />\n"
                                    "<LinkdownRecord\nStream=\"\"\nFileFormat=\"\"\nMediaType=\"\"\nPreRecordTime=\"\"\n"
                                    "RecordTime=\"\"\nLocalStore=\"\"\nRemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"\" />\n"
                                    "<LinkdownCapture\nPreTakeTime=\"\"\nTotalTakeTime=\"\"\nLocalStore=\"\"\n"
                                    "RemoteStore=\"\"\nFtpUpload=\"\"\nEmailUpload=\"9\" />\n"
                                    "</RecordConfig>";
        QCOMPARE(documentOf(s), expected);
        // the device reads it back as it was written
        store()->reset();
        QCOMPARE(store()->parseResponse(expected.constData(), CMD_GET_RECORD_CONFIG), 0);
        QCOMPARE(store()->RecordConfig.Common.MountParam, std::string("/mnt/\"sd\""));
        QCOMPARE(store()->RecordConfig.ScheduleRecord.JpegInterval, std::string("a&b<c>d"));
        QCOMPARE(documentOf(store()->RecordConfig), expected);
    }

    void scheduleBlocks_data()
    {
        QTest::addColumn<QStringList>("spans");
        QTest::addColumn<QByteArray>("schedule");
        QTest::newRow("days in order, spans in list order")
            << QStringList{"3;08:00:00;12:00:00", "1;00:00:00;06:00:00", "3;14:00:00;18:00:00"}
            << QByteArray("<EnableTimeList>\n<Workday\nDay=\"1\" >\n<TimeSpan\nStartTime=\"00:00:00\"\n"
                          "EndTime=\"06:00:00\" />\n</Workday>\n<Workday\nDay=\"3\" >\n<TimeSpan\n"
                          "StartTime=\"08:00:00\"\nEndTime=\"12:00:00\" />\n<TimeSpan\nStartTime=\"14:00:00\"\n"
                          "EndTime=\"18:00:00\" />\n</Workday>\n</EnableTimeList>");
        QTest::newRow("day 8 and two fields") << QStringList{"8;08:00:00;09:00:00", "2;08:00:00"}
                                              << QByteArray("<EnableTimeList>\n</EnableTimeList>");
        QTest::newRow("empty") << QStringList{} << QByteArray("<EnableTimeList>\n</EnableTimeList>");
        QTest::newRow("further fields ignored, odd ones left out")
            << QStringList{"7;01:00:00;02:00:00;x", "07;03:00:00;04:00:00", ";05:00:00;06:00:00"}
            << QByteArray("<EnableTimeList>\n<Workday\nDay=\"7\" >\n<TimeSpan\nStartTime=\"01:00:00\"\n"
                          "EndTime=\"02:00:00\" />\n</Workday>\n</EnableTimeList>");
    }
    void scheduleBlocks()
    {
        QFETCH(QStringList, spans);
        QFETCH(QByteArray, schedule);
        TRecordConfigSection s;
        s.TimeSpanList = spans;
        const QByteArray doc = documentOf(s);
        QCOMPARE(scheduleOf(doc), schedule);
        QVERIFY(doc.endsWith("\n</RecordConfig>"));
    }

    void deviceBytesSurviveAnUnchangedSave()
    {
        store()->adoptDevice(nullptr);
        store()->reset();
        // a 700 answer whose JpegInterval carries the byte 0xE9
        const QByteArray answer = "<RecordConfig><Common LocalEnable=\"1\" StorageSequence=\"0\" />"
                                  "<ScheduleRecord FileFormat=\"AVI\" MediaType=\"VIDEO\" LocalStore=\"1\" "
                                  "JpegInterval=\"5\xE9\" /></RecordConfig>";
        QCOMPARE(store()->parseResponse(answer.constData(), CMD_GET_RECORD_CONFIG), 0);
        ST_TimeVideo_Widget page(nullptr, nullptr);
        page.onRefreshUI();
        page.onSaveBtnClicked();   // no device: the send fails, the store keeps the values
        QVERIFY(documentOf(store()->RecordConfig).contains("JpegInterval=\"5\xE9\""));
        // typed, it goes out as UTF-8
        page.intervalEdit()->setText(QString::fromUtf8("6\xC3\xA9"));
        page.onSaveBtnClicked();
        QVERIFY(documentOf(store()->RecordConfig).contains("JpegInterval=\"6\xC3\xA9\""));
    }

    // ---- the storage settings page

    void storeSetCombos_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("LocalEnable 0") << QByteArray("LocalEnable") << QByteArray("0") << 0 << QByteArray("0");
        QTest::newRow("LocalEnable 1") << QByteArray("LocalEnable") << QByteArray("1") << 1 << QByteArray("1");
        QTest::newRow("LocalEnable 00") << QByteArray("LocalEnable") << QByteArray("00") << 1 << QByteArray("1");
        QTest::newRow("LocalEnable empty") << QByteArray("LocalEnable") << QByteArray() << 1 << QByteArray("1");
        QTest::newRow("sequence 312") << QByteArray("StorageSequence") << QByteArray("312") << 5 << QByteArray("312");
        QTest::newRow("sequence 321abc") << QByteArray("StorageSequence") << QByteArray("321abc") << 6
                                         << QByteArray("321");
        for (const char *t : {"0", "999", "abc", ""})
            QTest::newRow(("sequence '" + QByteArray(t) + "'").constData())
                << QByteArray("StorageSequence") << QByteArray(t) << 0 << QByteArray("0");
        QTest::newRow("FIFO") << QByteArray("StoragePolicy") << QByteArray("FIFO") << 1 << QByteArray("FIFO");
        QTest::newRow("fifo") << QByteArray("StoragePolicy") << QByteArray("fifo") << 0 << QByteArray("STOP");
        QTest::newRow("FIFO space") << QByteArray("StoragePolicy") << QByteArray("FIFO ") << 0 << QByteArray("STOP");
        QTest::newRow("size 20") << QByteArray("RecordFileSize") << QByteArray("20") << 1 << QByteArray("20");
        QTest::newRow("size 30") << QByteArray("RecordFileSize") << QByteArray("30") << 2 << QByteArray("30");
        QTest::newRow("size 25") << QByteArray("RecordFileSize") << QByteArray("25") << 0 << QByteArray("10");
        QTest::newRow("size empty") << QByteArray("RecordFileSize") << QByteArray() << 0 << QByteArray("10");
    }
    void storeSetCombos()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(QByteArray, stored);
        QFETCH(int, index);
        QFETCH(QByteArray, saved);
        store()->adoptDevice(nullptr);
        store()->reset();
        store()->RecordConfig.Common.RemoteEnable = "0";
        store()->RecordConfig.Common.MountParam = "/mnt/sd";
        *RecordCfgDocument::field(store()->RecordConfig, RecordCfgDocument::Section::Common, attribute.constData()) =
            stored.toStdString();
        ST_StoreSet_Widget page(nullptr, nullptr);
        page.onRefreshUI();
        QComboBox *boxes[] = {page.enableBox(), page.mediaBox(), page.policyBox(), page.fileSizeBox()};
        const QList<QByteArray> names = {"LocalEnable", "StorageSequence", "StoragePolicy", "RecordFileSize"};
        QComboBox *box = boxes[names.indexOf(attribute)];
        QCOMPARE(box->currentIndex(), index);
        // "0" locks the other three
        const bool locked = attribute == "LocalEnable" && stored == "0";
        for (QComboBox *other : {page.mediaBox(), page.policyBox(), page.fileSizeBox()})
            QCOMPARE(other->isEnabled(), !locked);
        page.onSaveBtnClicked();   // no device: the send fails, the store keeps what went out
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failed"));
        const QByteArray doc = documentOf(store()->RecordConfig);
        QCOMPARE(attributeOf(doc, "Common", attribute.constData()).toLatin1(), saved);
        QCOMPARE(attributeOf(doc, "Common", "MountParam"), QString("/mnt/sd"));
    }

    void storeSetDisableKeepsTheChoicesSent()
    {
        store()->adoptDevice(nullptr);
        store()->reset();
        ST_StoreSet_Widget page(nullptr, nullptr);
        // before any refresh: "Disable" shown, the other three usable
        QCOMPARE(page.enableBox()->currentIndex(), 0);
        QVERIFY(page.mediaBox()->isEnabled());
        QCOMPARE(page.saveButton()->size(), QSize(75, 23));
        page.onRefreshUI();
        page.mediaBox()->setCurrentIndex(3);
        page.enableBox()->setCurrentIndex(0);
        QVERIFY(!page.mediaBox()->isEnabled() && !page.policyBox()->isEnabled() && !page.fileSizeBox()->isEnabled());
        page.onSaveBtnClicked();
        QCOMPARE(store()->RecordConfig.Common.LocalEnable, std::string("0"));
        QCOMPARE(store()->RecordConfig.Common.StorageSequence, std::string("213"));
    }

    // ---- the period rule

    void checkTimeConflict_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("accepted");
        const QStringList monday = {"1;08:00:00;09:00:00"};
        QTest::newRow("both ends 00:00:00") << "1" << "00:00:00" << "00:00:00" << QStringList() << false;
        QTest::newRow("within one minute") << "1" << "08:00:10" << "08:00:50" << QStringList() << false;
        QTest::newRow("over midnight") << "1" << "22:00:00" << "02:00:00" << QStringList() << false;
        QTest::newRow("whole day") << "1" << "00:00:00" << "23:59:59" << QStringList() << true;
        QTest::newRow("touching ends") << "1" << "09:00:00" << "10:00:00" << monday << false;
        QTest::newRow("touching start") << "1" << "07:00:00" << "08:00:00" << monday << false;
        QTest::newRow("inside") << "1" << "08:15:00" << "08:45:00" << monday << false;
        QTest::newRow("encloses") << "1" << "07:00:00" << "12:00:00" << monday << false;
        QTest::newRow("other day") << "2" << "08:00:00" << "09:00:00" << monday << true;
        QTest::newRow("everyday against monday") << "7" << "08:30:00" << "08:45:00" << monday << false;
        QTest::newRow("any day against everyday")
            << "5" << "08:59:00" << "10:00:00" << QStringList{"7;08:00:00;09:00:00"} << false;
        QTest::newRow("apart") << "1" << "09:01:00" << "10:00:00" << monday << true;
        QTest::newRow("short entries skipped") << "1" << "08:00:00" << "09:00:00" << QStringList{"1;08:00:00"} << true;
        QTest::newRow("unreadable time") << "1" << "x" << "01:00:00" << QStringList{"1;02:00:00;03:00:00"} << true;
    }
    void checkTimeConflict()
    {
        QFETCH(QString, day);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, listed);
        QFETCH(bool, accepted);
        QCOMPARE(ST_TimeVideo_Widget::checkTimeConflict(day, start, end, listed), accepted);
    }

    void addRefusalsAndTheLimit()
    {
        store()->adoptDevice(nullptr);
        store()->reset();
        ST_TimeVideo_Widget page(nullptr, nullptr);
        page.onRefreshUI();
        // both editors at their start value
        page.onAddTimeBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, ST_TimeVideo_Widget::conflictText());
        QVERIFY(store()->RecordConfig.TimeSpanList.isEmpty());
        page.dayBox()->setCurrentIndex(1);
        page.fromEdit()->setTime(QTime(9, 0));
        page.toEdit()->setTime(QTime(10, 0));
        page.onAddTimeBtnClicked();
        QCOMPARE(store()->RecordConfig.TimeSpanList, QStringList{"1;09:00:00;10:00:00"});
        QCOMPARE(page.periodModel()->rowCount(), 1);
        QCOMPARE(column(page.periodModel(), 1), QStringList{"Monday"});
        // 24 entries: the limit before any comparison (the new period would be valid)
        f.presenter().boxes.clear();
        for (int i = 1; i < ST_TimeVideo_Widget::kMaxPeriods; ++i)
            store()->RecordConfig.TimeSpanList << "9;00:00:00;00:00:00";
        page.fromEdit()->setTime(QTime(0, 0));
        page.toEdit()->setTime(QTime(0, 0));
        page.onAddTimeBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, ST_TimeVideo_Widget::tooManyPeriodsText());
        QCOMPARE(store()->RecordConfig.TimeSpanList.size(), ST_TimeVideo_Widget::kMaxPeriods);
    }

    void deleteRows()
    {
        store()->adoptDevice(nullptr);
        store()->reset();
        store()->RecordConfig.TimeSpanList = QStringList{"0;01:00:00;02:00:00", "1;01:00:00;02:00:00", "2;01:00:00;02:00:00",
                                              "3;01:00:00;02:00:00"};
        ST_TimeVideo_Widget page(nullptr, nullptr);
        page.onRefreshUI();
        page.onDeleteTimeBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, ST_TimeVideo_Widget::noSelectionText());
        QCOMPARE(store()->RecordConfig.TimeSpanList.size(), 4);
        QItemSelectionModel *sel = page.periodTable()->selectionModel();
        sel->select(page.periodModel()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(page.periodModel()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page.onDeleteTimeBtnClicked();
        QCOMPARE(store()->RecordConfig.TimeSpanList, (QStringList{"0;01:00:00;02:00:00", "3;01:00:00;02:00:00"}));
        QCOMPARE(column(page.periodModel(), 0), (QStringList{"0", "3"}));
        page.refreshTimeTable();
        QCOMPARE(column(page.periodModel(), 0), (QStringList{"0", "1"}));
    }

    void scheduleRefreshStates_data()
    {
        QTest::addColumn<QByteArray>("localEnable");
        QTest::addColumn<QByteArray>("localStore");
        QTest::addColumn<QByteArray>("remoteStore");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("streamIndex");
        QTest::addColumn<bool>("dependents");   // stream combo, day combo, Add
        QTest::addColumn<bool>("snapshotRows");  // interval, FTP, e-mail
        QTest::newRow("stores on, main") << QByteArray("1") << QByteArray("1") << QByteArray("0") << QByteArray("1")
                                         << 1 << 0 << true << false;
        QTest::newRow("stores on, snapshot") << QByteArray("1") << QByteArray("0") << QByteArray("1")
                                             << QByteArray("3") << 1 << 2 << true << true;
        // the stream change runs its slot after the lock
        QTest::newRow("stores off, snapshot") << QByteArray("1") << QByteArray("0") << QByteArray("0")
                                              << QByteArray("3") << 0 << 2 << false << true;
        QTest::newRow("stores off, sub") << QByteArray("1") << QByteArray("0") << QByteArray("0") << QByteArray("2")
                                         << 0 << 1 << false << false;
        QTest::newRow("local storage off") << QByteArray("0") << QByteArray("0") << QByteArray("0")
                                           << QByteArray("3") << 0 << 2 << false << false;
        QTest::newRow("nothing read") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << 1 << 0
                                      << true << false;
    }
    void scheduleRefreshStates()
    {
        QFETCH(QByteArray, localEnable);
        QFETCH(QByteArray, localStore);
        QFETCH(QByteArray, remoteStore);
        QFETCH(QByteArray, stream);
        QFETCH(int, enable);
        QFETCH(int, streamIndex);
        QFETCH(bool, dependents);
        QFETCH(bool, snapshotRows);
        store()->adoptDevice(nullptr);
        store()->reset();
        TRecordConfigSection &r = store()->RecordConfig;
        r.Common.LocalEnable = localEnable.toStdString();
        r.ScheduleRecord.LocalStore = localStore.toStdString();
        r.ScheduleRecord.RemoteStore = remoteStore.toStdString();
        r.ScheduleRecord.Stream = stream.toStdString();
        ST_TimeVideo_Widget page(nullptr, nullptr);
        page.onRefreshUI();
        QCOMPARE(page.enableBox()->currentIndex(), enable);
        QCOMPARE(page.streamBox()->currentIndex(), streamIndex);
        QCOMPARE(page.enableBox()->isEnabled(), localEnable != "0");
        for (QWidget *w : std::initializer_list<QWidget *>{page.streamBox(), page.dayBox(), page.addButton(),
                                                           page.periodTable()})
            QCOMPARE(w->isEnabled(), dependents);
        for (QWidget *w : std::initializer_list<QWidget *>{page.intervalEdit(), page.ftpBox(), page.emailBox()})
            QCOMPARE(w->isEnabled(), snapshotRows);
        QVERIFY(page.saveButton()->isEnabled());
        // with nothing read FTP and e-mail show "Enable"
        if (localEnable.isEmpty())
            QCOMPARE(page.ftpBox()->currentIndex() + page.emailBox()->currentIndex(), 2);
    }

    void scheduleSaveValues()
    {
        store()->adoptDevice(nullptr);
        store()->reset();
        TRecordConfigSection &r = store()->RecordConfig;
        r.Common.LocalEnable = "1";
        r.ScheduleRecord.FileFormat = "MP4";
        r.ScheduleRecord.MediaType = "AV";
        r.ScheduleRecord.LocalStore = "0";
        r.ScheduleRecord.RemoteStore = "1";
        r.ScheduleRecord.Stream = "2";
        ST_TimeVideo_Widget page(nullptr, nullptr);
        QCOMPARE(page.setCapability(nullptr), -1);
        QVERIFY(!page.capability());
        TDevCapabilityInfo audio;
        audio.audio_support = 1;
        QCOMPARE(page.setCapability(&audio), 0);
        QCOMPARE(page.setCapability(&audio), 0);
        QVERIFY(page.capability() && page.capability()->audio_support);
        QCOMPARE(page.mediaTypeBox()->count(), 2);
        page.onRefreshUI();
        QCOMPARE(page.mediaTypeBox()->currentText(), QString("Video And Audio"));
        QCOMPARE(page.formatBox()->currentIndex(), -1);
        // a stored "0" beside RemoteStore "1" shows "Enable"
        QCOMPARE(page.enableBox()->currentIndex(), 1);
        QVERIFY(page.intervalEdit()->text().isEmpty());
        page.onSaveBtnClicked();
        const TScheduleRecordValues &v = store()->RecordConfig.ScheduleRecord;
        QCOMPARE(v.FileFormat, std::string("MP4"));
        QCOMPARE(v.MediaType, std::string("AV"));
        QCOMPARE(v.LocalStore, std::string("0"));   // unchanged by the operator
        QCOMPARE(v.Stream, std::string("2"));
        QVERIFY(documentOf(store()->RecordConfig).contains("\nJpegInterval=\"\"\n"));
        // changed choices go out as chosen
        r.ScheduleRecord.LocalStore = "1";
        page.onRefreshUI();
        page.enableBox()->setCurrentIndex(0);
        page.mediaTypeBox()->setCurrentIndex(0);
        page.streamBox()->setCurrentIndex(2);
        page.intervalEdit()->setText("15");
        page.onSaveBtnClicked();
        QCOMPARE(v.LocalStore, std::string("0"));
        QCOMPARE(v.MediaType, std::string("VIDEO"));
        QCOMPARE(v.Stream, std::string("3"));
        QCOMPARE(v.JpegInterval, std::string("15"));
        // back to what the refresh showed, after a Save: a change again, sent as shown
        page.enableBox()->setCurrentIndex(1);
        page.intervalEdit()->setText(QString());
        page.onSaveBtnClicked();
        QCOMPARE(v.LocalStore, std::string("1"));
        QCOMPARE(v.JpegInterval, std::string(""));
    }

    // ---- against devsim

    void storeSetSavesAndReadsBack()
    {
        // the device's own values first
        writeDevice(0, CMD_SET_RECORD_CONFIG,
                    "<RecordConfig><Common LocalEnable=\"1\" StorageSequence=\"132\" StoragePolicy=\"FIFO\" "
                    "RecordFileSize=\"30\" /></RecordConfig>");
        ST_StoreSet_Widget *page = openRead(openStoreSet(m_camera));
        QVERIFY(page);
        QCOMPARE(page->enableBox()->currentIndex(), 1);
        QCOMPARE(page->mediaBox()->currentIndex(), 2);
        QCOMPARE(page->policyBox()->currentIndex(), 1);
        QCOMPARE(page->fileSizeBox()->currentIndex(), 2);
        host->grab("storage_settings_page.png");

        page->mediaBox()->setCurrentIndex(5);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(waitForBox());
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString());
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successful"));
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 1);
        const QByteArray body = lastBody(0, CMD_SET_RECORD_CONFIG);
        QVERIFY(body.contains("\nStorageSequence=\"312\"\n"));
        QVERIFY(body.contains("\nMountParam=\"/mnt/sd\"\n"));   // as the device sent it
        QCOMPARE(attributeOf(f.simStore(0).document(CMD_GET_RECORD_CONFIG), "Common", "StorageSequence"),
                 QString("312"));

        // a fresh read shows it
        page = openRead(openStoreSet(m_camera));
        QVERIFY(page);
        QCOMPARE(page->mediaBox()->currentIndex(), 5);
    }

    void timeVideoEditsTheDeviceSchedule()
    {
        // motion alarms off on the device
        writeDevice(0, 822, "<MotionDetectAlarm Enable=\"0\" />");
        ST_TimeVideo_Widget *page = openRead(openTimeVideo(m_camera));
        QVERIFY(page);
        QCOMPARE(store()->AlarmConfig.MotionDetectAlarm.Enable, std::string("0"));
        QCOMPARE(column(page->periodModel(), 1), (QStringList{"Monday", "Monday", "Thursday", "Everyday"}));
        QCOMPARE(column(page->periodModel(), 2), (QStringList{"00:00:00", "18:00:00", "09:00:00", "12:00:00"}));
        QCOMPARE(page->mediaTypeBox()->count(), 2);   // the camera has audio

        page->dayBox()->setCurrentIndex(1);
        page->fromEdit()->setTime(QTime(9, 0));
        page->toEdit()->setTime(QTime(10, 0));
        // as an operator: the buttons and the table by the mouse
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        QVERIFY(f.presenter().boxes.isEmpty());
        QCOMPARE(page->periodModel()->rowCount(), 5);
        QCOMPARE(page->periodModel()->item(4, 0)->text(), QString("4"));
        QTableView *table = page->periodTable();
        const QRect thursday = table->visualRect(page->periodModel()->index(2, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, thursday.center());
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
        host->grab("scheduled_recording_page.png");
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(waitForBox());
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successful"));
        QCOMPARE(workdays(f.simStore(0).document(CMD_GET_RECORD_CONFIG)),
                 QString("1:00:00:00-08:00:00,18:00:00-23:59:59,09:00:00-10:00:00;7:12:00:00-13:00:00"));

        // read back
        page = openRead(openTimeVideo(m_camera));
        QVERIFY(page);
        QCOMPARE(column(page->periodModel(), 2), (QStringList{"00:00:00", "18:00:00", "09:00:00", "12:00:00"}));
    }

    void motionCheck_data()
    {
        QTest::addColumn<int>("enableIndex");
        QTest::addColumn<QByteArray>("armed");
        QTest::addColumn<bool>("blocks");
        QTest::newRow("enabled, armed") << 1 << QByteArray("1") << true;
        QTest::newRow("disabled, armed") << 0 << QByteArray("1") << false;
        QTest::newRow("enabled, off") << 1 << QByteArray("0") << false;
        QTest::newRow("enabled, 1 and space") << 1 << QByteArray("1 ") << false;
    }
    void motionCheck()
    {
        QFETCH(int, enableIndex);
        QFETCH(QByteArray, armed);
        QFETCH(bool, blocks);
        // devsim's seed: motion armed all Sunday and on day 2 until 12:00, the schedule's
        // everyday span from 12:00
        ST_TimeVideo_Widget *page = openRead(openTimeVideo(m_camera));
        QVERIFY(page);
        store()->AlarmConfig.MotionDetectAlarm.Enable = armed.toStdString();
        page->enableBox()->setCurrentIndex(enableIndex);
        page->dayBox()->setCurrentIndex(0);
        page->fromEdit()->setTime(QTime(9, 0));
        page->toEdit()->setTime(QTime(10, 0));
        page->onAddTimeBtnClicked();
        QCOMPARE(store()->RecordConfig.TimeSpanList.size(), blocks ? 4 : 5);
        if (!blocks)
            store()->RecordConfig.TimeSpanList.removeLast();
        page->onSaveBtnClicked();
        if (blocks) {
            QCOMPARE(f.presenter().boxes.size(), 2);
            QCOMPARE(f.presenter().boxes[0].text, ST_TimeVideo_Widget::motionConflictText());
            QCOMPARE(f.presenter().boxes[1].text, ST_TimeVideo_Widget::motionConflictText());
            QTest::qWait(300);
            QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 0);
            QCOMPARE(store()->RecordConfig.ScheduleRecord.FileFormat, std::string("mp4"));   // nothing written
        } else {
            QVERIFY(f.waitForCommand(0, CMD_SET_RECORD_CONFIG));
            QVERIFY(waitForBox());
        }
    }

    void saveBeforeTheAnswerIsRefused()
    {
        f.simStore(0).setAnswerFault(CMD_GET_RECORD_CONFIG, Fault::Silent, true);
        for (int kind = 0; kind < 2; ++kind) {
            RecordCfgPage *page = kind == 0 ? static_cast<RecordCfgPage *>(openStoreSet(m_camera))
                                            : static_cast<RecordCfgPage *>(openTimeVideo(m_camera));
            QVERIFY(page);
            QVERIFY(f.waitForCommand(0, CMD_GET_ALARM_CONFIG, kind));
            QVERIFY(!page->configRead());
            if (auto *s = qobject_cast<ST_StoreSet_Widget *>(page))
                s->onSaveBtnClicked();
            else
                static_cast<ST_TimeVideo_Widget *>(page)->onSaveBtnClicked();
            QCOMPARE(f.presenter().boxes.size(), 1);
            QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
            QCOMPARE(f.presenter().boxes[0].text, QString("The device configuration has not been read yet"));
        }
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 0);
    }

    void unreadableReadKeepsThePageAndRefusesSave_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableReadKeepsThePageAndRefusesSave()
    {
        QFETCH(int, fault);
        f.simStore(0).setAnswerFault(CMD_GET_RECORD_CONFIG, Fault(fault), false);
        const QStringList before = store()->RecordConfig.TimeSpanList;
        ST_TimeVideo_Widget *page = openTimeVideo(m_camera);
        QVERIFY(page);
        QVERIFY(waitFor([&] { return host->unreadableCount() == 1; }));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QCOMPARE(host->refreshCount(), 0);
        QCOMPARE(page->periodModel()->rowCount(), 0);
        QCOMPARE(store()->RecordConfig.TimeSpanList, before);   // the store takes nothing of it
        f.presenter().boxes.clear();
        page->onSaveBtnClicked();
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("The device configuration has not been read yet"));
        // a good answer lets it save
        page->requestConfig(m_camera);
        QVERIFY(host->waitForRefresh());
        QCOMPARE(page->periodModel()->rowCount(), 4);
        QVERIFY(page->configRead());
    }

    void failedSaves_data()
    {
        QTest::addColumn<int>("fault");   // -1: a page without a device
        QTest::newRow("no device") << -1;
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("unanswered") << int(Fault::Silent);
    }
    void failedSaves()
    {
        QFETCH(int, fault);
        std::unique_ptr<ST_StoreSet_Widget> own;
        ST_StoreSet_Widget *page = nullptr;
        if (fault < 0) {
            store()->adoptDevice(nullptr);
            store()->reset();
            own = std::make_unique<ST_StoreSet_Widget>(nullptr, nullptr);
            page = own.get();
            page->onRefreshUI();
        } else {
            page = openRead(openStoreSet(m_camera));
            QVERIFY(page);
            f.simStore(0).setAnswerFault(CMD_SET_RECORD_CONFIG, Fault(fault), false, -1);
        }
        const bool silent = fault == int(Fault::Silent);
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "500");
        page->fileSizeBox()->setCurrentIndex(1);
        page->onSaveBtnClicked();
        const bool boxed = waitForBox();
        if (silent)
            DVK_SetOption("link/command_timeout_ms", "10000");
        QVERIFY(boxed);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failed"));
        QCOMPARE(page->pendingWriteCount(), 0);
        QCOMPARE(store()->RecordConfig.Common.RecordFileSize, std::string("20"));
        if (fault >= 0)
            QCOMPARE(f.commandCount(0, CMD_SET_RECORD_CONFIG), 1);
    }

    void anotherPagesSaveCarriesTheFirstOnesValues()
    {
        ST_StoreSet_Widget *first = openRead(openStoreSet(m_camera));
        QVERIFY(first);
        // the device refuses this one: the store keeps its values all the same
        f.simStore(0).setAnswerFault(CMD_SET_RECORD_CONFIG, Fault::Status, false, -1);
        first->mediaBox()->setCurrentIndex(4);
        first->onSaveBtnClicked();
        QVERIFY(waitForBox());
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failed"));
        QCOMPARE(attributeOf(f.simStore(0).document(CMD_GET_RECORD_CONFIG), "Common", "StorageSequence"),
                 QString("0"));
        // a second storage page on the same store, motion alarms off
        ST_TimeVideo_Widget second(m_camera, nullptr);
        second.onRefreshUI();
        store()->AlarmConfig.MotionDetectAlarm.Enable = "0";
        second.onSaveBtnClicked();
        QVERIFY(f.waitForCommand(0, CMD_SET_RECORD_CONFIG, 1));
        QVERIFY(lastBody(0, CMD_SET_RECORD_CONFIG).contains("\nStorageSequence=\"231\"\n"));
        second.dropPendingWrites();   // its answer goes to the host's page
    }

    void anotherDevicesValuesNeverShow()
    {
        writeDevice(1, CMD_SET_RECORD_CONFIG,
                    "<RecordConfig><Common LocalEnable=\"1\" StorageSequence=\"213\" /></RecordConfig>");
        ST_StoreSet_Widget *page = openRead(openStoreSet(m_camera));
        QVERIFY(page);
        QCOMPARE(page->mediaBox()->currentIndex(), 0);
        // the other camera's answers are not this page's
        const QByteArray other = f.simStore(1).document(CMD_GET_RECORD_CONFIG);
        host->deliver(m_other, CMD_GET_RECORD_CONFIG, 0, other);
        QCOMPARE(host->refreshCount(), 1);
        QCOMPARE(store()->RecordConfig.Common.StorageSequence, std::string("0"));

        // a page for the other camera starts from an empty store and shows only its own
        page = openStoreSet(m_other);
        QVERIFY(page);
        QVERIFY(store()->RecordConfig.Common.StorageSequence.empty());
        QVERIFY(host->waitForRefresh());
        QCOMPARE(page->mediaBox()->currentIndex(), 3);
    }
};

QTEST_MAIN(TestStoragePages)
#include "tst_remotecfg_storage_pages.moc"
