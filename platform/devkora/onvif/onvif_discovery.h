#pragma once
// WS-Discovery for the search pass: the Probe for network video transmitters and the
// reading of a ProbeMatches answer into search answers. The search thread sends and
// receives; this only builds and reads the datagrams.

#include "link_messages.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace onvif_discovery {

constexpr int kDefaultPort = 3702;
constexpr int kMaxDatagram = 64 * 1024;
constexpr int kDefaultMediaPort = 554;
extern const char *const kMulticastGroup;   // 239.255.255.250

// a Probe with a new message id (returned in *messageId)
QByteArray probe(QByteArray *messageId);

// The devices of one ProbeMatches datagram from sender (dotted IPv4). A match whose
// service address names another host than the sender is left out and said in *refused.
// False with *error for a datagram that is no ProbeMatches answer to messageId.
bool readMatches(const QByteArray &datagram, const QByteArray &sender, const QByteArray &messageId,
                 QVector<devkora::link::LinkSearchAnswer> *out, QStringList *refused, QString *error);

} // namespace onvif_discovery
