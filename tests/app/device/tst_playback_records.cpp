// Recording answers turned into time-line segments: the minute-map and slice builders,
// the LAN answers by login handle (capability texts, channel keys, file lists), the
// cloud records, and the record-file answer parser.

#include "archive_record.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "global.h"
#include "player_device.h"
#include "record_file_query.h"
#include "record_segments.h"

#include <QDate>
#include <QDateTime>
#include <QtTest>

#include <cstring>

namespace {

const QString kDay = QStringLiteral("20261215");

qint64 at(const QString &day, const char *hms)
{
    return QDateTime(QDate::fromString(day, "yyyyMMdd"), QTime::fromString(hms, "hhmmss")).toMSecsSinceEpoch();
}

QByteArray minuteMap(QList<QPair<int, char>> runs, int size = 1440)
{
    // runs: (first minute, letter) until the next run; the rest is 'C'
    QByteArray map(size, 'C');
    for (int i = 0; i < runs.size(); ++i) {
        const int end = i + 1 < runs.size() ? runs[i + 1].first : size;
        for (int m = runs[i].first; m < end && m < size; ++m)
            map[m] = runs[i].second;
    }
    return map;
}

struct Seg {
    qint64 start;
    qint64 length;
    QString type;
    quint32 color;
};

QList<Seg> segments(const PlayerDevicePtr &p, const char *day)
{
    QList<Seg> out;
    for (const ArchiveRecordPtr &r : p->getRecords(day)) {
        out << Seg{r->m_startTime, r->m_duration, QString::fromStdString(r->m_recordType), r->m_color};
        // the minute-map and slice forms always fill the drawn range
        if (!r->m_recordType.empty() && (r->rangeStart() != r->m_startTime || r->rangeEnd() != r->m_startTime + r->m_duration))
            out << Seg{-1, -1, "bad range", 0};
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestPlaybackRecords : public QObject {
    Q_OBJECT

    DevkoraTask m_task;
    PlayerDevicePtr m_cam;     // plain LAN camera, registered by login handle 7001
    PlayerDevicePtr m_nvr;     // LAN recorder 7002 with channel players
    PlayerDevicePtr m_lenses;  // two-lens camera 7003
    PlayerDevicePtr m_cloud;   // cloud camera

    PlayerDevicePtr add(const QString &id, int kind, quint64 feature, qint64 handle)
    {
        auto p = PlayerDevice::create();
        p->m_dev_id = id;
        p->m_kind = kind;
        p->m_feature = feature;
        p->m_day = kDay;
        Global::instance()->addRecordWndDevice(p, false);
        if (handle)
            DevkoraImpl::instance()->registerLogin(handle, p);
        return p;
    }
    PlayerDevicePtr addChannel(const PlayerDevicePtr &parent, int index)
    {
        auto c = PlayerDevice::create();
        c->m_dev_id = makeChannelKey(parent->m_dev_id, index);
        c->m_kind = parent->m_kind;
        c->m_feature = parent->m_feature;
        c->m_channel_index = index;
        c->m_day = kDay;
        parent->addChannelDevice(c);
        Global::instance()->addRecordWndDevice(c, false);
        return c;
    }

private slots:
    void initTestCase()
    {
        m_cam = add("CAM1", 0, 0, 7001);
        m_nvr = add("NVR1", 1, 0, 7002);
        m_lenses = add("DUO1", 0, 1, 7003);
        m_cloud = add("CLOUD1", 2, 0, 0);
        for (int i = 0; i < 4; ++i)
            addChannel(m_nvr, i);
        addChannel(m_lenses, 0);
        addChannel(m_lenses, 1);
    }
    void cleanupTestCase()
    {
        for (const auto &p : {m_nvr, m_lenses})
            for (const auto &c : p->getChannelDevices())
                c.second->m_parent.reset();   // no parent-child cycle left behind
        for (const auto &p : {m_cam, m_nvr, m_lenses, m_cloud})
            Global::instance()->removeRecordWndDevice(p);
    }
    void init()
    {
        std::memset(m_cam->m_type_filter, 1, sizeof m_cam->m_type_filter);
        m_cam->clearRecords(kDay.toUtf8().constData());
    }

    // The builders over the cases that decide a time line: runs, filters, midnight, too short.
    void minuteMapBuilder_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QList<int>>("filtersOff");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("expected");   // "hhmmss length type color"
        QTest::newRow("one hour at 01:00") << minuteMap({{60, 'A'}, {120, 'C'}}) << QList<int>{} << 0
                                           << QStringList{"010000 3600000 A 0000ff"};
        QTest::newRow("60 A from midnight") << minuteMap({{0, 'A'}, {60, 'C'}}) << QList<int>{} << 0
                                            << QStringList{"000000 3600000 A 0000ff"};
        QTest::newRow("AAB") << minuteMap({{0, 'A'}, {2, 'B'}, {3, 'C'}}) << QList<int>{} << 0
                             << QStringList{"000000 120000 A 0000ff", "000200 60000 B 00ff00"};
        QTest::newRow("adjacent A and B") << minuteMap({{0, 'A'}, {10, 'B'}, {20, 'C'}}) << QList<int>{} << 0
                                          << QStringList{"000000 600000 A 0000ff", "001000 600000 B 00ff00"};
        QTest::newRow("motion filter off") << minuteMap({{0, 'A'}, {10, 'B'}, {20, 'C'}}) << QList<int>{1} << 0
                                           << QStringList{"000000 600000 A 0000ff"};
        QTest::newRow("run to midnight") << minuteMap({{1380, 'A'}}) << QList<int>{} << 0
                                         << QStringList{"230000 3600000 A 0000ff"};
        QTest::newRow("no recording") << minuteMap({}) << QList<int>{} << 0 << QStringList{};
        QTest::newRow("extra characters ignored") << minuteMap({{0, 'D'}, {1440, 'A'}}, 1500) << QList<int>{} << 0
                                                  << QStringList{"000000 86400000 D ff0000"};
        QTest::newRow("unknown letter is ordinary") << minuteMap({{0, 'Z'}, {1, 'C'}}) << QList<int>{} << 0
                                                    << QStringList{"000000 60000 Z 0000ff"};
        QTest::newRow("one minute short") << minuteMap({{0, 'A'}}, 1439) << QList<int>{} << -2 << QStringList{"kept"};
    }
    void minuteMapBuilder()
    {
        QFETCH(QByteArray, map);
        QFETCH(QList<int>, filtersOff);
        QFETCH(int, result);
        QFETCH(QStringList, expected);
        for (int f : filtersOff)
            m_cam->m_type_filter[f] = 0;
        auto kept = std::make_shared<ArchiveRecord>();
        kept->m_startTime = at(kDay, "120000");
        m_cam->addRecord(kept, kDay.toUtf8().constData());
        QCOMPARE(m_task.buildSegmentsFromMinuteMap("CAM1", kDay, map), result);
        QStringList got;
        for (const ArchiveRecordPtr &r : m_cam->getRecords(kDay.toUtf8().constData())) {
            if (r == kept) {
                got << "kept";
                continue;
            }
            QCOMPARE(r->rangeStart(), r->m_startTime);
            QCOMPARE(r->rangeEnd(), r->m_startTime + r->m_duration);
            QCOMPARE(r->m_deviceId, std::string("CAM1"));
            got << QString("%1 %2 %3 %4")
                       .arg(QDateTime::fromMSecsSinceEpoch(r->m_startTime).toString("hhmmss"))
                       .arg(r->m_duration)
                       .arg(QString::fromStdString(r->m_recordType))
                       .arg(r->m_color, 6, 16, QChar('0'));
        }
        QCOMPARE(got, expected);
    }

    void sliceBuilder_data()
    {
        QTest::addColumn<QString>("slices");
        QTest::addColumn<QList<int>>("filtersOff");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to midnight") << "230000-240000-D" << QList<int>{} << QStringList{"230000 3600000 D ff0000"};
        QTest::newRow("empty and two-part entries") << "010000-013000-A,,020000-0300" << QList<int>{}
                                                    << QStringList{"010000 1800000 A 0000ff"};
        QTest::newRow("no recording and filter off") << "010000-020000-C,030000-040000-B,050000-050100-H"
                                                     << QList<int>{1} << QStringList{"050000 60000 H 008080"};
        QTest::newRow("end before start") << "090000-080000-A,100000-100001-E" << QList<int>{}
                                          << QStringList{"100000 1000 E ffff00"};
        QTest::newRow("not times") << "ab-cd-A,250000-260000-A" << QList<int>{} << QStringList{};
    }
    void sliceBuilder()
    {
        QFETCH(QString, slices);
        QFETCH(QList<int>, filtersOff);
        QFETCH(QStringList, expected);
        for (int f : filtersOff)
            m_cam->m_type_filter[f] = 0;
        QCOMPARE(m_task.buildSegmentsFromSlices("CAM1", kDay, slices), 0);
        QStringList got;
        for (const Seg &s : segments(m_cam, kDay.toUtf8().constData()))
            got << QString("%1 %2 %3 %4")
                       .arg(QDateTime::fromMSecsSinceEpoch(s.start).toString("hhmmss"))
                       .arg(s.length)
                       .arg(s.type)
                       .arg(s.color, 6, 16, QChar('0'));
        QCOMPARE(got, expected);
    }

    // A late answer for another day fills that day and leaves the shown day alone; the
    // cloud forms name no day and fill the current one.
    void answerDayDecidesTheList()
    {
        const QString yesterday = "20261214";
        QCOMPARE(m_task.buildSegmentsFromMinuteMap("CAM1", kDay, minuteMap({{0, 'A'}, {60, 'C'}})), 0);
        QCOMPARE(m_task.buildSegmentsFromSlices("CAM1", yesterday, "100000-110000-B"), 0);
        QCOMPARE(m_task.buildSegmentsFromMinuteMap("CAM1", yesterday, minuteMap({{120, 'D'}, {180, 'C'}})), 0);
        const QList<Seg> today = segments(m_cam, nullptr);
        QCOMPARE(today.size(), 1);
        QCOMPARE(today[0].start, at(kDay, "000000"));
        const QList<Seg> before = segments(m_cam, yesterday.toUtf8().constData());
        QCOMPARE(before.size(), 1);
        QCOMPARE(before[0].start, at(yesterday, "020000"));
        m_cam->clearRecords(yesterday.toUtf8().constData());

        m_cloud->m_day = yesterday;
        QByteArray record(36, '\0');
        std::memcpy(record.data(), "CLOUD1", 6);
        record += minuteMap({{30, 'B'}, {31, 'C'}}) + '\0';
        QCOMPARE(m_task.parseCloudMinuteMap(record.constData(), record.size()), 0);
        QCOMPARE(segments(m_cloud, yesterday.toUtf8().constData()).size(), 1);
        QCOMPARE(segments(m_cloud, yesterday.toUtf8().constData())[0].start, at(yesterday, "003000"));
        QCOMPARE(m_task.parseCloudSlices("CLOUD1", "080000-081000-A"), 0);
        QCOMPARE(segments(m_cloud, nullptr).size(), 1);
        QCOMPARE(segments(m_cloud, nullptr)[0].length, qint64(600000));
        QCOMPARE(m_task.parseCloudMinuteMap(record.constData(), 30), -1);          // cut before the map
        QCOMPARE(m_task.parseCloudMinuteMap(record.constData(), 36 + 1000), -2);   // map cut short
        QCOMPARE(m_task.parseCloudSlices("NOBODY", "080000-081000-A"), -1);
    }

    // LAN answers by login handle: capability texts, the channel of recorders and lenses,
    // file lists, and what refuses an answer.
    void lanAnswers()
    {
        QCOMPARE(m_task.parseCapabilityAnswer(7001, "<RESPONSE_PARAM SystemConfigString=\"a,b\" />", false), 0);
        QCOMPARE(m_cam->m_capability_text, QString("a,b"));
        QCOMPARE(m_task.parseCapabilityAnswer(7001, "<RESPONSE_PARAM CapabilityV2List=\"v2\" />", true), 0);
        QCOMPARE(m_cam->capabilityV2Text, QString("v2"));
        QCOMPARE(m_cam->m_capability_text, QString("a,b"));
        QCOMPARE(m_task.parseCapabilityAnswer(7001, "<OTHER SystemConfigString=\"x\" />", false), -1);
        QCOMPARE(m_cam->m_capability_text, QString("a,b"));
        QCOMPARE(m_task.parseCapabilityAnswer(7001, nullptr, false), -1);
        QCOMPARE(m_task.parseCapabilityAnswer(99, "<RESPONSE_PARAM />", false), -1);

        const QByteArray map = minuteMap({{0, 'A'}, {60, 'C'}});
        const QByteArray nvr = "<RESPONSE_PARAM ChannelId=\"3\" Time=\"" + kDay.toLatin1() + "\" Stream=\"" + map + "\" />";
        QCOMPARE(m_task.parseRecordMinuteMap(7002, nvr.constData()), 0);
        QCOMPARE(segments(m_nvr->getChannelDevice(2), nullptr).size(), 1);
        QCOMPARE(segments(m_nvr->getChannelDevice(0), nullptr).size(), 0);
        const QByteArray duo = "<RESPONSE_PARAM ChannelId=\"1\" Time=\"" + kDay.toLatin1() +
                               "\" TimeSliceInfo=\"010000-020000-A\" />";
        QCOMPARE(m_task.parseRecordSlices(7003, duo.constData()), 0);
        QCOMPARE(segments(m_lenses->getChannelDevice(1), nullptr).size(), 1);
        QCOMPARE(segments(m_lenses->getChannelDevice(0), nullptr).size(), 0);
        // a recorder channel the registry does not know
        const QByteArray far = "<RESPONSE_PARAM ChannelId=\"9\" Time=\"" + kDay.toLatin1() + "\" Stream=\"" + map + "\" />";
        QCOMPARE(m_task.parseRecordMinuteMap(7002, far.constData()), -1);
        QCOMPARE(m_task.parseRecordMinuteMap(7001, "<REQUEST_PARAM Stream=\"\" />"), -1);
        QCOMPARE(m_task.parseRecordSlices(7001, "not xml"), -1);

        const char *files = "<RESPONSE_PARAM FileCount=\"3\">"
                            "<File FilePath=\"/mnt/sd/record/20261215/083015.mp4\" FileDuration=\"60\" />"
                            "<File FilePath=\"noslash.mp4\" FileDuration=\"60\" />"
                            "<File FilePath=\"/x/07.mp4\" />"
                            "</RESPONSE_PARAM>";
        QCOMPARE(m_task.parseRecordFileList(7001, files), 0);
        const QList<ArchiveRecordPtr> list = m_cam->getRecords(nullptr);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->m_startTime, at(kDay, "070000"));   // non-numeric pairs count as 0
        QCOMPARE(list[0]->m_duration, qint64(1800000));
        QCOMPARE(list[1]->m_startTime, at(kDay, "083015"));
        QCOMPARE(list[1]->m_duration, qint64(60000));
        QCOMPARE(list[1]->m_filePath, std::string("/mnt/sd/record/20261215/083015.mp4"));
        QCOMPARE(list[1]->rangeEnd(), qint64(0));   // drawn in the default colour
        QCOMPARE(m_task.parseRecordFileList(7001, files), 0);
        QCOMPARE(m_cam->getRecords(nullptr).size(), 4);   // pages add up
        QCOMPARE(m_task.parseRecordFileList(7001, "<RESPONSE_PARAM FileCount=\"0\"></RESPONSE_PARAM>"), -2);
        QCOMPARE(m_task.parseRecordFileList(7001, "<Wrong />"), -1);
        QCOMPARE(m_task.parseRecordFileList(99, files), -1);
    }

    // The worker's router hands the answers to the parsers and forwards their results.
    void routedThroughTheWorker()
    {
        struct Rx : QObject {
            QList<qint64> results;
            void customEvent(QEvent *e) override { results << static_cast<QDevkoraEvent *>(e)->word1; }
        } rx;
        m_task.setReceiver(&rx);
        const QByteArray day = "<RESPONSE_PARAM ChannelId=\"0\" Time=\"" + kDay.toLatin1() + "\" Stream=\"" +
                               minuteMap({{600, 'B'}, {660, 'C'}}) + "\" />";
        m_task.postLanResponse(7001, 3001, day.constData());
        m_task.postLanResponse(7001, 3017, "<RESPONSE_PARAM Time=\"20261215\" TimeSliceInfo=\"\" />");
        m_task.postLanResponse(7001, 1020, "<RESPONSE_PARAM SystemConfigString=\"routed\" />");
        m_task.postLanResponse(7001, 3001, "<RESPONSE_PARAM Stream=\"AAA\" />");
        QByteArray slice(296, '\0');
        std::memcpy(slice.data(), "CLOUD1", 6);
        slice += "120000-121000-D";
        slice += '\0';
        m_task.postCloudMessage(8249, slice.constData(), unsigned(slice.size()));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        m_task.setReceiver(nullptr);
        QCOMPARE(rx.results, (QList<qint64>{0, 0, 0, -2, 0}));
        QCOMPARE(m_cam->m_capability_text, QString("routed"));
        QCOMPARE(segments(m_cloud, nullptr).size(), 1);
        QCOMPARE(segments(m_cloud, nullptr)[0].color, quint32(0xFF0000));
    }

    void recordFileQuery()
    {
        RecordFileQuery q;
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        const QString expected = "<REQUEST_PARAM\nRecordMode=\"ALL\"\nStartTime=\"" + today + " 00:00:00\"\nEndTime=\"" +
                                 today + " 23:59:59\"\nMediaType=\"AUDIOVIDEO\"\nStreamIndex=\"0\"\nMinSize=\"-1\"\n"
                                 "MaxSize=\"-1\"\nPage=\"0\"\n/>";
        QCOMPARE(QString::fromStdString(q.requestText()), expected);
        QCOMPARE(q.send(PlayerDevicePtr()), -1);
        QCOMPARE(q.parseResponse("<RESPONSE_PARAM FileCount=\"2\"><File FilePath=\"/a/010000.mp4\" FileLength=\"9\" "
                                 "FileDuration=\"60\"/><File FilePath=\"/a/020000.mp4\"/></RESPONSE_PARAM>"),
                 0);
        QCOMPARE(int(q.m_files.size()), 2);
        QCOMPARE(q.m_files[0].durationMs, 60000);
        QCOMPARE(q.m_files[0].fileLength, std::string("9"));
        QCOMPARE(q.m_files[1].durationMs, 1800000);
        QCOMPARE(q.m_files[1].fileCount, std::string("2"));
        QCOMPARE(q.parseResponse("<OTHER><File/></OTHER>"), -1);
        QCOMPARE(int(q.m_files.size()), 2);
        QCOMPARE(q.parseResponse("<RESPONSE_PARAM />"), -2);
        QCOMPARE(int(q.m_files.size()), 2);
        QCOMPARE(q.parseResponse("<RESPONSE_PARAM><File FileDuration=\"99999999999\"/></RESPONSE_PARAM>"), 0);
        QCOMPARE(int(q.m_files.size()), 3);
        QCOMPARE(q.m_files[2].durationMs, 0);   // a duration that does not fit is not trusted

        ArchiveRecord r;
        QCOMPARE(r.m_color, 0x0000FFu);
        r.m_startTime = 1000;
        r.m_duration = 10;
        QVERIFY(r.contains(1000) && r.contains(1009) && !r.contains(1010) && !r.contains(999));
    }

    // The one letter table: filter index and colour of every letter, others ordinary.
    void recordTypeTable()
    {
        const QList<QPair<char, QPair<int, quint32>>> rows = {
            {'A', {0, 0x0000FF}}, {'B', {1, 0x00FF00}}, {'C', {-1, 0}},        {'D', {2, 0xFF0000}},
            {'E', {6, 0xFFFF00}}, {'F', {6, 0xFFFF00}}, {'G', {6, 0xFFFF00}}, {'H', {8, 0x008080}},
            {'I', {7, 0x800000}}, {'J', {5, 0xFF00FF}}, {'K', {9, 0x808000}}, {'M', {10, 0xF08080}},
            {'N', {11, 0xC0FF00}}, {'O', {12, 0xFF007E}}, {'L', {0, 0x0000FF}}, {'Z', {0, 0x0000FF}},
        };
        for (const auto &row : rows) {
            const RecordTypeInfo info = RecordTypes::lookup(row.first);
            QCOMPARE(info.filter, row.second.first);
            if (info.filter >= 0)
                QCOMPARE(info.color, row.second.second);
        }
        for (int f : {3, 4})   // out of bounds and area: no letter selects them
            for (const RecordTypeInfo &info : RecordTypes::table())
                QVERIFY(info.filter != f);
        QCOMPARE(RecordTypes::filterColor(1), 0x00FF00u);
        uint32_t color = 1;
        QVERIFY(!recordTypeColor(*m_cam, QString(), &color));
        QCOMPARE(color, 0x0000FFu);
        m_cam->m_type_filter[8] = 0;
        QVERIFY(!recordTypeColor(*m_cam, "H", &color));
        QVERIFY(recordTypeColor(*m_cam, "D", &color));
        QCOMPARE(color, 0xFF0000u);
    }

    // PC recording files: the day index character of the start minute picks digit and colour.
    void pcFileSegments()
    {
        const QDateTime start(QDate(2026, 12, 15), QTime(10, 30, 0));
        const QList<QPair<char, QPair<QString, quint32>>> rows = {
            {'A', {"0", 0x0000FF}}, {'B', {"1", 0x00FF00}}, {'C', {"3", 0x0000FF}},
            {'I', {"4", 0x0000FF}}, {'D', {"0", 0x0000FF}}, {'\0', {"0", 0x0000FF}},
        };
        for (const auto &row : rows) {
            const ArchiveRecordPtr seg = RecordSegments::pcFileSegment(*m_cam, "/r/103000-av-0.mp4", start, 90, row.first);
            QCOMPARE(QString::fromStdString(seg->m_recordType), row.second.first);
            QCOMPARE(seg->m_color, row.second.second);
            QCOMPARE(seg->m_startTime, start.toMSecsSinceEpoch());
            QCOMPARE(seg->m_duration, qint64(90000));
            QCOMPARE(seg->rangeEnd(), seg->m_startTime + 90000);
            QCOMPARE(seg->m_deviceId, std::string("CAM1"));
        }
    }

    // A month answer becomes the calendar mask of that month on the answering player only.
    void monthAnswer()
    {
        const QByteArray cam = "<RESPONSE_PARAM Time=\"202612\" ChannelId=\"1\" RecordData=\"0110\" />";
        QCOMPARE(m_task.parseRecordMonth(7001, cam.constData()), 0);
        QCOMPARE(m_cam->getRecordDayMask("202612"), QString("0110"));
        const QByteArray nvr = "<RESPONSE_PARAM Time=\"202612\" ChannelId=\"2\" RecordData=\"1\" />";
        QCOMPARE(m_task.parseRecordMonth(7002, nvr.constData()), 0);
        QCOMPARE(m_nvr->getChannelDevice(1)->getRecordDayMask("202612"), QString("1"));
        QVERIFY(m_nvr->getChannelDevice(0)->getRecordDayMask("202612").isEmpty());
        // not a month, a mask longer than the month, another root
        QCOMPARE(m_task.parseRecordMonth(7001, "<RESPONSE_PARAM Time=\"202613\" RecordData=\"1\" />"), -1);
        const QByteArray longMask = "<RESPONSE_PARAM Time=\"202602\" RecordData=\"" + QByteArray(29, '1') + "\" />";
        QCOMPARE(m_task.parseRecordMonth(7001, longMask.constData()), -1);
        QCOMPARE(m_task.parseRecordMonth(7001, "<OTHER Time=\"202612\" RecordData=\"1\" />"), -1);
        QCOMPARE(m_cam->getRecordDayMask("202612"), QString("0110"));
    }

    // Segments stay sorted by start; a new segment goes before equal starts.
    void dayListOrder()
    {
        auto seg = [](qint64 start) {
            auto r = std::make_shared<ArchiveRecord>();
            r->m_startTime = start;
            return r;
        };
        const auto a = seg(30), b = seg(10), c = seg(30), d = seg(20);
        for (const auto &r : {a, b, c, d})
            m_cam->addRecord(r, "x");
        QCOMPARE(m_cam->getRecords("x"), (QList<ArchiveRecordPtr>{b, d, c, a}));
        m_cam->clearRecords("x");
        QVERIFY(m_cam->getRecords("x").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlaybackRecords)
#include "tst_playback_records.moc"
