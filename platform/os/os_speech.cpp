#include "os_speech.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <espeak-ng/speak_lib.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A WAV file larger than this is refused rather than read whole.
constexpr qint64 kMaxWaveBytes = 64LL * 1024 * 1024;

std::mutex &engineMutex()
{
    static std::mutex m;
    return m;
}

struct Engine {
    bool started = false;
    bool voices = false;
    int sampleRate = 0;
    std::vector<short> *sink = nullptr;   // the synthesis in progress
};

Engine &engine()
{
    static Engine e;
    return e;
}

int synthSink(short *wav, int samples, espeak_EVENT *)
{
    Engine &e = engine();
    if (wav && samples > 0 && e.sink)
        e.sink->insert(e.sink->end(), wav, wav + samples);
    return 0;
}

bool hasLanguage(const char *wanted)
{
    const espeak_VOICE **list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        // languages: a priority byte, a name and its zero, repeated, ended by a zero byte
        const char *p = list[i]->languages;
        while (p && *p) {
            const char *name = p + 1;
            if (std::strcmp(name, wanted) == 0 || (std::strncmp(name, wanted, std::strlen(wanted)) == 0
                                                   && name[std::strlen(wanted)] == '-'))
                return true;
            p = name + std::strlen(name) + 1;
        }
    }
    return false;
}

// Called with the mutex held.
bool startEngine()
{
    Engine &e = engine();
    if (e.started)
        return e.voices;
    e.started = true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
    if (rate <= 0)
        return false;
    e.sampleRate = rate;
    espeak_SetSynthCallback(synthSink);
    e.voices = hasLanguage("cmn") && hasLanguage("en");
    if (e.voices)
        espeak_SetVoiceByName("en+f3");
    return e.voices;
}

int fail(QString *error, const QString &text, int code = -1)
{
    if (error)
        *error = text;
    return code;
}

// Called with the mutex held.
int synthesize(const QString &text, std::vector<short> *samples, QString *error)
{
    if (!startEngine())
        return fail(error, QStringLiteral("the speech engine or its voices are not installed"));
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return fail(error, QStringLiteral("no text"));
    engine().sink = samples;
    const espeak_ERROR r = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    engine().sink = nullptr;
    if (r != EE_OK)
        return fail(error, QStringLiteral("speech synthesis failed (%1)").arg(int(r)));
    if (samples->empty())
        return fail(error, QStringLiteral("the engine produced no sound"));
    return 0;
}

void putLe(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

QByteArray waveFile(const std::vector<short> &samples, int rate)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray b;
    b.reserve(int(44 + dataBytes));
    b.append("RIFF");
    putLe(b, 36 + dataBytes, 4);
    b.append("WAVEfmt ");
    putLe(b, 16, 4);
    putLe(b, 1, 2);               // PCM
    putLe(b, 1, 2);               // mono
    putLe(b, quint32(rate), 4);
    putLe(b, quint32(rate) * 2, 4);
    putLe(b, 2, 2);
    putLe(b, 16, 2);
    b.append("data");
    putLe(b, dataBytes, 4);
    for (short s : samples)
        putLe(b, quint16(s), 2);
    return b;
}

quint32 le(const char *p, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

struct WaveData {
    int format = 0, channels = 0, rate = 0, bits = 0;
    QByteArray samples;
};

bool parseWave(const QByteArray &file, WaveData *w, QString *error)
{
    if (file.size() < 12 || std::memcmp(file.constData(), "RIFF", 4) != 0
        || std::memcmp(file.constData() + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("not a RIFF WAVE file")), false;
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= file.size()) {
        const char *h = file.constData() + pos;
        const qint64 size = le(h + 4, 4);
        const qint64 body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || body + size > file.size())
                return fail(error, QStringLiteral("short format chunk")), false;
            const char *f = file.constData() + body;
            w->format = int(le(f, 2));
            w->channels = int(le(f + 2, 2));
            w->rate = int(le(f + 4, 4));
            w->bits = int(le(f + 14, 2));
            if (w->format == 0xFFFE && size >= 26)
                w->format = int(le(f + 24, 2));   // the sub-format of an extensible header
            haveFormat = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, QStringLiteral("data chunk before the format chunk")), false;
            if (body + size > file.size())
                return fail(error, QStringLiteral("the file ends inside its data chunk")), false;
            w->samples = file.mid(int(body), int(size));
            return true;
        }
        pos = body + size + (size & 1);   // chunks are padded to an even length
    }
    return fail(error, QStringLiteral("no data chunk")), false;
}

int playSamples(const QByteArray &pcm, int rate, int channels, QString *error)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull())
        return fail(error, QStringLiteral("no audio output device"));
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    if (!device.isFormatSupported(format))
        return fail(error, QStringLiteral("the audio output does not take 16-bit PCM at %1 Hz").arg(rate));
    QByteArray data = pcm;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QAudioOutput output(device, format);
    QEventLoop loop;
    QObject::connect(&output, &QAudioOutput::stateChanged, &loop, [&](QAudio::State s) {
        if (s == QAudio::IdleState || s == QAudio::StoppedState)
            loop.quit();
    });
    // a hung device must not hold the caller for ever: the sound's length plus a margin
    QTimer::singleShot(int(qint64(data.size()) * 1000 / (qint64(rate) * channels * 2)) + 3000, &loop, &QEventLoop::quit);
    output.start(&buffer);
    if (output.error() != QAudio::NoError)
        return fail(error, QStringLiteral("the audio output did not start"));
    loop.exec();
    const bool ok = output.error() == QAudio::NoError;
    output.stop();
    return ok ? 0 : fail(error, QStringLiteral("the audio output stopped on an error"));
}

} // namespace

