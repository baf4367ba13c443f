/* libzelrtc: peer-to-peer, relay and cloud-live media transport, and the IoT access
 * platform client. A flat C interface with opaque handles and callbacks; exports return
 * result codes and never throw. All callbacks run on the library's engine thread.
 *
 * Results: 0 done or queued; -1 rejected argument or state; 13 unknown handle;
 * 16 send ring full. Error words: module << 16 | error (ZELRTC_ParseErrorCode). */
#ifndef ZELRTC_H
#define ZELRTC_H

#include <stdint.h>

#if defined(ZELRTC_BUILDING)
#define ZELRTC_API __attribute__((visibility("default")))
#else
#define ZELRTC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void *ZELRTC_Handle;

typedef enum { ZELRTC_RTP_RECV = 0, ZELRTC_RTP_SEND = 1 } ZELRTC_RtpDirection;

typedef enum {
    ZELRTC_NAT_UNKNOWN = 0,
    ZELRTC_NAT_FULL_CONE = 1,
    ZELRTC_NAT_RESTRICTED_CONE = 2,
    ZELRTC_NAT_PORT_RESTRICTED_CONE = 3,
    ZELRTC_NAT_SYMMETRIC = 4,
    ZELRTC_NAT_UDP_BLOCKED = 5
} ZELRTC_NatType;

#pragma pack(push, 1)
/* One stream's media description: a packed 68-byte record. */
typedef struct ZELRTC_MediaMetadata {
    uint32_t audioCodec;
    uint32_t audioBitrate;
    uint32_t audioFreq;
    uint8_t audioChannels;
    uint8_t audioPt;
    int8_t audioEnable;
    uint32_t videoCodec;
    uint32_t videoBitrate;
    uint8_t videoPt;
    int8_t videoEnable;
    uint32_t ssrc;
    uint8_t direction;
    char streamId[36];
    int8_t streamChannel;
    uint8_t streamType;
} ZELRTC_MediaMetadata;
#pragma pack(pop)

typedef struct ZELRTC_ConnectOptions {
    int32_t networkMode;          /* 0 P2P and relay, 1 P2P only, 2 relay only */
    int32_t peerNetworkOperator;
    int32_t rtcGroups;
    uint8_t connectOfferedRelays;
    uint8_t alwaysUseTcp;
    uint8_t useIspMappingRelay;
    uint8_t reserved;
} ZELRTC_ConnectOptions;

typedef struct ZELRTC_RingbufferConfig {
    uint32_t blockCount;   /* 1 = one contiguous area */
    uint32_t blockSize;
    uint32_t spaceThreshold;
} ZELRTC_RingbufferConfig;

typedef void (*ZELRTC_LogCallback)(int level, const char *line, int length, void *user);
typedef ZELRTC_Handle (*ZELRTC_IncomingCallCallback)(const char *peerId, const char *peerRouting,
                                                     int rtcGroups, void *user);
typedef void (*ZELRTC_SendSignalCallback)(ZELRTC_Handle handle, uint8_t type, const char *json,
                                          unsigned length, const char *peerId,
                                          const char *peerRouting, void *user);
typedef int (*ZELRTC_GetExtensionCallback)(ZELRTC_Handle handle, uint8_t type, const char *peerId,
                                           char *buffer, unsigned size, void *user);
typedef void (*ZELRTC_OnExtensionCallback)(ZELRTC_Handle handle, uint8_t type, const char *peerId,
                                           const char *peerRouting, uint8_t supported,
                                           const char *extension, void *user);
typedef void (*ZELRTC_EventCallback)(ZELRTC_Handle handle, int event, int code,
                                     const uint8_t *data, unsigned length, void *user);
typedef void (*ZELRTC_DataCallback)(ZELRTC_Handle handle, const char *streamId, int kind,
                                    const uint8_t *data, unsigned length, void *user);
typedef void (*ZELRTC_MediaChannelCallback)(const char *streamId, int result, void *user);
typedef void (*ZELRTC_MetadataCallback)(const ZELRTC_MediaMetadata *array, int count, void *user);
typedef void (*ZELRTC_DnsCacheWalker)(const char *domain, const char *ip, int isLast,
                                      void *user);
typedef void (*ZELRTC_AsynCall)(void *argument);

/* Start-up and teardown */
ZELRTC_API int ZELRTC_SetProperties(unsigned id, const char *value);
ZELRTC_API int ZELRTC_Startup(const char *natTestServer, ZELRTC_LogCallback log, void *user,
                              int highPriority, int priority);
ZELRTC_API int ZELRTC_Init(ZELRTC_IncomingCallCallback incoming, ZELRTC_SendSignalCallback send,
                           ZELRTC_GetExtensionCallback getExtension,
                           ZELRTC_OnExtensionCallback onExtension, void *user);
ZELRTC_API void ZELRTC_Cleanup(void);
ZELRTC_API int ZELRTC_EngineStopped(void);

