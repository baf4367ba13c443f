#pragma once
// One short exchange with one device about its on-screen title: read the overlay,
// then adopt the title as the name or write the name into the title; or wait for the
// answer to titles a configuration page has just written and take them as names.
// Made, tracked and deleted by DevNameManagement; lives on the GUI thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>

struct DKV_DEV_INFO;
class TTimer;

class DevNameManager : public QObject
{
    Q_OBJECT
public:
    // What a rename did.
    enum RenameResult {
        RenameNothing = 0,    // null record or the name is unchanged
        RenameStored = 1,     // stored at once
        RenameRefused = 2,    // a store refused it: nothing changed
        RenameWaiting = 3,    // the title request went out; the answer decides
        RenameNotSent = 4,    // the title request could not be sent: nothing changed
    };

    // The exchange's time-out.
    static constexpr int kAnswerTimeoutMs = 5000;

    DevNameManager(const QString &requestId, bool osdSync, QObject *parent = nullptr);
    ~DevNameManager() override;

    // False when no timer could be made (before the application exists or after the
    // timer service shut down); such an operation is never used.
    bool isValid() const { return m_timer != nullptr; }

    QString requestId() const { return m_requestId; }
    DKV_DEV_INFO *device() const { return m_device; }
    int deviceKey() const { return m_deviceKey; }
    bool isListening() const { return m_listening; }
    bool isSetSent() const { return m_setSent; }
    bool saveFlag() const { return m_save; }
    QMap<int, QString> pendingTitles() const { return m_pendingTitles; }

    // Sends the overlay read; 0 when sent, -1 for a null record, else the sender's result.
    int requestOsdConfig(DKV_DEV_INFO *record);
    // The read, then (when sent) binds the record and waits. Returns the read's result.
    int start(DKV_DEV_INFO *record);
    void setWaiting(bool waiting);

    RenameResult renameDevice(DKV_DEV_INFO *record, const QString &name, bool save);
    RenameResult renameChannel(DKV_DEV_INFO *record, const QString &name, bool save);
    // 0 stored (registry told), else the refusing store's result.
    int saveDeviceName(DKV_DEV_INFO *record, const QString &name);
    int saveChannelName(DKV_DEV_INFO *record, const QString &name);

    // Titles a configuration page wrote (channel index to title); true when the
    // operation now waits for the set answer (the sync is on).
    bool setPendingTitles(int key, const QMap<int, QString> &titles);
    bool setChannelOsdTitle(int key, const QString &title, int channelIndex);

signals:
    void signalFinished(QString requestId);

public slots:
    void slotConnectDevResponseSignalTimeout();
    void slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response);

private:
    void onVideoConfigAnswer(const QByteArray &text);
    void onNvrOsdAnswer(const QByteArray &text);
    void onOsdSetAnswer();
    // true when a cloud answer's device text names this operation's device
    bool bindCloudAnswer(const QString &devIdText, int code);
    void beginWait(DKV_DEV_INFO *record);
    void finish();

    QString m_requestId;
    bool m_setSent = false;
    int m_deviceKey = -1;
    DKV_DEV_INFO *m_device = nullptr;
    bool m_osdSync = false;
    bool m_save = false;
    QMap<int, QString> m_pendingTitles;
    bool m_listening = false;
    bool m_finished = false;
    TTimer *m_timer = nullptr;
    QElapsedTimer m_waitClock;   // since the last setWaiting(true)
};
