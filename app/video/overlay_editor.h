#pragma once
// The editing core that both live renderers carry for the configuration previews and
// the live pane: analysis shapes (region polygon, cross-boundary line, face and plate
// areas, four-corner parabola area, digital-zoom band), up to four privacy-mask
// rectangles and the motion-detection block grid. The rules are written once here; each
// renderer only answers the size questions below and draws through an OverlaySink.
//
// Shapes are kept in widget pixels in public fields that the configuration pages read
// directly. A point is "set" when its x or y is not 0.
//
// Locking: a renderer that reads these fields on another thread (the Direct3D pane's
// decoder thread) returns its frame lock from overlayLock(); every operation that
// changes a field takes it, and the renderer copies the state under it once per frame.

#include <QByteArray>
#include <QPoint>
#include <QRgb>
#include <QSize>

#include <cstdint>

class QMouseEvent;
class QMutex;

// Window mouse message numbers the previews forward, with a (y << 16) + x position.
namespace OverlayMsg {
constexpr int kMouseMove = 512;
constexpr int kLeftDown = 513;
constexpr int kLeftUp = 514;
constexpr int kRightDown = 516;
constexpr int kRightUp = 517;
constexpr int kMouseLeave = 675;
} // namespace OverlayMsg

// Packs a widget position as the previews hand it to the editors.
inline int packOverlayPosition(int x, int y) { return int((unsigned(y) << 16) + unsigned(x & 0xffff)); }

struct MaskRect {
    int x1 = 0, y1 = 0;   // pressed corner
    int x2 = 0, y2 = 0;   // moving corner
    int state = 0;        // 0 empty, 1 pressed, 2 dragging, 3 complete
};

constexpr QRgb kOverlayOrange = 0xffec6c00;
constexpr QRgb kOverlayYellow = 0xffffff00;
constexpr QRgb kOverlayGreen = 0xff00ff00;
// Luma and chroma of the motion-grid outline: the colour word 0x0000FF00 read as R, G, B
// from its top three bytes (pure blue) and converted with the BT.601 studio-range
// formulas: U (Cb) 239, V (Cr) 109.
constexpr uint8_t kGridLuma = 40;
constexpr uint8_t kGridU = 239;
constexpr uint8_t kGridV = 109;

// Everything the editors keep; a plain value, so that a renderer can copy it per frame.
struct OverlayState {
    // Privacy masks.
    char m_maskText[256] = {};
    int m_maskTextCount = 0;
    MaskRect m_maskRects[4];
    int m_maskEditMode = 0;
    int m_currentMask = 0;
    int m_maskCount = 0;
    int m_maskLoadState = 0;   // 1 loaded, -1 deferred until the video is above 10 x 10

    // Analysis shapes.
    int m_regionVisible = 0;
    bool m_regionEditable = false;
    bool m_regionClosed = false;
    bool m_regionFinished = false;
    QPoint m_regionPoints[8];
    QPoint m_regionCursor;
    int m_regionMaxPoints = 0;
    int m_crossLineVisible = 0;
    bool m_crossLineEditable = false;
    QPoint m_crossLineStart, m_crossLineCursor, m_crossLineEnd;
    bool m_crossLineBothArrows = true;
    bool m_faceAreaVisible = false, m_faceAreaEditable = false;
    QPoint m_faceAreaStart, m_faceAreaCursor, m_faceAreaEnd;
    bool m_plateAreaVisible = false, m_plateAreaEditable = false;
    QPoint m_plateAreaStart, m_plateAreaCursor, m_plateAreaEnd;
    bool m_parabolaVisible = false, m_parabolaEditable = false;
    int m_parabolaPointCount = 0;
    QPoint m_parabolaPoints[4];
    QPoint m_parabolaCursor;

    // Motion grid.
    bool m_motionEditable = false;
    QByteArray m_motionMask;
    int m_motionColumns = 1;
    int m_motionRows = 1;
    bool m_motionDragging = false;
    char m_motionPaintValue = '0';
    QPoint m_motionDragStart;
    QPoint m_motionPressPoint;   // where the button went down; the anchor moves while dragging

    // Digital-zoom band.
    bool m_zoomDragging = false;
    QPoint m_zoomStart, m_zoomEnd;

    bool anyShapeVisible() const
    {
        return m_regionVisible || m_crossLineVisible || m_faceAreaVisible || m_plateAreaVisible
            || m_parabolaVisible;
    }
    bool motionGridUsable() const
    {
        return m_motionColumns > 0 && m_motionRows > 0
            && m_motionMask.size() == qint64(m_motionColumns) * m_motionRows;
    }
};

// What the drawing needs of a renderer: lines and rectangles in widget pixels.
class OverlaySink
{
public:
    virtual ~OverlaySink() = default;
    virtual void line(QPoint a, QPoint b, QRgb colour, float width) = 0;
    virtual void rect(QPoint a, QPoint b, QRgb colour, float width) = 0;
};

