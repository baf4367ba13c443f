// The dialog's answer router: per command code, what an answer of the dialog's device
// means for the store, the pages and the follow-up commands. Answer texts are never
// logged: they carry passwords.

#include "remote_config_setting.h"

#include "remote_cfg_commands.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "vantora_event.h"
#include "zel_wait_widge.h"

#include <QCoreApplication>
#include <QStackedWidget>

namespace {

constexpr int kGetFunctionCodes = 1700;

bool isRecovery(int code)
{
    return code == CMD_FULL_RECOVERY || code == CMD_SIMPLE_RECOVERY || code == 1801;
}

} // namespace

bool RemoteConfigSetting::readable(RemoteCfg_Widget *target, bool ok)
{
    if (!isCurrent(target))
        return false;
    if (!ok) {
        // the page keeps its last good values, or the waiting page stays
        RemoteCfgMessagePresenter::current()->information(this, tr("Error"),
                                                          tr("The device's answer could not be read"));
        return false;
    }
    return true;
}

template <class Page>
void RemoteConfigSetting::restartNetworkCycle(Page *page)
{
    if (!m_waitPage || !isCurrent(page))
        return;
    m_waitPage->setWaitText(RemoteConfigSetting::tr("Restarting the network, please wait..."));
    showPage(m_waitPage);
    page->restartNetwork();
}

