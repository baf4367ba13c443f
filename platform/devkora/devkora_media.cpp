// The media calls of the LAN side: live streams, talkback, playback by time and its
// controls, record searches, downloads, recording of a live stream and transfers. Cloud
// media (watches, cloud playback, downloads and talkback) needs the cloud media link,
// which this build does not have: those calls fail with "not supported" and log it.

#include "devkora.h"

#include "devkora_core.h"
#include "cloud_media.h"
#include "lan_session.h"
#include "link_digest.h"
#include "link_encoder.h"
#include "media_stream.h"
#include "onvif_api.h"
#include "onvif_live.h"


#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <mutex>

using namespace devkora::link;

namespace {

DevkoraCore &core()
{
    return DevkoraCore::instance();
}

int fail(int code)
{
    DevkoraCore::setLastError(code);
    return code;
}

// the device's channel of a (channel + 1, lens) pair: a lens wins, then the channel
int deviceChannel(int channel1, int lens)
{
    if (lens >= 0)
        return lens;
    return channel1 > 0 ? channel1 - 1 : 0;
}

bool validTime(const char *text, const char *format)
{
    return text && QDateTime::fromString(QString::fromLatin1(text), format).isValid();
}

int64_t startLive(int64_t loginHandle, DVK_RealDataCallBack cb, const RealPlayParam *param)
{
    if (onvif_api::isOnvif(loginHandle))
        return onvif_live::start(loginHandle, cb, param);
    auto s = core().session(loginHandle);
    if (!s) {
        fail(DVK_ERR_NOT_FOUND);
        return 0;
    }
    if (!cb || !param) {
        fail(DVK_ERR_FAILED);
        return 0;
    }
    // the caller's record is copied now and never written
    const RealPlayParam p = *param;
    const int64_t handle = core().newHandle();
    auto st = std::make_shared<MediaStream>(MediaStream::Kind::Live, handle, loginHandle, s);
    st->setLive(cb, p.pUser);
    st->setLiveSource(p.iStreamSelector, p.iChannel);
    st->start();
    // the stream is registered with the session before its first frame can arrive
    std::shared_ptr<MediaStream> holder = st;
    std::weak_ptr<LanSession> weak = s;
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int status = 0;
    };
    auto w = std::make_shared<Waiter>();
    const int rc = s->sendRequest(CommandKind::StreamOpen, p.iStreamSelector, 0, p.iChannel, nullptr,
                                  [w, holder, weak](const LinkAnswer &a) {
                                      int status = a.status;
                                      bool ok = false;
                                      const uint32_t id = a.body.toUInt(&ok);
                                      if (status == 0 && (!ok || !id))
                                          status = DVK_ERR_XML;
                                      if (status == 0) {
                                          holder->setDeviceId(id);
                                          if (auto session = weak.lock())
                                              session->addStream(id, holder);
                                      }
                                      std::lock_guard<std::mutex> lock(w->m);
                                      w->status = status;
                                      w->done = true;
                                      w->cv.notify_all();
                                  });
    int status = rc;
    if (rc == 0) {
        std::unique_lock<std::mutex> lock(w->m);
        w->cv.wait(lock, [&] { return w->done; });
        status = w->status;
    }
    if (status != 0) {
        st->stop();
        DevkoraCore::log(1, "live stream of %lld refused (%d)", static_cast<long long>(loginHandle), status);
        fail(status);
        return 0;
    }
    MediaStream::add(st);
    DevkoraCore::log(2, "live stream %lld of %lld started", static_cast<long long>(handle),
                     static_cast<long long>(loginHandle));
    return handle;
}

