// Live sound against devsim on loopback with the real device SDK and playback library:
// the camera's 400 Hz tone reaches the live player only while the slot's sound is on.
// The sound device is the null one of the tests.

#include "null_sound_home.h"

#include "app_globals.h"
#include "audio_player.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "generator.h"
#include "local_config.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QAudioDeviceInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdlib>
#include <memory>

using vantora::test::waitFor;

class TestLiveSound : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    DKV_DEV_INFO *m_cam = nullptr;

    VideoManagement *vm() const { return m_client->getVideoManagement(); }

    // What the player holds, taken off its buffer as the output would pull it.
    QByteArray drainPlayer()
    {
        QByteArray pcm;
        char chunk[1024];
        qint64 n;
        while ((n = vm()->audioPlayer()->generator()->read(chunk, sizeof chunk)) > 0)
            pcm.append(chunk, int(n));
        return pcm;
    }

private slots:
    void initTestCase()
    {
        if (QAudioDeviceInfo::defaultOutputDevice().isNull())
            QSKIP("the null sound device of the test cannot be opened: no output device");
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Sound Cam";
        d.password = "soundpw";
        d.main = {320, 180, 25, 300000};
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);

        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = DEV_KIND_LAN_IPC;
        copyText(source.szDevKey, "127.0.0.1");
        QCOMPARE(m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &m_cam), 0);
        copyText(m_cam->devLoginUser, "admin");
        copyText(m_cam->devLoginPassword, "soundpw");
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "soundpw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // The stream's audio is decoded and played only while bSoundOn is set. The event loop
    // stands still while the samples come, so the output pulls nothing and the player's
    // buffer holds all of them.
    void toneOnlyWithSoundOn()
    {
        QWidget pane;
        TStreamSlot &slot = m_cam->streamSlots[0];
        QVERIFY(waitFor([&] {
            vm()->startVideo(m_cam, &pane, 0);
            if (slot.iStreamHandle <= 0)
                vm()->stopVideo(m_cam, &pane, 0, false);
            return slot.iStreamHandle > 0;
        }, 5000));
        QVERIFY(waitFor([&] { return slot.bPortOpen && m_cam->audioParams[0] != 0; }, 5000));
        vm()->SetFormat(m_cam);
        AudioPlayer *player = vm()->audioPlayer();
        QCOMPARE(player->format().sampleRate(), 8000);
        QCOMPARE(player->format().channelCount(), 1);
        vm()->startAudioPlay();
        QVERIFY(player->output());

        slot.bSoundOn = 0;
        QThread::msleep(1000);
        QCOMPARE(player->bufferedBytes(), 0);

        slot.bSoundOn = 1;
        QThread::msleep(1500);
        slot.bSoundOn = 0;
        const QByteArray pcm = drainPlayer();
        QVERIFY2(pcm.size() >= 8000, qPrintable(QString::number(pcm.size())));   // half a second at least
        // 400 Hz: 400 rising zero crossings a second, and a tone, not silence
        const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
        const int n = pcm.size() / 2;
        int rising = 0, peak = 0;
        for (int i = 1; i < n; ++i) {
            rising += s[i - 1] < 0 && s[i] >= 0;
            peak = std::max(peak, std::abs(int(s[i])));
        }
        const double hz = rising / (n / 8000.0);
        QVERIFY2(hz > 390 && hz < 410, qPrintable(QString::number(hz)));
        QVERIFY2(peak > 2000, qPrintable(QString::number(peak)));

        vm()->stopAudioPlay();
        QCOMPARE(vm()->stopVideo(m_cam, &pane, 0, false), 0);
        QCOMPARE(slot.iStreamHandle, int64_t(0));
    }
};

VANTORA_NULL_SOUND_TEST_MAIN(TestLiveSound)
#include "tst_video_live_sound.moc"