namespace OsSpeech {

bool available()
{
    std::lock_guard<std::mutex> lock(engineMutex());
    return startEngine();
}

bool selectVoice(int uiLanguageType)
{
    std::lock_guard<std::mutex> lock(engineMutex());
    if (!startEngine())
        return false;
    return espeak_SetVoiceByName(uiLanguageType == 0 ? "cmn+f3" : "en+f3") == EE_OK;
}

void setRate(int rate)
{
    std::lock_guard<std::mutex> lock(engineMutex());
    if (!startEngine())
        return;
    rate = qBound(-10, rate, 10);
    // the Windows rate scale: each step about 10 % faster or slower than normal (175 wpm)
    espeak_SetParameter(espeakRATE, qBound(80, 175 + rate * 17, 450), 0);
}

void setVolume(int volume)
{
    std::lock_guard<std::mutex> lock(engineMutex());
    if (!startEngine())
        return;
    espeak_SetParameter(espeakVOLUME, qBound(0, volume, 100) * 2, 0);
}

int speakToWaveFile(const QString &text, const QString &wavPath, QString *error)
{
    std::vector<short> samples;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(engineMutex());
        const int r = synthesize(text, &samples, error);
        if (r != 0)
            return r;
        rate = engine().sampleRate;
    }
    QSaveFile out(wavPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(waveFile(samples, rate)) < 0 || !out.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(wavPath));
    return 0;
}

int speakAloud(const QString &text, QString *error)
{
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        return fail(error, QStringLiteral("no audio output device"));
    std::vector<short> samples;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(engineMutex());
        const int r = synthesize(text, &samples, error);
        if (r != 0)
            return r;
        rate = engine().sampleRate;
    }
    return playSamples(QByteArray(reinterpret_cast<const char *>(samples.data()), int(samples.size() * 2)),
                       rate, 1, error);
}

int playWaveFile(const QString &wavPath, QString *error)
{
    QFile f(wavPath);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxWaveBytes)
        return fail(error, QStringLiteral("cannot read %1").arg(wavPath));
    WaveData w;
    if (!parseWave(f.readAll(), &w, error))
        return -2;
    if (w.format != 1 || w.bits != 16 || w.channels < 1 || w.rate <= 0)
        return fail(error, QStringLiteral("only 16-bit PCM wave files are played"), -3);
    return playSamples(w.samples, w.rate, w.channels, error);
}

int convertToPcm8k(const QByteArray &samples, int sampleRate, int channels, int bitsPerSample,
                   bool isFloat, QByteArray *out, QString *error)
{
    AVSampleFormat in = AV_SAMPLE_FMT_NONE;
    if (isFloat && bitsPerSample == 32)
        in = AV_SAMPLE_FMT_FLT;
    else if (!isFloat && bitsPerSample == 8)
        in = AV_SAMPLE_FMT_U8;
    else if (!isFloat && bitsPerSample == 16)
        in = AV_SAMPLE_FMT_S16;
    else if (!isFloat && bitsPerSample == 32)
        in = AV_SAMPLE_FMT_S32;
    if (in == AV_SAMPLE_FMT_NONE || channels < 1 || channels > 8 || sampleRate < 1000 || sampleRate > 384000)
        return fail(error, QStringLiteral("unsupported sample format (%1 Hz, %2 channels, %3 bits)")
                               .arg(sampleRate).arg(channels).arg(bitsPerSample), -3);
    const int frameBytes = channels * bitsPerSample / 8;
    const int inFrames = samples.size() / frameBytes;
    AVChannelLayout inLayout, outLayout = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_default(&inLayout, channels);
    SwrContext *swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, 8000, &inLayout, in, sampleRate, 0, nullptr) < 0
        || swr_init(swr) < 0) {
        swr_free(&swr);
        return fail(error, QStringLiteral("the resampler did not start"), -4);
    }
    const int maxOut = swr_get_out_samples(swr, inFrames) + 256;
    out->resize(maxOut * 2);
    uint8_t *dst = reinterpret_cast<uint8_t *>(out->data());
    const uint8_t *src = reinterpret_cast<const uint8_t *>(samples.constData());
    int n = swr_convert(swr, &dst, maxOut, &src, inFrames);
    int total = n > 0 ? n : 0;
    if (n >= 0) {
        uint8_t *rest = dst + total * 2;
        const int m = swr_convert(swr, &rest, maxOut - total, nullptr, 0);   // drain the filter
        if (m > 0)
            total += m;
    }
    swr_free(&swr);
    av_channel_layout_uninit(&inLayout);
    if (n < 0) {
        out->clear();
        return fail(error, QStringLiteral("resampling failed"), -4);
    }
    out->resize(total * 2);
    return 0;
}

int waveToPcm(const QString &wavPath, const QString &pcmPath, QString *error)
{
    QFile f(wavPath);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1").arg(wavPath));
    if (f.size() > kMaxWaveBytes)
        return fail(error, QStringLiteral("%1 is larger than %2 bytes").arg(wavPath).arg(kMaxWaveBytes));
    WaveData w;
    if (!parseWave(f.readAll(), &w, error))
        return -2;
    if (w.format != 1 && w.format != 3)
        return fail(error, QStringLiteral("wave format %1 is not PCM").arg(w.format), -3);
    QByteArray pcm;
    const int r = convertToPcm8k(w.samples, w.rate, w.channels, w.bits, w.format == 3, &pcm, error);
    if (r != 0)
        return r;
    QSaveFile out(pcmPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(pcm) != pcm.size() || !out.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(pcmPath), -5);
    return 0;
}

} // namespace OsSpeech