// Starts a playback or download stream through an asynchronous open; onOpened runs on the
// link thread with the status once the device answered.
int startTimed(int64_t loginHandle, MediaStream::Kind kind, int channel1, int lens, const QByteArray &body,
               const std::function<int(const std::shared_ptr<MediaStream> &)> &prepare,
               const std::function<void(int64_t login, int status, const std::shared_ptr<LanSession> &)> &onOpened)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, kind == MediaStream::Kind::Download ? "DVK_Loc_DownloadByTime" : "DVK_Loc_PlayBackByTime"));
    // a new playback (download) of the same place replaces the running one
    if (auto old = MediaStream::takePlace(loginHandle, kind, channel1, lens)) {
        old->closeOnDevice();
        old->stop();
    }
    const int64_t handle = core().newHandle();
    auto st = std::make_shared<MediaStream>(kind, handle, loginHandle, s);
    st->setPlace(channel1, lens);
    if (prepare) {
        const int rc = prepare(st);
        if (rc != 0)
            return fail(rc);
    }
    st->start();
    MediaStream::add(st);
    std::weak_ptr<LanSession> weak = s;
    const CommandKind cmd = kind == MediaStream::Kind::Download ? CommandKind::DownloadOpen : CommandKind::PlaybackOpen;
    const int code = kind == MediaStream::Kind::Download ? DVK_ANS_DOWNLOAD_RESULT : DVK_ANS_PLAYBACK_START;
    const int rc = s->sendRequest(cmd, code, 0, deviceChannel(channel1, lens), &body,
                                  [st, weak, onOpened, loginHandle](const LinkAnswer &a) {
                                      int status = a.status;
                                      bool ok = false;
                                      const uint32_t id = a.body.toUInt(&ok);
                                      if (status == 0 && (!ok || !id))
                                          status = DVK_ERR_XML;
                                      auto session = weak.lock();
                                      if (status == 0 && session) {
                                          st->setDeviceId(id);
                                          session->addStream(id, st);
                                      } else {
                                          MediaStream::take(st->handle());
                                          st->stop();
                                      }
                                      if (onOpened)
                                          onOpened(loginHandle, status, session);
                                  });
    if (rc != 0) {
        MediaStream::take(handle);
        st->stop();
        return fail(rc);
    }
    return 0;
}

QByteArray readSmallFile(const char *path, qint64 limit, int *error)
{
    QFile f(QString::fromUtf8(path ? path : ""));
    if (!path || !*path || !f.open(QIODevice::ReadOnly)) {
        *error = DVK_ERR_FAILED;
        return {};
    }
    if (f.size() <= 0 || f.size() > limit) {
        DevkoraCore::log(1, "transfer file %s is empty or larger than %lld bytes", path, static_cast<long long>(limit));
        *error = DVK_ERR_FAILED;
        return {};
    }
    *error = 0;
    return f.readAll();
}

constexpr qint64 kMaxTransfer = 64 * 1024 * 1024;
constexpr int kChunk = 64 * 1024;

enum TransferCode {
    kFirmware = DVK_ANS_FIRMWARE_RESULT,      // 1009
    kConfigFile = DVK_ANS_CONFIG_UPLOAD_RESULT, // 1001
    kConfigPack = 1002,
    kAlarmSound = 1003,
    kOtherKind = 2000,                        // + transfer kind
};

// Sends what a source yields, its whole-file check taken on the way; the device's answer
// to the end (0 holds it, -1 refused, -3 broken) or a link error. read(offset, size, buffer)
// gives the next piece: a pointer to its bytes (buffer holds kChunk), null when the source
// fails. Each piece is sealed from there into one buffer reused for every chunk.
template <typename Read>
int transferFrom(const std::shared_ptr<LanSession> &s, int code, qint64 size, const QByteArray &extra, Read read)
{
    const QByteArray begin = "<REQUEST_PARAM Size=\"" + QByteArray::number(size) + "\" " + extra + "/>";
    LinkAnswer a;
    int rc = s->request(CommandKind::UploadBegin, code, 0, -1, &begin, &a);
    if (rc != 0)
        return rc;
    bool ok = false;
    const uint32_t id = a.body.toUInt(&ok);
    if (!ok)
        return DVK_ERR_XML;
    s->uploadProgress = 0;
    TransferDigest digest;
    QByteArray buffer(kChunk, Qt::Uninitialized), sealed;
    for (qint64 off = 0; off < size;) {
        const int n = int(qMin<qint64>(kChunk, size - off));
        const char *piece = read(off, n, buffer.data());
        if (!piece)
            return DVK_ERR_FAILED;   // the file changed or went away under the upload
        digest.add(piece, n);
        if (!s->sendUploadData(id, uint32_t(off), piece, n, sealed))
            return DVK_ERR_NETWORK;
        off += n;
        // 100 only once the device holds the whole file
        s->uploadProgress = int(off * 99 / size);
    }
    const QByteArray check = digest.hex();
    rc = s->request(CommandKind::UploadEnd, int(id), 0, -1, &check, &a);
    return rc;
}

