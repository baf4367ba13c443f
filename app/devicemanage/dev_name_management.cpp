#include "dev_name_management.h"

#include <QMutex>
#include <QTimer>

DevNameManagement *DevNameManagement::instance()
{
    static QMutex mutex;
    static DevNameManagement *manager = nullptr;
    QMutexLocker lock(&mutex);
    if (!manager)
        manager = new DevNameManagement;
    return manager;
}

DevNameManagement::DevNameManagement()
    : m_checkTimer(new QTimer(this))
{
    m_checkTimer->setInterval(30000);
    m_checkTimer->start();
}

void DevNameManagement::stopAll()
{
    ++m_stopAllCount;
    m_checkTimer->stop();
}

bool DevNameManagement::isCheckTimerActive() const
{
    return m_checkTimer->isActive();
}
