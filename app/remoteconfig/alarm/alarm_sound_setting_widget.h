#pragma once
// The alarm sound page: makes the sound a LAN device plays as its alarm, from a preset
// phrase, a typed text (the online speech service when it is reachable and set up, else
// the local espeak-ng engine) or the microphone (up to 8 s), plays it and uploads it.
// Every file is raw PCM, 8,000 Hz, mono, signed 16-bit little-endian, under
// appRootDir + "/Speech/{default,custom,record}". Online synthesis runs on a worker thread
// (joined before the page goes) with the audio buttons disabled; one audio action runs
// at a time.

#include "text_to_speech_client.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <thread>

class QAudioInput;
class QAudioOutput;
class QComboBox;
class QFile;
class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

class AlarmSoundSettingWidget : public QWidget
{
    Q_OBJECT
public:
    enum Voice { VoiceFemale = 0, VoiceMale = 1 };
    static constexpr int kPresetCount = 7;
    static constexpr int kRecordMs = 8000;

    AlarmSoundSettingWidget(int64_t loginHandle, QWidget *parent = nullptr);
    ~AlarmSoundSettingWidget() override;

    void initUi();

    // The device call that uploads a file; tests put a recorder in its place.
    using UploadFunction = int (*)(int64_t loginHandle, const char *path);
    static void setUploadFunction(UploadFunction f);
    // The microphone recording opens: the default input device; tests put a stand-in there
    // (a null device: no microphone on this PC).
    using InputDeviceFunction = QAudioDeviceInfo (*)();
    static void setInputDeviceFunction(InputDeviceFunction f);

    // Tests: the engines and sources the page would find on its own.
    void setLocalEngineAvailable(bool available) { m_localEngine = available; }
    // The UI language type (0 Chinese, 1 English, 2 Turkish, 3 Russian) in place of the
    // local configuration's; before initUi.
    void setUiLanguageType(int type) { m_uiLanguageForced = type; }
    void setTtsSettings(const TtsSettings &settings) { m_tts.setSettings(settings); }
    // Records from this device, in this format, instead of the default microphone.
    void setCaptureSource(QIODevice *source, const QAudioFormat &format);

    bool isOnline() const;
    bool isBusy() const { return m_action != ActionNone; }
    int voice() const { return m_voice; }
    QString lastPlayedFile() const { return m_lastPlayed; }
    QString statusText() const;
    QString hintText() const;
    void setHintTextForTest(const QString &text);
    QString countdownText() const;
    QString presetFilePath(int index) const;
    QString customFilePath() const;
    QString recordFilePath() const;
    static QString speechFolder(const char *which);
    // The playback and stored format: 8 kHz, mono, signed 16-bit little-endian.
    static QAudioFormat pcmFormat();

signals:
    // an online synthesis ended (tests wait for it)
    void synthesisFinished(int result);

public slots:
    void onCurrentIndexChanged(int index);
    void onRadioBtnMaleClicked();
    void onRadioBtnFemaleClicked();
    void onBtnAuditionClicked();
    void onBtnUploadAudioClicked();
    void onBtnStartRecordClicked();
    void onBtnStopRecordClicked();
    void onBtnAuditionRecordClicked();
    void onBtnUploadRecordClicked();
    void onRecordTimeout();
    void onRecordDownTimeout();
    void oncheckNetworkTimeout();
    void handleStateChanged(QAudio::State state);
    void slotCheckNetworkResult(bool online);

private:
    enum Action { ActionNone, ActionSynthesis, ActionPlay, ActionRecord, ActionUpload };
    enum class Purpose { Play, Upload };
    enum class Made { Ready, Pending, Failed };

    Made makeAudioFile(Purpose purpose, QString *path);
    void continueWith(Purpose purpose, const QString &path);
    void startOnlineSynthesis(Purpose purpose, const QString &pcmPath, const QString &text, bool custom);
    void onSynthesisDone(int result, Purpose purpose, QString pcmPath, QString text, bool custom);
    bool speakToWaveFile(const QString &text, const QString &wavPath);
    bool waveToPcm(const QString &wavPath, const QString &pcmPath);
    bool playPcmFile(const QString &path);
    void stopPlayback();
    void finishRecording();
    void uploadFile(const QString &path, QLabel *messageLabel);
    void setAction(Action action);
    void updateButtons();
    void showCountdown();
    void setStatus(const QString &text);
    QString currentText() const;
    void joinWorker();

    int64_t m_loginHandle = 0;
    int m_voice = VoiceFemale;
    bool m_voiceChanged = false;
    bool m_online = false;
    bool m_localEngine = false;
    bool m_customMode = false;
    bool m_recording = false;
    bool m_built = false;
    QString m_lastCustomText;
    int m_lastCustomVoice = -1;
    int m_uiLanguage = 0;
    int m_uiLanguageForced = -1;
    int m_downSeconds = 0;
    int m_downHundredths = 0;
    Action m_action = ActionNone;
    QString m_lastPlayed;

    TextToSpeechClient m_tts;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};

    QFile *m_file = nullptr;
    QAudioInput *m_audioInput = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    QByteArray m_recorded;
    QAudioFormat m_recordFormat;
    QPointer<QIODevice> m_captureSource;
    QAudioFormat m_captureFormat;
    QIODevice *m_inputDevice = nullptr;
    QTimer *m_recordTimer = nullptr;
    QTimer *m_recordDownTimer = nullptr;
    QTimer *m_checkNetworkTimer = nullptr;
    QTimer *m_capturePump = nullptr;

    QTabWidget *m_tabs = nullptr;
    QComboBox *m_presetCombo = nullptr;
    QLineEdit *m_customEdit = nullptr;
    QRadioButton *m_maleRadio = nullptr;
    QRadioButton *m_femaleRadio = nullptr;
    QPushButton *m_auditionBtn = nullptr;
    QPushButton *m_uploadAudioBtn = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_countdownLabel = nullptr;
    QPushButton *m_startRecordBtn = nullptr;
    QPushButton *m_stopRecordBtn = nullptr;
    QPushButton *m_auditionRecordBtn = nullptr;
    QPushButton *m_uploadRecordBtn = nullptr;
    QLabel *m_hintLabel = nullptr;
};
