#pragma once
// Drawing a live pane without GL composition. Qt composes a window that holds GL widgets
// whole for every flush (clear, every GL widget's texture, the backing store blended on
// top, a swap of the window), which a software rasteriser pays in full: 40 to 120 ms of
// CPU a time for a 1920 x 1080 window. A native raster child of the pane is flushed on
// its own instead, as a copy of its area to the screen. The decoder thread scales each
// picture straight to the pane's size and converts it in the same pass, so the GUI thread
// only draws it; under X11 it is written into memory the X server reads and put into the
// child's window without the backing store (pane_x11.h).

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "pane_x11.h"

struct FRAME_INFO;
struct SwsContext;

// Pictures scaled to one size: the decoder thread writes the back one and hands it over;
// the GUI thread takes the newest as the front one and draws it. Neither waits on the
// other for longer than a swap.
class PanePictureBuffer
{
public:
    PanePictureBuffer() = default;
    ~PanePictureBuffer();
    PanePictureBuffer(const PanePictureBuffer &) = delete;
    PanePictureBuffer &operator=(const PanePictureBuffer &) = delete;

    // GUI thread: the size pictures are scaled to from the next one on (empty: none).
    void setTargetSize(QSize size);
    // GUI thread: pictures are written into memory the X server reads (pane_x11.h) from
    // the next one on, for putCanvas.
    void setShared(bool shared) { m_shared = shared; }
    // What became of a picture handed over.
    enum class Handed {
        Failed,     // nothing handed over: a picture that cannot be drawn (no size, rows
                    // shorter than the picture, a missing plane) or no target size yet
        Next,       // the next picture to draw
        Queued,     // kept behind the one still waiting to be drawn
        Replaced,   // took the place of a picture never drawn
    };
    // Decoder thread. planar 1: Y, U, V planes; anything else: Y and interleaved UV.
    // queue: keep the picture behind one still waiting instead of replacing it (for a
    // picture that came close on the heels of the one before); one is kept at most.
    Handed scale(const FRAME_INFO *frame, int planar, int stamp = 0, bool queue = false);
    // GUI thread: makes the next handed-over picture the front one. 0: none was waiting,
    // 1: taken, 2: taken and one more waits behind it.
    int takeNext();
    // GUI thread: the picture to draw (null before the first one and after clear).
    const QImage &front() const { return m_front.image; }
    // GUI thread: the decoded size and the stamp of the front picture.
    QSize frontSource() const { return m_front.source; }
    int frontStamp() const { return m_front.stamp; }
    // GUI thread: an image of `size` to draw the pane on, for putCanvas to show. onFront:
    // the front picture's own memory (the picture is in it already: at most one pixel
    // narrower and shorter than `size`, the rows' padding and a spare row hold the rest),
    // null where it does not fit; else a picture of the buffer's own, drawn whole by the caller.
    QImage canvas(QSize size, bool onFront);
    // GUI thread: puts the last canvas into the window (pane_x11::put); the memory is not
    // written again before the server has read it.
    void putCanvas(uint32_t window, int depth);
    // GUI thread: forgets the front and any handed-over picture.
    void clear();

private:
    struct Picture {
        std::vector<uint8_t> pixels;   // when not in a shared segment
        pane_x11::Segment shm;
        uint8_t *first = nullptr;   // the first row, in pixels or shm
        int stride = 0;
        int rows = 0;    // rows the memory holds from first on
        QImage image;    // a view of the memory from first on, rows aligned for vector stores
        QSize source;    // decoded size
        int stamp = 0;
        unsigned putTicket = 0;   // the server's read of the last put of it, if not waited for
        bool sharedAsked = false;  // made while m_shared was on
    };
    bool fit(Picture &p, QSize size);
    static void release(Picture &p);
    static void swapPictures(Picture &a, Picture &b);

