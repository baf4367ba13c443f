#pragma once
// The local speech engine: espeak-ng through its library, in place of the Windows speech
// voices. Every call may come from any thread; the engine is process-wide and calls are
// serialised.

#include <QByteArray>
#include <QString>

namespace OsSpeech {

// True when espeak-ng starts and both a Mandarin ("cmn") and an English voice are installed.
bool available();
// UI language type 0 speaks Mandarin, every other type English; always a female variant.
bool selectVoice(int uiLanguageType);
// Rate 0 is the engine's normal speed; -10..10 like the Windows voice rate.
void setRate(int rate);
// 0..100.
void setVolume(int volume);

// Speaks the text (passed as data, never through a shell) into a 16-bit mono WAV file,
// replacing it. 0 on success, negative on failure (then no file is left).
int speakToWaveFile(const QString &text, const QString &wavPath, QString *error = nullptr);
// Speaks aloud on the default audio output and waits; negative without an output device.
int speakAloud(const QString &text, QString *error = nullptr);
// Plays a WAV file on the default audio output and waits; negative on any failure.
int playWaveFile(const QString &wavPath, QString *error = nullptr);

// Reads a RIFF WAVE file chunk by chunk up to "data" and writes its samples as raw PCM,
// 8,000 Hz, mono, signed 16-bit little-endian. 0 on success; negative (no PCM file) for a
// file that is not a WAV, has no "fmt " or "data" chunk, is cut short or in a format
// that cannot be converted.
int waveToPcm(const QString &wavPath, const QString &pcmPath, QString *error = nullptr);
// The same conversion from samples already in memory (a recording in another format).
int convertToPcm8k(const QByteArray &samples, int sampleRate, int channels, int bitsPerSample,
                   bool isFloat, QByteArray *out, QString *error = nullptr);

} // namespace OsSpeech
