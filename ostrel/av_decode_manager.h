#pragma once
// The library's owner of play ports of the playback library: a pool keyed by port number
// that remembers the media headers each port was opened with, reuses a free port whose
// headers match, keeps a port whose opening failed for the next request, falls back from
// hardware to software (or multithreaded to single-thread) decoding, and slows one
// port's video down through a pacer. Used only by the library's device layer.

#include "devkora.h"
#include "movira.h"
#include "t_singleton.h"
#include "ostrel_global.h"

#include <QMap>
#include <QMutex>
#include <QObject>

#include <atomic>

namespace ostrel {
class LowMultipleManager;
}
using ostrel::LowMultipleManager;

struct OSTREL_INTERNAL TDecodePortInfo {
    int port = 0;
    bool started = false;
    bool free = true;
    int videoResult = -1;
    TVideoMediaHeader videoHeader{};
    int audioResult = -1;
    TAudioMediaHeader audioHeader{};
    LowMultipleManager *pacer = nullptr;   // owned

    TDecodePortInfo() = default;
    ~TDecodePortInfo();
    TDecodePortInfo(const TDecodePortInfo &) = delete;
    TDecodePortInfo &operator=(const TDecodePortInfo &) = delete;
};

class OSTREL_INTERNAL AVDecodeManager : public QObject, public TSingleton<AVDecodeManager>
{
    Q_OBJECT
    friend class TSingleton<AVDecodeManager>;

public:
    void init(int logLevel);
    void deinit();

    void setDecodeMode(DECODE_MODE mode);
    void setDecodeThreadType(DECODE_THREAD_TYPE type);
    void setPlayMode(ENUM_STREAM_PLAY_MODE mode);
    int decodeMode() const { return m_decodeMode; }
    int decodeThreadType() const { return m_decodeThreadType; }
    int playMode() const { return m_playMode; }

    // 0 = failure
    int openDecodePort(const TV_VideoParams *video, const TV_AudioParams *audio,
                       MVR_DecCallBack callback, void *user);
    int openDecodePortWithHeaders(const TVideoMediaHeader *video, const TAudioMediaHeader *audio,
                                  MVR_DecCallBack callback, void *user);
    void releaseDecodePort(int port);
    void releaseAllDecodePorts();
    bool isDecodePortStarted(int port);
    bool isSameMediaHeader(int port, const TStreamHeader *header);

    int inputVideoData(int port, const char *data, int length, int frameType, double timeStamp);
    int inputAudioData(int port, const char *data, int length, double timeStamp);

    void setPlaySpeed(int port, int speed);
    void clearSlowPlayQueue(int port);

    // Pool facts for diagnostics and tests: ports held, and those free for reuse.
    QList<int> pooledPorts();
    QList<int> freePorts();
    // the pacer of a port, null when it has none (valid while the port is pooled)
    LowMultipleManager *pacer(int port);

    // Header records of the live stream's media parameters; false for a parameter record
    // whose header length lies outside 0..256.
    static bool makeVideoHeader(const TV_VideoParams &params, TVideoMediaHeader *header);
    static void makeAudioHeader(const TV_AudioParams &params, TAudioMediaHeader *header);

    static void funPlayLogCallBack(int level, const char *text);
    static int funDecEventCallBack(int port, int event, int64_t value, int value2, void *user);

signals:
    void signalNotSupportHardwareDecode();
    void signalMultithreadDecodeError();
    void signalPauseReplayPlay(int decodeHandle, bool bPausePlay);

private:
    AVDecodeManager();
    ~AVDecodeManager() override;

    QMutex m_mutex;   // guards m_pool
    std::atomic<int> m_decodeMode{0};
    std::atomic<int> m_decodeThreadType{0};
    std::atomic<int> m_playMode{0};
    QMap<int, TDecodePortInfo *> m_pool;
};
