// The overlay editing core both live renderers share: shape rules, mask rectangles and
// the motion grid, driven through a small editor of fixed sizes and a recording sink.

#include "overlay_editor.h"

#include <QMouseEvent>
#include <QtTest>

#include <cstring>
#include <vector>

namespace {

class Editor : public OverlayEditor
{
public:
    QSize widget{640, 360};
    QSize maskWidget{352, 288};
    QSize video{704, 576};
    QSize aspect{640, 360};
    int selected = 0;

protected:
    QSize overlayWidgetSize() const override { return widget; }
    QSize maskWidgetSize() const override { return maskWidget; }
    QSize maskVideoSize() const override { return video; }
    QSize motionAspectSize() const override { return aspect; }
    void overlaySelected() override { ++selected; }
};

struct Line {
    QPoint a, b;
    QRgb colour;
    bool rect;
};

class Sink : public OverlaySink
{
public:
    std::vector<Line> items;
    void line(QPoint a, QPoint b, QRgb c, float) override { items.push_back({a, b, c, false}); }
    void rect(QPoint a, QPoint b, QRgb c, float) override { items.push_back({a, b, c, true}); }
    bool hasLine(QPoint a, QPoint b) const
    {
        for (const Line &l : items)
            if (!l.rect && ((l.a == a && l.b == b) || (l.a == b && l.b == a)))
                return true;
        return false;
    }
};

int pos(int x, int y) { return packOverlayPosition(x, y); }

int setCount(const Editor &e)
{
    int n = 0;
    for (const QPoint &p : e.m_regionPoints)
        n += p.isNull() ? 0 : 1;
    return n;
}

} // namespace

class TestOverlayEditor : public QObject
{
    Q_OBJECT

private slots:
    void segments_data();
    void segments();
    void region_data();
    void region();
    void regionDoubleClickAndParabola();
    void crossLineArrows();
    void areasKeepAspect();
    void maskText();
    void maskMouse();
    void maskFullSet();
    void motionGrid();
    void cellOutline();
};

void TestOverlayEditor::segments_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<QPoint>("c");
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<bool>("crosses");
    QTest::newRow("x") << QPoint(0, 0) << QPoint(10, 10) << QPoint(0, 10) << QPoint(10, 0) << true;
    QTest::newRow("apart") << QPoint(0, 0) << QPoint(1, 1) << QPoint(5, 0) << QPoint(6, 3) << false;
    QTest::newRow("parallel") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 5) << QPoint(10, 5) << false;
}

void TestOverlayEditor::segments()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(QPoint, c);
    QFETCH(QPoint, d);
    QFETCH(bool, crosses);
    QCOMPARE(segmentsIntersect(a, b, c, d), crosses);
}

void TestOverlayEditor::region_data()
{
    QTest::addColumn<QVector<QPoint>>("clicks");
    QTest::addColumn<bool>("rightClick");
    QTest::addColumn<int>("placed");
    QTest::addColumn<bool>("orange");
    QTest::addColumn<bool>("editable");
    const QPoint a(100, 100), b(300, 100), c(300, 300), d(100, 300);
    QTest::newRow("four complete, fifth ignored") << QVector<QPoint>{a, b, c, d, QPoint(200, 50)} << false << 4 << true
                                                  << false;
    // d' makes the edge c -> d' cross a -> b.
    QTest::newRow("new edge crosses") << QVector<QPoint>{a, b, c, QPoint(200, 50)} << false << 3 << false << true;
    // The closing edge (p -> a) would cross b -> c.
    QTest::newRow("closing edge crosses") << QVector<QPoint>{a, b, QPoint(200, 300), QPoint(400, 200)} << false << 3
                                          << false << true;
    QTest::newRow("right click with two") << QVector<QPoint>{a, b} << true << 2 << false << true;
    QTest::newRow("right click with three") << QVector<QPoint>{a, b, c} << true << 3 << true << false;
}

