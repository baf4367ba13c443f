#pragma once
// Times one live or playback viewing of a video pane (first frame, stalls, length) and
// hands the figures to usage analytics when the viewing ends.
//
// onFrame runs on the decode-callback thread, start and the finish calls on the GUI
// thread: the fields are guarded by a mutex of the record, and the report is made from a
// copy taken under it.

#include <QString>

#include <mutex>
#include <string>

struct DKV_DEV_INFO;

class PlayResultTracker {
public:
    // Gaps between frames above this many ms count as stalls.
    static constexpr int kStallGapMs = 200;
    // Viewings of at most this many whole seconds are not reported.
    static constexpr qint64 kMinReportedSeconds = 5;

    PlayResultTracker();
    PlayResultTracker(const PlayResultTracker &other);
    PlayResultTracker &operator=(const PlayResultTracker &other);

    void start(bool awakeEnter);
    // Every decoded frame; held: the pane drops it (stopped or paused).
    void onFrame(bool held);
    // End of a live viewing; stream 0 main, 1 sub.
    void finishRealPlay(DKV_DEV_INFO *device, int stream);
    // End of a playback viewing.
    void finishPlayback(std::string deviceId, bool isCloud, const QString &failReason);

    qint64 startTick() const;
    int firstFrameTime() const;
    qint64 lastFrameTick() const;
    int stallCount() const;
    int longestGap() const;
    bool isHeld() const;
    bool isAwakeEnter() const;
    qint64 duration() const;
    bool isRunning() const { return startTick() >= 0; }

private:
    // Steps common to both ends; false when nothing is to happen. Fills `report` with the
    // figures to report and resets the record (caller holds the mutex).
    bool finishLocked(PlayResultTracker &report, bool *longEnough);
    void resetLocked(qint64 now);

    mutable std::mutex m_mutex;
    qint64 m_start = -1;
    int m_firstFrameTime = -1;
    qint64 m_lastFrame = 0;
    int m_stallCount = 0;
    int m_longestGap = 0;
    bool m_held = false;
    bool m_awakeEnter = false;
    qint64 m_duration = 0;
};
