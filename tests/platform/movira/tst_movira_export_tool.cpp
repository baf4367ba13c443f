// The export tool's playback: frames of a recording card (written by devsim_card, read
// through the card reader) fed to a play port in the tool's order and with its parameter
// blocks; pictures, audio, RGB conversion and the port-0 calls as the tool relies on them.

#include "card_fixture.h"
#include "media_fixtures.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "torvane.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstring>

using namespace cardtest;

namespace {

constexpr int kWidth = 320, kHeight = 180, kFps = 10;

// What the port gave back, and what went in.
struct Playback {
    std::mutex mutex;
    int port = 0;
    std::atomic<int> videoIn{0}, pictures{0};
    std::vector<int> inStamps, outStamps;
    std::vector<int> timeCodes;          // seconds read from each picture
    int width = 0, height = 0;
    std::vector<uint8_t> yuv;            // first picture, packed Y, U, V
    int lines[3] = {};
    qint64 ulawBytes = 0;
    std::vector<int16_t> pcm;
    std::atomic<int> sleepFirstMs{0};
    std::atomic<bool> inside{false};
};
Playback *g_play = nullptr;

int onDecoded(int, FRAME_INFO *f, void *)
{
    Playback &p = *g_play;
    p.inside = true;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (f->nType == MVR_FRAME_AUDIO) {
            const auto *s = reinterpret_cast<const int16_t *>(f->pData[0]);
            p.pcm.insert(p.pcm.end(), s, s + f->nAudioSize / 2);
        } else {
            p.width = f->nWidth;
            p.height = f->nHeight;
            p.outStamps.push_back(f->nStamp);
            quint32 seconds = 0;
            p.timeCodes.push_back(PatternEncoder::readTimeCode(f->pData[0], f->nLinesize[0], f->nWidth,
                                                               f->nHeight, &seconds)
                                      ? int(seconds)
                                      : -1);
            if (p.yuv.empty()) {
                for (int i = 0; i < 3; ++i) {
                    const int rows = i == 0 ? f->nHeight : f->nHeight / 2;
                    p.lines[i] = f->nLinesize[i];
                    p.yuv.insert(p.yuv.end(), f->pData[i], f->pData[i] + size_t(f->nLinesize[i]) * rows);
                }
            }
        }
    }
    if (f->nType != MVR_FRAME_AUDIO) {
        ++p.pictures;
        const int sleep = p.sleepFirstMs.exchange(0);
        if (sleep)
            QThread::msleep(ulong(sleep));
    }
    p.inside = false;
    return 0;
}

// The export tool's frame callback: frames of its lens to the port, paced so that the
// real-time port never has to skip a picture.
int onCardFrame(hDataPopper h, const QL_FrameInfo *f, int status)
{
    callback(h, f, status);   // the collector keeps the end status
    if (status != QL_FRAME_OK || !f || f->iFrameChnid != 0)
        return 0;
    Playback &p = *g_play;
    const char *data = reinterpret_cast<const char *>(f->pFrameData);
    if (f->iFrameType == QL_FRAME_G711U) {
        while (MVR_InputAudioData(p.port, data, int(f->iFrameLen), f->iShowTime) == MVR_ERR_QUEUE_FULL)
            QThread::msleep(2);
        p.ulawBytes += f->iFrameLen;
        return 0;
    }
    const bool key = (f->iFrameType == 1 && f->iFrameSubType == 1)
                     || (f->iFrameType == 2 && (f->iFrameSubType == 1 || f->iFrameSubType == 2));
    while (MVR_InputVideoData(p.port, data, int(f->iFrameLen), key ? 1 : 0, f->iShowTime) == MVR_ERR_QUEUE_FULL)
        QThread::msleep(2);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.inStamps.push_back(f->iShowTime);
    }
    ++p.videoIn;
    QElapsedTimer t;
    t.start();
    while (p.pictures < p.videoIn - 1 && t.elapsed() < 500)
        QThread::msleep(1);
    return 0;
}

std::array<int, 3> bt601(int y, int u, int v)
{
    const double c = 1.164 * (y - 16);
    auto clip = [](double x) { return int(std::lround(std::min(255.0, std::max(0.0, x)))); };
    return {clip(c + 1.596 * (v - 128)), clip(c - 0.813 * (v - 128) - 0.391 * (u - 128)),
            clip(c + 2.018 * (u - 128))};
}

} // namespace

class TestMoviraExportTool : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_card;
    std::vector<Listed> m_list;

