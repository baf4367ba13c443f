#include "overlay_editor.h"

#include <QMouseEvent>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Guard {
    explicit Guard(QMutex *m) : m(m) { if (m) m->lock(); }
    ~Guard() { if (m) m->unlock(); }
    QMutex *m;
};

bool isSet(QPoint p) { return p.x() != 0 || p.y() != 0; }

// Both halves of the position word are signed 16-bit values.
QPoint unpack(int position)
{
    return QPoint(int(int16_t(position & 0xffff)), int(int16_t((unsigned(position) >> 16) & 0xffff)));
}

void emptySlot(MaskRect &r) { r = MaskRect(); }

// Rejects a vertex whose new edge, or closing edge, would cross an earlier edge.
bool crossesEarlierEdge(const QPoint *pts, int i, QPoint p)
{
    for (int j = 0; j <= i - 3; ++j) {
        if (segmentsIntersect(pts[i - 1], p, pts[j], pts[j + 1]))
            return true;
        if (segmentsIntersect(p, pts[0], pts[j + 1], pts[j + 2]))
            return true;
    }
    return false;
}

} // namespace

bool segmentsIntersect(QPoint a, QPoint b, QPoint c, QPoint d)
{
    const double den = double(d.y() - c.y()) * (b.x() - a.x()) - double(d.x() - c.x()) * (b.y() - a.y());
    if (den == 0)
        return false;
    const double na = double(a.y() - c.y()) * (d.x() - c.x()) - double(a.x() - c.x()) * (d.y() - c.y());
    const double nb = double(a.y() - c.y()) * (b.x() - a.x()) - double(a.x() - c.x()) * (b.y() - a.y());
    const double ua = na / den, ub = nb / den;
    if (den > 0)
        return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
    return ua > 0 && ua < 1 && ub > 0 && ub < 1;
}

// ---- Analysis shapes ----

void OverlayEditor::setRegionVisible(int v) { Guard g(overlayLock()); m_regionVisible = v; }
void OverlayEditor::setRegionEditable(bool v) { Guard g(overlayLock()); m_regionEditable = v; }
void OverlayEditor::setRegionClosed(bool v) { Guard g(overlayLock()); m_regionClosed = v; }
void OverlayEditor::setRegionPointCount(int n) { Guard g(overlayLock()); m_regionMaxPoints = std::max(0, std::min(n, 8)); }

void OverlayEditor::clearRegion()
{
    Guard g(overlayLock());
    for (QPoint &p : m_regionPoints)
        p = QPoint();
    m_regionCursor = QPoint();
    m_regionClosed = false;
    m_regionFinished = false;
}

void OverlayEditor::setDefaultRegion()
{
    const QSize s = overlayWidgetSize();
    Guard g(overlayLock());
    for (int i = 4; i < 8; ++i)
        m_regionPoints[i] = QPoint();
    m_regionCursor = QPoint();
    m_regionClosed = false;
    m_regionFinished = false;
    const int w = s.width(), h = s.height();
    m_regionPoints[0] = QPoint(1, 1);
    m_regionPoints[1] = QPoint(w - 1, 1);
    m_regionPoints[2] = QPoint(w - 1, h - 1);
    m_regionPoints[3] = QPoint(1, h - 1);
}

void OverlayEditor::setCrossLineVisible(int v) { Guard g(overlayLock()); m_crossLineVisible = v; }
void OverlayEditor::setCrossLineEditable(bool v) { Guard g(overlayLock()); m_crossLineEditable = v; }
void OverlayEditor::setCrossLineDirection(int index) { Guard g(overlayLock()); m_crossLineBothArrows = index == 0; }

void OverlayEditor::clearCrossLine()
{
    Guard g(overlayLock());
    m_crossLineStart = m_crossLineCursor = m_crossLineEnd = QPoint();
}

void OverlayEditor::setDefaultCrossLine()
{
    const QSize s = overlayWidgetSize();
    Guard g(overlayLock());
    m_crossLineStart = QPoint(s.width() / 2, 1);
    m_crossLineEnd = QPoint(s.width() / 2, s.height());
}

