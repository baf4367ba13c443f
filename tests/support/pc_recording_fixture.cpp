#include "pc_recording_fixture.h"

#include "dev_sim.h"
#include "devkora.h"
#include "local_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QThread>

#include <cstring>
#include <memory>

namespace vantora::test {

namespace {

constexpr qint64 kLeadMs = 1500;   // the capture starts this long before the first file

struct Frame {
    bool video;
    bool key;
    double time;
    QByteArray data;
};

struct Capture {
    QMutex mutex;
    StreamHeader header{};
    bool haveHeader = false;
    QList<Frame> frames;
    double lastVideo = 0;
};

int captureEntry(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *c = static_cast<Capture *>(h->pUser);
    QMutexLocker l(&c->mutex);
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        std::memcpy(&c->header, data, sizeof c->header);
        c->haveHeader = true;
    } else if (c->haveHeader && (type == DVK_DATA_VIDEO || type == DVK_DATA_AUDIO)) {
        c->frames << Frame{type == DVK_DATA_VIDEO, h->iFrameType != 0, h->dTimeStamp, QByteArray(data, length)};
        if (type == DVK_DATA_VIDEO)
            c->lastVideo = h->dTimeStamp;
    }
    return 0;
}

int nameEntry(int64_t, char *name, int size, void *user)
{
    qstrncpy(name, static_cast<const QByteArray *>(user)->constData(), size);
    return 0;
}

// The file from the first key frame at or after its start, `seconds` of video frames long.
bool recordFile(const Capture &c, PcRecordingFile &file, const QString &folder, int fps, QString *error)
{
    const double from = double(file.start.toMSecsSinceEpoch());
    int first = -1;
    for (int i = 0; i < c.frames.size(); ++i)
        if (c.frames[i].video && c.frames[i].key && c.frames[i].time >= from) {
            first = i;
            break;
        }
    if (first < 0 || c.frames[first].time >= from + 1000) {
        *error = QStringLiteral("no key frame in the first second of %1").arg(file.start.toString(Qt::ISODate));
        return false;
    }
    const QByteArray name = file.start.toString(QStringLiteral("HHmmss")).toUtf8() + "-av-0";
    const int64_t r = DVK_Loc_StartRecordFile(&c.header, QDir::toNativeSeparators(folder).toLocal8Bit().constData(),
                                              3600, -1, 0, nameEntry, const_cast<QByteArray *>(&name));
    if (r <= 0) {
        *error = QStringLiteral("the PC recorder did not start in %1").arg(folder);
        return false;
    }
    const int wanted = file.seconds * fps;
    const double end = c.frames[first].time + double(wanted) * 1000.0 / fps;
    int videos = 0;
    for (int i = first; i < c.frames.size() && videos < wanted; ++i) {
        const Frame &f = c.frames[i];
        if (!f.video && f.time >= end)
            continue;
        if (DVK_Loc_InputRecordStream(r, f.data.constData(), f.data.size(), f.video, f.key, f.time) < 0) {
            DVK_Loc_StopRecordFile(r);
            *error = QStringLiteral("the PC recorder refused a frame");
            return false;
        }
        videos += f.video;
    }
    DVK_Loc_StopRecordFile(r);
    file.path = folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".mp4");
    if (videos < wanted || !QFile::exists(file.path)) {
        *error = QStringLiteral("%1: %2 of %3 frames recorded").arg(file.path).arg(videos).arg(wanted);
        return false;
    }
    return true;
}

} // namespace

QString pcRecordingDayFolder(const QString &storagePath, const QString &channelKey, const QDate &day)
{
    return storagePath + QStringLiteral("/record/") + channelKey + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd"));
}

void setStoragePaths(const QStringList &paths)
{
    LocalConfig::instance()->setIniValue(QStringLiteral("DEFAULT_CONFIG/StorageRoots"), paths);
}

