#pragma once
// The client's one TLS trust: the system roots plus the certificates of the CA file the
// device SDK is given ("http/ca_file"). Every TLS client of the program (push websocket,
// speech service) adds these to the system store; none turns verification off.

#include <QList>
#include <QSslCertificate>

QList<QSslCertificate> clientExtraCaCertificates();
