#include "video_form_d3d.h"

#include "live_pane_impl.h"

#include <QMoveEvent>
#include <QWheelEvent>

template class LivePane<D3DRender>;

namespace {
// The shared pane code translates these in the context of the pane's class.
[[maybe_unused]] const char *const kPaneTexts[] = {
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Device wake up failure"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Hint"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "The device does not support audio!"),
    QT_TRANSLATE_NOOP("VideoForm_D3D", "Close the talkback failed!"),
};
} // namespace

namespace {
constexpr Qt::WindowFlags kOverlayFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
constexpr int kCheckShownMs = 500;
}

VideoForm_D3D::VideoForm_D3D(MainviewVideoWidget *grid, int viewIndex) : LivePane<D3DRender>(grid, viewIndex)
{
    m_checkShownTimer = new QTimer(this);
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
    m_console->installEventFilter(this);
    m_recordStatus->installEventFilter(this);
    m_driveAwayLabel->installEventFilter(this);
    m_checkShownTimer->start(kCheckShownMs);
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
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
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
    m_messageLabel->setGeometry(at.x(), at.y(), width() - 12, 36);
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
    if (!m_console || !m_recordStatus || !m_messageLabel)
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int w = width(), h = height();
    m_console->setGeometry(origin.x(), origin.y() + h - 23, w, 23);
    m_recordStatus->setGeometry(origin.x(), origin.y(), w, 30);
    if (m_remindWidget)
        m_remindWidget->setGeometry(0, 0, w, h);
    if (!m_messageLabel->isHidden())
        placeMessageLabel();
    // re-scaled here only: on a resize or a new image
    if (m_logoPixmap && !m_logoPixmap->isNull()) {
        m_scaledLogo = m_logoPixmap->scaled(size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_logoRect = QRect(QPoint((w - m_scaledLogo.width()) / 2, (h - m_scaledLogo.height()) / 2), m_scaledLogo.size());
    }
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
    if (!m_recordStatus->isHidden())
        m_recordStatus->raise();
}

void VideoForm_D3D::hideEvent(QHideEvent *event)
{
    LivePane<D3DRender>::hideEvent(event);
    for (QWidget *w : overlayWindows())
        w->hide();
}

void VideoForm_D3D::slotCheckShown()
{
    // overlay windows of a pane that is not on the screen would float over other pages
    if (!isVisible())
        for (QWidget *w : overlayWindows())
            if (!w->isHidden())
                w->hide();
}
