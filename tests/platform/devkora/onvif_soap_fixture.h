#pragma once
// An ONVIF device service with scripted answers, for the SDK's ONVIF tests: a normal camera
// whose stream URI points where the test says, or one whose answers are oversized, malformed
// or carry a DTD, whose PTZ requests fail or go unanswered, or whose stream URI answer trickles.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// It runs on a thread of its own, since the SDK's calls block the test's thread.
class SoapFixture : public QObject {
public:
    // PtzFault: every PTZ request gets a SOAP fault; PtzSilent: none is ever answered;
    // TrickledStreamUri: GetStreamUri's answer announces 1 MB and sends 100 bytes every 20 ms
    enum Mode { Normal, Oversized, Malformed, Dtd, PtzFault, PtzSilent, TrickledStreamUri };

    SoapFixture() { m_thread.start(); }
    ~SoapFixture()
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    void set(Mode mode, const QByteArray &uri = {}, const QByteArray &encoding = "H264")
    {
        QMutexLocker l(&m_mutex);
        m_mode = mode;
        m_streamUri = uri;
        m_encoding = encoding;
    }

    bool listen(const char *address, quint16 *port)
    {
        moveToThread(&m_thread);
        bool ok = false;
        QMetaObject::invokeMethod(this, [&] {
            m_server = new QTcpServer;
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
            m_address = address;
            ok = m_server->listen(QHostAddress(QString::fromLatin1(address)), 0);
            *port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
        return ok;
    }

private:
    void read(QTcpSocket *s)
    {
        Mode mode;
        QByteArray streamUri, encoding;
        {
            QMutexLocker l(&m_mutex);
            mode = m_mode;
            streamUri = m_streamUri;
            encoding = m_encoding;
        }
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const int lengthAt = buf.toLower().indexOf("content-length:");
        const int length = buf.mid(lengthAt + 15, buf.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
        if (buf.size() < end + 4 + length)
            return;
        const QByteArray body = buf.mid(end + 4, length);
        m_buffers.remove(s);
        QByteArray answer;
        const QByteArray base = "http://" + m_address + ":" + QByteArray::number(m_server->serverPort());
        if (body.contains("<tptz:") && mode == PtzSilent)
            return;   // the connection stays open, unanswered
        if (body.contains("GetStreamUri") && mode == TrickledStreamUri) {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: 1000000\r\n\r\n<s:Envelope");
            auto *t = new QTimer(s);
            QObject::connect(t, &QTimer::timeout, s, [s] { s->write(QByteArray(100, ' ')); });
            t->start(20);
            return;
        }
        if (body.contains("<tptz:") && mode == PtzFault) {
            const QByteArray fault = envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code><s:Reason>"
                                              "<s:Text xml:lang=\"en\">motor &lt;jammed&gt; &amp; stuck</s:Text>"
                                              "</s:Reason></s:Fault>");
            s->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                     QByteArray::number(fault.size()) + "\r\nConnection: close\r\n\r\n" + fault);
            s->disconnectFromHost();
            return;
        }
        if ((mode == Oversized || mode == Malformed || mode == Dtd) && !body.contains("GetSystemDateAndTime")) {
            answer = mode == Oversized ? envelope("<tds:GetCapabilitiesResponse><x>" + QByteArray(1200 * 1024, 'a') +
                                                  "</x></tds:GetCapabilitiesResponse>")
                   : mode == Malformed ? QByteArray("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><open>")
                                       : QByteArray("<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>") +
                                             envelope("<tds:GetCapabilitiesResponse>&b;</tds:GetCapabilitiesResponse>");
        } else if (body.contains("GetSystemDateAndTime")) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            answer = envelope("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time><tt:Hour>" +
                              QByteArray::number(now.time().hour()) + "</tt:Hour><tt:Minute>" +
                              QByteArray::number(now.time().minute()) + "</tt:Minute><tt:Second>" +
                              QByteArray::number(now.time().second()) + "</tt:Second></tt:Time><tt:Date><tt:Year>" +
                              QByteArray::number(now.date().year()) + "</tt:Year><tt:Month>" +
                              QByteArray::number(now.date().month()) + "</tt:Month><tt:Day>" +
                              QByteArray::number(now.date().day()) +
                              "</tt:Day></tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
        } else if (body.contains("GetCapabilities")) {
            answer = envelope("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>" + base +
                              "/onvif/media</tt:XAddr></tt:Media><tt:PTZ><tt:XAddr>" + base +
                              "/onvif/ptz</tt:XAddr></tt:PTZ></tds:Capabilities></tds:GetCapabilitiesResponse>");
        } else if (body.contains("GetDeviceInformation")) {
            answer = envelope("<tds:GetDeviceInformationResponse><tds:Manufacturer>fixture</tds:Manufacturer>"
                              "</tds:GetDeviceInformationResponse>");
        } else if (body.contains("GetProfiles")) {
            answer = envelope("<trt:GetProfilesResponse><trt:Profiles token=\"p0\"><tt:VideoEncoderConfiguration>"
                              "<tt:Encoding>" + encoding + "</tt:Encoding></tt:VideoEncoderConfiguration></trt:Profiles>"
                              "</trt:GetProfilesResponse>");
        } else if (body.contains("GetStreamUri")) {
            answer = envelope("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + streamUri +
                              "</tt:Uri></trt:MediaUri></trt:GetStreamUriResponse>");
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                 QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        s->disconnectFromHost();
    }

    static QByteArray envelope(const QByteArray &body)
    {
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
               "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><s:Body>" + body + "</s:Body></s:Envelope>";
    }

    QThread m_thread;
    QMutex m_mutex;   // guards m_mode, m_streamUri
    Mode m_mode = Normal;
    QByteArray m_streamUri, m_encoding;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QTcpServer *m_server = nullptr;   // on m_thread
    QByteArray m_address;
};
