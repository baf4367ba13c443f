#pragma once
// Cloud media over libzelrtc (README.md, "Cloud media"): the engine and the app login to
// the access server, one peer connection per cloud device (opened by its first watch,
// closed after its last), control requests as app messages, and the watches' frames on
// a delivery thread per watch.

#include "cloud_control.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QSet>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CloudMedia {
public:
    static CloudMedia &instance();

    void setToken(const QByteArray &token, const QByteArray &userId);
    // the account's device ids; the first list (with a token) starts the engine and login
    void setDevices(const QSet<QByteArray> &ids);
    // ends every cloud stream, the login and the engine
    void shutdown();

    int addWatch(const QByteArray &key, int stream);
    // playback by time: 8227 (start status), 8218 (stream header), frames, 8227 -16 at the end
    int playBack(const QByteArray &key, const QByteArray &when);
    int playBackControl(const QByteArray &key, int code, int value, const QByteArray &when);
    int stopWatch(const QByteArray &key);
    void stopAllWatches();
    int connectInfo(const QByteArray &id, char *out, int size);

    // day (minute map 8217, or slices 8249) and month (8229) searches
    int search(const QByteArray &key, const QByteArray &when, int kind);
    enum { SearchDay = 0, SearchDaySeconds = 1, SearchMonth = 2 };

    // wake or let sleep a low-power camera (fire and forget)
    int wake(const QByteArray &id, bool awake);

    // download of a span into an MP4 file: 8237 progress up to 100, 8236 failure
    int download(const QByteArray &key, const QByteArray &start, const QByteArray &end, const QString &path);
    int stopDownload(const QByteArray &key);
    // recording of the key's playback, else of its live watch; setSound (0 live, 1 playback)
    // moves a recording that just started to the stream named
    int startRecord(const QByteArray &key, const QString &target, int fileSeconds);
    int stopRecord(const QByteArray &key);
    int setSound(const QByteArray &key, int stream);

    int startSpeak(const QByteArray &id);
    int stopSpeak(const QByteArray &id);
    int inputTalk(const QByteArray &id, const uint8_t *data, int length, uint32_t seq, uint32_t timeMs);

    struct Watch;
    struct Conn;

    // engine thread
    void onIot(int event, int code, const uint8_t *data, uint32_t length);
    void onConnEvent(void *handle, int event, int code);
    void onData(void *handle, const char *streamId, int kind, const uint8_t *data, unsigned length);
    void onSignal(uint8_t type, const char *json, unsigned length, const char *peerId);

    // a watch's delivery thread
    void writeDownload(const std::shared_ptr<Watch> &w, const CloudControl::FramePrefix &p, const QByteArray &frame);
    void recordFrame(const std::shared_ptr<Watch> &w, const CloudControl::FramePrefix &p, const QByteArray &frame);

private:
    CloudMedia() = default;
    bool ensureStarted(std::unique_lock<std::mutex> &lock);
    void sendRequest(const QByteArray &serial, const QByteArray &text);
    void failWatch(const std::shared_ptr<Watch> &w, int code);
    int startStream(const QByteArray &key, bool playback, int stream, const QByteArray &when);
    void playbackHeader(const std::shared_ptr<Watch> &w, const QByteArray &header);
    void headerFor(const std::shared_ptr<Watch> &w, const QMap<QString, QString> &answer);
    // the device's connection, opened when there is none; false when it cannot be made
    bool connFor(const QByteArray &id, const QByteArray &request, std::unique_lock<std::mutex> &lock);
    int readyFor(const QByteArray &id, std::unique_lock<std::mutex> &lock);
    void searchAnswer(const QMap<QString, QString> &answer);
    void talkAnswer(const QByteArray &serial, const QMap<QString, QString> &answer);
    void closeConnIfIdle(const QByteArray &serial, std::unique_lock<std::mutex> &lock);
    void retire(const std::shared_ptr<Watch> &w, bool wait);
    bool closeFiles(const std::shared_ptr<Watch> &w);
    void openRequests(const std::shared_ptr<Conn> &c);
    void downloadHeader(const std::shared_ptr<Watch> &w, const QByteArray &header);
    void downloadEnded(const std::shared_ptr<Watch> &w, qint64 lastVideoMs);
    void finishDownload(const std::shared_ptr<Watch> &w, int status);
    void streamsOf(const QByteArray &key, std::shared_ptr<Watch> *playback, std::shared_ptr<Watch> *live);
    // presence of the account's devices on the access server (messages 8202 / 8205)
    void presenceNotice(const QJsonObject &notice);
    void presenceLost(std::vector<QByteArray> *gone);
    static void postPresence(const std::vector<QByteArray> &ids, bool online);

    std::mutex m_mutex;   // guards everything below
    std::condition_variable m_loginChanged;
    QByteArray m_token, m_userId;
    QSet<QByteArray> m_devices;
    bool m_started = false;
    int m_loginState = 0;   // 0 connecting, 1 ready, -1 refused, 2 connecting again after a loss
    QSet<QByteArray> m_present;       // devices the access server says are logged in
    QSet<QByteArray> m_takenOffline;  // devices reported offline here, to be reported back
    void *m_iot = nullptr;
    int m_seq = 0;
    std::map<QByteArray, std::shared_ptr<Conn>> m_conns;      // by device serial
    std::map<QByteArray, std::shared_ptr<Watch>> m_watches;   // by key ("pb:" + key for playbacks)
    std::map<int, QByteArray> m_searches;                     // request number -> key
    std::map<QByteArray, int> m_talks;                        // device id -> open request number
};
