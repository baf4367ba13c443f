#include "alarm_sound_setting_widget.h"

#include "app_globals.h"
#include "devkora.h"
#include "local_config.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "os_speech.h"
#include "vantora_client_function.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

AlarmSoundSettingWidget::UploadFunction s_upload = &DVK_Loc_UploadAudioFile;
QAudioDeviceInfo defaultInput() { return QAudioDeviceInfo::defaultInputDevice(); }
AlarmSoundSettingWidget::InputDeviceFunction s_inputDevice = &defaultInput;

const char *const kPresetTexts[AlarmSoundSettingWidget::kPresetCount + 1] = {
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Warning area, please leave quickly"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "The area is dangerous, please do not approach"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Hello, welcome"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Private area, no entry"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "The water is dangerous, pay attention to safety"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Dangerous at height, please do not climb"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Valuable items, please do not touch"),
    QT_TRANSLATE_NOOP("AlarmSoundSettingWidget", "Customize"),
};

// A recording keeps at most the limit's worth of samples (plus a little slack for the
// timer), whatever the source delivers.
qint64 maxRecordBytes(const QAudioFormat &f)
{
    return qint64(f.bytesForDuration(qint64(AlarmSoundSettingWidget::kRecordMs + 500) * 1000));
}

bool isPcmFormat(const QAudioFormat &f)
{
    const QAudioFormat p = AlarmSoundSettingWidget::pcmFormat();
    return f.sampleRate() == p.sampleRate() && f.channelCount() == p.channelCount()
           && f.sampleSize() == p.sampleSize() && f.sampleType() == p.sampleType()
           && f.byteOrder() == p.byteOrder();
}

} // namespace

AlarmSoundSettingWidget::AlarmSoundSettingWidget(int64_t loginHandle, QWidget *parent)
    : QWidget(parent), m_loginHandle(loginHandle)
{
}

AlarmSoundSettingWidget::~AlarmSoundSettingWidget()
{
    joinWorker();
    if (m_audioOutput) {
        m_audioOutput->disconnect(this);
        m_audioOutput->stop();
    }
    if (m_audioInput)
        m_audioInput->stop();
}

void AlarmSoundSettingWidget::setInputDeviceFunction(InputDeviceFunction f) { s_inputDevice = f ? f : &defaultInput; }

void AlarmSoundSettingWidget::setUploadFunction(UploadFunction f)
{
    s_upload = f ? f : &DVK_Loc_UploadAudioFile;
}

void AlarmSoundSettingWidget::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

QAudioFormat AlarmSoundSettingWidget::pcmFormat()
{
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleSize(16);
    f.setCodec(QStringLiteral("audio/pcm"));
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setSampleType(QAudioFormat::SignedInt);   // the files hold signed samples
    return f;
}

QString AlarmSoundSettingWidget::speechFolder(const char *which)
{
    return appRootDir + QStringLiteral("/Speech/") + QLatin1String(which);
}

QString AlarmSoundSettingWidget::presetFilePath(int index) const
{
    return (speechFolder("default")
            + QString::asprintf("/default_index_%d_%s_%s.pcm", index, m_uiLanguage == 0 ? "zh" : "en",
                                m_voice == VoiceMale ? "male" : "female"))
        .left(1023);
}

QString AlarmSoundSettingWidget::customFilePath() const
{
    return speechFolder("custom") + QStringLiteral("/custom.pcm");
}

QString AlarmSoundSettingWidget::recordFilePath() const
{
    return speechFolder("record") + QStringLiteral("/record.pcm");
}

bool AlarmSoundSettingWidget::isOnline() const
{
    return m_online && m_tts.settings().usable();
}

QString AlarmSoundSettingWidget::statusText() const { return m_statusLabel ? m_statusLabel->text() : QString(); }
QString AlarmSoundSettingWidget::hintText() const { return m_hintLabel ? m_hintLabel->text() : QString(); }
void AlarmSoundSettingWidget::setHintTextForTest(const QString &text)
{
    if (m_hintLabel)
        m_hintLabel->setText(text);
}
QString AlarmSoundSettingWidget::countdownText() const { return m_countdownLabel ? m_countdownLabel->text() : QString(); }

