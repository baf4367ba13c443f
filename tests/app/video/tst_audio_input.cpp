// Talkback capture: real capture from the test's null sound device sent to a devsim
// camera, the chunk arithmetic of the capture reads, the encoder results that drop a
// chunk, AAC packets decoded back to the tone they carry, and the order of the talk
// devices.

#include "audio_input.h"
#include "null_sound_home.h"

#include "../../platform/devkora/devkora_recorder.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"
#include "virtual_device.h"

#include <QAudioInput>
#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <numeric>
#include <memory>

using vantora::test::waitFor;

namespace {

struct SentPacket {
    bool cloud;
    QByteArray target;           // device id or login handle
    const TalkAudioFrame *frame;
    int length;
    uint32_t seq;
    uint16_t seq16;
    QByteArray data;
};

struct TalkLog {
    QList<SentPacket> sent;
    QList<int> g711Results;      // forced results of the next encodes (empty: the real one)
    QList<int> aacResults;
    int closes = 0;
    int lastClosedHandle = -2;
    bool forward = true;
};

TalkLog &talkLog()
{
    static TalkLog log;
    return log;
}

void installRecordingTalkCalls()
{
    TalkCalls &c = talkCalls();
    c = defaultTalkCalls();
    c.g711Encode = [](char *out, const char *in, int length) {
        const int real = defaultTalkCalls().g711Encode(out, in, length);
        return talkLog().g711Results.isEmpty() ? real : talkLog().g711Results.takeFirst();
    };
    c.aacEncode = [](char *out, const char *in, int length, int handle) {
        const int real = defaultTalkCalls().aacEncode(out, in, length, handle);
        return talkLog().aacResults.isEmpty() ? real : talkLog().aacResults.takeFirst();
    };
    c.closeAACEncode = [](int handle) {
        ++talkLog().closes;
        talkLog().lastClosedHandle = handle;
        return defaultTalkCalls().closeAACEncode(handle);
    };
    c.locInputTalkData = [](int64_t h, const TalkAudioFrame *f) {
        talkLog().sent << SentPacket{false, QByteArray::number(qlonglong(h)), f, f->iLength, f->uSeq, f->usSeq,
                                     QByteArray(f->pData, f->iLength)};
        return talkLog().forward ? defaultTalkCalls().locInputTalkData(h, f) : 0;
    };
    c.inputTalkData = [](const char *id, const TalkAudioFrame *f) {
        talkLog().sent << SentPacket{true, QByteArray(id), f, f->iLength, f->uSeq, f->usSeq,
                                     QByteArray(f->pData, f->iLength)};
        return talkLog().forward ? defaultTalkCalls().inputTalkData(id, f) : 0;
    };
}

QByteArray ramp(int bytes)
{
    QByteArray pcm(bytes, '\0');
    auto *s = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < bytes / 2; ++i)
        s[i] = int16_t((i * 97) % 30000 - 15000);
    return pcm;
}

QByteArray ulawOf(const QByteArray &pcm)
{
    QByteArray out;
    const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
    for (int i = 0; i < pcm.size() / 2; ++i)
        out.append(char(PatternEncoder::linearToUlaw(s[i])));
    return out;
}

// A capture source the test fills; it reports `extra` more bytes ready than it holds.
struct FakeCapture {
    QBuffer buffer;
    QByteArray bytes;
    qint64 extra = 0;
    FakeCapture()
    {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
    }
    void attach(AudioInput &input)
    {
        input.setCaptureSource(&buffer, [this] { return buffer.bytesAvailable() + extra; });
    }
    void append(const QByteArray &b) { bytes.append(b); }
};


struct DecodedAudio {
    QMutex mutex;
    QByteArray pcm;
};

int collectAudio(int, FRAME_INFO *f, void *user)
{
    if (f->nType != MVR_FRAME_AUDIO)
        return 0;
    auto *d = static_cast<DecodedAudio *>(user);
    QMutexLocker l(&d->mutex);
    d->pcm.append(reinterpret_cast<const char *>(f->pData[0]), f->nAudioSize);
    return 0;
}

} // namespace

