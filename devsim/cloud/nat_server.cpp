#include "nat_server.h"

#include "devsim_config.h"
#include "ext_helper.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

using zelrtc::ExtHelper;

NatServer::NatServer(QObject *parent) : QObject(parent) {}

NatServer::~NatServer()
{
    stop();
}

QUdpSocket *NatServer::open(const QHostAddress &address, quint16 port, QString *error)
{
    auto *s = new QUdpSocket(this);
    if (!s->bind(address, port)) {
        *error = QString("NAT server: cannot bind %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(s->errorString());
        delete s;
        return nullptr;
    }
    connect(s, &QUdpSocket::readyRead, this, [this, s] { onDatagrams(s); });
    return s;
}

bool NatServer::start(const QJsonObject &nat, const QHostAddress &bind, QString *error)
{
    stop();
    m_first = bind;
    m_alt = QHostAddress(nat.value("second_address").toString());
    m_second = QHostAddress(nat.value("no2_address").toString());
    if (m_alt.isNull() || m_second.isNull() || m_alt.protocol() != QAbstractSocket::IPv4Protocol ||
        m_second.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = "NAT server: \"second_address\" and \"no2_address\" must be IPv4 addresses";
        return false;
    }
    // the same rule as the bind address: loopback, or a test's own network namespace
    if (!DevSimConfig::bindAllowed(m_alt.toString()) || !DevSimConfig::bindAllowed(m_second.toString())) {
        *error = "NAT server: its addresses must be loopback addresses";
        return false;
    }
    m_main = open(m_first, quint16(nat.value("port").toInt(0)), error);
    if (!m_main)
        return false;
    m_port = m_main->localPort();
    // the other sockets share No.1's port number, except the second-port one
    m_altAddr = open(m_alt, m_port, error);
    m_altPortSock = open(m_first, quint16(nat.value("alt_port").toInt(0)), error);
    m_no2 = open(m_second, m_port, error);
    if (!m_altAddr || !m_altPortSock || !m_no2) {
        stop();
        return false;
    }
    m_altPort = m_altPortSock->localPort();
    return true;
}

void NatServer::stop()
{
    for (QUdpSocket **s : {&m_main, &m_altAddr, &m_altPortSock, &m_no2}) {
        delete *s;
        *s = nullptr;
    }
}

QString NatServer::serverList() const
{
    return QString("%1:%2,%3:%2").arg(m_first.toString()).arg(m_port).arg(m_second.toString());
}

QByteArray NatServer::answer(const QByteArray &request, const QHostAddress &from, quint16 fromPort,
                             bool *otherAddress, bool *otherPort)
{
    zelrtc::FrameView f;
    const auto *data = reinterpret_cast<const uint8_t *>(request.constData());
    if (ExtHelper::ParseDatagram(data, quint64(request.size()), f) != ExtHelper::kComplete ||
        f.type != zelrtc::kMsgHolePunch)
        return QByteArray();
    ExtHelper::ItemMap items;
    ExtHelper::ParseExtHeader(f.ext, f.extLen, items);
    uint16_t id = 0;
    if (ExtHelper::Read(&items, zelrtc::kTagTransaction, id) != 0)
        return QByteArray();
    *otherAddress = items.count(zelrtc::kTagOtherAddress) != 0;
    *otherPort = items.count(zelrtc::kTagOtherPort) != 0;
    const std::string addr = from.toString().toStdString();
    const uint8_t extLen = uint8_t(4 + 2 + addr.size() + 4);
    QByteArray out(6 + extLen, '\0');
    auto *b = reinterpret_cast<uint8_t *>(out.data());
    uint32_t pos = 0;
    ExtHelper::WithoutPayloadHeader(b, pos, zelrtc::kMsgHolePunchAnswer, extLen);
    ExtHelper::Write(b, pos, zelrtc::kTagTransaction, id);
    ExtHelper::Write(b, pos, zelrtc::kTagMappedIp, addr);
    ExtHelper::Write(b, pos, zelrtc::kTagMappedPort, uint16_t(fromPort));
    out.resize(int(pos));
    return out;
}

void NatServer::onDatagrams(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram(2048);
        QHostAddress from = d.senderAddress();
        if (from.protocol() == QAbstractSocket::IPv6Protocol) {
            bool ok = false;
            const quint32 v4 = from.toIPv4Address(&ok);
            if (ok)
                from = QHostAddress(v4);
        }
        bool otherAddress = false, otherPort = false;
        const QByteArray reply = answer(d.data(), from, quint16(d.senderPort()), &otherAddress, &otherPort);
        if (reply.isEmpty())
            continue;
        QUdpSocket *out = socket;
        // only No.1 answers from elsewhere; No.2 always answers itself
        if (socket == m_main && otherAddress)
            out = m_altAddr;
        else if (socket == m_main && otherPort)
            out = m_altPortSock;
        out->writeDatagram(reply, from, quint16(d.senderPort()));
        ++m_answered;
    }
}