void AlarmSoundSettingWidget::setCaptureSource(QIODevice *source, const QAudioFormat &format)
{
    m_captureSource = source;
    m_captureFormat = format;
}

void AlarmSoundSettingWidget::initUi()
{
    if (m_built)
        return;
    m_built = true;
    int32_t language = 0;
    if (m_uiLanguageForced >= 0)
        m_uiLanguage = m_uiLanguageForced;
    else if (getLocalConfig(15, &language) == 0)
        m_uiLanguage = language;
    auto *outer = new QVBoxLayout(this);
    if (m_uiLanguage == 2) {
        auto *label = new QLabel(tr("This feature does not support the current language"), this);
        label->setObjectName(QStringLiteral("unsupportedLabel"));
        outer->addWidget(label);
        return;
    }

    m_tabs = new QTabWidget(this);
    m_tabs->setMinimumSize(500, 300);
    m_tabs->setMaximumSize(1000, 500);

    auto *textTab = new QWidget(m_tabs);
    auto *grid = new QGridLayout(textTab);
    grid->setContentsMargins(10, 10, 10, 10);
    auto *soundLabel = new QLabel(tr("Alarm sound"), textTab);
    grid->addWidget(soundLabel, 0, 0, Qt::AlignHCenter);
    m_presetCombo = new QComboBox(textTab);
    m_presetCombo->setObjectName(QStringLiteral("presetCombo"));
    for (const char *t : kPresetTexts)
        m_presetCombo->addItem(tr(t));
    grid->addWidget(m_presetCombo, 0, 1, 1, 2);
    m_customEdit = new QLineEdit(textTab);
    m_customEdit->setObjectName(QStringLiteral("customEdit"));
    if (m_uiLanguage == 0) {
        m_customEdit->setMaxLength(25);
        m_customEdit->setToolTip(tr("Please enter the alarm text, up to 25 characters"));
    } else {
        m_customEdit->setMaxLength(50);
        m_customEdit->setToolTip(tr("Please enter the alarm text, up to 50 characters"));
    }
    m_customEdit->hide();
    grid->addWidget(m_customEdit, 1, 1, 1, 2);
    m_maleRadio = new QRadioButton(tr("Male"), textTab);
    m_maleRadio->setObjectName(QStringLiteral("maleRadio"));
    m_femaleRadio = new QRadioButton(tr("Female"), textTab);
    m_femaleRadio->setObjectName(QStringLiteral("femaleRadio"));
    m_femaleRadio->setChecked(true);
    grid->addWidget(m_maleRadio, 2, 1);
    grid->addWidget(m_femaleRadio, 2, 2);
    m_auditionBtn = new QPushButton(tr("Audition"), textTab);
    m_auditionBtn->setObjectName(QStringLiteral("auditionBtn"));
    m_uploadAudioBtn = new QPushButton(tr("Update audio files"), textTab);
    m_uploadAudioBtn->setObjectName(QStringLiteral("uploadAudioBtn"));
    grid->addWidget(m_auditionBtn, 3, 1);
    grid->addWidget(m_uploadAudioBtn, 3, 2);
    m_statusLabel = new QLabel(textTab);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setWordWrap(true);
    grid->addWidget(m_statusLabel, 4, 0, 2, 3);

    auto *recordTab = new QWidget(m_tabs);
    auto *column = new QVBoxLayout(recordTab);
    m_countdownLabel = new QLabel(recordTab);
    m_countdownLabel->setObjectName(QStringLiteral("countdownLabel"));
    m_countdownLabel->setAlignment(Qt::AlignCenter);
    QFont big = m_countdownLabel->font();
    big.setBold(true);
    big.setPointSize(15);
    m_countdownLabel->setFont(big);
    column->addWidget(m_countdownLabel, 2);
    auto *row1 = new QHBoxLayout;
    m_startRecordBtn = new QPushButton(tr("Start recording"), recordTab);
    m_startRecordBtn->setObjectName(QStringLiteral("startRecordBtn"));
    m_stopRecordBtn = new QPushButton(tr("Stop recording"), recordTab);
    m_stopRecordBtn->setObjectName(QStringLiteral("stopRecordBtn"));
    row1->addWidget(m_startRecordBtn);
    row1->addWidget(m_stopRecordBtn);
    row1->addStretch();
    column->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    m_auditionRecordBtn = new QPushButton(tr("Recording audition"), recordTab);
    m_auditionRecordBtn->setObjectName(QStringLiteral("auditionRecordBtn"));
    m_uploadRecordBtn = new QPushButton(tr("Update audio files"), recordTab);
    m_uploadRecordBtn->setObjectName(QStringLiteral("uploadRecordBtn"));
    row2->addWidget(m_auditionRecordBtn);
    row2->addWidget(m_uploadRecordBtn);
    row2->addStretch();
    column->addLayout(row2);
    m_hintLabel = new QLabel(tr("Please check whether the microphone can be used normally before recording"), recordTab);
    m_hintLabel->setObjectName(QStringLiteral("hintLabel"));
    column->addWidget(m_hintLabel);

    m_tabs->addTab(textTab, tr("Text to speech"));
    m_tabs->addTab(recordTab, tr("Recording"));
    outer->addWidget(m_tabs);

    m_recordTimer = new QTimer(this);
    m_recordTimer->setSingleShot(true);
    m_recordDownTimer = new QTimer(this);
    m_checkNetworkTimer = new QTimer(this);
    m_capturePump = new QTimer(this);

    connect(m_presetCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AlarmSoundSettingWidget::onCurrentIndexChanged);
    connect(m_maleRadio, &QRadioButton::clicked, this, &AlarmSoundSettingWidget::onRadioBtnMaleClicked);
    connect(m_femaleRadio, &QRadioButton::clicked, this, &AlarmSoundSettingWidget::onRadioBtnFemaleClicked);
    connect(m_auditionBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnAuditionClicked);
    connect(m_uploadAudioBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnUploadAudioClicked);
    connect(m_startRecordBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnStartRecordClicked);
    connect(m_stopRecordBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnStopRecordClicked);
    connect(m_auditionRecordBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnAuditionRecordClicked);
    connect(m_uploadRecordBtn, &QPushButton::clicked, this, &AlarmSoundSettingWidget::onBtnUploadRecordClicked);
    connect(m_recordTimer, &QTimer::timeout, this, &AlarmSoundSettingWidget::onRecordTimeout);
    connect(m_recordDownTimer, &QTimer::timeout, this, &AlarmSoundSettingWidget::onRecordDownTimeout);
    connect(m_checkNetworkTimer, &QTimer::timeout, this, &AlarmSoundSettingWidget::oncheckNetworkTimeout);
    connect(m_capturePump, &QTimer::timeout, this, [this] {
        if (m_inputDevice && m_recorded.size() < maxRecordBytes(m_recordFormat))
            m_recorded += m_inputDevice->read(maxRecordBytes(m_recordFormat) - m_recorded.size());
    });
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPingUserCenterDomainResult, this,
            &AlarmSoundSettingWidget::slotCheckNetworkResult);
    m_checkNetworkTimer->start(0);

    m_localEngine = OsSpeech::available();
    if (m_localEngine) {
        OsSpeech::selectVoice(m_uiLanguage);
        OsSpeech::setVolume(50);
        OsSpeech::setRate(0);
    }
    for (const char *f : {"default", "custom", "record"})
        QDir().mkpath(speechFolder(f));
}

