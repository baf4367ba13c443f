#pragma once
// The picture of a virtual camera: a moving test pattern with the camera's name and the
// time burned in (as text and as a row of 32 blocks holding the seconds since 1970, which
// tests read back), encoded to H.264 with libx264 (or H.265 with libx265) through
// libavcodec. Also makes G.711 mu-law audio of a tone. One owner thread.

#include <QByteArray>
#include <QString>

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class PatternEncoder {
public:
    struct Options {
        int width = 640;
        int height = 360;
        int fps = 25;
        int bitRate = 1000000;
        int keyFrameSeconds = 1;   // a key frame every so many seconds, or when asked
        int threads = 1;
        QString name;
        bool h265 = false;         // libx265 instead of libx264; headers before every key frame
    };

    PatternEncoder();
    ~PatternEncoder();

    bool open(const Options &options, QString *error);
    const Options &options() const { return m_options; }
    // encodes the picture of timeMs (local wall time of the recording); key forces an IDR
    bool encode(qint64 timeMs, bool forceKey, QByteArray *out, bool *isKey);
    // parameter sets of the last key frame (the stream header's configuration bytes)
    const QByteArray &parameterSets() const { return m_parameterSets; }

    // the 32-bit code of the seconds as burned in, read back from a luma plane
    static bool readTimeCode(const uint8_t *luma, int stride, int width, int height, quint32 *seconds);
    static int blockSize(int width);
    // G.711 mu-law of 16-bit PCM
    static uint8_t linearToUlaw(int16_t sample);
    // `bytes` mu-law samples of a 400 Hz tone that continues from *phase
    static QByteArray tone(int bytes, double *phase);

private:
    void paint(qint64 timeMs);
    void drawText(int x, int y, int scale, const QByteArray &text);

    Options m_options;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    QByteArray m_gradient;      // two rows of the moving luma ramp
    QByteArray m_parameterSets;
    qint64 m_count = 0;
};