int transfer(const std::shared_ptr<LanSession> &s, int code, const QByteArray &bytes, const QByteArray &extra)
{
    return transferFrom(s, code, bytes.size(), extra,
                        [&](qint64 off, int, char *) { return bytes.constData() + off; });
}

// Runs an upload on the session's upload thread, the file streamed from disk (opened
// here, so a missing or unreadable one is refused at once). Event 14 once the device holds
// the file, 15 when it could not be sent; a firmware's verdict comes later from the device
// (1009, or 1022 for a recorder), a configuration's at once as its outcome answer.
int startUpload(int64_t loginHandle, const char *path, int code, const QByteArray &extra, int answerCode)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, "upload"));
    if (!path || !*path || strnlen(path, 260) > 259)
        return fail(DVK_ERR_FAILED);
    auto file = std::make_shared<QFile>(QString::fromUtf8(path));
    // unbuffered: each chunk is read straight into the upload's buffer
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(DVK_ERR_FAILED);
    const qint64 size = file->size();
    if (size <= 0 || size > kMaxTransfer) {
        DevkoraCore::log(1, "transfer file %s is empty or larger than %lld bytes", path,
                         static_cast<long long>(kMaxTransfer));
        return fail(DVK_ERR_FAILED);
    }
    if (s->uploading.exchange(true))
        return fail(DVK_ERR_FAILED);   // one transfer at a time per device
    if (s->uploadThread.joinable())
        s->uploadThread.join();
    s->uploadProgress = 0;
    s->holdReports();
    std::weak_ptr<LanSession> weak = s;
    s->uploadThread = std::thread([weak, file, size, code, extra, answerCode, loginHandle] {
        auto s = weak.lock();
        if (!s)
            return;
        const int rc = transferFrom(s, code, size, extra, [&](qint64 off, int n, char *buffer) -> const char * {
            if ((file->pos() != off && !file->seek(off)) || file->read(buffer, n) != n)
                return nullptr;
            return buffer;
        });
        file->close();
        auto &c = DevkoraCore::instance();
        const bool firmware = code == kFirmware;
        // a firmware is delivered only when the device holds it whole; a configuration the
        // device refused (-1) was still delivered
        const bool delivered = rc == 0 || (!firmware && rc == DVK_ERR_FAILED);
        s->uploadProgress = delivered ? 100 : -1;
        // free before the report, so a caller may start the next transfer from it
        s->uploading = false;
        if (delivered) {
            c.postStatus(loginHandle, DVK_EVENT_UPLOAD_FINISHED, {}, false, s);
            if (answerCode && !firmware)
                c.postAnswer(loginHandle, DVK_ANSWER_WORD(answerCode, rc == 0 ? 0 : -1), {}, false, s);
        } else {
            DevkoraCore::log(1, "upload to %lld failed (%d)", static_cast<long long>(loginHandle), rc);
            c.postStatus(loginHandle, DVK_EVENT_UPLOAD_FAILED, {}, false, s);
        }
        s->releaseReports();
    });
    return 0;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------- live streams */

int64_t DVK_Loc_RealPlayEx(int64_t loginHandle, const char *url, const char *, const char *,
                           DVK_RealDataCallBack cb, const RealPlayParam *param, const char *)
{
    // the session already knows the device; the URL ("zel://" + address or a key) only names it
    if (url && strnlen(url, 512) >= 512) {
        fail(DVK_ERR_INVALID_ADDR);
        return 0;
    }
    return startLive(loginHandle, cb, param);
}

int64_t DVK_Loc_RealPlay(int64_t loginHandle, DVK_RealDataCallBack cb, const RealPlayParam *param)
{
    return startLive(loginHandle, cb, param);
}

