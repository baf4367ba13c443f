#pragma once
// The page classes of the dialog's page table. A row whose page class is not written yet
// is filled by the stand-in page; its class takes the row's place here when it is.

#include "remote_cfg_page_ids.h"
#include "remote_cfg_stand_in_page.h"
#include "media/hw_audio_board_input_widget.h"
#include "media/md_fill_light_widget.h"
#include "media/md_video_code_widget.h"

// network
#include "network/nw_network_status_widget.h"   // NW_NetWorkStatus_Widget
#include "network/nw_ethernet_widget.h"   // NW_Ethernet_Widget
#include "network/nw_ptz_widget.h"   // NW_Ptz_Widget
using NW_Meida_Widget = RemoteCfgStandIn<PAGE_MEDIA_STREAM>;
using NW_GB28181_Widget = RemoteCfgStandIn<PAGE_GB28181>;
// alarm and smart analysis
#include "alarm/al_io_input_widget.h"     // AL_IOInput_Widget
#include "alarm/al_move_detect_widget.h"   // AL_MoveDetect_Widget
#include "smart/al_human_det_region_cross_widget.h"   // AL_HumanDetRegionCross_Widget
#include "smart/al_face_rec_widget.h"   // AL_FaceRec_Widget
#include "smart/al_license_plate_widget.h"   // AL_LicensePlate_Widget
using AL_HumanDetection_Widget = RemoteCfgStandIn<PAGE_HUMANOID_DETECTION>;
using AL_HumanoidAlarm_Widget = RemoteCfgStandIn<PAGE_HUMANOID_ALARM>;
using AL_HighParabola_Widget = RemoteCfgStandIn<PAGE_HIGH_PARABOLA>;
#include "smart/al_vehicle_det_region_coss_widget.h"   // AL_VehicleDetRegionCoss_Widget: 258, 259, 260
// media
#include "media/md_video_collect_widget.h"   // MD_VideoCollect_Widget
#include "media/md_time_title_widget.h"   // MD_TimeTitle_Widget
#include "media/md_picture_media_pages.h"   // MD_PicCapture_Widget, MD_MediaStatus_Widget
#include "media/md_audio_pages.h"            // MD_AudioCollect_Widget, MD_AudioCode_Widget
// MD_FillLight_Widget: media/md_fill_light_widget.h
#include "media/md_privacy_hide_widget.h"   // MD_PrivacyHide_Widget
// MD_MediaStatus_Widget: media/md_picture_media_pages.h
// system
using SY_Account_Widget = RemoteCfgStandIn<PAGE_ACCOUNT>;
using SY_ClockTime_Widget = RemoteCfgStandIn<PAGE_TIME_SETUP>;
using SY_DevLanguage_Widget = RemoteCfgStandIn<PAGE_DEVICE_LANGUAGE>;
using SY_Log_Widget = RemoteCfgStandIn<PAGE_LOG_SETUP>;
using SY_SystemMaintain_Widget = RemoteCfgStandIn<PAGE_SYSTEM_MAINTAIN>;
using SY_TimeMaintain_Widget = RemoteCfgStandIn<PAGE_REGULAR_MAINTAIN>;
using SY_VersionInfor_Widget = RemoteCfgStandIn<PAGE_DEVICE_INFO>;
// hardware
// HW_Audio_Board_Input_Widget: media/hw_audio_board_input_widget.h
