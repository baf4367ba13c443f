#pragma once
// devsim's ONVIF camera ("kind": "onvif"): the device and media services over HTTP on the
// camera's own loopback address, checking a WS-Security UsernameToken (password digest,
// creation time within five minutes of the camera's clock) or HTTP digest; a WS-Discovery
// responder; and RTSP from GStreamer's RTSP server with a main and a sub profile fed by
// devsim's own pattern encoder. The PTZ service moves the picture's framing, keeps presets
// by token and name for the run, and the imaging service takes focus moves; the clock can
// be set and the camera rebooted. Lives on the simulator's thread; the PTZ and clock
// accessors may be read from any thread.

#include "devsim_config.h"
#include "pattern_encoder.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <QMap>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class DiscoveryResponder;
class OnvifRtsp;
class QTcpServer;
class QTcpSocket;

class OnvifCamera : public QObject {
public:
    explicit OnvifCamera(const DeviceConfig &config, QObject *parent = nullptr);
    ~OnvifCamera() override;

    bool listen(const QHostAddress &address, QString *error);
    const DeviceConfig &config() const { return m_config; }
    QHostAddress address() const { return m_address; }
    quint16 port() const;          // the device service's HTTP port
    quint16 rtspPort() const;
    QByteArray deviceServiceUrl() const;
    qint64 deviceNowMs() const;
    int rtspClients() const;
    // closes the RTSP sessions, as a camera that drops its streams
    void dropRtspClients();
    int loginsRefused() const { return m_refused; }

    // where the camera looks (the framing of its picture), and its presets by token
    struct Preset {
        QString name;
        PatternEncoder::Framing position;
    };
    PatternEncoder::Framing ptzPosition() const;
    QMap<QByteArray, Preset> presets() const;
    bool ptzMoving() const;
    int focus() const;     // focus steps taken (near negative)
    // Every PTZ and imaging request as "Operation detail", with the PC time it arrived (ms).
    struct Logged {
        qint64 atMs;
        QByteArray text;
    };
    QVector<Logged> ptzLog() const;
    void clearPtzLog();
    int reboots() const { return m_reboots; }

    // the answer of one SOAP request (exposed for tests); *status the HTTP status
    QByteArray answer(const QByteArray &request, const QByteArray &authorization, const QByteArray &path,
                      int *status, QByteArray *extraHeaders);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    bool tokenValid(const QByteArray &request, bool *present) const;
    bool digestValid(const QByteArray &authorization) const;
    QByteArray challenge();
    // the PTZ, imaging and clock operations; empty when the operation is none of them
    QByteArray control(const QByteArray &operation, const QByteArray &request, int *status);
    void logPtz(const QByteArray &text);
    void reboot();

    DeviceConfig m_config;
    QHostAddress m_address;
    QTcpServer *m_server = nullptr;
    DiscoveryResponder *m_discovery = nullptr;
    std::unique_ptr<OnvifRtsp> m_rtsp;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QByteArray> m_nonces;   // HTTP digest nonces handed out
    int m_refused = 0;
    int m_reboots = 0;
    bool m_rebooting = false;
    quint16 m_boundPort = 0;

    // shared with the encoder thread (framing) and the RTSP clock; m_state guards them
    struct State {
        mutable std::mutex mutex;
        PatternEncoder::Framing position;
        bool moving = false;
        int focus = 0;
        QMap<QByteArray, Preset> presets;
        int nextPreset = 1;
        QVector<Logged> log;
        std::atomic<qint64> clockOffsetMs{0};
    };
    std::shared_ptr<State> m_state;
};
