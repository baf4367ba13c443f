#pragma once

#include <functional>
// One simulated camera or recorder: its listening port, logins, configuration documents,
// PTZ state, clock and network settings, plus fault modes for tests. Lives on the
// simulator's thread; the getters and fault setters may be called from any thread.

#include "config_store.h"
#include "devsim_config.h"
#include "link_messages.h"
#include "pattern_encoder.h"
#include "ptz_state.h"
#include "record_plan.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <QPointer>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>

class DeviceConnection;
class MediaSource;

class VirtualDevice : public QObject {
    Q_OBJECT

public:
    // what the device does with the next command (tests); Silent lasts, the others are one-shot
    enum class Fault { None, DropOnCommand, Garbage, Oversize, Truncated, Silent, DropMidUpload };

    // what the device received of its last finished or broken upload
    struct Upload {
        int code = 0;          // 1009 firmware, 1001 configuration, ...
        qint64 declared = 0;   // size announced
        qint64 received = 0;
        QByteArray digest;     // the link's whole-file check of what was received, hex
        int status = 1;        // 0 stored, -1 refused, -3 corrupt, 1 none or broken off
        QByteArray params;     // the begin request's text (size, kind, lock flag, format)
    };

    VirtualDevice(const DeviceConfig &config, const QString &dataDir, int rebootMs,
                  QObject *parent = nullptr);
    ~VirtualDevice() override;