/* Peer sessions */
ZELRTC_API ZELRTC_Handle ZELRTC_ConnectPeer(const char *peerId, const char *peerRouting,
                                            ZELRTC_EventCallback onEvent,
                                            ZELRTC_DataCallback onData, const char *relayList,
                                            const char *relayToken, int relayKeyIndex, void *user,
                                            const ZELRTC_MediaMetadata *metadata,
                                            int metadataCount,
                                            const ZELRTC_ConnectOptions *options,
                                            const ZELRTC_RingbufferConfig *ring);
ZELRTC_API ZELRTC_Handle ZELRTC_AnswerPeer(ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData,
                                           void *user, const ZELRTC_MediaMetadata *metadata,
                                           int metadataCount,
                                           const ZELRTC_RingbufferConfig *ring);
ZELRTC_API int ZELRTC_ParseOffer(ZELRTC_Handle handle, const char *json, int length,
                                 const char *peerRouting, int flag);
ZELRTC_API int ZELRTC_ParseAnswer(ZELRTC_Handle handle, const char *json, int length);
ZELRTC_API int ZELRTC_ParseCandidates(ZELRTC_Handle handle, const char *json, int length);
ZELRTC_API int ZELRTC_ParseTURN(ZELRTC_Handle handle, const char *json, int length, int flag);
ZELRTC_API int ZELRTC_DisconnectPeer(ZELRTC_Handle handle);
ZELRTC_API int ZELRTC_FindConnection(ZELRTC_Handle handle);
ZELRTC_API ZELRTC_Handle ZELRTC_FindFirstConnection(const char *peerId);
ZELRTC_API ZELRTC_Handle ZELRTC_FindConnectionWithSDP(const char *peerId, const char *sdp,
                                                      unsigned length);
ZELRTC_API int ZELRTC_GetCurrentNetworkMode(ZELRTC_Handle handle);
ZELRTC_API int ZELRTC_GetNatType(ZELRTC_Handle handle, int *peerNatType);
ZELRTC_API int ZELRTC_IsPNP(ZELRTC_Handle handle);

/* Media channels */
ZELRTC_API int ZELRTC_OpenMediaChannel(ZELRTC_Handle handle, const ZELRTC_MediaMetadata *array,
                                       int count, ZELRTC_MediaChannelCallback callback,
                                       void *user);
ZELRTC_API int ZELRTC_CloseMediaChannel(ZELRTC_Handle handle, const char *streamId);
ZELRTC_API int ZELRTC_MediaMetadataChanged(ZELRTC_Handle handle,
                                           const ZELRTC_MediaMetadata *record);
ZELRTC_API int ZELRTC_GetMediaMetadata(ZELRTC_Handle handle, ZELRTC_RtpDirection direction,
                                       ZELRTC_MetadataCallback callback, void *user);
ZELRTC_API int ZELRTC_MediaControl(ZELRTC_Handle handle, const char *streamId, int command);

/* Sending */
ZELRTC_API int ZELRTC_SendData(ZELRTC_Handle handle, const uint8_t *data, int length, uint8_t flag,
                               const char *streamId);
ZELRTC_API int ZELRTC_SendMediaPacket(ZELRTC_Handle handle, const char *streamId,
                                      const uint8_t *data, int length, uint16_t prefixLength,
                                      uint16_t extraLength, int kind, uint32_t timestamp,
                                      uint8_t slice);
ZELRTC_API int ZELRTC_SendMediaPacketEx(ZELRTC_Handle handle, const char *streamId,
                                        const uint8_t *data, int length, const uint8_t *part2,
                                        uint16_t part2Length, const uint8_t *part3,
                                        uint16_t part3Length, int kind, uint32_t timestamp,
                                        uint8_t slice);
ZELRTC_API int ZELRTC_IsBufferFull(ZELRTC_Handle handle, uint32_t *freeBytes);
ZELRTC_API int ZELRTC_SetAsyncIOInterval(ZELRTC_Handle handle, int milliseconds);
ZELRTC_API int ZELRTC_MulticastSendData(ZELRTC_Handle handle, const uint8_t *data, int length,
                                        const char *streamId);
ZELRTC_API int ZELRTC_MulticastSendMediaPacket(ZELRTC_Handle handle, const char *streamId,
                                               const uint8_t *data, int length,
                                               uint16_t prefixLength, uint16_t extraLength,
                                               int kind, uint32_t timestamp, uint8_t slice);
ZELRTC_API int ZELRTC_MulticastSendMediaPacketEx(ZELRTC_Handle handle, const char *streamId,
                                                 const uint8_t *data, int length,
                                                 const uint8_t *part2, uint16_t part2Length,
                                                 const uint8_t *part3, uint16_t part3Length,
                                                 int kind, uint32_t timestamp, uint8_t slice);
ZELRTC_API int ZELRTC_MulticastIsBufferFull(ZELRTC_Handle handle, uint32_t *freeBytes);
ZELRTC_API int ZELRTC_MulticastSetAsyncIOInterval(ZELRTC_Handle handle, int milliseconds);

/* Relays */
ZELRTC_API int ZELRTC_ChangeRelayConnection(ZELRTC_Handle handle, int choice);
ZELRTC_API int ZELRTC_SetRelayMediaTransport(ZELRTC_Handle handle, int first, int second);
ZELRTC_API int ZELRTC_UpdateRelayServers(ZELRTC_Handle handle, const char *relayList,
                                         const char *relayToken, int keyIndex);
