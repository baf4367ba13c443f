#pragma once
// One encoded media stream of a virtual device on a thread of its own: live (the device
// clock, real time), playback (from the recording plan, at the asked speed, with pause,
// seek and single steps) or download (a time span, faster than real time, then an end
// mark). Each frame is encoded once into a whole link frame and handed to the sink on
// the source's thread; the sink posts it to the device's thread.

#include "pattern_encoder.h"
#include "record_plan.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MediaSource {
public:
    enum class Mode { Live, Playback, Download };

    struct Options {
        PatternEncoder::Options video;
        Mode mode = Mode::Live;
        uint32_t streamId = 0;       // written into every frame (live: patched per viewer)
        qint64 startMs = 0;          // playback and download: recording time to start at
        qint64 endMs = 0;            // download: end of the span
        int lens = 0;
        bool audio = true;
        int downloadSpeed = 16;      // times real time; 0: unpaced, one clip encoded at start
        // download: no frame at or after this recording time is sent (the connection
        // stays); -1 none. Read while the download runs, so a test can set it later.
        std::shared_ptr<std::atomic<qint64>> stallAt;
        // unpaced download: bytes handed to the sink and not yet taken by the peer; the
        // source waits while it is above a few MiB
        std::shared_ptr<std::atomic<qint64>> backlog;
        RecordPlan plan;
        std::function<qint64()> clock;   // the device clock (ms since 1970)
    };
    // frame: a whole MediaHeader or MediaFrame link frame; header tells which
    using Sink = std::function<void(const QByteArray &frame, bool key, bool header)>;
    // status -16 finished, -15 nothing recorded
    using EndSink = std::function<void(int status)>;

    MediaSource(Options options, Sink sink, EndSink end);
    ~MediaSource();

    bool start(QString *error);
    void stop();

    void requestKeyFrame() { m_keyRequest = true; }
    void setPaused(bool paused);
    void setSpeed(double factor);
    void seek(qint64 ms);
    void step();
    quint64 framesSent() const { return m_framesSent; }

    // The unpaced download's clip (one key-frame interval of the given picture), encoded on
    // first use and then shared by every source of the process, so a download measures the
    // transfer rather than the encoder. A device that serves unpaced downloads warms it at
    // start. Null when the encoder cannot be opened.
    struct Clip {
        struct Frame {
            QByteArray data;
            bool key = false;
        };
        std::vector<Frame> frames;
        QByteArray parameterSets;
    };
    static std::shared_ptr<const Clip> unpacedClip(const PatternEncoder::Options &video, qint64 startMs,
                                                   QString *error);

private:
    void run();
    QByteArray headerFrame() const;
    bool stalled(qint64 t) const;
    // the unpaced download: one key-frame interval encoded once, sent again and again
    void runUnpaced();
    bool waitUntil(std::chrono::steady_clock::time_point t);

    Options m_options;
    Sink m_sink;
    EndSink m_end;
    PatternEncoder m_encoder;
    std::shared_ptr<const Clip> m_clip;   // the unpaced download's frames

    std::mutex m_mutex;   // guards the control values below
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_paused = false;
    double m_speed = 1.0;
    qint64 m_seekTo = -1;
    int m_steps = 0;

    std::atomic<bool> m_keyRequest{true};
    std::atomic<quint64> m_framesSent{0};
    std::thread m_thread;
};
