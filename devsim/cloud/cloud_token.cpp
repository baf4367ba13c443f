#include "cloud_token.h"

#include <QList>
#include <QMessageAuthenticationCode>

namespace CloudToken {

namespace {
QByteArray mac(const QByteArray &secret, const QByteArray &subject, const QByteArray &expiry)
{
    return QMessageAuthenticationCode::hash(subject + '.' + expiry, secret,
                                            QCryptographicHash::Sha256)
        .toHex();
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (int i = 0; i < a.size(); ++i)
        d |= (unsigned char)(a[i] ^ b[i]);
    return d == 0;
}
} // namespace

QByteArray make(const QByteArray &secret, const QByteArray &subject, qint64 expiry)
{
    const QByteArray e = QByteArray::number(expiry);
    return "v1." + subject + '.' + e + '.' + mac(secret, subject, e);
}

bool check(const QByteArray &secret, const QByteArray &token, qint64 now, QByteArray *subject)
{
    if (secret.isEmpty() || token.size() > 1024)
        return false;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 4 || parts[0] != "v1" || parts[1].isEmpty())
        return false;
    bool ok = false;
    const qint64 expiry = parts[2].toLongLong(&ok);
    if (!ok || expiry <= now)
        return false;
    if (!sameBytes(mac(secret, parts[1], parts[2]), parts[3]))
        return false;
    if (subject)
        *subject = parts[1];
    return true;
}

} // namespace CloudToken