void AlarmSoundSettingWidget::oncheckNetworkTimeout()
{
    m_checkNetworkTimer->stop();
    if (g_clientFunction)
        g_clientFunction->requestNetworkCheck(QString(), 1);
    else
        m_checkNetworkTimer->start(2000);   // no answer can come: look again later
}

void AlarmSoundSettingWidget::slotCheckNetworkResult(bool online)
{
    m_online = online;
    if (m_checkNetworkTimer)
        m_checkNetworkTimer->start(2000);
}

void AlarmSoundSettingWidget::setStatus(const QString &text)
{
    if (m_statusLabel)
        m_statusLabel->setText(text);
}

void AlarmSoundSettingWidget::onCurrentIndexChanged(int index)
{
    if (!m_built || !m_presetCombo)
        return;
    if (index == m_presetCombo->count() - 1) {
        m_customEdit->show();
        m_customMode = true;
        m_customEdit->setEnabled(true);
        if (isOnline()) {
            m_maleRadio->show();
            m_femaleRadio->show();
            setStatus(QString());
        } else if (m_localEngine) {
            m_maleRadio->hide();
            m_femaleRadio->hide();
            m_femaleRadio->setChecked(true);
            onRadioBtnFemaleClicked();
            setStatus(tr("No network connection, local text-to-speech engine is used, male and female voices cannot be selected"));
        } else {
            m_customEdit->setEnabled(false);
            setStatus(tr("No TTS engine available, please connect to the Internet"));
        }
    } else {
        m_customEdit->hide();
        m_customMode = false;
        m_maleRadio->show();
        m_femaleRadio->show();
        setStatus(QString());
    }
}

