// The alarm sound page offscreen: its choices by network and engine, which file it uses
// or makes, what it uploads (a recorder stands in for the device call), and recording
// from an injected source.

#include "alarm/alarm_sound_setting_widget.h"
#include "app_globals.h"
#include "devkora.h"
#include "test_support.h"
#include "tts_service.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QStringList s_uploads;
int s_uploadResult = 0;
int recordUpload(int64_t, const char *path)
{
    s_uploads << QString::fromLocal8Bit(path);
    return s_uploadResult;
}

// A microphone stand-in: delivers a tone in real time, in the format it is given.
class ToneSource : public QIODevice
{
public:
    explicit ToneSource(const QAudioFormat &f) : m_format(f) { m_clock.start(); open(QIODevice::ReadOnly); }
    qint64 bytesAvailable() const override { return produced() - m_read + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const int frame = m_format.bytesPerFrame();
        const qint64 n = qMin(max, produced() - m_read) / frame * frame;
        for (qint64 i = 0; i < n; i += 2) {
            const qint64 sample = (m_read + i) / frame;
            const qint16 v = qint16(9000 * std::sin(2 * M_PI * 500.0 * sample / m_format.sampleRate()));
            data[i] = char(v & 0xff);
            data[i + 1] = char((v >> 8) & 0xff);
        }
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 produced() const { return qint64(m_format.bytesForDuration(m_clock.elapsed() * 1000)); }
    QAudioFormat m_format;
    QElapsedTimer m_clock;
    qint64 m_read = 0;
};

template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QLatin1String(name)); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestAlarmSoundPage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TtsService m_service;

    TtsSettings settings() const
    {
        TtsSettings s;
        s.tokenHost = s.speechHost = "127.0.0.1";
        s.tokenPort = s.speechPort = m_service.port();
        s.apiKey = "PageApiKey00000000000001";
        s.secretKey = "PageSecretKey0000000000000000001";
        s.cuid = "VNTPAGE1";
        return s;
    }
    // a built English page: online (service set up) or offline, with or without the engine
    std::unique_ptr<AlarmSoundSettingWidget> page(bool online, bool engine)
    {
        auto p = std::make_unique<AlarmSoundSettingWidget>(0);
        p->setUiLanguageType(1);
        p->initUi();
        p->setTtsSettings(settings());
        p->setLocalEngineAvailable(engine);
        p->slotCheckNetworkResult(online);
        return p;
    }
    void chooseCustom(AlarmSoundSettingWidget *p, const QString &text)
    {
        child<QComboBox>(p, "presetCombo")->setCurrentIndex(AlarmSoundSettingWidget::kPresetCount);
        child<QLineEdit>(p, "customEdit")->setText(text);
    }
    bool synthesise(AlarmSoundSettingWidget *p, const char *button)
    {
        QSignalSpy done(p, &AlarmSoundSettingWidget::synthesisFinished);
        child<QPushButton>(p, button)->click();
        return done.wait(15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        QJsonObject cloud{{"token_secret", "page-secret"},
                          {"tls_dir", m_dir.filePath("devsim-tls")},
                          {"tts", QJsonObject{{"api_key", "PageApiKey00000000000001"},
                                              {"secret_key", "PageSecretKey0000000000000000001"}}}};
        QString error;
        QVERIFY2(m_service.start(cloud, "127.0.0.1", &error), qPrintable(error));
        DVK_SetOption("http/ca_file", m_service.caFile().toLocal8Bit().constData());
        AlarmSoundSettingWidget::setUploadFunction(recordUpload);
    }
    void init()
    {
        s_uploads.clear();
        s_uploadResult = 0;
        m_service.clearRequests();
        for (const char *f : {"default", "custom", "record"})
            QDir(AlarmSoundSettingWidget::speechFolder(f)).removeRecursively();
    }
    void cleanupTestCase() { AlarmSoundSettingWidget::setUploadFunction(nullptr); }

    void turkishShowsOnlyTheLabel()
    {
        AlarmSoundSettingWidget p(0);
        p.setUiLanguageType(2);
        p.initUi();
        QVERIFY(child<QLabel>(&p, "unsupportedLabel"));
        QVERIFY(!p.findChild<QTabWidget *>());
        QVERIFY(!child<QPushButton>(&p, "auditionBtn"));
    }

    void customWithoutNetwork()
    {
        auto p = page(false, true);
        child<QRadioButton>(p.get(), "maleRadio")->click();
        QCOMPARE(p->voice(), int(AlarmSoundSettingWidget::VoiceMale));
        chooseCustom(p.get(), "Hi");
        QVERIFY(child<QRadioButton>(p.get(), "maleRadio")->isHidden());
        QVERIFY(child<QRadioButton>(p.get(), "femaleRadio")->isChecked());
        QCOMPARE(p->voice(), int(AlarmSoundSettingWidget::VoiceFemale));
        QCOMPARE(p->statusText(), QString("No network connection, local text-to-speech engine is used, male and female voices cannot be selected"));
        // no engine either: custom text cannot be made at all
        auto none = page(false, false);
        chooseCustom(none.get(), "Hi");
        QVERIFY(!child<QLineEdit>(none.get(), "customEdit")->isEnabled());
        QCOMPARE(none->statusText(), QString("No TTS engine available, please connect to the Internet"));
    }

    void existingPresetIsUsedAsItIs()
    {
        auto p = page(true, true);
        writeFile(p->presetFilePath(0), QByteArray(1600, '\x01'));
        child<QPushButton>(p.get(), "uploadAudioBtn")->click();
        QCOMPARE(s_uploads, QStringList{p->presetFilePath(0)});
        QCOMPARE(p->statusText(), QString("Audio file update successfully"));
        QCOMPARE(m_service.requests().size(), 0);
    }

    void offlinePresetsByVoice()
    {
        auto p = page(false, true);
        child<QComboBox>(p.get(), "presetCombo")->setCurrentIndex(1);
        child<QRadioButton>(p.get(), "maleRadio")->click();
        child<QPushButton>(p.get(), "uploadAudioBtn")->click();
        QCOMPARE(p->statusText(), QString("No network connection, use local text-to-speech engine, please choose female voice"));
        QVERIFY(s_uploads.isEmpty());
        // female: the local engine makes the preset file, which is uploaded
        child<QRadioButton>(p.get(), "femaleRadio")->click();
        child<QPushButton>(p.get(), "uploadAudioBtn")->click();
        QCOMPARE(s_uploads, QStringList{p->presetFilePath(1)});
        QVERIFY(QFileInfo(p->presetFilePath(1)).size() > 8000);
    }

    void customTextIsReusedUntilTextOrVoiceChanges()
    {
        auto p = page(true, false);
        chooseCustom(p.get(), "Keep out");
        QVERIFY(synthesise(p.get(), "auditionBtn"));
        QCOMPARE(m_service.requests().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!p->isBusy(), 10000);
        QCOMPARE(p->lastPlayedFile(), p->customFilePath());
        QCOMPARE(QFile(p->customFilePath()).size(), qint64(TtsService::toneFor("Keep out").size()));
        child<QPushButton>(p.get(), "auditionBtn")->click();   // same text and voice: the file again
        QTRY_VERIFY_WITH_TIMEOUT(!p->isBusy(), 10000);
        QCOMPARE(m_service.requests().size(), 2);
        child<QRadioButton>(p.get(), "maleRadio")->click();
        QVERIFY(synthesise(p.get(), "auditionBtn"));
        QCOMPARE(m_service.requests().size(), 4);
        QVERIFY(m_service.requests()[3].query.contains("&per=1&"));
    }

    void failedSynthesisUploadsNothing()
    {
        auto p = page(true, false);
        chooseCustom(p.get(), "First");
        QVERIFY(synthesise(p.get(), "uploadAudioBtn"));
        QCOMPARE(s_uploads.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!p->isBusy(), 5000);
        // the service fails for the next text: neither the old file nor the old text goes out
        m_service.setCanned("/text2audio", {500, "{}", "application/json", true});
        child<QLineEdit>(p.get(), "customEdit")->setText("Second");
        QVERIFY(synthesise(p.get(), "uploadAudioBtn"));
        QCOMPARE(p->statusText(), QString("Speech synthesis failed, please check the network"));
        QCOMPARE(s_uploads.size(), 1);
        QVERIFY(!QFile::exists(p->customFilePath()));
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(p.get(), "uploadAudioBtn")->isEnabled(), 5000);
        // back to the first text: made anew, not taken for the old one
        child<QLineEdit>(p.get(), "customEdit")->setText("First");
        QVERIFY(synthesise(p.get(), "uploadAudioBtn"));
        QCOMPARE(s_uploads.size(), 2);
        QCOMPARE(m_service.requests().size(), 6);
    }

    void recordingKeepsWhatWasRecorded_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("8 kHz mono") << 8000 << 1;
        QTest::newRow("48 kHz stereo, converted") << 48000 << 2;
    }
    void recordingKeepsWhatWasRecorded()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        auto p = page(false, false);
        QCOMPARE(p->hintText(), QString("Please check whether the microphone can be used normally before recording"));
        child<QPushButton>(p.get(), "auditionRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("Please record first"));
        p->setHintTextForTest(QString());
        child<QPushButton>(p.get(), "uploadRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("Please record first"));
        QVERIFY(s_uploads.isEmpty());

        QAudioFormat f = AlarmSoundSettingWidget::pcmFormat();
        f.setSampleRate(rate);
        f.setChannelCount(channels);
        ToneSource source(f);
        p->setCaptureSource(&source, f);
        child<QPushButton>(p.get(), "startRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("Maximum recording time is 8 seconds"));
        QVERIFY(!child<QPushButton>(p.get(), "auditionBtn")->isEnabled());   // one audio action at a time
        QTest::qWait(3000);
        child<QPushButton>(p.get(), "stopRecordBtn")->click();
        const QString shown = p->countdownText();
        QVERIFY2(shown.startsWith("4`") || shown.startsWith("5`"), qPrintable(shown));
        QVERIFY(shown.endsWith("``"));
        QTest::qWait(200);
        QCOMPARE(p->countdownText(), shown);   // it stays where it stopped
        const qint64 bytes = QFileInfo(p->recordFilePath()).size();
        QVERIFY2(qAbs(bytes - 48000) < 4800, qPrintable(QString::number(bytes)));   // 3 s at 8 kHz 16-bit mono
        child<QPushButton>(p.get(), "uploadRecordBtn")->click();
        QCOMPARE(s_uploads, QStringList{p->recordFilePath()});
        QCOMPARE(p->hintText(), QString("Audio file update successfully"));
        s_uploadResult = -1;
        child<QPushButton>(p.get(), "uploadRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("Audio file update failed"));
        QVERIFY(QFile::exists(p->recordFilePath()));
    }

    // A PC without a microphone: Start and then Stop both say so, and leave no recording;
    // a microphone that opens but gives nothing says the same at Stop.
    void withoutMicrophoneStartAndStopSaySo()
    {
        AlarmSoundSettingWidget::setInputDeviceFunction([] { return QAudioDeviceInfo(); });
        auto p = page(false, false);
        child<QPushButton>(p.get(), "startRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("No microphone is available"));
        QVERIFY(!p->isBusy());
        child<QPushButton>(p.get(), "stopRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("No microphone is available"));
        QVERIFY(!QFile::exists(p->recordFilePath()));
        AlarmSoundSettingWidget::setInputDeviceFunction(nullptr);

        QBuffer silent;
        QVERIFY(silent.open(QIODevice::ReadOnly));
        p->setCaptureSource(&silent, AlarmSoundSettingWidget::pcmFormat());
        child<QPushButton>(p.get(), "startRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("Maximum recording time is 8 seconds"));
        QTest::qWait(300);
        child<QPushButton>(p.get(), "stopRecordBtn")->click();
        QCOMPARE(p->hintText(), QString("No microphone is available"));
        QVERIFY(!QFile::exists(p->recordFilePath()));
        QVERIFY(child<QPushButton>(p.get(), "startRecordBtn")->isEnabled());
    }

    void playbackThatCannotStartGivesTheButtonsBack()
    {
        auto p = page(false, false);
        writeFile(p->presetFilePath(2), QByteArray(16000, '\0'));
        child<QComboBox>(p.get(), "presetCombo")->setCurrentIndex(2);
        child<QPushButton>(p.get(), "auditionBtn")->click();
        QCOMPARE(p->lastPlayedFile(), p->presetFilePath(2));
        // no output here takes the format (or it ends after 1 s): every button comes back
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(p.get(), "auditionBtn")->isEnabled(), 10000);
        QVERIFY(child<QPushButton>(p.get(), "startRecordBtn")->isEnabled());
        QVERIFY(child<QPushButton>(p.get(), "auditionRecordBtn")->isEnabled());
    }
};

QTEST_MAIN(TestAlarmSoundPage)
#include "tst_alarm_sound_page.moc"