void TestOverlayEditor::region()
{
    QFETCH(QVector<QPoint>, clicks);
    QFETCH(bool, rightClick);
    QFETCH(int, placed);
    QFETCH(bool, orange);
    QFETCH(bool, editable);
    Editor e;
    e.setRegionVisible(1);
    e.setRegionEditable(true);
    e.setRegionPointCount(4);
    for (const QPoint &p : clicks) {
        e.trackOverlayMove(p);
        e.overlayLeftPress(p);
    }
    if (rightClick)
        e.overlayRightPress();
    QCOMPARE(setCount(e), placed);
    QCOMPARE(e.m_regionEditable, editable);
    Sink sink;
    QVERIFY(drawOverlayShapes(e, 640, 360, sink, 2));
    QVERIFY(!sink.items.empty());
    for (const Line &l : sink.items)
        QCOMPARE(l.colour, orange ? kOverlayOrange : kOverlayYellow);
    if (orange) // closed: the last vertex joins the first
        QVERIFY(sink.hasLine(e.m_regionPoints[placed - 1], e.m_regionPoints[0]));
}

void TestOverlayEditor::regionDoubleClickAndParabola()
{
    Editor e;
    e.setRegionVisible(1);
    e.setRegionEditable(true);
    e.setRegionPointCount(4);
    e.overlayLeftPress(QPoint(10, 10));
    e.overlayLeftPress(QPoint(50, 10));
    e.overlayDoubleClick();
    QCOMPARE(setCount(e), 0);

    e.overlayLeftPress(QPoint(10, 10));
    e.setDefaultParabolaArea();
    QCOMPARE(setCount(e), 0);
    QCOMPARE(e.m_parabolaPoints[2], QPoint(639, 359));

    // An old cursor must not draw a rubber band once the area is cleared.
    e.setParabolaAreaVisible(true);
    e.setParabolaAreaEditable(true);
    e.setParabolaPointCount(4);
    e.trackOverlayMove(QPoint(400, 300));
    e.clearParabolaArea();
    e.overlayLeftPress(QPoint(20, 20));
    e.setRegionVisible(0);
    Sink sink;
    drawOverlayShapes(e, 640, 360, sink, 2);
    QVERIFY(sink.items.empty());
    // Repeated corner refused; a fourth on the line of the first three refused.
    e.overlayLeftPress(QPoint(20, 20));
    e.overlayLeftPress(QPoint(100, 20));
    e.overlayLeftPress(QPoint(200, 20));
    e.overlayLeftPress(QPoint(300, 20));
    QVERIFY(e.m_parabolaPoints[3].isNull());
    QVERIFY(e.m_parabolaEditable);
}

void TestOverlayEditor::crossLineArrows()
{
    Editor e;
    e.setCrossLineVisible(1);
    e.setCrossLineEditable(true);
    e.overlayLeftPress(QPoint(100, 100));
    // The first move on the start point: a line of no length, drawn without arrows.
    e.trackOverlayMove(QPoint(100, 100));
    Sink zero;
    drawOverlayShapes(e, 640, 360, zero, 2);
    QCOMPARE(int(zero.items.size()), 1);
    e.overlayLeftPress(QPoint(300, 100));
    QVERIFY(!e.m_crossLineEditable);
    Sink sink;
    drawOverlayShapes(e, 640, 360, sink, 2);
    QVERIFY(sink.hasLine(QPoint(200, 100), QPoint(200, 124)));
    QVERIFY(sink.hasLine(QPoint(200, 100), QPoint(200, 76)));
    for (const Line &l : sink.items)
        QCOMPARE(l.colour, kOverlayOrange);
    e.setCrossLineDirection(1);
    Sink one;
    drawOverlayShapes(e, 640, 360, one, 2);
    QVERIFY(one.hasLine(QPoint(200, 100), QPoint(200, 124)));
    QVERIFY(!one.hasLine(QPoint(200, 100), QPoint(200, 76)));
}

