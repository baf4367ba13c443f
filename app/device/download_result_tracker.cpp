#include "download_result_tracker.h"

#include "data_acquision_ctrl.h"
#include "usage_clock.h"

#include <QFile>

#include <climits>

DownloadResultTracker::DownloadResultTracker() = default;

void DownloadResultTracker::start(const QString &deviceId, bool isCloud, int spanMs,
                                  const QString &filePath)
{
    m_deviceId = deviceId;
    m_isCloud = isCloud;
    m_span = spanMs;
    m_filePath = filePath;
    m_start = UsageClock::tickCount();
}

void DownloadResultTracker::setProgress(double percent)
{
    if (m_start >= 0)
        m_progress = percent;
}

void DownloadResultTracker::setFailReason(const QString &reason)
{
    m_failReason = reason;
}

bool DownloadResultTracker::isFileReadable() const
{
    QFile file(m_filePath);
    return !m_filePath.isEmpty() && file.open(QIODevice::ReadOnly);
}

void DownloadResultTracker::finish()
{
    if (m_start < 0)
        return;
    m_duration = UsageClock::tickCount() - m_start;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly))
        m_fileSize = int(qMin<qint64>(file.size(), INT_MAX));   // no negative size past 2 GiB
    else
        m_failReason = file.errorString();
    DataAcquisionCtrl::instance()->reportDownloadResult(*this, m_deviceId.toStdString(), m_isCloud);

    m_isCloud = false;
    m_start = -1;
    m_progress = -1.0;
    m_span = -1;
    m_duration = -1;
    m_filePath.clear();
    m_failReason.clear();
    m_fileSize = -1;
}
