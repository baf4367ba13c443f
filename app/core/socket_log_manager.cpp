#include "socket_log_manager.h"

#include "log_printf.h"
#include "log_secret_mask.h"
#include "memory_manager.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
std::atomic<int> g_port{0};   // 0 until chosen
}

quint16 SocketLogManager::portFromSetting(const QByteArray &value)
{
    bool ok = false;
    const int port = value.trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : kLogPort;
}

quint16 SocketLogManager::port()
{
    int port = g_port.load();
    if (port == 0) {
        int unset = 0;
        g_port.compare_exchange_strong(unset, portFromSetting(qgetenv(kPortVariable)));
        port = g_port.load();
    }
    return quint16(port);
}

void SocketLogManager::setPort(quint16 port)
{
    g_port = port > 0 ? int(port) : int(kLogPort);
}

SocketLogManager *SocketLogManager::instance()
{
    static SocketLogManager manager;
    return &manager;
}

SocketLogManager::SocketLogManager()
{
    QtConcurrent::run(QThreadPool::globalInstance(), [this] { run(); });
    // The application object waits for the global pool's threads when it goes away: the
    // loop ends before that, also in a program that never calls stop() itself.
    qAddPostRoutine([] { SocketLogManager::instance()->stop(); });
}

void SocketLogManager::addLog(char *line)
{
    if (!line)
        return;
    if (m_stop.load()) {
        MemoryManager::free(line);
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_queue.append(line);
    m_wake.wakeOne();
}

void SocketLogManager::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    for (int i = 0; i < 200 && m_running.load(); ++i)
        QThread::msleep(10);
    QMutexLocker lock(&m_mutex);
    for (char *line : qAsConst(m_queue))
        MemoryManager::free(line);
    m_queue.clear();
}

QByteArray SocketLogManager::formatPrefix(const QDateTime &t)
{
    char prefix[64];
    const QDate d = t.date();
    const QTime tm = t.time();
    std::snprintf(prefix, sizeof prefix, "[Vantora]:%02d-%02d %02d:%02d:%02d:%03d", d.month(),
                  d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec());
    return QByteArray(prefix);
}

void SocketLogManager::run()
{
    m_running = true;
    // The loop keeps its pool thread for the program's life: the pool may start another one
    // meanwhile, or a machine with few cores would run nothing else on the global pool.
    QThreadPool::globalInstance()->releaseThread();
    char *work = nullptr;
    while (!m_stop.load()) {
        if (!work) {
            work = static_cast<char *>(MemoryManager::malloc(kLogLineSize));
            if (!work) {
                QThread::msleep(100);
                continue;
            }
        }
        QList<char *> batch;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.isEmpty() && !m_stop.load())
                m_wake.wait(&m_mutex, 100);
            batch.swap(m_queue);
        }
        if (batch.isEmpty())
            continue;
        // One time stamp for everything taken in one pass.
        const QByteArray prefix = formatPrefix(QDateTime::currentDateTime());
        for (char *line : qAsConst(batch)) {
            sendLine(prefix.constData(), work, line);
            MemoryManager::free(line);
        }
    }
    closeSocket();
    MemoryManager::free(work);
    QThreadPool::globalInstance()->reserveThread();
    m_running = false;
}

void SocketLogManager::sendLine(const char *prefix, char *work, const char *line)
{
    if (m_socket < 0) {
        m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return; // this line is lost; the next one tries again
    }
    maskLogSecrets(line, m_masked);
    // Prefix, comma, line and line feed must fit the work buffer with its terminator:
    // a longer line is cut so that the datagram still ends with its line feed.
    const size_t room = size_t(kLogLineSize) - 1 - kPrefixLength - 2;
    const int lineLength = int(std::min(m_masked.size(), room));
    const int length = std::snprintf(work, kLogLineSize, "%s,%.*s\n", prefix, lineLength,
                                     m_masked.c_str());
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(m_socket, work, size_t(length), 0,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    if (sent != length)
        closeSocket();
}

void SocketLogManager::closeSocket()
{
    if (m_socket >= 0) {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = -1;
    }
}
