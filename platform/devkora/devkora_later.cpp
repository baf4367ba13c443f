// Calls of later work: every one fails with "not supported" until it is built.
#include "devkora.h"


extern "C" {

int DVK_Init(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Cleanup(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetLogCallBack(DVK_LogCallBack cb, int level)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetHttpHeader(const void *header, const char *reserved1, const char *reserved2)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetUpgradeHost(const char *host)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetClientId(const char *id1, const char *id2)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetDeviceAccessType(int type)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopAllTasks(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetSearchCallBack(DVK_SearchCallBack cb, void *user)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetStatusEventCallBack(DVK_StatusEventCallBack cb, void *user)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetAUXResponseCallBack(DVK_AUXResponseCallBack cb, void *user)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetCloudAUXResponseCallBack(DVK_CloudAUXResponseCallBack cb)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetCloudStreamCallBack(DVK_CloudStreamCallBack cb)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetReplayDataCallBack(DVK_ReplayDataCallBack cb, void *user)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_Login(const char *address, int cmdPort, const char *user, const char *password, const void *reserved1, const char *reserved2, int lens)
{
    return 0;
}

int64_t DVK_Loc_LoginEx(const LoginParam *param)
{
    return 0;
}

int DVK_Loc_Logout(int64_t loginHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_LogoutAll(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartSearch(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartSearchOnLocalIPs(const DKV_LOCAL_IP *ips, int count, int onvif, int hopLimit)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_BatchModifyNetParam(const DKV_LOCAL_IP *ips, int count, int onvif, int hopLimit)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetSearchLocalIP(const char *localIp, const char *reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_IsSearching(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopSearch(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetSearchCount(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetSearchResult(int index, __NetSDK_IPC_ENTRYV2 *entry)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetSearchStopFlag(int stop)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetTestSearch(int flag)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetTestSearchEx(int flag)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_ModifyNetParam(int index, const __NetSDK_IPC_ENTRYV2 *entry, const void *trailing)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_RestoreSearchedDevice(int index, const __NetSDK_IPC_ENTRYV2 *entry)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetProductionTestMode(int flag, const char *text)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetConfig(int64_t loginHandle, int code, int subCode, const char *body, int length, int *reply, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetChannelConfig(const char *key, int code, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetConfig(const char *key, int code, const char *body)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetConfig(int64_t loginHandle, int code, int subCode, const char *body, int length, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetChannelConfig(const char *key, int code, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetConfig(const char *key, int code, const char *body)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SendCommand(int64_t loginHandle, int code, int subCode, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SendCommand(const char *key, int code, const char *body)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SendChannelCommand(const char *key, int code, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SendData(int64_t loginHandle, int code, int subCode, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SendData(const char *key, int code, const char *body)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SendChannelData(const char *key, int code, const char *body, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SendCommandEx(int64_t loginHandle, int code, int subCode, const char *text)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_RestoreFactory(int64_t loginHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_Reboot(int64_t loginHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_RealPlayEx(int64_t loginHandle, const char *url, const char *user, const char *password, DVK_RealDataCallBack cb, const RealPlayParam *param, const char *reserved)
{
    return 0;
}

int64_t DVK_Loc_RealPlay(int64_t loginHandle, DVK_RealDataCallBack cb, const RealPlayParam *param)
{
    return 0;
}

int DVK_Loc_StopRealPlay(int64_t streamHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_AddWatch(const char *key, int stream, int option, int flag)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopWatch(const char *key)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopAllWatch(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_MakeKeyFrame(int64_t loginHandle, int stream, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartSpeak(int64_t loginHandle, int reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StartSpeak(const char *devId, int reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopSpeak(int64_t loginHandle, int reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopSpeak(const char *devId, int reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_InputTalkData(int64_t loginHandle, const TalkAudioFrame *frame)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_InputTalkData(const char *devId, const TalkAudioFrame *frame)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_PlayBackByTime(int64_t loginHandle, int channel1, const char *time, int recordMask, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PlayBackByTime(const char *key, const char *time, int recordMask, int flag)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_PlayBackControl(int64_t loginHandle, int channel1, int code, int value, int frameMode, const char *second, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PlayBackControl(const char *key, int code, int value, const char *second)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordFile(int64_t loginHandle, int channel1, const char *day, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordFileSec(int64_t loginHandle, int channel1, const char *day, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordFile(const char *key, const char *day)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordFileSec(const char *key, const char *day)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SearchRecordByDate(int64_t loginHandle, int channel1, const char *month, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SearchRecordByDate(const char *key, const char *month, int kind)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_DownloadByTime(int64_t loginHandle, int channel1, const char *start, const char *end, const char *path, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopDownload(int64_t loginHandle, int channel1, int lens)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_DownloadByTime(const char *key, const char *start, const char *end, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopDownload(const char *key)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_OpenFile(const char *path, TV_VideoParams *video, TV_AudioParams *audio)
{
    return 0;
}

int DVK_Loc_ReadFrame(int64_t fileHandle, int *kind, char **data, int *size, int64_t *timeMs, int64_t *durationMs, int *keyFrame)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SeekFile(int64_t fileHandle, int seconds)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetFilePlayPos(int64_t fileHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_ResetFile(int64_t fileHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_CloseFile(int64_t fileHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetFileRecordTime(const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartRecord(int64_t streamHandle, const char *path, int fileSeconds, int reserved)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopRecord(int64_t streamHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StartRecord(const char *key, const char *path, int fileSeconds)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_StopRecord(const char *key)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetSound(const char *key, int flag)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StartPlayBackRecord(int64_t loginHandle, const char *folder, int fileSeconds)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopPlayBackRecord(int64_t loginHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int64_t DVK_Loc_StartRecordFile(const StreamHeader *header, const char *dayFolderGbk, int fileSeconds, int reserved, int stream, DVK_RecordFileNameCallBack cb, void *user)
{
    return 0;
}

int DVK_Loc_InputRecordStream(int64_t recordHandle, const char *data, int length, int video, int keyFrame, double timeMs)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_StopRecordFile(int64_t recordHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_PtzControlXml(int64_t loginHandle, const char *text)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PtzControlXml(const char *key, const char *text)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_PtzControlXmlByChannel(const char *key, const char *text, int channel)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UpgradeFirmware(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_GetUpgradeProgress(int64_t loginHandle)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigFile(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigPack(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadConfigPackEx(int64_t loginHandle, const char *path, int lock)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_DownloadConfigFile(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadAudioFile(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileKind4(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileKind8(int64_t loginHandle, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_UploadFileByType(int64_t loginHandle, int kind, const char *path)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Loc_SetTimeSync(int64_t loginHandle, int enabled, int maxErrorSeconds, int intervalSeconds)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_WakeUpDevice(const char *devId)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_ReleaseWakeUp(const char *devId)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_HttpRequest(int method, int server, const char *path, const char *params, char **reply)
{
    return DVK_ERR_NOT_SUPPORTED;
}

void DVK_FreeBuffer(void *buffer)
{
    
}

int DVK_SetCloudSession(const char *accessToken, const char *refreshToken, const char *domain, const char *backupDomain, const char *reserved, int32_t expiry)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetUserInfo(const char *json)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_EncryptPassword(const char *password, char *out1024)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetAccessToken(char *out1024)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetLoginInfo(char *out256a, char *out256b, char *out256userId)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_Logout(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetCloudDevList(const char *json)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_DelDevice(const char *id)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_ReportLogin(void)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetConnectInfo(const char *devId, char *buffer, int size)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_SetOption(const char *key, const char *value)
{
    return DVK_ERR_NOT_SUPPORTED;
}

int DVK_GetLastError(void)
{
    return 0;
}

}
