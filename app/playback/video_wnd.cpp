#include "video_wnd.h"

#include "app_globals.h"
#include "global.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QGridLayout>
#include <QKeyEvent>

namespace {

// The owner's slots, by name: both playback windows declare them.
template <typename Cell>
void connectCell(Cell *cell, QWidget *owner, VideoWnd *grid)
{
    if (owner) {
        QObject::connect(cell, SIGNAL(checked()), owner, SLOT(onRenderChecked()));
        QObject::connect(cell, SIGNAL(captured(char *, FrameBufferPtr, int)), owner,
                         SLOT(onCaptured(char *, FrameBufferPtr, int)), Qt::QueuedConnection);
        QObject::connect(cell, SIGNAL(customContextMenuRequested(const QPoint &)), owner,
                         SLOT(onRenderCustomContextMenuRequested(const QPoint &)));
        QObject::connect(cell, SIGNAL(mousePress(QMouseEvent *)), owner, SLOT(onRenderMousePress(QMouseEvent *)));
        QObject::connect(cell, SIGNAL(renderTimeout(int)), owner, SLOT(onRenderTimeout(int)));
        QObject::connect(cell, SIGNAL(mouseDoubleClick()), owner, SLOT(onRenderMouseDoubleClick()));
    }
    QObject::connect(cell, &Cell::signalPurchaseBtnClicked, grid, &VideoWnd::slotPurchaseBtnClicked);
}

} // namespace

VideoWnd::VideoWnd(QWidget *owner, int sourceKind) : QWidget(owner), m_owner(owner), m_sourceKind(sourceKind)
{
    qRegisterMetaType<char *>("char*");
    qRegisterMetaType<FrameBufferPtr>("FrameBufferPtr");
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QColor(75, 75, 75));
    setPalette(pal);
    const QString dumpDir = Global::instance()->pictureDir();
    for (int i = 0; i < int(m_cellCount); ++i) {
        CellWidgets c;
        QWidget *w = nullptr;
        if (renderMode == 1) {
            c.d3d = new VideoWidget_D3D(this);
            c.d3d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            c.d3d->setSourceKind(m_sourceKind);
            c.d3d->setViewIndex(i);
            c.d3d->setFrameDumpDir(dumpDir);
            connectCell(c.d3d, m_owner, this);
            w = c.d3d;
        } else {
            c.gl = new VideoWidget(this);
            c.gl->setViewIndex(i);
            c.gl->setFrameDumpDir(dumpDir);
            connectCell(c.gl, m_owner, this);
            w = c.gl;
        }
        m_cells[i] = c;
        m_layout->addWidget(w, i / 2, i % 2);
    }
    if (m_owner)
        connect(this, SIGNAL(escPressed()), m_owner, SLOT(onRenderMouseDoubleClick()));
}

VideoWnd::~VideoWnd() { m_cells.clear(); }

VideoWnd::CellWidgets VideoWnd::cell(int index) const
{
    const auto it = m_cells.find(index);
    return it == m_cells.end() ? CellWidgets() : it->second;
}

QWidget *VideoWnd::cellWidget(int index) const
{
    const CellWidgets c = cell(index);
    return c.d3d ? static_cast<QWidget *>(c.d3d) : static_cast<QWidget *>(c.gl);
}

void VideoWnd::setCellChecked(int index, bool checked)
{
    if (unsigned(index) >= m_cellCount)
        return;
    const CellWidgets c = cell(index);
    if (c.d3d)
        c.d3d->setChecked(checked);
    else if (c.gl)
        c.gl->setChecked(checked);
}

void VideoWnd::setSingleCell(int index)
{
    m_singleCell = index;
    for (int i = 0; i < m_layout->count() && i < int(m_cellCount); ++i)
        if (QWidget *w = m_layout->itemAt(i)->widget())
            w->setVisible(i == index || index == -1);
}

bool VideoWnd::isCellPlaying(const CellWidgets &c) const
{
    return c.d3d ? c.d3d->isPlaying() : (c.gl && c.gl->isPlaying());
}

bool VideoWnd::isCellPaused(const CellWidgets &c) const
{
    return c.d3d ? c.d3d->isPaused() : (c.gl && c.gl->isPaused());
}

void VideoWnd::resetCells()
{
    for (auto &entry : m_cells) {
        const CellWidgets &c = entry.second;
        if (c.d3d) {
            c.d3d->hideMonitorMessage();
            c.d3d->setDevId(std::string());
            c.d3d->setChecked(false);
            if (c.d3d->isPlaying()) {
                c.d3d->setStopped(true);
                c.d3d->repaint();
            }
        } else if (c.gl) {
            c.gl->hideMonitorMessage();
            c.gl->setDevId(std::string());
            c.gl->setChecked(false);
            if (c.gl->isPlaying()) {
                c.gl->setStopped(true);
                c.gl->repaint();
            }
        }
    }
}

void VideoWnd::updateCells()
{
    for (int i = 0; i < int(m_cellCount); ++i)
        if (QWidget *w = cellWidget(i))
            w->update();
}

void VideoWnd::tickCells()
{
    for (const auto &entry : m_cells)
        if (entry.second.gl && entry.first < int(m_cellCount))
            entry.second.gl->tick();
}

void VideoWnd::setFullScreen(bool on)
{
    if (on && !isFullScreen()) {
        setWindowFlags(Qt::WindowFlags(15));
        showFullScreen();
        emit fullScreen(true);
    } else if (!on && isFullScreen()) {
        setWindowFlags(Qt::WindowFlags());
        showNormal();
        emit fullScreen(false);
    }
}

int VideoWnd::findIdleCell() const
{
    for (const auto &entry : m_cells)
        if (!isCellPlaying(entry.second) && !isCellPaused(entry.second))
            return entry.first;
    return -1;
}

void VideoWnd::refreshOverlays()
{
    for (const auto &entry : m_cells)
        if (entry.second.d3d)
            entry.second.d3d->updateOverlaysIfVisible();
}

void VideoWnd::onTimerEvent(QTimerEvent *e) { timerEvent(e); }

void VideoWnd::slotPurchaseBtnClicked(int, QString devName, QString devSN, QString devId)
{
    emit purchaseRequested(devName, devSN, devId);
}

void VideoWnd::timerEvent(QTimerEvent *) {}

void VideoWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        emit escPressed();
}

void VideoWnd::paintEvent(QPaintEvent *event)
{
    if (renderMode != 1)
        updateCells();
    QWidget::paintEvent(event);
}

void VideoWnd::resizeEvent(QResizeEvent *event)
{
    if (renderMode == 1)
        refreshOverlays();
    QWidget::resizeEvent(event);
}
