#pragma once
// What an ONVIF login does besides live video: the SDK's PTZ texts carried out with the
// PTZ service of the camera's main profile (and focus with its imaging service), the
// device clock and a reboot. A text is read and checked on the caller's thread, so a form
// ONVIF has none of is refused at once; what is taken runs in order on a control thread of
// the login's own (`dvk-onvif-ctl`), and a list answer comes back as status event 21.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class OnvifNode;
class OnvifSession;

class OnvifControl {
public:
    static constexpr int kMaxQueued = 64;
    static constexpr int kMaxPresetNumber = 255;

    explicit OnvifControl(OnvifSession *session);
    ~OnvifControl();

    // DVK_Loc_PtzControlXml: 0 when taken, DVK_ERR_NOT_SUPPORTED for a form without an
    // ONVIF request (or a service the camera lacks), DVK_ERR_FAILED for a text that does
    // not read or a full queue, DVK_ERR_NETWORK before the login.
    int submitPtz(const QByteArray &text);
    // Sets the camera's clock to utc (manual, UTC, the PC's zone); a nonzero code gets
    // its answer word as a device command's.
    int submitClock(const QDateTime &utc, int answerCode);
    // SystemReboot; the login then ends as after a loss and starts again.
    int submitReboot(int answerCode);
    // joins the control thread; nothing runs or is posted afterwards
    void close();

    // The preset list answer the panel parses: "<xml>\ncount^e1^...^\n</xml>". Each camera
    // preset is listed by its name, or by its number when the name is "Preset N" of that
    // number or cannot stand in the list (a "^", a line break, too long, a list marker).
    // Exposed for tests.
    static QByteArray presetListAnswer(const QMap<int, QPair<QByteArray, QString>> &byNumber);
    // the POSIX zone of the PC's offset from UTC ("UTC-08:00" east of Greenwich)
    static QString posixZone(const QDateTime &local);

private:
    struct Preset {
        QByteArray token;
        QString name;
    };

    bool enqueue(std::function<void()> job);
    void run();
    // control thread
    int listPresets(QVector<Preset> *presets, QString *error);
    void numberPresets(const QVector<Preset> &presets);
    int findPreset(const QString &key, const QVector<Preset> &presets, Preset *found) const;
    void doPreset(const QString &cmd, const QString &key);
    void doMove(const QByteArray &body, bool imaging, const char *what);
    void doStop();
    void fail(const char *what, int rc, const QString &error);

    OnvifSession *const m_session;
    std::mutex m_mutex;   // guards m_queue and m_closed
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_closed = false;
    std::thread m_thread;

    // control thread only: the panel's numbers of the camera's preset tokens, kept for the
    // login's lifetime so a number names the same preset from one list to the next
    QMap<QByteArray, int> m_numbers;
    bool m_focusMoving = false;
};
