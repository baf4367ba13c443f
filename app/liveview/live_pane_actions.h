#pragma once
// What the pane's button bar and the grid ask of a live pane, whichever renderer it
// is drawn with: both pane classes implement it, so neither needs to know the other.

class MainviewVideoWidget;
struct DKV_DEV_INFO;

class LivePaneActions
{
public:
    virtual ~LivePaneActions() = default;

    virtual int stopPlay(bool release) = 0;
    virtual int toggleManualRecord() = 0;
    virtual int manualRecord(bool start, bool hint) = 0;
    // The SDK ended the pane's manual recording (its file failed) with this result code.
    virtual void recordingStopped(int code) = 0;
    virtual int capture(bool hint) = 0;
    virtual int openTalk() = 0;
    virtual int closeTalk() = 0;
    virtual int openSound() = 0;
    virtual int closeSound() = 0;
    virtual bool isSoundOn() const = 0;
    virtual bool isTalking() const = 0;
    virtual DKV_DEV_INFO *paneDevice() const = 0;
    // The renderer shows frames of a stream (not only the pane's play flag).
    virtual bool rendererPlaying() const = 0;
    virtual int paneTalkChannel() const = 0;
    virtual void setGridTalkState(bool open) = 0;
    virtual void setPlayResult(int code) = 0;
    virtual void resumeVideo() = 0;
    virtual int paneStreamIndex() const = 0;
    virtual MainviewVideoWidget *paneGrid() const = 0;
};
