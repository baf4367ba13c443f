// Decoded frames turned into frame records in each output format, the records' buffers,
// and talkback audio cut into chunks and encoded (G.711 and AAC), tails included.

#include "device.h"
#include "memory_manager.h"
#include "test_support.h"

#include <QSignalSpy>

#include <cmath>
#include <vector>

namespace {

// A device that keeps what it would send to the SDK.
class RecordingDevice : public Device
{
public:
    struct Sent {
        int length;
        uint32_t seq;
        uint16_t shortSeq;
        QByteArray data;
    };
    QList<Sent> sent;

    void beginTalk(int type, int aacHandle = 0)
    {
        m_audioType = type;
        m_aacHandle = aacHandle;
    }
    int login(QString, QString) override { return 0; }
    int logout() override { return 0; }
    int startRealPlay(int, int) override { return 0; }
    int stopRealPlay() override { return 0; }
    int transferFile(int, QString, int) override { return 0; }
    int getConfig(int, int) override { return 0; }
    int setConfig(int, QString, int) override { return 0; }
    int sendCommand(int, QString, int) override { return 0; }
    int sendParamCommand(int, int, QString, int) override { return 0; }
    int sendTextCommand(int, QString) override { return 0; }
    int sendPtzCommand(QString, int) override { return 0; }
    int startTalk() override { return 0; }
    int startTalkWithFile(QString) override { return 0; }
    int stopTalk() override { return 0; }
    int sendAudioFrame(const TTalkAudioFrame *f) override
    {
        sent << Sent{f->iLength, f->uSeq, f->usSeq, QByteArray(f->pData, f->iLength)};
        return 0;
    }
};

// A synthetic picture: planes filled with their own values, line sizes as given.
struct Picture {
    std::vector<uint8_t> y, u, v;
    FRAME_INFO info{};

    Picture(int width, int height, int lineY, int lineC, bool nv12 = false, uint8_t yv = 81,
            uint8_t uv = 90, uint8_t vv = 240)
    {
        info.nWidth = width;
        info.nHeight = height;
        info.nStamp = 1234;
        info.nFrameRate = 25;
        info.nType = MVR_FRAME_VIDEO;
        y.assign(size_t(lineY) * height, yv);
        // mark the padding so a copy of it shows
        for (int r = 0; r < height; ++r)
            for (int c = width; c < lineY; ++c)
                y[size_t(r) * lineY + c] = 0xEE;
        info.nLinesize[0] = lineY;
        info.pData[0] = y.data();
        if (nv12) {
            u.resize(size_t(lineY) * (height / 2));
            for (size_t i = 0; i < u.size(); ++i)
                u[i] = (i % 2) ? vv : uv;
            info.nLinesize[1] = lineY;
            info.pData[1] = u.data();
        } else {
            u.assign(size_t(lineC) * (height / 2), uv);
            v.assign(size_t(lineC) * (height / 2), vv);
            info.nLinesize[1] = lineC;
            info.nLinesize[2] = lineC;
            info.pData[1] = u.data();
            info.pData[2] = v.data();
        }
    }
};

QByteArray silence(int bytes)
{
    return QByteArray(bytes, '\0');
}

QByteArray tone(int samples)
{
    QByteArray out(samples * 2, '\0');
    auto *s = reinterpret_cast<int16_t *>(out.data());
    for (int i = 0; i < samples; ++i)
        s[i] = int16_t(8000 * std::sin(i * 2 * M_PI * 440 / 8000));
    return out;
}

} // namespace

class TestDeviceFrames : public QObject
{
    Q_OBJECT

private slots:
    void planesAreCopiedWhole()
    {
        // line sizes above the width: each plane is copied with all its rows and padding
        Picture p(64, 32, 80, 48);
        TDecodeFrameInfo f;
        Device::fillDecodeFrameInfo(&f, p.info, V_DATA_PLANES);
        QCOMPARE(f.planar, 1);
        QCOMPARE(f.dataLength, 80 * 32 + 2 * 48 * 16);
        QVERIFY(f.data[0] && f.data[1] && f.data[2] && !f.data[3]);
        QCOMPARE(QByteArray(f.data[0], 80 * 32),
                 QByteArray(reinterpret_cast<const char *>(p.y.data()), 80 * 32));
        QCOMPARE(QByteArray(f.data[2], 48 * 16),
                 QByteArray(reinterpret_cast<const char *>(p.v.data()), 48 * 16));
        QCOMPARE(f.timeStamp, 1234);
        QCOMPARE(f.frameRate, 25);
        QCOMPARE(f.frameType, int(MVR_FRAME_VIDEO));
    }