bool writePcRecordings(const QString &storagePath, QList<PcRecordingFile> &files, const PcRecordingOptions &options,
                       QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // one capture per day: [first start, last end]
    QMap<QDate, QPair<qint64, qint64>> spans;
    for (const PcRecordingFile &f : files) {
        const qint64 s = f.start.toMSecsSinceEpoch(), e = s + qint64(f.seconds) * 1000 + 1000;
        auto it = spans.find(f.start.date());
        if (it == spans.end())
            spans.insert(f.start.date(), qMakePair(s, e));
        else
            *it = qMakePair(qMin(it->first, s), qMax(it->second, e));
    }
    DevSimConfig config;
    config.dataDir = DevSim::builtInDataDir();
    config.bind = QStringLiteral("127.0.0.1");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
        DeviceConfig cam;
        cam.name = QStringLiteral("Fixture %1").arg(it.key().toString(QStringLiteral("yyyyMMdd")));
        cam.password = "fixture";
        cam.serial = "FIXREC" + it.key().toString(QStringLiteral("MMdd")).toLatin1();
        cam.model = "IPC-S2";
        cam.main = {options.width, options.height, options.fps, options.bitRate, 1};
        cam.sub = cam.main;
        cam.encoderThreads = options.encoderThreads;
        cam.clockOffsetMs = it->first - kLeadMs - now;
        config.devices << cam;
    }
    DevSim sim;
    if (!sim.start(config, error))
        return false;
    std::vector<std::unique_ptr<Capture>> captures;
    std::vector<int64_t> logins, streams;
    const QList<QDate> days = spans.keys();
    bool ok = true;
    for (int i = 0; i < days.size() && ok; ++i) {
        captures.emplace_back(new Capture);
        const int64_t h = DVK_Loc_Login("127.0.0.1", sim.port(i), "admin", "fixture", nullptr, "", -1);
        logins.push_back(h);
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = 0;
        p.pUser = captures.back().get();
        p.iChannel = -1;
        const int64_t s = h > 0 ? DVK_Loc_RealPlay(h, captureEntry, &p) : 0;
        streams.push_back(s);
        if (s <= 0) {
            *error = QStringLiteral("no live stream from the fixture camera");
            ok = false;
        }
    }
    // wait until every capture passed the end of its day's last file
    QElapsedTimer waited;
    waited.start();
    qint64 longest = 0;
    for (auto it = spans.cbegin(); it != spans.cend(); ++it)
        longest = qMax(longest, it->second - it->first);
    const qint64 limit = longest + kLeadMs + 20000;
    while (ok) {
        bool done = true;
        for (int i = 0; i < days.size(); ++i) {
            QMutexLocker l(&captures[size_t(i)]->mutex);
            done = done && captures[size_t(i)]->lastVideo >= double(spans.value(days[i]).second);
        }
        if (done)
            break;
        if (waited.elapsed() > limit) {
            *error = QStringLiteral("the live capture did not reach the files' end in time");
            ok = false;
            break;
        }
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i] > 0)
            DVK_Loc_StopRealPlay(streams[i]);
        if (logins[i] > 0)
            DVK_Loc_Logout(logins[i]);
    }
    sim.stop();
    if (!ok)
        return false;

    QMap<QString, QByteArray> indexes;   // day folder -> its record.idx
    for (PcRecordingFile &f : files) {
        const QString folder = pcRecordingDayFolder(storagePath, f.channelKey, f.start.date());
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot make %1").arg(folder);
            return false;
        }
        const Capture &c = *captures[size_t(days.indexOf(f.start.date()))];
        if (!recordFile(c, f, folder, options.fps, error))
            return false;
        QByteArray &index = indexes[folder];
        if (index.isEmpty())
            index = QByteArray(1440, 'C');
        const QTime t = f.start.time();
        for (int m = t.hour() * 60 + t.minute(); m <= (t.msecsSinceStartOfDay() / 1000 + f.seconds) / 60 && m < 1440; ++m)
            index[m] = f.indexLetter;
    }
    for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
        QFile idx(it.key() + QStringLiteral("/record.idx"));
        if (!idx.open(QIODevice::WriteOnly | QIODevice::Truncate) || idx.write(it.value()) != it.value().size()) {
            *error = QStringLiteral("cannot write %1").arg(idx.fileName());
            return false;
        }
    }
    return true;
}

} // namespace vantora::test
