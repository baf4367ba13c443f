#pragma once
// Playback event worker: SDK threads, player threads and the GUI post one event per
// result; the worker handles it on its own (the GUI) thread and forwards a copy, with the
// handling result in word1, to the playback window registered as its receiver.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>

enum DevkoraEventType {
    DEVT_DEVICE_EVENT = 2100,
    DEVT_LAN_RESPONSE = 2102,
    DEVT_PLAY_STATUS = 2104,
    DEVT_CLOUD_MESSAGE = 2105,
};

class QDevkoraEvent : public QEvent
{
public:
    explicit QDevkoraEvent(int type) : QEvent(QEvent::Type(type)) {}

    quint64 word0 = 0;
    qint64 word1 = 0;
    quint64 word2 = 0;
    quint64 word3 = 0;
    quint64 word4 = 0;
    QVariant text;
    QVariant text2;
    QVariantMap extras;
};

class DevkoraTask : public QObject
{
    Q_OBJECT
public:
    explicit DevkoraTask(QObject *parent = nullptr) : QObject(parent) {}

    int postDeviceEvent(qint64 loginHandle, int code, const char *text);
    int postLanResponse(qint64 loginHandle, int commandWord, const char *xml);
    int postPlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value, const char *text);
    int postCloudMessage(unsigned type, const void *data, unsigned len);

    void setReceiver(QObject *receiver) { m_receiver = receiver; }
    QObject *receiver() const { return m_receiver; }
    void stopPosting() { m_stopped = true; }
    void resumePosting() { m_stopped = false; }
    bool isStopped() const { return m_stopped; }

protected:
    void customEvent(QEvent *event) override;

private:
    void post(QDevkoraEvent *event);
    int handleLanResponse(qint64 loginHandle, int commandWord, const QString &xml);
    int handleCloudMessage(unsigned type, const QDevkoraEvent &event);
    int handlePlayStatus(quint64 code, const QString &devId, quint64 flag, const QVariant &text);
    int handleDeviceEvent(qint64 loginHandle, int code, const QString &text);

    QPointer<QObject> m_receiver;   // not owned; a destroyed window reads as none
    std::atomic<bool> m_stopped{false};
};