    bool listen(const QHostAddress &address, QString *error);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }
    const DeviceConfig &config() const { return m_config; }
    ConfigStore &store() { return m_store; }

    // any thread
    PtzState ptz(int channel = -1) const;
    // the framing the picture of a channel shows at a device time: the PTZ position it had
    // then, so recordings keep the framing they were made with
    PatternEncoder::Framing framingAt(int channel, qint64 deviceMs) const;
    // every PTZ text as it arrived, with the channel it was applied to
    struct PtzCall {
        int channel;
        QByteArray text;
    };
    QList<PtzCall> ptzLog() const;
    void clearPtzLog();
    // every playback control as it arrived: the SDK's control code and its value (tests)
    struct PlaybackCall {
        int code;
        int value;
    };
    void notePlaybackControl(int code, int value);
    QList<PlaybackCall> playbackLog() const;
    void clearPlaybackLog();
    // limits every PTZ state of this device reports from now on
    void setPtzLimits(const PtzState::Limits &limits);
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }
    void setFault(Fault fault) { m_fault = int(fault); }
    int connectionCount() const { return m_connections; }
    // connections that completed their login and are still open
    int loggedInCount() const { return m_loggedIn; }
    // Downloads (tests, any thread): the next one is refused with status (one-shot; 0
    // none), and every running or later one stalls, its connection kept, once its
    // recording time reaches ms (0 at once, -1 never).
    void setDownloadRefusal(int status) { m_downloadRefusal = status; }
    int takeDownloadRefusal() { return m_downloadRefusal.exchange(0); }
    void setDownloadStall(qint64 ms) { m_downloadStall->store(ms); }
    std::shared_ptr<std::atomic<qint64>> downloadStall() const { return m_downloadStall; }
    // The next upload's start is refused with status (tests, any thread; one-shot, 0 none).
    void setUploadRefusal(int status) { m_uploadRefusal = status; }
    int takeUploadRefusal() { return m_uploadRefusal.exchange(0); }
    // a slow device (tests): each MiB of an upload takes this long to store, so a caller
    // polling the progress sees the transfer under way
    void setUploadPace(int msPerMiB) { m_uploadPace = msPerMiB; }
    int uploadPace() const { return m_uploadPace; }
    int commandCount() const { return m_commands; }
    // the commands Silent left unanswered, oldest first (tests, any thread), so a test lifts
    // the fault only once the command it means to stall has arrived
    struct Unanswered {
        devkora::link::CommandKind kind;
        int code;
    };
    QList<Unanswered> unansweredCommands() const;
    devkora::link::LinkSearchAnswer searchAnswer(uint32_t passId) const;
    bool productionTest() const { return m_productionTest; }
    int talkFrames() const { return m_talkFrames; }
    qint64 talkBytes() const { return m_talkBytes; }
    Upload lastUpload() const;
    int liveViewers() const { return m_liveViewers; }
    // encoders running: with a shared encoder one per stream kind, whatever the channels
    int liveEncoders() const { return m_liveEncoders; }
    // The (channel, stream) pairs served to at least one viewer, in order.
    QList<QPair<int, int>> servedStreams() const;
    const RecordPlan &plan() const { return m_plan; }
    // queued to the device's thread
    void dropConnections();
    void sendEvent(int event, const QByteArray &data);

    // simulator thread
    Fault takeFault();
    bool takeUploadFault();
    void countCommand() { ++m_commands; }
    void noteUnanswered(devkora::link::CommandKind kind, int code);
    int applyPtz(int channel, const QByteArray &text, QByteArray *answer);
    void setClock(qint64 deviceMs);
    void reboot();
    void restore();
    // An address change moves the device inside 127.0.0.0/8 (its connections close); -1
    // for an address outside it or one it cannot listen on.
    int applyNetParam(const devkora::link::LinkNetParam &p);
    // Recorders: the other devices of the simulator, the network the recorder searches.
    void setNeighbours(std::function<QList<VirtualDevice *>()> neighbours) { m_neighbours = std::move(neighbours); }
    // The recorder's camera search: one IPCINFO text per camera found (remote: ZRTC only).
    QList<QByteArray> nvrSearchAnswers(bool remote) const;
    // A recorder's IP change of one camera (a REQUEST_PARAM or ChannelInfo element of
    // 3809/3810): the camera moves; the REQUEST_PARAM answer element.
    QByteArray applyNvrIpChange(const QByteArray &element);
    // A recorder's channel list (3803): one ChannelInfo per channel, the state of each
    // camera checked against the simulator's cameras (2 its login works, 3 a wrong login,
    // 5 nothing there).
    QByteArray nvrChannelList() const;
    // '1' per online channel, '0' per offline one (login and event 51), as the list tells them
    QByteArray nvrChannelStates() const;
    // 3804 (ChannelInfo elements, ChannelId from 0; DevMode 1 also takes a free channel)
    // and 3811 (frees them). -1 for a body that does not parse.
    int nvrAddChannels(const QByteArray &body);
    int nvrDeleteChannels(const QByteArray &body);
    void setProductionTest() { m_productionTest = true; }
    void connectionEnded(DeviceConnection *c);
    void loggedIn(DeviceConnection *c);
    // the accounts logged in on the open connections other than except
    QStringList loginUsers(const DeviceConnection *except) const;
    // live viewers: one encoder per (channel, stream), its frames fanned out to all
    int subscribeLive(DeviceConnection *c, int channel, int stream, uint32_t streamId, QString *error);
    bool unsubscribeLive(DeviceConnection *c, uint32_t streamId);
    void unsubscribeAll(DeviceConnection *c);
    void requestKeyFrame(int channel, int stream);
    void countTalk(int bytes);
    void setUpload(const Upload &u);
    qint64 deviceNowMs() const;
    PatternEncoder::Options videoOptions(int channel, int stream) const;
    // A video encode write was applied: each stream whose listed size ("640x360"), frame
    // rate or bit rate (kbps) in the 501 document differs from what its encoder runs with
    // takes them, and its running encoders start again with them (viewers rejoin at the
    // new stream's header and key frame). Simulator thread.
    void applyEncodeSettings();

