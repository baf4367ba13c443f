// The PCM player on the test's null sound device: the format rules, which frames are
// accepted, suspension when the buffer runs dry and the one resume that follows, and
// decoded G.711 pulled through the Generator in order.

#include "audio_player.h"
#include "generator.h"
#include "null_sound_home.h"

#include "movira.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"

#include <QAudioOutput>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

FRAME_INFO audioFrame(QByteArray &pcm)
{
    FRAME_INFO f{};
    f.nType = MVR_FRAME_AUDIO;
    f.nAudioSize = pcm.size();
    f.pData[0] = reinterpret_cast<uint8_t *>(pcm.data());
    return f;
}

struct DecodedFrames {
    QMutex mutex;
    QList<QByteArray> pcm;
};

int collect(int, FRAME_INFO *f, void *user)
{
    if (f->nType != MVR_FRAME_AUDIO)
        return 0;
    auto *d = static_cast<DecodedFrames *>(user);
    QMutexLocker l(&d->mutex);
    d->pcm << QByteArray(reinterpret_cast<const char *>(f->pData[0]), f->nAudioSize);
    return 0;
}

} // namespace

class TestAudioPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<AudioPlayer> m_player;

    bool hasOutput() { return !QAudioDeviceInfo::defaultOutputDevice().isNull(); }

    // A started player of identity 1, suspended until data comes.
    void startPlayer()
    {
        m_player.reset(new AudioPlayer);
        m_player->setFormat(8000, 16, 1);
        m_player->setAudioSourceId(1);
        emit m_player->startPlay(1);
    }

