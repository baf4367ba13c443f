// Stands in for a running copy of the main program that does not keep a second copy's
// link (as one of an older build did after 15 s): it holds the instance named by its
// argument, closes the first connection at once, and lets go of the instance and ends
// when a later connection asks it to close. Prints "holding" once it holds the instance.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString key = app.arguments().value(1);
    QSharedMemory instance(key);
    if (key.isEmpty() || !instance.create(1, QSharedMemory::ReadOnly))
        return 1;
    QLocalServer server;
    QLocalServer::removeServer(key);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(key))
        return 1;
    int links = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            if (links++ == 0) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, [&, socket] {
                if (socket->canReadLine() && socket->readLine() == "quit\n") {
                    std::printf("asked\n");
                    instance.detach();
                    server.close();
                    app.quit();
                }
            });
        }
    });
    std::printf("holding\n");
    std::fflush(stdout);
    return app.exec();
}
