#include "video_wnd.h"

#include "log_file.h"

#include <QDateTime>
#include <QPainter>

VideoWnd::VideoWnd(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoWnd"));
    LogPrint(DEBUG, "VideoWnd:: The video playback window is initialized");
}

VideoWnd::~VideoWnd() = default;

void VideoWnd::StartPlay(long tStartSeekTime, long tEndSeekTime)
{
    m_playStart = tStartSeekTime;
    m_playEnd = tEndSeekTime;
    m_isPlaying = true;
    ++m_startCount;
    emit sig_StartPlay(tStartSeekTime, tEndSeekTime);
    update();
}

void VideoWnd::StopPlay()
{
    ++m_stopCount;
    emit sig_StopPlay();
    m_isPlaying = false;
    update();
}

void VideoWnd::SetRecords(const QList<ArchiveRecordPtr> &records, const QDate &day)
{
    m_records = records;
    m_day = day;
    update();
}

void VideoWnd::SetClip(bool clip)
{
    m_isClip = clip;
    update();
}

void VideoWnd::AdjustLayout()
{
    update();
}

void VideoWnd::RefreshLanguage()
{
    update();
}

void VideoWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int bar = qMax(20, height() / 10);
    p.fillRect(0, 0, width(), height() - bar, QColor(75, 75, 75));
    p.fillRect(0, height() - bar, width(), bar, QColor(0xF0F0F0));
    if (!m_day.isValid())
        return;
    // the day's segments as coloured bands over 24 hours
    const qint64 d0 = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const double scale = double(width()) / 86400.0;
    for (const ArchiveRecordPtr &r : m_records) {
        const double x1 = (r->startTime - d0) * scale;
        const double x2 = (r->startTime + r->duration - d0) * scale;
        p.fillRect(QRectF(x1, height() - bar, qMax(1.0, x2 - x1), bar), QColor(QRgb(r->color)));
    }
    p.setPen(Qt::black);
    for (int h = 0; h <= 24; h += 4) {
        const int x = int(h * 3600 * scale);
        p.drawLine(x, height() - bar, x, height() - bar + 6);
    }
}