int DVK_Loc_StopRealPlay(int64_t streamHandle)
{
    if (onvif_live::stop(streamHandle))
        return 0;
    auto st = MediaStream::find(streamHandle);
    if (!st || st->kind() != MediaStream::Kind::Live)
        return fail(DVK_ERR_NOT_FOUND);
    MediaStream::take(streamHandle);
    st->closeOnDevice();
    st->stop();
    DevkoraCore::log(2, "live stream %lld stopped", static_cast<long long>(streamHandle));
    return 0;
}

int DVK_AddWatch(const char *key, int stream, int, int)
{
    const int rc = CloudMedia::instance().addWatch(QByteArray(key ? key : ""), stream);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_StopWatch(const char *key)
{
    return CloudMedia::instance().stopWatch(QByteArray(key ? key : ""));
}

int DVK_StopAllWatch(void)
{
    CloudMedia::instance().stopAllWatches();
    return 0;
}

int DVK_Loc_MakeKeyFrame(int64_t loginHandle, int stream, int channel)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    const int rc = s->sendRequest(CommandKind::KeyFrame, stream, 0, channel > 0 ? channel - 1 : 0, nullptr,
                                  [](const LinkAnswer &) {});
    return rc == 0 ? 0 : fail(rc);
}

/* ---------------------------------------------------------------- talkback */

int DVK_Loc_StartSpeak(int64_t loginHandle, int)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    std::weak_ptr<LanSession> weak = s;
    const int rc = s->sendRequest(CommandKind::TalkOpen, 0, 0, -1, nullptr, [weak, loginHandle](const LinkAnswer &a) {
        auto session = weak.lock();
        if (a.status == 0)
            DevkoraCore::instance().postStatus(loginHandle, DVK_EVENT_TALK_OPENED,
                                               a.hasBody && !a.body.isEmpty() ? a.body
                                                   : QByteArray("audiotype=0,samplerate=8000,bits=16,channels=1,"),
                                               true, session);
        else
            DevkoraCore::instance().postStatus(loginHandle, DVK_EVENT_TALK_OPEN_FAILED, {}, false, session);
    });
    return rc == 0 ? 0 : fail(rc);
}

int DVK_StartSpeak(const char *id, int)
{
    const int rc = CloudMedia::instance().startSpeak(QByteArray(id ? id : ""));
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_StopSpeak(int64_t loginHandle, int)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    std::weak_ptr<LanSession> weak = s;
    const int rc = s->sendRequest(CommandKind::TalkClose, 0, 0, -1, nullptr, [weak, loginHandle](const LinkAnswer &a) {
        DevkoraCore::instance().postStatus(loginHandle, a.status == 0 ? DVK_EVENT_TALK_CLOSED : DVK_EVENT_TALK_CLOSE_FAILED,
                                           {}, false, weak.lock());
    });
    return rc == 0 ? 0 : fail(rc);
}

