// The recording-card reader against cards written by devsim_card: storage status, month
// and day queries, and delivery with seeks, pauses, two handles and damaged data.

#include "card_fixture.h"
#include "card_format.h"
#include "card_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace cardtest;

namespace {

// The card of most tests: two lenses over two months, one H.265 segment across midnight.
const char *const kS1 = "2026-10-05T10:00:00";
const char *const kS2 = "2026-10-05T12:00:00";
const char *const kS3 = "2026-10-20T08:00:00";
const char *const kS4 = "2026-11-20T23:59:57";

const QStringList kSegments = {
    QString(kS1) + ",4,0x2,0x8", QString(kS2) + ",3,0x10,0x80", QString(kS3) + ",2,0x80,0x0",
    QString(kS4) + ",6,0x40,0x4,H265"};
const QStringList kSmall = {"--size", "192x108", "--fps", "10"};

// Read handles made while it lives read in chunks of this size: small ones put chunk
// boundaries inside block headers and payloads, and make blocks span several chunks.
struct ReadChunk {
    explicit ReadChunk(int bytes) { quillon::setReadChunkBytes(size_t(std::max(bytes, 0))); }
    ~ReadChunk() { quillon::setReadChunkBytes(0); }
};
constexpr int kTinyChunk = 777;   // below every frame, not a multiple of 8 or of a header

bool sameFrame(const Got &g, const Listed &l)
{
    return g.second == l.second && g.lens == l.lens && g.type == l.type && g.key() == l.key
           && g.size == l.size && g.crc == l.crc && g.stamp == l.stamp && g.number == l.number;
}

QString describe(const Got &g)
{
    return QString("second %1 lens %2 type %3 size %4").arg(g.second).arg(g.lens).arg(g.type).arg(g.size);
}

} // namespace

