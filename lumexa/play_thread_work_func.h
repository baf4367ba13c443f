#pragma once
// The player's worker on its own thread: it owns the card reader handle of the played
// range; the reader's frame callback feeds the selected lens to the playback library at
// the pace of the time stamps, and the decode callback feeds the picture and the sound.

#include "quillon.h"

#include <QObject>

#include <cstdint>

struct FRAME_INFO;
class VideoWnd;

class PlayThreadWorkFunc : public QObject
{
    Q_OBJECT
public:
    explicit PlayThreadWorkFunc(QObject *parent = nullptr);
    ~PlayThreadWorkFunc() override;

    // The window that receives the play events and shows the frames.
    static void SetVideoWnd(VideoWnd *wnd);
    // The state the callbacks share, for inspection.
    static int PlayPort();
    static bool IsPortOpen();
    static int LastVideoFrameType();

    bool hasHandle() const { return m_playHandle != nullptr; }

    static int PlayCallBackFunc(hDataPopper handle, const QL_FrameInfo *pFrameInfo, int status);
    static int DecDataCallBackFunc(int port, FRAME_INFO *pFrameInfo, void *user);

public slots:
    void OnStartPlay(long tStartSeekTime, long tEndSeekTime);
    void OnStopPlay();
    void OnPausePlay();
    void OnResumePlay();
    void OnPlaySeek(long time);

private:
    bool CreatePlayHandle(long start, long end);
    void ReleasePlayHandle();

    hDataPopper m_playHandle = nullptr;
    int32_t m_start = 0;
    int32_t m_end = 0;
};
