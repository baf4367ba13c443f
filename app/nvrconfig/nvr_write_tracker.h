#pragma once
// The results of the recorder pages' writes. A page hands each write's send result over
// with the texts it shows for success and failure; a write the SDK took (0 or more) waits
// for the recorder's answer under its code, which the window hands here before routing:
// status 0 shows the success text in the window's hint box, any other status, or no answer
// within the SDK's time-out and a margin, the failure text; a refused send shows the
// failure at once. GUI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class CNVRConfig;
class QTimer;

class NvrWriteTracker : public QObject
{
    Q_OBJECT
public:
    explicit NvrWriteTracker(CNVRConfig *window);

    // Returns the send result unchanged. settled, when given, learns how the write ended
    // (true: status 0) once its text is shown; a refused send settles it at once. An empty
    // text shows nothing, for callers that report in a box of their own. Dropped writes
    // never run settled.
    int track(int code, int sendResult, const QString &successText, const QString &failureText,
              std::function<void(bool ok)> settled = {});
    // The same wait, settled only through the page's own function (true: status 0).
    int track(int code, int sendResult, std::function<void(bool ok)> settled);
    // An answer of the window's recorder: true when it settled the oldest write of its code.
    bool deliver(int code, int status);
    // The recorder changed or the window closed: the waiting writes end without a text.
    void dropAll();
    int pendingCount() const { return m_pending.size(); }
    // 0: the SDK's time-out and the margin (RemoteCfg_Widget::writeAnswerTimeoutMs)
    void setAnswerTimeoutMs(int ms) { m_timeoutMs = ms; }
    // how long a write (or a read a write waits for) may take to be answered
    int answerTimeoutMs() const;

private:
    struct Pending {
        int code;
        qint64 deadlineMs;   // on m_clock
        QString success, failure;
        std::function<void(bool)> settled;   // set: called after the text, if any, is shown
    };
    void settle(int index, bool ok);
    void show(const QString &text);
    void onDeadline();
    void armTimer();

    CNVRConfig *m_window;
    QList<Pending> m_pending;
    QElapsedTimer m_clock;   // monotonic
    QTimer *m_deadline;
    int m_timeoutMs = 0;
};
