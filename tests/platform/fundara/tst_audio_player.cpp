// PCM player and microphone capture on a machine without a sound device: opening fails
// quickly and cleanly, every other call stays harmless, nothing hangs.

#include "audio_input.h"
#include "audio_player.h"
#include "test_support.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <QFileInfo>

#include <thread>

class TstAudioPlayer : public QObject
{
    Q_OBJECT

    // No sound card and no sound server to reach.
    static bool machineWithoutAudio(QAudio::Mode mode)
    {
        const QAudioDeviceInfo device = mode == QAudio::AudioOutput ? QAudioDeviceInfo::defaultOutputDevice()
                                                                    : QAudioDeviceInfo::defaultInputDevice();
        return device.isNull() && !QFileInfo::exists(QStringLiteral("/dev/snd"));
    }

private slots:
    void noDeviceStartFails()
    {
        fundara::AudioPlayer player;
        player.setOutputDevice(QAudioDeviceInfo());   // no device
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!player.startPlay(8000, 16, 1));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!player.isPlaying());

        // Everything else is harmless while nothing plays.
        const char pcm[320] = {};
        player.inputData(pcm, sizeof pcm);
        QCOMPARE(player.bytesAvailable(), qint64(0));
        player.setVolume(0.5);
        player.setVolumeEnable(false);
        player.pausePlay(true);
        player.pausePlay(false);
        player.stopPlay();
        player.stopPlay();
        QVERIFY(!player.startPlay(8000, 16, 1));
    }

    void defaultDeviceOnThisMachine()
    {
        fundara::AudioPlayer player;
        QElapsedTimer clock;
        clock.start();
        const bool started = player.startPlay(8000, 16, 1);
        QVERIFY(clock.elapsed() < 5000);
        if (machineWithoutAudio(QAudio::AudioOutput))
            QVERIFY(!started);
        QCOMPARE(player.isPlaying(), started);
        player.stopPlay();
        QVERIFY(!player.isPlaying());
    }

    void everyListedDeviceFailsWithoutAudio()
    {
        if (!machineWithoutAudio(QAudio::AudioOutput))
            QSKIP("this machine has a sound device");
        // Back-ends may still list a device (ALSA "default", "null") that cannot play.
        for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
            fundara::AudioPlayer player;
            player.setOutputDevice(device);
            QElapsedTimer clock;
            clock.start();
            const bool started = player.startPlay(8000, 16, 1);
            QVERIFY(clock.elapsed() < 5000);
            QCOMPARE(player.isPlaying(), started);
            player.stopPlay();
        }
    }

    void badFormatsFail_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::newRow("zero rate") << 0 << 16 << 1;
        QTest::newRow("negative rate") << -8000 << 16 << 1;
        QTest::newRow("odd sample size") << 8000 << 12 << 1;
        QTest::newRow("no channels") << 8000 << 16 << 0;
    }

    void badFormatsFail()
    {
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, channels);
        fundara::AudioPlayer player;
        QVERIFY(!player.startPlay(rate, bits, channels));
        fundara::AudioInput input;
        QCOMPARE(input.openAudioInput(rate, bits, channels), int(fundara::AudioInput::BadFormat));
    }

    void startFromAnotherThreadDoesNotHang()
    {
        fundara::AudioPlayer player;
        player.setOutputDevice(QAudioDeviceInfo());
        std::atomic<int> result{-1};
        std::thread worker([&] { result = player.startPlay(16000, 16, 2) ? 1 : 0; });
        // The player's thread keeps its event loop running meanwhile.
        QVERIFY(vantora::test::waitFor([&] { return result.load() != -1; }, 5000));
        worker.join();
        QCOMPARE(result.load(), 0);
    }

    void captureWithoutDeviceFails()
    {
        fundara::AudioInput input;
        input.setInputDevice(QAudioDeviceInfo());
        QCOMPARE(input.openAudioInput(8000, 16, 1), int(fundara::AudioInput::NoDevice));
        QVERIFY(!input.isOpen());
        input.closeAudioInput();   // harmless when closed

        fundara::AudioInput &shared = TSingleton<fundara::AudioInput>::_instance();
        const int r = shared.openAudioInput(8000, 16, 1);
        if (machineWithoutAudio(QAudio::AudioInput))
            QVERIFY(r != 0);
        QCOMPARE(shared.isOpen(), r == 0);
        shared.closeAudioInput();
    }
};

VANTORA_TEST_MAIN_CORE(TstAudioPlayer)
#include "tst_audio_player.moc"
