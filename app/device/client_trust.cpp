#include "client_trust.h"

#include "devkora.h"
#include "log_printf.h"

#include <QString>

QList<QSslCertificate> clientExtraCaCertificates()
{
    char path[4096] = {};
    if (DVK_GetOption("http/ca_file", path, int(sizeof(path))) <= 0)
        return {};
    QList<QSslCertificate> certs = QSslCertificate::fromPath(QString::fromLocal8Bit(path), QSsl::Pem);
    if (certs.isEmpty())
        logPrintf(1, "client trust: no certificate could be read from the CA file \"%s\"", path);
    return certs;
}
