// The export worker on fixture cards through the real reader and MP4 writer, the files
// checked with ffprobe: one file per range, splits, codec change, lens and names, bad
// input, injected write and creation failures, stop; and an export from the window.

#include "lumexa_fixture.h"
#include "my_event.h"
#include "pattern_encoder.h"
#include "ui_lumexa.h"
#include "video_expor_thread_work_func.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <algorithm>
#include <unistd.h>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <memory>

using namespace lumexatest;

namespace {

struct Frame {
    qint64 second;
    int lens, type;
    bool key;
    quint64 stamp;
};

QVector<Frame> readList(const QString &card)
{
    QVector<Frame> frames;
    QFile f(card + ".frames.tsv");
    if (!f.open(QIODevice::ReadOnly))
        return frames;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('#') || line.isEmpty())
            continue;
        const QList<QByteArray> c = line.split('\t');
        frames.push_back({c[0].toLongLong(), c[1].toInt(), c[2].toInt(), c[3] == "1", c[6].toULongLong()});
    }
    return frames;
}

// Writes a card with audio; the generator's list lies beside it.
bool writeCard(const QString &card, const QStringList &segments, const QStringList &extra = {},
               const QString &size = "64x64")
{
    QStringList args{"--out", card, "--size", size, "--fps", "2"};
    for (const QString &s : segments)
        args << "--segment" << s;
    args << extra;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(vantora::test::executable("devsim_card"), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Probe {
    QString videoCodec, audioCodec;
    int videoFrames = -1;
    double videoDuration = -1;
    bool firstKey = false;
    bool risingPts = true;
};

Probe probe(const QString &file)
{
    Probe r;
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_packets", "-of", "json", file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return r;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    int videoIndex = -1;
    for (const QJsonValue &v : o["streams"].toArray()) {
        const QJsonObject s = v.toObject();
        if (s["codec_type"] == "video") {
            r.videoCodec = s["codec_name"].toString();
            r.videoFrames = s["nb_read_frames"].toString().toInt();
            r.videoDuration = s["duration"].toString().toDouble();
            videoIndex = s["index"].toInt();
        } else if (s["codec_type"] == "audio") {
            r.audioCodec = s["codec_name"].toString();
        }
    }
    bool first = true;
    double last = -1e9;
    for (const QJsonValue &v : o["packets"].toArray()) {
        const QJsonObject pk = v.toObject();
        if (pk["stream_index"].toInt() != videoIndex)
            continue;
        if (first)
            r.firstKey = pk["flags"].toString().startsWith('K');
        first = false;
        const double pts = pk["pts_time"].toString().toDouble();
        if (pts <= last)
            r.risingPts = false;
        last = pts;
    }
    return r;
}

// The seconds burned into the first and the last picture of a file.
bool pictureTimes(const QString &file, int width, int height, quint32 *first, quint32 *last)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QByteArray all = p.readAllStandardOutput();
    const int size = width * height;
    if (all.size() < size || all.size() % size)
        return false;
    const auto *d = reinterpret_cast<const uint8_t *>(all.constData());
    return PatternEncoder::readTimeCode(d, width, width, height, first) &&
           PatternEncoder::readTimeCode(d + all.size() - size, width, width, height, last);
}

QString fileName(qint64 t, const QString &prefix = {})
{
    return prefix + QDateTime::fromSecsSinceEpoch(t).toString("yyyyMMdd_hhmmss") + ".mp4";
}

// Records the worker's events to the window and answers a split with the seek, as the
// window does while it exports.
class EventLog : public QObject
{
public:
    QVector<QPair<int, int>> events;
    VideoExporThreadWorkFunc *worker = nullptr;
    bool passThrough = false;   // the window handles the events itself
    int seekDelayMs = 0;        // a busy window answers a split late

    bool eventFilter(QObject *, QEvent *e) override
    {
        const int t = int(e->type());
        if (t < 1001 || t > 1007)
            return false;
        const int v = static_cast<MyEvent *>(e)->m_value2;
        if (passThrough)
            return false;
        events.push_back({t, v});
        if (t == 1003)
            QTimer::singleShot(seekDelayMs, worker, [w = worker, v] { w->OnExportSeek(v); });
        return true;
    }
    int count(int type) const
    {
        int n = 0;
        for (const auto &e : events)
            n += e.first == type;
        return n;
    }
    QVector<int> values(int type) const
    {
        QVector<int> v;
        for (const auto &e : events)
            if (e.first == type)
                v << e.second;
        return v;
    }
    int terminal() const
    {
        for (const auto &e : events)
            if (e.first == 1002 || e.first >= 1004)
                return e.first;
        return 0;
    }
};

// Injected writer calls: creation or writes that fail on request.
std::atomic<int> g_failWritesFrom{-1}, g_failWritesCount{0}, g_writes{0}, g_creates{0};
QString g_removeOnSecondCreate;

int failingWrite(const char *d, int n, int video, int64_t ms, int key)
{
    const int i = g_writes++;
    if (g_failWritesFrom >= 0 && i >= g_failWritesFrom && i < g_failWritesFrom + g_failWritesCount)
        return -4;
    return TV_WriteMp4Frame(d, n, video, ms, key);
}

// writes handed over while no file was open
int g_writesWithoutFile = 0;
bool g_created = false;

int recordingWrite(const char *d, int n, int video, int64_t ms, int key)
{
    g_writesWithoutFile += !g_created;
    return TV_WriteMp4Frame(d, n, video, ms, key);
}

int recordingCreate(const char *path, TV_VideoParams v, TV_AudioParams a)
{
    g_created = true;
    return TV_CreateMp4File(path, v, a);
}

// A fake writer that records its calls.
struct FakeCall {
    char kind;   // 'c' create, 'w' write, 'x' close
    QString codec;
    int configLen, video, key;
};
QVector<FakeCall> g_fake;
int fakeCreate(const char *path, TV_VideoParams v, TV_AudioParams)
{
    QFile(QString::fromUtf8(path)).open(QIODevice::WriteOnly);
    g_fake.push_back({'c', QString::fromLatin1(v.szCodec), v.iConfigLen, 0, 0});
    return 0;
}
int fakeWrite(const char *, int, int video, int64_t, int key)
{
    g_fake.push_back({'w', {}, 0, video, key});
    return 1;
}
int fakeClose()
{
    g_fake.push_back({'x', {}, 0, 0, 0});
    return 0;
}

int countingCreate(const char *path, TV_VideoParams v, TV_AudioParams a)
{
    if (++g_creates == 2 && !g_removeOnSecondCreate.isEmpty())
        QDir(g_removeOnSecondCreate).removeRecursively();
    return TV_CreateMp4File(path, v, a);
}

} // namespace

class TestLumexaExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    BoxWatcher *m_boxes = nullptr;
    QString m_one, m_two, m_cut, m_damaged;
    qint64 m_day = 0;   // 08:00 of the fixture day

    std::unique_ptr<ToolDir> m_dir;
    std::unique_ptr<Lumexa> m_w;
    QThread m_thread;
    VideoExporThreadWorkFunc *m_worker = nullptr;
    EventLog m_log;

    QString path(const QString &name) const { return m_tmp.filePath(name); }

    void open(const QString &card)
    {
        QVERIFY(load(m_w.get(), card));
    }
    QString freshOut(const QString &name)
    {
        const QString out = path(name) + "/";
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return out;
    }
    void start(const QString &out, qint64 from, qint64 to, long split)
    {
        m_log.events.clear();
        QMetaObject::invokeMethod(m_worker, "OnStartExpor", Qt::BlockingQueuedConnection, Q_ARG(QString, out),
                                  Q_ARG(long, long(from)), Q_ARG(long, long(to)), Q_ARG(long, split));
    }
    void stop() { QMetaObject::invokeMethod(m_worker, "OnStopExpor", Qt::BlockingQueuedConnection); }
    int run(const QString &out, qint64 from, qint64 to, long split = 1800)
    {
        start(out, from, to, split);
        vantora::test::waitFor([&] { return m_log.terminal() != 0; }, 60000);
        const int t = m_log.terminal();
        stop();
        return t;
    }
    static QStringList files(const QString &out) { return QDir(out).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_day = at("2026-10-05T08:00:00");
        m_one = path("one");
        // 13 minutes of H.264, then a change to H.265
        QVERIFY(writeCard(m_one, {"2026-10-05T08:00:00,780,0x2,0x0", "2026-10-05T08:13:00,20,0x2,0x0,H265"},
                          {"--lenses", "1"}, "160x96"));
        m_two = path("two");
        QVERIFY(writeCard(m_two, {"2026-10-05T08:00:00,30,0x2,0x2"}, {"--lenses", "2"}));
        m_cut = path("cut");
        QVERIFY(writeCard(m_cut, {"2026-10-05T08:00:00,60,0x2,0x0"}, {"--lenses", "1", "--damage", "truncate"}));
        m_damaged = path("damaged");
        QVERIFY(writeCard(m_damaged, {"2026-10-05T08:00:00,60,0x2,0x0"},
                          {"--lenses", "1", "--damage", "corrupt-block"}));

        m_boxes = new BoxWatcher;
        m_dir.reset(new ToolDir);
        QSettings s(m_dir->path() + "/LumexoConfig.ini", QSettings::IniFormat);
        s.setValue("CONFIG/Language", 1);
        s.sync();
        g_autoLoadPending = false;
        m_w.reset(new Lumexa);
        m_w->driveTimer()->stop();
        m_w->installEventFilter(&m_log);
        m_worker = new VideoExporThreadWorkFunc;
        m_log.worker = m_worker;
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }
    void cleanupTestCase()
    {
        stop();
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
        m_w.reset();
        delete m_boxes;
    }
    void init()
    {
        g_exportMp4Calls = {TV_CreateMp4File, TV_WriteMp4Frame, TV_CloseMp4FileResult};
        g_failWritesFrom = -1;
        g_writes = 0;
        g_creates = 0;
        g_removeOnSecondCreate.clear();
    }

    void tenMinutesGiveOneFile()
    {
        open(m_one);
        const QString out = freshOut("ten");
        const qint64 from = m_day + 60, to = from + 600;
        QCOMPARE(run(out, from, to), 1002);
        // the first key frame at or after start - 3 to end + 1
        const QVector<Frame> list = readList(m_one);
        int frames = 0;
        quint64 first = 0, last = 0;
        for (const Frame &f : list) {
            if (f.lens != 0 || f.type != 1 || f.second < from - 3 || f.second > to + 1)
                continue;
            if (!first && !f.key)
                continue;
            if (!first)
                first = f.stamp;
            last = f.stamp;
            ++frames;
        }
        QCOMPARE(files(out), QStringList{fileName(from - 3)});
        const Probe p = probe(out + fileName(from - 3));
        QCOMPARE(p.videoCodec, QString("h264"));
        QCOMPARE(p.audioCodec, QString("aac"));
        QCOMPARE(p.videoFrames, frames);
        QVERIFY(p.firstKey);
        QVERIFY(p.risingPts);
        const double expected = double(last - first) / 90000.0 + 0.5;
        QVERIFY2(qAbs(p.videoDuration - expected) <= 0.5,
                 qPrintable(QString("%1 vs %2").arg(p.videoDuration).arg(expected)));
        quint32 firstShown = 0, lastShown = 0;
        QVERIFY(pictureTimes(out + fileName(from - 3), 160, 96, &firstShown, &lastShown));
        QCOMPARE(qint64(firstShown), from - 3);
        QCOMPARE(qint64(lastShown), to + 1);
        // progress ran over the seconds of the range; audio and video of neighbouring
        // seconds interleave, so it may step back by one
        const QVector<int> progress = m_log.values(1001);
        QVERIFY(progress.size() >= 600);
        QCOMPARE(qint64(progress.last()), to + 1);
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1] - 1);
    }

    void splitsOverlapAndStartOnKeyFrames()
    {
        open(m_one);
        const QString out = freshOut("split");
        const qint64 from = m_day + 30, to = from + 720;
        // the frames read on before the late seek must not start the next file
        m_log.seekDelayMs = 300;
        const int end = run(out, from, to, 300);
        m_log.seekDelayMs = 0;
        QCOMPARE(end, 1002);
        const QStringList names = files(out);
        QCOMPARE(names.size(), 3);
        // a split at the first key frame more than split + 4 s into a file; the next file
        // starts 3 s before it
        const QVector<int> splits = m_log.values(1003);
        QCOMPARE(splits.size(), 2);
        QCOMPARE(qint64(splits[0]), from - 3 + 305 - 3);
        QCOMPARE(names[0], fileName(from - 3));
        QCOMPARE(names[1], fileName(splits[0]));
        QCOMPARE(names[2], fileName(splits[1]));
        for (const QString &n : names) {
            const Probe p = probe(out + n);
            QVERIFY2(p.firstKey && p.risingPts, qPrintable(n));
            QCOMPARE(p.videoCodec, QString("h264"));
        }
        QVERIFY(m_log.count(1002) == 1 && m_log.terminal() == 1002);
    }

    void splitBoundaryAtThirtyMinutes()
    {
        // 1,805 s into a file splits, 1,804 s does not: a long card of one key frame a second
        const QString card = path("long");
        QVERIFY(writeCard(card, {"2026-10-05T08:00:00,1820,0x2,0x0"}, {"--lenses", "1", "--fps", "1", "--no-audio"}));
        open(card);
        QString out = freshOut("long1");
        QCOMPARE(run(out, m_day + 3, m_day + 1800), 1002);   // last frame 1,802 s in
        QCOMPARE(files(out).size(), 1);
        out = freshOut("long2");
        QCOMPARE(run(out, m_day + 3, m_day + 1803), 1002);   // up to 1,804 s in
        QCOMPARE(files(out).size(), 1);
        out = freshOut("long3");
        QCOMPARE(run(out, m_day + 3, m_day + 1804), 1002);   // 1,805 s in
        QCOMPARE(m_log.values(1003), QVector<int>{int(m_day + 1805 - 3)});
        QCOMPARE(files(out).size(), 2);
    }

    void codecChangeOpensHevcFile()
    {
        open(m_one);
        const QString out = freshOut("codec");
        const qint64 change = at("2026-10-05T08:13:00");
        QCOMPARE(run(out, change - 20, change + 10), 1002);
        QCOMPARE(files(out), (QStringList{fileName(change - 23), fileName(change)}));
        QCOMPARE(probe(out + fileName(change - 23)).videoCodec, QString("h264"));
        const Probe p = probe(out + fileName(change));
        QCOMPARE(p.videoCodec, QString("hevc"));
        QVERIFY(p.firstKey);
    }

    void twoLensCardExportsChosenLensWithPrefix()
    {
        open(m_two);
        QVERIFY(g_isDualChannel);
        g_curChannel = 1;
        const QString out = freshOut("ball");
        // names already taken, as a finished file and as one being written
        const QString base = "Ball_Channel_" + fileName(m_day + 5).chopped(4);
        QFile(out + base + ".mp4").open(QIODevice::WriteOnly);
        QFile(out + base + "(1).mp4.part").open(QIODevice::WriteOnly);
        g_exportMp4Calls.write = recordingWrite;
        g_exportMp4Calls.create = recordingCreate;
        g_writesWithoutFile = 0;
        g_created = false;
        QCOMPARE(run(out, m_day + 8, m_day + 20), 1002);
        // audio the reader delivers before the lens's first video frame is never written
        QCOMPARE(g_writesWithoutFile, 0);
        g_curChannel = 0;
        QCOMPARE(files(out), (QStringList{base + "(1).mp4.part", base + "(2).mp4", base + ".mp4"}));
        // only lens 1's video, and no audio before its first video frame
        int frames = 0;
        for (const Frame &f : readList(m_two))
            frames += f.lens == 1 && f.type == 1 && f.second >= m_day + 5 && f.second <= m_day + 21;
        const Probe p = probe(out + base + "(2).mp4");
        QCOMPARE(p.videoFrames, frames);
        QCOMPARE(p.audioCodec, QString("aac"));
    }

    // The callback's rules on frames made by hand: a file opens only on a key frame of the
    // chosen lens, audio before it is dropped, a codec change reopens with the new codec.
    void callbackRules()
    {
        g_exportMp4Calls = {fakeCreate, fakeWrite, fakeClose};
        g_fake.clear();
        g_isDualChannel = false;
        m_log.events.clear();
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(freshOut("fake"));
        QByteArray data(300, 'x');
        int handle = 0;
        auto feed = [&](int type, int sub, int lens, int second, int len = 100) {
            QL_FrameInfo f{};
            f.iFrameType = uint8_t(type);
            f.iFrameSubType = uint8_t(sub);
            f.iFrameChnid = uint8_t(lens);
            f.iFrameLen = uint32_t(len);
            f.llTimeStamp = uint64_t(second) * 90000;
            f.iShowTime = second;
            f.pFrameData = reinterpret_cast<const uint8_t *>(data.constData());
            VideoExporThreadWorkFunc::ExporCallBackFunc(&handle, &f, QL_FRAME_OK);
        };
        const int t = int(m_day);
        feed(3, 0, 0, t);        // audio before any video
        feed(1, 0, 0, t);        // a picture that needs an earlier one
        feed(1, 1, 1, t);        // a key frame of the other lens
        QCOMPARE(g_fake.size(), 0);
        feed(1, 1, 0, t + 1, 300);
        feed(3, 0, 0, t + 1);
        feed(1, 0, 0, t + 1);
        feed(2, 0, 0, t + 2);    // H.265 without its key frame: the H.264 file ends
        feed(2, 2, 0, t + 2, 50);
        VideoExporThreadWorkFunc::ExporCallBackFunc(&handle, nullptr, QL_FRAME_END);
        QDir::setCurrent(cwd);
        QString calls;
        for (const FakeCall &c : g_fake)
            calls += c.kind == 'c' ? QString("c:%1:%2 ").arg(c.codec).arg(c.configLen)
                     : c.kind == 'w' ? QString("w:%1%2 ").arg(c.video).arg(c.key)
                                     : QString("x ");
        QCOMPARE(calls, QString("c:H264:256 w:11 w:01 w:10 x c:H265:50 w:11 x "));
        QCOMPARE(QDir(m_tmp.filePath("fake")).entryList(QDir::Files),
                 (QStringList{fileName(t + 1), fileName(t + 2)}));
        QVERIFY(vantora::test::waitFor([&] { return m_log.terminal() != 0; }, 5000));
        QCOMPARE(m_log.values(1001), (QVector<int>{t, t + 1, t + 2}));
        QCOMPARE(m_log.terminal(), 1002);
        stop();
    }

    void chinesePrefix()
    {
        QTranslator zh;
        QVERIFY(zh.load(":/lumexa_zh.qm"));
        QCoreApplication::installTranslator(&zh);
        g_isDualChannel = true;
        g_curChannel = 0;
        const QString gun = VideoExporThreadWorkFunc::MakeFileName("/nowhere/", int(m_day));
        g_curChannel = 1;
        const QString ball = VideoExporThreadWorkFunc::MakeFileName("/nowhere/", int(m_day));
        g_curChannel = 0;
        g_isDualChannel = false;
        QCoreApplication::removeTranslator(&zh);
        QCOMPARE(gun, "/nowhere/" + QString::fromUtf8("枪通道_") + fileName(m_day));
        QCOMPARE(ball, "/nowhere/" + QString::fromUtf8("球通道_") + fileName(m_day));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("kept");   // whole files before the failure
        QTest::newRow("truncated") << m_cut << 1004 << 1;
        QTest::newRow("damaged block") << m_damaged << 1004 << -1;
        QTest::newRow("no recordings") << m_one << 1005 << 0;
    }
    void badInput()
    {
        QFETCH(QString, card);
        QFETCH(int, event);
        QFETCH(int, kept);
        open(card);
        const QString out = freshOut("bad");
        const qint64 from = event == 1005 ? m_day + 3600 : m_day + 3;
        QCOMPARE(run(out, from, from + 56, 20), event);
        const QStringList names = files(out);
        for (const QString &n : names) {
            QVERIFY2(n.endsWith(".mp4"), qPrintable(n));
            // every file left is whole: ffprobe reads it to its last frame
            QVERIFY(probe(out + n).videoFrames > 0);
        }
        if (kept >= 0)
            QCOMPARE(names.size(), kept);
        QVERIFY(names.size() < 3);   // the file being written at the failure is gone
    }

    void writeFailures()
    {
        open(m_one);
        g_exportMp4Calls.write = failingWrite;
        // 250 failures in a row are tolerated
        g_failWritesFrom = 10;
        g_failWritesCount = 250;
        QString out = freshOut("w250");
        QCOMPARE(run(out, m_day + 10, m_day + 40), 1002);
        QCOMPARE(m_log.count(1007), 0);
        QCOMPARE(files(out).size(), 1);
        // the 251st posts 1007, once, and the file goes
        g_writes = 0;
        g_failWritesCount = 1000000;
        out = freshOut("w251");
        start(out, m_day + 10, m_day + 400, 1800);
        QVERIFY(vantora::test::waitFor([&] { return m_log.terminal() != 0; }, 30000));
        QTest::qWait(300);
        stop();
        QCOMPARE(m_log.terminal(), 1007);
        QCOMPARE(m_log.count(1007), 1);
        QCOMPARE(int(g_writes), 10 + 251);
        QCOMPARE(files(out), QStringList{});
    }

    void folderRemovedGives1006()
    {
        open(m_one);
        const QString out = freshOut("gone");
        g_exportMp4Calls.create = countingCreate;
        g_removeOnSecondCreate = out;
        QCOMPARE(run(out, m_day + 10, m_day + 100, 30), 1006);
        QVERIFY(!QFileInfo::exists(out));
    }

    void fullDiskGives1007()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        const QString mnt = path("full");
        QDir().mkpath(mnt);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}) != 0)
            QSKIP("tmpfs cannot be mounted here; writeFailures injects the failure instead");
        open(m_one);
        const int t = run(mnt + "/", m_day + 10, m_day + 700, 1800);
        const QStringList left = files(mnt);
        QProcess::execute("umount", {mnt});
        QCOMPARE(t, 1007);
        QCOMPARE(m_log.count(1007), 1);
        QCOMPARE(left, QStringList{});
    }

    void stopKeepsWholeFileAndResets()
    {
        open(m_one);
        const QString out = freshOut("stop");
        start(out, m_day + 10, m_day + 700, 1800);
        QVERIFY(vantora::test::waitFor([&] { return m_log.count(1001) >= 20; }, 30000));
        QElapsedTimer t;
        t.start();
        stop();
        QVERIFY(t.elapsed() < 1000);
        const QStringList names = files(out);
        QCOMPARE(names.size(), 1);
        QVERIFY(names[0].endsWith(".mp4"));
        const Probe p = probe(out + names[0]);
        QVERIFY(p.videoFrames > 0 && p.firstKey);
        QCOMPARE(VideoExporThreadWorkFunc::splitTime(), 1800L);

        // a stop before any file leaves nothing and the split back at 1,800 s
        const QString none = freshOut("none");
        start(none, m_day + 3600, m_day + 3700, 60);
        stop();
        QCOMPARE(VideoExporThreadWorkFunc::splitTime(), 1800L);
        QCOMPARE(files(none), QStringList{});

        // after an export that opened files, a read error at the next start counts as
        // "no recording": nothing of the last export carries over
        open(m_cut);
        QCOMPARE(run(freshOut("after"), m_day + 59, m_day + 80), 1005);
    }

    void noHandleReportsNoRecording()
    {
        QL_CloseStorage();
        QCOMPARE(run(freshOut("closed"), m_day, m_day + 60), 1005);
    }

    void exportFromWindow()
    {
        // the window's own worker, the window handling the events
        m_log.passThrough = true;
        open(m_one);
        Ui::LumexaClass *ui = m_w->form();
        const QString out = freshOut("window");
        const QDate day(2026, 10, 5);
        ui->m_calendar->setSelectedDate(day);
        m_w->OnCalendarClicked(day);
        ui->m_le_ExportSavePath->setText(out);
        ui->m_dt_StartTime->setDateTime(QDateTime(day, QTime(8, 1, 0)));
        ui->m_dt_EndTime->setDateTime(QDateTime(day, QTime(8, 9, 0)));
        m_boxes->clear();
        QVector<int> progress;
        QObject::connect(ui->m_pb_ExportProgress, &QProgressBar::valueChanged, this,
                         [&](int v) { progress << v; });
        ui->m_btn_StartExport->click();
        QVERIFY(m_w->isExporting());
        QVERIFY(vantora::test::waitFor([&] { return m_boxes->saw("Export was successful"); }, 60000));
        m_log.passThrough = false;
        QVERIFY(!m_w->isExporting());
        QVERIFY(progress.size() > 10);
        QVERIFY(progress.first() < 500);
        QCOMPARE(progress.last(), 10000);
        QCOMPARE(files(out), QStringList{fileName(at("2026-10-05T08:00:57"))});
    }
};

VANTORA_TEST_MAIN(TestLumexaExport)
#include "tst_lumexa_export.moc"