void OverlayEditor::setFaceAreaVisible(bool v) { Guard g(overlayLock()); m_faceAreaVisible = v; }
void OverlayEditor::setFaceAreaEditable(bool v) { Guard g(overlayLock()); m_faceAreaEditable = v; }
void OverlayEditor::clearFaceArea()
{
    Guard g(overlayLock());
    m_faceAreaStart = m_faceAreaCursor = m_faceAreaEnd = QPoint();
}
void OverlayEditor::setDefaultFaceArea()
{
    const QSize s = overlayWidgetSize();
    Guard g(overlayLock());
    m_faceAreaStart = QPoint(1, 1);
    m_faceAreaEnd = QPoint(s.width() - 1, s.height() - 1);
}

void OverlayEditor::setPlateAreaVisible(bool v) { Guard g(overlayLock()); m_plateAreaVisible = v; }
void OverlayEditor::setPlateAreaEditable(bool v) { Guard g(overlayLock()); m_plateAreaEditable = v; }
void OverlayEditor::clearPlateArea()
{
    Guard g(overlayLock());
    m_plateAreaStart = m_plateAreaCursor = m_plateAreaEnd = QPoint();
}
void OverlayEditor::setDefaultPlateArea()
{
    const QSize s = overlayWidgetSize();
    Guard g(overlayLock());
    m_plateAreaStart = QPoint(1, 1);
    m_plateAreaEnd = QPoint(s.width() - 1, s.height() - 1);
}

void OverlayEditor::setParabolaAreaVisible(bool v) { Guard g(overlayLock()); m_parabolaVisible = v; }
void OverlayEditor::setParabolaAreaEditable(bool v) { Guard g(overlayLock()); m_parabolaEditable = v; }
void OverlayEditor::setParabolaPointCount(int n) { Guard g(overlayLock()); m_parabolaPointCount = std::max(0, std::min(n, 4)); }

void OverlayEditor::clearParabolaArea()
{
    Guard g(overlayLock());
    for (QPoint &p : m_parabolaPoints)
        p = QPoint();
    m_parabolaCursor = QPoint();
}

void OverlayEditor::setDefaultParabolaArea()
{
    clearRegion();
    const QSize s = overlayWidgetSize();
    Guard g(overlayLock());
    const int w = s.width(), h = s.height();
    m_parabolaPoints[0] = QPoint(1, 1);
    m_parabolaPoints[1] = QPoint(w - 1, 1);
    m_parabolaPoints[2] = QPoint(w - 1, h - 1);
    m_parabolaPoints[3] = QPoint(1, h - 1);
}

void OverlayEditor::setZoomDragging(bool v) { Guard g(overlayLock()); m_zoomDragging = v; }
void OverlayEditor::setZoomStartPoint(QMouseEvent *event)
{
    if (!event)
        return;
    Guard g(overlayLock());
    m_zoomStart = event->pos();
}
void OverlayEditor::updateZoomEndPoint(QMouseEvent *event)
{
    if (!event)
        return;
    Guard g(overlayLock());
    if (m_zoomDragging)
        m_zoomEnd = event->pos();
}
void OverlayEditor::clearZoomPoints()
{
    Guard g(overlayLock());
    m_zoomStart = m_zoomEnd = QPoint();
}

int OverlayEditor::areaEndY(QPoint start, QPoint p) const
{
    const int dy = (std::abs(start.x() - p.x()) * 9) / 16;
    return start.y() < p.y() ? start.y() + dy : start.y() - dy;
}

void OverlayEditor::trackOverlayMouseMove(QMouseEvent *event)
{
    if (event)
        trackOverlayMove(event->pos());
}

