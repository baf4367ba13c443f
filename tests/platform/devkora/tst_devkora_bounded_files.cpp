// Recordings that claim more than they hold, alone or in what their tables expand to
// together (the demuxer's fragment index too, and the work of building it or of searching an
// index an edit list rebuilt), that hold too many boxes, or whose times lie outside them (their
// fragments' too): the box check refuses them with a reason before libavformat reads them,
// asking the open's deadline as it walks,
// DVK_Loc_OpenFile fails with a log line and the last error, DVK_Loc_GetFileRecordTime
// refuses them too, and the recovery leaves such a file unfinished; good recordings (ours,
// the export tool's, FFmpeg's, one cut inside its media) still open and play, and a seek
// stays inside the file; a length is what the fragments hold whatever the mfra claims, and
// the span of those in line (the same with an mfra and without); a file without a frame to
// hand on has no length, whatever its probe or its reads would pass over; a read stops at the
// deadline as an open does. The crafted files are those of fuzz_seeds/local_file_crafted, which
// the fuzz target's replay also runs under a 512 MB limit, and a few too large to keep there,
// written by the test.

#include "devkora.h"
#include "../torvane/ffprobe_info.h"
#include "devkora_recorder.h"
#include "media_fixtures.h"
#include "mp4_scan.h"
#include "mp4_writer.h"
#include "torvane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>