    void packedYuvInYvuOrder_data()
    {
        QTest::addColumn<int>("lineY");
        QTest::addColumn<int>("lineC");
        QTest::newRow("line size equals width") << 64 << 32;
        QTest::newRow("rows cut to the width") << 80 << 48;
    }

    void packedYuvInYvuOrder()
    {
        QFETCH(int, lineY);
        QFETCH(int, lineC);
        Picture p(64, 32, lineY, lineC);
        TDecodeFrameInfo f;
        Device::fillDecodeFrameInfo(&f, p.info, V_DATA_YUV);
        QVERIFY(f.data[0] && !f.data[1]);
        const int ySize = 64 * 32, cSize = 32 * 16;
        QCOMPARE(f.dataLength, ySize + 2 * cSize);
        const QByteArray out(f.data[0], f.dataLength);
        QCOMPARE(out.left(ySize), QByteArray(ySize, char(81)));           // no padding bytes
        QCOMPARE(out.mid(ySize, cSize), QByteArray(cSize, char(240)));    // V first
        QCOMPARE(out.mid(ySize + cSize, cSize), QByteArray(cSize, char(90)));
    }

    void nv12AndRgb()
    {
        Picture nv(64, 32, 64, 0, true);
        TDecodeFrameInfo packed;
        Device::fillDecodeFrameInfo(&packed, nv.info, V_DATA_YUV);
        QCOMPARE(packed.planar, 0);
        QCOMPARE(packed.dataLength, 64 * 32 + 64 * 16);

        // BT.601 limited range: Y 81, U 90, V 240 is pure red
        for (bool nv12 : {false, true}) {
            Picture p(64, 32, nv12 ? 64 : 80, 48, nv12);
            TDecodeFrameInfo rgb;
            Device::fillDecodeFrameInfo(&rgb, p.info, V_DATA_RGB24);
            QCOMPARE(rgb.dataLength, 64 * 32 * 3);
            QVERIFY(rgb.data[0] && !rgb.data[1]);
            const auto *px = reinterpret_cast<const uint8_t *>(rgb.data[0]) + (10 * 64 + 10) * 3;
            QVERIFY2(px[0] > 230 && px[1] < 30 && px[2] < 30,
                     qPrintable(QString("%1 %2 %3").arg(px[0]).arg(px[1]).arg(px[2])));
        }

        // a width above the line size copies nothing: the buffer stays zero
        Picture narrow(64, 32, 64, 32);
        narrow.info.nWidth = 100;
        TDecodeFrameInfo zero;
        Device::fillDecodeFrameInfo(&zero, narrow.info, V_DATA_YUV);
        QVERIFY(zero.data[0]);
        QCOMPARE(zero.dataLength, 0);
        QCOMPARE(QByteArray(zero.data[0], 10), QByteArray(10, '\0'));
    }

    void audioAndBufferOwnership()
    {
        const qint64 before = MemoryManager::outstandingBlocks();
        {
            QByteArray pcm = tone(160);
            FRAME_INFO a{};
            a.nType = MVR_FRAME_AUDIO;
            a.nAudioSize = pcm.size();
            a.pData[0] = reinterpret_cast<uint8_t *>(pcm.data());
            TDecodeFrameInfo audio;
            Device::fillDecodeFrameInfo(&audio, a, V_DATA_YUV);
            QCOMPARE(audio.dataLength, pcm.size());
            QCOMPARE(QByteArray(audio.data[0], audio.dataLength), pcm);
            QCOMPARE(MemoryManager::outstandingBlocks(), before + 1);

            // a copy owns copies of the buffers
            TDecodeFrameInfo copy(audio);
            QVERIFY(copy.data[0] != audio.data[0]);
            QCOMPARE(QByteArray(copy.data[0], copy.dataLength), pcm);
            QCOMPARE(MemoryManager::outstandingBlocks(), before + 2);

            Picture p(64, 32, 64, 32);
            TDecodeFrameInfo planes;
            Device::fillDecodeFrameInfo(&planes, p.info, V_DATA_PLANES);
            QCOMPARE(MemoryManager::outstandingBlocks(), before + 5);
            TDecodeFrameInfo empty;
        }
        QCOMPARE(MemoryManager::outstandingBlocks(), before);
    }