void OverlayEditor::trackOverlayMove(QPoint p)
{
    const int h = overlayWidgetSize().height();
    Guard g(overlayLock());
    if (m_regionVisible && isSet(m_regionPoints[0]))
        m_regionCursor = p;
    if (m_crossLineVisible && isSet(m_crossLineStart))
        m_crossLineCursor = p;
    if (m_faceAreaVisible && isSet(m_faceAreaStart)) {
        const int y = areaEndY(m_faceAreaStart, p);
        if (y <= 1 || y >= h - 1)
            return;
        m_faceAreaCursor = QPoint(p.x(), y);
    }
    if (m_plateAreaVisible && isSet(m_plateAreaStart)) {
        const int y = areaEndY(m_plateAreaStart, p);
        if (y <= 1 || y >= h - 1)
            return;
        m_plateAreaCursor = QPoint(p.x(), y);
    }
    if (m_parabolaVisible && isSet(m_parabolaPoints[0]))
        m_parabolaCursor = p;
}

void OverlayEditor::overlayLeftPress(QPoint p)
{
    const int h = overlayWidgetSize().height();
    int selections = 0;
    {
        Guard g(overlayLock());
        if (m_regionVisible && m_regionEditable) {
            int i = -1;
            for (int k = 0; k < m_regionMaxPoints; ++k)
                if (!isSet(m_regionPoints[k])) {
                    i = k;
                    break;
                }
            if (i >= 0 && !(i >= 3 && (m_regionFinished || crossesEarlierEdge(m_regionPoints, i, p)))) {
                m_regionPoints[i] = p;
                if (i + 1 == m_regionMaxPoints)
                    m_regionEditable = false;
            }
        }
        if (m_crossLineVisible && m_crossLineEditable) {
            if (!isSet(m_crossLineStart)) {
                m_crossLineStart = p;
            } else if (!isSet(m_crossLineEnd)) {
                m_crossLineEnd = p;
                m_crossLineEditable = false;
            }
        }
        if (!(m_crossLineVisible && m_crossLineEditable))
            ++selections;
        auto area = [&](bool visible, bool &editable, QPoint &start, QPoint &cursor, QPoint &end) {
            if (visible && editable) {
                if (!isSet(start)) {
                    start = p;
                } else if (!isSet(end)) {
                    const int y = areaEndY(start, p);
                    end = (y < 2 || y > h - 1) ? cursor : QPoint(p.x(), y);
                    editable = false;
                }
            }
            if (!(visible && editable))
                ++selections;
        };
        area(m_faceAreaVisible, m_faceAreaEditable, m_faceAreaStart, m_faceAreaCursor, m_faceAreaEnd);
        area(m_plateAreaVisible, m_plateAreaEditable, m_plateAreaStart, m_plateAreaCursor, m_plateAreaEnd);
        if (m_parabolaVisible && m_parabolaEditable) {
            int i = -1;
            for (int k = 0; k < m_parabolaPointCount; ++k)
                if (!isSet(m_parabolaPoints[k])) {
                    i = k;
                    break;
                }
            if (i >= 0) {
                bool reject = i >= 3 && crossesEarlierEdge(m_parabolaPoints, i, p);
                for (int k = 0; k < i && !reject; ++k)
                    reject = m_parabolaPoints[k] == p;
                if (!reject && i + 1 == m_parabolaPointCount && i == 3) {
                    const QPoint *c = m_parabolaPoints;
                    reject = (c[0].x() == p.x() && c[1].x() == p.x() && c[2].x() == p.x())
                        || (c[0].y() == p.y() && c[1].y() == p.y() && c[2].y() == p.y());
                }
                if (!reject) {
                    m_parabolaPoints[i] = p;
                    if (i + 1 == m_parabolaPointCount)
                        m_parabolaEditable = false;
                }
            }
        }
        if (!(m_parabolaVisible && m_parabolaEditable))
            ++selections;
    }
    // One selection per press, however many of the shapes asked for it.
    if (selections > 0)
        overlaySelected();
}

void OverlayEditor::overlayRightPress()
{
    Guard g(overlayLock());
    if (!m_regionVisible)
        return;
    int set = 0;
    for (const QPoint &p : m_regionPoints)
        set += isSet(p) ? 1 : 0;
    if (set >= 3) {
        m_regionFinished = true;
        m_regionEditable = false;
    }
}

void OverlayEditor::overlayDoubleClick()
{
    if (m_regionVisible && m_regionEditable)
        clearRegion();
    if (m_crossLineVisible && m_crossLineEditable)
        clearCrossLine();
    if (m_faceAreaVisible && m_faceAreaEditable)
        clearFaceArea();
    if (m_plateAreaVisible && m_plateAreaEditable)
        clearPlateArea();
    if (m_parabolaVisible && m_parabolaEditable)
        clearParabolaArea();
}