void TestOverlayEditor::areasKeepAspect()
{
    Editor e;
    e.setFaceAreaVisible(true);
    e.setFaceAreaEditable(true);
    e.overlayLeftPress(QPoint(100, 100));
    e.trackOverlayMove(QPoint(260, 300));
    QCOMPARE(e.m_faceAreaCursor, QPoint(260, 190));
    e.overlayLeftPress(QPoint(420, 300));
    QCOMPARE(e.m_faceAreaEnd, QPoint(420, 280));   // 320 * 9 / 16 = 180 below the start
    QVERIFY(!e.m_faceAreaEditable);

    // Plate area: a second corner that would land above the third row takes the cursor corner.
    e.setPlateAreaVisible(true);
    e.setPlateAreaEditable(true);
    e.overlayLeftPress(QPoint(100, 50));
    e.trackOverlayMove(QPoint(150, 10));
    const QPoint cursor = e.m_plateAreaCursor;
    QCOMPARE(cursor, QPoint(150, 22));
    e.overlayLeftPress(QPoint(300, 10));   // 50 - 112 < 2
    QCOMPARE(e.m_plateAreaEnd, cursor);
}

void TestOverlayEditor::maskText()
{
    Editor e;
    e.setMaskEditMode(1);
    QCOMPARE(e.setMaskRects("100,50,200,120;", 1), 0);
    QCOMPARE(e.m_maskRects[0].state, 3);
    QCOMPARE(QPoint(e.m_maskRects[0].x1, e.m_maskRects[0].y1), QPoint(50, 25));
    QCOMPARE(QPoint(e.m_maskRects[0].x2, e.m_maskRects[0].y2), QPoint(150, 85));
    char out[256];
    QCOMPARE(e.getMaskRects(out), 0);
    QCOMPARE(QByteArray(out), QByteArray("100,50,200,120;"));
    QCOMPARE(e.getMaskRects(nullptr), 0);

    // Too small in one dimension: skipped; more than four: refused.
    e.clearMaskRects();
    QCOMPARE(e.setMaskRects("0,0,8,40;", 1), 0);
    QCOMPARE(e.m_maskCount, 0);
    QCOMPARE(e.getMaskRects(out), -1);
    QCOMPARE(e.setMaskRects("", 5), -1);

    // Before the first picture: deferred, carried out by the first frame above 10 x 10.
    Editor late;
    late.video = QSize();
    late.setMaskEditMode(1);
    QCOMPARE(late.setMaskRects("100,50,200,120;", 1), -1);
    QCOMPARE(late.m_maskLoadState, -1);
    QCOMPARE(late.getMaskRects(out), -1);
    late.video = QSize(704, 576);
    late.prepareMaskDrawingLocked();
    QCOMPARE(late.m_maskLoadState, 1);
    QCOMPARE(late.m_maskRects[0].x2, 150);

    // A long text is cut to 255 characters and four groups come back within 256 bytes.
    QByteArray longText(400, '9');
    QCOMPARE(e.setMaskRects(longText.constData(), 1), 0);
    QCOMPARE(int(qstrlen(e.m_maskText)), 255);
}

void TestOverlayEditor::maskMouse()
{
    using namespace OverlayMsg;
    Editor e;
    e.setMaskEditMode(1);
    // Dragged 8 pixels wide: gone on release.
    e.maskMouseEvent(kLeftDown, 0, pos(10, 10));
    e.maskMouseEvent(kMouseMove, 0, pos(18, 80));
    QCOMPARE(e.m_maskRects[0].state, 2);
    e.maskMouseEvent(kLeftUp, 0, pos(18, 80));
    QCOMPARE(e.m_maskRects[0].state, 0);
    QCOMPARE(e.m_maskCount, 0);

    // Dragged up and left, then completed.
    e.maskMouseEvent(kLeftDown, 0, pos(200, 200));
    e.maskMouseEvent(kMouseMove, 0, pos(100, 120));
    e.maskMouseEvent(kLeftUp, 0, pos(100, 120));
    QCOMPARE(e.m_maskCount, 1);
    QCOMPARE(e.m_currentMask, 1);
    Sink sink;
    drawMaskRects(e, sink, 3);
    QCOMPARE(int(sink.items.size()), 1);
    QCOMPARE(sink.items[0].colour, kOverlayGreen);

    // Leaving the widget while dragging completes the rectangle at the moving corner.
    e.maskMouseEvent(kLeftDown, 0, pos(250, 20));
    e.maskMouseEvent(kMouseMove, 0, pos(340, 90));
    e.maskMouseEvent(kMouseLeave, 0, pos(0, 0));
    QCOMPARE(e.m_maskCount, 2);
    QCOMPARE(e.m_maskRects[1].state, 3);

    // A press inside a complete rectangle deletes it; right and bottom edges lie outside.
    e.maskMouseEvent(kLeftDown, 0, pos(340, 50));
    QCOMPARE(e.m_maskCount, 2);
    e.maskMouseEvent(kLeftUp, 0, pos(340, 50));
    e.maskMouseEvent(kLeftDown, 0, pos(150, 150));
    QCOMPARE(e.m_maskCount, 1);
    QCOMPARE(e.m_maskRects[0].state, 0);
    QCOMPARE(e.firstFreeMaskSlot(), 0);
}

