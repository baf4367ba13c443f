#include "video_widget_d3d.h"

#include "combo_remind_widget.h"
#include "global.h"
#include "mouse_monitor.h"
#include "playback_cell.h"
#include "video_record_status.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {
const char *const kMonitorStyle =
    "background: rgba(0, 0, 0, 40%);color: #a86f0c;font-size: 14px;font-weight: Bold;";
constexpr Qt::WindowFlags kOverlayFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
constexpr int kCheckShownMs = 100;
// The factor moves in steps of 0.1; sums of 0.1 are not exact in binary.
constexpr double kFactorSlack = 1e-9;

void makeOverlayWindow(QWidget *w)
{
    w->setWindowFlags(kOverlayFlags);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
}
} // namespace

VideoWidget_D3D::VideoWidget_D3D(QWidget *parent) : D3DRender2(parent)
{
    m_recordStatus = new VideoRecordStatus(this);
    m_recordStatus->hide();
    makeOverlayWindow(m_recordStatus);
    m_recordStatus->setShapedToContent(true);
    m_recordStatus->hide();
    makeOverlayWindow(m_messageLabel);
    m_messageLabel->hide();
    m_checkShownTimer = new QTimer(this);
    m_checkShownTimer->setSingleShot(true);
    connect(m_checkShownTimer, &QTimer::timeout, this, &VideoWidget_D3D::slotCheckShown);
    m_remindWidget = new ComboRemindWidget(this);
    m_remindWidget->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_remindWidget, &ComboRemindWidget::signalPurchaseBtnClicked, this,
            &VideoWidget_D3D::slotPurchaseBtnClicked);
    m_remindWidget->hide();
    m_monitorLabel = new QLabel(this);
    makeOverlayWindow(m_monitorLabel);
    m_monitorLabel->setStyleSheet(kMonitorStyle);
    m_monitorLabel->setAlignment(Qt::AlignCenter);
    m_monitorLabel->setTextFormat(Qt::PlainText);
    m_monitorLabel->setWordWrap(true);
    m_monitorLabel->hide();
}

VideoWidget_D3D::~VideoWidget_D3D()
{
    playback_cell::releaseWake(this, m_wakeTimer);
    delete m_recordStatus;
    m_recordStatus = nullptr;
}

void VideoWidget_D3D::setPaused(bool on)
{
    m_cellPaused = on;
    D3DRender2::setPaused(on);
}

void VideoWidget_D3D::clearMonitorLabel()
{
    m_monitorLabel->clear();
    m_monitorLabel->hide();
}

void VideoWidget_D3D::setStopped(bool on)
{
    D3DRender2::setStopped(on);
    if (on) {
        MouseMonitor::instance()->stopMonitor(this, false);
    } else {
        clearMonitorLabel();
        m_remindWidget->hide();
    }
}

void VideoWidget_D3D::setRecordStatus(bool on)
{
    m_recordStatusOn = on;
    if (!m_recordStatus)
        return;
    if (on) {
        layoutOverlays();
        m_recordStatus->setStatus(1, true);
        showOverlay(m_recordStatus);
    } else {
        m_recordStatus->setStatus(1, false);
        m_recordStatus->hide();
        m_checkShownTimer->stop();
    }
}

void VideoWidget_D3D::setRecordTimePaused(bool paused)
{
    if (m_recordStatus)
        m_recordStatus->setTimePaused(paused);
}

void VideoWidget_D3D::placeMonitorLabel(int top)
{
    m_monitorLabel->setFixedSize(width() - 20, 80);
    m_monitorLabel->move(mapToGlobal(QPoint(10, height() - top)));
}

void VideoWidget_D3D::showOverlay(QWidget *window)
{
    // a window of a cell that is hidden or covered would float over whatever is on top;
    // the next check that finds the cell on top shows it
    if (m_overlaysShown && isVisible())
        window->show();
}

void VideoWidget_D3D::showMonitorMessage(const QString &text)
{
    m_monitorLabel->setText(text);
    placeMonitorLabel(100);
    showOverlay(m_monitorLabel);
}

