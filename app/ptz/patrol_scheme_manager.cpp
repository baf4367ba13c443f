#include "patrol_scheme_manager.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"

PatrolSchemeManager *PatrolSchemeManager::instance()
{
    static PatrolSchemeManager manager;
    return &manager;
}

void PatrolSchemeManager::setEnabledScheme(const QString &id, int intervalSeconds,
                                           const QVector<PatrolDevice> &devices)
{
    {
        QMutexLocker lock(&m_mutex);
        m_enabledId = id;
        m_intervalSeconds = intervalSeconds;
        m_devices = devices;
    }
    emit updateEnableScheme(id);
}

const PatrolScheme *PatrolSchemeManager::enabledSchemeLocked() const
{
    if (m_enabledId.isEmpty())
        return nullptr;
    for (const PatrolScheme &s : m_schemes)
        if (s.id == m_enabledId)
            return &s;
    return nullptr;
}

int PatrolSchemeManager::getEnableSchemeIntervalTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabledId.isEmpty() ? 20 : m_intervalSeconds;
}

QString PatrolSchemeManager::getEnableSchemeName() const
{
    QMutexLocker lock(&m_mutex);
    const PatrolScheme *s = enabledSchemeLocked();
    return s ? s->name : QString();
}

int PatrolSchemeManager::getEnableSchemeSplitScreen() const
{
    QMutexLocker lock(&m_mutex);
    const PatrolScheme *s = enabledSchemeLocked();
    return s && s->splitCount > 0 ? s->splitCount : 9;
}

bool PatrolSchemeManager::isDefaultSchemeEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabledId == QLatin1String("0");
}

int PatrolSchemeManager::enabledSchemeIntervalSeconds() const
{
    QMutexLocker lock(&m_mutex);
    return m_intervalSeconds;
}

QVector<DKV_DEV_INFO *> PatrolSchemeManager::getEnableSchemeDevices() const
{
    QVector<PatrolDevice> devices;
    {
        QMutexLocker lock(&m_mutex);
        devices = m_devices;
    }
    QVector<DKV_DEV_INFO *> out;
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry)
        return out;
    for (const PatrolDevice &d : devices) {
        DKV_DEV_INFO *info = nullptr;
        if (d.cloud)
            registry->getDevInfo(d.devId + QStringLiteral("-CH-") + QString::number(d.channel), &info);
        else
            registry->getChannelInfoByDevId(d.devId.toUtf8().constData(), d.channel, &info);
        if (info)
            out.append(info);
    }
    return out;
}

PatrolScheme PatrolSchemeManager::getScheme(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    for (const PatrolScheme &s : m_schemes)
        if (s.id == id)
            return s;
    return PatrolScheme();
}

bool PatrolSchemeManager::isDeviceInScheme(const DKV_DEV_INFO *device, const QString &id) const
{
    if (!device)
        return false;
    const QString devId = QString::fromUtf8(device->szDevId);
    const PatrolScheme scheme = getScheme(id);
    for (const PatrolDevice &d : scheme.devices)
        if (d.devId == devId && d.channel == int(device->iChannel))
            return true;
    return false;
}

bool PatrolSchemeManager::modifyScheme(const PatrolScheme &scheme)
{
    if (scheme.id.isEmpty())
        return false;
    bool enabled = false;
    {
        QMutexLocker lock(&m_mutex);
        bool found = false;
        for (PatrolScheme &s : m_schemes)
            if (s.id == scheme.id) {
                s = scheme;
                found = true;
            }
        if (!found)
            m_schemes.append(scheme);
        if (scheme.id == m_enabledId) {
            m_intervalSeconds = scheme.intervalSeconds;
            m_devices = scheme.devices;
            enabled = true;
        }
    }
    if (enabled)
        emit updateEnableScheme(scheme.id);
    return true;
}

QVector<PatrolScheme> PatrolSchemeManager::schemes() const
{
    QMutexLocker lock(&m_mutex);
    return m_schemes;
}
