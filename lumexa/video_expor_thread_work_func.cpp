#include "video_expor_thread_work_func.h"

#include "log_file.h"
#include "lumexa.h"
#include "my_event.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>

ExportMp4Calls g_exportMp4Calls = {TV_CreateMp4File, TV_WriteMp4Frame, TV_CloseMp4FileResult};

namespace {

// Export state shared by the slots and the frame callback. The callback is its only
// writer while the reader delivers; the slots write it before the first seek and after
// the read handle is destroyed (which waits for a running callback).
bool s_isMp4Open = false;
int s_lastVideoFrameType = 0;   // codec of the last file opened in this export; 0 = none yet
int s_fileStartTime = 0;
int s_lastShowTime = 0;
int s_writeFailedCount = 0;
int s_splitTime = 1800;
QString s_exportDir;
QString s_partPath;    // the open file, written under its ".part" name
QString s_finalPath;   // the name it gets once finished whole
bool s_ended = false;  // end, error or failure reported: nothing more is written
// After a split the frames still coming before the seek takes effect are dropped: the
// next file starts at the first key frame of the lens read after the seek, which lies
// at or before the split frame.
bool s_awaitSeek = false;
uint64_t s_splitStamp = 0;
int s_awaitSeekGen = 0;
std::atomic<int> s_seekGen{0};
// Held by a running callback and by a seek while it is asked for and counted: a callback
// that starts after a seek sees its count, so the seek's first key frame is never taken
// for one read on before it. Only the frame already being delivered stays ambiguous, and
// it lies after the split frame.
std::mutex s_seekMutex;

const char kCb[] = "VideoExporThreadWorkFunc:: ExporCallBackFunc(), ";

void Post(int type, int value)
{
    if (g_pMainWindow)
        QCoreApplication::postEvent(g_pMainWindow, new MyEvent(type, 0, value));
}

enum class Finish { Kept, CloseFailed, RenameFailed };

// Finishes the open file: renamed to its final name only when it closed whole.
Finish FinishFile()
{
    if (!s_isMp4Open) {
        g_exportMp4Calls.close();
        return Finish::Kept;
    }
    s_isMp4Open = false;
    const int rc = g_exportMp4Calls.close();
    if (rc != 0) {
        LogPrint(ERROR, "%sMP4 close failed, ret = %d, %s removed", kCb, rc, s_partPath.toUtf8().constData());
        QFile::remove(s_partPath);
        return Finish::CloseFailed;
    }
    if (QFileInfo::exists(s_finalPath) || !QFile::rename(s_partPath, s_finalPath)) {
        LogPrint(ERROR, "%sMP4 rename failed: %s", kCb, s_finalPath.toUtf8().constData());
        QFile::remove(s_partPath);
        return Finish::RenameFailed;
    }
    return Finish::Kept;
}

// The file being written when the export failed is not left behind as if complete.
void DiscardFile()
{
    if (!s_isMp4Open)
        return;
    s_isMp4Open = false;
    g_exportMp4Calls.close();
    QFile::remove(s_partPath);
    LogPrint(ERROR, "%sunfinished file removed: %s", kCb, s_partPath.toUtf8().constData());
}

// Reports a file that could not be finished; true when the export must end.
bool ReportFinish(Finish f)
{
    if (f == Finish::Kept)
        return false;
    s_ended = true;
    Post(f == Finish::CloseFailed ? 1007 : 1006, 0);
    return true;
}

bool IsKeyFrame(const QL_FrameInfo *f)
{
    return (f->iFrameType == QL_FRAME_H264 && f->iFrameSubType == 1) ||
           (f->iFrameType == QL_FRAME_H265 && (f->iFrameSubType == 1 || f->iFrameSubType == 2));
}

void ResetState()
{
    s_isMp4Open = false;
    s_lastVideoFrameType = 0;
    s_fileStartTime = 0;
    s_lastShowTime = 0;
    s_writeFailedCount = 0;
    s_splitTime = 1800;
    s_exportDir.clear();
    s_partPath.clear();
    s_finalPath.clear();
    s_ended = false;
    s_awaitSeek = false;
    s_splitStamp = 0;
}

} // namespace

VideoExporThreadWorkFunc::VideoExporThreadWorkFunc(QObject *parent) : QObject(parent) {}

VideoExporThreadWorkFunc::~VideoExporThreadWorkFunc()
{
    if (m_exporHandle)
        OnStopExpor();
}

