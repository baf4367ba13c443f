// devsim --config FILE: runs the configured virtual devices on loopback until it is
// ended with SIGINT or SIGTERM.

#include "dev_sim.h"
#include "onvif_camera.h"
#include "push_server.h"
#include "live_server.h"
#include "relay_server.h"
#include "access_server.h"
#include "cloud_device.h"
#include "cloud_token.h"

#include <QDateTime>
#include <QJsonArray>
#include "nat_server.h"
#include "devsim_config.h"
#include "tts_service.h"
#include "user_centre.h"
#include "virtual_device.h"

#include <QCommandLineParser>
#include <QProcess>
#include <memory>
#include <vector>
#include <QHostAddress>
#include <QJsonObject>
#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    (void)!write(g_signalFd[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    // documents rewritten through QDom keep one attribute order from run to run, so a
    // configuration download gives the same bytes for the same configuration
    qSetGlobalQHashSeed(0);
    // An upload's 64 KiB frames are allocated on the simulator's thread and freed on its
    // spool thread at a high rate; at the default threshold glibc hands the freed heap top
    // back to the kernel each time and faults it in afresh for the next frames (an eighth
    // of a receiving device's processor time). Up to 64 MiB freed stays for reuse.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    // A few arenas for its many short-lived threads (streaming threads, links that end after
    // an outage), as the program has: with one arena for nearly every thread the holes each
    // kept grew devsim about 0.8 MB with every silent outage, trims or not.
    mallopt(M_ARENA_MAX, 4);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("devsim");
    // What that threshold keeps, and the pages freed inside the arenas of threads that come
    // and go with their clients (the ONVIF camera's streaming threads, links ended after an
    // outage), glibc gives back only on a trim: without one a long run's resident size grew
    // with each outage while what devsim held stayed flat. Once a minute costs nothing.
    QTimer heapTrim;
    QObject::connect(&heapTrim, &QTimer::timeout, [] { malloc_trim(0); });
    heapTrim.start(60000);
    // Before any device serves: a client may end the program as soon as it could log in,
    // and the signal then waits in the pair until the event loop runs.
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd);
    QSocketNotifier notifier(g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QCommandLineParser parser;
    parser.setApplicationDescription("Virtual cameras and recorders on loopback.");
    parser.addHelpOption();
    parser.addOption({"config", "Device configuration (JSON).", "FILE"});
    // the child process of one cloud device (started by devsim itself)
    parser.addOption({"cloud-device", "Run the cloud device with this cloud id.", "ID"});
    parser.addOption({"access-port", "Port of the access server (cloud devices).", "PORT"});
    parser.addOption({"ca", "CA file of the cloud servers (cloud devices).", "FILE"});
    parser.addOption({"access-host", "Address of the access server when it is not the bind address (cloud devices "
                                     "in a test network namespace).", "ADDRESS"});
    parser.process(app);
    if (!parser.isSet("config")) {
        std::fprintf(stderr, "devsim: --config FILE is required\n");
        return 2;
    }
    DevSimConfig config;
    QString error;
    if (!DevSimConfig::load(parser.value("config"), &config, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet("cloud-device")) {
        CloudDeviceOptions o;
        const QByteArray id = parser.value("cloud-device").toLatin1();
        for (const DeviceConfig &d : config.devices)
            if (d.cloudId == id)
                o.device = d;
        if (o.device.cloudId.isEmpty()) {
            std::fprintf(stderr, "devsim: no device with cloud id %s\n", id.constData());
            return 1;
        }
        const QJsonObject ucDevices = config.cloud.value("user_centre").toObject().value("devices").toObject();
        o.lowPower = ucDevices.value(QString::fromLatin1(id)).toObject().value("low_power").toBool(false);
        o.accessHost = config.bind;
        if (parser.isSet("access-host")) {
            // another address only from inside a test's own network namespace
            const QString host = parser.value("access-host");
            if (!QHostAddress(host).isLoopback() && !DevSimConfig::inTestNamespace()) {
                std::fprintf(stderr, "devsim: access host %s is not a loopback address\n", qPrintable(host));
                return 1;
            }
            o.accessHost = host;
        }
        o.accessPort = quint16(parser.value("access-port").toUInt());
        o.caFile = parser.value("ca");
        o.p2p = config.cloud.value("access").toObject().value("p2p").toBool(true);
        // the login token comes in the environment, never on the command line
        o.token = qgetenv("DEVSIM_DEVICE_TOKEN");
        return runCloudDevice(o);
    }
    DevSim sim;
    if (!sim.start(config, &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < sim.onvifCameraCount(); ++i) {
        OnvifCamera *c = sim.onvifCamera(i);
        std::printf("devsim: %s (ONVIF %s) device service %s, RTSP port %u\n", qPrintable(c->config().name),
                    c->config().model.constData(), c->deviceServiceUrl().constData(), unsigned(c->rtspPort()));
    }
    for (int i = 0; i < sim.deviceCount(); ++i) {
        const DeviceConfig &d = sim.device(i)->config();
        std::printf("devsim: %s (%s %s, serial %s) on %s:%u\n", qPrintable(d.name),
                    d.recorder ? "recorder" : "camera", d.model.constData(), d.serial.constData(),
                    qPrintable(sim.address(i)), unsigned(sim.port(i)));
    }
    if (sim.searchPort())
        std::printf("devsim: search answers on UDP %s:%u\n", qPrintable(config.bind), unsigned(sim.searchPort()));
    std::fflush(stdout);

    RelayServer relay;
    if (config.cloud.contains("relay")) {
        if (!relay.start(config.cloud, QHostAddress(config.bind), &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        for (int i = 0; i < relay.nodeCount(); ++i)
            std::printf("devsim: relay node %d network %d on %s:%u udp %u\n", i, relay.network(i),
                        qPrintable(config.bind), unsigned(relay.tcpPort(i)),
                        unsigned(relay.udpPort(i)));
        std::printf("devsim: relay control on %s:%u\n", qPrintable(config.bind),
                    unsigned(relay.controlPort()));
        std::fflush(stdout);
    }

    NatServer nat;
    if (config.cloud.contains("nat")) {
        if (!nat.start(config.cloud.value("nat").toObject(), QHostAddress(config.bind), &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("devsim: NAT servers %s, No.1 second address %s, second port %u\n",
                    qPrintable(nat.serverList()), qPrintable(nat.altAddress().toString()),
                    unsigned(nat.altPort()));
        std::fflush(stdout);
    }

    LiveServer live;
    if (config.cloud.contains("live")) {
        if (!live.start(config.cloud, QHostAddress(config.bind), &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("devsim: live server on %s:%u udp %u control %u\n", qPrintable(config.bind),
                    unsigned(live.tcpPort()), unsigned(live.udpPort()),
                    unsigned(live.controlPort()));
        std::fflush(stdout);
    }

    UserCentre userCentre;
    if (config.cloud.contains("user_centre")) {
        if (!userCentre.start(config, &sim, &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("devsim: cloud user centre on %s (CA %s)\n", qPrintable(userCentre.url()),
                    qPrintable(userCentre.caFile()));
        std::fflush(stdout);
    }
    // the fake speech service of the alarm sound page ("tts")
    TtsService tts;
    if (config.cloud.contains("tts")) {
        if (!tts.start(config.cloud, config.bind, &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("devsim: cloud speech service on https://%s:%u\n", qPrintable(config.bind), unsigned(tts.port()));
        std::fflush(stdout);
    }
    // the push server behind the user centre's lookup, on the configured port ("push")
    PushServer push;
    if (config.cloud.contains("user_centre")) {
        const QJsonValue p = config.cloud.value("user_centre").toObject().value("push").toObject().value("port");
        const quint16 port = quint16(p.isString() ? p.toString().toUInt() : unsigned(p.toInt()));
        if (!push.start(userCentre.tls(), QHostAddress(config.bind), port, &userCentre, &error)) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        userCentre.setPushServer(config.bind, push.port());
        std::printf("devsim: cloud push server on wss://%s:%u\n", qPrintable(config.bind), unsigned(push.port()));
        std::fflush(stdout);
    }
    // the server's heartbeat, as the real one pings: a client sends what it queued while
    // it was away on the server's next frame ("push"."ping_ms", 0 turns it off)
    QTimer pushPing;
    {
        const QJsonObject pushConfig = config.cloud.value("user_centre").toObject().value("push").toObject();
        const QJsonValue ms = pushConfig.value("ping_ms");
        const int period = ms.isUndefined() ? 10000 : ms.toInt();
        if (config.cloud.contains("user_centre") && period > 0) {
            QObject::connect(&pushPing, &QTimer::timeout, &push,
                             [&push] { push.sendMessage(0, QByteArray(), QJsonObject(), true); });
            pushPing.start(period);
            // a client gone silent (its pongs included) is let go
            push.setHeartbeat(period, pushConfig.value("silent_ms").toInt(0));
        }
    }

    // The IoT access and signalling server: app logins by the user centre's access tokens,
    // device logins by tokens made for their serial; its login answer lists the relay
    // nodes and NAT test servers above.
    AccessServer access;
    CloudTls accessTls;
    if (config.cloud.contains("access") && config.cloud.contains("user_centre")) {
        const QJsonObject a = config.cloud.value("access").toObject();
        const bool tls = config.cloud.value("tls").toBool(true);
        if (tls)
            accessTls = userCentre.tls();
        QJsonObject services;
        QJsonArray nodes;
        for (int i = 0; i < relay.nodeCount(); ++i)
            nodes.append(QJsonObject{{"ip", config.bind}, {"port", int(relay.tcpPort(i))},
                                     {"network", relay.network(i)}});
        if (!nodes.isEmpty())
            services["relay"] = nodes;
        if (config.cloud.contains("nat"))
            services["nat"] = nat.serverList();
        const QByteArray secret = config.cloud.value("token_secret").toString().toUtf8();
        AccessServer::Checks checks;
        checks.appToken = [&userCentre](const QByteArray &token, QByteArray *user) {
            return userCentre.isLiveAccessToken(token, user);
        };
        checks.owns = [&userCentre](const QByteArray &user, const QByteArray &serial) {
            return userCentre.accountHasDevice(user, QString::fromUtf8(serial));
        };
        checks.deviceToken = [secret](const QByteArray &token, const QByteArray &serial) {
            QByteArray subject;
            return CloudToken::check(secret + "/device", token, QDateTime::currentSecsSinceEpoch(),
                                     &subject) && subject == serial;
        };
        if (!access.start(tls ? &accessTls : nullptr, QHostAddress(config.bind),
                          quint16(a.value("port").toInt(0)), checks, services, &error,
                          a.value("heartbeat_ms").toInt(15000), a.value("silent_ms").toInt(0))) {
            std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("devsim: cloud access server on %s:%u\n", qPrintable(config.bind),
                    unsigned(access.port()));
        std::fflush(stdout);
    }
    // Each cloud device runs in a child process of its own: the transport library is one
    // per process. devsim starts them here and ends them when it ends.
    std::vector<std::unique_ptr<QProcess>> cloudDevices;
    // "start_devices": false leaves them to a test that runs them in namespaces of their own
    if (access.port() && config.cloud.value("access").toObject().value("start_devices").toBool(true)) {
        const QByteArray secret = config.cloud.value("token_secret").toString().toUtf8();
        for (const DeviceConfig &d : config.devices) {
            if (d.cloudId.isEmpty())
                continue;
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DEVSIM_DEVICE_TOKEN", QString::fromLatin1(CloudToken::make(
                secret + "/device", d.cloudId, QDateTime::currentSecsSinceEpoch() + 30 * 86400)));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--config", parser.value("config"), "--cloud-device", QString::fromLatin1(d.cloudId),
                      "--access-port", QString::number(access.port()), "--ca", accessTls.caFile});
            if (!p->waitForStarted(5000)) {
                std::fprintf(stderr, "devsim: the cloud device %s did not start\n", d.cloudId.constData());
                continue;
            }
            std::printf("devsim: cloud device %s in process %lld\n", d.cloudId.constData(),
                        (long long)p->processId());
            std::fflush(stdout);
            // a device that went away (killed by a test, crashed) comes back after a while,
            // as a real camera would after a power cut
            QProcess *raw = p.get();
            const QByteArray id = d.cloudId;
            const int restartMs = config.cloud.value("access").toObject().value("restart_devices_ms").toInt(5000);
            QObject::connect(raw, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), raw, [raw, id, restartMs] {
                if (QCoreApplication::closingDown() || raw->property("ending").toBool() || restartMs <= 0)
                    return;
                QTimer::singleShot(restartMs, raw, [raw, id] {
                    if (raw->property("ending").toBool())
                        return;
                    raw->start();
                    if (raw->waitForStarted(5000)) {
                        std::printf("devsim: cloud device %s in process %lld\n", id.constData(),
                                    (long long)raw->processId());
                        std::fflush(stdout);
                    }
                });
            });
            cloudDevices.push_back(std::move(p));
        }
    }

    const int rc = app.exec();
    for (auto &p : cloudDevices) {
        p->setProperty("ending", true);
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(2000);
    }
    access.stop();
    relay.stop();
    nat.stop();
    live.stop();
    push.stop();
    userCentre.stop();
    sim.stop();
    return rc;
}
