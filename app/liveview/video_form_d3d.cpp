#include "video_form_d3d.h"

#include "live_pane_impl.h"

#include <QApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

template class LivePane<D3DRender>;

namespace {
// The shared pane code translates these in the context of the pane's class.
[[maybe_unused]] const char *const kPaneTexts[] = {
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Device wake up failure"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Hint"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The device does not support audio!"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Close the talkback failed!"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Failed to create file directory"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Error"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording time is too short. Please stop after 10 seconds"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Tips"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "No intercom permission"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The device does not support intercom!"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Enable talkback failure!"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The device refused to start driving away"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording stopped: disk full"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording cannot start: disk full"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording stopped: folder cannot be written"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording cannot start: folder cannot be written"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording stopped: write failed"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The recording cannot start: write failed"),
};
} // namespace

namespace {
constexpr Qt::WindowFlags kOverlayFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
constexpr int kCheckShownMs = 100;
}

VideoForm_D3D::VideoForm_D3D(MainviewVideoWidget *grid, int viewIndex) : LivePane<D3DRender>(grid, viewIndex)
{
    m_checkShownTimer = new QTimer(this);
    m_checkShownTimer->setSingleShot(true);
    connect(m_checkShownTimer, &QTimer::timeout, this, &VideoForm_D3D::slotCheckShown);
    finishConstruction();
    // a native pane cannot carry translucent children: these float over it as windows
    for (QWidget *w : overlayWindows()) {
        const bool hidden = w->isHidden();
        w->setWindowFlags(kOverlayFlags);
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        if (hidden)
            w->hide();
    }
    // the banner window lies over the whole pane: clicks go through it to the pane
    m_driveAwayLabel->setWindowFlag(Qt::WindowTransparentForInput);
    m_driveAwayLabel->hide();
    m_console->installEventFilter(this);
    m_recordStatus->installEventFilter(this);
    m_driveAwayLabel->installEventFilter(this);
}

VideoForm_D3D::~VideoForm_D3D()
{
    // the stream's window list must not keep a pane that is gone
    releaseStreams();
}

QList<QWidget *> VideoForm_D3D::overlayWindows() const
{
    return {m_console, m_recordStatus, m_driveAwayLabel, m_messageLabel};
}

bool VideoForm_D3D::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel
        && (watched == m_console || watched == m_recordStatus || watched == m_driveAwayLabel)) {
        // the step zooms at the pane point under the cursor, not at the window's own point
        const auto *w = static_cast<QWheelEvent *>(event);
        QWheelEvent onPane(QPointF(mapFromGlobal(w->globalPosition().toPoint())), w->globalPosition(), w->pixelDelta(),
                           w->angleDelta(), w->buttons(), w->modifiers(), w->phase(), w->inverted());
        wheelEvent(&onPane);
        return true;
    }
    // leaving the console window for a place outside the pane ends the mouse-over
    if (watched == m_console && event->type() == QEvent::Leave && leaveHidesConsole())
        m_console->hide();
    return LivePane<D3DRender>::eventFilter(watched, event);
}

void VideoForm_D3D::setLogoShown(bool shown)
{
    if (m_logoHidden == !shown)
        return;
    m_logoHidden = !shown;
    update();
}

