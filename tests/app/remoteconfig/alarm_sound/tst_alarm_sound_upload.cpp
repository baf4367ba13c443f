// The alarm sound page end to end: sounds made by the local engine and by devsim's speech
// service reach a devsim camera through the device SDK as its alarm sound, byte for byte.

#include "alarm/alarm_sound_setting_widget.h"
#include "app_globals.h"
#include "dev_sim.h"
#include "devkora.h"
#include "link_digest.h"
#include "os_speech.h"
#include "test_support.h"
#include "tts_service.h"
#include "virtual_device.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double rms(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    double sum = 0;
    for (int i = 0; i < pcm.size() / 2; ++i)
        sum += double(s[i]) * s[i];
    return pcm.size() ? std::sqrt(sum / (pcm.size() / 2)) : 0;
}

} // namespace

class TestAlarmSoundUpload : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    DevSim m_sim;
    TtsService m_service;
    int64_t m_login = 0;

    std::unique_ptr<AlarmSoundSettingWidget> page(bool online)
    {
        auto p = std::make_unique<AlarmSoundSettingWidget>(m_login);
        p->setUiLanguageType(1);
        p->initUi();
        TtsSettings s;
        s.tokenHost = s.speechHost = "127.0.0.1";
        s.tokenPort = s.speechPort = m_service.port();
        s.apiKey = "E2eApiKey000000000000001";
        s.secretKey = "E2eSecretKey00000000000000000001";
        p->setTtsSettings(s);
        p->slotCheckNetworkResult(online);
        return p;
    }
    void verifyUploaded(const QString &path)
    {
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.size() > 8000);
        QVERIFY(rms(bytes) > 300);   // a sound, not silence
        const VirtualDevice::Upload up = m_sim.device(0)->lastUpload();
        QCOMPARE(up.code, 1003);
        QCOMPARE(up.status, 0);
        QCOMPARE(up.received, qint64(bytes.size()));
        QCOMPARE(up.digest, devkora::link::TransferDigest::of(bytes));
        QVERIFY2(up.params.contains("Format=\"pcm_s16le\" SampleRate=\"8000\" Channels=\"1\""), up.params.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        QCOMPARE(DVK_Init(), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Gate camera";
        d.password = "pw0";
        d.serial = "SIMAS0001";
        d.model = "IPC-S2";
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        QJsonObject cloud{{"token_secret", "e2e-secret"},
                          {"tls_dir", m_dir.filePath("devsim-tls")},
                          {"tts", QJsonObject{{"api_key", "E2eApiKey000000000000001"},
                                              {"secret_key", "E2eSecretKey00000000000000000001"}}}};
        QVERIFY2(m_service.start(cloud, "127.0.0.1", &error), qPrintable(error));
        DVK_SetOption("http/ca_file", m_service.caFile().toLocal8Bit().constData());
        m_login = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw0", nullptr, "", -1);
        QVERIFY(m_login > 0);
        AlarmSoundSettingWidget::setUploadFunction(nullptr);   // the device SDK's own call
    }
    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        m_service.stop();
        m_sim.stop();
    }

    void localPresetReachesTheDevice()
    {
        if (!OsSpeech::available())
            QSKIP("espeak-ng is not installed");
        auto p = page(false);
        p->setLocalEngineAvailable(true);
        child(p.get(), "presetCombo")->setProperty("currentIndex", 3);
        button(p.get(), "uploadAudioBtn")->click();
        QCOMPARE(p->statusText(), QString("Audio file update successfully"));
        verifyUploaded(p->presetFilePath(3));
    }

    void onlineCustomTextReachesTheDevice()
    {
        auto p = page(true);
        child(p.get(), "presetCombo")->setProperty("currentIndex", AlarmSoundSettingWidget::kPresetCount);
        p->findChild<QLineEdit *>("customEdit")->setText("Private yard");
        QSignalSpy done(p.get(), &AlarmSoundSettingWidget::synthesisFinished);
        button(p.get(), "uploadAudioBtn")->click();
        QVERIFY(done.wait(15000));
        QCOMPARE(done.first().first().toInt(), 0);
        QCOMPARE(p->statusText(), QString("Audio file update successfully"));
        QCOMPARE(readAll(p->customFilePath()), TtsService::toneFor("Private yard"));
        verifyUploaded(p->customFilePath());
    }

    void uploadCutOffKeepsTheFile()
    {
        auto p = page(false);
        const QString path = p->presetFilePath(5);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TtsService::toneFor("a longer phrase for the cut"));
        f.close();
        child(p.get(), "presetCombo")->setProperty("currentIndex", 5);
        m_sim.device(0)->setFault(VirtualDevice::Fault::DropMidUpload);
        button(p.get(), "uploadAudioBtn")->click();
        QCOMPARE(p->statusText(), QString("Audio file update failed"));
        QVERIFY(QFile::exists(path));
        QVERIFY(m_sim.device(0)->lastUpload().status != 0);
        m_sim.device(0)->setFault(VirtualDevice::Fault::None);
    }

private:
    static QObject *child(QWidget *w, const char *name) { return w->findChild<QObject *>(name); }
    static QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(name); }
};

QTEST_MAIN(TestAlarmSoundUpload)
#include "tst_alarm_sound_upload.moc"