private slots:
    void initTestCase() { QCOMPARE(MVR_Init(), 0); }

    void cleanupTestCase()
    {
        m_player.reset();
        MVR_Cleanup();
        SocketLogManager::instance()->stop();
    }

    void init()
    {
        if (!hasOutput())
            QSKIP("the null sound device of the test cannot be opened: no output device");
    }

    void setFormat_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("expectRate");
        QTest::newRow("96,000 Hz stereo") << 96000 << 2 << 8000;
        QTest::newRow("48,000 Hz kept") << 48000 << 1 << 48000;
        QTest::newRow("4,000 Hz kept") << 4000 << 1 << 4000;
        QTest::newRow("3,999 Hz") << 3999 << 1 << 8000;
    }

    void setFormat()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        AudioPlayer player;
        QVERIFY(player.setFormat(rate, 16, channels));
        QTEST(player.format().sampleRate(), "expectRate");
        QCOMPARE(player.format().channelCount(), channels);
        QCOMPARE(player.format().sampleSize(), 16);
        QCOMPARE(player.format().sampleType(), QAudioFormat::SignedInt);
        QCOMPARE(player.format().byteOrder(), QAudioFormat::LittleEndian);
        QVERIFY(player.isStopped());
    }

    // Only frames of the player's source, while playing with the volume on, are kept.
    void acceptedFrames_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("identity");
        QTest::addColumn<bool>("kept");
        QTest::newRow("own source") << "playing" << 1 << true;
        QTest::newRow("other source") << "playing" << 2 << false;
        QTest::newRow("paused") << "paused" << 1 << false;
        QTest::newRow("muted") << "muted" << 1 << false;
        QTest::newRow("stopped") << "stopped" << 1 << false;
        QTest::newRow("not started") << "new" << 1 << false;
    }

    void acceptedFrames()
    {
        QFETCH(QString, state);
        QFETCH(int, identity);
        QFETCH(bool, kept);
        if (state == "new") {
            m_player.reset(new AudioPlayer);
            m_player->setAudioSourceId(1);
        } else {
            startPlayer();
            QVERIFY(m_player->output());
        }
        QByteArray before(320, 'a');
        FRAME_INFO f0 = audioFrame(before);
        if (state != "new")
            m_player->inputAudioData(1, &f0);   // something already buffered
        const int buffered = m_player->bufferedBytes();
        if (state == "paused")
            m_player->pausePlay(true);
        if (state == "muted")
            m_player->setVolumeEnable(false);
        if (state == "stopped")
            m_player->stopPlay(1);
        const int start = m_player->bufferedBytes();
        QByteArray pcm(640, 'b');
        FRAME_INFO f = audioFrame(pcm);
        m_player->inputAudioData(identity, &f);
        QCOMPARE(m_player->bufferedBytes(), kept ? start + 640 : start);
        if (state == "playing" && !kept)
            QCOMPARE(m_player->bufferedBytes(), buffered);
        if (state == "paused")
            QCOMPARE(start, 0);   // pausing drops what was waiting
    }

    // Starting suspends until data; the first frame asks once for a resume; a dry buffer
    // suspends the output once, and the next frame asks exactly once again.
    void dryBufferSuspendsOnce()
    {
        startPlayer();
        QAudioOutput *out = m_player->output();
        QVERIFY(out);
        QCOMPARE(out->state(), QAudio::SuspendedState);
        QSignalSpy resumes(m_player.get(), &AudioPlayer::resumePlay);
        QSignalSpy states(out, &QAudioOutput::stateChanged);
        QByteArray pcm(1600, '\0');
        FRAME_INFO f = audioFrame(pcm);
        m_player->inputAudioData(1, &f);
        m_player->inputAudioData(1, &f);
        QCOMPARE(resumes.count(), 1);
        // the output plays the 200 ms and runs dry
        QVERIFY(waitFor([&] { return m_player->bufferedBytes() == 0 && out->state() == QAudio::SuspendedState; }));
        QTest::qWait(100);
        int suspensions = 0;
        for (const QList<QVariant> &s : states)
            suspensions += s.at(0).value<QAudio::State>() == QAudio::SuspendedState;
        QCOMPARE(suspensions, 1);
        char byte;
        QCOMPARE(m_player->generator()->read(&byte, 1), qint64(0));   // dry again: no second suspend
        QCOMPARE(resumes.count(), 1);
        m_player->inputAudioData(1, &f);
        m_player->inputAudioData(1, &f);
        QCOMPARE(resumes.count(), 2);
        QVERIFY(waitFor([&] { return out->state() == QAudio::ActiveState || m_player->bufferedBytes() < 3200; }));
    }

    // Decoded PCM of a G.711 stream comes out of the Generator byte for byte in order.
    void pcmPulledInOrder()
    {
        // a G.711 fixture: 1 s of the test pattern's tone, decoded by the library
        double phase = 0;
        const QByteArray ulaw = PatternEncoder::tone(8000, &phase);
        const int port = MVR_GetPort();
        QVERIFY(port > 0);
        AudioMediaHeader h{};
        std::strcpy(h.codecName, "G711U");
        h.sampleRate = 8000;
        h.bitsPerSample = 16;
        h.channels = 1;
        QCOMPARE(MVR_OpenStream(port, &h, sizeof h, MVR_STREAM_AUDIO, MVR_OPEN_STREAM_DEFAULT), 0);
        DecodedFrames decoded;
        MVR_SetDecCallBack(port, collect, &decoded);
        QCOMPARE(MVR_Play(port, nullptr), 0);
        for (int at = 0; at < ulaw.size(); at += 320)
            QCOMPARE(MVR_InputAudioData(port, ulaw.constData() + at, 320, at / 8), 0);
        QVERIFY(waitFor([&] {
            QMutexLocker l(&decoded.mutex);
            int n = 0;
            for (const QByteArray &b : decoded.pcm)
                n += b.size();
            return n == ulaw.size() * 2;
        }));
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_FreePort(port);

        startPlayer();
        // fed with no event loop running: the output stays suspended and pulls nothing
        QByteArray all;
        for (QByteArray &b : decoded.pcm) {
            FRAME_INFO f = audioFrame(b);
            m_player->inputAudioData(1, &f);
            all += b;
        }
        QCOMPARE(m_player->bufferedBytes(), all.size());
        QCOMPARE(m_player->generator()->bytesAvailable(), qint64(all.size()));
        QByteArray pulled;
        char chunk[777];
        qint64 n;
        while ((n = m_player->generator()->read(chunk, sizeof chunk)) > 0)
            pulled.append(chunk, int(n));
        QCOMPARE(pulled.size(), all.size());
        QVERIFY(pulled == all);
        // the decoded samples are the tone's: mu-law of them gives the fixture back
        const auto *s = reinterpret_cast<const int16_t *>(pulled.constData());
        for (int i = 0; i < ulaw.size(); i += 97)
            QCOMPARE(PatternEncoder::linearToUlaw(s[i]), uint8_t(ulaw[i]));
    }

    void stopPlayEmptiesBuffer()
    {
        startPlayer();
        QByteArray pcm(800, 'x');
        FRAME_INFO f = audioFrame(pcm);
        m_player->inputAudioData(1, &f);
        QCOMPARE(m_player->bufferedBytes(), 800);
        m_player->stopPlay(2);   // another source: nothing happens
        QCOMPARE(m_player->bufferedBytes(), 800);
        m_player->stopPlay(1);
        QCOMPARE(m_player->bufferedBytes(), 0);
        QVERIFY(!m_player->output());
        QVERIFY(m_player->isStopped());
        // unpausing with no output starts one, whatever the source
        m_player->pausePlay(false);
        QVERIFY(m_player->output());
        QVERIFY(!m_player->isStopped());
    }

    void volume()
    {
        startPlayer();
        QSignalSpy spy(m_player.get(), &AudioPlayer::volumeEnable);
        m_player->setVolume(0.5);
        QCOMPARE(m_player->output()->volume(), 0.5);
        m_player->setVolumeEnable(false);
        QCOMPARE(m_player->output()->volume(), 0.0);
        QVERIFY(!m_player->isVolumeEnabled());
        m_player->setVolumeEnable(true);
        QCOMPARE(m_player->output()->volume(), 0.5);
        QCOMPARE(spy.count(), 2);
    }
};

VANTORA_NULL_SOUND_TEST_MAIN(TestAudioPlayer)
#include "tst_video_audio_player.moc"