    std::atomic<int> m_targetWidth{0};
    std::atomic<int> m_targetHeight{0};
    std::atomic<bool> m_shared{false};
    // YUV 4:2:0 planes (Y, U, V; or Y and interleaved UV), rows padded for vector code
    struct Planes {
        std::vector<uint8_t> mem;
        uint8_t *plane[3] = {nullptr, nullptr, nullptr};
        int stride[3] = {0, 0, 0};
        int w = 0, h = 0;
        bool nv12 = false;
        void ensure(int width, int height, bool interleaved);
    };
    // Two-tap (bilinear) scaling of one plane to another size, as the GL pane's linear
    // sampling draws: rows blended first, then each output pixel from its two source
    // pixels, gathered by one byte shuffle for each 8 outputs from the 16 blended bytes at
    // their first source pixel. Where 16 bytes cannot hold a group's sources (a picture
    // about twice the pane's width or more) it is not used.
    struct PlaneScaler {
        int sw = 0, sh = 0, dw = 0, dh = 0;
        bool usable = false;
        // four groups of 8 outputs, laid out as the AVX2 code takes them: shuffles and
        // weights of groups 0 and 2 in one register, of groups 1 and 3 in the other, so
        // packing the two sums gives the 32 outputs in order
        struct alignas(32) Quad {
            uint8_t shuffle[2][32];   // per output: its left and right byte of the group's 16
            int8_t weight[2][32];     // and their weights (of 64)
            int base[4];              // per group: the blended byte its 16 start at
        };
        std::vector<Quad> quads;
        std::vector<int> rowFrom;    // per output row: the first source row
        std::vector<uint8_t> rowWeight;   // and the second's weight (of 64)
        std::vector<uint8_t> row;    // the blended row, padded
        bool prepare(int srcW, int srcH, int dstW, int dstH);
        // output row y into out, without AVX2 (written in whole quads of 32: out holds dw + 32 bytes)
        void scaleRow(const uint8_t *src, int srcStride, int y, uint8_t *out);
        const uint8_t *blendRowAvx2(const uint8_t *src, int srcStride, int y, uint8_t *to);
        // output row y of luma converted to `width` pixels with its chroma row's terms
        void scaleConvertRowAvx2(const uint8_t *src, int srcStride, int y, const uint8_t *terms, uint8_t *out,
                                 int width, bool stream);
        // chroma output row y of U and V as the colour terms of `blocks` blocks of 32 pixels
        void chromaTermsRowAvx2(const uint8_t *u, int uStride, const uint8_t *v, int vStride, int y, uint8_t *spare,
                                int blocks, uint8_t *terms);
        void gatherSsse3(const uint8_t *blended, uint8_t *out);
        void prefetchNextRow(const uint8_t *src, int srcStride, int y, const uint8_t *b) const;
    };
    PlaneScaler m_planeScalers[2];   // luma, chroma
    std::vector<uint8_t> m_rows;     // one scaled row of each plane, padded
    std::vector<uint8_t> m_terms;    // the chroma row's colour terms, per block of 32 pixels
    std::vector<uint8_t> m_blendedV; // the blended V row beside the chroma scaler's U row

    // decoder thread only: halved (box), scaled in YUV to the target size, then converted
    SwsContext *m_scaler = nullptr;
    Planes m_halves[2];
    Planes m_small;
    Picture m_back;
    Picture m_spare;   // written in place of m_back while the server still reads that
    // under m_lock
    QMutex m_lock;
    Picture m_ready;
    bool m_readyNew = false;
    Picture m_queued;    // behind m_ready
    bool m_queuedNew = false;
    // GUI thread only
    Picture m_front;
    Picture m_composite;   // canvas of paints that do not draw on the front picture
    Picture *m_canvas = nullptr;
    QSize m_canvasSize;
};

// The pane's native raster child: covers the pane, lowest of its children; its paint is
// the pane's (the function given), so the pane draws picture, overlays and border on it.
// What every pane drawn so needs besides its picture is here: its children's windows above
// the child and following the pane, the look at the child's window and the direct put.
class PaneSurface : public QWidget
{
    Q_OBJECT

public:
    using PaintFunction = std::function<void(QPaintEvent *)>;
    PaneSurface(QWidget *pane, PaintFunction paint);
    ~PaneSurface() override;

    // Direct: new pictures are put into its window by the pane itself (pane_x11.h), past
    // the backing store; Qt's own paints of it go through the backing store as ever.
    void setDirect(bool direct) { m_direct = direct; }
    bool direct() const { return m_direct; }

    // The pane's child widgets get windows of their own above this one, in their stacking
    // order (GUI thread; the pane calls it once the surface is made).
    Q_INVOKABLE void raisePaneChildren();
    // From the pane's childEvent: a widget made later joins after one turn of the event loop.
    void paneChildEvent(QChildEvent *event);
    // From the pane's moveEvent: the windows of its shown children follow the pane.
    void placePaneChildWindows();
    // Looks at a new native window of this child (the first, or one made again on a move to
    // another window): direct where its pixels are as the pictures' (the buffer is told).
    void checkWindow(PanePictureBuffer *picture);
    uint32_t windowId() const { return m_window; }
    int windowDepth() const { return m_depth; }
    // After a put into the window: the areas of the pane's visible children are drawn again
    // by Qt over the new picture under them.
    void redrawUnderChildren();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintFunction m_paint;
    bool m_direct = false;
    bool m_childrenQueued = false;
    uint32_t m_window = 0;   // the native window, as last looked at
    int m_depth = 0;
};