void VideoForm_D3D::paintEvent(QPaintEvent *event)
{
    LivePane<D3DRender>::paintEvent(event);
    if (m_logoHidden || m_scaledLogo.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(m_logoRect, m_scaledLogo);
}

void VideoForm_D3D::resetZoom()
{
    QMutexLocker lock(&m_zoomLock);
    if (!m_zoomActive)
        return;
    m_zoomScale = 1.0;
    m_zoomSourceRect = QRectF();
}

void VideoForm_D3D::placeMessageLabel()
{
    const QPoint at = mapToGlobal(QPoint(6, height() - 56));
    m_messageLabel->setFixedSize(width() - 12, 36);
    m_messageLabel->move(at);
}

void VideoForm_D3D::showMessage(const QString &text)
{
    m_messageLabel->setText(text);
    placeMessageLabel();
    if (isVisible())
        m_messageLabel->show();
}

void VideoForm_D3D::hideMessage()
{
    m_messageLabel->clear();
    m_messageLabel->hide();
}

void VideoForm_D3D::layoutOverlays()
{
    // called while the pane is still being built, too
    if (!m_console || !m_recordStatus || !m_messageLabel || !m_driveAwayLabel)
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int w = width(), h = height();
    m_console->setFixedSize(w, kConsoleHeight);
    m_console->move(origin.x(), origin.y() + h - kConsoleHeight);
    m_recordStatus->setFixedSize(w, 20);
    m_recordStatus->move(origin.x(), origin.y() + 3);
    if (!m_messageLabel->text().isEmpty()) {
        m_messageLabel->setFixedSize(w - 12, 36);
        m_messageLabel->move(origin.x() + 6, origin.y() + h - 56);
        if (isVisible())
            m_messageLabel->show();
    }
    m_driveAwayLabel->setGeometry(origin.x(), origin.y(), w, h);
    m_driveAwayDirty = true;
    if (m_remindWidget)
        m_remindWidget->updateLayout();
    setLogo(QString());
}

void VideoForm_D3D::placeLogo(const QPixmap &scaled)
{
    const int w = width(), h = height();
    m_scaledLogo = scaled;
    m_logoRect = QRect((w - w / 3) / 2 + (w / 3 - scaled.width()) / 2, (h - h / 3) / 2 + (h / 3 - scaled.height()) / 2,
                       scaled.width(), scaled.height());
}

void VideoForm_D3D::resizeEvent(QResizeEvent *event)
{
    // the renderer sizes its surface first; the windows follow once that is done
    D3DRender::resizeEvent(event);
    QTimer::singleShot(1, this, [this] { layoutOverlays(); });
}

bool VideoForm_D3D::leaveHidesConsole() const
{
    // the console is a window of its own: moving onto it leaves the pane, not its area
    return !rect().contains(mapFromGlobal(QCursor::pos()));
}

void VideoForm_D3D::updateOverlayPositions()
{
    if (isVisible())
        layoutOverlays();
}

void VideoForm_D3D::setOverlaysOnTop(bool on)
{
    if (!m_console || !m_recordStatus || !m_messageLabel)
        return;
    m_console->hide();
    QList<QWidget *> windows;
    if (m_driveAwayLabel)
        windows << m_driveAwayLabel;
    windows << m_console << m_recordStatus << m_messageLabel;
    if (m_remindWidget && m_remindWidget->isWindow())   // here it is a child of the pane
        windows << m_remindWidget;
    for (QWidget *w : windows) {
        // changing the flags hides a window: the shown ones come back as they were
        const bool shown = !w->isHidden();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown)
            w->show();
    }
}

void VideoForm_D3D::setZoomEnabled(bool on)
{
    m_zoomActive = on;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    if (on || !device())
        return;
    int w, h;
    {
        QMutexLocker frame(&m_frameLock);
        w = m_lastWidth;
        h = m_lastHeight;
    }
    QMutexLocker zoom(&m_zoomLock);
    m_zoomSourceRect = QRectF(0, 0, w, h);
    m_zoomScale = 1.0;
}

double VideoForm_D3D::zoomScale() const
{
    QMutexLocker zoom(&const_cast<VideoForm_D3D *>(this)->m_zoomLock);
    return m_zoomScale;
}

QRectF VideoForm_D3D::zoomRect() const
{
    QMutexLocker zoom(&const_cast<VideoForm_D3D *>(this)->m_zoomLock);
    return m_zoomSourceRect;
}

void VideoForm_D3D::moveEvent(QMoveEvent *event)
{
    LivePane<D3DRender>::moveEvent(event);
    layoutOverlays();
}

void VideoForm_D3D::showEvent(QShowEvent *event)
{
    LivePane<D3DRender>::showEvent(event);
    layoutOverlays();
    slotCheckShown();
}

