#include "batch_operation_dlg.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "upgrade_file_header.h"
#include "local_config.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

BatchOperationDlg::BatchOperationDlg(QWidget *parent) : QDialog(parent) {}

void BatchOperationDlg::addDeviceRow(qint64 loginHandle)
{
    if (!m_rows.contains(loginHandle))
        m_rows.append(loginHandle);
}

void BatchOperationDlg::onDeviceStateChanged(TDevResponseInfo *event)
{
    if (!event)
        return;
    switch (event->code) {
    case 2: case 3: case 5:
        m_rows.removeAll(event->loginHandle);
        break;
    case 4:
        addDeviceRow(event->loginHandle);
        break;
    default:
        break;
    }
}

void BatchOperationDlg::prepareShow()
{
    ++m_prepareCount;
    m_rows.clear();
    m_lastAnswers.clear();
    m_pendingUpgrades.clear();
    LocalConfig *config = LocalConfig::instance();
    m_testHost = config && config->iniValue(QStringLiteral("UI_CONFIG/TestMode"), 0).toInt() != 0;
    VantoraClientFunction *client = g_clientFunction;
    DevInfoManager *reg = client ? client->getDevInfoManager() : nullptr;
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> lan;
    reg->getDevInfoMap(lan, false);
    for (DKV_DEV_INFO *d : qAsConst(lan))
        if (d && d->iChannel == 0 && d->iOnlineState == 1 && d->lLoginHandle > 0)
            addDeviceRow(d->lLoginHandle);
}

void BatchOperationDlg::onDeviceResponse(TDevResponseInfo *response)
{
    if (!response)
        return;
    const int code = response->code & 0xFFFFFF;
    // the upgrade answers, and the restart, reset and time-sync results with their status
    static const int kCodes[] = {1001, 1009, 1022, 1005, 1007, 3010, 1096, 1801, 3022};
    if (std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes))
        m_lastAnswers.insert(response->loginHandle, response->code);
}

void BatchOperationDlg::updateDeviceVersion(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    m_versions.insert(device->lLoginHandle, QString::fromUtf8(fieldBytes(device->szVersionInfo)));
    m_pendingUpgrades.removeAll(device->lLoginHandle);
}

int BatchOperationDlg::cutIdentity(QString &text)
{
    if (text.isEmpty())
        return -1;
    text = QString::fromStdString(cutIdentityText(text.toStdString()));
    return 0;
}

bool BatchOperationDlg::findCloudFirmwareFile(const QString &md5, QString &path)
{
    // the program directory: the one the local configuration lives in
    LocalConfig *config = LocalConfig::instance();
    QString root = config ? QString::fromStdString(config->rootDir()) : QString();
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath();
    m_cloudFirmwareDir = root + QStringLiteral("/cloudFirmware");
    QDir dir(m_cloudFirmwareDir);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    // an empty digest would equal the empty digest of an unreadable file
    if (md5.isEmpty())
        return false;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : names) {
        const QString file = dir.absoluteFilePath(name);
        const QString digest = fileMd5Hex(file);
        if (!digest.isEmpty() && digest.compare(md5, Qt::CaseInsensitive) == 0) {
            path = QFileInfo(file).absoluteFilePath();
            return true;
        }
    }
    return false;
}
