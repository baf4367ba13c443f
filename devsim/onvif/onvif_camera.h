#pragma once
// devsim's ONVIF camera ("kind": "onvif"): the device and media services over HTTP on the
// camera's own loopback address, checking a WS-Security UsernameToken (password digest,
// creation time within five minutes of the camera's clock) or HTTP digest; a WS-Discovery
// responder; and RTSP from GStreamer's RTSP server with a main and a sub profile fed by
// devsim's own pattern encoder. Lives on the simulator's thread.

#include "devsim_config.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <memory>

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

    // the answer of one SOAP request (exposed for tests); *status the HTTP status
    QByteArray answer(const QByteArray &request, const QByteArray &authorization, const QByteArray &path,
                      int *status, QByteArray *extraHeaders);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    bool tokenValid(const QByteArray &request, bool *present) const;
    bool digestValid(const QByteArray &authorization) const;
    QByteArray challenge();

    DeviceConfig m_config;
    QHostAddress m_address;
    QTcpServer *m_server = nullptr;
    DiscoveryResponder *m_discovery = nullptr;
    std::unique_ptr<OnvifRtsp> m_rtsp;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QByteArray> m_nonces;   // HTTP digest nonces handed out
    int m_refused = 0;
};
