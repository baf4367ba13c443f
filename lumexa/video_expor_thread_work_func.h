#pragma once
// The export worker, living on the main window's export thread. This is its least
// form: it takes the window's start, stop and seek requests and keeps the requested
// range; reading the card and writing MP4 files come with the export's own work.

#include <QObject>
#include <QString>

class VideoExporThreadWorkFunc : public QObject
{
    Q_OBJECT
public:
    explicit VideoExporThreadWorkFunc(QObject *parent = nullptr);
    ~VideoExporThreadWorkFunc() override;

    bool isExporting() const { return m_exporting; }

public slots:
    void OnStartExpor(QString strPath, long tStartSeekTime, long tEndSeekTime, long splitTime);
    void OnStopExpor();
    void OnExportSeek(long time);

private:
    bool m_exporting = false;
    QString m_exportDir;
    long m_startTime = 0;
    long m_endTime = 0;
    long m_splitTime = 1800;
};
