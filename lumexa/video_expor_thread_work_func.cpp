#include "video_expor_thread_work_func.h"

#include "log_file.h"

VideoExporThreadWorkFunc::VideoExporThreadWorkFunc(QObject *parent) : QObject(parent) {}

VideoExporThreadWorkFunc::~VideoExporThreadWorkFunc() = default;

void VideoExporThreadWorkFunc::OnStartExpor(QString strPath, long tStartSeekTime, long tEndSeekTime,
                                            long splitTime)
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnStartExpor()");
    m_exportDir = strPath;
    m_startTime = tStartSeekTime;
    m_endTime = tEndSeekTime;
    m_splitTime = splitTime;
    m_exporting = true;
}

void VideoExporThreadWorkFunc::OnStopExpor()
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnStopExpor()");
    m_exporting = false;
    m_exportDir.clear();
    m_splitTime = 1800;
}

void VideoExporThreadWorkFunc::OnExportSeek(long time)
{
    LogPrint(DEBUG, "VideoExporThreadWorkFunc:: OnExportSeek()");
    if (!m_exporting)
        LogPrint(ERROR, "VideoExporThreadWorkFunc:: OnExportSeek(), m_exporHandle is NULL");
    (void)time;
}
