// The local speech engine: speech into a WAV file, and WAV files of every shape into the
// alarm sound format (8 kHz, mono, signed 16-bit), checked by the samples and by ffmpeg.

#include "os_speech.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

void putLe(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray c(id, 4);
    putLe(c, quint32(body.size()), 4);
    c += body;
    if (body.size() & 1)
        c += '\0';
    return c;
}

// 16-bit PCM at rate and channels, a 1 kHz tone of the given frames
QByteArray wave(int rate, int channels, int frames, const QList<QByteArray> &before = {}, qint64 dataSizeOverride = -1)
{
    QByteArray fmt;
    putLe(fmt, 1, 2);
    putLe(fmt, quint32(channels), 2);
    putLe(fmt, quint32(rate), 4);
    putLe(fmt, quint32(rate * channels * 2), 4);
    putLe(fmt, quint32(channels * 2), 2);
    putLe(fmt, 16, 2);
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            putLe(data, quint16(qint16(10000 * std::sin(2 * M_PI * 1000.0 * i / rate))), 2);
    QByteArray body = "WAVE" + chunk("fmt ", fmt);
    for (const QByteArray &b : before)
        body += b;
    QByteArray d = chunk("data", data);
    if (dataSizeOverride >= 0) {
        d = QByteArray("data", 4);
        putLe(d, quint32(dataSizeOverride), 4);
        d += data;
    }
    body += d;
    QByteArray riff("RIFF", 4);
    putLe(riff, quint32(body.size()), 4);
    return riff + body;
}

double rms(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int n = pcm.size() / 2;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / n) : 0;
}

} // namespace

class TestOsSpeech : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void speaksAPresetIntoPcm()
    {
        if (!OsSpeech::available())
            QSKIP("espeak-ng with Mandarin and English voices is not installed");
        for (int language : {1, 0}) {
            QVERIFY(OsSpeech::selectVoice(language));
            const QString wav = m_dir.filePath(QStringLiteral("preset%1.wav").arg(language));
            const QString pcm = m_dir.filePath(QStringLiteral("preset%1.pcm").arg(language));
            const QString text = language == 0 ? QStringLiteral("\u8b66\u544a\u533a\u57df\uff0c\u8bf7\u5c3d\u5feb\u79bb\u5f00")
                                               : QStringLiteral("Warning area, please leave quickly");
            QCOMPARE(OsSpeech::speakToWaveFile(text, wav), 0);
            QCOMPARE(OsSpeech::waveToPcm(wav, pcm), 0);
            QFile f(pcm);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray samples = f.readAll();
            // a short phrase: between 1 and 8 seconds of 8 kHz 16-bit mono
            QVERIFY2(samples.size() > 16000 && samples.size() < 128000, qPrintable(QString::number(samples.size())));
            QVERIFY(samples.size() % 2 == 0);
            QVERIFY(rms(samples) > 300);
            // ffmpeg reads it as that format and hears it
            QProcess ff;
            ff.start("ffmpeg", {"-hide_banner", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", pcm, "-af",
                                "volumedetect", "-f", "null", "-"});
            QVERIFY(ff.waitForFinished(30000));
            const QString out = QString::fromUtf8(ff.readAllStandardError());
            const QRegularExpressionMatch m = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(out);
            QVERIFY2(m.hasMatch(), qPrintable(out));
            QVERIFY2(m.captured(1).toDouble() > -40.0, qPrintable(m.captured(0)));
        }
    }

    void convertsWavesOfOtherShapes()
    {
        // 16 kHz stereo with a LIST chunk of odd length (padded) before the data
        const QString wav = write("extra.wav", wave(16000, 2, 16000, {chunk("LIST", "INFOabc"), chunk("fact", "1234")}));
        const QString pcm = m_dir.filePath("extra.pcm");
        QCOMPARE(OsSpeech::waveToPcm(wav, pcm), 0);
        QFile f(pcm);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray samples = f.readAll();
        QVERIFY2(qAbs(samples.size() - 16000) < 200, qPrintable(QString::number(samples.size())));   // 1 s at 8 kHz
        QVERIFY(rms(samples) > 5000);
    }

    void brokenWavesGiveNoPcm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut short") << wave(8000, 1, 8000).left(2000);
        QTest::newRow("data size past the end") << wave(8000, 1, 100, {}, 100000);
        QTest::newRow("no data chunk") << wave(8000, 1, 0, {}).replace("data", "junk");
        QTest::newRow("not RIFF") << QByteArray("ID3\x03 not a wave file at all");
        QTest::newRow("empty") << QByteArray();
    }
    void brokenWavesGiveNoPcm()
    {
        QFETCH(QByteArray, bytes);
        const QString wav = write("broken.wav", bytes);
        const QString pcm = m_dir.filePath("broken.pcm");
        QFile::remove(pcm);
        QString error;
        QVERIFY(OsSpeech::waveToPcm(wav, pcm, &error) < 0);
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(pcm));
    }

    void speakingAloudWithoutAnOutputFailsCleanly()
    {
        if (!OsSpeech::available())
            QSKIP("espeak-ng is not installed");
        QString error;
        const int r = OsSpeech::speakAloud(QStringLiteral("hello"), &error);
        // with an output device it plays; without one it fails at once with a reason
        if (r != 0)
            QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOsSpeech)
#include "tst_os_speech.moc"