long VideoExporThreadWorkFunc::splitTime()
{
    return s_splitTime;
}

QString VideoExporThreadWorkFunc::MakeFileName(const QString &dir, int showTime)
{
    QString prefix;
    if (g_isDualChannel)
        prefix = g_curChannel == 0 ? QCoreApplication::translate("VideoExporThreadWorkFunc", "Gun_Channel_")
                                   : QCoreApplication::translate("VideoExporThreadWorkFunc", "Ball_Channel_");
    const QString first = dir + prefix +
                          QDateTime::fromSecsSinceEpoch(showTime).toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                          QStringLiteral(".mp4");
    const auto taken = [](const QString &name) {
        return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral(".part"));
    };
    if (!taken(first))
        return first;
    const QString stem = first.left(first.lastIndexOf(QLatin1Char('.')));
    for (int n = 1;; ++n) {
        const QString name = stem + QStringLiteral("(%1)").arg(n) + QStringLiteral(".mp4");
        if (!taken(name))
            return name;
    }
}

int VideoExporThreadWorkFunc::ExporCallBackFunc(hDataPopper hDataPopper, const QL_FrameInfo *pFrameInfo,
                                                int status)
{
    if (!hDataPopper) {
        LogPrint(ALLLOG, "%shDataPopper is NULL", kCb);
        return 0;
    }
    const std::lock_guard<std::mutex> seekLock(s_seekMutex);
    if (s_ended)
        return 0;
    // An end or an error read on before a split's seek lies after the split frame: the
    // seek delivers again from before it (the split frame itself included), so it is
    // met again in order.
    if (s_awaitSeek && (status != QL_FRAME_OK || !pFrameInfo))
        return 0;
    if (status == QL_FRAME_END) {
        LogPrint(ALLLOG, "%sSpit frame end", kCb);
        if (ReportFinish(FinishFile()))
            return 0;
        s_ended = true;
        // a range in which no file was ever opened holds no recording of the lens
        Post(s_lastVideoFrameType != 0 ? 1002 : 1005, 0);
        return 0;
    }
    if (status != QL_FRAME_OK || !pFrameInfo) {
        s_ended = true;
        if (s_lastVideoFrameType != 0) {
            LogPrint(ALLLOG, "%sSpit frame error", kCb);
            DiscardFile();
            Post(1004, 0);
        } else {
            LogPrint(ALLLOG, "%sNo frame Data", kCb);
            Post(1005, 0);
        }
        return 0;
    }
    const QL_FrameInfo *f = pFrameInfo;
    if (int(f->iFrameChnid) != g_curChannel)
        return 0;
    const bool video = f->iFrameType == QL_FRAME_H264 || f->iFrameType == QL_FRAME_H265;
    const bool key = IsKeyFrame(f);

    if (s_awaitSeek) {
        if (s_seekGen.load() == s_awaitSeekGen || !key || f->llTimeStamp > s_splitStamp)
            return 0;
        s_awaitSeek = false;
    }

    if (video && (s_lastVideoFrameType == 1 || s_lastVideoFrameType == 2) &&
        int(f->iFrameType) != s_lastVideoFrameType && s_isMp4Open) {
        LogPrint(ALLLOG, "%sVideo frame data type changes, s_lastVideoFrameType = %d, pFrameInfo->iFrameType = %d",
                 kCb, s_lastVideoFrameType, int(f->iFrameType));
        if (ReportFinish(FinishFile()))
            return 0;
    }

    bool write = true;
    if (!s_isMp4Open) {
        // a file starts only with a picture that decodes on its own
        if (!key) {
            write = false;
        } else {
            LogPrint(ALLLOG, "%sInitialize mp4 parameters", kCb);
            TV_VideoParams vp;
            std::memset(&vp, 0, sizeof vp);
            std::strncpy(vp.szCodec, f->iFrameType == QL_FRAME_H264 ? "H264" : "H265", 255);
            vp.iWidth = 2304;
            vp.iHeight = 1296;
            vp.iReserved = 8;
            vp.iFrameRate = 15;
            vp.iBitRate = 2000;
            const int header = int(qMin<uint32_t>(f->iFrameLen, sizeof vp.byConfig));
            if (f->pFrameData && header > 0)
                std::memcpy(vp.byConfig, f->pFrameData, size_t(header));
            vp.iConfigLen = header;
            TV_AudioParams ap;
            std::memset(&ap, 0, sizeof ap);
            std::strncpy(ap.szCodec, "G711U", 255);
            ap.iSampleRate = 8000;
            ap.iBitsPerSample = 16;
            ap.iChannels = 1;
            ap.iReserved = 8;
            ap.iBitRate = 64000;

            const QString name = MakeFileName(s_exportDir, f->iShowTime);
            const QString part = name + QStringLiteral(".part");
            if (g_exportMp4Calls.create(part.toUtf8().constData(), vp, ap) < 0) {
                LogPrint(ALLLOG, "%sMP4 create failed", kCb);
                Post(1006, 0);
                QThread::msleep(100);
                return 0;
            }
            s_isMp4Open = true;
            s_lastVideoFrameType = f->iFrameType;
            s_fileStartTime = f->iShowTime;
            s_partPath = part;
            s_finalPath = name;
        }
    }

    if (write && key && s_isMp4Open && f->iShowTime - s_fileStartTime > s_splitTime + 4) {
        if (ReportFinish(FinishFile()))
            return 0;
        s_awaitSeek = true;
        s_splitStamp = f->llTimeStamp;
        s_awaitSeekGen = s_seekGen.load();
        Post(1003, f->iShowTime - 3);
        QThread::msleep(10);
        return 0;
    }

    if (write) {
        const int rc = g_exportMp4Calls.write(reinterpret_cast<const char *>(f->pFrameData), int(f->iFrameLen),
                                              video ? 1 : 0, int64_t(f->llTimeStamp / 90u), video ? (key ? 1 : 0) : 1);
        if (rc == 1) {
            s_writeFailedCount = 0;
        } else if (++s_writeFailedCount > 250) {
            LogPrint(ALLLOG, "%sMP4 write failed, s_writeFailedCount = %d", kCb, s_writeFailedCount);
            s_ended = true;
            DiscardFile();
            Post(1007, 0);
            QThread::msleep(100);
            return 0;
        }
    }

    if (f->iShowTime != s_lastShowTime) {
        s_lastShowTime = f->iShowTime;
        Post(1001, f->iShowTime);
    }
    return 0;
}

