// The dialog's page table: which pages exist for the device, their tree, and the light
// page made anew after a hardware change.

#include "remote_config_setting.h"

#include "app_globals.h"
#include "device_kind.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "zel_wait_widge.h"

#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>

template <class Page>
Page *RemoteConfigSetting::createPage(const QString &title)
{
    auto *page = new Page(m_device, this);
    page->title = title;
    page->hide();
    return page;
}

void RemoteConfigSetting::registerPage(int pageId, RemoteCfg_Widget *page)
{
    if (!page)
        return;
    m_pageStack->addWidget(page);
    m_pageMap.insert(pageId, page);
}

void RemoteConfigSetting::buildPages()
{
    const TDevCapabilityInfo &c = m_capability;
    const bool cloud = isCloudDevice(m_device);
    if (!m_pagesBuilt) {
        m_pagesBuilt = true;
        m_ethernetPage = createPage<NW_Ethernet_Widget>(tr("Ethernet Setup"));
        m_networkStatusPage = createPage<NW_NetWorkStatus_Widget>(tr("Network Status"));
        m_gb28181Page = createPage<NW_GB28181_Widget>(tr("GB28181 Setup"));
        m_cloudHostPage = createPage<NW_Ptz_Widget>(tr("Cloudhost Config"));
        // read for every device, also one that does not get the cloud host page
        RemoteCfgSender::instance()->getConfig(m_device, CMD_GET_P2P_CONFIG, nullptr, m_channel);
        m_mediaStreamPage = createPage<NW_Meida_Widget>(tr("MediaStream Setup"));
        m_audioEncodePage = createPage<MD_AudioCode_Widget>(tr("Audio Encode"));
        m_audioCapturePage = createPage<MD_AudioCollect_Widget>(tr("Audio Capture"));
        m_mediaInfoPage = createPage<MD_MediaStatus_Widget>(tr("Media Info"));
        m_pictureCapturePage = createPage<MD_PicCapture_Widget>(tr("Picture Capture"));
        m_privacyMaskPage = createPage<MD_PrivacyHide_Widget>(tr("Privacy Mask"));
        m_timeTitlePage = createPage<MD_TimeTitle_Widget>(tr("Time and Title"));
        m_videoEncodePage = createPage<MD_VideoCode_Widget>(tr("Video Encode"));
        m_videoCapturePage = createPage<MD_VideoCollect_Widget>(tr("Video Capture"));
        m_lightPage = createPage<MD_FillLight_Widget>(tr("Light setting"));

        if (c.RegionDetection || c.CrossBoundaryDetection || c.RegionDet_V1 || c.CrossDet_V1)
            m_humanRegionCrossPage = createPage<AL_HumanDetRegionCross_Widget>(tr("Humanoid detection"));
        if (c.FaceAnalysis)
            m_faceRecPage = createPage<AL_FaceRec_Widget>(tr("Face recognition"));
        if (c.VehicleAnalysis)
            m_licensePlatePage = createPage<AL_LicensePlate_Widget>(tr("License Plate Recognition"));
        if (c.HumanFormDet_V1)
            m_humanDetectionPage = createPage<AL_HumanDetection_Widget>(tr("Humanoid detection"));
        if (c.iot_humanoid_alarm)
            m_humanoidAlarmPage = createPage<AL_HumanoidAlarm_Widget>(tr("Humanoid detection"));
        if (c.SupportAlgorithmService && c.HA_installed)
            m_highParabolaPage = createPage<AL_HighParabola_Widget>(tr("High altitude parabola"));
        if (c.VehicleRegionDet || c.VehicleCrossDet) {
            m_vehiclePage = createPage<AL_VehicleDetRegionCoss_Widget>(tr("Vehicle shape detection"));
            m_vehiclePage->setPageKind(PAGE_VEHICLE_DETECTION);
        }
        if (c.PoultryRegionDet || c.PoultryCrossDet) {
            m_poultryPage = createPage<AL_VehicleDetRegionCoss_Widget>(tr("Poultry detection"));
            m_poultryPage->setPageKind(PAGE_POULTRY_DETECTION);
        }
        if (c.LivestockRegionDet || c.LivestockCrossDet) {
            m_livestockPage = createPage<AL_VehicleDetRegionCoss_Widget>(tr("Livestock detection"));
            m_livestockPage->setPageKind(PAGE_LIVESTOCK_DETECTION);
        }

        m_ioInputPage = createPage<AL_IOInput_Widget>(tr("IO Input Alarm"));
        m_motionAlarmPage = createPage<AL_MoveDetect_Widget>(tr("Motion Alarm"));
        m_accountPage = createPage<SY_Account_Widget>(tr("Account manage "));
        m_timeSetupPage = new SY_ClockTime_Widget(m_device, this, &m_capability);
        m_timeSetupPage->title = tr("Time Setup");
        m_timeSetupPage->hide();
        m_languagePage = createPage<SY_DevLanguage_Widget>(tr("Devices Language"));
        m_logPage = createPage<SY_Log_Widget>(tr("Log Setup"));
        m_maintainPage = createPage<SY_SystemMaintain_Widget>(tr("System Maintain"));
        m_regularMaintainPage = createPage<SY_TimeMaintain_Widget>(tr("Regular Maintain"));
        m_deviceInfoPage = createPage<SY_VersionInfor_Widget>(tr("Device Info"));
        m_waitPage = new ZEL_Wait_Widge(m_device, this);
        m_waitPage->hide();
        m_audioBoardPage = createPage<HW_Audio_Board_Input_Widget>(tr("Audio board input"));

        if (m_lightPage)
            connect(m_audioBoardPage, &HW_Audio_Board_Input_Widget::signalRefreshAudioBoard, this,
                    &RemoteConfigSetting::recreateLightPage);

        registerPage(PAGE_ETHERNET, m_ethernetPage);
        registerPage(PAGE_NETWORK_STATUS, m_networkStatusPage);
        if (c.p2p_function_config && !cloud)
            registerPage(PAGE_CLOUD_HOST, m_cloudHostPage);
        if (c.SUPPORT_GB28181)
            registerPage(PAGE_GB28181, m_gb28181Page);
        if (!cloud)
            registerPage(PAGE_MEDIA_STREAM, m_mediaStreamPage);

        const std::pair<int, RemoteCfg_Widget *> smart[] = {
            {PAGE_HUMANOID_REGION_CROSS, m_humanRegionCrossPage}, {PAGE_FACE_RECOGNITION, m_faceRecPage},
            {PAGE_LICENSE_PLATE, m_licensePlatePage},             {PAGE_HUMANOID_DETECTION, m_humanDetectionPage},
            {PAGE_HUMANOID_ALARM, m_humanoidAlarmPage},           {PAGE_VEHICLE_DETECTION, m_vehiclePage},
            {PAGE_HIGH_PARABOLA, m_highParabolaPage},             {PAGE_POULTRY_DETECTION, m_poultryPage},
            {PAGE_LIVESTOCK_DETECTION, m_livestockPage}};
        for (const auto &s : smart) {
            if (s.second) {
                registerPage(s.first, s.second);
                ++m_smartPageCount;
            }
        }
        if (m_smartPageCount > 0)
            m_smartEntryCount = 1;
        if (c.gpio_input) {
            registerPage(PAGE_IO_INPUT_ALARM, m_ioInputPage);
            ++m_smartEntryCount;
        }
        if (!c.iot_humanoid_alarm) {
            registerPage(PAGE_MOTION_ALARM, m_motionAlarmPage);
            ++m_smartEntryCount;
        }

        registerPage(PAGE_VIDEO_CAPTURE, m_videoCapturePage);
        registerPage(PAGE_TIME_TITLE, m_timeTitlePage);
        registerPage(PAGE_VIDEO_ENCODE, m_videoEncodePage);
        if (c.picture_capture)
            registerPage(PAGE_PICTURE_CAPTURE, m_pictureCapturePage);
        if (c.audio_support)
            registerPage(PAGE_AUDIO_CAPTURE, m_audioCapturePage);
        if (c.audio_support && !cloud)
            registerPage(PAGE_AUDIO_ENCODE, m_audioEncodePage);
        if (c.LightBoard_DoublePWM_IPC || c.LightBoard_SinglePWM_IPC || c.LightBoard_LightCtrl_IPC
            || c.iot_light_control)
            registerPage(PAGE_LIGHT_SETTING, m_lightPage);
        if (c.video_mask)
            registerPage(PAGE_PRIVACY_MASK, m_privacyMaskPage);
        registerPage(PAGE_MEDIA_INFO, m_mediaInfoPage);

        registerPage(PAGE_ACCOUNT, m_accountPage);
        registerPage(PAGE_TIME_SETUP, m_timeSetupPage);
        if (!cloud)
            registerPage(PAGE_DEVICE_LANGUAGE, m_languagePage);
        if (c.no_log && !cloud)   // the log flag: set in a fresh record, cleared by "no_log"
            registerPage(PAGE_LOG_SETUP, m_logPage);
        registerPage(PAGE_SYSTEM_MAINTAIN, m_maintainPage);
        registerPage(PAGE_REGULAR_MAINTAIN, m_regularMaintainPage);
        registerPage(PAGE_DEVICE_INFO, m_deviceInfoPage);
        // the audio board reads and writes only over the LAN: a cloud device would never
        // answer it, and its write would report a success never sent
        if (!cloud)
            registerPage(PAGE_AUDIO_BOARD_INPUT, m_audioBoardPage);
        m_pageStack->addWidget(m_waitPage);
    }

    RemoteCfgSender::instance()->sendCommand(m_device, CMD_GET_IPC_TYPE, 0, nullptr, -1);
    m_networkStatusPage->requestConfig(m_device);
    m_currentPage = m_networkStatusPage;
    m_pageStack->setCurrentWidget(m_waitPage);
}

