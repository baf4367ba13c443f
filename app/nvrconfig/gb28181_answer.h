#pragma once
// The recorder's GB28181 answer (2015) read into plain values: the platform attributes,
// one SIP ID per channel and, when the recorder sends them, the alarm inputs' ids and the
// report strings. Every id is cut to what a GbSipIdEntry holds, so a device text of any
// length lands in its field. Reentrant; the page and the fuzz target share it.

#include <QByteArray>
#include <QString>
#include <QVector>

// One SIP ID of a channel or an alarm input.
struct GbSipIdEntry {
    int number = 0;      // 1-based channel or input number
    char id[32] = {};    // NUL-terminated, at most 31 bytes
};

// Copies at most 31 bytes of the UTF-8 of id into the entry, never splitting a character.
void setGbSipId(GbSipIdEntry *entry, const QString &id);
QString gbSipId(const GbSipIdEntry &entry);

struct Gb28181Answer {
    bool hasConfig = false;          // a GB28181Config element came
    QString enable, defaultLanIndex, protoCol, streamType;
    // LocalPort, SipServerID, SipServerDomain, SipServerIP, SipServerPort, SipUserID,
    // SipUserPassword, SipRegExpires, SipHeartBeatCycle, SipHeartBeatTimeOutNum
    QString fields[10];
    QString channelReport;           // ch_SipDeviceReport, cut at the channel count
    QVector<GbSipIdEntry> channels;  // channelCount entries, numbered from 1

    bool hasAlarmInput = false;      // an AlarmInputID element came
    int alarmInputCount = 0;         // AlarmInputIDNum, 0 .. kGbMaxAlarmInputs
    QString alarmReport;             // AlarmIn_SipDeviceReport, cut at the input count
    QVector<GbSipIdEntry> alarmInputs;
};

// Alarm inputs beyond this are not read: the count comes from the device.
constexpr int kGbMaxAlarmInputs = 256;
extern const char *const kGbFieldAttributes[10];

// false for a null text or one that is no document even after its attribute values are
// escaped; an answer without GB28181Config is read (hasConfig false).
bool readGb28181Answer(const char *xml, int channelCount, Gb28181Answer *out);
