#pragma once
// Base of every remote configuration page: the device being configured, the channel
// its commands carry, its title in the page tree, the two operations with which the
// dialog hands it capabilities and asks it to read, and the result of its writes.
// GUI thread only.
//
// A write handed over (result 0 or more) is settled by the device's answer, which the
// dialog's router passes to deliverAnswer(): status 0 shows the page's success box, any
// other status its failure box, and so does no answer within the SDK's own
// time-out plus two seconds. A write the SDK refused shows the failure at once.

#include <QElapsedTimer>
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

struct DKV_DEV_INFO;
struct TDevCapabilityInfo;
class QPushButton;
class QTimer;

class RemoteCfg_Widget : public QWidget {
    Q_OBJECT

public:
    RemoteCfg_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~RemoteCfg_Widget() override;

    void setChannel(int channel);
    virtual void requestConfig(DKV_DEV_INFO *device);
    virtual int setCapability(const TDevCapabilityInfo *capability);

    // 75 x 23, or 120 x 30 when the screen under the cursor is at least 2560 wide
    void adjustButtonSize(QPushButton *button);
    static QSize buttonSizeForScreenWidth(int screenWidth);

    // The router hands every answer of this page's device here; true when it settled a
    // write of this page (the oldest one waiting with that code).
    bool deliverAnswer(int code, int status);
    int pendingWriteCount() const { return m_pending.size(); }
    // the dialog was closed: the waiting writes end without a box
    void dropPendingWrites();

    // How long a write waits for its answer: the SDK's command time-out (LAN) or HTTP
    // time-out (cloud), plus a margin for the answer's way to the GUI thread.
    static int writeAnswerTimeoutMs(const DKV_DEV_INFO *device);
    static constexpr int kAnswerMarginMs = 2000;

    QString title;
    int channel = -1;
    DKV_DEV_INFO *device = nullptr;

protected:
    // Box: the write's result shows in its own box; Quiet: only writeFinished() hears of
    // it (a page that sends several writes for one Save shows one box for them all).
    enum class WriteReport { Box, Quiet };
    // Hands a write body over with setConfig (or the data channel, or the LAN-only
    // command call) and waits for its answer.
    int sendWrite(int code, const QByteArray &body, WriteReport report = WriteReport::Box);
    int sendDataWrite(int code, const QByteArray &body, WriteReport report = WriteReport::Box);
    int sendLanWrite(int code, const QByteArray &body, WriteReport report = WriteReport::Box);
    // a command with a sub-code (sendCommand) whose answer settles it like a write
    int sendCommandWrite(int code, int subCode, const QByteArray &body, WriteReport report = WriteReport::Box);
    // every check and result box of a page goes through here
    void showMessage(const QString &boxTitle, const QString &text);
    void showFailure();

    // the page's success box; an empty text shows none
    virtual QString writeSuccessTitle() const;
    virtual QString writeSuccessText() const;
    // the page's failure box ("Error" / "Configuration failure" unless a page words it otherwise)
    virtual QString writeFailureTitle() const;
    virtual QString writeFailureText() const;
    // after a write was settled and its box shown; ok is false for a refusal or no answer
    virtual void writeFinished(int code, bool ok);

private:
    struct Pending {
        int code;
        qint64 deadlineMs;   // on m_clock
        WriteReport report;
    };
    int track(int code, int result, WriteReport report);
    void settle(int index, bool ok);
    void onDeadline();
    void armTimer();

    QList<Pending> m_pending;
    QElapsedTimer m_clock;   // monotonic
    QTimer *m_deadline = nullptr;
};
