// The client's worker: one task on the global thread pool that runs the requests other
// threads only flag or queue, the periodic refreshes of the three timers and the
// database writes of device rows.

#include "vantora_client_function.h"
#include "websocket_client.h"

#include "data_acquision_ctrl.h"
#include "device_kind.h"
#include "log_printf.h"
#include "dev_info_convert.h"
#include "dkv_dev_info.h"
#include "login_flags.h"
#include "network_adapters.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_local_ip_info.h"
#include "t_timer.h"

#include <QThread>
#include <QThreadPool>

#include <new>

void VantoraClientFunction::requestGetLoginQRCode()
{
    m_loginQrRequested = true;
}

void VantoraClientFunction::requestCheckScanQRCode(const QString &token)
{
    {
        QMutexLocker l(&m_queueMutex);
        m_qrToken = token;
    }
    m_scanQrRequested = true;
}

int VantoraClientFunction::requestGet4GComboInfo(const QString &devSN)
{
    QMutexLocker l(&m_queueMutex);
    m_4gQueue.append(devSN);
    return 0;
}

void VantoraClientFunction::requestGet4GComboInfoList(const QStringList &serials)
{
    QMutexLocker l(&m_queueMutex);
    m_4gQueue.append(serials);
}

void VantoraClientFunction::requestPurchaseGuidanceQRCode(const QString &devSN)
{
    QMutexLocker l(&m_queueMutex);
    m_purchaseQueue.append(devSN);
}

void VantoraClientFunction::requestNetworkCheck(const QString &host, int count)
{
    {
        QMutexLocker l(&m_queueMutex);
        m_pingHost = host;
        m_pingCount = count;
    }
    m_networkCheckRequested = true;
}

void VantoraClientFunction::requestNetworkCheckForAnalytics()
{
    m_analyticsCheckRequested = true;
}

void VantoraClientFunction::requestGetFreeIPList(int count)
{
    {
        QMutexLocker l(&m_queueMutex);
        m_freeIpCount = count;
    }
    m_freeIpRequested = true;
}

void VantoraClientFunction::refreshDeviceListNow()
{
    if (!m_listRefreshTimer)
        return;
    m_listRefreshTimer->stop();
    m_listRefreshTimer->start(1);
}

bool VantoraClientFunction::isListRefreshTimerActive() const
{
    return m_listRefreshTimer && m_listRefreshTimer->isActive();
}

bool VantoraClientFunction::isLowPowerTimerActive() const
{
    return m_lowPowerTimer && m_lowPowerTimer->isActive();
}

int VantoraClientFunction::saveDevicesAsync(DKV_DEV_INFO *devices, int count)
{
    if (!devices || count <= 0)
        return -1;
    TDbDevInfo *rows = new (std::nothrow) TDbDevInfo[size_t(count)];
    if (!rows)
        return -1;
    for (int i = 0; i < count; ++i)
        devInfoToDbRow(&devices[i], &rows[i]);
    TDevSaveJob job;
    job.cloud = isCloudDevice(&devices[0]);
    job.rows = rows;
    job.count = count;
    // the owner of this moment: a user change before the write must not move the rows
    job.owner = (job.cloud ? cloudAccountName : localUserName).toUtf8();
    QMutexLocker l(&m_queueMutex);
    m_saveQueue.append(job);
    return 0;
}

void VantoraClientFunction::writeSaveJob(TDevSaveJob &job)
{
    if (cms_db_saveDevices(job.owner.constData(), job.rows, job.count, 0) != 0)
        logPrintf(1, "saving %d device rows failed: %s", job.count, cms_db_lastError().c_str());
    delete[] job.rows;
    job.rows = nullptr;
}

void VantoraClientFunction::slotRefreshLowPowerStatusTimeout()
{
    if (m_webSocketClient && !m_webSocketClient->isValid() && !accessToken().isEmpty())
        connectPushServer(nullptr);
    m_lowPowerRequested = true;
    if (m_lowPowerTimer)
        m_lowPowerTimer->start(15000);
}

