#pragma once
// devsim's NAT test servers No.1 and No.2, No.1 doubling as the P2P server: each answers
// a request (type 49, tag 161) with the sender's address and port as it saw them (tags
// 161, 164, 165). No.1 answers from its second address when the request carries tag 162
// and from its second port when it carries tag 163.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class QUdpSocket;

class NatServer : public QObject {
    Q_OBJECT
public:
    explicit NatServer(QObject *parent = nullptr);
    ~NatServer() override;

    // nat: the "nat" member of the cloud section; bind: the configuration's bind address
    // (No.1's first address).
    bool start(const QJsonObject &nat, const QHostAddress &bind, QString *error);
    void stop();

    quint16 port() const { return m_port; }
    quint16 altPort() const { return m_altPort; }
    QHostAddress firstAddress() const { return m_first; }
    QHostAddress altAddress() const { return m_alt; }
    QHostAddress secondAddress() const { return m_second; }
    // The server list for the library: "No.1:port,No.2:port".
    QString serverList() const;
    quint64 answered() const { return m_answered; }

    // Builds the answer to one request; empty when the datagram is no request.
    static QByteArray answer(const QByteArray &request, const QHostAddress &from, quint16 fromPort,
                             bool *otherAddress, bool *otherPort);

private:
    void onDatagrams(QUdpSocket *socket);
    QUdpSocket *open(const QHostAddress &address, quint16 port, QString *error);

    QHostAddress m_first, m_alt, m_second;
    quint16 m_port = 0, m_altPort = 0;
    QUdpSocket *m_main = nullptr;      // No.1
    QUdpSocket *m_altAddr = nullptr;   // No.1, second address
    QUdpSocket *m_altPortSock = nullptr;   // No.1, second port
    QUdpSocket *m_no2 = nullptr;       // No.2
    quint64 m_answered = 0;
};
