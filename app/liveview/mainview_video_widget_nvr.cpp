// The grid's two recorder windows (channel manager and configuration window) and the
// hand-over of the recorder's channel-manager answers to them. GUI thread only.

#include "mainview_video_widget.h"

#include "c_nvr_config.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "main_channel_manage_widget.h"
#include "main_view.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cstring>

namespace {

DevInfoManager *registry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

DKV_DEV_INFO *recordByHandle(qint64 handle)
{
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || devices->getDevInfoByHandle(handle, &d) != 0)
        return nullptr;
    return d;
}

DKV_DEV_INFO *recordById(const QString &id)
{
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || id.isEmpty() || devices->getDevInfo(id, &d) != 0)
        return nullptr;
    return d;
}

// The cloud answer's device id: its leading DevId element only.
QString cloudDevId(const QString &reply)
{
    const int end = reply.indexOf(QLatin1String("</DevId>"));
    return end < 0 ? QString() : parseDevIdTag(reply.left(end + 8));
}

} // namespace

QRect MainviewVideoWidget::nvrWindowGeometry(const QSize &screen, const QRect &available, bool channelManager)
{
    QSize size;
    if (screen.width() >= 2560)
        size = channelManager ? QSize(1530, 1220) : QSize(1280, 840);
    else
        size = QSize(screen.width() * 3 / 5, screen.height() * 3 / 4);
    return QRect(available.left() + (available.width() - size.width()) / 2,
                 available.top() + (available.height() - size.height()) / 2, size.width(), size.height());
}

void MainviewVideoWidget::runNvrWindow(QDialog *window, bool channelManager)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = screenIndexAt(QCursor::pos());
    QScreen *screen = index >= 0 && index < screens.size() ? screens.at(index) : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    window->setGeometry(
        nvrWindowGeometry(QSize(screenWidthAtCursor(), screenHeightAtCursor()), available, channelManager));
    // a pane's remote setting waits while a recorder window runs
    m_configDialogOpen = true;
    // opened from the other recorder window it must come above that one
    window->show();
    window->raise();
    window->activateWindow();
    window->exec();
    // the other window may still run below this one
    m_configDialogOpen = isChannelManagerVisible() || isNvrConfigVisible();
}

int MainviewVideoWidget::showNvrChannelManager(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    if (!m_channelManager) {
        m_channelManager = new MainChannelManageWidget(this);
        m_channelManager->setWindowFlag(Qt::Window);
        connect(m_channelManager, &MainChannelManageWidget::signalClosed, this,
                [this] { setConfigDialogOpen(false); });
        connect(m_channelManager, &MainChannelManageWidget::signalChannelChanged, this, [this](DKV_DEV_INFO *channel) {
            if (page())
                page()->refreshDeviceItem(channel);
        });
        connect(m_channelManager, &MainChannelManageWidget::signalShowChannelWindow, this,
                [this](DKV_DEV_INFO *channel) { findDeviceWindow(channel); });
        connect(m_channelManager, &MainChannelManageWidget::signalShowRecorderConfig, this,
                [this](DKV_DEV_INFO *recorder, int channel, int page) { showNvrConfigWindow(recorder, channel, page); });
    }
    RemoteCfgSender::instance()->requestNvrChannelList(device);
    // the list usually answers within this pause, before the table is laid out
    QThread::msleep(100);
    m_channelManager->setDevice(device);
    m_channelManager->startDeviceSearch(1);
    m_channelManager->initChannelTable();
    runNvrWindow(m_channelManager, true);
    return 0;
}

int MainviewVideoWidget::showNvrConfigWindow(DKV_DEV_INFO *device, int channel, int group)
{
    if (!m_nvrConfig) {
        m_nvrConfig = new CNVRConfig(this);
        m_nvrConfig->setWindowFlag(Qt::Window);
        connect(m_nvrConfig, &CNVRConfig::sigClosed, this, [this] { setConfigDialogOpen(false); });
        m_nvrConfig->refreshMenu();
    }
    m_nvrConfig->setDevice(device, channel);
    m_nvrConfig->setCurrentGroup(-1);
    m_nvrConfig->selectGroup(group);
    runNvrWindow(m_nvrConfig, false);
    return 0;
}

bool MainviewVideoWidget::isChannelManagerVisible() const { return m_channelManager && m_channelManager->isVisible(); }
bool MainviewVideoWidget::isNvrConfigVisible() const { return m_nvrConfig && m_nvrConfig->isVisible(); }

