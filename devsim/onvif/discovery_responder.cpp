#include "discovery_responder.h"

#include "devsim_config.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

constexpr int kMaxProbe = 16 * 1024;

// the MessageID of a Probe and whether it asks for video transmitters (or for anything)
bool readProbe(const QByteArray &datagram, QByteArray *messageId)
{
    QXmlStreamReader r(datagram);
    bool probe = false, types = false, wanted = true;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::DTD)
            return false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("MessageID")) {
            *messageId = r.readElementText().trimmed().toUtf8();
        } else if (r.name() == QLatin1String("Probe")) {
            probe = true;
        } else if (probe && r.name() == QLatin1String("Types")) {
            types = true;
            const QString t = r.readElementText();
            wanted = t.trimmed().isEmpty() || t.contains("NetworkVideoTransmitter") || t.contains("Device");
        }
    }
    Q_UNUSED(types);
    return !r.hasError() && probe && wanted && !messageId->isEmpty() && messageId->size() < 256;
}

QByteArray escape(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

} // namespace

DiscoveryResponder::DiscoveryResponder(const Options &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

bool DiscoveryResponder::listen(QString *error)
{
    m_socket = new QUdpSocket(this);
    const bool lab = DevSimConfig::inTestNamespace() && !m_options.address.isLoopback();
    // in a namespace the group's datagrams arrive on the any-address socket
    const QHostAddress bindTo = lab ? QHostAddress(QHostAddress::AnyIPv4) : m_options.address;
    if (!m_socket->bind(bindTo, m_options.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QString("discovery on %1:%2: %3").arg(bindTo.toString()).arg(m_options.port).arg(m_socket->errorString());
        return false;
    }
    if (lab) {
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry &e : iface.addressEntries())
                if (e.ip() == m_options.address)
                    m_socket->joinMulticastGroup(QHostAddress("239.255.255.250"), iface);
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::readPending);
    return true;
}

void DiscoveryResponder::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram in = m_socket->receiveDatagram(kMaxProbe + 1);
        QByteArray messageId;
        if (in.data().size() > kMaxProbe || !readProbe(in.data(), &messageId))
            continue;
        const QByteArray answer =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
            "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
            "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
            "<SOAP-ENV:Header>"
            "<wsa:MessageID>urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "</wsa:MessageID>"
            "<wsa:RelatesTo>" + escape(messageId) + "</wsa:RelatesTo>"
            "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
            "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
            "</SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
            "<wsa:EndpointReference><wsa:Address>" + m_options.endpoint + "</wsa:Address></wsa:EndpointReference>"
            "<d:Types>dn:NetworkVideoTransmitter</d:Types>"
            "<d:Scopes>" + escape(m_options.scopes) + "</d:Scopes>"
            "<d:XAddrs>" + escape(m_options.xaddrs) + "</d:XAddrs>"
            "<d:MetadataVersion>1</d:MetadataVersion>"
            "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        // the answer leaves from the device's own address, which its service address names
        QNetworkDatagram out(answer, in.senderAddress(), quint16(in.senderPort()));
        if (m_socket->localAddress() != m_options.address)
            out.setSender(m_options.address);
        m_socket->writeDatagram(out);
        ++m_answered;
    }
}
