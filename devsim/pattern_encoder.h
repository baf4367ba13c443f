#pragma once
// The picture of a virtual camera: a moving test pattern with the camera's name and the
// time burned in (as text and as a row of 32 blocks holding the seconds since 1970, which
// tests read back), encoded to H.264 with libx264 (or H.265 with libx265) through
// libavcodec. Also makes G.711 mu-law audio of a tone. One owner thread.

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class PatternEncoder {
public:
    // Where the camera looks: a PTZ position in the device's steps. The scene (the luma ramp,
    // the chroma quadrants and a white marker square at its centre) is shifted by a pan or a
    // tilt and scaled by a zoom; the time code and the texts stay where they are.
    struct Framing {
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
        bool operator==(const Framing &o) const { return pan == o.pan && tilt == o.tilt && zoom == o.zoom; }
        bool operator!=(const Framing &o) const { return !(*this == o); }
    };

    struct Options {
        int width = 640;
        int height = 360;
        int fps = 25;
        int bitRate = 1000000;
        int keyFrameSeconds = 1;   // a key frame every so many seconds, or when asked
        int threads = 1;
        QString name;
        bool h265 = false;         // libx265 instead of libx264; headers before every key frame
        // the framing of the picture of a time (live: now; recordings: the recorded time);
        // called on the encoding thread. None: the centred, unzoomed scene.
        std::function<Framing(qint64 timeMs)> framing;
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
    // The marker square of a framing in picture coordinates (may reach past the picture).
    static QRect markerRect(int width, int height, const Framing &framing);
    // The marker square as found in a decoded luma plane, below the burned-in texts; the
    // part inside the picture, or an empty rectangle when no marker shows.
    static QRect findMarker(const uint8_t *luma, int stride, int width, int height);
    // pixels the scene moves per pan or tilt step, and the scale of a zoom
    static double stepPixels(int width) { return width / 64.0; }
    static double zoomScale(int zoom);
    // G.711 mu-law of 16-bit PCM
    static uint8_t linearToUlaw(int16_t sample);
    // `bytes` mu-law samples of a 400 Hz tone that continues from *phase
    static QByteArray tone(int bytes, double *phase);

private:
    void paint(qint64 timeMs);
    void paintChroma(const Framing &f);
    static int textBottom(int width);
    void drawText(int x, int y, int scale, const QByteArray &text);

    Options m_options;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    QByteArray m_gradient;      // two rows of the moving luma ramp
    QByteArray m_parameterSets;
    qint64 m_count = 0;
    Framing m_chromaFraming;     // the framing the chroma planes were painted for
    std::vector<int> m_columns;  // zoomed scene: the ramp column of each picture column
};
