#pragma once
// Shared by the live playback tests: four devsim cameras, the login watch, one playback
// decoded into one cell per login, and reading the burned-in time code from a picture.

#include "dev_sim.h"
#include "devkora.h"
#include "movira.h"
#include "pattern_encoder.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>

// One copy per test program: the state below is the test's own.
namespace {

constexpr int kW = 320, kH = 180;
constexpr int kCameras = 4;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    for (int i = 0; i < kCameras; ++i) {
        DeviceConfig d;
        d.name = QString("Rec Cam %1").arg(i + 1);
        d.password = "pbpw";
        d.serial = "SIMPB0" + QByteArray::number(i + 1);
        d.model = "IPC-S2";
        d.main = {kW, kH, 25, 300000};
        c.devices << d;
    }
    return c;
}

QMutex g_loginMutex;
QSet<qint64> g_loggedIn;   // guarded by g_loginMutex

long onStatus(int64_t handle, int event, const char *, void *)
{
    if (event == DVK_EVENT_LOGGED_IN) {
        QMutexLocker l(&g_loginMutex);
        g_loggedIn.insert(handle);
    }
    return 0;
}

// One playback decoded into one cell.
struct PlaybackFeed {
    std::function<void(const FRAME_INFO *, int)> toCell;
    int64_t login = 0;
    int port = 0;
    std::atomic<bool> opened{false};
    std::atomic<int> decoded{0};
};

// Where replayed frames of each login go; taken under the lock, which a feed's owner
// takes too before the feed goes.
QMutex g_feedMutex;
QHash<qint64, PlaybackFeed *> g_feeds;   // guarded by g_feedMutex

int decodeToCell(int, FRAME_INFO *frame, void *user)
{
    if (frame->nType != MVR_FRAME_VIDEO)
        return 0;
    auto *feed = static_cast<PlaybackFeed *>(user);
    ++feed->decoded;
    feed->toCell(frame, frame->nLinesize[2] != 0 ? 1 : 0);
    return 0;
}

int replayToPort(int64_t login, int type, const char *data, int length, DKV_REPLAY_FRAME_HEADER *h)
{
    QMutexLocker l(&g_feedMutex);
    PlaybackFeed *feed = g_feeds.value(login);
    if (!feed)
        return 0;
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        const auto *sh = reinterpret_cast<const StreamHeader *>(data);
        if (!feed->opened && MVR_OpenStream(feed->port, &sh->video, int(sizeof sh->video), MVR_STREAM_VIDEO,
                                            MVR_OPEN_STREAM_DEFAULT) == 0)
            feed->opened = true;
    } else if (type == DVK_DATA_VIDEO && feed->opened) {
        int tries = 0;
        while (MVR_InputVideoData(feed->port, const_cast<char *>(data), length, h->iFrameType,
                                  int(h->dTimeStamp)) == MVR_ERR_QUEUE_FULL && ++tries < 200)
            QThread::msleep(5);
    }
    return 0;
}

QString todayAt(const char *hms)
{
    return QDate::currentDate().toString("yyyyMMdd") + hms;
}

// The recording's time code in the picture drawn at (x, y) of an image.
bool timeCodeAt(const QImage &image, int x, int y, quint32 *seconds)
{
    QByteArray luma(kW * kH, '\0');
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            luma[r * kW + c] = char(qGray(image.pixel(x + c, y + r)));
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), kW, kW, kH,
                                        seconds);
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
}

} // namespace
