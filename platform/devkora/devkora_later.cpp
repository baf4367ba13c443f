// Calls of later work (live streams, talkback, playback, downloads, recording, transfers,
// wake-up): each fails with "not supported" (or a 0 handle) and logs it, never success.

#include "devkora.h"

#include "devkora_core.h"

extern "C" {

int64_t DVK_Loc_RealPlayEx(int64_t, const char *, const char *, const char *, DVK_RealDataCallBack, const RealPlayParam *, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_RealPlayEx");
    return 0;
}

int64_t DVK_Loc_RealPlay(int64_t, DVK_RealDataCallBack, const RealPlayParam *)
{
    DevkoraCore::notSupported("DVK_Loc_RealPlay");
    return 0;
}

int DVK_Loc_StopRealPlay(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_StopRealPlay");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_AddWatch(const char *, int, int, int)
{
    DevkoraCore::notSupported("DVK_AddWatch");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopWatch(const char *)
{
    DevkoraCore::notSupported("DVK_StopWatch");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopAllWatch(void)
{
    DevkoraCore::notSupported("DVK_StopAllWatch");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_MakeKeyFrame(int64_t, int, int)
{
    DevkoraCore::notSupported("DVK_Loc_MakeKeyFrame");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartSpeak(int64_t, int)
{
    DevkoraCore::notSupported("DVK_Loc_StartSpeak");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StartSpeak(const char *, int)
{
    DevkoraCore::notSupported("DVK_StartSpeak");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopSpeak(int64_t, int)
{
    DevkoraCore::notSupported("DVK_Loc_StopSpeak");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopSpeak(const char *, int)
{
    DevkoraCore::notSupported("DVK_StopSpeak");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_InputTalkData(int64_t, const TalkAudioFrame *)
{
    DevkoraCore::notSupported("DVK_Loc_InputTalkData");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_InputTalkData(const char *, const TalkAudioFrame *)
{
    DevkoraCore::notSupported("DVK_InputTalkData");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_PlayBackByTime(int64_t, int, const char *, int, int)
{
    DevkoraCore::notSupported("DVK_Loc_PlayBackByTime");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PlayBackByTime(const char *, const char *, int, int)
{
    DevkoraCore::notSupported("DVK_PlayBackByTime");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_PlayBackControl(int64_t, int, int, int, int, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_PlayBackControl");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PlayBackControl(const char *, int, int, const char *)
{
    DevkoraCore::notSupported("DVK_PlayBackControl");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordFile(int64_t, int, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_SearchRecordFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordFileSec(int64_t, int, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_SearchRecordFileSec");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordFile(const char *, const char *)
{
    DevkoraCore::notSupported("DVK_SearchRecordFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordFileSec(const char *, const char *)
{
    DevkoraCore::notSupported("DVK_SearchRecordFileSec");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordByDate(int64_t, int, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_SearchRecordByDate");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordByDate(const char *, const char *, int)
{
    DevkoraCore::notSupported("DVK_SearchRecordByDate");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_DownloadByTime(int64_t, int, const char *, const char *, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_DownloadByTime");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopDownload(int64_t, int, int)
{
    DevkoraCore::notSupported("DVK_Loc_StopDownload");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_DownloadByTime(const char *, const char *, const char *, const char *)
{
    DevkoraCore::notSupported("DVK_DownloadByTime");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopDownload(const char *)
{
    DevkoraCore::notSupported("DVK_StopDownload");
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_OpenFile(const char *, TV_VideoParams *, TV_AudioParams *)
{
    DevkoraCore::notSupported("DVK_Loc_OpenFile");
    return 0;
}

int DVK_Loc_ReadFrame(int64_t, int *, char **, int *, int64_t *, int64_t *, int *)
{
    DevkoraCore::notSupported("DVK_Loc_ReadFrame");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SeekFile(int64_t, int)
{
    DevkoraCore::notSupported("DVK_Loc_SeekFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetFilePlayPos(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_GetFilePlayPos");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_ResetFile(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_ResetFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_CloseFile(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_CloseFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetFileRecordTime(const char *)
{
    DevkoraCore::notSupported("DVK_Loc_GetFileRecordTime");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartRecord(int64_t, const char *, int, int)
{
    DevkoraCore::notSupported("DVK_Loc_StartRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopRecord(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_StopRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StartRecord(const char *, const char *, int)
{
    DevkoraCore::notSupported("DVK_StartRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopRecord(const char *)
{
    DevkoraCore::notSupported("DVK_StopRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetSound(const char *, int)
{
    DevkoraCore::notSupported("DVK_SetSound");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartPlayBackRecord(int64_t, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_StartPlayBackRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopPlayBackRecord(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_StopPlayBackRecord");
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_StartRecordFile(const StreamHeader *, const char *, int, int, int, DVK_RecordFileNameCallBack, void *)
{
    DevkoraCore::notSupported("DVK_Loc_StartRecordFile");
    return 0;
}

int DVK_Loc_InputRecordStream(int64_t, const char *, int, int, int, double)
{
    DevkoraCore::notSupported("DVK_Loc_InputRecordStream");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopRecordFile(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_StopRecordFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UpgradeFirmware(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UpgradeFirmware");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetUpgradeProgress(int64_t)
{
    DevkoraCore::notSupported("DVK_Loc_GetUpgradeProgress");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigFile(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadConfigFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigPack(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadConfigPack");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigPackEx(int64_t, const char *, int)
{
    DevkoraCore::notSupported("DVK_Loc_UploadConfigPackEx");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_DownloadConfigFile(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_DownloadConfigFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadAudioFile(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadAudioFile");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileKind4(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadFileKind4");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileKind8(int64_t, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadFileKind8");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileByType(int64_t, int, const char *)
{
    DevkoraCore::notSupported("DVK_Loc_UploadFileByType");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_WakeUpDevice(const char *)
{
    DevkoraCore::notSupported("DVK_WakeUpDevice");
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_ReleaseWakeUp(const char *)
{
    DevkoraCore::notSupported("DVK_ReleaseWakeUp");
    return DVK_ERR_NOT_SUPPORTED;
}

} // extern "C"
