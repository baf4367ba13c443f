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

#include "player_device.h"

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

    // Device state events of LAN devices (2100): 0, or -1 when no player is found.
    int onDeviceEvent(qint64 loginHandle, int code, const char *text);

    // Recording answers: 0 handled, -1 no player, no text or a wrong root, -2 a minute map
    // shorter than a day, or the record-file parser's code.
    int parseCapabilityAnswer(qint64 loginHandle, const char *xml, bool secondList);
    int parseRecordMinuteMap(qint64 loginHandle, const char *xml);
    int parseRecordSlices(qint64 loginHandle, const char *xml);
    // A month answer: one '0'/'1' per day, kept as the player's mask of that month.
    int parseRecordMonth(qint64 loginHandle, const char *xml);
    int parseRecordFileList(qint64 loginHandle, const char *xml);
    // The 8217 record: device id at byte 0, the minute map from byte 36; never read past length.
    int parseCloudMinuteMap(const char *record, int length);
    int parseCloudSlices(const QString &devId, const QString &slices);
    // A non-empty day ("yyyyMMdd") is the list that is cleared and filled; an empty one
    // means the player's current day.
    int buildSegmentsFromMinuteMap(const QString &key, const QString &day, const QByteArray &map);
    int buildSegmentsFromSlices(const QString &key, const QString &day, const QString &slices);

    // PC recordings below the storage roots: the segments of one day of a local player,
    // and the record-day mask of a month from the given day on. 0, or -1 no local player
    // or the worker stopped.
    int GetRecordTimeFromFile(const char *devId, const char *day);
    int scanLocalRecordMonth(const char *devId, const char *day);

    // Channel set A: what a channel player takes from its device as the record is added.
    static void copyChannelSetForAdd(const PlayerDevice &from, PlayerDevice &to)
    {
        copyChannelSet(from, to, ChannelSet::Added);
    }

protected:
    void customEvent(QEvent *event) override;

private:
    void post(QDevkoraEvent *event);
    int handleLanResponse(qint64 loginHandle, int commandWord, const QString &xml);
    int handleCloudMessage(unsigned type, const QDevkoraEvent &event);
    int handlePlayStatus(quint64 code, const QString &devId, quint64 flag, const QVariant &text);
    int handleDeviceEvent(qint64 loginHandle, int code, const QString &text);

    enum class ChannelSet { Added, Count, States };
    static void copyChannelSet(const PlayerDevice &from, PlayerDevice &to, ChannelSet set);
    // Bring-online / Bring-offline over the player and its local twin; true when the
    // handler stops there (a channel player).
    static bool bringOne(const PlayerDevicePtr &p, const PlayerDevicePtr &x, bool twin, bool online, bool update);
    static bool bringOnline(const PlayerDevicePtr &p, const PlayerDevicePtr &l, bool online, bool update);
    static void onChannelCount(PlayerDevicePtr p, const QString &text);
    static void onChannelStates(PlayerDevicePtr p, const QString &text);
    // Day folder of a channel key below one storage root; empty when there is none.
    static QString findDayFolder(const QString &root, const QString &channelKey, const QString &day);

    QPointer<QObject> m_receiver;   // not owned; a destroyed window reads as none
    std::atomic<bool> m_stopped{false};
};

// Channel players of an NVR or two-lens camera player, made or refreshed as the device
// record is added; at most kMaxChannelPlayers. Returns 0.
constexpr int kMaxChannelPlayers = 256;
int createChannelPlayers(PlayerDevicePtr player, int count);

// The record-type table and the segment builders live with the players.
#include "record_segments.h"