int DVK_StopSpeak(const char *id, int)
{
    const int rc = CloudMedia::instance().stopSpeak(QByteArray(id ? id : ""));
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_InputTalkData(int64_t loginHandle, const TalkAudioFrame *frame)
{
    if (!loginHandle || !frame || !frame->pData || frame->iLength <= 0 || frame->iLength > 64 * 1024)
        return fail(DVK_ERR_FAILED);
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    // the caller reuses its encode buffer: the packet is copied into the frame here
    LinkTalkFrame t;
    t.sequence = frame->uSeq;
    t.timeMs = frame->uTime;
    t.codec = frame->iLength == 1024 ? 0 : 1;   // 1,024 bytes per packet is the G.711 size
    t.data = QByteArray(frame->pData, frame->iLength);
    return s->send(LinkType::TalkFrame, LinkEncoder::encode(t)) ? 0 : fail(DVK_ERR_NETWORK);
}

int DVK_InputTalkData(const char *id, const TalkAudioFrame *frame)
{
    if (!id || !frame || !frame->pData || frame->iLength <= 0 || frame->iLength > 64 * 1024)
        return fail(DVK_ERR_FAILED);
    const int rc = CloudMedia::instance().inputTalk(QByteArray(id), reinterpret_cast<const uint8_t *>(frame->pData),
                                                    frame->iLength, frame->uSeq, frame->uTime);
    return rc == 0 ? 0 : fail(rc);
}

/* ---------------------------------------------------------------- playback, record search */

int DVK_Loc_PlayBackByTime(int64_t loginHandle, int channel1, const char *time, int recordMask, int lens)
{
    if (!validTime(time, "yyyyMMddHHmmss"))
        return fail(DVK_ERR_FAILED);
    const QByteArray body = "<REQUEST_PARAM ChannelId=\"" + QByteArray::number(deviceChannel(channel1, lens)) +
                            "\" Time=\"" + QByteArray(time, 14) + "\" RecordType=\"" +
                            QByteArray::number(recordMask) + "\" Lens=\"" + QByteArray::number(lens) + "\" />";
    return startTimed(loginHandle, MediaStream::Kind::Playback, channel1, lens, body, nullptr,
                      [](int64_t login, int status, const std::shared_ptr<LanSession> &session) {
                          DevkoraCore::instance().postAnswer(login, DVK_ANSWER_WORD(DVK_ANS_PLAYBACK_START, status),
                                                             {}, false, session);
                      });
}

int DVK_PlayBackByTime(const char *key, const char *time, int, int)
{
    const int rc = CloudMedia::instance().playBack(QByteArray(key ? key : ""), QByteArray(time ? time : ""));
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_PlayBackControl(int64_t loginHandle, int channel1, int code, int value, int frameMode,
                            const char *second, int lens)
{
    auto st = MediaStream::findPlace(loginHandle, MediaStream::Kind::Playback, channel1, lens);
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    if (!st || !st->deviceId())
        return fail(DVK_ERR_FAILED);
    if (code < DVK_PLAY_RESUME || code > DVK_PLAY_SINGLE_FRAME)
        return fail(DVK_ERR_FAILED);
    QByteArray body = "<REQUEST_PARAM StreamId=\"" + QByteArray::number(st->deviceId()) + "\"";
    if (code == DVK_PLAY_SEEK) {
        if (!validTime(second, "yyyyMMddHHmmss"))
            return fail(DVK_ERR_FAILED);
        body += " Time=\"" + QByteArray(second, 14) + "\"";
    }
    body += " />";
    if (code == DVK_PLAY_SPEED || code == DVK_PLAY_SECOND_SPEED || code == DVK_PLAY_RESUME)
        st->setKeyFramesOnly(frameMode == 1);
    if (code == DVK_PLAY_STOP) {
        // no frame of the playback follows the stop
        MediaStream::take(st->handle());
        st->closeOnDevice();
        st->stop();
        return 0;
    }
    std::weak_ptr<LanSession> weak = s;
    const int rc = s->sendRequest(CommandKind::PlaybackControl, code, value, deviceChannel(channel1, lens), &body,
                                  [weak, loginHandle](const LinkAnswer &a) {
                                      // only failures are answered: 3010 with its status
                                      if (a.status != 0)
                                          DevkoraCore::instance().postAnswer(
                                              loginHandle, DVK_ANSWER_WORD(DVK_ANS_PLAYBACK_CONTROL, a.status), {},
                                              false, weak.lock());
                                  });
    return rc == 0 ? 0 : fail(rc);
}

int DVK_PlayBackControl(const char *key, int code, int value, const char *time)
{
    const int rc = CloudMedia::instance().playBackControl(QByteArray(key ? key : ""), code, value,
                                                          QByteArray(time ? time : ""));
    return rc == 0 ? 0 : fail(rc);
}

static int searchRecords(int64_t loginHandle, int code, int channel1, const char *time, const char *format, int lens)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    if (!validTime(time, format))
        return fail(DVK_ERR_FAILED);
    const QByteArray body = "<REQUEST_PARAM ChannelId=\"" + QByteArray::number(deviceChannel(channel1, lens)) +
                            "\" Time=\"" + QByteArray(time, int(strlen(format))) + "\" />";
    // the answer comes on the AUX callback under the search's code
    const int rc = s->sendCommand(CommandKind::RecordSearch, code, 0, deviceChannel(channel1, lens),
                                  body.constData(), body.size());
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_SearchRecordFile(int64_t loginHandle, int channel1, const char *day, int lens)
{
    return searchRecords(loginHandle, DVK_ANS_RECORD_DAY, channel1, day, "yyyyMMdd", lens);
}

int DVK_Loc_SearchRecordFileSec(int64_t loginHandle, int channel1, const char *day, int lens)
{
    return searchRecords(loginHandle, DVK_ANS_RECORD_SLICES, channel1, day, "yyyyMMdd", lens);
}

int DVK_SearchRecordFile(const char *key, const char *day)
{
    const int rc = CloudMedia::instance().search(QByteArray(key ? key : ""), QByteArray(day ? day : ""), CloudMedia::SearchDay);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_SearchRecordFileSec(const char *key, const char *day)
{
    const int rc = CloudMedia::instance().search(QByteArray(key ? key : ""), QByteArray(day ? day : ""), CloudMedia::SearchDaySeconds);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_SearchRecordByDate(int64_t loginHandle, int channel1, const char *month, int lens)
{
    return searchRecords(loginHandle, DVK_ANS_RECORD_MONTH, channel1, month, "yyyyMM", lens);
}

int DVK_SearchRecordByDate(const char *key, const char *month, int)
{
    const int rc = CloudMedia::instance().search(QByteArray(key ? key : ""), QByteArray(month ? month : ""),
                                                 CloudMedia::SearchMonth);
    return rc == 0 ? 0 : fail(rc);
}

/* ---------------------------------------------------------------- downloads */

int DVK_Loc_DownloadByTime(int64_t loginHandle, int channel1, const char *start, const char *end, const char *path,
                           int lens)
{
    if (!validTime(start, "yyyyMMddHHmmss") || !validTime(end, "yyyyMMddHHmmss") || !path || !*path)
        return fail(DVK_ERR_FAILED);
    const qint64 startMs = QDateTime::fromString(QString::fromLatin1(start, 14), "yyyyMMddHHmmss").toMSecsSinceEpoch();
    const qint64 endMs = QDateTime::fromString(QString::fromLatin1(end, 14), "yyyyMMddHHmmss").toMSecsSinceEpoch();
    if (endMs <= startMs)
        return fail(DVK_ERR_FAILED);
    const QByteArray body = "<REQUEST_PARAM ChannelId=\"" + QByteArray::number(deviceChannel(channel1, lens)) +
                            "\" StartTime=\"" + QByteArray(start, 14) + "\" EndTime=\"" + QByteArray(end, 14) +
                            "\" Lens=\"" + QByteArray::number(lens) + "\" />";
    const std::string file(path);
    return startTimed(loginHandle, MediaStream::Kind::Download, channel1, lens, body,
                      [file, startMs, endMs](const std::shared_ptr<MediaStream> &st) {
                          return st->setDownload(file, startMs, endMs) < 0 ? DVK_ERR_FAILED : 0;
                      },
                      [file](int64_t login, int status, const std::shared_ptr<LanSession> &session) {
                          if (status == 0)
                              return;
                          ::remove(file.c_str());   // nothing was written
                          auto &c = DevkoraCore::instance();
                          c.postAnswer(login, DVK_ANSWER_WORD(DVK_ANS_DOWNLOAD_RESULT, status), {}, false, session);
                          c.postStatus(login, DVK_EVENT_DOWNLOAD_ENDED, {}, false, session);
                      });
}

int DVK_Loc_StopDownload(int64_t loginHandle, int channel1, int lens)
{
    auto st = MediaStream::takePlace(loginHandle, MediaStream::Kind::Download, channel1, lens);
    if (!st)
        return fail(DVK_ERR_NOT_FOUND);
    st->closeOnDevice();
    st->stop();   // the file keeps what was written
    return 0;
}

int DVK_DownloadByTime(const char *key, const char *start, const char *end, const char *path)
{
    const int rc = CloudMedia::instance().download(QByteArray(key ? key : ""), QByteArray(start ? start : ""),
                                                   QByteArray(end ? end : ""), QString::fromUtf8(path ? path : ""));
    return rc == 0 ? 0 : fail(rc);
}

int DVK_StopDownload(const char *key)
{
    const int rc = CloudMedia::instance().stopDownload(QByteArray(key ? key : ""));
    return rc == 0 ? 0 : fail(rc);
}

/* ---------------------------------------------------------------- recording of streams */

int DVK_Loc_StartRecord(int64_t streamHandle, const char *path, int fileSeconds, int)
{
    auto st = MediaStream::find(streamHandle);
    if (!st || st->kind() != MediaStream::Kind::Live || !path || !*path)
        return fail(DVK_ERR_FAILED);
    const int rc = st->startRecord(QString::fromUtf8(path), fileSeconds);
    if (rc == 0) {
        // a file starts at a key frame: ask for one on the stream being recorded
        const int sel = st->liveSelector();
        int stream = sel & 0xFF, channel0 = st->liveChannel() > 0 ? st->liveChannel() : 0;
        if (sel & DVK_NVR_CHANNEL_FLAG) {
            stream = (sel >> 8) & 0xFF;
            channel0 = sel & 0xFF;
        }
        if (auto s = core().session(st->loginHandle()))
            s->sendRequest(CommandKind::KeyFrame, stream, 0, channel0, nullptr, [](const LinkAnswer &) {});
    }
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_StopRecord(int64_t streamHandle)
{
    auto st = MediaStream::find(streamHandle);
    if (!st)
        return fail(DVK_ERR_NOT_FOUND);
    st->stopRecord();
    return 0;
}

int DVK_StartRecord(const char *key, const char *path, int fileSeconds)
{
    if (!path || !*path)
        return fail(DVK_ERR_FAILED);
    // a folder, or a file path ending in ".mp4", in UTF-8 (C13)
    const int rc = CloudMedia::instance().startRecord(QByteArray(key ? key : ""), QString::fromUtf8(path),
                                                      fileSeconds);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_StopRecord(const char *key)
{
    const int rc = CloudMedia::instance().stopRecord(QByteArray(key ? key : ""));
    return rc == 0 ? 0 : fail(rc);
}

int DVK_SetSound(const char *key, int stream)
{
    const int rc = CloudMedia::instance().setSound(QByteArray(key ? key : ""), stream);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_StartPlayBackRecord(int64_t loginHandle, const char *folder, int fileSeconds)
{
    auto s = core().session(loginHandle);
    if (!s || !folder || !*folder)
        return fail(DVK_ERR_FAILED);
    // the running playback of that login (any place)
    for (int lens = -1; lens < 8; ++lens)
        for (int ch = 0; ch < 65; ++ch)
            if (auto st = MediaStream::findPlace(loginHandle, MediaStream::Kind::Playback, ch, lens)) {
                const int rc = st->startRecord(QString::fromUtf8(folder), fileSeconds);
                return rc == 0 ? 0 : fail(rc);
            }
    return fail(DVK_ERR_NOT_FOUND);
}

int DVK_Loc_StopPlayBackRecord(int64_t loginHandle)
{
    bool found = false;
    for (int lens = -1; lens < 8; ++lens)
        for (int ch = 0; ch < 65; ++ch)
            if (auto st = MediaStream::findPlace(loginHandle, MediaStream::Kind::Playback, ch, lens)) {
                st->stopRecord();
                found = true;
            }
    return found ? 0 : fail(DVK_ERR_NOT_FOUND);
}

/* ---------------------------------------------------------------- transfers */

int DVK_Loc_UpgradeFirmware(int64_t loginHandle, const char *path)
{
    return startUpload(loginHandle, path, kFirmware, {}, DVK_ANS_FIRMWARE_RESULT);
}

int DVK_Loc_GetUpgradeProgress(int64_t loginHandle)
{
    auto s = core().session(loginHandle);
    return s ? s->uploadProgress.load() : -2;
}

int DVK_Loc_UploadConfigFile(int64_t loginHandle, const char *path)
{
    return startUpload(loginHandle, path, kConfigFile, "Kind=\"xml\"", DVK_ANS_CONFIG_UPLOAD_RESULT);
}

int DVK_Loc_UploadConfigPack(int64_t loginHandle, const char *path)
{
    return startUpload(loginHandle, path, kConfigPack, "Kind=\"tgz\" Lock=\"0\"", DVK_ANS_CONFIG_UPLOAD_RESULT);
}

int DVK_Loc_UploadConfigPackEx(int64_t loginHandle, const char *path, int lock)
{
    return startUpload(loginHandle, path, kConfigPack,
                       "Kind=\"tgz\" Lock=\"" + QByteArray::number(lock ? 1 : 0) + "\"", DVK_ANS_CONFIG_UPLOAD_RESULT);
}

int DVK_Loc_DownloadConfigFile(int64_t loginHandle, const char *path)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    if (!path || !*path)
        return fail(DVK_ERR_FAILED);
    const QString target = QString::fromUtf8(path);
    const QByteArray body = QByteArray("<REQUEST_PARAM Kind=\"") +
                            (target.endsWith(".tgz", Qt::CaseInsensitive) ? "tgz" : "xml") + "\" />";
    std::weak_ptr<LanSession> weak = s;
    const int rc = s->sendRequest(CommandKind::ConfigDownload, 0, 0, -1, &body, [weak, target, loginHandle](const LinkAnswer &a) {
        bool ok = a.status == 0 && a.hasBody;
        if (ok) {
            // written whole or not at all
            QSaveFile f(target);
            ok = f.open(QIODevice::WriteOnly) && f.write(a.body) == a.body.size() && f.commit();
        }
        DevkoraCore::instance().postStatus(loginHandle, ok ? DVK_EVENT_CONFIG_DOWNLOAD_FINISHED
                                                           : DVK_EVENT_CONFIG_DOWNLOAD_FAILED,
                                           {}, false, weak.lock());
    });
    return rc == 0 ? 0 : fail(rc);
}

int DVK_Loc_UploadAudioFile(int64_t loginHandle, const char *path)
{
    auto s = core().session(loginHandle);
    if (!s)
        return fail(onvif_api::refusal(loginHandle, __func__));
    int err = 0;
    const QByteArray bytes = readSmallFile(path, 8 * 1024 * 1024, &err);
    if (err || bytes.size() % 2)
        return fail(DVK_ERR_FAILED);   // 16-bit samples
    if (s->uploading.exchange(true))
        return fail(DVK_ERR_FAILED);
    const int rc = transfer(s, kAlarmSound, bytes, "Format=\"pcm_s16le\" SampleRate=\"8000\" Channels=\"1\"");
    s->uploading = false;
    return rc == 0 ? 0 : fail(rc < 0 ? rc : DVK_ERR_FAILED);
}

int DVK_Loc_UploadFileKind4(int64_t loginHandle, const char *path)
{
    return startUpload(loginHandle, path, kOtherKind + 4, {}, 0);
}

int DVK_Loc_UploadFileKind8(int64_t loginHandle, const char *path)
{
    return startUpload(loginHandle, path, kOtherKind + 8, {}, 0);
}

int DVK_Loc_UploadFileByType(int64_t loginHandle, int kind, const char *path)
{
    if (kind < 0 || kind > 255)
        return fail(DVK_ERR_FAILED);
    return startUpload(loginHandle, path, kOtherKind + kind, {}, 0);
}

/* ---------------------------------------------------------------- low-power wake */

// Both reach a battery camera only over the cloud media link, which this build lacks.
int DVK_WakeUpDevice(const char *id)
{
    char copy[32] = {};   // the caller's text is a 32-byte copy
    std::snprintf(copy, sizeof copy, "%s", id ? id : "");
    DevkoraCore::log(1, "DVK_WakeUpDevice %s", copy);
    const int rc = CloudMedia::instance().wake(QByteArray(copy), true);
    return rc == 0 ? 0 : fail(rc);
}

int DVK_ReleaseWakeUp(const char *id)
{
    DevkoraCore::log(1, "DVK_ReleaseWakeUp %s", id ? id : "");
    const int rc = CloudMedia::instance().wake(QByteArray(id ? id : ""), false);
    return rc == 0 ? 0 : fail(rc);
}

} // extern "C"
