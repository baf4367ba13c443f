#pragma once
// The login tokens of devsim's cloud servers: "v1.<subject>.<expiry>.<mac>", where the
// subject is a user or device id, the expiry is Unix seconds and the mac is the lower-case
// hex HMAC-SHA256 of "<subject>.<expiry>" under the configured secret.

#include <QByteArray>

namespace CloudToken {

QByteArray make(const QByteArray &secret, const QByteArray &subject, qint64 expiry);
// True when the token is well formed, its mac matches and it has not expired; the
// subject is written out.
bool check(const QByteArray &secret, const QByteArray &token, qint64 now, QByteArray *subject);

} // namespace CloudToken
