#pragma once
// A local HTTP server standing in for the business server of cloud commands: records
// every command posted and answers it with an empty RESPONSE_PARAM.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

class LocalBusinessServer : public QObject {
public:
    LocalBusinessServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            auto buf = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                buf->append(s->readAll());
                const int end = buf->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                int length = 0;
                for (const QByteArray &line : buf->left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toInt();
                if (buf->size() < end + 4 + length)
                    return;
                const QJsonObject cmd = QJsonDocument::fromJson(buf->mid(end + 4, length)).object();
                buf->clear();
                {
                    QMutexLocker l(&m_mutex);
                    m_posted << cmd;
                }
                const QByteArray body = "{\"code\":200,\"data\":{\"body\":\"<RESPONSE_PARAM />\"}}";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        });
    }

    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }
    QList<QJsonObject> posted()
    {
        QMutexLocker l(&m_mutex);
        return m_posted;
    }
    void clear()
    {
        QMutexLocker l(&m_mutex);
        m_posted.clear();
    }

private:
    QTcpServer m_server;
    QMutex m_mutex;   // guards m_posted
    QList<QJsonObject> m_posted;
};