class TestAudioInput : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int64_t m_login = 0;

    void beginTalk()
    {
        rec.clear();
        QCOMPARE(DVK_Loc_StartSpeak(m_login, 0), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(m_login, DVK_EVENT_TALK_OPENED); }));
    }
    void endTalk()
    {
        QCOMPARE(DVK_Loc_StopSpeak(m_login, 0), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(m_login, DVK_EVENT_TALK_CLOSED); }));
    }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Talk cam";
        d.password = "pw-talk";
        d.serial = "SIMT2001";
        d.model = "IPC-S2";
        d.main = {320, 180, 25, 300000};
        d.sub = {192, 108, 15, 100000};
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_login = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw-talk", nullptr, "", -1);
        QVERIFY(m_login > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(m_login, DVK_EVENT_LOGGED_IN); }, 8000));
        installRecordingTalkCalls();
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();   // the log's sender thread, before the pool waits on it
    }

    void init()
    {
        talkLog() = TalkLog();
    }

    // Real capture at 8,000 Hz mono: every packet devsim counts is one 1,024-byte G.711
    // packet, and the sequence runs on from one talkback
    // to the next.
    void g711ToDevsim()
    {
        if (QAudioDeviceInfo::defaultInputDevice().isNull())
            QSKIP("the null sound device of the test cannot be opened: no capture device");
        DKV_DEV_INFO dev;
        dev.eDevKind = DEV_KIND_LAN_IPC;
        dev.lLoginHandle = m_login;
        VirtualDevice *cam = m_sim.device(0);
        QList<uint32_t> seqs;
        for (int round = 0; round < 2; ++round) {
            beginTalk();
            const int framesBefore = cam->talkFrames();
            const qint64 bytesBefore = cam->talkBytes();
            talkLog().sent.clear();
            AudioInput input;
            input.initializeAudio(&dev, 1, DVK_TALK_G711, 8000, 16, 1, -1);
            QVERIFY(input.audioInput());
            if (input.audioInput()->error() == QAudio::OpenError)
                QSKIP("the null sound device of the test cannot be opened");
            QVERIFY(waitFor([&] { return talkLog().sent.size() >= 4; }));
            input.stopAudio();
            QVERIFY(!input.audioInput());
            const int sent = talkLog().sent.size();
            QVERIFY(waitFor([&] { return cam->talkFrames() - framesBefore == sent; }));
            QCOMPARE(cam->talkBytes() - bytesBefore, qint64(sent) * 1024);
            for (const SentPacket &p : talkLog().sent) {
                QCOMPARE(p.length, 1024);
                QCOMPARE(p.seq16, uint16_t(p.seq));
                seqs << p.seq;
            }
            endTalk();
        }
        for (int i = 1; i < seqs.size(); ++i)
            QCOMPARE(seqs[i], seqs[i - 1] + 1);
    }

    // Capture reads of 640 bytes, at most 10,240 per call; whole chunks only are sent.
    void chunking_data()
    {
        QTest::addColumn<int>("audioType");
        QTest::addColumn<QList<int>>("steps");     // bytes captured before each readMore
        QTest::addColumn<int>("extra");            // ready count above what is there
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("leftInSource");
        QTest::newRow("900 ready: one read") << 0 << QList<int>{900} << 0 << 0 << 640 << 260;
        QTest::newRow("below one read") << 0 << QList<int>{639} << 0 << 0 << 0 << 639;
        QTest::newRow("640 pending send nothing") << 0 << QList<int>{640} << 0 << 0 << 640 << 0;
        QTest::newRow("2,048 in steps") << 0 << QList<int>{640, 640, 640, 640} << 0 << 1 << 512 << 0;
        QTest::newRow("10,240 at most per call") << 0 << QList<int>{20000} << 0 << 5 << 0 << 9760;
        QTest::newRow("failed read skipped") << 0 << QList<int>{640} << 640 << 0 << 640 << 0;
        QTest::newRow("AAC chunk of 4,096") << 1 << QList<int>{3840, 640} << 0 << 1 << 384 << 0;
    }

    void chunking()
    {
        QFETCH(int, audioType);
        QFETCH(QList<int>, steps);
        QFETCH(int, extra);
        talkLog().forward = false;
        DKV_DEV_INFO dev;
        dev.lLoginHandle = 42;
        AudioInput input;
        FakeCapture capture;
        capture.extra = extra;
        capture.attach(input);
        input.initializeAudio(&dev, 1, audioType, 8000, 16, 1, 9);
        const QByteArray pcm = ramp(std::accumulate(steps.begin(), steps.end(), 0));
        int at = 0;
        for (int n : steps) {
            capture.append(pcm.mid(at, n));
            at += n;
            input.readMore();
        }
        QTEST(int(talkLog().sent.size()), "packets");
        QTEST(input.pendingBytes(), "pending");
        QTEST(int(capture.buffer.bytesAvailable()), "leftInSource");
        // every G.711 packet is the mu-law of its own 2,048 captured bytes, in order
        for (int i = 0; audioType == 0 && i < talkLog().sent.size(); ++i)
            QCOMPARE(talkLog().sent[i].data, ulawOf(pcm.mid(i * 2048, 2048)));
        input.stopAudio();
        QCOMPARE(talkLog().closes, audioType == 1 ? 1 : 0);
        if (audioType == 1) {
            QCOMPARE(talkLog().lastClosedHandle, 9);
            QCOMPARE(input.encoderHandle(), -1);
        }
    }

    // An encoder answer other than a whole packet drops that chunk: no stale bytes of
    // the packet before go out, and the sequence has no gap.
    void failingEncoderDropsChunk_data()
    {
        QTest::addColumn<int>("audioType");
        QTest::addColumn<QList<int>>("forced");   // results of the first encodes; 0 = real
        QTest::addColumn<QList<int>>("sentChunks");
        QTest::newRow("G.711 short result") << 0 << QList<int>{0, 512, 0} << QList<int>{0, 2};
        QTest::newRow("G.711 error") << 0 << QList<int>{-1, 0, 0} << QList<int>{1, 2};
        QTest::newRow("G.711 too long") << 0 << QList<int>{0, 0, 2048} << QList<int>{0, 1};
        QTest::newRow("AAC nothing encoded") << 1 << QList<int>{0, -7, 0} << QList<int>{0, 2};
    }

    void failingEncoderDropsChunk()
    {
        QFETCH(int, audioType);
        QFETCH(QList<int>, forced);
        QFETCH(QList<int>, sentChunks);
        talkLog().forward = false;
        const int chunk = audioType == 0 ? 2048 : 4096;
        AudioInput input;
        FakeCapture capture;
        capture.attach(input);
        DKV_DEV_INFO dev;
        dev.lLoginHandle = 7;
        input.initializeAudio(&dev, 1, audioType, 8000, 16, 1, 4);
        const QByteArray pcm = ramp(chunk * 3 + 640);   // the last read step completes chunk 3
        // a real result where the row gives 0, read back from a plain encode
        for (int i = 0; i < 3; ++i) {
            QByteArray out(10240, '\0');
            const int real = audioType == 0 ? MVR_G711Encode(out.data(), pcm.constData() + i * chunk, chunk) : 1;
            const int f = forced[i];
            if (audioType == 0)
                talkLog().g711Results << (f == 0 ? real : f);
            else
                talkLog().aacResults << (f == 0 ? 1 : f);   // AAC: any positive count is sent
        }
        capture.append(pcm);
        for (int i = 0; i < 10; ++i)
            input.readMore();
        QCOMPARE(talkLog().sent.size(), sentChunks.size());
        for (int i = 0; i < sentChunks.size(); ++i) {
            if (audioType == 0)
                QCOMPARE(talkLog().sent[i].data, ulawOf(pcm.mid(sentChunks[i] * chunk, chunk)));
            if (i > 0)
                QCOMPARE(talkLog().sent[i].seq, talkLog().sent[i - 1].seq + 1);
        }
        input.stopAudio();
    }

    // AAC packets of a captured 1 kHz tone decode back to a 1 kHz tone.
    void aacCarriesTheTone()
    {
        talkLog().forward = false;
        const int rate = 16000;
        QByteArray pcm(rate * 2, '\0');   // one second, mono
        auto *s = reinterpret_cast<int16_t *>(pcm.data());
        for (int i = 0; i < rate; ++i)
            s[i] = int16_t(8000 * std::sin(2 * M_PI * 1000.0 * i / rate));
        AudioInput input;
        FakeCapture capture;
        capture.attach(input);
        DKV_DEV_INFO dev;
        dev.lLoginHandle = 5;
        input.initializeAudio(&dev, 1, DVK_TALK_AAC, rate, 16, 1, 11);
        for (int at = 0; at < pcm.size(); at += 6400) {
            capture.append(pcm.mid(at, 6400));
            input.readMore();
        }
        input.stopAudio();
        QVERIFY(talkLog().sent.size() >= 6);

        const int port = MVR_GetPort();
        QVERIFY(port > 0);
        AudioMediaHeader h{};
        std::strcpy(h.codecName, "AAC");
        h.sampleRate = rate;
        h.bitsPerSample = 16;
        h.channels = 1;
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_AUDIO, MVR_OPEN_STREAM_DEFAULT), 0);
        DecodedAudio decoded;
        MVR_SetDecCallBack(port, collectAudio, &decoded);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        int64_t t = 0;
        for (const SentPacket &p : talkLog().sent) {
            QVERIFY(p.length > 0 && p.length <= 10240);
            QCOMPARE(MVR_InputAudioData(port, p.data.constData(), p.data.size(), t), 0);
            t += 64;
        }
        const int expected = (talkLog().sent.size() - 2) * 1024 * 2;
        QVERIFY(waitFor([&] {
            QMutexLocker l(&decoded.mutex);
            return decoded.pcm.size() >= expected;
        }));
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_FreePort(port);

        // past the encoder's start-up, count zero crossings and the level
        QMutexLocker l(&decoded.mutex);
        const auto *d = reinterpret_cast<const int16_t *>(decoded.pcm.constData());
        const int n = decoded.pcm.size() / 2;
        const int from = 2048;
        QVERIFY(n - from >= rate / 4);
        int crossings = 0;
        double energy = 0;
        for (int i = from + 1; i < n; ++i) {
            if ((d[i - 1] < 0) != (d[i] < 0))
                ++crossings;
            energy += double(d[i]) * d[i];
        }
        const double seconds = double(n - from) / rate;
        const double freq = crossings / 2.0 / seconds;
        const double rms = std::sqrt(energy / (n - from));
        QVERIFY2(std::abs(freq - 1000) < 30, qPrintable(QString("decoded tone at %1 Hz").arg(freq)));
        QVERIFY2(rms > 4000 && rms < 7500, qPrintable(QString("decoded level %1").arg(rms)));
    }

    // A cloud and a LAN talk device get the very same frame, cloud first as in the array;
    // the LAN one reaches devsim.
    void devicesInArrayOrder()
    {
        beginTalk();
        VirtualDevice *cam = m_sim.device(0);
        const int before = cam->talkFrames();
        std::unique_ptr<DKV_DEV_INFO[]> devs(new DKV_DEV_INFO[2]);
        devs[0].eDevKind = DEV_KIND_CLOUD_IPC;
        std::strcpy(devs[0].szDevId, "CLOUDTALK1");
        devs[1].eDevKind = DEV_KIND_LAN_IPC;
        devs[1].lLoginHandle = m_login;
        AudioInput input;
        FakeCapture capture;
        capture.attach(input);
        input.initializeAudio(devs.get(), 2, DVK_TALK_G711, 8000, 16, 1, -1);
        capture.append(ramp(2048 * 3 + 640));
        for (int i = 0; i < 5; ++i)
            input.readMore();
        input.stopAudio();
        QCOMPARE(talkLog().sent.size(), 6);
        for (int i = 0; i < 6; i += 2) {
            const SentPacket &cloud = talkLog().sent[i];
            const SentPacket &lan = talkLog().sent[i + 1];
            QVERIFY(cloud.cloud);
            QCOMPARE(cloud.target, QByteArray("CLOUDTALK1"));
            QVERIFY(!lan.cloud);
            QCOMPARE(lan.target, QByteArray::number(qlonglong(m_login)));
            QCOMPARE(cloud.frame, lan.frame);
            QCOMPARE(cloud.seq, lan.seq);
            QCOMPARE(cloud.data, lan.data);
            if (i > 0)
                QCOMPARE(cloud.seq, talkLog().sent[i - 2].seq + 1);
        }
        QVERIFY(waitFor([&] { return cam->talkFrames() == before + 3; }));
        endTalk();
    }
};

VANTORA_NULL_SOUND_TEST_MAIN(TestAudioInput)
#include "tst_audio_input.moc"
