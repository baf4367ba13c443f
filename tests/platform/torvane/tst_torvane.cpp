// The MP4 writer against ffprobe: codec, picture size from the bitstream, duration,
// audio, and the refusals of the one-file-at-a-time calls.

#include "ffprobe_info.h"
#include "media_fixtures.h"
#include "mp4_scan.h"
#include "mp4_writer.h"
#include "test_support.h"
#include "torvane.h"

#include <QFile>
#include <QtTest>

#include <sys/resource.h>

#include <cstring>
#include <random>
#include <vector>

using namespace vantora::test;

namespace {

TV_VideoParams videoBlock(const char *codec)
{
    TV_VideoParams v{};
    strncpy(v.szCodec, codec, 255);
    v.iWidth = 2304;   // the export worker's fixed values; the file must take the real size
    v.iHeight = 1296;
    v.iReserved = 8;
    v.iFrameRate = 15;
    v.iBitRate = 2000;
    return v;
}

// frame with the NAL units of the given types taken out (Annex B, 4-byte start codes kept)
std::vector<uint8_t> withoutNals(const std::vector<uint8_t> &frame, bool hevc, const QList<int> &types)
{
    std::vector<size_t> starts;   // offsets of the start codes
    for (size_t i = 0; i + 3 <= frame.size(); ++i)
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            starts.push_back(i > 0 && frame[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<uint8_t> out;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t begin = starts[n], end = n + 1 < starts.size() ? starts[n + 1] : frame.size();
        const size_t header = begin + (frame[begin + 2] == 1 ? 3 : 4);
        const int type = hevc ? (frame[header] >> 1) & 0x3F : frame[header] & 0x1F;
        if (!types.contains(type))
            out.insert(out.end(), frame.begin() + long(begin), frame.begin() + long(end));
    }
    return out;
}

TV_AudioParams audioBlock(const char *codec)
{
    TV_AudioParams a{};
    strncpy(a.szCodec, codec, 255);
    a.iSampleRate = 8000;
    a.iBitsPerSample = 16;
    a.iChannels = 1;
    a.iReserved = 8;
    a.iBitRate = 64000;
    return a;
}

struct Box {
    QByteArray type;
    qint64 at, size;
};

// top-level boxes of a file we wrote (32-bit sizes only)
QList<Box> topBoxes(const QByteArray &f)
{
    QList<Box> out;
    qint64 pos = 0;
    while (pos + 8 <= f.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(f.constData() + pos);
        const qint64 size = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (size < 8)
            break;
        out << Box{f.mid(int(pos + 4), 4), pos, size};
        pos += size;
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 320 x 240 H.264 at 25 a second, a key frame a second, 4 s
media::EncodedVideo fourSecondsOfH264(std::string *error)
{
    media::VideoOptions vo;
    vo.codec = "H264";
    vo.width = 320;
    vo.height = 240;
    vo.fps = 25;
    vo.gop = 25;
    vo.frames = 100;
    return media::makeVideo(vo, error);
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

class TstTorvane : public QObject {
    Q_OBJECT

private slots:
    void writesPlayableFiles_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("probeName");
        QTest::addColumn<bool>("withAudio");
        QTest::newRow("h264+g711") << "H264" << "h264" << true;
        QTest::newRow("h265") << "H265" << "hevc" << false;
    }

    void writesPlayableFiles()
    {
        QFETCH(QString, codec);
        QFETCH(QString, probeName);
        QFETCH(bool, withAudio);
        media::VideoOptions vo;
        vo.codec = codec.toStdString();
        vo.width = 320;
        vo.height = 240;
        vo.fps = 25;
        vo.gop = 25;
        vo.frames = 100;   // 4 s
        std::string error;
        const media::EncodedVideo ev = media::makeVideo(vo, &error);
        if (!ev.ok())
            QSKIP(error.c_str());
        const auto g711 = media::makeG711u(media::makeTone(8000, 1, 440, 4.2));

        TempProgramDir dir;
        const QString path = dir.filePath("export.mp4");
        QVERIFY(TV_CreateMp4File(path.toUtf8().constData(), videoBlock(codec.toLatin1().constData()),
                                 audioBlock(withAudio ? "G711U" : "")) >= 0);
        const int64_t t0 = 1765000000000LL;   // stamps start where the recording is
        size_t audioPos = 0;
        for (size_t i = 0; i < ev.frames.size(); ++i) {
            const int64_t t = t0 + int64_t(i) * 40;
            QCOMPARE(TV_WriteMp4Frame(reinterpret_cast<const char *>(ev.frames[i].data()),
                                      int(ev.frames[i].size()), 1, t, ev.keyFrames[i] ? 1 : 0), 1);
            // 320 G.711 bytes = 40 ms of audio per picture
            if (withAudio && audioPos + 320 <= g711.size()) {
                QCOMPARE(TV_WriteMp4Frame(reinterpret_cast<const char *>(g711.data() + audioPos), 320, 0,
                                          t, 1), 1);
                audioPos += 320;
            }
        }
        QCOMPARE(TV_CloseMp4FileResult(), 0);   // finished whole
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, probeName);
        QCOMPARE(info.width, 320);
        QCOMPARE(info.height, 240);
        QCOMPARE(info.videoFrames, 100);
        QVERIFY2(qAbs(info.durationS - 4.0) < 0.2, qPrintable(QString::number(info.durationS)));
        QCOMPARE(info.audioCodec, withAudio ? QString("aac") : QString());
        if (withAudio) {
            // 4 s of 8 kHz sound in AAC frames of 1,024 samples: none lost at the close
            QVERIFY2(qAbs(info.audioPackets - 31) <= 2, qPrintable(QString::number(info.audioPackets)));
        }
    }

    // Sound handed over far ahead of the picture (in bursts larger than the encoder's
    // queue) makes the writer wait for the encoder, not drop or reorder: every second of
    // it is in the file, and the file reads whole.
    void soundInBursts()
    {
        std::string error;
        const media::EncodedVideo ev = fourSecondsOfH264(&error);
        if (!ev.ok())
            QSKIP(error.c_str());
        const auto g711 = media::makeG711u(media::makeTone(8000, 1, 440, 8.0));
        TempProgramDir dir;
        const QString path = dir.filePath("bursts.mp4");
        Mp4Writer w;
        QCOMPARE(w.open(path.toStdString(), videoBlock("H264"), audioBlock("G711U")), 0);
        const int64_t t0 = 1765000000000LL;
        QCOMPARE(w.writeVideo(ev.frames[0].data(), int(ev.frames[0].size()), t0, true), 1);
        for (int burst = 0; burst < 3; ++burst)   // 24 s of sound, 8 s per call
            QCOMPARE(w.writeAudio(g711.data(), int(g711.size()), t0 + burst * 8000), 1);
        for (size_t i = 1; i < ev.frames.size(); ++i)
            QCOMPARE(w.writeVideo(ev.frames[i].data(), int(ev.frames[i].size()), t0 + int64_t(i) * 40,
                                  ev.keyFrames[i]), 1);
        QCOMPARE(w.close(), 0);
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoFrames, 100);
        QCOMPARE(info.audioCodec, QString("aac"));
        QVERIFY2(qAbs(info.audioPackets - 24 * 8000 / 1024) <= 2, qPrintable(QString::number(info.audioPackets)));
    }

    // Live stamps jitter by a millisecond or two; each picture keeps its own stamp in the
    // file, across the fragments a key frame starts too (ffprobe reads the times back), so a
    // seek to a key frame's second finds that key frame.
    void stampsKeptAcrossFragments()
    {
        std::string error;
        const media::EncodedVideo ev = fourSecondsOfH264(&error);
        if (!ev.ok())
            QSKIP(error.c_str());
        TempProgramDir dir;
        const QString path = dir.filePath("jitter.mp4");
        Mp4Writer w;
        QCOMPARE(w.open(path.toStdString(), videoBlock("H264"), audioBlock("")), 0);
        const int64_t t0 = 1765000000000LL;
        static const int jitter[5] = {0, 1, -1, 2, 0};
        QList<qint64> stamps;   // from the first picture, in ms
        for (size_t i = 0; i < ev.frames.size(); ++i) {
            // the picture before each key frame comes a millisecond early
            const int64_t rel = int64_t(i) * 40 + (ev.keyFrames[(i + 1) % ev.frames.size()] ? -1 : jitter[i % 5]);
            stamps << (i == 0 ? 0 : rel);
            QCOMPARE(w.writeVideo(ev.frames[i].data(), int(ev.frames[i].size()), t0 + stamps.last(), ev.keyFrames[i]),
                     1);
        }
        QCOMPARE(w.close(), 0);
        QCOMPARE(w.wholeFragments(), 4);
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
                                "-of", "csv=p=0", path});
        QVERIFY(probe.waitForFinished(60000) && probe.exitCode() == 0);
        const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), stamps.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(qAbs(lines[i].trimmed().toDouble() * 1000 - double(stamps[i])) < 0.5,
                     qPrintable(QString("picture %1: %2 s, stamped %3 ms").arg(i).arg(QString(lines[i])).arg(stamps[i])));
    }

    void refusals()
    {
        TV_CloseMp4File();   // nothing open: nothing happens
        QCOMPARE(TV_CloseMp4FileResult(), 0);
        QVERIFY(TV_WriteMp4Frame("abc", 3, 1, 0, 1) != 1);
        TempProgramDir dir;
        const QString existing = dir.writeFile("taken.mp4", "x");
        QVERIFY(TV_CreateMp4File(existing.toUtf8().constData(), videoBlock("H264"), audioBlock("")) < 0);
        QCOMPARE(QFile(existing).size(), qint64(1));   // left alone
        QVERIFY(TV_CreateMp4File(dir.filePath("no/such/folder/x.mp4").toUtf8().constData(),
                                 videoBlock("H264"), audioBlock("")) < 0);
        QVERIFY(TV_CreateMp4File(dir.filePath("bad.mp4").toUtf8().constData(), videoBlock("MJPG"),
                                 audioBlock("")) < 0);
        TV_CloseMp4File();
    }

    // A frame before the first key frame is held back; the file starts at the key frame.
    void startsAtKeyFrame()
    {
        media::VideoOptions vo;
        vo.frames = 60;
        vo.gop = 20;
        const auto ev = media::makeVideo(vo);
        if (!ev.ok())
            QSKIP("no H.264 encoder");
        TempProgramDir dir;
        const QString path = dir.filePath("seek.mp4");
        QVERIFY(TV_CreateMp4File(path.toUtf8().constData(), videoBlock("H264"), audioBlock("")) >= 0);
        for (int i = 5; i < 60; ++i)   // as after a seek: starts mid-GOP
            TV_WriteMp4Frame(reinterpret_cast<const char *>(ev.frames[i].data()), int(ev.frames[i].size()),
                             1, 1000 + i * 40, ev.keyFrames[i] ? 1 : 0);
        TV_CloseMp4File();
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoFrames, 40);   // from the key frame at 20 on
    }

    // A first key frame without (all of) its parameter sets is refused; the writer stays
    // open and the next key frame that carries them starts the file.
    void keyFrameWithoutParameterSets_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QList<int>>("stripped");
        QTest::addColumn<bool>("viaCalls");   // through the TV_ calls instead of the class
        QTest::newRow("h264 none") << "H264" << QList<int>{7, 8} << false;
        QTest::newRow("h264 no PPS") << "H264" << QList<int>{8} << false;
        QTest::newRow("h264 calls") << "H264" << QList<int>{7, 8} << true;
        QTest::newRow("h265 none") << "H265" << QList<int>{32, 33, 34} << false;
        QTest::newRow("h265 no VPS") << "H265" << QList<int>{32} << false;
    }

    void keyFrameWithoutParameterSets()
    {
        QFETCH(QString, codec);
        QFETCH(QList<int>, stripped);
        QFETCH(bool, viaCalls);
        media::VideoOptions vo;
        vo.codec = codec.toStdString();
        vo.frames = 75;
        vo.gop = 25;
        std::string error;
        const media::EncodedVideo ev = media::makeVideo(vo, &error);
        if (!ev.ok())
            QSKIP(error.c_str());
        QVERIFY(ev.keyFrames[0] && ev.keyFrames[25] && !ev.keyFrames[1]);
        const bool hevc = codec == "H265";
        const std::vector<uint8_t> bare = withoutNals(ev.frames[0], hevc, stripped);
        QVERIFY(bare.size() < ev.frames[0].size() && !bare.empty());

        TempProgramDir dir;
        const QString path = dir.filePath("late.mp4");
        Mp4Writer w;
        auto write = [&](const std::vector<uint8_t> &f, int64_t t, bool key) {
            if (viaCalls)
                return TV_WriteMp4Frame(reinterpret_cast<const char *>(f.data()), int(f.size()), 1, t, key ? 1 : 0);
            return w.writeVideo(f.data(), int(f.size()), t, key);
        };
        if (viaCalls)
            QCOMPARE(TV_CreateMp4File(path.toUtf8().constData(), videoBlock(codec.toLatin1().constData()),
                                      audioBlock("")), 0);
        else
            QCOMPARE(w.open(path.toStdString(), videoBlock(codec.toLatin1().constData()), audioBlock("")), 0);
        const int64_t t0 = 1765000000000LL;
        const int refused = write(bare, t0, true);
        if (viaCalls) {
            QVERIFY(refused != 1);
        } else {
            QCOMPARE(refused, int(Mp4Writer::ErrNoParameterSets));
            QVERIFY(w.isOpen() && !w.failed());
        }
        // a second bare key frame is refused alike; the pictures of that GOP are held back
        QCOMPARE(write(bare, t0 + 40, true), refused);
        for (int i = 1; i < 25; ++i)
            QCOMPARE(write(ev.frames[i], t0 + i * 40, false), viaCalls ? 1 : int(Mp4Writer::Skipped));
        for (int i = 25; i < 75; ++i)
            QCOMPARE(write(ev.frames[i], t0 + i * 40, ev.keyFrames[i]), 1);
        if (viaCalls) {
            TV_CloseMp4File();
        } else {
            QVERIFY(!w.failed());
            QCOMPARE(w.durationMs(), int64_t(49 * 40));
            QCOMPARE(w.close(), 0);
        }
        const ProbeInfo info = ffprobe(path);
        QVERIFY(info.ok);
        QCOMPARE(info.videoCodec, hevc ? QString("hevc") : QString("h264"));
        QCOMPARE(info.width, 320);
        QCOMPARE(info.videoFrames, 50);   // from the key frame at 25 on
        QVERIFY2(qAbs(info.durationS - 2.0) < 0.2, qPrintable(QString::number(info.durationS)));
    }

    // A write that fails (file size limit standing in for a full disk) is reported, and
    // what was written before stays readable.
    void fullDiskKeepsWhatWasWritten()
    {
        media::VideoOptions vo;
        vo.frames = 250;
        vo.gop = 25;
        vo.detailed = true;
        const auto ev = media::makeVideo(vo);
        if (!ev.ok())
            QSKIP("no H.264 encoder");
        TempProgramDir dir;
        const std::string path = dir.filePath("full.mp4").toStdString();
        Mp4Writer w;
        QCOMPARE(w.open(path, videoBlock("H264"), audioBlock("")), 0);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 200 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        int failedAt = -1;
        for (int i = 0; i < 250 && failedAt < 0; ++i)
            if (w.writeVideo(ev.frames[i].data(), int(ev.frames[i].size()), i * 40, ev.keyFrames[i]) < 0)
                failedAt = i;
        const int closeRc = w.close();
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY2(failedAt > 25, "the limit must be reached after the first fragments");
        QCOMPARE(closeRc, int(Mp4Writer::ErrWrite));
        const ProbeInfo info = ffprobe(QString::fromStdString(path));
        QVERIFY(info.ok);
        QVERIFY(info.videoFrames >= 25 && info.videoFrames <= failedAt);
        // cut back to whole fragments: nothing torn at the end, key frame to key frame
        const Mp4Scan scan = scanMp4(path);
        QCOMPARE(scan.wholeEnd, scan.fileSize);
        QCOMPARE(w.wholeFragments(), scan.videoFragments);
        QCOMPARE(info.videoFrames, 25 * scan.videoFragments);
        QCOMPARE(w.lastError(), EFBIG);
    }

    // A file cut by a crash: the whole fragments are kept, anything torn, foreign or lying
    // about its size is cut off, and a file with no whole fragment of video stays unchanged.
    void recoveryOfTornFiles_data()
    {
        QTest::addColumn<QString>("where");      // box the cut lies in, or the kind of damage
        QTest::addColumn<int>("fragment");       // which box of that type (0 = first)
        QTest::addColumn<int>("keptFrames");     // -1: left unchanged
        QTest::newRow("inside ftyp") << "ftyp" << 0 << -1;
        QTest::newRow("inside moov") << "moov" << 0 << -1;
        QTest::newRow("inside first moof") << "moof" << 0 << -1;
        QTest::newRow("inside first mdat") << "mdat" << 0 << -1;
        QTest::newRow("inside third moof") << "moof" << 2 << 50;
        QTest::newRow("inside third mdat") << "mdat" << 2 << 50;
        QTest::newRow("garbage tail") << "garbage" << 0 << 100;
        QTest::newRow("mdat size beyond the end") << "oversize" << 3 << 75;
        QTest::newRow("moof size of 0") << "zerosize" << 1 << 25;
    }

    void recoveryOfTornFiles()
    {
        QFETCH(QString, where);
        QFETCH(int, fragment);
        QFETCH(int, keptFrames);
        const QByteArray whole = fragmentedFile();
        if (whole.isEmpty())
            QSKIP("no H.264 encoder");
        const QList<Box> boxes = topBoxes(whole);
        // the file as a crash leaves it: no mfra
        QByteArray f = whole.left(int(boxes.last().type == "mfra" ? boxes.last().at : whole.size()));
        auto nth = [&](const char *type, int n) {
            for (const Box &b : boxes)
                if (b.type == type && n-- == 0)
                    return b;
            return Box{};
        };
        if (where == "garbage") {
            f.append(QByteArray("\x00\x00\x01\x00junk", 8)).append(300, '\x5a');
        } else if (where == "oversize" || where == "zerosize") {
            const Box b = nth(where == "oversize" ? "mdat" : "moof", fragment);
            const quint32 size = where == "oversize" ? quint32(f.size() - b.at + 1000) : 0;
            for (int i = 0; i < 4; ++i)
                f[int(b.at) + i] = char(size >> (24 - 8 * i));
        } else {
            const Box b = nth(where.toLatin1().constData(), fragment);
            QVERIFY(b.size > 0);
            f.truncate(int(b.at + b.size / 2));
        }
        TempProgramDir dir;
        const QString path = dir.filePath("torn.mp4.part");
        QVERIFY(writeAll(path, f));
        Mp4Scan scan;
        const bool cut = cutMp4ToWhole(path.toStdString(), &scan);
        QVERIFY(scan.wholeEnd <= f.size());
        if (keptFrames < 0) {
            QVERIFY(!cut);
            QCOMPARE(readAll(path), f);   // marked, not touched
            return;
        }
        QVERIFY(cut);
        QCOMPARE(QFileInfo(path).size(), scan.wholeEnd);
        QCOMPARE(scan.videoFragments, keptFrames / 25);
        const QString mp4 = dir.filePath("torn.mp4");
        QVERIFY(QFile::rename(path, mp4));
        const ProbeInfo info = ffprobe(mp4);
        QVERIFY(info.ok);
        QCOMPARE(info.videoFrames, keptFrames);
        QVERIFY2(qAbs(info.durationS - keptFrames / 25.0) < 0.1, qPrintable(QString::number(info.durationS)));
    }

    // Bounded mutation run: cuts, flipped bytes and rewritten sizes never make the scan read
    // past the file (the sanitizer build checks the reads) nor report more than there is.
    void recoveryFuzz()
    {
        const QByteArray whole = fragmentedFile();
        if (whole.isEmpty())
            QSKIP("no H.264 encoder");
        const QList<Box> boxes = topBoxes(whole);
        TempProgramDir dir;
        const std::string path = dir.filePath("fuzz.part").toStdString();
        std::mt19937 rng(62);
        for (int round = 0; round < 1500; ++round) {
            QByteArray f = whole.left(int(rng() % (whole.size() + 1)));
            const int flips = int(rng() % 8);
            for (int i = 0; i < flips && !f.isEmpty(); ++i) {
                if (rng() % 2) {   // a box size or a size inside a box
                    const Box &b = boxes[int(rng() % boxes.size())];
                    const int at = int(b.at + (rng() % 3 == 0 ? 0 : rng() % std::max<qint64>(1, std::min<qint64>(b.size, 200))));
                    for (int k = 0; k < 4 && at + k < f.size(); ++k)
                        f[at + k] = char(rng());
                } else {
                    f[int(rng() % f.size())] = char(rng());
                }
            }
            QVERIFY(writeAll(QString::fromStdString(path), f));
            const Mp4Scan s = scanMp4(path);
            QVERIFY(s.ok);
            QVERIFY(s.wholeEnd >= 0 && s.wholeEnd <= f.size());
            QVERIFY(s.headerEnd <= s.wholeEnd);
            QVERIFY(s.videoFragments <= s.fragments && s.fragments <= 4);
        }
    }

private:
    // four fragments of 25 frames, closed normally (H.264, no audio)
    static QByteArray fragmentedFile()
    {
        static QByteArray cached;
        if (!cached.isEmpty())
            return cached;
        media::VideoOptions vo;
        vo.width = 160;
        vo.height = 120;
        vo.frames = 100;
        vo.gop = 25;
        const auto ev = media::makeVideo(vo);
        if (!ev.ok())
            return {};
        TempProgramDir dir;
        const QString path = dir.filePath("whole.mp4");
        Mp4Writer w;
        if (w.open(path.toStdString(), videoBlock("H264"), audioBlock("")) != 0)
            return {};
        for (int i = 0; i < 100; ++i)
            w.writeVideo(ev.frames[i].data(), int(ev.frames[i].size()), i * 40, ev.keyFrames[i]);
        if (w.close() != 0 || w.wholeFragments() != 4)
            return {};
        cached = readAll(path);
        return cached;
    }
};

VANTORA_TEST_MAIN_CORE(TstTorvane)
#include "tst_torvane.moc"
