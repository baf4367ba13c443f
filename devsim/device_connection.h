#pragma once
// The device side of one link connection: challenge, login check, then commands.

#include "link_decoder.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;
class VirtualDevice;

class DeviceConnection : public QObject {
    Q_OBJECT

public:
    DeviceConnection(QTcpSocket *socket, VirtualDevice *device);
    ~DeviceConnection() override;

    bool loggedIn() const { return m_loggedIn; }
    void sendFrame(devkora::link::LinkType type, uint32_t seq, const QByteArray &payload);
    void bye(int reason);
    void abort();

private:
    void onReadyRead();
    void handle(const devkora::link::LinkFrame &frame);
    void handleLogin(const devkora::link::LinkFrame &frame);
    void handleCommand(const devkora::link::LinkFrame &frame);
    void protocolError(const QByteArray &why);

    QTcpSocket *m_socket;
    VirtualDevice *m_device;
    devkora::link::LinkDecoder m_decoder;
    QByteArray m_nonce;
    bool m_loggedIn = false;
    bool m_closing = false;
    QTimer m_loginTimer;
};