// ---- Privacy masks ----

int OverlayEditor::setMaskRects(const char *text, int count)
{
    Guard g(overlayLock());
    return setMaskRectsLocked(text, count);
}

int OverlayEditor::setMaskRectsLocked(const char *text, int count)
{
    if (!text || count > 4)
        return -1;
    if (text != m_maskText) {
        std::strncpy(m_maskText, text, sizeof m_maskText - 1);
        m_maskText[sizeof m_maskText - 1] = '\0';
    }
    m_maskTextCount = count;
    const QSize video = maskVideoSize();
    if (video.height() <= 10 || video.width() <= 0) {
        m_maskLoadState = -1;
        return -1;
    }
    m_maskLoadState = 1;

    char tokens[16][8] = {};
    int n = 0, len = 0;
    for (const char *c = m_maskText; *c && n < 16; ++c) {
        if (*c == ',' || *c == ';') {
            ++n;
            len = 0;
        } else if (len < 7) {
            tokens[n][len++] = *c;
        }
    }
    const QSize widget = maskWidgetSize();
    const int vw = video.width(), vh = video.height();
    for (int i = 0; i < count && 4 * i + 3 < 16; ++i) {
        const int x = std::atoi(tokens[4 * i]), y = std::atoi(tokens[4 * i + 1]);
        const int w = std::atoi(tokens[4 * i + 2]), h = std::atoi(tokens[4 * i + 3]);
        if (w > 10 && h > 10) {
            const int W = widget.width(), H = widget.height();
            if (W <= 0 || H <= 0)
                return -1;
            MaskRect &r = m_maskRects[i];
            r.x1 = int(qint64(x) * W / vw);
            r.y1 = int(qint64(y) * H / vh);
            r.x2 = r.x1 + int(qint64(w) * W / vw);
            r.y2 = r.y1 + int(qint64(h) * H / vh);
            r.state = 3;
            ++m_maskCount;
            m_currentMask = firstFreeLocked();
        }
    }
    return 0;
}

int OverlayEditor::getMaskRects(char *out)
{
    if (!out)
        return 0;
    Guard g(overlayLock());
    out[0] = '\0';
    const QSize video = maskVideoSize();
    if (video.width() <= 0 || video.height() <= 0)
        return -1;
    const QSize widget = maskWidgetSize();
    const qint64 W = widget.width(), H = widget.height();
    if (W <= 0 || H <= 0)
        return -1;
    const qint64 vw = video.width(), vh = video.height();
    int used = 0, written = 0;
    for (const MaskRect &r : m_maskRects) {
        if (r.state != 3)
            continue;
        const int n = std::snprintf(out + used, size_t(256 - used), "%d,%d,%d,%d;",
                                    int(vw * std::min(r.x1, r.x2) / W), int(vh * std::min(r.y1, r.y2) / H),
                                    int(std::abs(r.x2 - r.x1) * vw / W), int(std::abs(r.y2 - r.y1) * vh / H));
        if (n < 0 || used + n > 255) {
            out[used] = '\0';
            break;
        }
        used += n;
        ++written;
    }
    return written > 0 ? 0 : -1;
}

int OverlayEditor::setMaskEditMode(int mode)
{
    Guard g(overlayLock());
    if (mode > 1)
        mode = 0;
    if (mode == 1 && m_maskEditMode != 0) {
        m_maskEditMode = mode;
        return mode;
    }
    for (MaskRect &r : m_maskRects)
        emptySlot(r);
    m_currentMask = 0;
    m_maskCount = 0;
    m_maskEditMode = mode;
    return mode;
}

void OverlayEditor::clearMaskRects()
{
    Guard g(overlayLock());
    for (MaskRect &r : m_maskRects)
        emptySlot(r);
    m_currentMask = 0;
    m_maskCount = 0;
}

bool OverlayEditor::removeMaskRectAt(int x, int y)
{
    Guard g(overlayLock());
    return removeMaskRectAtLocked(x, y);
}

