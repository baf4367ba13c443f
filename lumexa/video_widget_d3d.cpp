#include "video_widget_d3d.h"

#include "log_file.h"

#include <QKeyEvent>
#include <QTimer>

VideoWidget_D3D::VideoWidget_D3D(QWidget *parent) : D3DRender2(parent), m_parentWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(75, 75, 75));
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_clickTimer = new QTimer(this);
    m_clickTimer->setSingleShot(true);
    m_clickTimer->setInterval(200);
    connect(m_clickTimer, &QTimer::timeout, this, &VideoWidget_D3D::sig_MouseSingleClicked);
    LogPrint(DEBUG, "VideoWidget_D3D:: Video rendering window initialization complete");
}

void VideoWidget_D3D::SetFullScreenValue(bool value)
{
    LogPrint(DEBUG, "VideoWidget_D3D:: SetFullScreenValue(), value = %d", int(value));
    m_fullScreenValue = value;
}

void VideoWidget_D3D::setPaused(bool paused)
{
    m_pausedCopy = paused;
    D3DRender2::setPaused(paused);
}

void VideoWidget_D3D::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_ignoreRelease)
        m_ignoreRelease = false;
    else
        m_clickTimer->start();
    D3DRender2::mouseReleaseEvent(e);
}

void VideoWidget_D3D::mouseDoubleClickEvent(QMouseEvent *e)
{
    m_clickTimer->stop();
    m_ignoreRelease = true;
    emit sig_fullScreen(!m_fullScreenValue);
    D3DRender2::mouseDoubleClickEvent(e);
}

void VideoWidget_D3D::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_fullScreenValue) {
        emit sig_fullScreen(false);
        return;
    }
    D3DRender2::keyPressEvent(e);
}

void VideoWidget_D3D::mouseMoveEvent(QMouseEvent *e)
{
    if (m_fullScreenValue)
        emit sig_mouseMove();
    D3DRender2::mouseMoveEvent(e);
}
