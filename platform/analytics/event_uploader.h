#pragma once
// Posts one batch of staged records to the collector: a JSON array, gzip-compressed,
// over HTTPS with the certificate and host verified against the system's trust store.
// Plain HTTP is accepted only for a collector on the loopback interface (a local relay
// or a test), never for another host.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace sensors_analytics {

class EventUploader
{
public:
    explicit EventUploader(const QString &serverUrl);

    // False for an empty or malformed URL, a scheme other than https, and http to a host
    // that is not a loopback address; `reason` says why.
    static bool isUrlAllowed(const QUrl &url, QString *reason = nullptr);
    bool isUsable() const { return m_usable; }
    QString serverUrl() const { return m_url.toString(); }

    void setTimeouts(int connectMs, int totalMs);
    // Certificates of the authorities trusted for the collector (PEM file); empty: the
    // system's trust store.
    void setCaFile(const QString &path) { m_caFile = path; }

    // Sends `records` (each a JSON object) as one array. True when the collector answered
    // with a 2xx status; `error` gets the failure otherwise.
    bool post(const QList<QByteArray> &records, QString *error) const;

    // gzip (RFC 1952) of `data`; empty on failure.
    static QByteArray gzip(const QByteArray &data);

private:
    QUrl m_url;
    bool m_usable = false;
    int m_connectMs = 5000;
    int m_totalMs = 15000;
    QString m_caFile;
};

} // namespace sensors_analytics
