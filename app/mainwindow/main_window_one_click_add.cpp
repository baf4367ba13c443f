// One-click add: a LAN search while a count-down runs, then every device found is added
// to one group, stored, logged in and opened together.

#include "main_window.h"

#include "c_auto_modify_ip_dlg.h"
#include "c_count_down_dlg.h"
#include "c_device_management.h"
#include "dev_info_manager.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "mainview_device_list.h"
#include "network_adapters.h"
#include "vantora_client_function.h"
#include "universal_list_selector_dialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QString textOf(const char *field, size_t width) { return QString::fromUtf8(field, int(qstrnlen(field, uint(width)))); }

// The devices a re-address would move, one "address serial" line each, as plain text.
QString entryLines(const QList<MainWindow::TReaddressEntry> &entries)
{
    QStringList lines;
    for (const MainWindow::TReaddressEntry &e : entries)
        lines << textOf(e.entry.szIp, sizeof e.entry.szIp) + QStringLiteral("  ")
                     + textOf(e.entry.szSerial, sizeof e.entry.szSerial);
    return lines.join(QLatin1Char('\n'));
}

QList<TSearchEntryCopy> toDialogEntries(const QList<MainWindow::TReaddressEntry> &entries)
{
    QList<TSearchEntryCopy> out;
    for (const MainWindow::TReaddressEntry &e : entries) {
        TSearchEntryCopy c;
        std::memcpy(&c.entry, &e.entry, sizeof c.entry);
        c.index = e.sdkIndex;
        out << c;
    }
    return out;
}

} // namespace

MainWindow::QuestionHook MainWindow::s_readdressQuestionHook;

bool MainWindow::askReaddress(const QString &question, const QList<TReaddressEntry> &entries)
{
    const QString list = entryLines(entries);
    if (s_readdressQuestionHook)
        return s_readdressQuestionHook(question, list);
    QMessageBox box(QMessageBox::NoIcon, tr("Vantora"), question, QMessageBox::Yes | QMessageBox::No, nullptr);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(list);
    box.setButtonText(QMessageBox::Yes, tr("Yes"));
    box.setButtonText(QMessageBox::No, tr("No"));
    return box.exec() == QMessageBox::Yes;
}