void AlarmSoundSettingWidget::onRadioBtnMaleClicked()
{
    if (m_voice != VoiceMale) {
        m_voice = VoiceMale;
        m_voiceChanged = true;
    }
}

void AlarmSoundSettingWidget::onRadioBtnFemaleClicked()
{
    if (m_voice != VoiceFemale) {
        m_voice = VoiceFemale;
        m_voiceChanged = true;
    }
}

QString AlarmSoundSettingWidget::currentText() const
{
    return m_customMode ? m_customEdit->text() : m_presetCombo->currentText();
}

bool AlarmSoundSettingWidget::speakToWaveFile(const QString &text, const QString &wavPath)
{
    QString error;
    // the text as UTF-8, at most 255 bytes, cut on a character boundary
    const std::string cut = TextToSpeechClient::cutUtf8(text.toStdString(), 255);
    if (OsSpeech::speakToWaveFile(QString::fromStdString(cut), wavPath, &error) != 0) {
        logPrintf(1, "AlarmSoundSettingWidget: local speech failed: %s", qPrintable(error));
        return false;
    }
    return true;
}

bool AlarmSoundSettingWidget::waveToPcm(const QString &wavPath, const QString &pcmPath)
{
    QString error;
    if (OsSpeech::waveToPcm(wavPath, pcmPath, &error) != 0) {
        logPrintf(1, "AlarmSoundSettingWidget: %s: %s", qPrintable(wavPath), qPrintable(error));
        return false;
    }
    return true;
}

AlarmSoundSettingWidget::Made AlarmSoundSettingWidget::makeAudioFile(Purpose purpose, QString *path)
{
    if (!m_customMode) {
        const int index = m_presetCombo->currentIndex();
        *path = presetFilePath(index);
        if (QFileInfo::exists(*path))
            return Made::Ready;
        if (isOnline()) {
            startOnlineSynthesis(purpose, *path, currentText(), false);
            return Made::Pending;
        }
        if (m_localEngine && m_voice == VoiceFemale) {
            const QString wav = speechFolder("default")
                                + QString::asprintf("/default_index_%d_%s.wav", index, "female");
            if (speakToWaveFile(currentText(), wav) && waveToPcm(wav, *path)) {
                setStatus(tr("No network connection, use local text-to-speech engine"));
                return Made::Ready;
            }
            setStatus(tr("Speech synthesis failed"));
            return Made::Failed;
        }
        if (m_localEngine) {
            setStatus(tr("No network connection, use local text-to-speech engine, please choose female voice"));
            return Made::Failed;
        }
        setStatus(tr("The local file is missing, there is no text-to-speech engine available, please connect to the network"));
        return Made::Failed;
    }

    const QString text = m_customEdit->text();
    if (text.isEmpty()) {
        setStatus(tr("Please enter the alarm text, no more than 25 characters"));
        return Made::Failed;
    }
    *path = customFilePath();
    if (text == m_lastCustomText && m_voice == m_lastCustomVoice && !m_voiceChanged && QFileInfo::exists(*path))
        return Made::Ready;
    m_voiceChanged = false;
    // the old file must never stand in for a new text that could not be spoken
    QFile::remove(*path);
    m_lastCustomText.clear();
    m_lastCustomVoice = -1;
    if (isOnline()) {
        startOnlineSynthesis(purpose, *path, text, true);
        return Made::Pending;
    }
    if (m_localEngine) {
        const QString wav = speechFolder("custom") + QStringLiteral("/custom.wav");
        if (speakToWaveFile(text, wav) && waveToPcm(wav, *path)) {
            m_lastCustomText = text;
            m_lastCustomVoice = m_voice;
            return Made::Ready;
        }
        setStatus(tr("Speech synthesis failed"));
        return Made::Failed;
    }
    setStatus(tr("No TTS engine available, please connect to the Internet"));
    return Made::Failed;
}