void RemoteConfigSetting::onDeviceResponse(DKV_DEV_INFO *device, const char *text, int answerWord)
{
    // only the dialog's own record: another device's (or channel's) answer is not ours
    if (!device || device != m_device || !m_pageStack)
        return;
    const int code = answerWord & 0xFFFFFF;
    const int status = int(int8_t(uint32_t(answerWord) >> 24));
    RemoteCfgStore *store = RemoteCfgStore::instance();

    // a write's result belongs to the page that waits for it, whatever the code
    if (!m_closed)
        for (RemoteCfg_Widget *page : allPages())
            if (page->deliverAnswer(code, status))
                break;

    if (code == CMD_MEDIA_CONFIG_BASE) {
        const int parsed = status == 0 ? store->dealMediaPrivateHideConfigXml(text, &m_mediaRecord) : -1;
        if (m_closed)
            return;
        const bool ok = parsed == 0;
        if (readable(m_privacyMaskPage, ok)) {
            m_privacyMaskPage->onRefreshUI(&m_mediaRecord);
            showPage(m_privacyMaskPage);
            m_privacyMaskPage->startPreview();
            update();
            QCoreApplication::postEvent(m_privacyMaskPage, new VantoraEvent(EVT_PRIVACY_MASK_REFRESH, 0, 0));
        }
        if (readable(m_mediaInfoPage, ok)) {
            m_mediaInfoPage->onRefreshUI(&m_mediaRecord);
            showPage(m_mediaInfoPage);
        }
        if (readable(m_audioCapturePage, ok)) {
            m_audioCapturePage->onRefreshUI(&m_mediaRecord);
            showPage(m_audioCapturePage);
        }
        if (readable(m_pictureCapturePage, ok)) {
            m_pictureCapturePage->onRefreshUI(&m_mediaRecord);
            showPage(m_pictureCapturePage);
        }
        if (readable(m_audioEncodePage, ok)) {
            m_audioEncodePage->onRefreshUI(&m_mediaRecord);
            showPage(m_audioEncodePage);
        }
        if (readable(m_timeTitlePage, ok)) {
            m_timeTitlePage->onRefreshUI(&m_mediaRecord);
            showPage(m_timeTitlePage);
        }
        return;
    }

    // the store takes a good answer of a code it has a section for; a refusal or an
    // answer its parser rejects changes nothing there
    bool ok = status == 0;
    if (ok && RemoteCfgStore::dispatchedCodes().contains(code))
        ok = store->parseResponse(text, code) >= 0;
    if (m_closed)
        return;

    switch (code) {
    case CMD_GET_TIME_CONFIG:
        if (readable(m_timeSetupPage, ok)) {
            m_timeSetupPage->onRefreshUI(text, CMD_GET_TIME_CONFIG);
            showPage(m_timeSetupPage);
        }
        break;
    case CMD_GET_USER_CONFIG:
        if (readable(m_accountPage, ok)) {
            m_accountPage->onRefreshUI(text, CMD_GET_MAINTAIN_CONFIG);   // the page reads it as 206
            showPage(m_accountPage);
        }
        break;
    case CMD_GET_LOG_CONFIG:
        if (readable(m_logPage, ok)) {
            m_logPage->onRefreshUI(text, CMD_GET_LOG_CONFIG);
            showPage(m_logPage);
        }
        break;
    case CMD_GET_MISC_CONFIG:
        if (readable(m_languagePage, ok)) {
            m_languagePage->onRefreshUI(text, CMD_GET_MISC_CONFIG);
            showPage(m_languagePage);
        }
        break;
    case CMD_GET_MAINTAIN_CONFIG:
        if (readable(m_regularMaintainPage, ok)) {
            m_regularMaintainPage->onRefreshUI(text, CMD_GET_MAINTAIN_CONFIG);
            showPage(m_regularMaintainPage);
        }
        break;
    case CMD_SET_USER_CONFIG:
        if (isCurrent(m_accountPage))
            RemoteCfgSender::instance()->getConfig(m_device, CMD_GET_USER_CONFIG, nullptr, m_channel);
        break;
    case CMD_GET_LAN_CONFIG:
        if (readable(m_ethernetPage, ok)) {
            m_ethernetPage->onRefreshUI();
            showPage(m_ethernetPage);
        }
        break;
    case CMD_GET_P2P_CONFIG:
        if (readable(m_cloudHostPage, ok)) {
            m_cloudHostPage->onRefreshUI();
            showPage(m_cloudHostPage);
        }
        break;
    case CMD_GET_GB28181_CONFIG:
        if (readable(m_gb28181Page, ok)) {
            m_gb28181Page->onRefreshUI();
            showPage(m_gb28181Page);
        }
        break;
    // network writes: the network restarts only after a write the device took
    case CMD_SET_LAN_CONFIG:
        if (status == 0)
            restartNetworkCycle(m_ethernetPage);
        break;
    case CMD_SET_P2P_CONFIG:
        if (status == 0 && m_waitPage && isCurrent(m_cloudHostPage)) {
            m_cloudHostPage->storePassword(&store->P2PConfig.Passwd);
            restartNetworkCycle(m_cloudHostPage);
        }
        break;
    case CMD_SET_GB28181_CONFIG:
        if (status == 0)
            restartNetworkCycle(m_gb28181Page);
        break;
    case CMD_SET_MEDIA_STREAM_CONFIG:
        if (status == 0)
            restartNetworkCycle(m_mediaStreamPage);
        break;
    case CMD_GET_VIDEO_CONFIG:
        if (readable(m_videoEncodePage, ok)) {
            m_videoEncodePage->onRefreshUI();
            showPage(m_videoEncodePage);
            m_videoEncodePage->startPreview();
            update();
        }
        if (readable(m_videoCapturePage, ok)) {
            m_videoCapturePage->onRefreshUI();
            showPage(m_videoCapturePage);
            m_videoCapturePage->startPreview();
            update();
        }
        break;
    case CMD_GET_MEDIA_STREAM_CONFIG:
        if (readable(m_mediaStreamPage, ok)) {
            m_mediaStreamPage->onRefreshUI();
            showPage(m_mediaStreamPage);
        }
        break;
    case CMD_GET_ALARM_CONFIG:
        if (readable(m_ioInputPage, ok)) {
            m_ioInputPage->onRefreshUI();
            showPage(m_ioInputPage);
        }
        if (!m_capability.iot_humanoid_alarm && readable(m_motionAlarmPage, ok)) {
            m_motionAlarmPage->onRefreshUI();
            showPage(m_motionAlarmPage);
            m_motionAlarmPage->startPreview();
            update();
        }
        break;
    case CMD_FULL_RECOVERY:
    case CMD_SIMPLE_RECOVERY:
    case 1801:
        // only the answer of a recovery this page sent reboots the device; a refused
        // recovery still reboots, and the failure shows
        if (isRecovery(code) && isCurrent(m_maintainPage) && m_maintainPage->takeSentRecovery(code)) {
            if (status != 0) {
                m_maintainPage->setResultText(tr("Configuration failure"));
                RemoteCfgMessagePresenter::current()->information(this, tr("Error"), tr("Configuration failure"));
            }
            m_maintainPage->onRebootBtnClicked();
        }
        break;
    case CMD_GET_VERSION_INFO:
    case CMD_GET_SERIAL_NUMBER:
        if (readable(m_deviceInfoPage, ok)) {
            m_deviceInfoPage->onRefreshUI(text, code);
            showPage(m_deviceInfoPage);
        }
        break;
    case CMD_GET_NETWORK_STATUS:
        if (readable(m_networkStatusPage, ok)) {
            m_networkStatusPage->onRefreshUI();
            showPage(m_networkStatusPage);
        }
        break;
    case CMD_RESTART_NETWORK:
        if (m_waitPage && m_currentPage) {
            m_waitPage->hide();
            showPage(m_currentPage);
        }
        break;
    case CMD_GET_IPC_TYPE: {
        if (!ok)
            break;
        const int ipcType = store->IpcType.IPC_Type;
        const int devMType = store->IpcType.DevMType;
        if (m_videoCapturePage)
            m_videoCapturePage->setIpcType(ipcType);
        if (m_videoEncodePage)
            m_videoEncodePage->setIpcType(ipcType);
        if (m_humanRegionCrossPage)
            m_humanRegionCrossPage->setDevMType(devMType);
        if (m_faceRecPage)
            m_faceRecPage->setDevMType(devMType);
        if (m_licensePlatePage)
            m_licensePlatePage->setDevMType(devMType);
        if (m_humanDetectionPage)
            m_humanDetectionPage->setDevMType(devMType);
        if (m_humanoidAlarmPage)
            m_humanoidAlarmPage->setDevMType(devMType);
        if (m_highParabolaPage)
            m_highParabolaPage->setDevMType(devMType);
        for (AL_VehicleDetRegionCoss_Widget *p : {m_vehiclePage, m_poultryPage, m_livestockPage})
            if (p)
                p->setDevMType(devMType);
        if (m_networkStatusPage)
            m_networkStatusPage->onShowUI(devMType);
        break;
    }
    case CMD_GET_VIDEO_CAPABILITY:
        if (readable(m_videoEncodePage, ok))
            m_videoEncodePage->onRefreshCaps();   // it reads 501 next; 501 shows it
        break;
    case CMD_GET_HARDWARE_CONFIG:
        if (readable(m_audioBoardPage, ok)) {
            m_audioBoardPage->onRefreshUI();
            showPage(m_audioBoardPage);
        } else if (readable(m_deviceInfoPage, ok)) {
            m_deviceInfoPage->onRefreshUI(text, CMD_GET_HARDWARE_CONFIG);
            showPage(m_deviceInfoPage);
        }
        break;
    case CMD_FACTORY_RESET:
        if (isCurrent(m_maintainPage)) {
            const QString message = status == 0    ? tr("Factory reset succeed")
                                    : status == -1 ? tr("Factory reset failed(Failed to get the serial number)")
                                                   : tr("Factory reset failed");
            m_maintainPage->setResultText(message);
            RemoteCfgMessagePresenter::current()->information(this, tr("Hint"), message);
            m_maintainPage->onRebootBtnClicked();   // whatever the status
        }
        break;
    case CMD_GET_LIGHT_CONFIG:
        if (readable(m_lightPage, ok)) {
            m_lightPage->onRefreshUI();
            showPage(m_lightPage);
        }
        break;
    case CMD_GET_REGION_DETECTION:
        if (readable(m_humanRegionCrossPage, ok)) {
            m_humanRegionCrossPage->onRefreshUI(0);
            m_humanRegionCrossPage->onRefreshUI(1);
            showPage(m_humanRegionCrossPage);
            m_humanRegionCrossPage->startPreview();
            update();
        }
        break;
    case CMD_GET_VEHICLE_ANALYSIS:
        if (readable(m_licensePlatePage, ok)) {
            m_licensePlatePage->onRefreshUI();
            showPage(m_licensePlatePage);
            m_licensePlatePage->startPreview();
            update();
        }
        break;
    case CMD_GET_FACE_RECOGNITION:
        if (readable(m_faceRecPage, ok)) {
            m_faceRecPage->onRefreshUI();
            showPage(m_faceRecPage);
            m_faceRecPage->startPreview();
            update();
        }
        break;
    case CMD_GET_VEHICLE_REGION:
    case CMD_GET_POULTRY_REGION:
    case CMD_GET_LIVESTOCK_REGION: {
        AL_VehicleDetRegionCoss_Widget *page = code == CMD_GET_VEHICLE_REGION   ? m_vehiclePage
                                               : code == CMD_GET_POULTRY_REGION ? m_poultryPage
                                                                                : m_livestockPage;
        if (readable(page, ok)) {
            page->onRefreshUI(10);
            page->onRefreshUI(11);
            showPage(page);
            page->startPreview();
            update();
        }
        break;
    }
    case CMD_GET_HUMAN_FORM_DETECTION:
        if (readable(m_humanDetectionPage, ok)) {
            m_humanDetectionPage->onRefreshUI();
            showPage(m_humanDetectionPage);
            update();
        }
        break;
    case CMD_GET_HIGH_PARABOLIC:
        if (readable(m_highParabolaPage, ok)) {
            if (m_capability.SupportAlgorithmService && m_capability.HA_installed)
                m_highParabolaPage->onRefreshUI();
            showPage(m_highParabolaPage);
            m_highParabolaPage->startPreview();
            update();
        }
        break;
    case CMD_GET_IOT_LIGHT:
        if (readable(m_lightPage, ok)) {
            m_lightPage->onRefreshIotUI();
            showPage(m_lightPage);
        }
        break;
    case CMD_GET_HUMAN_ALARM_CONFIG: {
        const bool humanoidOpen = isCurrent(m_humanoidAlarmPage);
        if (readable(m_humanoidAlarmPage, ok)) {
            m_humanoidAlarmPage->onRefreshUI();
            showPage(m_humanoidAlarmPage);
        }
        if (!ok) {
            if (!humanoidOpen)
                readable(m_humanRegionCrossPage, ok);   // its notice, if it is the page open
            break;
        }
        const TDevCapabilityInfo &c = m_capability;
        if ((c.iot_ptz_track || c.OfflinePushMsg || c.SUPPORT_IOALARM) && (c.RegionDet_V1 || c.CrossDet_V1)
            && m_humanRegionCrossPage) {
            m_humanRegionCrossPage->onRefreshUI(0);
            m_humanRegionCrossPage->onRefreshUI(1);
        }
        update();
        break;
    }
    case kGetFunctionCodes:
        if (readable(m_deviceInfoPage, ok)) {
            m_deviceInfoPage->onRefreshUI(text, kGetFunctionCodes);
            showPage(m_deviceInfoPage);
        }
        if (readable(m_maintainPage, ok)) {
            m_maintainPage->onRefreshUI(text, kGetFunctionCodes);
            showPage(m_maintainPage);
        }
        break;
    default:
        break;   // 326, 700 and the codes the table does not route: the store only
    }
}