int MainWindow::searchResultsToDevices(DKV_DEV_INFO **records, int *count)
{
    if (!records || !count)
        return -1;
    *records = nullptr;
    *count = 0;
    const int n = DVK_Loc_GetSearchCount();
    if (n < 1)
        return -1;
    QVector<TLocalIPInfo> adapters;
    getLocalIPInfoList(adapters);
    if (adapters.isEmpty())
        return -2;
    // the SDK holds a bounded list; a count beyond it is not trusted for the allocation
    const int wanted = qMin(n, kMaxAddedDevices);
    DevInfoManager *reg = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    m_takenEntries.clear();
    const QString password = LocalConfig::instance()->getDefaultDevicePassword();
    const QString defaultGroup = LocalConfig::instance()->getDefaultGroupName();
    auto *out = new DKV_DEV_INFO[size_t(wanted)];
    int g = 0;
    for (int i = 0; i < wanted; ++i) {
        TReaddressEntry e;
        std::memset(&e, 0, sizeof e);
        if (DVK_Loc_GetSearchResult(i, &e.entry) != 0)
            continue;
        e.recordIndex = g;
        e.sdkIndex = i;
        const QByteArray model(e.entry.szModel, int(qstrnlen(e.entry.szModel, sizeof e.entry.szModel)));
        const QString ip = textOf(e.entry.szIp, sizeof e.entry.szIp);
        const QString serial = textOf(e.entry.szSerial, sizeof e.entry.szSerial);
        if (!model.contains("ONVIF")) {
            if (!isOnLocalSubnet(ip, textOf(e.entry.szMask, sizeof e.entry.szMask), adapters))
                m_otherSubnetEntries << e;
            if (hasAddressConflict(ip, serial, out, g))
                m_addressConflictEntries << e;
        }
        DKV_DEV_INFO &d = out[g];
        if (reg)
            reg->initDevInfo(&d);
        else
            resetDevInfo(&d);
        d.iOrder = 0;
        d.eDevKind = uint32_t(DeviceManageWidget::deviceKindOfModel(model));
        copyText(d.devLoginUser, QByteArray("admin"));
        copyText(d.devLoginPassword, password.toUtf8());
        d.bStatePushed = 0;
        copyText(d.szDevKey, ip.toUtf8());
        copyText(d.szDevId, serial.toUtf8());
        static_assert(sizeof d.netBlock == DVK_SEARCH_NET_BLOCK_SIZE, "network block size");
        std::memcpy(d.netBlock, reinterpret_cast<const char *>(&e.entry) + DVK_SEARCH_NET_BLOCK_OFFSET,
                    sizeof d.netBlock);
        // the port the device reports is the one it listens on; the fixed ports are the fallback
        const int reported = e.entry.iCmdPort > 0 && e.entry.iCmdPort <= 65535 ? e.entry.iCmdPort : 0;
        if (d.eDevKind == DEV_KIND_LAN_NVR || d.eDevKind == DEV_KIND_CLOUD_NVR) {
            d.iCmdPort = reported ? reported : DEV_NVR_CMD_PORT;
        } else if (d.eDevKind == DEV_KIND_ONVIF_SEARCHED) {
            d.iCmdPort = reported ? reported : DEV_DEFAULT_CMD_PORT;
            d.iPort = d.iCmdPort;
        } else {
            d.feature = e.entry.u64Feature;
            d.iChannelCount = (e.entry.u64Feature & 1) ? 2 : 1;
            d.iCmdPort = reported ? reported : DEV_DEFAULT_CMD_PORT;
        }
        // the name and group an earlier entry of the device had are taken (and that entry
        // removed) only once the operator has gone through the dialogs: see oneClickAdd
        copyText(d.szDevName, ip.toUtf8());
        copyText(d.szGroupName, defaultGroup.toUtf8());
        m_takenEntries << e;
        ++g;
    }
    if (g == 0) {
        delete[] out;
        return -1;
    }
    *records = out;
    *count = g;
    return 1;
}