bool OverlayEditor::removeMaskRectAtLocked(int x, int y)
{
    bool removed = false;
    for (MaskRect &r : m_maskRects) {
        const int left = std::min(r.x1, r.x2), top = std::min(r.y1, r.y2);
        const int right = left + std::abs(r.x2 - r.x1), bottom = top + std::abs(r.y2 - r.y1);
        if (x >= left && x < right && y >= top && y < bottom && !(x == left && y == top)) {
            // Only complete rectangles are counted in m_maskCount.
            if (r.state == 3)
                --m_maskCount;
            emptySlot(r);
            removed = true;
        }
    }
    return removed;
}

int OverlayEditor::firstFreeMaskSlot() const
{
    Guard g(overlayLock());
    return firstFreeLocked();
}

int OverlayEditor::firstFreeLocked() const
{
    for (int i = 0; i < 4; ++i) {
        const MaskRect &r = m_maskRects[i];
        if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0)
            return i;
    }
    return 0;
}

void OverlayEditor::maskMouseEvent(int code, int reserved, int position)
{
    Q_UNUSED(reserved)
    const QSize widget = maskWidgetSize();
    Guard g(overlayLock());
    if (!m_maskEditMode || widget.width() <= 0 || widget.height() <= 0)
        return;
    QPoint p = unpack(position);
    if (m_currentMask < 0 || m_currentMask > 3)
        m_currentMask = 0;
    MaskRect &s = m_maskRects[m_currentMask];
    using namespace OverlayMsg;
    if (m_maskCount < 4) {
        if (code == kMouseLeave) {
            if (s.state == 0)
                return;
            p = QPoint(s.x2, s.y2);
        }
        if (code == kLeftUp && s.state == 0)
            return;
        p.setX(std::max(0, std::min(p.x(), widget.width())));
        p.setY(std::max(0, std::min(p.y(), widget.height())));
        auto release = [&] {
            if (s.state != 2)
                return;
            if (std::abs(s.x1 - s.x2) <= 10 || std::abs(s.y1 - s.y2) <= 10) {
                emptySlot(s);
            } else {
                s.state = 3;
                ++m_maskCount;
            }
            m_currentMask = firstFreeLocked();
        };
        switch (code) {
        case kMouseMove:
            if (s.state == 1 || s.state == 2) {
                s.x2 = p.x();
                s.y2 = p.y();
                s.state = 2;
            }
            break;
        case kLeftDown:
            if (removeMaskRectAtLocked(p.x(), p.y())) {
                emptySlot(s);
                m_currentMask = firstFreeLocked();
            } else if (s.state == 0) {
                s.state = 1;
                s.x1 = s.x2 = p.x();
                s.y1 = s.y2 = p.y();
            }
            break;
        case kLeftUp:
            release();
            break;
        case kMouseLeave:
            if (removeMaskRectAtLocked(p.x(), p.y()))
                emptySlot(s);
            else
                release();
            break;
        default:
            break;
        }
        return;
    }
    if (code == kLeftUp) {
        removeMaskRectAtLocked(p.x(), p.y());
        m_currentMask = firstFreeLocked();
    }
}

void OverlayEditor::prepareMaskDrawingLocked()
{
    const QSize video = maskVideoSize();
    if (video.width() > 10 && video.height() > 10 && m_maskLoadState == -1)
        setMaskRectsLocked(m_maskText, m_maskTextCount);
    const QSize widget = maskWidgetSize();
    for (MaskRect &r : m_maskRects) {
        if (r.state != 2)
            continue;
        int &lx = r.x1 <= r.x2 ? r.x1 : r.x2;
        int &hx = r.x1 <= r.x2 ? r.x2 : r.x1;
        if (lx <= 0)
            lx = 1;
        if (hx >= widget.width())
            hx = widget.width();
        int &ly = r.y1 <= r.y2 ? r.y1 : r.y2;
        int &hy = r.y1 <= r.y2 ? r.y2 : r.y1;
        if (ly <= 0)
            ly = 1;
        if (hy >= widget.height())
            hy = widget.height();
    }
}

