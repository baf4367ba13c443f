#pragma once
// The client's one TLS trust: the system roots plus the certificates of the CA file the
// device SDK is given ("http/ca_file"). Every TLS client of the program (push websocket,
// speech service) adds these to the system store; none turns verification off.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

QList<QSslCertificate> clientExtraCaCertificates();

// The default TLS configuration trusting the system roots and the extra certificates.
// Qt loads the system roots on demand, so the default configuration's CA list is empty
// and replacing it would leave only the extra ones: the system store is read here.
QSslConfiguration clientSslConfiguration();