void AlarmSoundSettingWidget::startOnlineSynthesis(Purpose purpose, const QString &pcmPath, const QString &text,
                                                   bool custom)
{
    joinWorker();
    setAction(ActionSynthesis);
    const std::string base = pcmPath.left(pcmPath.size() - 4).toStdString();
    const std::string utf8 = TextToSpeechClient::cutUtf8(text.toStdString(), 255);
    const int voice = m_voice;
    m_workerRunning = true;
    m_worker = std::thread([this, base, utf8, voice, purpose, pcmPath, text, custom] {
        const int r = m_tts.textToAudio(base.c_str(), utf8.c_str(), voice, 5, 5, 5, 5);
        QMetaObject::invokeMethod(this, [this, r, purpose, pcmPath, text, custom] {
            onSynthesisDone(r, purpose, pcmPath, text, custom);
        }, Qt::QueuedConnection);
        m_workerRunning = false;
    });
}

void AlarmSoundSettingWidget::onSynthesisDone(int result, Purpose purpose, QString pcmPath, QString text, bool custom)
{
    joinWorker();
    setAction(ActionNone);
    if (result != 0 || !QFileInfo::exists(pcmPath)) {
        logPrintf(1, "AlarmSoundSettingWidget: online synthesis failed (%d)", result);
        QFile::remove(pcmPath);
        setStatus(tr("Speech synthesis failed, please check the network"));
        emit synthesisFinished(result);
        return;
    }
    if (custom) {
        m_lastCustomText = text;
        m_lastCustomVoice = m_voice;
    }
    emit synthesisFinished(result);
    continueWith(purpose, pcmPath);
}

void AlarmSoundSettingWidget::continueWith(Purpose purpose, const QString &path)
{
    if (purpose == Purpose::Upload) {
        uploadFile(path, m_statusLabel);
        return;
    }
    const QString keep = statusText();
    if (playPcmFile(path))
        setStatus(keep == tr("No network connection, use local text-to-speech engine") ? keep : QString());
}

void AlarmSoundSettingWidget::onBtnAuditionClicked()
{
    if (!m_built || isBusy())
        return;
    setStatus(QString());
    m_auditionBtn->setEnabled(false);
    QString path;
    const Made made = makeAudioFile(Purpose::Play, &path);
    if (made == Made::Ready)
        continueWith(Purpose::Play, path);
    updateButtons();
}

void AlarmSoundSettingWidget::onBtnUploadAudioClicked()
{
    if (!m_built || isBusy())
        return;
    setStatus(QString());
    m_uploadAudioBtn->setEnabled(false);
    QString path;
    if (makeAudioFile(Purpose::Upload, &path) == Made::Ready)
        uploadFile(path, m_statusLabel);
    updateButtons();
}

