#include "cloud_tls.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

bool openssl(const QStringList &args, const QString &dir, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString("openssl %1 failed: %2")
                     .arg(args.value(0), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool ownerOnly(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

bool CloudTls::ensure(const QString &dirPath, const QHostAddress &bind, CloudTls *out,
                      QString *error)
{
    QDir dir(dirPath);
    if (!dir.mkpath(".")) {
        *error = "cannot create the TLS folder " + dirPath;
        return false;
    }
    QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    const QString ca = dir.filePath("ca.pem"), caKey = dir.filePath("ca.key");
    const QString cert = dir.filePath("server.pem"), key = dir.filePath("server.key");
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!QFile::exists(ca) || !QFile::exists(caKey)) {
        QFile::remove(cert);
        if (!openssl(QStringList{"req", "-x509"} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
                                     "-subj", "/CN=devsim test CA", "-addext",
                                     "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"},
                     dir.absolutePath(), error) ||
            !ownerOnly(caKey))
            return false;
    }
    if (!QFile::exists(cert) || !QFile::exists(key)) {
        QFile ext(dir.filePath("server.ext"));
        if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = "cannot write " + ext.fileName();
            return false;
        }
        QByteArray san = "subjectAltName=IP:127.0.0.1,DNS:localhost";
        if (bind != QHostAddress(QHostAddress::LocalHost))
            san += ",IP:" + bind.toString().toLatin1();
        ext.write(san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        if (!openssl(QStringList{"req"} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                     "/CN=localhost"},
                     dir.absolutePath(), error) ||
            !ownerOnly(key) ||
            !openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                      "-CAcreateserial", "-out", "server.pem", "-days", "825", "-extfile",
                      "server.ext"},
                     dir.absolutePath(), error))
            return false;
        QFile::remove(dir.filePath("server.csr"));
    }
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        *error = "cannot read the server certificate or key in " + dirPath;
        return false;
    }
    out->certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    out->key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
    out->caFile = ca;
    if (out->certificate.isNull() || out->key.isNull()) {
        *error = "the server certificate or key in " + dirPath + " is not readable";
        return false;
    }
    return true;
}