private slots:
    void initTestCase()
    {
        vantora::test::media::quietCodecLog();
        m_card = m_dir.filePath("card");
        QString error;
        QVERIFY2(makeCard(m_card, {"2026-10-05T10:00:00,4,0x2,0x8", "2026-10-05T11:00:00,3,0x2,0x8,H265"},
                          {"--size", QString("%1x%2").arg(kWidth).arg(kHeight), "--fps", QString::number(kFps)},
                          false, &error),
                 qPrintable(error));
        m_list = readList(m_card + ".frames.tsv");
        QCOMPARE(openStorage(m_card), 1);
        QCOMPARE(MVR_Init(), 0);
    }

    void cleanupTestCase()
    {
        MVR_Cleanup();
        QL_CloseStorage();
    }

    void playsCardFrames_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("seconds");
        QTest::newRow("H.264") << "H264" << "2026-10-05T10:00:00" << 4;
        QTest::newRow("H.265") << "H265" << "2026-10-05T11:00:00" << 3;
    }

    void playsCardFrames()
    {
        QFETCH(QString, codec);
        QFETCH(QString, start);
        QFETCH(int, seconds);
        Playback p;
        g_play = &p;
        // the tool's order: get, open video, open audio, callback, play mode, play
        p.port = MVR_GetPort();
        QVERIFY(p.port > 0);
        TV_VideoParams video{};
        std::strncpy(video.szCodec, qPrintable(codec), sizeof video.szCodec - 1);
        video.iWidth = kWidth;
        video.iHeight = kHeight;
        video.iFrameRate = kFps;
        TV_AudioParams audio{};
        std::strncpy(audio.szCodec, "G711U", sizeof audio.szCodec - 1);
        audio.iSampleRate = 8000;
        audio.iBitsPerSample = 16;
        audio.iChannels = 1;
        QCOMPARE(MVR_OpenStream(p.port, &video, int(sizeof video), 0, 40), 0);
        QCOMPARE(MVR_OpenStream(p.port, &audio, int(sizeof audio), 1, 40), 0);
        QCOMPARE(MVR_SetDecCallBack(p.port, onDecoded, nullptr), 0);
        QCOMPARE(MVR_SetStreamPlayMode(p.port, STREAM_PLAY_MODE_REAL_TIME), 0);
        QCOMPARE(MVR_Play(p.port, nullptr), 0);

        const qint64 from = localTime(qPrintable(start)), to = from + seconds - 1;
        Collector c;
        hDataPopper h = QL_CreateDataPopper(from, to, -1, onCardFrame);
        QVERIFY(h);
        {
            std::lock_guard<std::mutex> lock(g_mapMutex);
            g_map.emplace_back(h, &c);
        }
        QL_SeekDataPopper(h, from);
        QVERIFY(c.waitStatus(1, 30000));
        QCOMPARE(c.statuses, std::vector<int>{QL_FRAME_END});
        int listedVideo = 0, listedUlaw = 0;
        for (const Listed &l : m_list)
            if (l.lens == 0 && l.second >= from && l.second <= to)
                (l.type == 3 ? listedUlaw : listedVideo) += l.type == 3 ? int(l.size) : 1;
        QCOMPARE(p.videoIn.load(), listedVideo);
        // the tool clears the callback right after the range's end: every picture is out by then
        QVERIFY2(vantora::test::waitFor([&] { return p.pictures >= listedVideo; }, 3000),
                 qPrintable(QString("%1 of %2 pictures").arg(p.pictures.load()).arg(listedVideo)));
        // audio comes out of the same queue behind the last picture's input
        auto samples = [&] {
            std::lock_guard<std::mutex> lock(p.mutex);
            return qint64(p.pcm.size());
        };
        vantora::test::waitFor([&] { return samples() >= p.ulawBytes; }, 3000);

        // the tool's shutdown of a port: clear callback, stop, free
        QCOMPARE(MVR_SetDecCallBack(p.port, nullptr, nullptr), 0);
        QVERIFY(!p.inside);
        QCOMPARE(MVR_Stop(p.port), 0);
        QCOMPARE(MVR_FreePort(p.port), 0);
        QL_DestroyDataPopper(h);
        {
            std::lock_guard<std::mutex> lock(g_mapMutex);
            g_map.clear();
        }

        std::lock_guard<std::mutex> lock(p.mutex);
        QCOMPARE(p.width, kWidth);
        QCOMPARE(p.height, kHeight);
        QCOMPARE(int(p.outStamps.size()), listedVideo);
        // iShowTime comes back unchanged, and each picture shows the second it was stamped with
        QCOMPARE(p.outStamps, p.inStamps);
        QCOMPARE(p.timeCodes, p.outStamps);
        // audio: 16-bit PCM, one sample per mu-law byte, the 400 Hz tone at 8,000 Hz
        QCOMPARE(qint64(listedUlaw), p.ulawBytes);
        QVERIFY2(qint64(p.pcm.size()) == p.ulawBytes,
                 qPrintable(QString("%1 samples for %2 bytes").arg(p.pcm.size()).arg(p.ulawBytes)));
        const double f = vantora::test::media::measureFrequency(p.pcm.data() + 400, p.pcm.size() - 800, 8000);
        QVERIFY2(std::abs(f - 400) < 8, qPrintable(QString::number(f)));

        // RGB24 from the planar picture (packed Y, V, U) and from NV12 gives the pattern's
        // time-code colours: white and black blocks over the chroma of the top-left quarter
        const int w = p.width, h2 = p.height;
        const size_t ySize = size_t(p.lines[0]) * h2, cSize = size_t(p.lines[1]) * (h2 / 2);
        std::vector<char> planar(p.yuv.begin(), p.yuv.begin() + long(ySize));
        planar.insert(planar.end(), p.yuv.begin() + long(ySize + cSize), p.yuv.end());   // V
        planar.insert(planar.end(), p.yuv.begin() + long(ySize), p.yuv.begin() + long(ySize + cSize));   // U
        std::vector<char> nv12(p.yuv.begin(), p.yuv.begin() + long(ySize));
        for (int y = 0; y < h2 / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                nv12.push_back(char(p.yuv[ySize + size_t(y) * p.lines[1] + x]));
                nv12.push_back(char(p.yuv[ySize + cSize + size_t(y) * p.lines[2] + x]));
            }
        std::vector<uint8_t> rgb(size_t(w) * h2 * 3), rgbNv12(rgb.size());
        const int lines[4] = {p.lines[0], p.lines[1], p.lines[2], 0};
        QVERIFY(p.lines[0] == w);
        QCOMPARE(MVR_YUVToRGB24(w, h2, lines, planar.data(), reinterpret_cast<char *>(rgb.data()), 24), 0);
        QCOMPARE(MVR_NV12ToRGB24(w, h2, nv12.data(), reinterpret_cast<char *>(rgbNv12.data())), 0);
        const int b = PatternEncoder::blockSize(w);
        const quint32 code = quint32(p.timeCodes.front());
        const auto white = bt601(235, 90, 110), black = bt601(16, 90, 110);
        int whites = 0, blacks = 0;
        for (int bit = 0; bit < 32 && b + bit * b + b < w / 4; ++bit) {
            const int x = b + bit * b + b / 2, y = b + b / 2;
            const bool on = (code >> (31 - bit)) & 1;
            (on ? whites : blacks)++;
            for (const auto *img : {&rgb, &rgbNv12}) {
                const uint8_t *px = img->data() + (size_t(y) * w + x) * 3;
                for (int ch = 0; ch < 3; ++ch)
                    QVERIFY2(std::abs(int(px[ch]) - (on ? white : black)[ch]) <= 20,
                             qPrintable(QString("bit %1 channel %2: %3").arg(bit).arg(ch).arg(px[ch])));
            }
        }
        QVERIFY(whites > 0 && blacks > 0);
    }

    // Clearing the callback while a call sleeps in it waits for that call; none follows.
    void clearingCallbackWaits()
    {
        Playback p;
        g_play = &p;
        p.port = MVR_GetPort();
        TV_VideoParams video{};
        std::strncpy(video.szCodec, "H264", sizeof video.szCodec - 1);
        video.iWidth = kWidth;
        video.iHeight = kHeight;
        video.iFrameRate = kFps;
        QCOMPARE(MVR_OpenStream(p.port, &video, int(sizeof video), 0, 40), 0);
        QCOMPARE(MVR_SetDecCallBack(p.port, onDecoded, nullptr), 0);
        QCOMPARE(MVR_SetStreamPlayMode(p.port, STREAM_PLAY_MODE_REAL_TIME), 0);
        QCOMPARE(MVR_Play(p.port, nullptr), 0);
        p.sleepFirstMs = 300;
        const qint64 from = localTime("2026-10-05T10:00:00");
        hDataPopper h = QL_CreateDataPopper(from, from + 1, 0, onCardFrame);
        QVERIFY(h);
        QL_SeekDataPopper(h, from);
        QVERIFY(vantora::test::waitFor([&] { return p.inside.load(); }, 5000));
        QElapsedTimer t;
        t.start();
        QCOMPARE(MVR_SetDecCallBack(p.port, nullptr, nullptr), 0);
        QVERIFY(!p.inside);
        QVERIFY(t.elapsed() >= 100);
        const int pictures = p.pictures;
        QTest::qWait(300);
        QCOMPARE(p.pictures.load(), pictures);
        QL_DestroyDataPopper(h);
        QCOMPARE(MVR_Stop(p.port), 0);
        QCOMPARE(MVR_FreePort(p.port), 0);
    }

    // Stop, free and the callback calls on port 0 (the tool's "no port yet") return at once.
    void portZeroCallsReturnAtOnce()
    {
        QElapsedTimer t;
        t.start();
        QCOMPARE(MVR_SetDecCallBack(0, onDecoded, nullptr), 0);
        QCOMPARE(MVR_SetDecCallBack(0, nullptr, nullptr), 0);
        QCOMPARE(MVR_Stop(0), 0);
        QCOMPARE(MVR_FreePort(0), 0);
        QVERIFY(t.elapsed() < 50);
    }
};

VANTORA_TEST_MAIN_CORE(TestMoviraExportTool)
#include "tst_movira_export_tool.moc"