void VantoraClientFunction::slotUpdateNetworkStatusTimeout()
{
    {
        QMutexLocker l(&m_queueMutex);
        m_pingHost.clear();   // the default check host
        m_pingCount = 3;
    }
    m_networkCheckRequested = true;
    if (m_networkStatusTimer)
        m_networkStatusTimer->start(15000);
}

void VantoraClientFunction::workerLoop()
{
    m_running = true;
    // The loop keeps its pool thread for the client's life: the pool may start another one
    // meanwhile, or a machine with few cores would run nothing else on the global pool.
    QThreadPool::globalInstance()->releaseThread();
    while (!m_stop.load()) {
        bool idle = true;
        auto stopped = [this] { return m_stop.load() != 0; };
        if (!stopped() && m_upgradeCheckRequested) {
            checkUpgradeVersion();
            m_upgradeCheckRequested = false;
        }
        if (!stopped() && m_loginQrRequested) {
            getLoginQRCode();
            m_loginQrRequested = false;
        }
        if (!stopped() && m_scanQrRequested) {
            QString token;
            {
                QMutexLocker l(&m_queueMutex);
                token = m_qrToken;
            }
            checkScanQRCode(token);
            m_scanQrRequested = false;
        }
        if (!stopped()) {
            QString serial;
            {
                QMutexLocker l(&m_queueMutex);
                if (!m_4gQueue.isEmpty())
                    serial = m_4gQueue.takeFirst();
                idle = m_4gQueue.isEmpty();
            }
            if (!serial.isEmpty())
                get4GComboInfo(serial);
        }
        if (!stopped() && m_listRefreshRequested) {
            QString msg;
            getCloudGroupList(&msg);
            getCloudDeviceList(&msg);
            getDeviceSharePermission(&msg);
            m_listRefreshRequested = false;
            if (m_listRefreshTimer)
                m_listRefreshTimer->start(m_listRefreshPeriod.load() * 1000);
        }
        if (!stopped() && m_networkCheckRequested) {
            checkNetwork();
            m_networkCheckRequested = false;
        }
        if (!stopped() && m_analyticsCheckRequested) {
            if (checkNetwork())
                DataAcquisionCtrl::instance()->flushEvents();
            m_analyticsCheckRequested = false;
        }
        if (!stopped() && m_lowPowerRequested) {
            QString msg;
            getLowPowerStatus(&msg);
            m_lowPowerRequested = false;
        }
        if (!stopped()) {
            QString serial;
            {
                QMutexLocker l(&m_queueMutex);
                if (!m_purchaseQueue.isEmpty())
                    serial = m_purchaseQueue.takeFirst();
                if (idle)
                    idle = m_purchaseQueue.isEmpty();
            }
            if (!serial.isEmpty())
                getPurchaseGuidanceQRCode(serial);
        }
        if (!stopped() && m_freeIpRequested) {
            int count;
            {
                QMutexLocker l(&m_queueMutex);
                count = m_freeIpCount;
            }
            QVector<TLocalIPInfo> found;
            findFreeIPAddresses(count, found, &m_stop);
            m_freeIpRequested = false;
            if (!stopped())
                emit signalGetFreeIPListResult(found);
        }
        if (!stopped()) {
            TDevSaveJob job;
            bool have = false;
            {
                QMutexLocker l(&m_queueMutex);
                if (!m_saveQueue.isEmpty()) {
                    job = m_saveQueue.takeFirst();
                    have = true;
                }
                if (idle)
                    idle = m_saveQueue.isEmpty();
            }
            if (have)
                writeSaveJob(job);
        }
        if (idle && !stopped())
            QThread::msleep(100);
    }
    // no queued rows are lost at exit
    QList<TDevSaveJob> rest;
    {
        QMutexLocker l(&m_queueMutex);
        rest.swap(m_saveQueue);
    }
    for (TDevSaveJob &job : rest)
        writeSaveJob(job);
    QThreadPool::globalInstance()->reserveThread();
    m_running = false;
}
