#pragma once
// The page classes of the dialog's page table.

#include "remote_cfg_page_ids.h"
#include "media/hw_audio_board_input_widget.h"
#include "media/md_fill_light_widget.h"
#include "media/md_video_code_widget.h"

// network
#include "network/nw_network_status_widget.h"   // NW_NetWorkStatus_Widget
#include "network/nw_ethernet_widget.h"   // NW_Ethernet_Widget
#include "network/nw_ptz_widget.h"   // NW_Ptz_Widget
#include "network/nw_meida_widget.h"   // NW_Meida_Widget
#include "network/nw_gb28181_widget.h"   // NW_GB28181_Widget
// alarm and smart analysis
#include "alarm/al_io_input_widget.h"     // AL_IOInput_Widget
#include "alarm/al_move_detect_widget.h"   // AL_MoveDetect_Widget
#include "smart/al_human_det_region_cross_widget.h"   // AL_HumanDetRegionCross_Widget
#include "smart/al_face_rec_widget.h"   // AL_FaceRec_Widget
#include "smart/al_license_plate_widget.h"   // AL_LicensePlate_Widget
#include "smart/al_human_detection_widget.h"   // AL_HumanDetection_Widget
#include "smart/al_humanoid_alarm_widget.h"   // AL_HumanoidAlarm_Widget
#include "smart/al_high_parabola_widget.h"   // AL_HighParabola_Widget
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
#include "system/sy_account_widget.h"   // SY_Account_Widget
#include "system/sy_clock_time_widget.h"   // SY_ClockTime_Widget
#include "system/sy_dev_language_widget.h"   // SY_DevLanguage_Widget
#include "system/sy_log_widget.h"   // SY_Log_Widget
#include "system/sy_system_maintain_widget.h"   // SY_SystemMaintain_Widget
#include "system/sy_time_maintain_widget.h"   // SY_TimeMaintain_Widget
#include "system/sy_version_infor_widget.h"   // SY_VersionInfor_Widget
// hardware
// HW_Audio_Board_Input_Widget: media/hw_audio_board_input_widget.h