// ---- Motion grid ----

void OverlayEditor::setMotionDetectGrid(int columns, int rows, const char *mask)
{
    Guard g(overlayLock());
    m_motionColumns = columns;
    m_motionRows = rows;
    m_motionMask = QByteArray(mask ? mask : "");
}

void OverlayEditor::setMotionDetectEditable(bool v) { Guard g(overlayLock()); m_motionEditable = v; }

void OverlayEditor::getMotionDetectMask(char *out)
{
    if (!out)
        return;
    Guard g(overlayLock());
    // never more than the grid's blocks: callers size out by columns x rows, and a stored
    // mask may be longer
    const qint64 blocks = qMax<qint64>(0, qint64(m_motionColumns) * m_motionRows);
    const size_t n = size_t(qMin<qint64>(blocks, m_motionMask.size()));
    std::memcpy(out, m_motionMask.constData(), n);
    out[n] = '\0';
}

bool OverlayEditor::motionBand(double &cw, double &ch, double &oy) const
{
    const QSize widget = overlayWidgetSize();
    const QSize aspect = motionAspectSize();
    if (aspect.width() < 10 || aspect.height() < 10 || widget.width() <= 0 || !motionGridUsable())
        return false;
    const double W = widget.width();
    const int G = int(qint64(widget.width()) * aspect.height() / aspect.width());
    oy = (widget.height() - G) / 2;
    cw = W / m_motionColumns;
    ch = double(G) / m_motionRows;
    return true;
}

void OverlayEditor::motionGridMouseEvent(int code, int reserved, int position)
{
    Q_UNUSED(reserved)
    const QPoint p = unpack(position);
    using namespace OverlayMsg;
    if (code == kLeftDown || code == kRightDown) {
        Guard g(overlayLock());
        m_motionDragging = true;
        m_motionPaintValue = code == kLeftDown ? '1' : '0';
        m_motionDragStart = p;
        m_motionPressPoint = p;
        return;
    }
    if (code == kLeftUp || code == kRightUp) {
        Guard g(overlayLock());
        m_motionDragging = false;
        if (code == kLeftUp)
            toggleMotionCellLocked(p);
        return;
    }
    if (code != kMouseMove)
        return;
    Guard g(overlayLock());
    double cw, ch, oy;
    if (!m_motionDragging || !m_motionEditable || !motionBand(cw, ch, oy))
        return;
    int x0 = m_motionDragStart.x(), x1 = p.x();
    if (x1 < x0) {
        m_motionDragStart.setX(x1);
        std::swap(x0, x1);
    }
    int y0 = m_motionDragStart.y(), y1 = p.y();
    if (y1 < y0) {
        m_motionDragStart.setY(y1);
        std::swap(y0, y1);
    }
    if (!(std::abs(x1 - x0) > cw / 2 && std::abs(y1 - y0) > ch / 2))
        return;
    for (int i = 0; i < m_motionRows; ++i) {
        const int cy = int(i * ch + oy + ch / 2);
        if (cy <= y0 || cy >= y1)
            continue;
        for (int j = 0; j < m_motionColumns; ++j) {
            const int cx = int(j * cw + cw / 2);
            if (cx > x0 && cx < x1)
                m_motionMask[i * m_motionColumns + j] = m_motionPaintValue;
        }
    }
}

void OverlayEditor::toggleMotionCell(int position)
{
    Guard g(overlayLock());
    toggleMotionCellLocked(unpack(position));
}

void OverlayEditor::toggleMotionCellLocked(QPoint p)
{
    double cw, ch, oy;
    if (!m_motionEditable || !motionBand(cw, ch, oy))
        return;
    // Measured from the press point: the drag anchor follows the pointer up and left.
    if (std::abs(p.x() - m_motionPressPoint.x()) > cw / 2 && std::abs(p.y() - m_motionPressPoint.y()) > ch / 2)
        return;
    for (int i = 0; i < m_motionRows; ++i) {
        const int top = int(i * ch + oy);
        if (!(top < p.y() && p.y() < top + ch))
            continue;
        for (int j = 0; j < m_motionColumns; ++j) {
            const int left = int(j * cw);
            if (left < p.x() && p.x() < left + cw) {
                char &c = m_motionMask.data()[i * m_motionColumns + j];
                c = c == '0' ? '1' : '0';
                return;
            }
        }
    }
}

