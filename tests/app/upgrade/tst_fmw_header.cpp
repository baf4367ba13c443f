// The package header reader against generated packages: one code per check it makes,
// hostile headers refused without reading past the data, and the accessors' positions.

#include "firmware_package.h"
#include "fmw_fuzz_body.h"
#include "fmw_header.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

using namespace vantora::test;

namespace {

QByteArray smallPackage(FwFault fault = FwFault::None)
{
    FwPackage p = firmwarePackage("IPC-S2-FS", "V1.0.0.14", 3000);
    p.fault = fault;
    return fwPackageBytes(p);
}

int bufferCode(const QByteArray &b, int check)
{
    int error = -1;
    fmw_header *h = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(b.constData()),
                                                  uint32_t(b.size()), check, 1, nullptr, &error);
    destroy_fmw_header(h);
    return error;
}

int fileCode(const QString &path)
{
    int error = -1;
    fmw_header *h = create_fmw_header(QFile::encodeName(path).constData(), &error);
    if (error == 0 && !h)
        return -100;
    destroy_fmw_header(h);
    return error;
}

void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

quint32 zcrc(const QByteArray &b, int from, int length)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + from), uInt(length)));
}

// After patching the fixed area or the marks: their CRCs sound again, so the patch is
// what the reader meets.
void resealFixedArea(QByteArray &b)
{
    put32(b, 16, zcrc(b, 24, 224));
}

// Every CRC sound again after a patch, as a package maker would have sealed it.
void resealAll(QByteArray &b)
{
    resealFixedArea(b);
    const int n = int(qFromLittleEndian<quint32>(b.constData() + 48));
    const int headerSize = int(qFromLittleEndian<quint32>(b.constData() + 24));
    put32(b, 20, zcrc(b, 248, 12 * n));
    put32(b, 12, zcrc(b, 24, headerSize - 24));
    put32(b, 8, zcrc(b, 12, b.size() - 12));
}

uint32_t xorCrc(const uint8_t *data, uint32_t length, uint32_t init)
{
    uint32_t v = init;
    for (uint32_t i = 0; i < length; ++i)
        v = (v << 3 | v >> 29) ^ data[i];
    return v;
}

} // namespace

