// Packed copies of decoded pictures and their conversion to RGB images.

#include "frame_buffer.h"
#include "memory_manager.h"
#include "movira.h"
#include "test_support.h"

#include <QtTest>

#include <vector>

namespace {

// A decoder frame with the given line sizes; plane bytes follow a pattern that tells
// plane, row and column apart.
struct SourceFrame {
    std::vector<uint8_t> planes[3];
    FRAME_INFO info{};

    SourceFrame(int w, int h, int l0, int l1, int l2)
    {
        info.nWidth = w;
        info.nHeight = h;
        info.nType = MVR_FRAME_VIDEO;
        info.nLinesize[0] = l0;
        info.nLinesize[1] = l1;
        info.nLinesize[2] = l2;
        info.nLinesize[3] = 77;
        const int rows[3] = {h, h / 2, h / 2};
        for (int p = 0; p < 3; ++p) {
            const int line = info.nLinesize[p];
            if (line <= 0)
                continue;
            planes[p].resize(size_t(line) * rows[p]);
            for (int r = 0; r < rows[p]; ++r)
                for (int c = 0; c < line; ++c)
                    planes[p][size_t(r) * line + c] = byteAt(p, r, c);
            info.pData[p] = planes[p].data();
        }
    }
    static uint8_t byteAt(int plane, int row, int col) { return uint8_t(plane * 80 + row * 7 + col * 3); }
};

} // namespace

class TestFrameBuffer : public QObject {
    Q_OBJECT

private slots:
    void emptyBuffer()
    {
        FrameBuffer b;
        QCOMPARE(b.format, -1);
        QCOMPARE(b.width, -1);
        QCOMPARE(b.height, -1);
        QCOMPARE(b.capacity, 0);
        QVERIFY(!b.data);
        uint8_t *rgb = nullptr;
        QVERIFY(frameBufferToImage(&b, &rgb, true).isNull());
    }