    void g711TalkChunks()
    {
        RecordingDevice d;
        d.beginTalk(DVK_TALK_G711);
        d.slotReadAudioInputData(tone(1500));   // 3000 bytes: one chunk, 952 wait
        QCOMPARE(d.sent.size(), 1);
        QCOMPARE(d.sent[0].length, 1024);
        QCOMPARE(d.pendingTalkBytes(), 952);
        d.slotReadAudioInputData(silence(1096));   // exactly the second chunk
        QCOMPARE(d.sent.size(), 2);
        QCOMPARE(d.pendingTalkBytes(), 0);
        QCOMPARE(d.sent[1].seq, d.sent[0].seq + 1);
        QCOMPARE(d.sent[1].shortSeq, uint16_t(d.sent[1].seq));

        // a flush sends the tail, padded with silence: 100 bytes of PCM, 1024 encoded
        d.slotReadAudioInputData(silence(100));
        QCOMPARE(d.sent.size(), 2);
        d.dealReadAudioInputData(true);
        QCOMPARE(d.sent.size(), 3);
        QCOMPARE(d.sent[2].length, 1024);
        // mu-law silence is 0xFF throughout, padding included
        QCOMPARE(d.sent[2].data, QByteArray(1024, char(0xFF)));
    }

    void aacTalkChunks()
    {
        RecordingDevice d;
        const int handle = 0x5A5A0001;
        QCOMPARE(MVR_InitAACEncode(8000, 16, 1, handle), 0);
        d.beginTalk(DVK_TALK_AAC, handle);
        d.slotReadAudioInputData(tone(2048 * 3));   // three 4096-byte chunks
        QCOMPARE(d.pendingTalkBytes(), 0);
        QVERIFY(d.sent.size() >= 2);
        for (const auto &s : d.sent) {
            QVERIFY(s.length > 7);
            QCOMPARE(uint8_t(s.data[0]), uint8_t(0xFF));   // ADTS sync word
            QCOMPARE(uint8_t(s.data[1]) & 0xF0, 0xF0);
        }
        const int whole = d.sent.size();
        d.slotReadAudioInputData(tone(100));
        d.dealReadAudioInputData(true);   // a padded tail, never an over-read
        QCOMPARE(d.pendingTalkBytes(), 0);
        QVERIFY(d.sent.size() >= whole);
        MVR_CloseAACEncode(handle);

        // an encoder that refuses (closed handle) sends nothing
        d.sent.clear();
        d.slotReadAudioInputData(tone(2048 * 2));
        QCOMPARE(d.sent.size(), 0);
        QCOMPARE(d.pendingTalkBytes(), 0);
    }

    void noTalkNoEncoding()
    {
        RecordingDevice d;
        d.slotReadAudioInputData(tone(4096));
        QCOMPARE(d.sent.size(), 0);
        QCOMPARE(d.pendingTalkBytes(), 0);
    }

    void voiceAndLinkState()
    {
        RecordingDevice d;
        int rate = 0, bits = 0, channels = 0;
        QCOMPARE(d.getVoiceParam(rate, bits, channels), -1);
        QVERIFY(!d.isOnline());
        QCOMPARE(d.openVoice(), 0);
        QCOMPARE(d.closeVoice(), 0);
        QCOMPARE(d.enterProductionTestMode(), 0);
    }
};

VANTORA_TEST_MAIN_CORE(TestDeviceFrames)
#include "tst_device_frames.moc"
