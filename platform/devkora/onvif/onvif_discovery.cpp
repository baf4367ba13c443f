#include "onvif_discovery.h"

#include "onvif_xml.h"

#include <QUrl>
#include <QUuid>

namespace onvif_discovery {

const char *const kMulticastGroup = "239.255.255.250";

QByteArray probe(QByteArray *messageId)
{
    *messageId = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
           "<s:Header>"
           "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
           "<a:MessageID>" +
           *messageId +
           "</a:MessageID>"
           "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
           "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
           "</s:Header>"
           "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body>"
           "</s:Envelope>";
}

bool readMatches(const QByteArray &datagram, const QByteArray &sender, const QByteArray &messageId,
                 QVector<devkora::link::LinkSearchAnswer> *out, QStringList *refused, QString *error)
{
    OnvifNode root;
    if (!OnvifNode::parse(datagram, kMaxDatagram, &root, error))
        return false;
    const OnvifNode *env = root.child("Envelope");
    const OnvifNode *header = env ? env->child("Header") : nullptr;
    const OnvifNode *body = env ? env->child("Body") : nullptr;
    const OnvifNode *matches = body ? body->child("ProbeMatches") : nullptr;
    if (!matches) {
        *error = "not a ProbeMatches answer";
        return false;
    }
    // answers to another client's probe (multicast reaches everyone) are not ours
    const QString relates = header ? header->textAt({"RelatesTo"}) : QString();
    if (!relates.isEmpty() && relates.toLatin1() != messageId) {
        *error = "an answer to another probe";
        return false;
    }
    for (const OnvifNode *m : matches->findAll("ProbeMatch")) {
        const QString types = m->textAt({"Types"});
        if (!types.isEmpty() && !types.contains("NetworkVideoTransmitter"))
            continue;
        const QString scopes = m->textAt({"Scopes"});
        int mediaPort = kDefaultMediaPort;
        for (const QString &scope : scopes.split(' ', Qt::SkipEmptyParts)) {
            // a device may name its RTSP port among its scopes
            const QString prefix = "onvif://www.onvif.org/rtsp_port/";
            if (scope.startsWith(prefix)) {
                const int port = scope.mid(prefix.size()).toInt();
                if (port > 0 && port <= 65535)
                    mediaPort = port;
            }
        }
        bool taken = false;
        QString foreign;
        for (const QString &addr : m->textAt({"XAddrs"}).split(' ', Qt::SkipEmptyParts)) {
            const QUrl url(addr);
            if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
                continue;
            if (url.host().toLatin1() != sender) {
                foreign = url.host().left(64);
                continue;
            }
            devkora::link::LinkSearchAnswer a;
            a.model = "ONVIF_IPNC";
            a.ip = sender;
            a.cmdPort = url.port(url.scheme() == "https" ? 443 : 80);
            a.onvifPort = mediaPort;
            out->push_back(a);
            taken = true;
            break;
        }
        if (!taken && !foreign.isEmpty())
            refused->push_back(QString("a match from %1 names host %2").arg(QString::fromLatin1(sender), foreign));
        if (out->size() >= 64)
            break;
    }
    return true;
}

} // namespace onvif_discovery
