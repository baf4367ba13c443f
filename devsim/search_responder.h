#pragma once
// Answers LAN search queries for every device of the simulator on one UDP port, and the
// searched-device operations (network change, factory reset, production test).

#include <QList>
#include <QObject>
#include <QUdpSocket>

class VirtualDevice;

class SearchResponder : public QObject {
    Q_OBJECT

public:
    explicit SearchResponder(QList<VirtualDevice *> devices, QObject *parent = nullptr);

    // The first call binds the search port; each further call binds the same service on
    // one more address (a device's own), where searched-device operations arrive.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_socket.localPort(); }

private:
    void onReadyRead(QUdpSocket *socket);
    VirtualDevice *find(const QByteArray &serial, const QByteArray &ip) const;

    QList<VirtualDevice *> m_devices;
    QUdpSocket m_socket;
    QList<QUdpSocket *> m_ownAddressSockets;   // children of this responder
    QList<QByteArray> m_bound;                 // addresses devices moved to
};