void TestOverlayEditor::maskFullSet()
{
    using namespace OverlayMsg;
    Editor e;
    e.setMaskEditMode(1);
    QCOMPARE(e.setMaskRects("0,0,100,100;200,0,100,100;400,0,100,100;0,300,100,100;", 4), 0);
    QCOMPARE(e.m_maskCount, 4);
    char out[256];
    QCOMPARE(e.getMaskRects(out), 0);
    QCOMPARE(QByteArray(out), QByteArray("0,0,100,100;200,0,100,100;400,0,100,100;0,300,100,100;"));
    // Full: a press inside does nothing, only the release deletes; nothing new is drawn.
    e.maskMouseEvent(kLeftDown, 0, pos(120, 20));
    QCOMPARE(e.m_maskCount, 4);
    e.maskMouseEvent(kMouseMove, 0, pos(130, 30));
    e.maskMouseEvent(kLeftUp, 0, pos(120, 20));
    QCOMPARE(e.m_maskCount, 3);
    QCOMPARE(e.m_maskRects[1].state, 0);
    QCOMPARE(e.m_currentMask, 1);
    // Mode 1 again only stores it; leaving the mode clears the slots.
    QCOMPARE(e.setMaskEditMode(1), 1);
    QCOMPARE(e.m_maskCount, 3);
    QCOMPARE(e.setMaskEditMode(2), 0);
    QCOMPARE(e.m_maskCount, 0);
}

void TestOverlayEditor::motionGrid()
{
    using namespace OverlayMsg;
    Editor e;
    e.widget = QSize(660, 360);
    e.aspect = QSize(660, 360);   // blocks 30 x 20
    e.setMotionDetectGrid(22, 18, QByteArray(22 * 18, '0').constData());
    e.setMotionDetectEditable(true);
    auto cell = [&](int row, int col) { return e.m_motionMask[row * 22 + col]; };

    // Left drag from (35, 25) to (125, 85): centres x 45..105, y 30..70 -> columns 1..3, rows 1..3.
    e.motionGridMouseEvent(kLeftDown, 0, pos(35, 25));
    e.motionGridMouseEvent(kMouseMove, 0, pos(125, 85));
    e.motionGridMouseEvent(kLeftUp, 0, pos(125, 85));
    QCOMPARE(e.m_motionMask.count('1'), 9);
    QCOMPARE(cell(1, 1), '1');
    QCOMPARE(cell(3, 3), '1');
    QCOMPARE(cell(0, 0), '0');

    // Right drag up and left over part of it clears those blocks; no block is toggled at the end.
    e.motionGridMouseEvent(kRightDown, 0, pos(125, 85));
    e.motionGridMouseEvent(kMouseMove, 0, pos(65, 45));
    e.motionGridMouseEvent(kRightUp, 0, pos(65, 45));
    QCOMPARE(cell(2, 2), '0');
    QCOMPARE(cell(3, 3), '0');
    QCOMPARE(cell(1, 1), '1');
    QCOMPARE(e.m_motionMask.count('1'), 5);

    // Left drag up and left sets, and its release does not flip the block under the pointer.
    e.motionGridMouseEvent(kLeftDown, 0, pos(305, 205));
    e.motionGridMouseEvent(kMouseMove, 0, pos(245, 145));
    e.motionGridMouseEvent(kLeftUp, 0, pos(245, 145));
    QCOMPARE(cell(8, 8), '1');
    QCOMPARE(cell(9, 9), '1');
    QCOMPARE(cell(7, 8), '1');   // under the pointer at the release
    QCOMPARE(e.m_motionMask.count('1'), 11);

    // A click toggles one block.
    e.motionGridMouseEvent(kLeftDown, 0, pos(15, 10));
    e.motionGridMouseEvent(kLeftUp, 0, pos(15, 10));
    QCOMPARE(cell(0, 0), '1');
    e.motionGridMouseEvent(kLeftDown, 0, pos(15, 10));
    e.motionGridMouseEvent(kLeftUp, 0, pos(15, 10));
    QCOMPARE(cell(0, 0), '0');

    char out[22 * 18 + 1];
    e.getMotionDetectMask(out);
    QCOMPARE(QByteArray(out), e.m_motionMask);

    // A mask of the wrong length is not edited.
    e.setMotionDetectGrid(22, 18, "0101");
    e.motionGridMouseEvent(kLeftDown, 0, pos(15, 10));
    e.motionGridMouseEvent(kLeftUp, 0, pos(15, 10));
    QCOMPARE(e.m_motionMask, QByteArray("0101"));

    // A stored mask longer than the grid fills no more than the grid's blocks.
    e.setMotionDetectGrid(2, 2, "0110011");
    char small[2 * 2 + 1];
    std::memset(small, 'x', sizeof small);
    e.getMotionDetectMask(small);
    QCOMPARE(QByteArray(small, sizeof small), QByteArray("0110", 5));
}

