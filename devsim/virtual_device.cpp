#include "virtual_device.h"

#include "device_connection.h"
#include "link_encoder.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>

VirtualDevice::VirtualDevice(const DeviceConfig &config, const QString &dataDir, int rebootMs,
                             QObject *parent)
    : QObject(parent), m_config(config), m_store(config, dataDir), m_rebootMs(rebootMs)
{
    m_clockOffsetMs = config.clockOffsetMs;
    m_net.serial = config.serial;
    m_net.model = config.model;
    m_net.dhcp = 0;
    m_net.ip = "127.0.0.1";
    m_net.mask = "255.0.0.0";
    m_net.gateway = "127.0.0.1";
    m_net.dns1 = "127.0.0.1";
    m_net.dns2 = "";
    m_net.fullNetcomCap = 255;
    m_net.fullNetcom = 0;
    m_net.cloudId = config.cloudId;
    m_net.fsVersion = "V1.0.0.13 build " + config.model;
    m_net.feature = config.twoLens ? 1 : 0;
    m_net.mac = config.mac;
    // the on-screen title goes out as hex of its GBK bytes, as devices send it
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    m_net.titleHex = (gbk ? gbk->fromUnicode(config.name) : config.name.toUtf8()).toHex().toUpper();
    connect(&m_server, &QTcpServer::newConnection, this, &VirtualDevice::onNewConnection);
}

VirtualDevice::~VirtualDevice() = default;

bool VirtualDevice::listen(const QHostAddress &address, QString *error)
{
    m_address = address;
    if (!m_server.listen(address, m_config.port ? m_config.port : m_port)) {
        *error = QString("%1: cannot listen on port %2: %3")
                     .arg(m_config.name).arg(m_config.port).arg(m_server.errorString());
        return false;
    }
    m_port = m_server.serverPort();
    QMutexLocker lock(&m_mutex);
    m_net.cmdPort = m_port;
    return true;
}

void VirtualDevice::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        auto *c = new DeviceConnection(s, this);
        m_live << c;
        ++m_connections;
    }
}

void VirtualDevice::connectionEnded(DeviceConnection *c)
{
    if (m_live.removeOne(c))
        --m_connections;
}

void VirtualDevice::loggedIn(DeviceConnection *) {}

VirtualDevice::Fault VirtualDevice::takeFault()
{
    const auto f = Fault(m_fault.load());
    if (f != Fault::Silent && f != Fault::None)
        m_fault = int(Fault::None);
    return f;
}

PtzState VirtualDevice::ptz(int channel) const
{
    QMutexLocker lock(&m_mutex);
    return m_ptz.value(channel);
}

int VirtualDevice::applyPtz(int channel, const QByteArray &text, QByteArray *answer)
{
    QMutexLocker lock(&m_mutex);
    return m_ptz[m_config.recorder ? channel : -1].apply(text, answer);
}

void VirtualDevice::setClock(qint64 deviceMs)
{
    m_clockOffsetMs = deviceMs - QDateTime::currentMSecsSinceEpoch();
}

void VirtualDevice::restore()
{
    m_store.restore();
    QMutexLocker lock(&m_mutex);
    m_ptz.clear();
}

void VirtualDevice::reboot()
{
    const auto live = m_live;
    for (DeviceConnection *c : live)
        c->bye(1);
    m_server.close();
    // back on the same port once "booted"
    QTimer::singleShot(m_rebootMs, this, [this] {
        QString error;
        if (!m_server.listen(m_address, m_port))
            qWarning("devsim: %s did not come back after reboot: %s", qPrintable(m_config.name),
                     qPrintable(m_server.errorString()));
    });
}

void VirtualDevice::dropConnections()
{
    QMetaObject::invokeMethod(this, [this] {
        const auto live = m_live;
        for (DeviceConnection *c : live)
            c->abort();
    }, Qt::BlockingQueuedConnection);
}

void VirtualDevice::sendEvent(int event, const QByteArray &data)
{
    QMetaObject::invokeMethod(this, [this, event, data] {
        for (DeviceConnection *c : qAsConst(m_live))
            if (c->loggedIn())
                c->sendFrame(devkora::link::LinkType::Event, 0,
                             devkora::link::LinkEncoder::encode(devkora::link::LinkEvent{event, true, data}));
    }, Qt::QueuedConnection);
}

devkora::link::LinkSearchAnswer VirtualDevice::searchAnswer(uint32_t passId) const
{
    QMutexLocker lock(&m_mutex);
    auto a = m_net;
    a.passId = passId;
    return a;
}

int VirtualDevice::applyNetParam(const devkora::link::LinkNetParam &p)
{
    QMutexLocker lock(&m_mutex);
    if (!p.dhcp && p.ip.isEmpty())
        return -1;
    m_net.dhcp = p.dhcp;
    if (!p.ip.isEmpty())
        m_net.ip = p.ip;
    m_net.mask = p.mask;
    m_net.gateway = p.gateway;
    m_net.dns1 = p.dns1;
    m_net.dns2 = p.dns2;
    if (p.fullNetcom >= 0)
        m_net.fullNetcom = p.fullNetcom;
    return 0;
}