namespace {

DevkoraRecorder &rec = DevkoraRecorder::instance();

const QString kSeeds = QStringLiteral(VANTORA_FUZZ_SEEDS);

bool logged(const QByteArray &text)
{
    for (const QByteArray &line : rec.logs())
        if (line.contains(text))
            return true;
    return false;
}

// video frames of a file, -1 when it does not open
int framesOf(const QString &path)
{
    TV_VideoParams v;
    TV_AudioParams a;
    const int64_t h = DVK_Loc_OpenFile(path.toUtf8().constData(), &v, &a);
    if (h <= 0)
        return -1;
    int kind, size, key, video = 0;
    char *data;
    int64_t t, d;
    while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
        video += kind == 1;
        DVK_FreeBuffer(data);
    }
    DVK_Loc_CloseFile(h);
    return video;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void putBe(QByteArray &out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

uint32_t be32At(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The top-level boxes of a file, whole.
QList<QByteArray> topBoxes(const QByteArray &file)
{
    QList<QByteArray> boxes;
    for (int pos = 0; pos + 8 <= file.size(); pos += boxes.last().size())
        boxes.append(file.mid(pos, int(be32At(file, pos))));
    return boxes;
}

// A version 1 segment index for track 1 that starts at `at` and whose references (of the
// given sizes, one byte each when none are given, and the given durations in ms) start at
// `first`.
QByteArray segmentIndex(int64_t at, int64_t first, int refs, const QList<int> &sizes = {},
                        const QList<int> &durations = {})
{
    const int64_t size = 8 + 4 + 28 + 12 * int64_t(refs);
    QByteArray box;
    putBe(box, uint64_t(size), 4);
    box += "sidx";
    putBe(box, 1u << 24, 4);                         // version 1
    putBe(box, 1, 4);                                // track
    putBe(box, 1000, 4);                             // time scale
    putBe(box, 0, 8);                                // earliest presentation time
    putBe(box, uint64_t(first - (at + size)), 8);   // from the end of the box
    putBe(box, 0, 2);
    putBe(box, uint64_t(refs), 2);
    for (int i = 0; i < refs; ++i) {
        putBe(box, uint64_t(sizes.isEmpty() ? 1 : sizes[i]), 4);
        putBe(box, uint64_t(durations.isEmpty() ? 0 : durations[i]), 4);
        putBe(box, 0x90000000u, 4);   // starts with a key picture
    }
    return box;
}

// The recording followed by runs of segment index references after its moov (its mdat
// comes first), as make_crafted.py writes them: ascending, each run above the one before;
// descending, below all of them. The references name offsets past the file.
QByteArray withSegmentIndexes(QByteArray file, int boxes, int refs, bool descending)
{
    for (int k = 0; k < boxes; ++k) {
        const int run = descending ? boxes - 1 - k : k;
        file += segmentIndex(file.size(), (int64_t(1) << 32) + int64_t(run) * refs, refs);
    }
    return file;
}

// A fragmented recording's header, a segment index whose references lie above the whole
// file, and `copies` copies of its first fragment.
QByteArray fragmentsUnderSegmentIndex(const QByteArray &fragmented, int refs, int copies)
{
    QByteArray head, fragment;
    for (const QByteArray &box : topBoxes(fragmented)) {
        const QByteArray type = box.mid(4, 4);
        if (type == "ftyp" || type == "moov") {
            head += box;
        } else if (type == "moof") {
            fragment = box;
        } else if (type == "mdat" && !fragment.isEmpty()) {
            fragment += box;
            break;
        }
    }
    QByteArray out = head + segmentIndex(head.size(), int64_t(1) << 32, refs);
    for (int i = 0; i < copies; ++i)
        out += fragment;
    return out;
}

// A fragmented recording whose closing mfra (replaced) names `entries` fragments in one
// version 1 tfra, each offset below the one before: the demuxer takes them into its fragment
// index when it reads a recording's length from the mfra.
QByteArray withDescendingRandomAccess(const QByteArray &fragmented, int entries)
{
    QByteArray out;
    for (const QByteArray &box : topBoxes(fragmented))
        if (box.mid(4, 4) != "mfra")
            out += box;
    QByteArray tfra;
    putBe(tfra, uint64_t(8 + 16 + 19 * int64_t(entries)), 4);
    tfra += "tfra";
    putBe(tfra, 1u << 24, 4);   // version 1
    putBe(tfra, 1, 4);          // track
    putBe(tfra, 0, 4);          // one byte each for the fragment, run and sample numbers
    putBe(tfra, uint64_t(entries), 4);
    for (int i = 0; i < entries; ++i) {
        putBe(tfra, uint64_t(i) * 40, 8);
        putBe(tfra, (int64_t(1) << 33) + int64_t(entries - i) * 16, 8);
        putBe(tfra, 0x010101, 3);
    }
    const int64_t size = 8 + tfra.size() + 16;
    putBe(out, uint64_t(size), 4);
    out += "mfra";
    out += tfra;
    putBe(out, 16, 4);
    out += "mfro";
    putBe(out, 0, 4);
    putBe(out, uint64_t(size), 4);
    return out;
}

// A fragmented recording (its mfra left out) with a segment index in front of its fragments
// that names each of them to the end of the file, as a camera writes one: the demuxer then
// reads a fragment when playing or seeking comes to it.
QByteArray indexedInFront(const QByteArray &fragmented, const QList<int> &durations = {})
{
    QByteArray head, fragments;
    QList<int> sizes;
    for (const QByteArray &box : topBoxes(fragmented)) {
        const QByteArray type = box.mid(4, 4);
        if (type == "ftyp" || type == "moov") {
            head += box;
        } else if (type != "mfra") {
            if (type == "moof")
                sizes.append(0);
            if (!sizes.isEmpty())
                sizes.last() += box.size();
            fragments += box;
        }
    }
    const QByteArray index =
        segmentIndex(head.size(), head.size() + 40 + 12 * sizes.size(), sizes.size(), sizes, durations);
    // the fragments name their data by file offset: they move with the index in front
    for (int at = fragments.indexOf("tfhd"); at > 0; at = fragments.indexOf("tfhd", at + 4)) {
        if (!(be32At(fragments, at + 4) & 1))
            return QByteArray();
        const uint64_t base = uint64_t(be32At(fragments, at + 12)) << 32 | be32At(fragments, at + 16);
        QByteArray moved;
        putBe(moved, base + uint64_t(index.size()), 8);
        fragments.replace(at + 12, 8, moved);
    }
    return head + index + fragments;
}

// The fragmented seed whose last fragment's one picture is followed by `extra` one-byte
// samples, each with its size in the run.
QByteArray withLongLastFragment(const QByteArray &fragmented, int extra)
{
    QList<QByteArray> boxes = topBoxes(fragmented);
    int moof = -1;
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i].mid(4, 4) == "moof")
            moof = i;
    if (moof < 0 || moof + 1 >= boxes.size())
        return QByteArray();
    QByteArray &m = boxes[moof];
    const int traf = m.indexOf("traf") - 4, tfhd = m.indexOf("tfhd") - 4, trun = m.indexOf("trun") - 4;
    // the seed's run: a data offset and the first sample's flags, sizes from the tfhd
    if (be32At(m, trun + 8) != 0x5 || be32At(m, trun + 12) != 1 || be32At(m, tfhd + 8) != 0x39)
        return QByteArray();
    const uint32_t picture = be32At(m, tfhd + 28);
    const int grown = 4 * (1 + extra);
    QByteArray run;
    putBe(run, uint64_t(8 + 16 + grown), 4);
    run += "trun";
    putBe(run, 0x205, 4);
    putBe(run, uint64_t(1 + extra), 4);
    putBe(run, be32At(m, trun + 16) + uint64_t(grown), 4);   // its data moved with the mdat
    putBe(run, be32At(m, trun + 20), 4);
    putBe(run, picture, 4);
    for (int i = 0; i < extra; ++i)
        putBe(run, 1, 4);
    m.replace(trun, 24, run);
    for (const int box : {0, traf}) {
        QByteArray size;
        putBe(size, be32At(m, box) + uint64_t(grown), 4);
        m.replace(box, 4, size);
    }
    QByteArray &mdat = boxes[moof + 1];
    mdat += QByteArray(extra, '\0');
    QByteArray size;
    putBe(size, uint64_t(mdat.size()), 4);
    mdat.replace(0, 4, size);
    QByteArray out;
    for (const QByteArray &box : boxes)
        out += box;
    return out;
}

// The fragmented seed with a segment index in front of its fragments and a last fragment of
// half a million samples (2 MB of run, read only when reading comes to it), written as
// long.mp4 into the folder and opened; 0 when it does not open.
int64_t openWithLongLastFragment(const QTemporaryDir &dir, QString *path)
{
    const QByteArray file = indexedInFront(
        withLongLastFragment(readAll(kSeeds + "/local_file/seed_fragmented.mp4"), 500000), {400, 100000});
    *path = dir.filePath("long.mp4");
    if (file.isEmpty() || !writeAll(*path, file))
        return 0;
    TV_VideoParams v;
    TV_AudioParams a;
    return DVK_Loc_OpenFile(path->toUtf8().constData(), &v, &a);
}

QByteArray emptyBoxes(int count)
{
    QByteArray one;
    putBe(one, 8, 4);
    one += "free";
    return one.repeated(count);
}

// A fragmented recording whose only mfra lies inside its last mdat, which runs to the end of
// the file over it, naming `entries` fragments in ascending order (version 0).
QByteArray withHiddenRandomAccess(const QByteArray &fragmented, int entries)
{
    QList<QByteArray> boxes = topBoxes(fragmented);
    if (boxes.last().mid(4, 4) == "mfra")
        boxes.removeLast();
    QByteArray tfra;
    putBe(tfra, uint64_t(8 + 16 + 11 * int64_t(entries)), 4);
    tfra += "tfra";
    putBe(tfra, 0, 4);   // version 0
    putBe(tfra, 1, 4);   // track
    putBe(tfra, 0, 4);   // one byte each for the fragment, run and sample numbers
    putBe(tfra, uint64_t(entries), 4);
    for (int i = 0; i < entries; ++i) {
        putBe(tfra, uint64_t(i), 4);
        putBe(tfra, (uint64_t(1) << 31) + uint64_t(i), 4);
        putBe(tfra, 0x010101, 3);
    }
    const int64_t size = 8 + tfra.size() + 16;
    QByteArray mfra;
    putBe(mfra, uint64_t(size), 4);
    mfra += "mfra";
    mfra += tfra;
    putBe(mfra, 16, 4);
    mfra += "mfro";
    putBe(mfra, 0, 4);
    putBe(mfra, uint64_t(size), 4);
    QByteArray mdat = boxes.takeLast();
    const QByteArray grown = mdat.mid(8) + mfra;
    mdat.clear();
    putBe(mdat, uint64_t(8 + grown.size()), 4);
    mdat += "mdat" + grown;
    QByteArray out;
    for (const QByteArray &box : boxes)
        out += box;
    return out + mdat;
}

// The plain seed's picture track made to claim `samples` samples of ten bytes (zeros, which
// the video filter does not take), all at one time, its sample entry naming no picture size
// or the seed's. The tables keep their sizes: one entry each, the sizes one constant.
QByteArray tinySamples(const QByteArray &plain, int samples, bool pictureSize)
{
    QList<QByteArray> boxes = topBoxes(plain);   // ftyp, free, mdat, moov
    if (boxes.size() != 4 || boxes[2].mid(4, 4) != "mdat" || boxes[3].mid(4, 4) != "moov")
        return QByteArray();
    QByteArray moov = boxes[3];
    const auto at = [&](const char *type) { return moov.indexOf(type) - 4; };
    const auto put = [&](int pos, uint64_t value, int bytes) {
        QByteArray b;
        putBe(b, value, bytes);
        moov.replace(pos, bytes, b);
    };
    if (be32At(moov, at("stts") + 12) != 1 || be32At(moov, at("stsc") + 12) != 1)
        return QByteArray();
    put(at("stts") + 16, uint64_t(samples), 4);
    put(at("stts") + 20, 0, 4);
    put(at("stsc") + 20, uint64_t(samples), 4);
    put(at("stsz") + 12, 10, 4);
    put(at("stsz") + 16, uint64_t(samples), 4);
    if (!pictureSize) {
        put(at("avc1") + 32, 0, 2);
        put(at("avc1") + 34, 0, 2);
    }
    QByteArray mdat;
    putBe(mdat, 8 + 10 * uint64_t(samples), 4);
    mdat += "mdat";
    mdat += QByteArray(10 * samples, '\0');
    return boxes[0] + boxes[1] + mdat + moov;
}

} // namespace

class TestDevkoraBoundedFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_generated;   // crafted files written by the test

private slots:
    void initTestCase()
    {
        QVERIFY(m_generated.isValid());
        QCOMPARE(DVK_Init(), 0);
        rec.install();
    }

    void cleanupTestCase() { DVK_Cleanup(); }

    void craftedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");   // part of the reason the check gives
        const QDir dir(kSeeds + "/local_file_crafted");
        const QHash<QString, QString> reasons = {
            {"stsz_constant_size_80M_samples.mp4", "stsz claims 80000000 samples of 1 bytes"},
            {"stco_200M_entries.mp4", "stco claims 200000000 entries"},
            {"stsc_300M_entries.mp4", "stsc claims 300000000 entries"},
            {"stss_500M_entries.mp4", "stss claims 500000000 entries"},
            {"stts_250M_entries.mp4", "stts claims 250000000 entries"},
            {"stsz_400M_entries.mp4", "stsz claims 400000000 entries"},
            {"stts_entry_80M_samples.mp4", "stts times 80000"},
            {"trun_80M_samples.mp4", "trun brings the samples claimed to 80000"},
            {"trun_80M_entries.mp4", "trun claims 80000000 entries"},
            {"tfra_100M_entries.mp4", "tfra claims 100000000 entries"},
            {"moov_past_end.mp4", "moov of 1073741824 bytes at"},
            {"avcC_past_parent.mp4", "avcC of 2147483632 bytes does not fit in its avc1"},
            // each table fits its box and all samples fit the file; what they expand to does not
            {"tracks_x_edits_8x500x5500.mp4",
             "trak 1 of 5500 samples and 500 edits brings the index entries of the tracks to 2750000, more than 1048576"},
            {"tracks_x_edits_2x600x1000.mp4",
             "trak 2 of 1000 samples and 600 edits brings the index entries of the tracks to 1200000, more than 1048576"},
            {"tracks_x_samples_32x2000.mp4", "more than 8 tracks"},
            {"edits_in_udta_1x1000x2000.mp4",
             "trak 1 of 2000 samples and 1000 edits brings the index entries of the tracks to 2000000, more than 1048576"},
            // each run's references go below all of those before
            {"sidx_descending_3x4800.mp4",
             "sidx brings the fragment index entries moved or passed over to 67113600, more than 67108864"},
            {"trex_64.mp4", "more than 8 trex"},
            // every picture shown 58 hours after the 0.6 s of the file
            {"ctts_offsets_int32_max.mp4", "ctts shifts a sample by 2147483647 in trak 1 of 6144 (time scale 10240)"},
            // each edit drops the samples after the only key frame: one run of 18,000
            {"edits_past_samples_6000.mp4",
             "trak 1's 6000 edits leave runs of dropped index entries that cost a seek 324000000 steps, more than 268435456"},
            // a fragmented file's times against the end of its fragments
            {"fragmented_elst_int32_max.mp4",
             "elst starts at media time 2147483647 in trak 1 of 6144 from its fragments (time scale 10240)"},
            {"fragmented_elst_2_62.mp4",
             "elst starts at media time 4611686018427387904 in trak 1 of 6144 from its fragments (time scale 10240)"},
            {"trun_composition_int32_max.mp4",
             "trun shifts a sample by 2147483647 in trak 1 of 6144 from its fragments (time scale 10240)"},
        };
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), reasons.size());   // every crafted file has its case
        for (const QString &name : files) {
            QVERIFY2(reasons.contains(name), qPrintable(name));
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << reasons.value(name);
        }

        // too large to keep as seeds: written here
        const QString plain = kSeeds + "/local_file/seed_plain.mp4";
        const QString ascending = m_generated.filePath("sidx_ascending_17x65535.mp4");
        QVERIFY(writeAll(ascending, withSegmentIndexes(readAll(plain), 17, 65535, false)));
        QTest::newRow("sidx_ascending_17x65535.mp4 (13 MB)")
            << ascending << "sidx brings the index entries of the tracks to 1048577, more than 1048576";
        // each moof goes below the references of a segment index in front of it, and its
        // run's placement passes over all of them
        const QString moofs = m_generated.filePath("moofs_under_sidx_65535x600.mp4");
        QVERIFY(writeAll(moofs, fragmentsUnderSegmentIndex(readAll(kSeeds + "/local_file/seed_fragmented.mp4"), 65535, 600)));
        QTest::newRow("moofs_under_sidx_65535x600.mp4")
            << moofs << "brings the fragment index entries moved or passed over to";
        const QString randomAccess = m_generated.filePath("tfra_descending_12000.mp4");
        QVERIFY(writeAll(randomAccess, withDescendingRandomAccess(readAll(kSeeds + "/local_file/seed_fragmented.mp4"), 12000)));
        QTest::newRow("tfra_descending_12000.mp4")
            << randomAccess << "tfra brings the fragment index entries moved or passed over to";
        // the demuxer reads every box through a look-up of its type
        const QString empty = m_generated.filePath("empty_boxes_524288.mp4");
        QVERIFY(writeAll(empty, readAll(plain) + emptyBoxes(1 << 19)));
        QTest::newRow("empty_boxes_524288.mp4 (4 MB)") << empty << "more than 524288 boxes";
        // the mfra the file's last bytes name, inside the last mdat, is read for a length too
        const QString hidden = m_generated.filePath("tfra_inside_mdat_1100000.mp4");
        QVERIFY(writeAll(hidden, withHiddenRandomAccess(readAll(kSeeds + "/local_file/seed_fragmented.mp4"), 1100000)));
        QTest::newRow("tfra_inside_mdat_1100000.mp4 (12 MB)")
            << hidden << "tfra brings the index entries of the tracks to 1048577, more than 1048576";
    }

    // Each is refused by the check with its reason, by the reader with a log line, and its
    // length is not read either; none reaches libavformat's allocations.
    void craftedFilesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        std::string why;
        QVERIFY(!checkMp4Bounds(file.toStdString(), &why));
        QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
        rec.clear();
        QCOMPARE(framesOf(file), -1);
        QVERIFY(logged("is refused: " + QByteArray(why.c_str())));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        QVERIFY(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()) < 0);
    }

    // A file the reader refuses after the box check (here a video that is neither H.264 nor
    // H.265) has no length either, and both leave the reason in the last error.
    void refusedFileIsRefusedEverywhere()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("mpeg4.mp4");
        QVERIFY(writeAll(file, readAll(kSeeds + "/local_file/seed_plain.mp4").replace("avc1", "mp4v")));
        std::string why;
        QVERIFY2(checkMp4Bounds(file.toStdString(), &why), why.c_str());
        rec.clear();
        QCOMPARE(framesOf(file), -1);
        QCOMPARE(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
        QVERIFY(logged("is refused: its video is mpeg4"));
        QCOMPARE(DVK_Loc_GetFileRecordTime(""), int(DVK_ERR_FAILED));
        QCOMPARE(DVK_Loc_OpenFile(nullptr, nullptr, nullptr), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
    }

    // A seek is refused past the whole seconds the recording's length rounds up to, and the
    // position keeps what was played; within them it is taken and the frames follow.
    void seekPastTheEndIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("seconds");   // of the file: 0.6 s rounds up to 1
        QTest::addColumn<bool>("taken");
        const QString plain = kSeeds + "/local_file/seed_plain.mp4";
        const QString fragmented = kSeeds + "/local_file/seed_fragmented.mp4";
        QTest::newRow("plain, start") << plain << 0 << true;
        QTest::newRow("plain, the rounded-up end") << plain << 1 << true;
        QTest::newRow("plain, a second past it") << plain << 2 << false;
        QTest::newRow("plain, far past it") << plain << 100000 << false;
        QTest::newRow("plain, before the start") << plain << -1 << false;
        QTest::newRow("fragmented, the rounded-up end") << fragmented << 1 << true;
        QTest::newRow("fragmented, far past it") << fragmented << 100000 << false;
    }

    void seekPastTheEndIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(int, seconds);
        QFETCH(bool, taken);
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        QVERIFY(h > 0);
        const int rc = DVK_Loc_SeekFile(h, seconds);
        if (taken) {
            QCOMPARE(rc, 0);
            QCOMPARE(DVK_Loc_GetFilePlayPos(h), seconds);
        } else {
            QCOMPARE(rc, int(DVK_ERR_FAILED));
            QCOMPARE(DVK_GetLastError(), int(DVK_ERR_FAILED));
            QCOMPARE(DVK_Loc_GetFilePlayPos(h), 0);
        }
        int kind, size, key;
        char *data;
        int64_t t, d;
        QCOMPARE(DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key), 0);   // playing goes on
        DVK_FreeBuffer(data);
        DVK_Loc_CloseFile(h);
    }

    // FFmpeg's plain and fragmented files, one of ours with sound over many fragments, and a
    // fragmented file cut inside its last media data all pass and play.
    void goodRecordingsStillPlay()
    {
        QTemporaryDir dir;
        QCOMPARE(framesOf(kSeeds + "/local_file/seed_plain.mp4"), 3);
        QCOMPARE(framesOf(kSeeds + "/local_file/seed_fragmented.mp4"), 3);

        vantora::test::media::VideoOptions o;
        o.frames = 250;
        o.gop = 10;
        const auto video = vantora::test::media::makeVideo(o);
        QVERIFY(video.ok());
        TV_VideoParams vp{};
        std::strcpy(vp.szCodec, "H264");
        vp.iWidth = video.width;
        vp.iHeight = video.height;
        vp.iFrameRate = video.fps;
        TV_AudioParams ap{};
        std::strcpy(ap.szCodec, "G711U");
        ap.iSampleRate = 8000;
        ap.iBitsPerSample = 16;
        ap.iChannels = 1;
        const QString ours = dir.filePath("ours.mp4");
        Mp4Writer writer;
        QCOMPARE(writer.open(ours.toStdString(), vp, ap), 0);
        const QByteArray tone(320, char(0xFF));
        for (size_t i = 0; i < video.frames.size(); ++i) {
            const int64_t t = int64_t(i) * 40;
            QVERIFY(writer.writeVideo(video.frames[i].data(), int(video.frames[i].size()), t, video.keyFrames[i]) >= 0);
            QVERIFY(writer.writeAudio(reinterpret_cast<const uint8_t *>(tone.constData()), tone.size(), t) >= 0);
        }
        QCOMPARE(writer.close(), 0);
        std::string why;
        QVERIFY2(checkMp4Bounds(ours.toStdString(), &why), why.c_str());
        QCOMPARE(framesOf(ours), 250);
        QCOMPARE(DVK_Loc_GetFileRecordTime(ours.toUtf8().constData()), 10);

        // the export tool's file, with its sound
        const QString exported = dir.filePath("exported.mp4");
        QVERIFY(TV_CreateMp4File(exported.toUtf8().constData(), vp, ap) >= 0);
        for (size_t i = 0; i < video.frames.size(); ++i) {
            const int64_t t = int64_t(i) * 40;
            QCOMPARE(TV_WriteMp4Frame(reinterpret_cast<const char *>(video.frames[i].data()), int(video.frames[i].size()),
                                      1, t, video.keyFrames[i]), 1);
            QCOMPARE(TV_WriteMp4Frame(tone.constData(), tone.size(), 0, t, 0), 1);
        }
        QCOMPARE(TV_CloseMp4FileResult(), 0);
        QVERIFY2(checkMp4Bounds(exported.toStdString(), &why), why.c_str());
        QCOMPARE(framesOf(exported), 250);
        QCOMPARE(DVK_Loc_GetFileRecordTime(exported.toUtf8().constData()), 10);

        QByteArray cut = readAll(kSeeds + "/local_file/seed_fragmented.mp4");
        cut.chop(86 + 100);   // the closing mfra and the end of the last mdat
        const QString torn = dir.filePath("torn.mp4");
        QVERIFY(writeAll(torn, cut));
        QVERIFY2(checkMp4Bounds(torn.toStdString(), &why), why.c_str());
        QVERIFY(framesOf(torn) >= 1);
    }

    // Segment indexes that name their fragments in file order cost the demuxer nothing to
    // take in and play: runs above each other after a plain file's moov (those of the refused
    // sidx_descending_3x4800.mp4 in file order), and one in front of a fragmented file's
    // fragments that names each of them.
    void segmentIndexesInFileOrderPlay()
    {
        QTemporaryDir dir;
        const QString runs = dir.filePath("runs.mp4");
        QVERIFY(writeAll(runs, withSegmentIndexes(readAll(kSeeds + "/local_file/seed_plain.mp4"), 3, 4800, false)));
        QCOMPARE(framesOf(runs), 3);

        const QByteArray indexed = indexedInFront(readAll(kSeeds + "/local_file/seed_fragmented.mp4"));
        QVERIFY(!indexed.isEmpty());
        const QString camera = dir.filePath("camera.mp4");
        QVERIFY(writeAll(camera, indexed));
        std::string why;
        QVERIFY2(checkMp4Bounds(camera.toStdString(), &why), why.c_str());
        QCOMPARE(framesOf(camera), 3);
    }

    // A length is the file's own: an mfra whose times or offsets its fragments do not back is
    // not believed (the fragments are walked as in a file without one), one the file's last
    // bytes name inside an mdat too, and a length past what an int holds is refused. The
    // files are a 21-s fragmented recording with its mfra made to lie (make_crafted.py): three
    // pictures of 7 s, whose length ends a second after the last starts, at 15 s.
    void lengthsAreWhatTheFragmentsHold_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QByteArray>("refusal");   // logged when the length is refused
        const QString dir = kSeeds + "/local_file/";
        QTest::newRow("as written") << dir + "seed_length_21s.mp4" << 15 << QByteArray();
        for (const char *lie : {"mfra_times_100_years", "mfra_inside_mdat", "mfra_second_lying",
                                "tfra_offsets_past_end", "tfra_offsets_near_2_63"})
            QTest::newRow(lie) << dir + "seed_length_21s_" + lie + ".mp4" << 15 << QByteArray();
        // three samples of a second, the last entry claiming 10^9 s
        QTest::newRow("time scale 1, tfra at 10^9 s") << dir + "seed_length_timescale_1_tfra_1e9.mp4" << 3
                                                      << QByteArray();
        // five pictures in line from 2^31 s on: past an int
        QTest::newRow("past an int") << dir + "seed_jump_in_line_from_2_31_s.mp4" << int(DVK_ERR_FAILED)
                                     << QByteArray("its length of 2147483665 s does not fit");
        // samples of 2^32-1 s in a time scale of 1: 136 years apart, so that none plays
        QTest::newRow("time scale 1, samples of 2^32-1 s") << dir + "seed_length_timescale_1_overflow.mp4"
                                                           << int(DVK_ERR_FAILED) << QByteArray("has no frame to play");
    }

    void lengthsAreWhatTheFragmentsHold()
    {
        QFETCH(QString, file);
        QFETCH(int, seconds);
        QFETCH(QByteArray, refusal);
        std::string why;
        QVERIFY2(checkMp4Bounds(file.toStdString(), &why), why.c_str());
        rec.clear();
        QCOMPARE(DVK_Loc_GetFileRecordTime(file.toUtf8().constData()), seconds);
        if (seconds < 0) {
            QCOMPARE(DVK_GetLastError(), seconds);
            QVERIFY(logged(refusal));
        }
        // a length that does not fit is the open's refusal too: one length per file
        const int frames = framesOf(file);
        QVERIFY2(seconds < 0 ? frames == -1 : frames == 3, qPrintable(QString::number(frames)));
    }

    // One length per file, the span of the frames a player gets, the same with and without an
    // mfra. A gap between fragments, ahead or back, plays on: its frames are read (all of them,
    // as ffprobe reads them), counted in the length and reached by a seek. A fragment whose
    // samples would start more than a day from the others (years ahead, or back past the
    // start) ends what plays there, and the frames handed on and the seeks taken stay inside
    // it. The length ends a second after the last frame starts, whatever that frame's duration.
    // The files (make_crafted.py) are one-picture fragments of 4 s, four in line (16 s) and a
    // fifth as named, or the last three moved by a gap after the second.
    void oneLengthWhateverTheMfra_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seconds");   // negative: refused by the open and the length
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("lastMs");
        QTest::addColumn<int>("seekTo");    // a seek past the gap, or into what plays
        QTest::addColumn<int>("landsMs");   // the frame it leads to; -1: refused
        QTest::newRow("in line") << "in_line" << 17 << 5 << 0 << 16000 << 8 << 8000;
        QTest::newRow("last at 2^31-2 s") << "last_at_int32_max_less_1_s" << 13 << 4 << 0 << 12000 << 12 << 12000;
        QTest::newRow("last at 2^31-1 s") << "last_at_int32_max_s" << 13 << 4 << 0 << 12000 << 12 << 12000;
        QTest::newRow("last at 2^31 s") << "last_at_int32_max_plus_1_s" << 13 << 4 << 0 << 12000 << 14 << -1;
        // the demuxer takes it as -1: back, where its search of the index lands, past the span:
        // the file is read from its start
        QTest::newRow("last tfdt 2^64-1") << "last_tfdt_2_64_less_1" << 13 << 4 << 0 << 12000 << 8 << 0;
        // the demuxer refuses its run whether it reads it for a play or for a length
        QTest::newRow("last tfdt 2^63-1") << "last_tfdt_2_63_less_1" << int(DVK_ERR_FAILED) << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("5 s gap after 8 s") << "gap_of_5_s" << 22 << 5 << 0 << 21000 << 13 << 13000;
        QTest::newRow("10 s gap after 8 s") << "gap_of_10_s" << 27 << 5 << 0 << 26000 << 18 << 18000;
        QTest::newRow("60 s gap after 8 s") << "gap_of_60_s" << 77 << 5 << 0 << 76000 << 68 << 68000;
        QTest::newRow("an hour's gap after 8 s") << "gap_of_1_h" << 3617 << 5 << 0 << 3616000 << 3608 << 3608000;
        QTest::newRow("frames 20 s less than a day apart")
            << "gap_of_a_day_less_36_s" << 86381 << 5 << 0 << 86380000 << 86372 << 86372000;
        QTest::newRow("frames a day and 8 s apart") << "gap_of_a_day" << 5 << 2 << 0 << 4000 << 8 << -1;
        // 0, 4, then 2, 6, 10 s
        QTest::newRow("6 s back after 8 s") << "back_6_s" << 11 << 5 << 0 << 10000 << 6 << 6000;
        // 16, 12, 8, 4, 0 s: the demuxer's search of its index, which takes its times to go
        // up, lands on the last; a seek to the start reads from the first
        QTest::newRow("backwards") << "backwards" << 17 << 5 << 16000 << 0 << 8 << 0;
        QTest::newRow("backwards, a seek to the start") << "backwards" << 17 << 5 << 16000 << 0 << 0 << 16000;
    }

    void oneLengthWhateverTheMfra()
    {
        QFETCH(QString, kind);
        QFETCH(int, seconds);
        QFETCH(int, frames);
        QFETCH(int, firstMs);
        QFETCH(int, lastMs);
        QFETCH(int, seekTo);
        QFETCH(int, landsMs);
        for (const char *mfra : {"", "_no_mfra"}) {
            const QString file = kSeeds + "/local_file/seed_jump_" + kind + mfra + ".mp4";
            const QByteArray path = file.toUtf8();
            std::string why;
            QVERIFY2(checkMp4Bounds(file.toStdString(), &why), why.c_str());
            QCOMPARE(DVK_Loc_GetFileRecordTime(path.constData()), seconds);
            TV_VideoParams v;
            TV_AudioParams a;
            const int64_t h = DVK_Loc_OpenFile(path.constData(), &v, &a);
            if (seconds < 0) {
                QCOMPARE(h, int64_t(0));
                QCOMPARE(DVK_GetLastError(), seconds);
                continue;
            }
            QVERIFY2(h > 0, mfra);
            QCOMPARE(DVK_Loc_GetFilePlayPos(h), 0);
            int kind = 0, size, key, count = 0;
            char *data;
            int64_t t, d, first = -1, last = -1;
            for (int pass = 0; pass < 2; ++pass) {
                count = 0;
                while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
                    DVK_FreeBuffer(data);
                    if (count++ == 0)
                        first = t;
                    last = t;
                    QVERIFY2(t >= 0 && t <= int64_t(seconds) * 1000, qPrintable(QString::number(t)));
                }
                QCOMPARE(count, frames);
                QCOMPARE(first, int64_t(firstMs));
                QCOMPARE(last, int64_t(lastMs));
                QVERIFY(DVK_Loc_GetFilePlayPos(h) <= seconds);
                // past the length a seek is refused; to the start it is taken and plays again
                QCOMPARE(DVK_Loc_SeekFile(h, seconds + 1), int(DVK_ERR_FAILED));
                QCOMPARE(DVK_Loc_SeekFile(h, 100000), int(DVK_ERR_FAILED));
                QCOMPARE(pass == 0 ? DVK_Loc_SeekFile(h, 0) : DVK_Loc_ResetFile(h), 0);
            }
            const int seek = DVK_Loc_SeekFile(h, seekTo);
            QCOMPARE(seek, landsMs < 0 ? int(DVK_ERR_FAILED) : 0);
            if (seek == 0) {
                QCOMPARE(DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key), 0);
                DVK_FreeBuffer(data);
                QCOMPARE(t, int64_t(landsMs));
            }
            DVK_Loc_CloseFile(h);
            // ffprobe reads every fragment: all of them play unless the span ended early
            const ProbeInfo probe = ffprobe(file);
            QVERIFY(probe.ok);
            QVERIFY2(frames == 5 ? probe.videoFrames == 5 : probe.videoFrames > frames,
                     qPrintable(QString::number(probe.videoFrames)));
        }
    }

    // Whatever a file's tables claim for its end (the movie's 20 s over pictures all at 0, an
    // edit of 2^32-1 ms, a last picture of 4 G ticks, edits that put the pictures before the
    // file), its length ends within a second after its last frame starts, and a read through
    // hands on no more frames than it has samples (2,000 edits showed 3 pictures as 2,000).
    // The files are make_crafted.py's.
    void lengthEndsWithTheLastFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("lastMs");
        // three pictures at 0, 200 and 400 ms in a movie claiming 20 s
        QTest::newRow("time-to-sample deltas of 0") << "deltas_of_0" << 1 << 3 << 0;
        QTest::newRow("4 G samples per chunk") << "4G_samples_per_chunk" << 1 << 1 << 0;
        QTest::newRow("2,000 edits of no duration") << "2000_edits_of_0" << 1 << 3 << 0;
        QTest::newRow("an edit of 2^32-1 ms") << "edit_of_2_32_ms" << 1 << 3 << 400;
        QTest::newRow("composition offsets at their bound") << "ctts_at_bound" << 1 << 3 << 400;
        // three pictures of 7 s, moved 21 s before the file (held at a second before it)
        QTest::newRow("2,000 fragment edits at the end") << "21s_2000_edits_at_end" << 0 << 3 << -1000;
        // the fragmented seed's three pictures, the last lasting 4 G ticks (419,430 s)
        QTest::newRow("a last picture of 4 G ticks") << "last_lasting_4G_ticks" << 1 << 3 << 400;
    }

    void lengthEndsWithTheLastFrame()
    {
        QFETCH(QString, name);
        QFETCH(int, seconds);
        QFETCH(int, frames);
        QFETCH(int, lastMs);
        const QByteArray path = (kSeeds + "/local_file/seed_length_" + name + ".mp4").toUtf8();
        QCOMPARE(DVK_Loc_GetFileRecordTime(path.constData()), seconds);
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(path.constData(), &v, &a);
        QVERIFY(h > 0);
        int kind, size, key, count = 0;
        char *data;
        int64_t t, d, last = INT64_MIN;
        while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
            DVK_FreeBuffer(data);
            ++count;
            last = t;
        }
        QCOMPARE(count, frames);
        QCOMPARE(last, int64_t(lastMs));
        // past the whole second the length rounds up to
        QCOMPARE(DVK_Loc_SeekFile(h, seconds + 2), int(DVK_ERR_FAILED));
        DVK_Loc_CloseFile(h);
    }

    // A file with no frame to hand on has no length: the open refuses it and the length gives
    // the open's error, bounded by packets rather than by the deadline (60 s here). A track
    // whose stts swallows the rest of its sample table has no sample; a million ten-byte
    // samples at one time without a picture size kept the demuxer's probe reading 5 MB of
    // them (1.1 s and 290 MB, each call); with the seed's picture size, every read passed
    // over the million samples the video filter does not take (1.1 s each) to find none.
    void fileWithoutFrameHasNoLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("reason");
        const QByteArray plain = readAll(kSeeds + "/local_file/seed_plain.mp4");
        QTest::newRow("stts swallows its table") << readAll(kSeeds + "/local_file/seed_stts_swallows_its_table.mp4")
                                                 << QByteArray("has no frame to play");
        QTest::newRow("4,096 samples of 10 bytes, no picture size")
            << readAll(kSeeds + "/local_file/seed_tiny_samples_4096_no_picture_size.mp4")
            << QByteArray("are not described within its first 2000 packets");
        QTest::newRow("1 M samples of 10 bytes, no picture size (10 MB)")
            << tinySamples(plain, 1 << 20, false) << QByteArray("are not described within its first 2000 packets");
        QTest::newRow("1 M samples of 10 bytes (10 MB)")
            << tinySamples(plain, 1 << 20, true) << QByteArray("has no frame in 2000 packets");
    }

    void fileWithoutFrameHasNoLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, reason);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        const QString file = dir.filePath("noframe.mp4");
        QVERIFY(writeAll(file, bytes));
        std::string why;
        QVERIFY2(checkMp4Bounds(file.toStdString(), &why), why.c_str());
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "60000"), 0);
        rec.clear();
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        const int error = DVK_GetLastError();
        const int seconds = DVK_Loc_GetFileRecordTime(file.toUtf8().constData());
        const int lengthError = DVK_GetLastError();
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "5000"), 0);
        QCOMPARE(h, int64_t(0));
        QCOMPARE(error, int(DVK_ERR_FAILED));
        QCOMPARE(seconds, int(DVK_ERR_FAILED));
        QCOMPARE(lengthError, int(DVK_ERR_FAILED));
        QVERIFY(logged(reason));
    }

    // An edit a fragmented file may have (at the end of its samples, inside the second allowed
    // past them) still moves its pictures 21 s before the file: the frames handed out stay
    // within a second of it, and so do the position and a reset. Its last picture starts 7 s
    // before the file: its length is 0.
    void framesStayWithinASecondOfTheFile()
    {
        const QString file = kSeeds + "/local_file/seed_length_21s_elst_at_end.mp4";
        const int seconds = DVK_Loc_GetFileRecordTime(file.toUtf8().constData());
        QCOMPARE(seconds, 0);
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        QVERIFY(h > 0);
        int kind, size, key, frames = 0;
        char *data;
        int64_t t, d;
        while (DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key) == 0) {
            ++frames;
            QVERIFY2(t >= -1000 && t <= int64_t(seconds + 1) * 1000, qPrintable(QString::number(t)));
            DVK_FreeBuffer(data);
        }
        QCOMPARE(frames, 3);
        QVERIFY(DVK_Loc_GetFilePlayPos(h) >= 0);
        QCOMPARE(DVK_Loc_ResetFile(h), 0);
        DVK_Loc_CloseFile(h);
    }

    // A seek that reads stops at the open's deadline with -119 and a log line, as an open does:
    // a file whose segment index names its fragments is read a fragment at a time, and its
    // last fragment (half a million samples, 2 MB of run) is read by the seek that comes to
    // it. The position is kept; libavformat, stopped midway through the fragment, would keep
    // the part it read as the whole (reading there then failed), so the file is read again:
    // a reset is taken, and the same seek succeeds and plays on without the deadline.
    void seekStopsAtTheDeadline()
    {
        QTemporaryDir dir;
        QString path;
        const int64_t h = openWithLongLastFragment(dir, &path);
        QVERIFY(h > 0);
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "1"), 0);
        rec.clear();
        const int late = DVK_Loc_SeekFile(h, 1);
        const int error = DVK_GetLastError();
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "5000"), 0);
        QCOMPARE(late, int(DVK_ERR_RSP_TIMEOUT));
        QCOMPARE(error, int(DVK_ERR_RSP_TIMEOUT));
        QVERIFY(logged("a seek to 1 s in " + path.toUtf8() + " is stopped: not done within 1 ms"));
        QCOMPARE(DVK_Loc_GetFilePlayPos(h), 0);
        QCOMPARE(DVK_Loc_ResetFile(h), 0);
        QCOMPARE(DVK_Loc_SeekFile(h, 1), 0);
        int kind, size, key;
        char *data;
        int64_t t, d;
        QCOMPARE(DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key), 0);
        DVK_FreeBuffer(data);
        DVK_Loc_CloseFile(h);
    }

    // A read has the open's deadline too: in the file of seekStopsAtTheDeadline, the read that
    // comes to the last fragment (2 MB of run, read when reading reaches it) stops there with
    // -119 and a log line; the next call plays on (from the file's start when libavformat was
    // stopped midway through a fragment, which is then read again).
    void readStopsAtTheDeadline()
    {
        QTemporaryDir dir;
        QString path;
        const int64_t h = openWithLongLastFragment(dir, &path);
        QVERIFY(h > 0);
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "1"), 0);
        rec.clear();
        int kind, size, key, frames = 0, rc;
        char *data;
        int64_t t, d;
        while ((rc = DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key)) == 0 && frames < 10) {
            DVK_FreeBuffer(data);
            ++frames;
        }
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "5000"), 0);
        QCOMPARE(rc, int(DVK_ERR_RSP_TIMEOUT));
        QVERIFY2(frames <= 3, qPrintable(QString::number(frames)));   // the two fragments before it
        QVERIFY(logged("a read of " + path.toUtf8() + " is stopped: no frame within 1 ms"));
        QCOMPARE(DVK_Loc_ReadFrame(h, &kind, &data, &size, &t, &d, &key), 0);
        DVK_FreeBuffer(data);
        QVERIFY2(t >= 0 && t <= 400, qPrintable(QString::number(t)));
        DVK_Loc_CloseFile(h);
    }

    // The box check asks the open's deadline as it walks: a file of half a million empty boxes
    // (within the bound) is refused with -119 as soon as a deadline of 1 ms has passed, by the
    // open and by the length alike, rather than once the whole file was read.
    void boxCheckStopsAtTheDeadline()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("boxes.mp4");
        QVERIFY(writeAll(file, readAll(kSeeds + "/local_file/seed_plain.mp4") + emptyBoxes((1 << 19) - 100)));
        std::string why;
        Mp4Facts facts;
        QVERIFY(!checkMp4Bounds(file.toStdString(), &why, std::chrono::steady_clock::now(), &facts));
        QVERIFY(facts.timedOut);
        QVERIFY2(QString::fromStdString(why).startsWith("not checked within the deadline"), why.c_str());
        QVERIFY2(checkMp4Bounds(file.toStdString(), &why, std::chrono::steady_clock::time_point::max(), &facts),
                 why.c_str());
        QVERIFY(!facts.timedOut);

        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "1"), 0);
        QElapsedTimer timer;
        timer.start();
        TV_VideoParams v;
        TV_AudioParams a;
        const int64_t h = DVK_Loc_OpenFile(file.toUtf8().constData(), &v, &a);
        const int error = DVK_GetLastError();
        const int seconds = DVK_Loc_GetFileRecordTime(file.toUtf8().constData());
        const qint64 ms = timer.elapsed();
        QCOMPARE(DVK_SetOption("local/open_timeout_ms", "5000"), 0);
        QCOMPARE(h, int64_t(0));
        QCOMPARE(error, int(DVK_ERR_RSP_TIMEOUT));
        QCOMPARE(seconds, int(DVK_ERR_RSP_TIMEOUT));
        // a check that read it whole before it asked the deadline took 0.35 s of the two calls
        QVERIFY2(ms < 150, qPrintable(QString::number(ms)));
    }

    // The recovery cuts a crash's file back to its whole fragments; when those still claim
    // more than the file holds, it stays "<name>.mp4.part" with a log line.
    void recoveryLeavesCraftedFilesUnfinished()
    {
        QTemporaryDir root;
        const QString day = root.filePath("record/dev/2026-12-01");
        QVERIFY(QDir().mkpath(day));
        QByteArray torn = readAll(kSeeds + "/local_file/seed_fragmented.mp4");
        torn.chop(86 + 100);
        QVERIFY(writeAll(day + "/080000-vv-0.mp4.part", torn));
        QVERIFY(writeAll(day + "/090000-vv-0.mp4.part", readAll(kSeeds + "/local_file_crafted/trun_80M_samples.mp4")));
        rec.clear();
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);   // files written a moment ago
        QCOMPARE(DVK_Loc_RecoverRecordFiles(root.path().toUtf8().constData()), 1);
        QCOMPARE(framesOf(day + "/080000-vv-0.mp4"), 2);
        QVERIFY(QFile::exists(day + "/090000-vv-0.mp4.part"));
        QVERIFY(!QFile::exists(day + "/090000-vv-0.mp4"));
        QVERIFY(logged("cannot finish " + day.toUtf8() + "/090000-vv-0.mp4.part: trun brings the samples"));
    }
};

QTEST_GUILESS_MAIN(TestDevkoraBoundedFiles)
#include "tst_devkora_bounded_files.moc"