void AlarmSoundSettingWidget::uploadFile(const QString &path, QLabel *messageLabel)
{
    setAction(ActionUpload);
    const int r = s_upload(m_loginHandle, QFile::encodeName(path).constData());
    setAction(ActionNone);
    logPrintf(2, "AlarmSoundSettingWidget: upload of %s: %d", qPrintable(path), r);
    messageLabel->setText(r < 0 ? tr("Audio file update failed") : tr("Audio file update successfully"));
}

bool AlarmSoundSettingWidget::playPcmFile(const QString &path)
{
    m_lastPlayed = path;
    auto *file = new QFile(path, this);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return false;
    }
    const QAudioFormat format = pcmFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        logPrintf(1, "AlarmSoundSettingWidget: no audio output takes 8 kHz 16-bit mono");
        delete file;
        return false;
    }
    m_file = file;
    m_audioOutput = new QAudioOutput(device, format, this);
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &AlarmSoundSettingWidget::handleStateChanged);
    setAction(ActionPlay);
    m_audioOutput->start(m_file);
    if (m_audioOutput->error() != QAudio::NoError) {
        stopPlayback();
        return false;
    }
    return true;
}

void AlarmSoundSettingWidget::stopPlayback()
{
    if (QAudioOutput *out = m_audioOutput) {
        m_audioOutput = nullptr;
        out->disconnect(this);
        out->stop();
        out->deleteLater();
    }
    if (m_file) {
        m_file->close();
        m_file->deleteLater();
        m_file = nullptr;
    }
    if (m_action == ActionPlay)
        setAction(ActionNone);
}

void AlarmSoundSettingWidget::handleStateChanged(QAudio::State state)
{
    if (!m_audioOutput)
        return;
    // the end of the data, or an output that stopped on an error, gives the buttons back
    if (state == QAudio::IdleState || (state == QAudio::StoppedState && m_audioOutput->error() != QAudio::NoError))
        stopPlayback();
}

void AlarmSoundSettingWidget::setAction(Action action)
{
    m_action = action;
    updateButtons();
}

void AlarmSoundSettingWidget::updateButtons()
{
    if (!m_auditionBtn)
        return;
    const bool idle = m_action == ActionNone;
    for (QPushButton *b : {m_auditionBtn, m_uploadAudioBtn, m_startRecordBtn, m_auditionRecordBtn, m_uploadRecordBtn})
        b->setEnabled(idle);
    m_stopRecordBtn->setEnabled(idle || m_action == ActionRecord);
}

void AlarmSoundSettingWidget::showCountdown()
{
    m_countdownLabel->setText(QStringLiteral("%1`%2``").arg(m_downSeconds).arg(m_downHundredths, 2, 10, QLatin1Char(' ')));
}

void AlarmSoundSettingWidget::onBtnStartRecordClicked()
{
    if (!m_built || isBusy())
        return;
    m_recorded.clear();
    QFile::remove(recordFilePath());
    if (m_captureSource) {
        m_recordFormat = m_captureFormat;
        m_inputDevice = m_captureSource;
        m_capturePump->start(20);
    } else {
        const QAudioDeviceInfo device = s_inputDevice();
        if (device.isNull()) {
            m_hintLabel->setText(tr("No microphone is available"));
            return;
        }
        QAudioFormat format = pcmFormat();
        if (!device.isFormatSupported(format))
            format = device.nearestFormat(format);
        m_recordFormat = format;
        m_audioInput = new QAudioInput(device, format, this);
        // a device that fails once opened (no capture behind it) ends the recording and says so
        connect(m_audioInput, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_recording && m_audioInput && m_audioInput->error() != QAudio::NoError) {
                finishRecording();
                m_hintLabel->setText(tr("The microphone could not be opened"));
            }
        });
        m_inputDevice = m_audioInput->start();
        if (!m_inputDevice || m_audioInput->error() != QAudio::NoError) {
            m_audioInput->deleteLater();
            m_audioInput = nullptr;
            m_inputDevice = nullptr;
            m_hintLabel->setText(tr("The microphone could not be opened"));
            return;
        }
        m_capturePump->start(20);
    }
    m_recordTimer->start(kRecordMs);
    m_recordDownTimer->start(10);
    m_downSeconds = kRecordMs / 1000;
    m_downHundredths = 0;
    showCountdown();
    m_recording = true;
    setAction(ActionRecord);
    m_hintLabel->setText(tr("Maximum recording time is 8 seconds"));
}

