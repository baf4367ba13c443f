// Talkback encoders, audio decoding through a port, and MP3 file conversion.

#include "media_fixtures.h"
#include "movira.h"
#include "port_probe.h"
#include "test_support.h"

#include <QFile>
#include <QtTest>

using namespace vantora::test;

namespace {

// Decodes audio packets through a port and returns the PCM it delivers.
std::vector<int16_t> decodeThroughPort(const char *codec, int rate, int channels,
                                       const std::vector<std::vector<uint8_t>> &packets,
                                       size_t expectSamples)
{
    PortProbe probe;
    const int port = MVR_GetPort();
    PortGuard guard{port};
    const VideoMediaHeader v = videoHeader("H264", 320, 240, 25);
    const AudioMediaHeader a = audioHeader(codec, rate, channels);
    if (MVR_OpenStream(port, &v, sizeof v, MVR_STREAM_VIDEO, 40) != 0
        || MVR_OpenStream(port, &a, sizeof a, MVR_STREAM_AUDIO, 40) != 0)
        return {};
    MVR_SetDecCallBack(port, &PortProbe::onFrame, &probe);
    MVR_Play(port, nullptr);
    int64_t stamp = 0;
    for (const auto &p : packets)
        feedAudio(port, p, stamp += 20);
    QElapsedTimer t;
    t.start();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            if (probe.pcm.size() >= expectSamples)
                break;
        }
        if (t.elapsed() > 30000)
            break;
        QThread::msleep(5);
    }
    settle([&] { return probe.audio.load(); }, 200);
    MVR_SetDecCallBack(port, nullptr, nullptr);
    MVR_Stop(port);
    MVR_FreePort(port);
    return probe.pcm;
}

std::vector<std::vector<uint8_t>> chunks(const std::vector<uint8_t> &bytes, size_t size)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < bytes.size(); i += size)
        out.emplace_back(bytes.begin() + long(i), bytes.begin() + long(std::min(bytes.size(), i + size)));
    return out;
}

} // namespace

class TestMoviraAudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        media::quietCodecLog();
        MVR_Init();
    }
    void cleanupTestCase() { MVR_Cleanup(); }

    // Capture path: 4,096-byte chunks through MVR_AACEncode, decoded back by a port.
    void aacRoundTripKeepsTheTone_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("tone");
        QTest::newRow("8 kHz, 440 Hz") << 8000 << 440.0;
        QTest::newRow("16 kHz, 1 kHz") << 16000 << 1000.0;
    }
    void aacRoundTripKeepsTheTone()
    {
        QFETCH(int, rate);
        QFETCH(double, tone);
        const std::vector<int16_t> pcm = media::makeTone(rate, 1, tone, 3.0);
        const int handle = 7;
        QCOMPARE(MVR_InitAACEncode(rate, 16, 1, handle), 0);
        std::vector<std::vector<uint8_t>> packets;
        const auto *bytes = reinterpret_cast<const char *>(pcm.data());
        std::vector<char> out(10240);
        int positive = 0, calls = 0;
        for (size_t off = 0; off + MVR_AAC_INPUT_BYTES <= pcm.size() * 2; off += MVR_AAC_INPUT_BYTES) {
            const int n = MVR_AACEncode(out.data(), bytes + off, MVR_AAC_INPUT_BYTES, handle);
            QVERIFY(n >= 0 && n <= 10240);
            ++calls;
            if (n > 0) {
                ++positive;
                QCOMPARE(uint8_t(out[0]), uint8_t(0xFF));   // ADTS sync word
                packets.emplace_back(out.begin(), out.begin() + n);
            }
        }
        QCOMPARE(positive, calls);   // every chunk gives a packet
        QCOMPARE(MVR_CloseAACEncode(handle), 0);
        QCOMPARE(MVR_AACEncode(out.data(), bytes, MVR_AAC_INPUT_BYTES, handle), int(MVR_ERR_NOT_OPEN));

        const std::vector<int16_t> back = decodeThroughPort("AAC", rate, 1, packets, pcm.size() - 4096);
        QVERIFY(back.size() > size_t(rate));
        const size_t skip = size_t(rate) / 5;   // encoder start-up
        const double f = media::measureFrequency(back.data() + skip, back.size() - 2 * skip, rate);
        QVERIFY2(std::abs(f - tone) <= tone * 0.01, qPrintable(QString::number(f)));
    }

    void aacEncoderArguments()
    {
        QCOMPARE(MVR_CloseAACEncode(12345), 0);   // never opened
        QVERIFY(MVR_InitAACEncode(8000, 8, 1, 1) != 0);
        QVERIFY(MVR_InitAACEncode(12345, 16, 1, 1) != 0);
        QCOMPARE(MVR_InitAACEncode(8000, 16, 1, 1), 0);
        std::vector<char> in(40960), out(10240);
        // More input than one output buffer can take is refused, not overrun.
        QCOMPARE(MVR_AACEncode(out.data(), in.data(), int(in.size()), 1), int(MVR_ERR_BAD_PARAM));
        MVR_CloseAACEncode(1);
    }

    // Talk path: 2,048 bytes of PCM become 1,024 mu-law bytes, equal to FFmpeg's own
    // encoder, and a port decodes them back to the tone.
    void g711RoundTripKeepsTheTone()
    {
        const std::vector<int16_t> pcm = media::makeTone(8000, 1, 1000.0, 2.048);
        std::vector<uint8_t> encoded;
        const auto *bytes = reinterpret_cast<const char *>(pcm.data());
        std::vector<char> out(1024);
        for (size_t off = 0; off + MVR_G711_INPUT_BYTES <= pcm.size() * 2; off += MVR_G711_INPUT_BYTES) {
            QCOMPARE(MVR_G711Encode(out.data(), bytes + off, MVR_G711_INPUT_BYTES), 1024);
            encoded.insert(encoded.end(), out.begin(), out.end());
        }
        const std::vector<uint8_t> reference = media::makeG711u(pcm);
        QCOMPARE(encoded.size(), reference.size());
        size_t differ = 0;
        for (size_t i = 0; i < encoded.size(); ++i)
            differ += encoded[i] != reference[i];
        QCOMPARE(differ, size_t(0));

        const std::vector<int16_t> back = decodeThroughPort("G711U", 8000, 1, chunks(encoded, 320), pcm.size());
        QCOMPARE(back.size(), pcm.size());
        const double f = media::measureFrequency(back.data(), back.size(), 8000);
        QVERIFY2(std::abs(f - 1000.0) <= 10.0, qPrintable(QString::number(f)));
    }

    void mp3FileToPcmFile_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("44.1 kHz stereo") << 44100 << 2;
        QTest::newRow("8 kHz mono") << 8000 << 1;
    }
    void mp3FileToPcmFile()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        TempProgramDir dir;
        const QString mp3 = dir.filePath("talk.mp3"), pcm = dir.filePath("talk.pcm");
        std::string err;
        if (!media::writeMp3File(mp3.toStdString(), rate, channels, 500.0, 2.0, &err))
            QSKIP(err.c_str());
        QCOMPARE(MVR_MP3FileToPCMFile(mp3.toLocal8Bit().constData(), pcm.toLocal8Bit().constData(), 1, 16, 8000), 0);
        QFile f(pcm);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // 2 s at 8 kHz, 16-bit mono, give or take the MP3 frame padding.
        QVERIFY2(std::abs(data.size() - 32000) <= 3000, qPrintable(QString::number(data.size())));
        const auto *s = reinterpret_cast<const int16_t *>(data.constData());
        const double freq = media::measureFrequency(s + 1000, size_t(data.size() / 2) - 2000, 8000);
        QVERIFY2(std::abs(freq - 500.0) <= 5.0, qPrintable(QString::number(freq)));
    }

    void mp3ConversionErrors()
    {
        TempProgramDir dir;
        const QByteArray out = dir.filePath("out.pcm").toLocal8Bit();
        QVERIFY(MVR_MP3FileToPCMFile(dir.filePath("missing.mp3").toLocal8Bit().constData(), out.constData(), 1, 16, 8000) != 0);
        const QString junk = dir.writeFile("junk.mp3", QByteArray(5000, 'j'));
        QVERIFY(MVR_MP3FileToPCMFile(junk.toLocal8Bit().constData(), out.constData(), 1, 16, 8000) != 0);
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(out)));   // no half-written file left
    }
};

VANTORA_TEST_MAIN_CORE(TestMoviraAudio)
#include "tst_movira_audio.moc"
