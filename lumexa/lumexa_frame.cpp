// The main window's own frame: moving by the title bar and resizing by its edges and
// corners, within the least size the layout needs.

#include "lumexa.h"

#include <QMouseEvent>

#include <algorithm>
#include <iterator>

namespace {
enum Edge { Left, Right, Top, Bottom, TopLeft, BottomLeft, TopRight, BottomRight, EdgeCount };
constexpr int kMinWidth = 660;
constexpr int kMinHeight = 671;
} // namespace

void Lumexa::UpdateEdgeRects()
{
    const int W = width(), H = height();
    auto r = [](int x1, int x2, int y1, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };
    m_edgeRects[Left] = r(0, 4, 5, H - 6);
    m_edgeRects[Right] = r(W - 5, W - 1, 5, H - 6);
    m_edgeRects[Top] = r(5, W - 6, 0, 4);
    m_edgeRects[Bottom] = r(5, W - 6, H - 5, H - 1);
    m_edgeRects[TopLeft] = r(0, 4, 0, 4);
    m_edgeRects[BottomLeft] = r(0, 4, H - 5, H - 1);
    m_edgeRects[TopRight] = r(W - 5, W - 1, 0, 4);
    m_edgeRects[BottomRight] = r(W - 5, W - 1, H - 5, H - 1);
}

void Lumexa::resizeEvent(QResizeEvent *event)
{
    UpdateEdgeRects();
    QMainWindow::resizeEvent(event);
}

void Lumexa::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int W = width(), u = Unit();
        const QPoint pos = event->pos();
        if (pos.x() >= 5 && pos.x() <= W - 6 && pos.y() >= 5 && pos.y() <= u + 5) {
            m_isDragging = true;
            m_dragPressGlobalPos = event->globalPos();
            m_dragWindowPos = frameGeometry().topLeft();
        }
        m_pressPos = pos;
        if (!m_isMaximized)
            m_normalGeometry = geometry();
        for (int i = 0; i < EdgeCount; ++i)
            if (m_edgeRects[i].contains(pos)) {
                m_edgeFlags[i] = true;
                break;
            }
    }
    QMainWindow::mousePressEvent(event);
}

void Lumexa::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_isDragging = false;
        // the size an edge drag gave is the normal size from now on: placing the window
        // again (a card loaded, full screen left) keeps it instead of the size at the press
        const bool resized = std::any_of(std::begin(m_edgeFlags), std::end(m_edgeFlags), [](bool f) { return f; });
        if (resized && !m_isMaximized)
            m_normalGeometry = geometry();
        for (bool &f : m_edgeFlags)
            f = false;
        setCursor(Qt::ArrowCursor);
    }
    QMainWindow::mouseReleaseEvent(event);
}

void Lumexa::ResizeByEdge(const QPoint &pos)
{
    const int dx = pos.x() - m_pressPos.x(), dy = pos.y() - m_pressPos.y();
    const QRect g = geometry();
    const int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    const int X = m_normalGeometry.x(), Y = m_normalGeometry.y();
    const int Wn = m_normalGeometry.width(), Hn = m_normalGeometry.height();
    // A corner sets what its two limits allow; an edge nothing below its limit.
    auto corner = [&](int nw, int nh, const QRect &both, const QRect &widthOnly, const QRect &heightOnly) {
        const bool okW = nw >= kMinWidth, okH = nh >= kMinHeight;
        if (okW && okH)
            setGeometry(both);
        else if (okW)
            setGeometry(widthOnly);
        else if (okH)
            setGeometry(heightOnly);
    };
    if (m_edgeFlags[Left]) {
        const int nw = w - dx;
        if (nw >= kMinWidth)
            setGeometry(x + dx, Y, nw, Hn);
    } else if (m_edgeFlags[Right]) {
        const int nw = Wn + dx;
        if (nw >= kMinWidth)
            setGeometry(X, Y, nw, h);
    } else if (m_edgeFlags[Top]) {
        const int nh = h - dy;
        if (nh >= kMinHeight)
            setGeometry(X, y + dy, Wn, nh);
    } else if (m_edgeFlags[Bottom]) {
        const int nh = Hn + dy;
        if (nh >= kMinHeight)
            setGeometry(X, Y, Wn, nh);
    } else if (m_edgeFlags[TopLeft]) {
        const int nw = w - dx, nh = h - dy;
        corner(nw, nh, QRect(x + dx, y + dy, nw, nh), QRect(x + dx, y, nw, Hn), QRect(x, y + dy, Wn, nh));
    } else if (m_edgeFlags[BottomLeft]) {
        const int nw = w - dx, nh = Hn + dy;
        corner(nw, nh, QRect(x + dx, y, nw, nh), QRect(x + dx, y, nw, Hn), QRect(x, y, Wn, nh));
    } else if (m_edgeFlags[TopRight]) {
        const int nw = Wn + dx, nh = h - dy;
        corner(nw, nh, QRect(x, y + dy, nw, nh), QRect(x, y, nw, Hn), QRect(x, y + dy, Wn, nh));
    } else if (m_edgeFlags[BottomRight]) {
        const int nw = Wn + dx, nh = Hn + dy;
        corner(nw, nh, QRect(x, y, nw, nh), QRect(x, y, nw, Hn), QRect(x, y, Wn, nh));
    }
}

void Lumexa::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        if (m_isDragging)
            move(m_dragWindowPos + (event->globalPos() - m_dragPressGlobalPos));
        if (m_isMaximized) {
            QMainWindow::mouseMoveEvent(event);
            return;
        }
        ResizeByEdge(event->pos());
        RelayoutWidgets();
    }
    if (!m_isMaximized) {
        const QPoint pos = event->pos();
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (m_edgeRects[Left].contains(pos) || m_edgeRects[Right].contains(pos))
            shape = Qt::SizeHorCursor;
        else if (m_edgeRects[Top].contains(pos) || m_edgeRects[Bottom].contains(pos))
            shape = Qt::SizeVerCursor;
        else if (m_edgeRects[TopLeft].contains(pos) || m_edgeRects[BottomRight].contains(pos))
            shape = Qt::SizeFDiagCursor;
        else if (m_edgeRects[BottomLeft].contains(pos) || m_edgeRects[TopRight].contains(pos))
            shape = Qt::SizeBDiagCursor;
        setCursor(shape);
    }
    QMainWindow::mouseMoveEvent(event);
}