void RemoteConfigSetting::buildTree()
{
    const QString dir = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/");
    m_pageIcon = QIcon(dir + QStringLiteral("sub.png"));
    m_groupIcon = QIcon(dir + QStringLiteral("master.png"));

    const auto groupItem = [this](const QString &text) {
        auto *item = new QStandardItem(m_groupIcon, text);
        item->setToolTip(text);
        item->setEditable(false);
        return item;
    };
    QStandardItem *network = groupItem(tr("Network Setup"));
    QStandardItem *media = groupItem(tr("Media Setup"));
    QStandardItem *smart = m_smartEntryCount > 0 ? groupItem(tr("Smart Analyze")) : nullptr;
    QStandardItem *system = groupItem(tr("System Setup"));
    // kept out of the model when not allowed: its items are never shown
    QStandardItem *hardware = groupItem(tr("Hardware setup"));
    // its one page is LAN-only: a cloud device would get the group empty
    const bool hardwareShown = m_hardwareGroupAllowed && (m_capability.HWCFG_INFO_IPC || m_capability.HWCFG_INFO_IOT)
                               && m_pageMap.contains(PAGE_AUDIO_BOARD_INPUT);
    m_treeModel->appendRow(network);
    m_treeModel->appendRow(media);
    if (smart)
        m_treeModel->appendRow(smart);
    m_treeModel->appendRow(system);
    if (hardwareShown)
        m_treeModel->appendRow(hardware);
    else
        m_hiddenGroup = hardware;

    for (auto it = m_pageMap.cbegin(); it != m_pageMap.cend(); ++it) {
        const int id = it.key();
        QStandardItem *group = nullptr;
        if (id >= 100 && id < 200)
            group = network;
        else if (id >= 200 && id < 300)
            group = smart;
        else if (id >= 300 && id < 400)
            group = media;
        else if (id >= 500 && id < 600)
            group = system;
        else if (id >= 700 && id < 800)
            group = hardware;
        if (!group)
            continue;
        auto *item = new QStandardItem(m_pageIcon, it.value()->title);
        item->setToolTip(it.value()->title);
        item->setEditable(false);
        auto *entry = new TPageEntry{id, it.value()};
        m_entries << entry;
        item->setData(QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(entry)), kPageEntryRole);
        if (id == PAGE_LIGHT_SETTING)
            m_lightSettingItem = item;
        group->appendRow(item);
    }
    m_treeView->setModel(m_treeModel);
}

void RemoteConfigSetting::recreateLightPage()
{
    if (m_currentPage == m_lightPage)
        m_currentPage = nullptr;
    delete m_lightPage;
    m_lightPage = createPage<MD_FillLight_Widget>(tr("Light setting"));
    if (!m_lightPage)
        return;
    m_pageStack->addWidget(m_lightPage);
    m_pageMap.insert(PAGE_LIGHT_SETTING, m_lightPage);
    if (m_lightSettingItem) {
        auto *entry = reinterpret_cast<TPageEntry *>(m_lightSettingItem->data(kPageEntryRole).value<quint64>());
        if (entry)
            entry->page = m_lightPage;
    }
}
