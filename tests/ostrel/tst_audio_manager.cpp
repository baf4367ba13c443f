// Handles of the shared PCM player: numbering, the current handle, volumes kept per
// handle and applied when it plays, and data of other handles dropped. The player gets
// no output device, so nothing is played.

#include "audio_manager.h"
#include "audio_player.h"
#include "test_support.h"

class TestAudioManager : public QObject
{
    Q_OBJECT

    AudioManager &am() { return TSingleton<AudioManager>::_instance(); }

private slots:
    void handles()
    {
        am().player()->setOutputDevice(QAudioDeviceInfo());
        QCOMPARE(am().createAudioHandle(), 1u);
        QCOMPARE(am().createAudioHandle(), 2u);
        QCOMPARE(am().getVolume(1), 1.0);
        QVERIFY(am().isVolumeEnable(1));
        QCOMPARE(am().getVolume(9), 0.0);
        QVERIFY(!am().isVolumeEnable(9));
        QVERIFY(!am().startPlay(0, 8000, 16, 1));
        QVERIFY(!am().startPlay(3, 8000, 16, 1));
        QVERIFY(!am().isPlaying(0));

        // without an output device the player refuses, but the handle becomes current
        QVERIFY(!am().startPlay(1, 8000, 16, 1));
        QVERIFY(am().isPlaying(1));
        am().setVolume(2, 0.5);          // not playing: stored only
        am().setVolumeEnable(2, false);
        QCOMPARE(am().getVolume(2), 0.5);
        QVERIFY(!am().isVolumeEnable(2));
        QCOMPARE(am().bytesAvailable(2), 0);
        am().stopPlay(2);                // not current: nothing changes
        QVERIFY(am().isPlaying(1));

        am().startPlay(2, 8000, 16, 1);  // replaces handle 1
        QVERIFY(am().isPlaying(2));
        QVERIFY(!am().isPlaying(1));
        const QByteArray pcm(1600, '\0');
        am().inputData(1, pcm.constData(), pcm.size());
        QCOMPARE(am().bytesAvailable(1), 0);
        am().stopPlay(2);
        QVERIFY(!am().isPlaying(2));
        am().setVolume(7, 0.3);          // unknown handle: ignored
        QCOMPARE(am().getVolume(7), 0.0);
    }
};

VANTORA_TEST_MAIN_CORE(TestAudioManager)
#include "tst_audio_manager.moc"
