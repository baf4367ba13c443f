#pragma once
// The fake speech service of devsim's cloud ("tts" of the "cloud" section): an OAuth 2.0
// client-credentials token path that gives a devsim-scheme token with the scope
// "audio_tts_post" to the configured API and secret key, and a text-to-audio path that
// checks that token and answers 8 kHz mono signed 16-bit PCM of a tone (longer for longer
// texts) or a JSON error. HTTPS with the cloud's one test CA; runs on a thread of its
// own; every public call may come from any thread.

#include "cloud_tls.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class CloudHttpServer;
class QThread;
struct CloudHttpReply;
struct CloudHttpRequest;

class TtsService {
public:
    struct Seen {
        QByteArray method, path, query;
        QMap<QByteArray, QByteArray> headers;
        bool tls = true;           // the service speaks nothing else
        bool tokenAccepted = false;
    };
    struct Canned {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool once = true;
    };

    TtsService();
    ~TtsService();
    TtsService(const TtsService &) = delete;
    TtsService &operator=(const TtsService &) = delete;

    // cloud: the whole "cloud" section (its "tts" member, "token_secret" and "tls_dir")
    bool start(const QJsonObject &cloud, const QString &bind, QString *error);
    void stop();

    quint16 port() const { return m_port; }
    QString caFile() const { return m_tls.caFile; }
    QList<Seen> requests() const;
    void clearRequests();
    // the next answer (or every answer) of a path in place of the real one (tests)
    void setCanned(const QByteArray &path, const Canned &canned);
    // the tone answered for a text: 8 kHz mono signed 16-bit little-endian
    static QByteArray toneFor(const QString &text);

private:
    CloudHttpReply handle(const CloudHttpRequest &r);

    CloudTls m_tls;
    QThread *m_thread = nullptr;
    CloudHttpServer *m_server = nullptr;
    quint16 m_port = 0;
    QByteArray m_secret, m_apiKey, m_secretKey;
    qint64 m_lifetime = 2592000;
    mutable QMutex m_mutex;
    QList<Seen> m_seen;
    QMap<QByteArray, Canned> m_canned;
};