void TestOverlayEditor::cellOutline()
{
    // A 40 x 20 three-plane picture, one block of 2 x 1 on: columns 0..19 lit.
    const int w = 40, h = 20;
    std::vector<uint8_t> y(w * h, 200), u(w / 2 * h / 2, 128), v(w / 2 * h / 2, 128);
    OverlayState s;
    s.m_motionEditable = true;
    s.m_motionColumns = 2;
    s.m_motionRows = 1;
    s.m_motionMask = "10";
    drawMotionGrid(s, w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2, nullptr, 0);
    // xa 2, xb 18, ya 2, yb 18.
    QCOMPARE(int(y[2 * w + 5]), int(kGridLuma));
    QCOMPARE(int(y[3 * w + 5]), int(kGridLuma));
    QCOMPARE(int(y[10 * w + 2]), int(kGridLuma));
    QCOMPARE(int(y[10 * w + 18]), int(kGridLuma));
    QCOMPARE(int(y[10 * w + 10]), 200);   // inside stays
    QCOMPARE(int(y[10 * w + 30]), 200);   // the block that is off
    QCOMPARE(int(u[1 * (w / 2) + 4]), int(kGridU));
    QCOMPARE(int(v[1 * (w / 2) + 4]), int(kGridV));
    QCOMPARE(int(kGridLuma), 40);
    // pure blue: a high Cb and a low Cr
    QCOMPARE(int(kGridU), 239);
    QCOMPARE(int(kGridV), 109);

    // NV12: U, V pairs; the wrong mask length draws nothing.
    std::vector<uint8_t> y2(w * h, 200), uv(w * h / 2, 128);
    drawMotionGrid(s, w, h, y2.data(), w, nullptr, 0, nullptr, 0, uv.data(), w);
    QCOMPARE(int(uv[1 * w + 8]), int(kGridU));
    QCOMPARE(int(uv[1 * w + 9]), int(kGridV));
    std::vector<uint8_t> y3(w * h, 200);
    s.m_motionMask = "1";
    drawMotionGrid(s, w, h, y3.data(), w, nullptr, 0, nullptr, 0, uv.data(), w);
    QCOMPARE(std::count(y3.begin(), y3.end(), uint8_t(200)), long(w * h));
}

QTEST_APPLESS_MAIN(TestOverlayEditor)
#include "tst_overlay_editor.moc"
