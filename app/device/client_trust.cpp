#include "client_trust.h"

#include "devkora.h"
#include "log_printf.h"

#include <QSslSocket>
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

QSslConfiguration clientSslConfiguration()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = clientExtraCaCertificates();
    // without extra certificates the on-demand loading of the system roots stays on
    if (!extra.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}
