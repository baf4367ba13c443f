// Stand-in for the watchdog in the daemon management tests: it records how it was started
// and what reaches it, and links back with the token from its environment.
//
// Files in $VANTORA_FAKE_DAEMON_DIR: started-<pid>.json ({"args": [...], "hasToken": bool}),
// received-<pid>.txt (one received JSON object per line).

#include "websocket_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

static QString recordPath(const QString &name)
{
    return qEnvironmentVariable("VANTORA_FAKE_DAEMON_DIR") + QStringLiteral("/%1-%2")
        .arg(name).arg(QCoreApplication::applicationPid());
}

static void append(const QString &path, const QByteArray &line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString token = qEnvironmentVariable("VANTORA_LINK_TOKEN");

    QJsonObject started;
    started.insert("args", QJsonArray::fromStringList(args));
    started.insert("hasToken", !token.isEmpty());
    QFile f(recordPath("started") + ".json.part");
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(started).toJson(QJsonDocument::Compact));
        f.close();
        f.rename(recordPath("started") + ".json");
    }

    const int p = args.indexOf("-p");
    WebSocketManager link(WebSocketManager::ClientMode, 3000, 10000, 1000);
    link.setLinkToken(token);
    link.setServerPort(p >= 0 && p + 1 < args.size() ? args.at(p + 1).toInt() : 8080);
    QObject::connect(&link, &WebSocketManager::signalConnected, [&link] {
        // Sent once the connection has settled (the cache is emptied on connection).
        QTimer::singleShot(0, &link, [&link] {
            link.sendJson({{"type", "uploadLogProgress"},
                           {"current", int(QCoreApplication::applicationPid())},
                           {"total", 1}});
        });
    });
    QObject::connect(&link, &WebSocketManager::signalJsonReceived, [&link](const QJsonObject &json) {
        append(recordPath("received") + ".txt", QJsonDocument(json).toJson(QJsonDocument::Compact));
        if (json.value("type").toString() == "uploadLog") {
            const int hours = json.value("lastHours").toInt();
            if (hours == 99)
                link.sendJson({{"result", 2}});   // no "type": must be ignored
            link.sendJson({{"type", "uploadLogFinished"}, {"result", hours}});
        }
    });
    link.connectToServer();
    return app.exec();
}
