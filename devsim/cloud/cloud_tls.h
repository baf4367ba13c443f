#pragma once
// The TLS material of devsim's cloud servers: one test CA and one server certificate for
// the bind address, made with openssl on the first start in a folder of the configuration
// (the private keys readable by their owner only) and reused afterwards. Clients trust
// the servers through the CA file "ca.pem" of that folder.

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

struct CloudTls {
    QSslCertificate certificate;
    QSslKey key;
    QString caFile;

    // false with *error set when the material cannot be made or read
    static bool ensure(const QString &dir, const QHostAddress &bind, CloudTls *out,
                       QString *error);
};
