#pragma once
// One play port: an input queue, a decoder thread and the port's callbacks.

#include "movira.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwrContext;
struct SwsContext;

#include <memory>

class MoviraPort : public std::enable_shared_from_this<MoviraPort> {
public:
    explicit MoviraPort(int id);
    ~MoviraPort();   // stops the thread, then frees everything
    MoviraPort(const MoviraPort &) = delete;
    MoviraPort &operator=(const MoviraPort &) = delete;

    int id() const { return m_id; }

    int openStream(const void *header, int size, int kind, int queueDepth);
    int play();
    int stop();      // joins the decoder thread (drains the decoder first)
    int resetBuffer();
    int setDecodeMode(int mode);
    int setThreadType(int type);
    int setPlayMode(int mode);
    int inputVideo(const char *data, int length, int frameType, int timeStamp);
    int inputAudio(const char *data, int length, int64_t timeStamp);
    int setDecCallBack(MVR_DecCallBack cb, void *user);
    int setEventCallBack(MVR_EventCallBack cb, void *user);

    // For tests and the log: counters of the port.
    uint64_t deliveredVideo() const { return m_deliveredVideo.load(); }

private:
    enum class Codec { None, H264, H265, G711U, G711A, AAC, MP3, PCM };
    struct StreamConfig {
        Codec codec = Codec::None;
        int width = 0, height = 0, frameRate = 0;
        int sampleRate = 0, channels = 0;
        std::vector<uint8_t> config;   // parameter sets sent ahead of the first frame
        uint64_t generation = 0;
        // Changes with the codec, the picture size or the parameter sets only: a new header of
        // the same stream (another file of one camera, another bit rate) keeps the decoder,
        // flushed and waiting for a key picture as after a reset.
        uint64_t decoderGeneration = 0;
    };
    struct Input {
        AVPacket *packet = nullptr;
        bool video = true;
        int64_t stamp = 0;
        uint64_t epoch = 0;
    };
    struct PictureMeta {
        int64_t stamp;
        uint64_t epoch;
    };

    void run();
    bool popInput(Input &in);
    void dropQueued(bool video, bool audio);   // m_mutex held
    void decodeVideo(Input &in);
    void decodeAudio(Input &in);
    void drainVideo();
    bool ensureVideoDecoder();
    bool ensureAudioDecoder();
    void closeVideoDecoder();
    void closeAudioDecoder();
    void queuePicture(AVFrame *frame);   // decoder thread: hands a picture to delivery
    void deliverLoop();                  // delivery thread
    void deliverPicture(AVFrame *frame, const PictureMeta &meta, int fps);   // timed
    void deliverPictureNow(AVFrame *frame, const PictureMeta &meta, int fps);
    void deliverAudio(const uint8_t *pcm, int bytes, int64_t stamp, uint64_t epoch);
    void raiseEvent(int event, int64_t value, int value2);
    void noteDropped(int code);
    void noteDamaged();
    bool onDecoderThread() const;

    const int m_id;

    // Queue and state, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Input> m_queue;
    size_t m_queueVideo = 0;
    size_t m_queueBytes = 0;
    size_t m_maxQueue = 40;
    bool m_playing = false;
    bool m_stopRequested = false;
    bool m_threadAlive = false;   // run() has not returned yet (also after a detach)
    std::thread m_thread;
    StreamConfig m_videoConfig, m_audioConfig;

    std::atomic<uint64_t> m_epoch{1};        // bumped by reset and re-open
    std::atomic<int> m_decodeMode{DECODE_MODE_SOFTWARE};
    std::atomic<int> m_threadType{DECODE_THREAD_MULTI};
    std::atomic<int> m_playMode{STREAM_PLAY_MODE_DELAY};
    std::atomic<std::thread::id> m_threadId{};
    std::atomic<uint64_t> m_settingsGen{0};

    // Callbacks; the mutex is held while a callback runs, so clearing waits for it.
    std::recursive_mutex m_decMutex;
    MVR_DecCallBack m_decCb = nullptr;
    void *m_decUser = nullptr;
    std::recursive_mutex m_eventMutex;
    MVR_EventCallBack m_eventCb = nullptr;
    void *m_eventUser = nullptr;

    // Pictures on their way from the decoder thread to the delivery thread, which calls the
    // callback while decoding goes on (receivers copy what they keep: a copy on the decoder
    // thread would hold the frame threads back).
    struct Pending {
        AVFrame *frame;
        PictureMeta meta;
        int fps;
    };
    std::mutex m_ringMutex;
    std::condition_variable m_ringCv;
    std::deque<Pending> m_ring;
    bool m_delivering = false;   // a picture is in deliverPicture (either thread), m_ringMutex
    // A quick receiver is called on the decoder thread itself (no hand-over, no wake-up):
    // while delivering takes under a sixteenth of the time between pictures, decoding
    // loses at most that share. Moving averages in nanoseconds; decoder thread only, except
    // m_deliverNs, which the thread delivering a picture writes.
    std::atomic<int64_t> m_deliverNs{-1};
    int64_t m_intervalNs = -1;
    int64_t m_lastPictureNs = 0;
    bool m_inlineDelivery = false;
    std::vector<AVFrame *> m_spareFrames;   // emptied frames of the ring, used again
    bool m_ringClosed = false;
    std::thread m_deliverThread;
    std::atomic<std::thread::id> m_deliverThreadId{};
    std::atomic<bool> m_hasDecCb{false};
    std::mutex m_dropMutex;   // guards m_dropped and m_lastDropEventMs

    // Decoder-thread state.
    AVCodecContext *m_video = nullptr;
    AVBufferRef *m_hwDevice = nullptr;
    uint64_t m_videoGeneration = 0;
    int m_videoMode = 0, m_videoThreads = 0;
    bool m_videoLowDelay = false;
    uint64_t m_appliedSettings = ~0ull;
    bool m_hwFailed = false;
    bool m_openFailed = false;        // video
    bool m_audioOpenFailed = false;
    void *m_audioParser = nullptr;
    bool m_waitKey = true;
    bool m_configSent = false;
    uint64_t m_videoEpoch = 0;
    int64_t m_nextPts = 0;
    std::map<int64_t, PictureMeta> m_meta;
    AVFrame *m_frame = nullptr;
    SwsContext *m_sws = nullptr;         // delivery thread
    AVFrame *m_transfer = nullptr;       // delivery thread: hardware pictures in memory
    // Delivery thread: the last picture delivered stays valid until the next one was
    // delivered: a reference to it when it went by reference, else the plane buffer it was
    // copied into (the two alternate).
    AVFrame *m_lastDelivered = nullptr;
    std::vector<uint8_t> m_planes[2];
    int m_planeIndex = 0;
    AVCodecContext *m_audio = nullptr;
    uint64_t m_audioGeneration = 0;
    uint64_t m_audioEpoch = 0;
    SwrContext *m_swr = nullptr;
    int m_swrInRate = 0, m_swrInChannels = 0, m_swrInFormat = -1;
    std::vector<uint8_t> m_pcm;
    StreamConfig m_activeVideo, m_activeAudio;   // copies taken by the decoder thread

    uint64_t m_dropped = 0;
    int64_t m_lastDropEventMs = 0;
    // decoder thread: pictures that failed to decode or came out concealed, and how many of
    // them were already reported
    uint64_t m_damaged = 0, m_damagedReported = 0;
    int64_t m_lastDamageReportMs = 0;
    std::atomic<uint64_t> m_deliveredVideo{0};
};
