#pragma once
// WS-Discovery answers of a devsim device: a UDP socket on the device's own address and
// the discovery port that answers each Probe for network video transmitters (or for any
// type) with a ProbeMatches naming the device's service address. Inside a test's own
// network namespace it also joins the multicast group, as a camera on a LAN does; on the
// machine's loopback it answers only datagrams sent to its address.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

class DiscoveryResponder : public QObject {
public:
    struct Options {
        QHostAddress address;
        quint16 port = 3702;
        QByteArray xaddrs;         // "http://127.0.0.14:18080/onvif/device_service"
        QByteArray scopes;         // space-separated scope URIs
        QByteArray endpoint;       // "urn:uuid:..."
    };

    explicit DiscoveryResponder(const Options &options, QObject *parent = nullptr);
    bool listen(QString *error);
    int probesAnswered() const { return m_answered; }

private:
    void readPending();

    Options m_options;
    QUdpSocket *m_socket = nullptr;
    int m_answered = 0;
};