bool MainWindow::oneClickAdd(int *count)
{
    if (count)
        *count = 0;
    // its dialogs run the event loop: a second request meanwhile would share its lists
    if (m_oneClickRunning)
        return false;
    m_oneClickRunning = true;
    struct Running {
        bool &flag;
        ~Running() { flag = false; }
    } running{m_oneClickRunning};
    QVector<TLocalIPInfo> adapters;
    getLocalIPInfoList(adapters);
    std::vector<QByteArray> addresses;
    std::vector<DKV_LOCAL_IP> ips;
    addresses.reserve(size_t(adapters.size()));
    for (const TLocalIPInfo &a : qAsConst(adapters))
        addresses.push_back(a.ip.toLatin1());
    for (const QByteArray &a : addresses)
        ips.push_back(DKV_LOCAL_IP{a.constData(), nullptr});
    DVK_Loc_StartSearch();
    LocalConfig *config = LocalConfig::instance();
    DVK_Loc_BatchModifyNetParam(ips.data(), int(ips.size()), config->getOpenOnvif() ? 1 : 0,
                                config->getCrossRoute() != 0 ? 50 : 0);
    bool searched = false;
    {
        CCountDownDlg countDown(nullptr);
        searched = countDown.exec() == QDialog::Accepted;
    }
    DVK_Loc_StopSearch();
    if (!searched)
        return false;

    m_otherSubnetEntries.clear();
    m_addressConflictEntries.clear();
    DKV_DEV_INFO *records = nullptr;
    int n = 0;
    searchResultsToDevices(&records, &n);
    std::unique_ptr<DKV_DEV_INFO[]> owned(records);
    auto endEmpty = [this] {
        m_takenEntries.clear();
        m_otherSubnetEntries.clear();
        m_addressConflictEntries.clear();
        return false;
    };
    if (!records || n < 1)
        return endEmpty();
    if (count)
        *count = n;

    QStringList groups;
    if (DevInfoManager *reg = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr)
        reg->getGroupNames(groups, false);
    QString group;
    bool chosen = false;
    if (groups.size() >= 2) {
        UniversalListSelectorDialog chooser(nullptr);
        chooser.setTitleAndDescription(tr("Group Choice"), tr("Please select a group:"));
        chooser.setItems(groups);
        if (chooser.exec() != QDialog::Accepted)
            return endEmpty();
        group = chooser.currentItem();
        chosen = true;
        for (int i = 0; i < n; ++i)
            copyText(records[i].szGroupName, group.toUtf8());
    } else if (groups.size() == 1) {
        group = groups.first();
    } else {
        group = LocalConfig::instance()->getDefaultGroupName();
    }

    // re-addressing always asks first and names the devices it would move
    if (!m_otherSubnetEntries.isEmpty()
        && askReaddress(tr("There are different network segment, modify these device's IP?"), m_otherSubnetEntries)) {
        QList<TReaddressEntry> entries = m_otherSubnetEntries;
        for (const TReaddressEntry &c : qAsConst(m_addressConflictEntries)) {
            bool listed = false;
            for (const TReaddressEntry &o : qAsConst(m_otherSubnetEntries))
                listed = listed || o.recordIndex == c.recordIndex;
            if (!listed)
                entries << c;
        }
        m_otherSubnetEntries.clear();
        m_addressConflictEntries.clear();
        CAutoModifyIPDlg dialog(nullptr);
        dialog.setMessage(tr("modify different network segment devices"));
        dialog.setDevices(toDialogEntries(entries), records, n);
        dialog.exec();
    }
    if (!m_addressConflictEntries.isEmpty()
        && askReaddress(tr("These devices use an address that another device has, modify these device's IP?"),
                        m_addressConflictEntries)) {
        const QList<TReaddressEntry> entries = m_addressConflictEntries;
        m_addressConflictEntries.clear();
        CAutoModifyIPDlg dialog(nullptr);
        dialog.setMessage(tr("modify conflict ip devices"));
        dialog.setDevices(toDialogEntries(entries), records, n);
        dialog.exec();
    }
    m_otherSubnetEntries.clear();
    m_addressConflictEntries.clear();

    // an earlier entry of a device found again goes now, and its name and group stay
    if (DeviceManageWidget *page = m_deviceManagement ? m_deviceManagement->page() : nullptr) {
        for (const TReaddressEntry &e : qAsConst(m_takenEntries)) {
            if (e.recordIndex < 0 || e.recordIndex >= n)
                continue;
            DKV_DEV_INFO &d = records[e.recordIndex];
            QString name, oldGroup;
            page->removeExistingDevice(e.entry, &name, &oldGroup);
            // a re-addressed device keeps the name its new address gave it
            if (fieldBytes(d.szDevKey) == QByteArray(e.entry.szIp, int(qstrnlen(e.entry.szIp, sizeof e.entry.szIp))))
                copyText(d.szDevName, name.toUtf8());
            if (!chosen)
                copyText(d.szGroupName, oldGroup.toUtf8());
        }
    }
    m_takenEntries.clear();

    {
        DeviceEventLock lock(this);
        addDevices(records, n);
    }
    if (g_clientFunction)
        g_clientFunction->saveDevicesAsync(records, n);
    if (m_deviceManagement)
        m_deviceManagement->reloadAddedDevices();
    if (m_mainView)
        m_mainView->deviceList()->setTreeEnabled(false);
    m_oneClickGroup = group;
    if (m_oneClickPlayTimer)
        killTimer(m_oneClickPlayTimer);
    m_oneClickPlayTimer = startTimer(kOneClickPlayDelayMs);
    return true;
}

void MainWindow::onOneClickPlayTimer()
{
    if (!m_mainView)
        return;
    m_mainView->deviceList()->playGroupDevices(m_oneClickGroup);
    m_mainView->deviceList()->setTreeEnabled(true);
}

void MainWindow::onOneClickPatrolTimer()
{
    MainViewConsoleForm *console = m_mainView ? m_mainView->consoleForm() : nullptr;
    if (!console)
        return;
    // the button toggles: after more than nine new devices the patrol starts, else it is reset
    console->setPatrolRunning(!m_moreThanNine);
    console->on_m_btnPatrol_clicked();
}