private:
    struct Viewer {
        QPointer<DeviceConnection> connection;
        uint32_t streamId = 0;
        bool waitingForKey = true;
    };
    struct Live {
        std::unique_ptr<MediaSource> source;   // null: the stream kind's shared encoder
        QVector<Viewer> viewers;
        QByteArray header;   // last MediaHeader frame
    };
    struct Shared {
        std::unique_ptr<MediaSource> source;
        int channels = 0;    // Live entries fed by it
        QByteArray header;   // for channels that join later
    };
    void onNewConnection();
    void fanOut(QPair<int, int> key, const QByteArray &frame, bool isKey, bool isHeader);
    void fanOutShared(int stream, const QByteArray &frame, bool isKey, bool isHeader);
    std::unique_ptr<MediaSource> makeSource(int channel, int stream, QString *error);
    // drops the entry; its encoder stops with it (a shared one with its last channel)
    std::map<QPair<int, int>, Live>::iterator eraseLive(std::map<QPair<int, int>, Live>::iterator it);

    const DeviceConfig m_config;
    ConfigStore m_store;
    const int m_rebootMs;
    QTcpServer m_server;
    bool moveListener(const QHostAddress &address);
    QHostAddress m_address;
    devkora::link::LinkSearchAnswer m_seedNet;   // the network settings a factory reset restores
    quint16 m_port = 0;
    QList<DeviceConnection *> m_live;
    std::map<QPair<int, int>, Live> m_streams;   // (channel, stream); simulator thread only
    std::map<int, Shared> m_shared;               // stream kind; simulator thread only
    RecordPlan m_plan;

    void publishServed();

    mutable QMutex m_mutex;   // guards m_ptz, m_ptzMoves, m_net, m_served, m_videoNow
    DeviceConfig::Video m_videoNow[2];   // main, sub: as configured, then as written
    QList<QPair<int, int>> m_served;
    QMap<int, PtzState> m_ptz;
    // per PTZ state: (device time, position) at every change of the position, oldest first
    QMap<int, QVector<QPair<qint64, PtzState::Position>>> m_ptzMoves;
    // at a device time, now when -1
    void notePtzPosition(int key, const PtzState::Position &position, qint64 atMs = -1);   // m_mutex held
    // A running cruise route: the head goes to each point's preset in turn and stays its
    // time there. Stepped on the simulator thread by m_cruiseTimer and before each PTZ text;
    // every point reached is noted at the device time it was due, so recordings show it.
    struct Cruise {
        qint64 nextMs = 0;   // device time the next point is due
        int index = 0;       // that point in the route
    };
    QMap<int, Cruise> m_cruises;   // per PTZ state; m_mutex
    QTimer *m_cruiseTimer = nullptr;
    void stepCruises();
    void stepCruise(int key, qint64 nowMs);   // m_mutex held
    PtzState::Limits m_ptzLimits;
    QList<PtzCall> m_ptzLog;
    QList<PlaybackCall> m_playbackLog;   // m_mutex
    QList<Unanswered> m_unanswered;      // m_mutex
    devkora::link::LinkSearchAnswer m_net;
    std::function<QList<VirtualDevice *>()> m_neighbours;
    QVector<DeviceConfig::SearchCamera> m_searchCameras;   // the recorder's listed cameras, as moved
    struct NvrChannel {
        QByteArray address, protocol, user, password, rtspDomain, rtspMainPath, rtspSubPath;
        int port = 0, rtspMainPort = 0, rtspSubPort = 0;
    };
    QVector<NvrChannel> m_nvrChannels;   // index = channel - 1; empty address: free
    // 3803's Status of a channel: 0 free, 2 online, 3 refused login, 5 not reached
    int nvrChannelStatus(const NvrChannel &c) const;

    std::atomic<qint64> m_clockOffsetMs{0};
    std::atomic<int> m_fault{0};
    std::atomic<int> m_uploadRefusal{0};
    std::atomic<int> m_uploadPace{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_loggedIn{0};
    QSet<DeviceConnection *> m_loggedInSet;   // simulator thread only
    std::atomic<int> m_downloadRefusal{0};
    std::shared_ptr<std::atomic<qint64>> m_downloadStall = std::make_shared<std::atomic<qint64>>(-1);
    std::atomic<int> m_commands{0};
    std::atomic<bool> m_productionTest{false};
    std::atomic<int> m_talkFrames{0};
    std::atomic<qint64> m_talkBytes{0};
    std::atomic<int> m_liveViewers{0};
    std::atomic<int> m_liveEncoders{0};
    Upload m_upload;   // guarded by m_mutex
};
