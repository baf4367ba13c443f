#pragma once
// The process-wide pool of decoder ports. A port whose stream ends is kept idle and
// handed back, after a buffer reset, to the next stream whose open headers are byte
// for byte the same, so pane switches and stream restarts do not reopen a decoder.
// A port is closed for good only when its input kept failing (5,000 ms) or at exit.

#include "movira.h"

#include <QHash>
#include <QMutex>
#include <QObject>

struct TV_VideoParams;
struct TV_AudioParams;
class PlayEntity;

class PlayManagement : public QObject
{
    Q_OBJECT
public:
    static PlayManagement *instance();

    int getPlayPort(const VideoMediaHeader *video, const AudioMediaHeader *audio);
    int getPlayPortByParams(const TV_VideoParams *video, const TV_AudioParams *audio);
    int play(int port, void *window);
    int inputVideoData(int port, const char *data, int length, int frameType, double timeStamp);
    void setPlaySpeed(int port, int speed);
    void clearSlowPlayQueue(int port);
    void stopPlay(int port);
    void stop(int port);
    void stopAllVideo();

    // Header building of getPlayPortByParams, for callers that need the bytes.
    static void buildVideoHeader(const TV_VideoParams &params, VideoMediaHeader *header);
    static void buildAudioHeader(const TV_AudioParams &params, AudioMediaHeader *header);

    // Pool inspection.
    int portCount() const;
    bool isPooled(int port) const;
    bool isIdle(int port) const;
    int failureTotal(int port) const;
    class LowMultipleManager *pacer(int port) const;

    // A pool of its own (tests); the process's pool is instance().
    PlayManagement();
    ~PlayManagement() override;

private:
    // The first half of stopPlay and stop: callbacks cleared, pacer stopped, a failing
    // port stopped.
    void stopStream(int port);

    mutable QMutex m_mutex;              // guards m_entities and the entities' flags
    QHash<int, PlayEntity *> m_entities;
    QList<int> m_order;                  // pool order: ports in the order they joined
};
