#pragma once
// Drive-away (a timed deterrence alarm of IoT cameras), one controller per device shared
// by every pane that shows it. The controller asks the device for its state (1529),
// starts or stops the alarm (1528), follows the device's answers and counts the
// remaining time down; the panes draw its banner. The registry keeps one controller
// per device key and deletes it 10 s after the last pane let it go while it is idle.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class QPainter;
class QSize;
struct DKV_DEV_INFO;

class DriveAwayManager : public QObject
{
    Q_OBJECT
public:
    // The SDK calls the controller sends through; tests put recorders in their place.
    struct Transport {
        static int (*sendData)(const char *key, int code, const char *body);
        static int (*sendChannelData)(const char *key, int code, const char *body, int channel);
        static int (*locSendData)(int64_t loginHandle, int code, int subCode, const char *body, int channel);
        // The operator's warning for a restricted device (a modal box; tests record it).
        static void (*warn)(const QString &title, const QString &text);
    };

    static constexpr int kAnswerMs = 5000;
    static constexpr int kSlowAnswerMs = 30000;   // battery cameras and 4G links
    static constexpr int kDeleteMs = 10000;
    static constexpr int kTickMs = 1000;

    explicit DriveAwayManager(DKV_DEV_INFO *device = nullptr, QObject *parent = nullptr);
    ~DriveAwayManager() override;

    // Draws the banner into an image of the label's size.
    virtual void paint(QPainter *painter, const QSize &size);
    // Deterrence is running (the menu ticks its Open item).
    virtual bool isActive() const { return m_active; }
    virtual void requestStart();
    virtual void stop();
    // The silent state query of a newly bound pane: joins a drive-away already running.
    void refresh();

    DKV_DEV_INFO *device() const { return m_device; }
    int remaining() const { return m_remaining; }
    bool isStartedHere() const { return m_startedHere; }
    bool isRefreshPending() const { return m_refreshPending; }
    bool isStartPending() const { return m_startPending; }
    bool isWatching() const { return m_watching; }
    int users() const { return m_users; }
    const QTimer *countdownTimer() const { return &m_countdownTimer; }
    const QTimer *answerTimer() const { return &m_answerTimer; }
    const QTimer *deleteTimer() const { return &m_deleteTimer; }

signals:
    void signalUpdateDriveAwayStatus();
    void signalDelectDriveAwayMgrTimeout();
    // The device refused the start command: the pane tells the operator.
    void signalStartRefused();

public slots:
    void slotRemainingCheckTimeout();
    void slotConnectDevResponseSignalTimeout();
    void slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response);
    void slotCloundDeviceAUXResponse(int responseType, QByteArray response);

private:
    friend class DriveAwayManagement;

    bool usable() const;
    QByteArray sendKey() const;
    bool isCloud() const;
    void queryState();
    void watchAnswers(bool on);
    bool sendAlarm(bool start);
    void parseState(int status, const QByteArray &answer);
    void join();
    void beginCountdown();

    DKV_DEV_INFO *m_device = nullptr;
    bool m_active = false;
    bool m_refreshPending = false;
    bool m_startPending = false;
    bool m_startedHere = false;
    int32_t m_remaining = 60;
    QTimer m_countdownTimer;
    bool m_watching = false;
    QTimer m_answerTimer;
    int32_t m_users = 0;
    QTimer m_deleteTimer;
};

class DriveAwayManagement : public QObject
{
    Q_OBJECT
public:
    static DriveAwayManagement *instance();
    ~DriveAwayManagement() override;

    // The device's controller (made on first use) with one more user; null for a device
    // without a key.
    static DriveAwayManager *acquire(DKV_DEV_INFO *device);
    // One user less; an idle controller without users is deleted after 10 s.
    static void release(DriveAwayManager *manager);
    // The record goes away: its controller (and every one bound to the record) stops and
    // is deleted now, so no timer or answer reaches the freed record.
    static void dropDevice(const DKV_DEV_INFO *device);

    // Recorder channels share the recorder's id; every other device has its own.
    static QString keyOf(const DKV_DEV_INFO *device);
    DriveAwayManager *find(const QString &key) const { return m_managers.value(key, nullptr); }
    int count() const { return m_managers.size(); }

public slots:
    void slotDelectDriveAwayMgrTimeout();

private:
    DriveAwayManagement() = default;
    void remove(DriveAwayManager *manager);
    QHash<QString, DriveAwayManager *> m_managers;
};