// Draws the shapes in their order; false when none is visible (the caller then draws its
// border, then the zoom band). w x h is the widget size.
bool drawOverlayShapes(const OverlayState &s, int w, int h, OverlaySink &sink, float shapeWidth);
void drawZoomBand(const OverlayState &s, OverlaySink &sink, float width);
// Draws the dragged and the complete mask rectangles (the caller checks the edit mode).
void drawMaskRects(const OverlayState &s, OverlaySink &sink, float width);
// Outlines the set blocks of an editable, well-formed grid into a 4:2:0 picture.
// uv != nullptr and v == nullptr: NV12 (interleaved U, V); else three planes.
void drawMotionGrid(const OverlayState &s, int width, int height, uint8_t *y, int ly, uint8_t *u, int lu,
                    uint8_t *v, int lv, uint8_t *uv, int luv);
// One block outline: luma 2 samples thick, chroma one sample at half resolution.
void drawCellOutline(int x0, int y0, int x1, int y1, int width, int height, uint8_t *y, int ly, uint8_t *u,
                     int lu, uint8_t *v, int lv, uint8_t *uv, int luv);

// Whether segments a-b and c-d cross (bounds included for a positive denominator).
bool segmentsIntersect(QPoint a, QPoint b, QPoint c, QPoint d);

class OverlayEditor : public OverlayState
{
public:
    virtual ~OverlayEditor() = default;

    void setRegionVisible(int v);
    void setRegionEditable(bool v);
    void setRegionClosed(bool v);
    void setRegionPointCount(int n);
    void clearRegion();
    void setDefaultRegion();
    void setCrossLineVisible(int v);
    void setCrossLineEditable(bool v);
    void setCrossLineDirection(int index);
    void clearCrossLine();
    void setDefaultCrossLine();
    void setFaceAreaVisible(bool v);
    void setFaceAreaEditable(bool v);
    void clearFaceArea();
    void setDefaultFaceArea();
    void setPlateAreaVisible(bool v);
    void setPlateAreaEditable(bool v);
    void clearPlateArea();
    void setDefaultPlateArea();
    void setParabolaAreaVisible(bool v);
    void setParabolaAreaEditable(bool v);
    void setParabolaPointCount(int n);
    void clearParabolaArea();
    void setDefaultParabolaArea();
    void setZoomDragging(bool v);
    void setZoomStartPoint(QMouseEvent *event);
    void updateZoomEndPoint(QMouseEvent *event);
    void clearZoomPoints();
    void trackOverlayMouseMove(QMouseEvent *event);
    void trackOverlayMove(QPoint p);

    // Privacy masks. setMaskRects keeps at most 255 characters of the text; getMaskRects
    // writes at most 255 characters and a terminating zero (four groups), so out must
    // hold 256 bytes.
    int setMaskRects(const char *text, int count);
    int getMaskRects(char *out);
    int setMaskEditMode(int mode);
    void clearMaskRects();
    void maskMouseEvent(int code, int reserved, int position);
    bool removeMaskRectAt(int x, int y);
    int firstFreeMaskSlot() const;

    // Motion grid. getMotionDetectMask copies the mask, at most columns x rows characters,
    // and a terminating zero: out must hold columns x rows + 1 bytes (or the mask's length
    // + 1 when that is shorter).
    void setMotionDetectGrid(int columns, int rows, const char *mask);
    void setMotionDetectEditable(bool v);
    void getMotionDetectMask(char *out);
    void motionGridMouseEvent(int code, int reserved, int position);
    void toggleMotionCell(int position);

    // Mouse rules of the widgets (positions in widget pixels).
    void overlayLeftPress(QPoint p);
    void overlayRightPress();
    void overlayDoubleClick();

    // Per-frame mask step: the deferred load and the dragged slot's clamp. The caller
    // holds overlayLock() when it has one.
    void prepareMaskDrawingLocked();

protected:
    virtual QSize overlayWidgetSize() const = 0;    // w x h of the shape rules
    virtual QSize maskWidgetSize() const = 0;       // 0 x 0 until known
    virtual QSize maskVideoSize() const = 0;        // 0 x 0 until a picture came
    virtual QSize motionAspectSize() const = 0;     // the band's aspect (width x height)
    virtual void overlaySelected() = 0;             // a press selected the pane
    virtual QMutex *overlayLock() const { return nullptr; }

private:
    int setMaskRectsLocked(const char *text, int count);
    bool removeMaskRectAtLocked(int x, int y);
    int firstFreeLocked() const;
    bool motionBand(double &cw, double &ch, double &oy) const;
    void toggleMotionCellLocked(QPoint p);
    int areaEndY(QPoint start, QPoint p) const;
};