void VideoWidget_D3D::hideMonitorMessage()
{
    clearMonitorLabel();
}

void VideoWidget_D3D::ctrlMessageLabel(const QString &message)
{
    m_messageLabel->setText(message);
    // an empty tool window would cover the picture: it shows only with a text
    if (message.isEmpty())
        m_messageLabel->hide();
    else
        showOverlay(m_messageLabel);
}

void VideoWidget_D3D::layoutOverlays()
{
    const int w = width(), h = height();
    if (m_recordStatus) {
        m_recordStatus->setFixedSize(w, 20);
        m_recordStatus->move(mapToGlobal(QPoint(0, 3)));
    }
    m_messageLabel->setFixedSize(100, 20);
    m_messageLabel->move(mapToGlobal(QPoint(9, h - 29)));
    if (!m_monitorLabel->text().isEmpty())
        placeMonitorLabel(90);
    m_remindWidget->updateLayout();
}

void VideoWidget_D3D::updateOverlaysIfVisible()
{
    if (isVisible())
        layoutOverlays();
}

void VideoWidget_D3D::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    layoutOverlays();
}

void VideoWidget_D3D::resizeEvent(QResizeEvent *event)
{
    D3DRender2::resizeEvent(event);
    // the context object drops the call with the cell
    QTimer::singleShot(1, this, &VideoWidget_D3D::layoutOverlays);
}

void VideoWidget_D3D::showEvent(QShowEvent *event)
{
    D3DRender2::showEvent(event);
    slotCheckShown();
}

void VideoWidget_D3D::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_overlaysShown = false;
    m_messageLabel->hide();
    if (m_recordStatus)
        m_recordStatus->hide();
    m_monitorLabel->hide();
    m_checkShownTimer->stop();
}

bool VideoWidget_D3D::isCheckShownPending() const
{
    return m_checkShownTimer->isActive();
}

void VideoWidget_D3D::slotCheckShown()
{
    m_checkShownTimer->stop();
    if (!isVisible())
        return;
    // the cell is on top when the widget at its centre on the screen is the cell or lies
    // inside it, its own overlay windows included; another window there, or none, keeps
    // the overlays hidden
    const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
    bool onTop = false;
    for (QWidget *w = QApplication::widgetAt(centre); w && !onTop; w = w->parentWidget())
        onTop = w == this;
    if (onTop) {
        m_overlaysShown = true;
        layoutOverlays();
        if (!m_messageLabel->text().isEmpty())
            m_messageLabel->show();
        // the strip shows nothing while no recording runs: an empty window would only cover
        if (m_recordStatus && m_recordStatusOn)
            m_recordStatus->show();
        if (!m_monitorLabel->text().isEmpty())
            m_monitorLabel->show();
        return;
    }
    m_checkShownTimer->start(kCheckShownMs);
}

void VideoWidget_D3D::paintEvent(QPaintEvent *event)
{
    D3DRender2::paintEvent(event);
    updateReminder();
}

void VideoWidget_D3D::updateReminder()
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
    m_remindWidget->setPurchaseVisible(purchase);
    if (m_remindWidget->remindText() != text)
        m_remindWidget->setRemindText(text);
    if (m_remindWidget->isHidden())
        m_remindWidget->show();
    if (!m_monitorLabel->text().isEmpty() || !m_monitorLabel->isHidden())
        clearMonitorLabel();
}

void VideoWidget_D3D::slotPurchaseBtnClicked()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (!d)
        return;
    emit signalPurchaseBtnClicked(viewIndex(), QString::fromStdString(d->m_dev_name),
                                  QString::fromStdString(d->m_dev_sn), getDevId());
}

bool VideoWidget_D3D::needIdleMonitor() const
{
    return playback_cell::needIdleMonitor(playback_cell::recordWndDevice(getDevId()), isPlaying());
}

void VideoWidget_D3D::startIdleMonitor()
{
    if (needIdleMonitor())
        MouseMonitor::instance()->startMonitor(this, playback_cell::kIdleMonitorMs);
}

