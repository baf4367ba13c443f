#include "dev_sim.h"

#include "media_source.h"

#include "discovery_responder.h"
#include "onvif_camera.h"
#include "search_responder.h"
#include "virtual_device.h"

#include <QDir>
#include <QHostAddress>
#include <QThread>
#include <QUuid>

#include <openssl/crypto.h>

DevSim::DevSim() = default;

DevSim::~DevSim()
{
    stop();
}

QString DevSim::builtInDataDir()
{
    return QStringLiteral(DEVSIM_DATA_DIR);
}

bool DevSim::start(const DevSimConfig &config, QString *error)
{
    stop();
    const QHostAddress address(config.bind);
    if (!DevSimConfig::bindAllowed(config.bind)) {
        *error = QString("bind address %1 is not a loopback address").arg(config.bind);
        return false;
    }
    QString dataDir = config.dataDir;
    if (dataDir.isEmpty() || !QDir(dataDir).exists())
        dataDir = builtInDataDir();
    m_thread = new QThread;
    m_thread->setObjectName("devsim");
    m_thread->start();
    bool ok = true;
    // everything is created on the simulator's thread, which owns it
    m_anchor = new QObject;
    m_anchor->moveToThread(m_thread);
    QMetaObject::invokeMethod(m_anchor, [&] {
        QList<QHostAddress> ownAddresses;
        for (const DeviceConfig &dc : config.devices) {
            const QHostAddress own = dc.address.isEmpty() ? address : QHostAddress(dc.address);
            if (own.isNull() || !DevSimConfig::bindAllowed(own.toString())) {
                *error = QString("%1: address %2 is not a loopback address").arg(dc.name, dc.address);
                ok = false;
                return;
            }
            if (dc.onvifCamera) {
                auto *cam = new OnvifCamera(dc);
                m_onvifCameras << cam;
                if (!cam->listen(own, error)) {
                    ok = false;
                    return;
                }
                continue;
            }
            if (own != address && !ownAddresses.contains(own))
                ownAddresses << own;
            auto *d = new VirtualDevice(dc, dataDir, config.rebootMs);
            if (!d->listen(own, error)) {
                delete d;
                ok = false;
                return;
            }
            m_devices << d;
            if (!dc.onvif.isEmpty()) {
                // a camera that also answers WS-Discovery (its ONVIF services are not simulated)
                DiscoveryResponder::Options o;
                o.address = own;
                o.port = dc.discoveryPort;
                o.xaddrs = "http://" + own.toString().toLatin1() + "/onvif/device_service";
                o.endpoint = "urn:uuid:" + QUuid::createUuidV5(QUuid(), QString::fromLatin1(dc.serial))
                                               .toByteArray(QUuid::WithoutBraces);
                auto *responder = new DiscoveryResponder(o, d);
                if (!responder->listen(error)) {
                    ok = false;
                    return;
                }
            }
            if (dc.downloadSpeed == 0)
                MediaSource::unpacedClip(d->videoOptions(0, 0), d->deviceNowMs(), nullptr);
        }
        // a recorder's own camera search sees the other devices
        for (VirtualDevice *d : qAsConst(m_devices))
            if (d->config().recorder)
                d->setNeighbours([this] { return m_devices; });
        if (config.searchPort) {
            m_search = new SearchResponder(m_devices);
            if (!m_search->listen(address, config.searchPort, error)) {
                ok = false;
                return;
            }
            m_searchPort = m_search->port();
            // searched-device operations go to the device's own address on the search port
            for (const QHostAddress &own : qAsConst(ownAddresses)) {
                if (!m_search->listen(own, m_searchPort, error)) {
                    ok = false;
                    return;
                }
            }
        }
    }, Qt::BlockingQueuedConnection);
    if (!ok)
        stop();
    return ok;
}

void DevSim::stop()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(m_anchor, [this] {
        delete m_search;
        m_search = nullptr;
        qDeleteAll(m_devices);
        m_devices.clear();
        qDeleteAll(m_onvifCameras);
        m_onvifCameras.clear();
        // the connections' nonces gave this thread its own random generator state; freed
        // here, before the thread ends, it is never left for the leak check at exit
        OPENSSL_thread_stop();
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_anchor;   // its thread has ended
    m_anchor = nullptr;
    delete m_thread;
    m_thread = nullptr;
    m_searchPort = 0;
}

quint16 DevSim::port(int index) const
{
    VirtualDevice *d = m_devices.value(index);
    return d ? d->port() : 0;
}

QString DevSim::address(int index) const
{
    VirtualDevice *d = m_devices.value(index);
    return d ? d->address().toString() : QString();
}

void DevSim::runOnThread(const std::function<void()> &f)
{
    if (m_anchor)
        QMetaObject::invokeMethod(m_anchor, f, Qt::BlockingQueuedConnection);
}
