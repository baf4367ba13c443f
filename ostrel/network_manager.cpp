#include "network_manager.h"

#include "module_signal_manager.h"
#include "network_fundara.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <algorithm>

namespace {

// One host name of the cloud service, used by both reachability checks.
const char kDefaultReachabilityHost[] = "cloud.vantora.com";

QString ipText(quint32 value)
{
    return QHostAddress(value).toString();
}

quint32 ipValue(const QString &text, bool *ok)
{
    QHostAddress address;
    *ok = address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
    return *ok ? address.toIPv4Address() : 0;
}

bool due(qint64 now, qint64 last, int period)
{
    return period >= 0 && now - last >= period;   // a negative period never triggers
}

} // namespace

NetworkManager::NetworkManager()
    : QThread(nullptr)
    , m_host(QString::fromLatin1(kDefaultReachabilityHost))
{
    connect(&TSingleton<ModuleSignalManager>::_instance(), &ModuleSignalManager::signalCloseApp,
            this, &NetworkManager::slotCloseApp);
    qRegisterMetaType<TLocalIPInfo>("TLocalIPInfo");
    qRegisterMetaType<QVector<TLocalIPInfo>>("QVector<TLocalIPInfo>");
    start(QThread::InheritPriority);
}

NetworkManager::~NetworkManager()
{
    slotCloseApp();
}

void NetworkManager::setOnlineCheckIntervalTime(int ms)
{
    m_onlineCheckIntervalMs = ms;
}

void NetworkManager::setGetNetworkInfoIntervalTime(int ms)
{
    m_networkInfoIntervalMs = ms;
}

void NetworkManager::setReachabilityHost(const QString &host)
{
    QMutexLocker lock(&m_settingsMutex);
    m_host = host;
}

QString NetworkManager::reachabilityHost() const
{
    QMutexLocker lock(&m_settingsMutex);
    return m_host;
}

void NetworkManager::setProbe(Probe probe)
{
    QMutexLocker lock(&m_settingsMutex);
    m_probe = std::move(probe);
}

bool NetworkManager::probe(const QString &host, int tries, int timeoutMs)
{
    Probe p;
    {
        QMutexLocker lock(&m_settingsMutex);
        p = m_probe;
    }
    return p ? p(host, tries, timeoutMs) : NetworkFundara::isOnline(host, tries, timeoutMs);
}

bool NetworkManager::isOnline()
{
    return probe(reachabilityHost(), 1, 1000);
}

void NetworkManager::getFreeIPAddr(const TRequestFreeIPBody &request)
{
    QMutexLocker lock(&m_requestMutex);
    m_requestList.append(request);
}

void NetworkManager::slotCloseApp()
{
    m_stop = true;
    while (m_running)
        QThread::msleep(10);
    quit();
    wait();
}

void NetworkManager::run()
{
    m_running = true;
    QElapsedTimer clock;
    clock.start();
    qint64 lastOnlineCheck = clock.elapsed();
    qint64 lastNetworkInfo = lastOnlineCheck;
    while (!m_stop) {
        // The queue is taken one request at a time and scanned without the lock, so a
        // caller of getFreeIPAddr never waits for a scan.
        for (;;) {
            TRequestFreeIPBody request;
            {
                QMutexLocker lock(&m_requestMutex);
                if (m_stop || m_requestList.isEmpty())
                    break;
                request = m_requestList.takeFirst();
            }
            QVector<TLocalIPInfo> result;
            if (!scanFreeAddresses(request, &result))
                break;   // stopped
            emit signalGetFreeIPAddrResult(request.requestId, result);
        }
        if (!m_stop && due(clock.elapsed(), lastOnlineCheck, m_onlineCheckIntervalMs)) {
            emit signalCheckOnlineResult(probe(reachabilityHost(), 3, 1000));
            lastOnlineCheck = clock.elapsed();
        }
        if (!m_stop && due(clock.elapsed(), lastNetworkInfo, m_networkInfoIntervalMs)) {
            QVector<TLocalIPInfo> adapters;
            NetworkFundara::getNetworkInfo(adapters);
            emit signalGetNetworkInfoResult(adapters);
            lastNetworkInfo = clock.elapsed();
        }
        QThread::msleep(100);
    }
    m_running = false;
}

bool NetworkManager::scanFreeAddresses(const TRequestFreeIPBody &request, QVector<TLocalIPInfo> *out)
{
    bool okAddress = false, okMask = false;
    const quint32 address = ipValue(request.ipInfo.ip, &okAddress);
    const quint32 mask = ipValue(request.ipInfo.mask, &okMask);
    if (!okAddress || !okMask) {
        ModuleSignalManager::log(LogError, "free address request %s: bad address or mask",
                                 qPrintable(request.requestId));
        return true;   // answered, with no address
    }
    const quint32 network = address & mask;
    const quint32 broadcast = address | ~mask;
    if (broadcast - network < 2)
        return true;   // no host addresses in a /31 or /32
    quint64 low = quint64(network) + 1;
    const quint64 high = quint64(broadcast) - 1;
    QString gateway = request.ipInfo.gateway;
    if (gateway.isEmpty()) {
        gateway = ipText(quint32(low));
        ++low;
    }
    const int wanted = std::max(1, request.count);   // 0 also ends at the first free address
    auto consider = [&](quint64 value) {
        const QString text = ipText(quint32(value));
        if (text == gateway)
            return;
        if (!probe(text, 3, 1000))
            out->append(TLocalIPInfo{text, request.ipInfo.mask, gateway, QString()});
    };
    if (request.direction) {
        for (quint64 v = low; v <= high; ++v) {
            if (m_stop)
                return false;
            if (v <= address)
                continue;
            consider(v);
            if (out->size() >= wanted)
                break;
        }
    } else {
        for (quint64 v = high; v >= low + 1; --v) {
            if (m_stop)
                return false;
            if (v == address)
                continue;
            consider(v);
            if (out->size() >= wanted)
                break;
        }
    }
    return true;
}
