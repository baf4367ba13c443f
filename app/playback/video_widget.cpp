#include "video_widget.h"

#include "combo_remind_widget.h"
#include "mouse_monitor.h"
#include "opengl_render.h"
#include "playback_cell.h"
#include "video_record_status.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {
const char *const kMonitorStyle =
    "background: rgba(0, 0, 0, 40%);color: #a86f0c;font-size: 14px;font-weight: Bold;";
}

VideoWidget::VideoWidget(QWidget *parent) : OpenglRender2(parent)
{
    m_recordStatus = new VideoRecordStatus(this);
    m_remindWidget = new ComboRemindWidget(this);
    connect(m_remindWidget, &ComboRemindWidget::signalPurchaseBtnClicked, this,
            &VideoWidget::slotPurchaseBtnClicked);
    m_remindWidget->hide();
    m_monitorLabel = new QLabel(this);
    m_monitorLabel->setStyleSheet(kMonitorStyle);
    m_monitorLabel->setAlignment(Qt::AlignCenter);
    m_monitorLabel->setTextFormat(Qt::PlainText);
    m_monitorLabel->setWordWrap(true);
    m_monitorLabel->hide();
    // Where GL draws in software the cell presents its pictures as the live panes do; the
    // strip is shown only while recording then (an empty one is a window drawn with each picture).
    if (OpenglRender::softwarePresentationPreferred()) {
        m_recordStatus->hide();
        setSoftwarePresentation();
    }
}

VideoWidget::~VideoWidget()
{
    playback_cell::releaseWake(this, m_wakeTimer);
    delete m_recordStatus;
    m_recordStatus = nullptr;
}

void VideoWidget::setPaused(bool on)
{
    m_cellPaused = on;
    OpenglRender2::setPaused(on);
}

void VideoWidget::setStopped(bool on)
{
    OpenglRender2::setStopped(on);
    if (on) {
        MouseMonitor::instance()->stopMonitor(this, false);
    } else {
        m_monitorLabel->hide();
        m_remindWidget->hide();
    }
}

void VideoWidget::setRecordStatus(bool on)
{
    m_recordStatusOn = on;
    if (!m_recordStatus)
        return;
    m_recordStatus->setStatus(1, on);
    if (on)
        m_recordStatus->show();
    else if (softwarePresentation())
        m_recordStatus->hide();
}

void VideoWidget::setRecordTimePaused(bool paused)
{
    if (m_recordStatus)
        m_recordStatus->setTimePaused(paused);
}

void VideoWidget::placeMonitorLabel(int top)
{
    m_monitorLabel->setGeometry(10, height() - top, width() - 20, 80);
}

void VideoWidget::showMonitorMessage(const QString &text)
{
    m_monitorLabel->setText(text);
    placeMonitorLabel(100);
    m_monitorLabel->show();
}

void VideoWidget::hideMonitorMessage()
{
    m_monitorLabel->hide();
}

void VideoWidget::layoutOverlays()
{
    if (m_recordStatus)
        m_recordStatus->setGeometry(0, 3, width(), 20);
    if (!m_monitorLabel->isHidden())
        placeMonitorLabel(90);
    m_remindWidget->updateLayout();
}

void VideoWidget::moveEvent(QMoveEvent *event)
{
    OpenglRender2::moveEvent(event);
    layoutOverlays();
}

void VideoWidget::resizeEvent(QResizeEvent *event)
{
    OpenglRender2::resizeEvent(event);
    // the context object drops the call with the cell
    QTimer::singleShot(1, this, &VideoWidget::layoutOverlays);
}

void VideoWidget::paintEvent(QPaintEvent *event)
{
    OpenglRender2::paintEvent(event);
    // in software presentation on the raster child, which the cell's own paint only repaints
    if (QPaintDevice *target = paintTarget()) {
        QPainter painter(target);
        const QColor border = isChecked() ? Qt::green : Qt::black;
        if (softwarePresentation()) {
            // the cell's outermost pixels, where the GL paint engine puts the outline below
            const int w = width(), h = height();
            painter.fillRect(0, 0, w, 1, border);
            painter.fillRect(0, h - 1, w, 1, border);
            painter.fillRect(0, 0, 1, h, border);
            painter.fillRect(w - 1, 0, 1, h, border);
        } else {
            if (m_stopped)
                clearNatively(&painter);
            painter.setPen(border);
            painter.drawRect(1, 0, width() - 1, height() - 1);
        }
    }
    updateReminder();
}

void VideoWidget::tick()
{
    checkPictureWait();
    updateReminder();
}

void VideoWidget::updateReminder()
{
    if (getDevId().isEmpty()) {
        m_remindWidget->hide();
        return;
    }
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (!d)
        return;
    int code = 0;
    if (!playback_cell::reminderCode(d, &code)) {
        m_remindWidget->hide();
        return;
    }
    bool purchase = false;
    const QString text = playback_cell::reminderText(d, code, &purchase);
    d->reminderText = text;
    // a paint that changes nothing leaves the panel alone, so it starts no new paint
    m_remindWidget->setPurchaseVisible(purchase);
    if (m_remindWidget->remindText() != text)
        m_remindWidget->setRemindText(text);
    if (m_remindWidget->isHidden())
        m_remindWidget->show();
    if (!m_monitorLabel->isHidden())
        m_monitorLabel->hide();
}

void VideoWidget::slotPurchaseBtnClicked()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (!d)
        return;
    emit signalPurchaseBtnClicked(viewIndex(), QString::fromStdString(d->m_dev_name),
                                  QString::fromStdString(d->m_dev_sn), getDevId());
}

bool VideoWidget::needIdleMonitor() const
{
    return playback_cell::needIdleMonitor(playback_cell::recordWndDevice(getDevId()), isPlaying());
}

void VideoWidget::startIdleMonitor()
{
    if (needIdleMonitor())
        MouseMonitor::instance()->startMonitor(this, playback_cell::kIdleMonitorMs);
}

bool VideoWidget::wakeLowPowerDevice()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (!playback_cell::startWake(this, d, &VideoWidget::onWakeLowPowerTimeOut))
        return false;
    m_wakeTimer = d->m_wake_timer;
    return true;
}

void VideoWidget::onWakeLowPowerTimeOut()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (playback_cell::wakeStep(d, "VideoWidget::onWakeLowPowerTimeOut") == playback_cell::WakeStep::Failed) {
        m_monitorLabel->setText(tr("Device wake up failure"));
        placeMonitorLabel(100);
        m_monitorLabel->show();
    }
}