void VideoForm_D3D::hideEvent(QHideEvent *event)
{
    LivePane<D3DRender>::hideEvent(event);
    m_recordStatus->hide();
    m_console->hide();
    m_messageLabel->hide();
    m_checkShownTimer->stop();
    m_driveAwayLabel->hide();
}

bool VideoForm_D3D::visibleAtCentre() const
{
    if (!isVisible())
        return false;
    const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
    for (QWidget *w = QApplication::widgetAt(centre); w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void VideoForm_D3D::slotCheckShown()
{
    m_checkShownTimer->stop();
    if (!visibleAtCentre()) {
        // covered or not on the screen yet: overlay windows would float over the cover
        if (isVisible())
            m_checkShownTimer->start(kCheckShownMs);
        return;
    }
    const DKV_DEV_INFO *d = device();
    const bool badge = d && (d->eTalkState != 0 || m_soundOn || d->streamSlots[m_streamIndex & 1].bManualRecording);
    if (badge) {
        m_recordStatus->show();
        m_recordStatus->raise();
    } else if (!m_messageLabel->text().isEmpty()) {
        m_messageLabel->show();
    }
    // an empty banner window would only cover the pane
    if (m_driveAwayManager && m_driveAwayManager->isActive())
        m_driveAwayLabel->show();
}

void VideoForm_D3D::wheelEvent(QWheelEvent *event)
{
    if (!m_zoomActive || !device() || !m_realPlaying)
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const QPoint at = event->position().toPoint();
    zoomAt(at.x(), at.y(), delta > 0);
}

void VideoForm_D3D::zoomAt(int x, int y, bool in)
{
    int W, H;
    {
        QMutexLocker frame(&m_frameLock);
        W = m_lastWidth;
        H = m_lastHeight;
    }
    const int w = width(), h = height();
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return;
    QRectF r;
    double scale;
    {
        QMutexLocker zoom(&m_zoomLock);
        r = m_zoomSourceRect;
        scale = m_zoomScale;
    }
    if (r.isEmpty())
        r = QRectF(0, 0, W, H);
    float left = float(r.left()), top = float(r.top()), right = float(r.right()), bottom = float(r.bottom());
    const float fx = float(x) / float(w), fy = float(y) / float(h);
    const float dl = float(W) / 10.0f * fx, dt = float(H) / 10.0f * fy;
    const float dr = float(W) / 10.0f * (1.0f - fx), db = float(H) / 10.0f * (1.0f - fy);
    if (in) {
        scale += 0.1;
        if (scale >= 2.0) {
            scale -= 0.1;
        } else {
            left += dl;
            top += dt;
            right -= dr;
            bottom -= db;
        }
    } else {
        scale -= 0.1;
        if (scale <= 1.0 + 1e-9) {
            scale = 1.0;
            left = 0;
            top = 0;
            right = float(W);
            bottom = float(H);
        } else {
            left -= dl;
            top -= dt;
            right += dr;
            bottom += db;
            if (left < 0) {
                right -= left;
                left = 0;
            }
            if (top < 0) {
                bottom -= top;
                top = 0;
            }
            if (right > float(W)) {
                left -= right - float(W);
                right = float(W);
            }
            if (bottom > float(H)) {
                top -= bottom - float(H);
                bottom = float(H);
            }
        }
    }
    QMutexLocker zoom(&m_zoomLock);
    m_zoomScale = scale;
    m_zoomSourceRect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

void VideoForm_D3D::swapZoomWith(LivePane *otherPane)
{
    auto *other = static_cast<VideoForm_D3D *>(otherPane);
    double scale, otherScale;
    QRectF rect, otherRect;
    {
        QMutexLocker zoom(&m_zoomLock);
        scale = m_zoomScale;
        rect = m_zoomSourceRect;
    }
    {
        QMutexLocker zoom(&other->m_zoomLock);
        otherScale = other->m_zoomScale;
        otherRect = other->m_zoomSourceRect;
        other->m_zoomScale = scale;
        other->m_zoomSourceRect = rect;
    }
    QMutexLocker zoom(&m_zoomLock);
    m_zoomScale = otherScale;
    m_zoomSourceRect = otherRect;
}
