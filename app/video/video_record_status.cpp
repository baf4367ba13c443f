#include "video_record_status.h"
#include "text_fit.h"
#include "ui_video_record_status.h"

#include "file_utils.h"
#include "skin_utils.h"

#include <QDateTime>
#include <QEvent>
#include <QRegion>
#include <QPixmap>
#include <QTimer>

namespace {

void loadIcon(QLabel *label, const QString &name)
{
    const QPixmap pixmap(skinFilePath(SkinMainWindow, name));
    label->setPixmap(pixmap);
    if (!pixmap.isNull())
        label->setFixedSize(pixmap.size());
    label->hide();
}

} // namespace

VideoRecordStatus::VideoRecordStatus(QWidget *parent)
    : QWidget(parent), ui(new Ui::VideoRecordStatus), m_timer(new QTimer(this))
{
    ui->setupUi(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &VideoRecordStatus::onTick);
    loadIcon(ui->m_lbStatus_Talk, QStringLiteral("vc_talkA.png"));
    loadIcon(ui->m_lbStatus_Voice, QStringLiteral("vc_voiceA.png"));
    loadIcon(ui->m_lbStatus_Record, QStringLiteral("vc_recordA.png"));
    ui->m_lbTime_Record->hide();
    // the pane's red status ("Waiting for the device") elides in a small pane
    TextFit::setElided(ui->m_lbTime_Record);
}

VideoRecordStatus::~VideoRecordStatus() { delete ui; }

void VideoRecordStatus::setStatus(int type, bool on, qint64 startMs)
{
    if (type == 0 || type == 1)
        m_waiting = false;
    switch (type) {
    case 0:
        m_timer->stop();
        ui->m_lbStatus_Record->hide();
        ui->m_lbTime_Record->hide();
        ui->m_lbStatus_Talk->hide();
        ui->m_lbStatus_Voice->hide();
        break;
    case 1:
        if (on) {
            m_timePaused = false;
            m_startMs = startMs;
            if (m_startMs == 0)
                m_ticks = 0;
            const qint64 elapsed = m_startMs ? (QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000 : 0;
            ui->m_lbTime_Record->setText(formatDuration(int(qMax<qint64>(0, elapsed))));
            m_timer->start();
        } else {
            m_timer->stop();
        }
        ui->m_lbStatus_Record->setVisible(on);
        ui->m_lbTime_Record->setVisible(on);
        break;
    case 2:
        ui->m_lbStatus_Voice->setVisible(on);
        break;
    case 3:
        ui->m_lbStatus_Talk->setVisible(on);
        break;
    default:
        break;
    }
}

void VideoRecordStatus::setWaiting(bool waiting)
{
    if (!waiting) {
        if (m_waiting)
            setStatus(1, false);
        return;
    }
    m_waiting = true;
    m_timer->stop();
    ui->m_lbTime_Record->setText(tr("Waiting for the device"));
    ui->m_lbStatus_Record->show();
    ui->m_lbTime_Record->show();
}

void VideoRecordStatus::onTick()
{
    qint64 seconds;
    if (m_startMs) {
        seconds = (QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000;
    } else {
        if (!m_timePaused)
            ++m_ticks;
        seconds = m_ticks / 2;
    }
    // a clock set back before the start shows zero, not a negative time
    ui->m_lbTime_Record->setText(formatDuration(int(qMax<qint64>(0, seconds))));
    ui->m_lbStatus_Record->setVisible(ui->m_lbStatus_Record->isHidden());
}

void VideoRecordStatus::setShapedToContent(bool on)
{
    if (m_shaped == on)
        return;
    m_shaped = on;
    for (QLabel *l : {ui->m_lbStatus_Record, ui->m_lbTime_Record, ui->m_lbStatus_Talk, ui->m_lbStatus_Voice}) {
        if (on)
            l->installEventFilter(this);
        else
            l->removeEventFilter(this);
    }
    if (on)
        updateShape();
    else
        clearMask();
}

bool VideoRecordStatus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        updateShape();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoRecordStatus::updateShape()
{
    QRegion region;
    // the blinking icon keeps its place while recording, so the shape does not blink
    if (!ui->m_lbStatus_Record->isHidden() || m_timer->isActive())
        region += ui->m_lbStatus_Record->geometry();
    for (QLabel *l : {ui->m_lbTime_Record, ui->m_lbStatus_Talk, ui->m_lbStatus_Voice})
        if (!l->isHidden())
            region += l->geometry();
    // an empty region would clear the mask and show the whole strip
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

QString VideoRecordStatus::timeText() const { return ui->m_lbTime_Record->text(); }
bool VideoRecordStatus::isRecordIconVisible() const { return !ui->m_lbStatus_Record->isHidden(); }
bool VideoRecordStatus::isTimeVisible() const { return !ui->m_lbTime_Record->isHidden(); }
bool VideoRecordStatus::isTalkVisible() const { return !ui->m_lbStatus_Talk->isHidden(); }
bool VideoRecordStatus::isSoundVisible() const { return !ui->m_lbStatus_Voice->isHidden(); }
bool VideoRecordStatus::isTimerRunning() const { return m_timer->isActive(); }