void drawCellOutline(int x0, int y0, int x1, int y1, int width, int height, uint8_t *y, int ly, uint8_t *u,
                     int lu, uint8_t *v, int lv, uint8_t *uv, int luv)
{
    const int xa = ((x0 + 2) & 0xffff) & ~1, xb = ((x1 - 2) & 0xffff) & ~1;
    const int ya = ((y0 + 2) & 0xffff) & ~1, yb = ((y1 - 2) & 0xffff) & ~1;
    // Never outside the picture, whatever the block sizes.
    if (xb <= xa || yb <= ya || xb >= width || yb >= height || !y)
        return;
    for (int r : {ya, ya + 1, yb - 1, yb})
        std::memset(y + size_t(r) * ly + xa, kGridLuma, size_t(xb - xa));
    for (int r = ya; r < yb; ++r)
        for (int c : {xa, xa + 1, xb - 1, xb})
            y[size_t(r) * ly + c] = kGridLuma;
    const int ca = xa / 2, cb = xb / 2, ra = ya / 2, rb = yb / 2;
    auto put = [&](int r, int c) {
        if (uv) {
            uv[size_t(r) * luv + 2 * c] = kGridU;
            uv[size_t(r) * luv + 2 * c + 1] = kGridV;
        } else if (u && v) {
            u[size_t(r) * lu + c] = kGridU;
            v[size_t(r) * lv + c] = kGridV;
        }
    };
    for (int c = ca; c < cb; ++c) {
        put(ra, c);
        put(rb, c);
    }
    for (int r = ra; r < rb; ++r) {
        put(r, ca);
        put(r, cb);
    }
}

void drawMotionGrid(const OverlayState &s, int width, int height, uint8_t *y, int ly, uint8_t *u, int lu,
                    uint8_t *v, int lv, uint8_t *uv, int luv)
{
    if (!s.m_motionEditable || width < 10 || height < 10 || !s.motionGridUsable())
        return;
    const int bw = width / s.m_motionColumns, bh = height / s.m_motionRows;
    for (int i = 0; i < s.m_motionRows; ++i)
        for (int j = 0; j < s.m_motionColumns; ++j)
            if (s.m_motionMask[i * s.m_motionColumns + j] != '0')
                drawCellOutline(j * bw, i * bh, (j + 1) * bw, (i + 1) * bh, width, height, y, ly, u, lu, v, lv,
                                uv, luv);
}

// ---- Drawing ----

namespace {

void drawPolygon(const QPoint *pts, int n, int closeAt, bool allSet, QPoint cursor, OverlaySink &sink, float width)
{
    const QRgb colour = allSet ? kOverlayOrange : kOverlayYellow;
    for (int j = 0; j <= n - 2; ++j) {
        if (!isSet(pts[j]))
            break;
        if (isSet(pts[j + 1])) {
            sink.line(pts[j], pts[j + 1], colour, width);
            if (j == closeAt)
                sink.line(pts[j + 1], pts[0], colour, width);
            continue;
        }
        // An unset cursor (cleared, or the mouse not moved yet) draws no rubber band.
        if (isSet(cursor)) {
            sink.line(pts[j], cursor, colour, width);
            if (j > 1)
                sink.line(cursor, pts[0], colour, width);
        }
        break;
    }
}

void drawArrow(QPoint m, int dx, int dy, double s, double len, int w, int h, int sign, OverlaySink &sink,
               QRgb colour, float width)
{
    int tx = int(m.x() + sign * dx * s / len);
    int ty = int(m.y() + sign * dy * s / len);
    tx = std::max(0, std::min(tx, w));
    ty = std::max(0, std::min(ty, h));
    const QPoint t(tx, ty);
    const double theta = std::atan2(double(ty - m.y()), double(tx - m.x())) + 3.1415926;
    const QPoint b1(int(tx + s / 2 * std::cos(theta - 0.5)), int(ty + s / 2 * std::sin(theta - 0.5)));
    const QPoint b2(int(tx + s / 2 * std::cos(theta + 0.5)), int(ty + s / 2 * std::sin(theta + 0.5)));
    sink.line(m, t, colour, width);
    sink.line(t, b1, colour, width);
    sink.line(t, b2, colour, width);
}

} // namespace