bool VideoWidget_D3D::wakeLowPowerDevice()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (!playback_cell::startWake(this, d, &VideoWidget_D3D::onWakeLowPowerTimeOut))
        return false;
    m_wakeTimer = d->m_wake_timer;
    return true;
}

void VideoWidget_D3D::onWakeLowPowerTimeOut()
{
    const PlayerDevicePtr d = playback_cell::recordWndDevice(getDevId());
    if (playback_cell::wakeStep(d, "VideoWidget_D3D::onWakeLowPowerTimeOut") == playback_cell::WakeStep::Failed) {
        m_monitorLabel->setText(tr("Device wake up failure"));
        placeMonitorLabel(100);
        showOverlay(m_monitorLabel);
    }
}

void VideoWidget_D3D::setZoomMode(bool on)
{
    m_zoomMode = on;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    if (on || !Global::instance()->findLocalReplayDevice(getDevId()))
        return;
    int fw, fh;
    {
        QMutexLocker lock(&m_frameLock);
        fw = m_lastFrameWidth;
        fh = m_lastFrameHeight;
    }
    QMutexLocker zoom(&m_zoomMutex);
    m_zoomRect = QRectF(0, 0, fw, fh);
    m_zoomFactor = 1.0;
}

void VideoWidget_D3D::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!m_zoomMode || !isPlaying())
        return;
    const int delta = event->angleDelta().y();
    if (delta != 0)
        zoomAt(event->pos().x(), event->pos().y(), delta > 0);
}

void VideoWidget_D3D::zoomAt(int x, int y, bool in)
{
    if (getDevId().isEmpty())
        return;
    PlayerDevicePtr d;
    if (windowKind() == 0)
        d = Global::instance()->findLocalReplayDevice(getDevId());
    else if (windowKind() == 1)
        d = Global::instance()->findRecordWndDevice(getDevId());
    if (!d)
        return;
    const double W = width(), H = height();
    if (W <= 0 || H <= 0)
        return;
    double fw, fh;
    {
        QMutexLocker lock(&m_frameLock);
        fw = m_lastFrameWidth;
        fh = m_lastFrameHeight;
    }
    QRectF rect;
    double factor;
    {
        QMutexLocker zoom(&m_zoomMutex);
        rect = m_zoomRect;
        factor = m_zoomFactor;
    }
    const QPoint wheel(x, y);
    const QPointF mapped(x * fw / W, y * fh / H);
    if (rect.isEmpty())
        rect = QRectF(0, 0, fw, fh);
    const double B = fw / 10 * x / W, C = fh / 10 * y / H;
    const double D = fw / 10 * (1 - x / W), E = fh / 10 * (1 - y / H);
    double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    if (in) {
        factor += 0.1;
        if (factor >= 2.0 - kFactorSlack) {
            factor -= 0.1;
        } else {
            left += B;
            top += C;
            right -= D;
            bottom -= E;
        }
    } else {
        factor -= 0.1;
        if (factor <= 1.0 + kFactorSlack) {
            factor = 1.0;
            left = 0;
            top = 0;
            right = fw;
            bottom = fh;
        } else {
            left -= B;
            top -= C;
            right += D;
            bottom += E;
            // a side past the frame shifts the rectangle back inside, keeping its size
            if (left < 0) {
                right -= left;
                left = 0;
            }
            if (top < 0) {
                bottom -= top;
                top = 0;
            }
            if (right > fw) {
                left = std::max(0.0, left - (right - fw));
                right = fw;
            }
            if (bottom > fh) {
                top = std::max(0.0, top - (bottom - fh));
                bottom = fh;
            }
        }
    }
    QRectF out;
    out.setCoords(float(left), float(top), float(right), float(bottom));
    QMutexLocker zoom(&m_zoomMutex);
    m_zoomRect = out;
    m_zoomFactor = factor;
    m_wheelPoint = wheel;
    m_mappedPoint = mapped;
}
