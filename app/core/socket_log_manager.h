#pragma once
// Sender of the program log: lines queued by logPrintf from any thread are sent, one
// UDP datagram each, to 127.0.0.1:3000 by a loop running on a thread of Qt's global
// pool. Each datagram is "[Vantora]:MM-dd hh:mm:ss:zzz," + line + "\n", with secret
// values masked; nothing listens on purpose, so lost datagrams are not an error.
// VANTORA_LOG_PORT in the environment moves the port, so that copies of the program
// run side by side (tests, several build trees) each reach a listener of their own.

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <string>

class SocketLogManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kLogPort = 3000;
    static constexpr int kPrefixLength = 28;
    static constexpr const char *kPortVariable = "VANTORA_LOG_PORT";

    // The port datagrams go to: VANTORA_LOG_PORT when it holds a port number (1..65535),
    // read at the first call, else kLogPort; setPort changes it for the whole process.
    static quint16 port();
    static void setPort(quint16 port);
    // The port a value of VANTORA_LOG_PORT names, kLogPort when it names none.
    static quint16 portFromSetting(const QByteArray &value);

    // The one manager; its send loop starts with the first call.
    static SocketLogManager *instance();

    // Takes ownership of a line from MemoryManager::malloc (null is ignored).
    void addLog(char *line);
    // Ends the send loop (waiting about 2 s at most) and frees what is still queued;
    // later lines are freed unsent. Runs by itself when the application object goes away
    // (which waits for the global pool's threads); a program may call it earlier.
    void stop();
    // The send loop.
    void run();

    // "[Vantora]:%02d-%02d %02d:%02d:%02d:%03d" of the given local time.
    static QByteArray formatPrefix(const QDateTime &time);

private:
    SocketLogManager();
    Q_DISABLE_COPY(SocketLogManager)

    void sendLine(const char *prefix, char *work, const char *line);
    void closeSocket();

    QList<char *> m_queue;  // guarded by m_mutex; lines belong to the manager
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    int m_socket = -1;      // only touched by the send loop
    std::string m_masked;   // send loop's scratch for the masked line
};