bool drawOverlayShapes(const OverlayState &s, int w, int h, OverlaySink &sink, float shapeWidth)
{
    const bool any = s.anyShapeVisible();
    if (s.m_regionVisible) {
        int n = s.m_regionMaxPoints;
        if (s.m_regionClosed) {
            n = 4;
        } else if (s.m_regionFinished) {
            n = 0;
            for (int k = 0; k < s.m_regionMaxPoints; ++k)
                n += isSet(s.m_regionPoints[k]) ? 1 : 0;
        }
        n = std::min(n, 8);
        bool allSet = n > 0;
        for (int k = 0; k < n; ++k)
            allSet = allSet && isSet(s.m_regionPoints[k]);
        drawPolygon(s.m_regionPoints, n, n - 2, allSet, s.m_regionCursor, sink, shapeWidth);
    }
    if (s.m_crossLineVisible && isSet(s.m_crossLineStart)) {
        const QPoint a = s.m_crossLineStart;
        QPoint b;
        QRgb colour = kOverlayOrange;
        if (isSet(s.m_crossLineEnd)) {
            b = s.m_crossLineEnd;
        } else if (isSet(s.m_crossLineCursor)) {
            b = s.m_crossLineCursor;
            colour = kOverlayYellow;
        }
        if (isSet(b)) {
            sink.line(a, b, colour, shapeWidth);
            const double len = std::hypot(double(b.x() - a.x()), double(b.y() - a.y()));
            // A line of no length has no direction: no arrow.
            if (len > 0) {
                const QPoint m(a.x() + (b.x() - a.x()) / 2, a.y() + (b.y() - a.y()) / 2);
                const double sz = std::min(double(h / 15), len / 3);
                const int dx = a.y() - b.y(), dy = b.x() - a.x();
                drawArrow(m, dx, dy, sz, len, w, h, 1, sink, colour, shapeWidth);
                if (s.m_crossLineBothArrows)
                    drawArrow(m, dx, dy, sz, len, w, h, -1, sink, colour, shapeWidth);
            }
        }
    }
    auto area = [&](bool visible, QPoint start, QPoint cursor, QPoint end) {
        if (!visible || !isSet(start))
            return;
        if (isSet(end))
            sink.rect(start, end, kOverlayOrange, shapeWidth);
        else if (isSet(cursor))
            sink.rect(start, cursor, kOverlayYellow, shapeWidth);
    };
    area(s.m_faceAreaVisible, s.m_faceAreaStart, s.m_faceAreaCursor, s.m_faceAreaEnd);
    area(s.m_plateAreaVisible, s.m_plateAreaStart, s.m_plateAreaCursor, s.m_plateAreaEnd);
    if (s.m_parabolaVisible) {
        const int n = std::min(s.m_parabolaPointCount, 4);
        int k = 0;
        for (int i = 0; i < n; ++i)
            k += isSet(s.m_parabolaPoints[i]) ? 1 : 0;
        if (isSet(s.m_parabolaCursor) && k < 4)
            ++k;
        drawPolygon(s.m_parabolaPoints, k, 2, k == n && n > 0, s.m_parabolaCursor, sink, shapeWidth);
    }
    return any;
}

void drawZoomBand(const OverlayState &s, OverlaySink &sink, float width)
{
    if (s.m_zoomDragging && isSet(s.m_zoomStart) && isSet(s.m_zoomEnd))
        sink.rect(s.m_zoomStart, s.m_zoomEnd, kOverlayGreen, width);
}

void drawMaskRects(const OverlayState &s, OverlaySink &sink, float width)
{
    for (const MaskRect &r : s.m_maskRects)
        if (r.state == 2 || r.state == 3)
            sink.rect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2), kOverlayGreen, width);
}
