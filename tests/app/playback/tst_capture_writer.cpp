// The snapshot writer of the playback windows: the format word decides the file type,
// an old file is replaced whole, and success means the whole file is there.

#include "test_support.h"

#include "capture_writer.h"
#include "frame_buffer.h"
#include "memory_manager.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <csignal>

namespace {

// A two-plane 4:2:0 picture of w x h with a horizontal ramp.
FrameBufferPtr makeFrame(int w, int h)
{
    auto f = std::make_shared<FrameBuffer>();
    const int size = w * h * 3 / 2;
    f->data = static_cast<uint8_t *>(MemoryManager::malloc(size));
    f->capacity = size;
    f->dataSize = size;
    f->format = 0;
    f->width = w;
    f->height = h;
    for (int i = 0; i < size; ++i)
        f->data[i] = i < w * h ? uint8_t(i % w) : 128;
    return f;
}

} // namespace

class TstCaptureWriter : public QObject
{
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("readAs");   // "" raw bytes, "-" nothing written
        QTest::newRow("jpg") << 0 << "pics" << QByteArray("jpeg");
        QTest::newRow("bmp") << 1 << "pics" << QByteArray("bmp");
        QTest::newRow("yuv") << 2 << "pics" << QByteArray();
        QTest::newRow("jpg in a yuv folder") << 0 << "yuv-pics" << QByteArray("jpeg");
        QTest::newRow("unknown") << 3 << "pics" << QByteArray("-");
        QTest::newRow("negative") << -1 << "pics" << QByteArray("-");
    }

    void formats()
    {
        QFETCH(int, format);
        QFETCH(QString, folder);
        QFETCH(QByteArray, readAs);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString path = dir.path() + '/' + folder + "/shot" + captureExtension(format);
        const FrameBufferPtr frame = makeFrame(64, 36);
        const bool ok = writeCaptureFile(path, format, frame.get());
        if (readAs == "-") {
            QVERIFY(!ok);
            QVERIFY(captureExtension(format).isEmpty());
            QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY(ok);
        if (readAs.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray(reinterpret_cast<const char *>(frame->data), frame->dataSize));
            return;
        }
        QImageReader reader(path);
        QCOMPARE(reader.format(), readAs);
        QCOMPARE(reader.read().size(), QSize(64, 36));
    }

    // A longer file already there is replaced, not written over at its start.
    void oldFileReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.yuv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.close();
        const FrameBufferPtr frame = makeFrame(32, 18);
        QVERIFY(writeCaptureFile(path, CaptureYuv, frame.get()));
        QCOMPARE(QFileInfo(path).size(), qint64(frame->dataSize));
    }

    // Missing folder, empty frame, and a file the disk cannot take whole.
    void failures()
    {
        QTemporaryDir dir;
        const FrameBufferPtr frame = makeFrame(640, 360);
        QVERIFY(!writeCaptureFile(dir.filePath("none/shot.jpg"), CaptureJpg, frame.get()));
        FrameBuffer empty;
        QVERIFY(!writeCaptureFile(dir.filePath("e.yuv"), CaptureYuv, &empty));
        QVERIFY(!writeCaptureFile(dir.filePath("e.jpg"), CaptureJpg, &empty));
        QVERIFY(!QFile::exists(dir.filePath("e.jpg")));
        // a file-size limit below the frame stands in for a full disk
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool raw = writeCaptureFile(dir.filePath("big.yuv"), CaptureYuv, frame.get());
        const bool bmp = writeCaptureFile(dir.filePath("big.bmp"), CaptureBmp, frame.get());
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!raw);
        QVERIFY(!bmp);
        QVERIFY(!QFile::exists(dir.filePath("big.yuv")));
        QVERIFY(!QFile::exists(dir.filePath("big.bmp")));
    }
};

VANTORA_TEST_MAIN_CORE(TstCaptureWriter)
#include "tst_capture_writer.moc"
