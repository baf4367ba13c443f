#pragma once
// Times one download of device recordings and hands the figures to usage analytics when
// it ends. GUI thread only.

#include <QString>

class DownloadResultTracker {
public:
    DownloadResultTracker();

    void start(const QString &deviceId, bool isCloud, int spanMs, const QString &filePath);
    void setProgress(double percent);
    void setFailReason(const QString &reason);
    bool isFileReadable() const;
    void finish();

    qint64 startTick() const { return m_start; }
    int span() const { return m_span; }
    double progress() const { return m_progress; }
    qint64 duration() const { return m_duration; }
    QString filePath() const { return m_filePath; }
    QString failReason() const { return m_failReason; }
    int fileSize() const { return m_fileSize; }
    QString deviceId() const { return m_deviceId; }
    bool isCloud() const { return m_isCloud; }
    bool isRunning() const { return m_start >= 0; }

private:
    qint64 m_start = -1;
    int m_span = -1;
    double m_progress = -1.0;
    qint64 m_duration = -1;
    QString m_filePath;
    QString m_failReason;
    int m_fileSize = -1;
    QString m_deviceId;
    bool m_isCloud = false;
};
