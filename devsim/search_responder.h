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

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_socket.localPort(); }

private:
    void onReadyRead();
    VirtualDevice *find(const QByteArray &serial, const QByteArray &ip) const;

    QList<VirtualDevice *> m_devices;
    QUdpSocket m_socket;
};
