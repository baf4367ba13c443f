#include "search_responder.h"

#include "link_decoder.h"
#include "link_encoder.h"
#include "virtual_device.h"

#include <QNetworkDatagram>

using namespace devkora::link;

SearchResponder::SearchResponder(QList<VirtualDevice *> devices, QObject *parent)
    : QObject(parent), m_devices(std::move(devices))
{
    connect(&m_socket, &QUdpSocket::readyRead, this, [this] { onReadyRead(&m_socket); });
}

bool SearchResponder::listen(const QHostAddress &address, quint16 port, QString *error)
{
    QUdpSocket *socket = &m_socket;
    if (m_socket.state() == QAbstractSocket::BoundState) {
        socket = new QUdpSocket(this);
        m_ownAddressSockets << socket;
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
    if (!socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QString("cannot bind the search port %1:%2: %3")
                     .arg(address.toString()).arg(port).arg(socket->errorString());
        return false;
    }
    return true;
}

VirtualDevice *SearchResponder::find(const QByteArray &serial, const QByteArray &ip) const
{
    for (VirtualDevice *d : m_devices) {
        const LinkSearchAnswer a = d->searchAnswer(0);
        if ((serial.isEmpty() || a.serial == serial) && (ip.isEmpty() || a.ip == ip))
            return d;
    }
    return nullptr;
}

void SearchResponder::onReadyRead(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram dg = socket->receiveDatagram(65536);
        LinkFrame frame;
        if (!LinkDecoder::decodeDatagram(dg.data(), frame))
            continue;
        auto reply = [&](LinkType type, const QByteArray &payload) {
            socket->writeDatagram(LinkEncoder::frame(type, frame.sequence, payload),
                                   dg.senderAddress(), quint16(dg.senderPort()));
        };
        switch (frame.type) {
        case LinkType::SearchQuery: {
            LinkSearchQuery q;
            if (!LinkDecoder::decode(frame.payload, q))
                break;
            for (VirtualDevice *d : qAsConst(m_devices)) {
                // an "only" camera answers WS-Discovery alone (DiscoveryResponder)
                if (d->config().onvif != QLatin1String("only"))
                    reply(LinkType::SearchAnswer, LinkEncoder::encode(d->searchAnswer(q.passId)));
            }
            break;
        }
        case LinkType::NetParamSet: {
            LinkNetParam p;
            if (!LinkDecoder::decode(frame.payload, p))
                break;
            VirtualDevice *d = find(p.serial, p.oldIp);
            LinkOpResult r{p.requestId, d ? d->applyNetParam(p) : -103};
            reply(LinkType::OpResult, LinkEncoder::encode(r));
            // the moved device takes its searched-device operations on its new address
            if (r.status == 0 && !p.ip.isEmpty() && p.ip != p.oldIp && !m_bound.contains(p.ip)) {
                QString ignored;
                if (listen(QHostAddress(QString::fromLatin1(p.ip)), m_socket.localPort(), &ignored))
                    m_bound << p.ip;
            }
            break;
        }
        case LinkType::FactoryReset:
        case LinkType::ProductionTest: {
            LinkDeviceOp op;
            if (!LinkDecoder::decode(frame.payload, op))
                break;
            VirtualDevice *d = find(op.serial, op.ip);
            if (d) {
                if (frame.type == LinkType::FactoryReset)
                    d->restore();
                else
                    d->setProductionTest();
            }
            reply(LinkType::OpResult, LinkEncoder::encode(LinkOpResult{op.requestId, d ? 0 : -103}));
            break;
        }
        default:
            break;
        }
    }
}