ZELRTC_API int ZELRTC_GetRelayServer(ZELRTC_Handle handle, char *host, int size, uint16_t *port,
                                     int *network);

/* Live sessions */
ZELRTC_API ZELRTC_Handle ZELRTC_OpenMulticast(const char *host, int port, const char *token,
                                              int keyIndex, ZELRTC_EventCallback onEvent,
                                              ZELRTC_DataCallback onData, void *user,
                                              int alwaysUseTcp, int useIpMapping);
ZELRTC_API ZELRTC_Handle ZELRTC_SubscribeWithURL(ZELRTC_Handle handle, const char *url,
                                                 ZELRTC_EventCallback onEvent,
                                                 ZELRTC_DataCallback onData, void *user);
ZELRTC_API int ZELRTC_CloseMulticast(ZELRTC_Handle handle);
ZELRTC_API int ZELRTC_RedirectMulticast(ZELRTC_Handle handle, const char *host, int port,
                                        const char *token, int keyIndex, int alwaysUseTcp,
                                        int useIpMapping);
ZELRTC_API int ZELRTC_Publish(ZELRTC_Handle handle, const ZELRTC_MediaMetadata *record,
                              const char *profile, const char *username, const char *password);
ZELRTC_API int ZELRTC_Unpublish(ZELRTC_Handle handle, const char *streamId);
ZELRTC_API int ZELRTC_Subscribe(ZELRTC_Handle handle, const char *streamId, const char *username,
                                const char *password);
ZELRTC_API int ZELRTC_Unsubscribe(ZELRTC_Handle handle, const char *streamId, int keepSession);

/* Utilities */
ZELRTC_API const char *ZELRTC_GetVersion(void);
ZELRTC_API uint64_t ZELRTC_GetTimestamp(void);
ZELRTC_API int ZELRTC_DomainResolv(const char *host, char *ipv4, char *ipv6, int size);
ZELRTC_API void ZELRTC_ParseErrorCode(int code, uint16_t *module, uint16_t *error);
ZELRTC_API void ZELRTC_WriteLog(unsigned level, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
ZELRTC_API void ZELRTC_IterateDNSCache(ZELRTC_DnsCacheWalker walker, void *user);
ZELRTC_API void ZELRTC_CacheDomainResolution(const char *domain, const char *ip);
ZELRTC_API void ZELRTC_CacheBgpMapping(const char *bgpIp, const char *ip1, const char *ip2,
                                       const char *ip3);
ZELRTC_API void *ZELRTC_PostAsynCall(void *timer, int delayMs, ZELRTC_AsynCall function,
                                     void *argument);
ZELRTC_API int ZELRTC_CancelAsynCall(void *timer);

/* ---- IoT access platform ------------------------------------------------- */

typedef void *ZELIOT_Handle;
typedef void (*ZELIOT_EventCallback)(ZELIOT_Handle handle, int event, int code,
                                     const uint8_t *data, uint32_t length, void *user);

typedef struct ZELIOT_AppMessage {
    const char *userId;
    const char *appGateway;
    uint8_t gturn;
    const uint8_t *payload;
    uint32_t length;
    uint8_t feedback;
} ZELIOT_AppMessage;

typedef struct ZELIOT_DeviceMessage {
    const char *deviceSN;
    const uint8_t *payload;
    uint32_t length;
    uint8_t feedback;
} ZELIOT_DeviceMessage;

typedef struct ZELIOT_PeerMessage {
    const char *peerId;
    const char *gateway;
    const uint8_t *payload;
    uint32_t length;
    uint8_t feedback;
} ZELIOT_PeerMessage;

ZELRTC_API int ZELIOT_SetProperties(unsigned id, const char *value);
ZELRTC_API ZELIOT_Handle ZELIOT_Connect(int role, int protocol, int deviceType,
                                        ZELIOT_EventCallback callback, void *user);
ZELRTC_API int ZELIOT_Close(ZELIOT_Handle handle);
ZELRTC_API int ZELIOT_RedirectAccess(ZELIOT_Handle handle, const char *accessServer,
                                     const char *token, int keyIndex);
ZELRTC_API void ZELIOT_ReconnectImmediately(ZELIOT_Handle handle);
ZELRTC_API int ZELIOT_AppSend(ZELIOT_Handle handle, int kind, const char *deviceSerial,
                              const char *deviceGateway, const char *data, int length,
                              const char *messageId, int flag, int feedback);
ZELRTC_API int ZELIOT_DeviceSend(ZELIOT_Handle handle, const char *userId,
                                 const char *appGateway, int flag, const char *data, int length,
                                 const char *messageId);
ZELRTC_API int ZELIOT_Report(ZELIOT_Handle handle, const char *data, int length, int kind);
ZELRTC_API int ZELIOT_PeerSend(ZELIOT_Handle handle, const char *peerId, const char *gateway,
                               const char *data, int length, const char *messageId,
                               int feedback);

#ifdef __cplusplus
}
#endif

#endif /* ZELRTC_H */