class TestQuillon : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_card;
    std::vector<Listed> m_list;

    // Listed frames with a second in [from, to].
    std::vector<Listed> listed(qint64 from, qint64 to) const
    {
        std::vector<Listed> out;
        for (const Listed &l : m_list)
            if (l.second >= from && l.second <= to)
                out.push_back(l);
        return out;
    }

    // What a seek to t should deliver of the listed frames (from start): from the last key
    // frame at or before t of each lens, the earlier of the two; video of a lens only from
    // its own key frame on.
    static std::vector<Listed> fromSeek(const std::vector<Listed> &all, qint64 t)
    {
        size_t seg = 0;
        while (seg < all.size() && all[seg].second < t && all[seg].file == all.front().file)
            ++seg;
        const QString file = seg < all.size() ? all[seg].file : QString();
        long key[2] = {-1, -1};
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].file == file && all[i].key && all[i].second <= t)
                key[all[i].lens] = long(i);
        long from = -1;
        for (long k : key)
            if (k >= 0 && (from < 0 || k < from))
                from = k;
        if (from < 0)   // t before the segment's first key frame: the segment from its start
            for (size_t i = 0; i < all.size() && from < 0; ++i)
                if (all[i].file == file)
                    from = long(i);
        std::vector<Listed> out;
        for (size_t i = size_t(std::max(0L, from)); i < all.size(); ++i) {
            const Listed &l = all[i];
            if (l.type != 3 && l.file == file && long(i) < key[l.lens])
                continue;
            out.push_back(l);
        }
        return out;
    }

    static void compareFrames(Collector &c, const std::vector<Listed> &expected)
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        QCOMPARE(c.frames.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(sameFrame(c.frames[i], expected[i]),
                     qPrintable(QString("frame %1: got %2").arg(i).arg(describe(c.frames[i]))));
    }

    QString smallCard(const QString &name, const QStringList &extra)
    {
        const QString card = m_dir.filePath(name);
        QString error;
        if (!makeCard(card, {QString(kS1) + ",3,0x2,0x8"}, QStringList{"--size", "64x64", "--fps", "5"} + extra,
                      false, &error))
            qWarning("%s", qPrintable(error));
        return card;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_card = m_dir.filePath("card");
        QString error;
        QVERIFY2(makeCard(m_card, kSegments, kSmall, false, &error), qPrintable(error));
        m_list = readList(m_card + ".frames.tsv");
        QVERIFY(m_list.size() > 100);
    }

    void cleanup()
    {
        QL_CloseStorage();
    }

    // The block checksum, by each way the processor has, against a bit-by-bit CRC-32C over
    // the lengths where the fast paths change (8-byte words, each size of three-lane stripe,
    // the folded run from 256 bytes in 128-byte steps, and the steps between), in one call
    // and in two.
    void checksum()
    {
        QCOMPARE(quillon::crc32c("123456789", 9), 0xE3069283u);
        auto reference = [](const uint8_t *p, size_t n) {
            uint32_t c = 0xFFFFFFFF;
            while (n--) {
                c ^= *p++;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            }
            return ~c;
        };
        std::vector<uint8_t> data(2 * 3 * 8192 + 3 * 2048 + 3 * 256 + 200);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 2654435761u >> 13);
        const uint8_t *p = data.data() + 1;   // not word-aligned
        int paths = 0;
        for (const auto path : {quillon::CrcPath::Table, quillon::CrcPath::Crc32, quillon::CrcPath::Folded}) {
            if (!quillon::crcPathAvailable(path))
                continue;
            ++paths;
            auto crc = [path](const uint8_t *at, size_t n, uint32_t c = 0) { return quillon::crc32cBy(path, at, n, c); };
            QCOMPARE(crc(reinterpret_cast<const uint8_t *>("123456789"), 9), 0xE3069283u);
            for (size_t n : {0, 1, 7, 8, 9, 255, 256, 257, 271, 383, 384, 400, 767, 768, 769, 775, 1536 + 17,
                             6143, 6144, 6145, 6144 + 768 + 9, 24575, 24576, 24577, 24576 + 6144 + 768 + 13,
                             2 * 24576 + 6144 + 768 + 199}) {
                const uint32_t want = reference(p, n);
                QVERIFY2(crc(p, n) == want, qPrintable(QString("path %1, %2 bytes").arg(int(path)).arg(n)));
                const size_t third = n / 3;
                QCOMPARE(crc(p + third, n - third, crc(p, third)), want);
            }
        }
        QVERIFY(paths >= 1);
    }

    void storageStatus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("good card") << "good" << 1;
        QTest::newRow("folder without *.ZEL") << "empty" << 2;
        QTest::newRow("*.ZEL is a folder") << "zel folder" << 2;
        QTest::newRow("index removed") << "no-index" << 2;
        QTest::newRow("missing root") << "missing" << 2;
        QTest::newRow("being formatted") << "marker" << 3;
        QTest::newRow("corrupt index") << "corrupt-index" << 4;
        QTest::newRow("unknown version") << "version" << 4;
        QTest::newRow("index cut short") << "cut index" << 4;
        QTest::newRow("only a lower-case *.zel") << "lower zel" << 4;
    }

    void storageStatus()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QString root = m_dir.filePath("status-" + QString(kind).replace(' ', '_'));
        if (kind == "good") {
            root = m_card;
        } else if (kind == "empty") {
            QDir().mkpath(root + "/DATA");
        } else if (kind == "zel folder") {
            QDir().mkpath(root + "/INDEX.ZEL");
        } else if (kind == "lower zel") {
            QDir().mkpath(root);
            QFile f(root + "/camera.zel");
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        } else if (kind == "version" || kind == "cut index") {
            smallCard(root.mid(m_dir.path().size() + 1), {});
            quillon::RootIndex index;
            index.version = kind == "version" ? 2 : quillon::kVersion;
            index.days.push_back({20261005, 1, 0x80002});
            std::vector<uint8_t> bytes = quillon::encodeRoot(index);
            if (kind == "cut index")
                bytes.resize(bytes.size() - 3);
            QFile f(root + "/" + quillon::kIndexName);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        } else if (kind != "missing") {
            smallCard(root.mid(m_dir.path().size() + 1), {"--damage", kind});
        }
        QCOMPARE(openStorage(root), status);
        QCOMPARE(QL_IsDualChannel(), status == 1 ? 1 : 0);
        quint32 mask = 0xFFFFFFFF;
        QL_QueryMonthDays(2026, 10, &mask);
        QCOMPARE(mask, status == 1 ? (1u << 4) | (1u << 19) : 0u);
    }

    // A new load without a close (the tool does this after status 3), a close, and the
    // root buffer's limit.
    void initReplacesStorage()
    {
        QCOMPARE(openStorage(smallCard("formatting", {"--damage", "marker"})), 3);
        QCOMPARE(openStorage(m_card), 1);
        QCOMPARE(QL_IsDualChannel(), 1);
        QL_CloseStorage();
        int status = -1;
        QL_GetStorageStatus(&status, nullptr, nullptr, nullptr);
        QCOMPARE(status, 0);
        QVERIFY(!QL_CreateDataPopper(0, 100, -1, callback));

        // 260 bytes without an end are refused, never read past
        std::vector<char> full(QL_MAX_PATH, 'a');
        full[0] = '/';
        QL_InitStorage(full.data(), 0);
        QL_GetStorageStatus(&status, nullptr, nullptr, nullptr);
        QCOMPARE(status, 2);
        // a UTF-8 root in the local 8-bit encoding
        const QString utf8 = m_dir.filePath(QString::fromUtf8("Kärtchen_卡"));
        QString error;
        QVERIFY2(makeCard(utf8, {QString(kS1) + ",1,0x2,0x2"}, {"--size", "64x64", "--fps", "5", "--lenses", "1"},
                          false, &error), qPrintable(error));
        QCOMPARE(openStorage(utf8), 1);
        QCOMPARE(QL_IsDualChannel(), 0);
    }

    void monthsAndDays()
    {
        QCOMPARE(openStorage(m_card), 1);
        QCOMPARE(QL_IsDualChannel(), 1);
        // 24 months back from the last recorded month, as the calendar asks
        int year = 2026, month = 11;
        for (int i = 0; i < 24; ++i) {
            quint32 mask = 0xDEAD;
            QCOMPARE(QL_QueryMonthDays(year, month, &mask), 0);
            const quint32 expected = year == 2026 && month == 10 ? (1u << 4) | (1u << 19)
                                     : year == 2026 && month == 11 ? 1u << 19
                                                                   : 0u;
            QVERIFY2(mask == expected, qPrintable(QString("%1-%2: %3").arg(year).arg(month).arg(mask, 0, 16)));
            if (--month == 0) {
                month = 12;
                --year;
            }
        }
        struct Case {
            int lens, day;
            std::vector<std::pair<const char *, quint32>> segs;   // newest first
        };
        const Case cases[] = {
            {0, 5, {{kS2, 0x800010}, {kS1, 0x80002}}},
            {1, 5, {{kS2, 0x800010}, {kS1, 0x80002}}},
            {0, 20, {{kS3, 0x80}}},
            {1, 20, {{kS3, 0x80}}},
            {0, 6, {}},
        };
        for (const Case &c : cases) {
            QL_RecSeg *head = nullptr;
            int count = -1;
            QCOMPARE(QL_QueryDayRecSegs(c.lens, 2026, 10, c.day, -1, &head, &count), 0);
            QCOMPARE(count, int(c.segs.size()));
            QCOMPARE(head == nullptr, c.segs.empty());
            const QL_RecSeg *s = head;
            for (const auto &[start, type] : c.segs) {
                QVERIFY(s);
                QCOMPARE(qint64(s->start), localTime(start));
                QCOMPARE(s->type, type);
                QVERIFY(s->end > s->start);
                s = s->next;
            }
            QVERIFY(!s);
            QL_FreeRecSegs(head);
        }
        // the segment across midnight belongs to its first day, with its length
        QL_RecSeg *head = nullptr;
        int count = 0;
        QL_QueryDayRecSegs(1, 2026, 11, 20, -1, &head, &count);
        QCOMPARE(count, 1);
        QCOMPARE(qint64(head->end - head->start), qint64(5));
        QCOMPARE(head->type, 0x40040u);
        QL_FreeRecSegs(head);
        // only segments with the asked record type
        QL_QueryDayRecSegs(0, 2026, 10, 5, 0x10, &head, &count);
        QCOMPARE(count, 1);
        QCOMPARE(qint64(head->start), localTime(kS2));
        QL_FreeRecSegs(head);
        // arguments out of range
        for (auto [lens, m, d] : {std::tuple{2, 10, 5}, {-1, 10, 5}, {0, 13, 5}, {0, 2, 30}}) {
            head = reinterpret_cast<QL_RecSeg *>(1);
            QCOMPARE(QL_QueryDayRecSegs(lens, 2026, m, d, -1, &head, &count), -1);
            QVERIFY(!head);
            QCOMPARE(count, 0);
        }
        quint32 mask = 1;
        QCOMPARE(QL_QueryMonthDays(2026, 0, &mask), -1);
        QCOMPARE(mask, 0u);
    }

    void deliverRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("lens");
        QTest::addColumn<int>("chunk");   // 0: the reader's own
        QTest::newRow("a day of two segments, both lenses") << kS1 << "2026-10-05T23:59:59" << -1 << 0;
        QTest::newRow("H.265 across midnight") << kS4 << "2026-11-21T00:00:02" << -1 << 0;
        QTest::newRow("one lens") << kS1 << "2026-10-05T10:00:03" << 1 << 0;
        QTest::newRow("the whole card") << "2026-10-01T00:00:00" << "2026-11-30T00:00:00" << -1 << 0;
        QTest::newRow("one lens, tiny chunks") << kS1 << "2026-10-05T10:00:03" << 1 << kTinyChunk;
        QTest::newRow("the whole card, tiny chunks") << "2026-10-01T00:00:00" << "2026-11-30T00:00:00" << -1
                                                     << kTinyChunk;
        QTest::newRow("the whole card, 64 KiB chunks") << "2026-10-01T00:00:00" << "2026-11-30T00:00:00" << -1
                                                       << 65536;
    }

    void deliverRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, lens);
        QFETCH(int, chunk);
        const ReadChunk chunkSize(chunk);
        QCOMPARE(openStorage(m_card), 1);
        const qint64 start = localTime(qPrintable(from)), end = localTime(qPrintable(to));
        std::vector<Listed> expected;
        for (const Listed &l : listed(start, end))
            if (lens < 0 || l.lens == lens)
                expected.push_back(l);
        QVERIFY(!expected.empty());
        Collector c;
        Reader r(&c, start, end, lens);
        QVERIFY(r.handle);
        QTest::qWait(50);
        QCOMPARE(c.calls.load(), 0);   // nothing before the first seek
        QCOMPARE(QL_SeekDataPopper(r.handle, start), 0);
        QVERIFY(c.waitStatus());
        QTest::qWait(50);
        QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
        compareFrames(c, expected);
        QCOMPARE(c.maxConcurrent.load(), 1);
    }

    void seek_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("the reader's chunks") << 0;
        QTest::newRow("tiny chunks") << kTinyChunk;
    }

    void seek()
    {
        QFETCH(int, chunk);
        const ReadChunk chunkSize(chunk);
        QCOMPARE(openStorage(m_card), 1);
        const qint64 start = localTime(kS1), end = localTime("2026-10-05T23:00:00");
        const std::vector<Listed> all = listed(start, end);
        Collector c;
        c.sleepMs = 2;
        Reader r(&c, start, end);
        QL_SeekDataPopper(r.handle, start);
        QVERIFY(c.waitUntil([](Collector &x) { return x.frames.size() >= 10; }));

        struct Step {
            const char *name;
            qint64 t;
        };
        const Step steps[] = {
            {"forward into the next segment", localTime(kS2) + 1},
            {"back into the first segment", start + 2},
            {"into the gap between segments", start + 100},
            {"before the range", start - 50},
        };
        for (const Step &s : steps) {
            QL_SeekDataPopper(r.handle, s.t);
            // frames of the old position may still arrive until the seek is taken
            QVERIFY(c.waitUntil([](Collector &x) { return !x.frames.empty(); }));
            c.clear();
            QL_SeekDataPopper(r.handle, s.t);
            QVERIFY2(c.waitStatus(1, 20000), s.name);
            const std::vector<Listed> expected = fromSeek(all, std::max(s.t, start));
            std::lock_guard<std::mutex> lock(c.mutex);
            QVERIFY2(!c.frames.empty() && c.frames.size() == expected.size(), s.name);
            for (size_t i = 0; i < expected.size(); ++i)
                QVERIFY2(sameFrame(c.frames[i], expected[i]), s.name);
            // each lens starts at a key frame no later than the asked second (or, in a gap,
            // the start of the next segment)
            const qint64 latest = std::max(s.t, expected.front().second);
            for (int lens = 0; lens < 2; ++lens)
                for (const Got &g : c.frames)
                    if (g.lens == lens && g.type != 3) {
                        QVERIFY2(g.key() && g.second <= latest, s.name);
                        break;
                    }
            QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
        }
        // after the end was reported a seek delivers again; beyond the range ends at once
        c.clear();
        c.sleepMs = 0;
        QL_SeekDataPopper(r.handle, start);
        QVERIFY(c.waitStatus());
        compareFrames(c, all);
        c.clear();
        QL_SeekDataPopper(r.handle, end + 10);
        QVERIFY(c.waitStatus());
        QCOMPARE(c.frameCount(), size_t(0));
        QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
    }

    void pauseAndResume()
    {
        QCOMPARE(openStorage(m_card), 1);
        const qint64 start = localTime(kS1), end = start + 3;
        Collector c;
        c.sleepMs = 3;
        Reader r(&c, start, end);
        QL_SeekDataPopper(r.handle, start);
        QVERIFY(c.waitUntil([](Collector &x) { return x.frames.size() >= 20; }));
        QCOMPARE(QL_PauseDataPopper(r.handle), 0);
        const size_t atPause = c.frameCount();
        QTest::qWait(200);
        QVERIFY(c.frameCount() <= atPause + 1);
        QVERIFY(c.statuses.empty());
        QCOMPARE(QL_ResumeDataPopper(r.handle), 0);
        QVERIFY(c.waitStatus());
        compareFrames(c, listed(start, end));
        // a pause over the end: the end waits for the resume
        c.clear();
        QL_PauseDataPopper(r.handle);
        QL_SeekDataPopper(r.handle, end + 1);
        QTest::qWait(100);
        QVERIFY(c.statuses.empty());
        QL_ResumeDataPopper(r.handle);
        QVERIFY(c.waitStatus());
    }

    // The player destroys without a pause while its callback sleeps for pacing.
    void destroyWhileCallbackSleeps()
    {
        QCOMPARE(openStorage(m_card), 1);
        Collector c;
        c.sleepMs = 250;
        auto *r = new Reader(&c, localTime(kS1), localTime(kS1) + 3);
        QL_SeekDataPopper(r->handle, localTime(kS1));
        QVERIFY(c.waitUntil([](Collector &x) { return !x.frames.empty(); }));
        QTest::qWait(20);
        QVERIFY(c.inside);
        QElapsedTimer t;
        t.start();
        delete r;   // QL_DestroyDataPopper
        QVERIFY(!c.inside);
        QVERIFY(t.elapsed() >= 150);
        const int calls = c.calls;
        QTest::qWait(400);
        QCOMPARE(c.calls.load(), calls);
        // a destroyed handle is unknown from then on
        QCOMPARE(QL_SeekDataPopper(r, 0), -1);
        QCOMPARE(QL_DestroyDataPopper(reinterpret_cast<hDataPopper>(r)), -1);
    }

    // An export handle and a player handle at once, the storage closed under them at the end.
    void exportAndPlayerAtOnce()
    {
        QCOMPARE(openStorage(m_card), 1);
        const qint64 start = localTime(kS1), end = localTime(kS2) + 2;
        Collector exportC, playerC;
        playerC.sleepMs = 1;
        Reader exporter(&exportC, start - 3, end + 1);
        Reader player(&playerC, start, end);
        QVERIFY(exporter.handle && player.handle && exporter.handle != player.handle);
        QL_SeekDataPopper(exporter.handle, start - 3);
        QL_SeekDataPopper(player.handle, start);
        QL_CloseStorage();   // the tool's shutdown order: close, then destroy handles
        QVERIFY(exportC.waitStatus());
        QVERIFY(playerC.waitStatus());
        compareFrames(exportC, listed(start - 3, end + 1));
        compareFrames(playerC, listed(start, end));
    }

    void damagedData()
    {
        QString error;
        const qint64 start = localTime(kS1);
        // the reader's chunks, and tiny ones that end inside the damaged block too
        for (const QString damage : {"truncate", "corrupt-block", "between blocks"})
        for (const int chunk : {0, kTinyChunk}) {
            const ReadChunk chunkSize(chunk);
            const QString card = m_dir.filePath(QString("damaged-%1-%2").arg(QString(damage).replace(' ', '-')).arg(chunk));
            const QString option = damage == "between blocks" ? "none" : damage + ":1";
            QVERIFY2(makeCard(card, {QString(kS1) + ",3,0x2,0x8", QString(kS2) + ",2,0x2,0x8"},
                              QStringList{"--size", "128x72", "--fps", "10", "--damage", option}, false, &error),
                     qPrintable(error));
            const std::vector<Listed> list = readList(card + ".frames.tsv");
            const QString file = list.front().file;
            if (damage == "between blocks")   // a cut no block header shows
                QVERIFY(QFile::resize(card + "/" + file, list[list.size() / 4].offset));
            QCOMPARE(openStorage(card), 1);
            // whole frames before the damage: those ending within the cut file, or before
            // the flipped byte
            const qint64 size = QFileInfo(card + "/" + file).size();
            const qint64 limit = damage == "corrupt-block" ? size / 2 : size;
            std::vector<Listed> expected;
            for (const Listed &l : list)
                if (l.file == file && l.offset + 48 + qint64(l.size) <= limit)
                    expected.push_back(l);
            QVERIFY(!expected.empty() && expected.size() < list.size());
            Collector c;
            Reader r(&c, start, localTime(kS2) + 2);
            QL_SeekDataPopper(r.handle, start);
            QVERIFY(c.waitStatus());
            QTest::qWait(50);
            QVERIFY2(c.statuses == std::vector<int>{QL_FRAME_DAMAGED}, qPrintable(QString("%1, chunk %2").arg(damage).arg(chunk)));
            compareFrames(c, expected);
            // the second segment is intact and reachable by a seek
            c.clear();
            QL_SeekDataPopper(r.handle, localTime(kS2));
            QVERIFY(c.waitStatus());
            QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
            std::vector<Listed> second;
            for (const Listed &l : list)
                if (l.file != file)
                    second.push_back(l);
            compareFrames(c, second);
        }
    }

    // The read-ahead ring hands out a file's bytes in order, chunk after chunk, whichever
    // side read them, across restarts at any offset and with a slow or hasty consumer; a
    // file shorter than the limit ends in a failed, short chunk, and nothing follows.
    void readAhead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("data");
        QByteArray bytes(300001, 0);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(uint32_t(i) * 2654435761u >> 13);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        const uint64_t size = uint64_t(bytes.size());
        QRandomGenerator rng(87);
        for (const size_t chunk : {size_t(1), size_t(999), size_t(4096), size_t(65536)}) {
            quillon::ReadAhead ra(chunk);
            for (int round = 0; round < 40; ++round) {
                const uint64_t offset = chunk == 1 ? size - rng.bounded(3000) : rng.bounded(quint32(size));
                // a limit past the end of the file now and then: the file was cut
                const bool cut = rng.bounded(4) == 0;
                const uint64_t limit = cut ? size + 1 + rng.bounded(5000) : offset + rng.bounded(quint32(size - offset + 1));
                const int slow = int(rng.bounded(3));   // 0: hasty, 1: yields, 2: sleeps a little
                ra.start(fd, offset, limit);
                uint64_t at = offset;
                bool ended = false, leftEarly = false;
                quillon::ReadAhead::Chunk c;
                while (!leftEarly && ra.next(&c)) {
                    QVERIFY(!ended);
                    QCOMPARE(c.offset, at);
                    QVERIFY(c.length <= chunk && c.length <= limit - at);
                    QVERIFY(std::memcmp(c.data, bytes.constData() + at, c.length) == 0);
                    at += c.length;
                    if (c.failed) {
                        QVERIFY(cut && c.shortRead);
                        QCOMPARE(at, size);
                        ended = true;
                    } else {
                        QCOMPARE(c.length, size_t(std::min<uint64_t>(chunk, limit - (at - c.length))));
                    }
                    if (slow == 1)
                        std::this_thread::yield();
                    else if (slow == 2 && rng.bounded(8) == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    leftEarly = !ended && rng.bounded(200) == 0;   // a seek before the end
                }
                if (leftEarly)
                    continue;
                QCOMPARE(at, std::min(limit, size));
                QCOMPARE(ended, cut);
                QVERIFY(!ra.next(&c));
            }
            ra.stop();
            quillon::ReadAhead::Chunk c;
            QVERIFY(!ra.next(&c));
        }
        ::close(fd);
    }

    // A lost key table: seeks still land on key frames (found in the data).
    void seekWithoutKeyTable()
    {
        const QString card = m_dir.filePath("nokeys");
        QString error;
        QVERIFY2(makeCard(card, {QString(kS1) + ",4,0x2,0x8"}, kSmall, false, &error), qPrintable(error));
        const std::vector<Listed> list = readList(card + ".frames.tsv");
        QVERIFY(QFile::remove(card + "/" + QString::fromStdString(quillon::keyFileName(20261005, 1))));
        QCOMPARE(openStorage(card), 1);
        Collector c;
        const qint64 start = localTime(kS1);
        Reader r(&c, start, start + 3);
        QL_SeekDataPopper(r.handle, start + 2);
        QVERIFY(c.waitStatus());
        compareFrames(c, fromSeek(list, start + 2));
    }
};

VANTORA_TEST_MAIN_CORE(TestQuillon)
#include "tst_quillon.moc"