    // Sizes and packed rows of the three-plane and two-plane layouts.
    void copiesPackedRows_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("l0");
        QTest::addColumn<int>("l1");
        QTest::addColumn<int>("l2");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("filled");
        QTest::newRow("1080p planar, no padding") << 1 << 1920 << 1080 << 1920 << 960 << 960 << 3110400 << 3110400;
        QTest::newRow("1080p planar, padded rows") << 1 << 1920 << 1080 << 2048 << 1024 << 1024 << 3317760 << 3110400;
        QTest::newRow("NV12, no padding") << 0 << 64 << 32 << 64 << 64 << 0 << 3072 << 3072;
        QTest::newRow("NV12, padded rows") << 0 << 60 << 32 << 64 << 64 << 0 << 3072 << 2880;
        // Luma without padding but padded chroma rows (1088 pixels: 544 padded to 576).
        QTest::newRow("planar, only chroma padded") << 1 << 1088 << 16 << 1088 << 576 << 576 << 26624 << 26112;
    }
    void copiesPackedRows()
    {
        QFETCH(int, format);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, l0);
        QFETCH(int, l1);
        QFETCH(int, l2);
        QFETCH(int, capacity);
        QFETCH(int, filled);
        SourceFrame src(w, h, l0, l1, l2);
        FrameBuffer b;
        copyDecodedFrame(&b, &src.info, format);
        QCOMPARE(b.format, format);
        QCOMPARE(b.width, w);
        QCOMPARE(b.height, h);
        QCOMPARE(b.lineSizes[0], l0);
        QCOMPARE(b.lineSizes[3], 77);
        QCOMPARE(b.capacity, capacity);
        QCOMPARE(b.dataSize, filled);
        // Luma rows of width bytes, then V then U (planar) or the UV rows (NV12).
        const uint8_t *d = b.data;
        for (int r : {0, h - 1})
            for (int c : {0, w - 1})
                QCOMPARE(d[size_t(r) * w + c], SourceFrame::byteAt(0, r, c));
        const size_t luma = size_t(w) * h;
        if (format == 1) {
            const size_t q = size_t(w / 2) * (h / 2);
            QCOMPARE(d[luma + size_t(w / 2) * 1 + 2], SourceFrame::byteAt(2, 1, 2));    // V
            QCOMPARE(d[luma + q + size_t(w / 2) * 3 + 5], SourceFrame::byteAt(1, 3, 5)); // U
            QCOMPARE(d[luma + 2 * q - 1], SourceFrame::byteAt(1, h / 2 - 1, w / 2 - 1));
        } else {
            QCOMPARE(d[luma + size_t(w) * 2 + 9], SourceFrame::byteAt(1, 2, 9));
        }

        // The same or a smaller frame reuses the block.
        uint8_t *before = b.data;
        SourceFrame smaller(w / 2, h / 2, l0 / 2, l1 / 2, l2 / 2);
        copyDecodedFrame(&b, &smaller.info, format);
        QCOMPARE(b.data, before);
        QCOMPARE(b.capacity, capacity);
    }

    // Rows shorter than the width: zeroed, nothing copied, and the image is the
    // conversion of Y = U = V = 0 without reading past the block.
    void widthAboveLineSizeLeavesZeroes()
    {
        SourceFrame src(1920, 1080, 1280, 640, 640);
        FrameBuffer b;
        copyDecodedFrame(&b, &src.info, 1);
        QCOMPARE(b.dataSize, 0);
        QCOMPARE(b.capacity, 1080 * 1280 + 2 * (1080 * 640 / 2));
        QVERIFY(std::all_of(b.data, b.data + b.capacity, [](uint8_t v) { return v == 0; }));
        uint8_t *rgb = nullptr;
        QImage fixed = frameBufferToImage(&b, &rgb, true);
        QCOMPARE(fixed.size(), QSize(1920, 1080));
        QCOMPARE(fixed.pixel(0, 0), qRgb(0, 136, 0));
        QCOMPARE(fixed.pixel(1919, 1079), qRgb(0, 136, 0));
        QImage floating = frameBufferToImage(&b, &rgb, false);
        QCOMPARE(floating.pixel(960, 540), qRgb(0, 135, 0));
        MemoryManager::free(rgb);
    }

    void brokenLineSizesCopyNothing()
    {
        SourceFrame ok(64, 32, 64, 32, 32);
        FRAME_INFO bad = ok.info;
        bad.nLinesize[0] = -64;
        FrameBuffer b;
        copyDecodedFrame(&b, &bad, 1);
        QCOMPARE(b.dataSize, 0);
        bad = ok.info;
        bad.nLinesize[0] = 128;   // padded luma, chroma rows too short for the width
        bad.nLinesize[1] = 8;
        copyDecodedFrame(&b, &bad, 1);
        QCOMPARE(b.dataSize, 0);
        bad = ok.info;
        bad.pData[2] = nullptr;
        copyDecodedFrame(&b, &bad, 1);
        QCOMPARE(b.dataSize, 0);
    }

    // Colours of both converters, in both layouts.
    void convertsColours_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("fixedPoint");
        QTest::addColumn<QColor>("want");
        QTest::newRow("white, fixed") << 255 << 128 << 128 << true << QColor(255, 255, 255);
        QTest::newRow("white, float") << 255 << 128 << 128 << false << QColor(255, 255, 255);
        QTest::newRow("V 255, fixed") << 0 << 128 << 255 << true << QColor(178, 0, 0);
        QTest::newRow("V 255, float") << 0 << 128 << 255 << false << QColor(178, 0, 0);
        QTest::newRow("grey 100, fixed") << 100 << 128 << 128 << true << QColor(100, 100, 100);
        QTest::newRow("blue-ish, fixed") << 29 << 255 << 107 << true << QColor(0, 1, 254);
        QTest::newRow("blue-ish, float") << 29 << 255 << 107 << false << QColor(0, 0, 254);
    }
    void convertsColours()
    {
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(bool, fixedPoint);
        QFETCH(QColor, want);
        const int w = 6, h = 4;
        for (int format : {1, 0}) {
            std::vector<uint8_t> yp(size_t(w) * h, uint8_t(y));
            std::vector<uint8_t> up(size_t(w / 2) * (h / 2), uint8_t(u)), vp = up;
            std::vector<uint8_t> uv;
            for (int i = 0; i < (w / 2) * (h / 2); ++i) {
                uv.push_back(uint8_t(u));
                uv.push_back(uint8_t(v));
            }
            std::fill(vp.begin(), vp.end(), uint8_t(v));
            FRAME_INFO f{};
            f.nWidth = w;
            f.nHeight = h;
            f.nLinesize[0] = w;
            f.pData[0] = yp.data();
            if (format == 1) {
                f.nLinesize[1] = f.nLinesize[2] = w / 2;
                f.pData[1] = up.data();
                f.pData[2] = vp.data();
            } else {
                f.nLinesize[1] = w;
                f.pData[1] = uv.data();
            }
            FrameBuffer b;
            copyDecodedFrame(&b, &f, format);
            uint8_t *rgb = nullptr;
            const QImage img = frameBufferToImage(&b, &rgb, fixedPoint);
            QCOMPARE(img.format(), QImage::Format_RGB888);
            QCOMPARE(img.bytesPerLine(), w * 3);
            QCOMPARE(img.constBits(), rgb);
            QCOMPARE(QColor(img.pixel(w - 1, h - 1)), want);
            // The next call frees the previous pixels and gives new ones.
            const QImage again = frameBufferToImage(&b, &rgb, fixedPoint);
            QCOMPARE(QColor(again.pixel(0, 0)), want);
            MemoryManager::free(rgb);
        }
    }

    // Chroma is taken per 2 x 2 block, from the right plane.
    void readsTheRightChroma()
    {
        const int w = 4, h = 4;
        std::vector<uint8_t> yp(16, 128);
        std::vector<uint8_t> up = {128, 255, 128, 128}, vp = {255, 128, 128, 128};
        FRAME_INFO f{};
        f.nWidth = w;
        f.nHeight = h;
        f.nLinesize[0] = 4;
        f.nLinesize[1] = f.nLinesize[2] = 2;
        f.pData[0] = yp.data();
        f.pData[1] = up.data();
        f.pData[2] = vp.data();
        FrameBuffer b;
        copyDecodedFrame(&b, &f, 1);
        uint8_t *rgb = nullptr;
        const QImage img = frameBufferToImage(&b, &rgb, true);
        QVERIFY(qRed(img.pixel(1, 1)) == 255 && qBlue(img.pixel(1, 1)) == 128);   // V high, top left
        QVERIFY(qBlue(img.pixel(2, 0)) == 255 && qRed(img.pixel(2, 0)) == 128);   // U high, top right
        QCOMPARE(img.pixel(0, 2), qRgb(128, 128, 128));
        MemoryManager::free(rgb);
    }
};

VANTORA_TEST_MAIN_CORE(TestFrameBuffer)
#include "tst_frame_buffer.moc"