class TestFmwHeader : public QObject
{
    Q_OBJECT

private slots:
    // Every check has a fault that only it catches: its code from the file, from a buffer
    // with payload checking and from a buffer without.
    void resultCodes_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("buffer");
        QTest::addColumn<int>("unchecked");
        auto row = [](const char *name, FwFault f, int file, int buffer, int unchecked) {
            QTest::newRow(name) << int(f) << file << buffer << unchecked;
        };
        row("sound", FwFault::None, 0, 0, 0);
        row("247 bytes", FwFault::Size247, 2, 5, 5);
        row("248 bytes, no marks", FwFault::Size248NoMarks, 12, 12, 12);
        row("type 8 as ZELFMW22", FwFault::MagicType, 9, 9, 9);
        row("fixed area crc", FwFault::FixedAreaCrc, 10, 10, 10);
        row("va mark crc", FwFault::VaMarkCrc, 13, 13, 13);
        row("header crc", FwFault::HeaderCrc, 14, 14, 14);
        row("file crc", FwFault::FileCrc, 15, 15, 0);
        row("image crc", FwFault::ImageCrc, 16, 16, 0);
        row("image byte", FwFault::ImageByte, 15, 15, 0);
        row("no marks", FwFault::NoMarks, 12, 12, 12);
        row("negative va_nums", FwFault::NegativeVaNums, 12, 12, 12);
        row("img_nums 9", FwFault::ImgNums9, 0, 0, 0);
        row("mark past the end", FwFault::MarkPastEnd, 14, 14, 14);
        row("image past the end", FwFault::ImagePastEnd, 16, 16, 0);
        row("text without NUL", FwFault::TextWithoutNul, 0, 0, 0);
        row("fmw_size past the end", FwFault::FmwSizePastEnd, 0, 15, 0);
        row("cut inside an image", FwFault::CutInImage, 15, 15, 0);
    }

    void resultCodes()
    {
        QFETCH(int, fault);
        QFETCH(int, file);
        QFETCH(int, buffer);
        QFETCH(int, unchecked);
        TempProgramDir dir;
        FwPackage p = firmwarePackage("IPC-S2-FS", "V1.0.0.14", 200 * 1024);
        p.fault = FwFault(fault);
        const QString path = dir.filePath("fw.bin");
        QString error;
        QVERIFY2(writeFwPackage(path, p, &error), qPrintable(error));
        QCOMPARE(fileCode(path), file);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bufferCode(bytes, 1), buffer);
        QCOMPARE(bufferCode(bytes, 0), unchecked);
    }

    void openAndSourceErrors()
    {
        TempProgramDir dir;
        QCOMPARE(fileCode(dir.filePath("missing.bin")), 3);
        QCOMPARE(fileCode(dir.writeFile("empty.bin", QByteArray())), 2);
        int error = -1;
        QVERIFY(!create_fmw_header(nullptr, &error));
        QCOMPARE(error, 18);
        QVERIFY(!create_fmw_header("", &error));
        QCOMPARE(error, 19);

        const QByteArray sound = smallPackage();
        const auto *data = reinterpret_cast<const uint8_t *>(sound.constData());
        QVERIFY(!create_fmw_header_from_buffer(nullptr, 0, 1, 1, nullptr, &error));
        QCOMPARE(error, 6);
        QVERIFY(!create_fmw_header_from_buffer(data, 247, 1, 1, nullptr, &error));
        QCOMPARE(error, 5);
        QVERIFY(!create_fmw_header_from_buffer(data, uint32_t(sound.size()), 1, 0, nullptr, &error));
        QCOMPARE(error, 17);
        const QString path = dir.writeFile("fw.bin", sound);
        fmw_header *h = static_cast<fmw_header *>(calloc(1, sizeof(fmw_header)));
        QCOMPARE(_deserialized_packet(QFile::encodeName(path).constData(), data, sound.size(), 1, h), 7);
        QCOMPARE(destroy_fmw_header(h), 0);
        QCOMPARE(destroy_fmw_header(nullptr), -1);
    }

    // Texts by tag and by position, images by index and by type bit, the stored values.
    void accessors()
    {
        FwPackage p;
        p.fmwType = 1;
        p.reserved = "RESERVED-12B";
        p.texts = {{4, "ID-LIST"}, {7, "first 7"}, {20, "p2"}, {7, "second 7"}, {21, "p4"}, {22, "p5"}};
        for (int i = 0; i < 3; ++i)
            p.images << FwImage{100 + i, quint32(i), "VAL" + QByteArray::number(i)};
        const QByteArray b = fwPackageBytes(p);
        int error = -1;
        fmw_header *h = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(b.constData()),
                                                      uint32_t(b.size()), 1, 1, nullptr, &error);
        QVERIFY(h);
        QCOMPARE(QByteArray(get_va_text(h, 7)), QByteArray("first 7"));
        QVERIFY(!get_va_text(h, 99));
        QVERIFY(!get_va_text(nullptr, 4));

        uint8_t value[8] = {};
        uint32_t offset = 0, size = 0, crc = 0;
        // from 256 up the mask is the type shifted by 8 and the text one position earlier
        QCOMPARE(QByteArray(get_img_by_type(h, 0x0400, value, &offset, &size, &crc)), QByteArray("second 7"));
        QCOMPARE(size, 102u);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(value), 8), QByteArray("VAL2\0\0\0\0", 8));
        QCOMPARE(crc, quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + offset), 102)));
        QCOMPARE(QByteArray(get_img_by_type(h, 0x04, nullptr, nullptr, &size, nullptr)), QByteArray("p4"));
        QCOMPARE(size, 102u);
        QVERIFY(!get_img_by_type(h, 0, nullptr, nullptr, nullptr, nullptr));
        QVERIFY(!get_img_by_type(h, -4, nullptr, nullptr, nullptr, nullptr));
        QVERIFY(!get_img_by_type(h, 0x10000, nullptr, nullptr, nullptr, nullptr));   // image 8 does not exist
        // image 2 of type 0x80 would be text 9: past the mark table
        QVERIFY(!get_img_by_type(h, 0x80, nullptr, nullptr, nullptr, nullptr));

        int nums = -1;
        QCOMPARE(QByteArray(get_img_by_index(h, 0, &nums, nullptr, nullptr, &size, nullptr)), QByteArray("p2"));
        QCOMPARE(nums, 3);
        QCOMPARE(size, 100u);
        QVERIFY(!get_img_by_index(h, 3, &nums, nullptr, nullptr, nullptr, nullptr));
        QVERIFY(!get_img_by_index(h, -1, &nums, nullptr, nullptr, nullptr, nullptr));

        int type = -1;
        QCOMPARE(QByteArray(get_fmw_type(h, &type), 12), QByteArray("RESERVED-12B"));
        QCOMPARE(type, 1);
        uint32_t headerSize = 0, headerCrc = 0;
        QCOMPARE(get_fmw_size(h, &headerSize), uint32_t(b.size()));
        QCOMPARE(headerSize, 248u + 6 * 12 + 8 + 8 + 3 + 9 + 3 + 3);
        QCOMPARE(get_fmw_crc(h, &headerCrc), quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 12), uInt(b.size() - 12))));
        QCOMPARE(headerCrc, compute_header_crc(h));
        QCOMPARE(get_fmw_size(nullptr, nullptr), 0u);
        QVERIFY(!get_fmw_type(nullptr, nullptr));

        fmw_header *same = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(b.constData()),
                                                         uint32_t(b.size()), 0, 1, nullptr, &error);
        QCOMPARE(compare_fmw_header(h, same, 0), 0);
        same->va_text[2][0] = 'X';
        QCOMPARE(compare_fmw_header(h, same, 0), -1);
        QCOMPARE(compare_fmw_header(h, same, 1), 0);
        same->fa.reserved[0] ^= 1;
        QCOMPARE(compare_fmw_header(h, same, 1), -1);
        QCOMPARE(compare_fmw_header(h, nullptr, 1), -1);
        destroy_fmw_header(same);
        destroy_fmw_header(h);

        // an algorithm package of type 256: image i's text is at position i + 1
        p.fmwType = 256;
        const QByteArray alg = fwPackageBytes(p);
        QVERIFY(alg.startsWith("ZELALG22"));
        h = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(alg.constData()), uint32_t(alg.size()), 1,
                                          1, nullptr, &error);
        QVERIFY(h);
        QCOMPARE(QByteArray(get_img_by_index(h, 0, &nums, nullptr, nullptr, nullptr, nullptr)), QByteArray("first 7"));
        destroy_fmw_header(h);
    }

    // Only eight image entries exist, whatever img_nums says; a text stored without its
    // NUL is handed out terminated.
    void headerOddities()
    {
        int error = -1;
        const QByteArray nine = smallPackage(FwFault::ImgNums9);
        fmw_header *h = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(nine.constData()),
                                                      uint32_t(nine.size()), 1, 1, nullptr, &error);
        QVERIFY(h);
        int nums = 0;
        QVERIFY(!get_img_by_index(h, 8, &nums, nullptr, nullptr, nullptr, nullptr));
        QCOMPARE(nums, 9);
        QVERIFY(get_img_by_index(h, 1, &nums, nullptr, nullptr, nullptr, nullptr));
        destroy_fmw_header(h);

        const QByteArray noNul = smallPackage(FwFault::TextWithoutNul);
        h = create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(noNul.constData()), uint32_t(noNul.size()),
                                          1, 1, nullptr, &error);
        QVERIFY(h);
        QCOMPARE(QByteArray(get_va_text(h, 4)), QByteArray("IPC-S2-FS"));
        QCOMPARE(QByteArray(get_va_text(h, kFwVersionTag)), QByteArray("V1.0.0.14"));
        destroy_fmw_header(h);
    }

    // Counts and positions a header cannot hold give a code before anything is
    // allocated or read; an inconsistent header_size does not size the CRC block.
    void hostileHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("buffer");
        QTest::addColumn<int>("file");
        const QByteArray sound = smallPackage();
        auto patched = [&](int at, quint32 v, bool all) {
            QByteArray b = sound;
            put32(b, at, v);
            if (all)
                resealAll(b);
            else
                resealFixedArea(b);
            return b;
        };
        QTest::newRow("va_nums huge") << patched(48, 0x7fffffff, false) << 12 << 12;
        QTest::newRow("va_nums above header_size/12") << patched(48, 40, false) << 12 << 12;
        QTest::newRow("va_nums -5") << patched(48, quint32(-5), false) << 12 << 12;
        QTest::newRow("header_size 0") << patched(24, 0, false) << 12 << 12;
        // marks sealed again reach the text reader, which leaves a text outside the data
        // null; the header CRC decides
        auto markPatched = [&](int field, quint32 v) {
            QByteArray b = sound;
            put32(b, 248 + field, v);
            put32(b, 20, zcrc(b, 248, 12 * 4));   // identity, version, two image names
            return b;
        };
        QTest::newRow("text start negative") << markPatched(4, quint32(-8)) << 14 << 14;
        QTest::newRow("text size negative") << markPatched(8, quint32(-1)) << 14 << 14;
        QTest::newRow("text size huge") << markPatched(8, 0x7ffffff0) << 14 << 14;
        QTest::newRow("text start past the end") << markPatched(4, 0x40000000) << 14 << 14;
        // header_size far below what marks and texts take: the CRC block is sized by them
        QTest::newRow("header_size small") << patched(24, 248 + 4 * 12, false) << 14 << 14;
        // images and the package size outside the data, every CRC sealed over the lie
        QTest::newRow("image offset huge") << patched(56 + 8, 0xfffffff0, true) << 16 << 16;
        QTest::newRow("image size huge") << patched(56 + 12, 0xfffffff0, true) << 16 << 16;
        QTest::newRow("fmw_size huge") << patched(28, 0xfffffff0, true) << 15 << 0;
        QTest::newRow("fmw_size below 12") << patched(28, 4, true) << 15 << 0;
    }

    void hostileHeaders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, buffer);
        QFETCH(int, file);
        QCOMPARE(bufferCode(bytes, 1), buffer);
        TempProgramDir dir;
        QCOMPARE(fileCode(dir.writeFile("h.bin", bytes)), file);
    }

    // The buffer form on mutated and random bytes: every outcome is a code, never a read
    // past the data (run under AddressSanitizer by this test's twin).
    void randomInput()
    {
        QRandomGenerator rng(20261218);
        const QByteArray sound = smallPackage();
        for (int round = 0; round < 3000; ++round) {
            QByteArray b = sound;
            if (round % 3 == 0) {
                b = QByteArray(int(rng.bounded(1, 2000)), '\0');
                for (char &c : b)
                    c = char(rng.bounded(256));
                if (b.size() >= 8)
                    b.replace(0, 8, "ZELFMW22");
            } else {
                for (int k = int(rng.bounded(1, 6)); k > 0; --k)
                    b[int(rng.bounded(b.size()))] = char(rng.bounded(256));
                if (round % 3 == 1)
                    resealFixedArea(b);   // so the mutation gets past the first check
                if (rng.bounded(4) == 0)
                    b.truncate(int(rng.bounded(b.size())));
            }
            fuzzFmwHeader(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
        }
    }

    // The built-in CRC-32 is zlib's on every length; the file form reads the odd
    // remainder first and stops at the end of the file.
    void crcMatchesZlib()
    {
        QRandomGenerator rng(7);
        for (int size : {0, 1, 2, 3, 7, 255, 256, 1023, 1024, 1025, 4096, 65537, 300001}) {
            QByteArray b(size, '\0');
            for (char &c : b)
                c = char(rng.bounded(256));
            const quint32 z = size ? quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(size))) : 0;
            QCOMPARE(fmw_crc32(reinterpret_cast<const uint8_t *>(b.constData()), size), z);
            QCOMPARE(fmw_crc32_update(fmw_crc32_update(0, reinterpret_cast<const uint8_t *>(b.constData()), size / 3),
                                      reinterpret_cast<const uint8_t *>(b.constData()) + size / 3, size - size / 3),
                     z);
            TempProgramDir dir;
            const QByteArray path = QFile::encodeName(dir.writeFile("c.bin", b));
            uint32_t crc = 1;
            QCOMPARE(fmw_file_crc32(path.constData(), 0, -1, &crc), 0);
            QCOMPARE(crc, z);
            if (size > 10) {
                QCOMPARE(fmw_file_crc32(path.constData(), 3, size - 10, &crc), 0);
                QCOMPARE(crc, quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 3), uInt(size - 10))));
                QCOMPARE(fmw_file_crc32(path.constData(), 3, 1 << 30, &crc), 0);   // past the end: the rest
                QCOMPARE(crc, quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 3), uInt(size - 3))));
            }
        }
        QCOMPARE(fmw_crc32(nullptr, 10), 0u);
        uint32_t crc = 0;
        QCOMPARE(fmw_file_crc32(nullptr, 0, -1, &crc), -1);
        QCOMPARE(fmw_file_crc32("/nonexistent/x", 0, -1, &crc), -1);
    }

    // A header built with a CRC function of its own computes every CRC with it.
    void ownCrcFunction()
    {
        FwPackage p = firmwarePackage("ID", "V2", 500);
        QByteArray b = fwPackageBytes(p);
        int error = -1;
        // the zlib CRCs of the package do not match the other function
        QVERIFY(!create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(b.constData()), uint32_t(b.size()), 1, 1,
                                               xorCrc, &error));
        QCOMPARE(error, 10);
        put32(b, 16, xorCrc(reinterpret_cast<const uint8_t *>(b.constData()) + 24, 224, 0));
        QVERIFY(!create_fmw_header_from_buffer(reinterpret_cast<const uint8_t *>(b.constData()), uint32_t(b.size()), 1, 1,
                                               xorCrc, &error));
        QCOMPARE(error, 13);   // now the marks' CRC is the first to differ
    }

    void helpers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<uint>("count");
        QTest::addColumn<uint>("value");
        QTest::newRow("0x1A, 10") << QByteArray("0x1A") << 10u << 26u;
        QTest::newRow("0x1A, 3") << QByteArray("0x1A") << 3u << 1u;
        QTest::newRow("0X1a, 4") << QByteArray("0X1a") << 4u << 26u;
        QTest::newRow("ff without prefix") << QByteArray("ff") << 8u << 255u;
        QTest::newRow("stops at other") << QByteArray("0x12-34") << 10u << 0x12u;
        // two characters are no prefix: the x reads as a letter
        QTest::newRow("0x alone") << QByteArray("0x") << 10u << 33u;
    }

    void helpers()
    {
        QFETCH(QByteArray, text);
        QFETCH(uint, count);
        QFETCH(uint, value);
        QCOMPARE(fmw_parse_hex(text.constData(), count), value);
        QCOMPARE(fmw_parse_hex(nullptr, 10), 0u);
        QCOMPARE(fmw_pad8(13) + fmw_pad8(16) + fmw_pad16(1), 3u + 0u + 15u);
        char small[63], big[64];
        QCOMPARE(fmw_time_string(small, sizeof small, nullptr), -1);
        QCOMPARE(fmw_time_string(big, sizeof big, nullptr), 0);
        QCOMPARE(strlen(big), size_t(14));
        QCOMPARE(QByteArray(get_fmw_version()), QByteArray("V1.0.11"));
        fmw_packet *packet = alloc_fmw_packet();
        QVERIFY(packet && packet->header && !packet->header->va_mark && !packet->words[7]);
        free(packet->header);
        free(packet);
    }
};

VANTORA_TEST_MAIN_CORE(TestFmwHeader)
#include "tst_fmw_header.moc"
