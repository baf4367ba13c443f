#pragma once
// The export worker, living on the main window's export thread. It reads the requested
// range through the card reader and writes the frames of the selected lens into MP4 files
// through the MP4 writer; the reader's frame callback runs on the reader's own thread and
// reports to the main window by posting MyEvent (1001-1007).

#include "quillon.h"
#include "torvane.h"

#include <QObject>
#include <QString>

// The MP4 writer's calls, replaceable so tests can make writes or creation fail.
struct ExportMp4Calls {
    int (*create)(const char *path, TV_VideoParams video, TV_AudioParams audio);
    int (*write)(const char *data, int length, int video, int64_t timeMs, int keyFrame);
    int (*close)();   // 0 = the file is whole
};
extern ExportMp4Calls g_exportMp4Calls;

class VideoExporThreadWorkFunc : public QObject
{
    Q_OBJECT
public:
    explicit VideoExporThreadWorkFunc(QObject *parent = nullptr);
    ~VideoExporThreadWorkFunc() override;

    bool isExporting() const { return m_exporHandle != nullptr; }
    // the split length in force (1800 s when idle)
    static long splitTime();

    // The name the next file of the frame's second would get in dir (ending with "/"):
    // the lens prefix on a two-lens card, "(N)" while that name or its ".part" exists.
    static QString MakeFileName(const QString &dir, int showTime);

    // The callback given to the reader.
    static int ExporCallBackFunc(hDataPopper hDataPopper, const QL_FrameInfo *pFrameInfo, int status);

public slots:
    void OnStartExpor(QString strPath, long tStartSeekTime, long tEndSeekTime, long splitTime);
    void OnStopExpor();
    void OnExportSeek(long time);

private:
    void ReleaseExporHandle();

    hDataPopper m_exporHandle = nullptr;
    long m_startTime = 0;
    long m_endTime = 0;
};