// ---- LAN answers (the text stays the caller's)

int MainviewVideoWidget::onIpcSearchResponse(qint64 handle, const char *text)
{
    if (!text)
        return -1;
    if (m_channelManager)
        m_channelManager->onRemoteSearchResult(recordByHandle(handle), text);
    return 0;
}

int MainviewVideoWidget::onNvrChannelBatchModifyIpResponse(qint64 handle, const char *text)
{
    if (!text)
        return -1;
    if (m_channelManager)
        m_channelManager->onBatchModifyIPResult(recordByHandle(handle), text);
    return 0;
}

int MainviewVideoWidget::onNvrChannelListResponse(qint64 handle, const char *text)
{
    if (!text)
        return -1;
    if (!m_channelManager)
        return 0;
    DKV_DEV_INFO *nvr = recordByHandle(handle);
    if (!nvr)
        return -1;
    m_channelManager->onChannelInfoResult(nvr, text);
    return 0;
}

int MainviewVideoWidget::onNvrChannelModifyIpResponse(qint64 handle, const char *text)
{
    if (!text)
        return -1;
    if (!m_channelManager)
        return 0;
    if (std::strlen(text) <= 2)
        return -1;
    DKV_DEV_INFO *nvr = recordByHandle(handle);
    if (!nvr)
        return -1;
    return m_channelManager->onChannelModifyIPResult(nvr, text);
}

int MainviewVideoWidget::onChannelNameResponse(qint64 handle, const char *text)
{
    if (!text)
        return -1;
    if (!m_channelManager)
        return 0;
    DKV_DEV_INFO *nvr = recordByHandle(handle);
    if (!nvr)
        return -1;
    m_channelManager->onChannelNameResult(nvr, text);
    return 0;
}

// ---- cloud answers ("<DevId>id</DevId>" and the answer XML)

int MainviewVideoWidget::onCloudIpcSearchResponse(const QString &reply)
{
    if (reply.isEmpty())
        return -1;
    const int at = reply.indexOf(QLatin1String("<IPCINFO"));
    if (m_channelManager && at >= 0)
        m_channelManager->onRemoteSearchResult(recordById(cloudDevId(reply)), reply.mid(at).toUtf8().constData());
    return 0;
}

int MainviewVideoWidget::onCloudNvrChannelBatchModifyIpResponse(const QString &reply)
{
    if (reply.isNull())
        return -1;
    const int at = reply.indexOf(QLatin1String("<REQUEST_PARAM"));
    if (m_channelManager && at >= 0)
        m_channelManager->onBatchModifyIPResult(recordById(cloudDevId(reply)), reply.mid(at).toUtf8().constData());
    return 0;
}

int MainviewVideoWidget::onCloudNvrChannelListResponse(const QString &reply)
{
    if (reply.isEmpty())
        return -1;
    if (!m_channelManager)
        return 0;
    const QString id = cloudDevId(reply);
    if (id.isEmpty())
        return -1;
    const int at = reply.indexOf(QLatin1String("<ChannelInfo"));
    if (at < 0)
        return 0;
    DKV_DEV_INFO *nvr = recordById(id);
    if (!nvr)
        return -1;
    m_channelManager->onChannelInfoResult(nvr, reply.mid(at).toUtf8().constData());
    return 0;
}

int MainviewVideoWidget::onCloudNvrChannelModifyIpResponse(const QString &reply)
{
    if (reply.isNull())
        return -1;
    if (!m_channelManager)
        return 0;
    const QString id = cloudDevId(reply);
    if (id.isEmpty())
        return -1;
    const int at = reply.indexOf(QLatin1String("<REQUEST_PARAM"));
    if (at < 0)
        return 0;
    // an unknown id passes a null record, which the manager refuses
    return m_channelManager->onChannelModifyIPResult(recordById(id), reply.mid(at).toUtf8().constData());
}

int MainviewVideoWidget::onCloudChannelNameResponse(const QString &reply)
{
    if (reply.isEmpty())
        return -1;
    if (!m_channelManager)
        return 0;
    const QString id = cloudDevId(reply);
    if (id.isEmpty())
        return -1;
    const int at = reply.indexOf(QLatin1String("<Video"));
    if (at >= 0)
        m_channelManager->onChannelNameResult(recordById(id), reply.mid(at).toUtf8().constData());
    return 0;
}