void AlarmSoundSettingWidget::onRecordDownTimeout()
{
    if (m_downHundredths > 0) {
        --m_downHundredths;
    } else if (m_downSeconds > 0) {
        --m_downSeconds;
        m_downHundredths = 99;
    }
    if (m_downSeconds == 0 && m_downHundredths == 0)
        m_recordDownTimer->stop();
    showCountdown();
}

void AlarmSoundSettingWidget::finishRecording()
{
    m_recordTimer->stop();
    m_recordDownTimer->stop();
    if (!m_recording)
        return;
    m_recording = false;
    m_capturePump->stop();
    if (m_inputDevice && m_recorded.size() < maxRecordBytes(m_recordFormat))
        m_recorded += m_inputDevice->read(maxRecordBytes(m_recordFormat) - m_recorded.size());
    m_inputDevice = nullptr;
    if (m_audioInput) {
        m_audioInput->stop();
        m_audioInput->deleteLater();
        m_audioInput = nullptr;
    }
    setAction(ActionNone);
    QByteArray pcm = m_recorded;
    m_recorded.clear();
    if (pcm.isEmpty()) {
        // nothing came in: no recording file, and the operator is told why
        m_hintLabel->setText(tr("No microphone is available"));
        return;
    }
    if (!isPcmFormat(m_recordFormat)) {
        // the device recorded in another format: keep only 8 kHz mono 16-bit
        QString error;
        const bool unsignedWide = m_recordFormat.sampleType() == QAudioFormat::UnSignedInt && m_recordFormat.sampleSize() != 8;
        if (unsignedWide || m_recordFormat.byteOrder() != QAudioFormat::LittleEndian
            || OsSpeech::convertToPcm8k(pcm, m_recordFormat.sampleRate(), m_recordFormat.channelCount(),
                                        m_recordFormat.sampleSize(), m_recordFormat.sampleType() == QAudioFormat::Float,
                                        &pcm, &error) != 0) {
            logPrintf(1, "AlarmSoundSettingWidget: the recording could not be converted: %s", qPrintable(error));
            m_hintLabel->setText(tr("The recording format is not supported"));
            return;
        }
    }
    QSaveFile out(recordFilePath());
    if (!out.open(QIODevice::WriteOnly) || out.write(pcm) != pcm.size() || !out.commit())
        m_hintLabel->setText(tr("The recording could not be saved"));
}

void AlarmSoundSettingWidget::onRecordTimeout()
{
    finishRecording();
    m_downSeconds = 0;
    m_downHundredths = 0;
    showCountdown();
}

void AlarmSoundSettingWidget::onBtnStopRecordClicked()
{
    const bool was = m_recording;
    finishRecording();
    if (was && m_hintLabel->text() == tr("Maximum recording time is 8 seconds"))
        m_hintLabel->clear();
    else if (!was && !m_captureSource && s_inputDevice().isNull())
        m_hintLabel->setText(tr("No microphone is available"));   // not a blank line: why nothing was recorded
    else if (!was && m_hintLabel->text() != tr("The microphone could not be opened"))
        m_hintLabel->clear();
}

void AlarmSoundSettingWidget::onBtnAuditionRecordClicked()
{
    if (!m_built || isBusy())
        return;
    if (!QFileInfo::exists(recordFilePath())) {
        m_hintLabel->setText(tr("Please record first"));
        return;
    }
    m_hintLabel->clear();
    playPcmFile(recordFilePath());
    updateButtons();
}

void AlarmSoundSettingWidget::onBtnUploadRecordClicked()
{
    if (!m_built || isBusy())
        return;
    if (!QFileInfo::exists(recordFilePath())) {
        m_hintLabel->setText(tr("Please record first"));
        return;
    }
    uploadFile(recordFilePath(), m_hintLabel);
}