void VideoExporThreadWorkFunc::OnStartExpor(QString strPath, long tStartSeekTime, long tEndSeekTime, long splitTime)
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnStartExpor()");
    if (m_exporHandle)   // the window starts only while idle; a second start ends the first
        OnStopExpor();
    ResetState();
    s_exportDir = strPath;
    m_exporHandle = QL_CreateDataPopper(time_t(tStartSeekTime - 3), time_t(tEndSeekTime + 1), -1, ExporCallBackFunc);
    if (!m_exporHandle) {
        LogPrint(ERROR, "VideoExporThreadWorkFunc:: CreateExporHandle(), handle creation failed");
        LogPrint(ERROR, "VideoExporThreadWorkFunc:: OnStartExpor(), ret = %d", -1);
        // the window must leave its exporting state
        ResetState();
        Post(1005, 0);
        return;
    }
    m_startTime = tStartSeekTime;
    m_endTime = tEndSeekTime;
    s_fileStartTime = int(tStartSeekTime);
    s_splitTime = int(splitTime);
    QL_SeekDataPopper(m_exporHandle, time_t(tStartSeekTime - 3));
}

void VideoExporThreadWorkFunc::ReleaseExporHandle()
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: ReleaseExporHandle()");
    if (m_exporHandle) {
        // waits for a running callback: nothing writes once it returns
        QL_DestroyDataPopper(m_exporHandle);
        m_exporHandle = nullptr;
    }
}

void VideoExporThreadWorkFunc::OnStopExpor()
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnStopExpor()");
    ReleaseExporHandle();
    // a stop by the user keeps the file being written, finished whole
    if (FinishFile() != Finish::Kept)
        LogPrint(ERROR, "VideoExporThreadWorkFunc:: OnStopExpor(), the last file could not be finished");
    ResetState();
}

void VideoExporThreadWorkFunc::OnExportSeek(long time)
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnExportSeek()");
    if (!m_exporHandle) {
        LogPrint(ERROR, "VideoExporThreadWorkFunc:: OnExportSeek(), m_exporHandle is NULL");
        return;
    }
    const std::lock_guard<std::mutex> seekLock(s_seekMutex);
    QL_SeekDataPopper(m_exporHandle, time_t(time));
    s_seekGen.fetch_add(1);
}
