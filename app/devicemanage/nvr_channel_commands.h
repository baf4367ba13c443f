#pragma once
// The recorder's channel commands: its own camera search (3801/3802), the channel list
// (3803), adding (3804) and deleting (3811) channels, and IP changes of the cameras on its
// network (3809, 3810). Request texts are built here byte for byte; answers are read here.
// Values from cameras and operators are escaped for their attributes; the line layout of
// every request is the recorder's.

#include "remote_cfg_commands.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// Protocol codes of cameras and channels.
enum : int32_t { NVR_PROTO_ZEL = 0, NVR_PROTO_ONVIF = 1, NVR_PROTO_RTSP = 2, NVR_PROTO_ZRTC = 3 };

// One camera found by the recorder's search.
struct TIPCSearchInfo {
    int32_t protocol;
    char address[16];
    char macAddress[32];
    char netmask[64];
    char gateway[64];
    char dns1[64];
    char dns2[64];
    char userName[32];
    char password[32];
    int32_t zelPort;
    char serial[64];
    char osdName[256];   // raw bytes in the local 8-bit code page (GBK)
    char version[256];
    int32_t onvifPort;
    char rtspDomain[256];
    int32_t rtspMainPort;
    char rtspMainPath[256];
    int32_t rtspSubPort;
    char rtspSubPath[256];
    int32_t devSubType;
    int64_t feature;     // bit 0: the camera takes two channels
    int32_t searchRow;
    int32_t state;       // 0 normal, 1 taken for adding, 2 put back after its channel was deleted
};

// An IP change: the camera's fields (address = its current one) and its new address.
struct TIPCModifyIPInfo {
    int32_t protocol;
    char address[16];
    char macAddress[32];
    char netmask[64];
    char gateway[64];
    char dns1[64];
    char dns2[64];
    char userName[32];
    char password[32];
    int32_t zelPort;
    char serial[64];
    char osdName[256];
    char version[256];
    int32_t onvifPort;
    char rtspDomain[256];
    int32_t rtspMainPort;
    char rtspMainPath[256];
    int32_t rtspSubPort;
    char rtspSubPath[256];
    int32_t devSubType;
    int64_t feature;
    char newAddress[36];
};

// One channel to add to the recorder.
struct TIPCChannelInfo {
    int32_t channelId;   // index from 0
    int32_t protocol;
    int32_t ctrlPort;
    char address[32];
    char userName[32];
    char password[128];
    char channelName[256];
    char rtspDomain[256];
    int32_t rtspMainPort;
    char rtspMainPath[256];
    int32_t rtspSubPort;
    char rtspSubPath[256];
    int32_t devSubType;
    int64_t feature;
};

namespace nvrchannel {

// "ZEL", "ONVIF", "RTSP", "ZRTC"; empty for another code.
QByteArray protocolWord(int protocol);
// The code of a protocol word; -1 for another text.
int protocolCode(const QString &word);

// Copies text into a fixed field: at most the field width - 1 bytes, never a split UTF-8
// character, always terminated.
void copyField(char *field, int width, const QByteArray &text);
template <int N> void copyField(char (&field)[N], const QByteArray &text) { copyField(field, N, text); }
template <int N> QByteArray fieldText(const char (&field)[N]) { return QByteArray(field, int(qstrnlen(field, N))); }

// An IP change record from a camera entry (all shared fields), new address empty.
TIPCModifyIPInfo modifyInfoFrom(const TIPCSearchInfo &entry);

// 3801: ChannelType 0 local network, 1 remote networking (ZRTC) devices; CR LF lines.
QByteArray searchRequest(bool remote);
// 3803 for a cloud recorder; CR LF lines.
QByteArray divideRequest();
// 3804: one ChannelInfo element per record; LF lines.
QByteArray addChannelsRequest(const TIPCChannelInfo *records, int count);
// 3809 from the camera entry and the typed values; empty for a protocol other than ZEL or
// ONVIF.
QByteArray modifyIPRequest(const TIPCSearchInfo &entry, const QString &newAddress, const QString &userName,
                           const QString &password, const QString &netmask, const QString &gateway);
// 3810: one ChannelInfo element per ZEL or ONVIF record; LF lines.
QByteArray batchModifyIPRequest(const QVector<TIPCModifyIPInfo> &records);
// 3811: one element per channel index.
QByteArray deleteChannelsRequest(const QVector<int> &indexes);

// A body with every Password value emptied, for log lines.
QByteArray blankPasswords(const QByteArray &body);

// The IPCINFO answer of one camera; false when the root is not IPCINFO or it has no
// Protocol. The entry is zero-filled first.
bool readSearchAnswer(const QByteArray &text, TIPCSearchInfo *entry);

// One REQUEST_PARAM element of an IP change answer.
struct IpChangeAnswer {
    bool changed = false;   // IsChangIP "1"
    QString oldAddress, newAddress, netmask, gateway;
};
// 3809: the root REQUEST_PARAM; false when it does not parse or has another root.
bool readIpChangeAnswer(const QByteArray &text, IpChangeAnswer *answer);
// 3810: a sequence of REQUEST_PARAM elements; empty when nothing parses.
QVector<IpChangeAnswer> readBatchIpChangeAnswer(const QByteArray &text);

// One ChannelInfo element of the channel list.
struct ChannelListEntry {
    int channelId = 0;   // from 1
    QString address;
    int protocol = -1;
    QString protocolText;
    QByteArray nameBytes;   // decoded from hex, GBK
    int status = 0;
    QString userName, password;
    int ctrlPort = 0;
    QString rtspDomain, rtspMainPath, rtspSubPath;
    int rtspMainPort = 0, rtspSubPort = 0;
};
// 3803: raw "&" are escaped before parsing; other child elements are skipped; at most 256
// channels are kept.
QVector<ChannelListEntry> readChannelList(const QByteArray &text);

// The connection state text of a channel (untranslated source text).
const char *channelStatusText(int status);

// Hex of bytes, two digits a byte, into the bytes; odd or empty text gives nothing; at most
// `limit` bytes are kept.
QByteArray bytesFromHex(const QByteArray &hex, int limit);

} // namespace nvrchannel
