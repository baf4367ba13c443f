#pragma once
// Payloads of the link frames (README.md gives each layout). Plain records: the
// encoder writes them, the decoder fills them.

#include "link_frame.h"

#include <QByteArray>

#include <cstdint>

namespace devkora::link {

struct LinkChallenge {
    uint8_t versionMin = kVersion;
    uint8_t versionMax = kVersion;
    QByteArray nonce;            // kNonceSize bytes
    uint32_t deviceKind = 0;     // 0 camera, 1 recorder
    QByteArray model;
};

struct LinkLogin {
    QByteArray user;
    QByteArray proof;            // kProofSize bytes
    int32_t lens = -1;
    QByteArray clientNonce;      // kNonceSize bytes; with the device's it seeds the session keys
};

struct LinkLoginResult {
    int32_t status = 0;          // 0 logged in, -105 wrong user or password, -104 locked
    uint32_t deviceKind = 0;
    uint32_t channelCount = 0;
    QByteArray model;
    QByteArray serial;
    QByteArray channelStates;    // one character per channel
};

struct LinkCommand {
    CommandKind kind = CommandKind::Get;
    int32_t code = 0;
    int32_t subCode = 0;
    int32_t channel = -1;
    bool hasBody = false;        // null body versus ""
    QByteArray body;
};

struct LinkAnswer {
    int32_t code = 0;
    int32_t status = 0;          // signed; the library puts it in the answer word's high byte
    bool hasBody = false;
    QByteArray body;
};

struct LinkEvent {
    int32_t event = 0;
    bool hasData = false;
    QByteArray data;
};

struct LinkBye {
    int32_t reason = 0;          // 0 closing, 1 reboot, 2 restore
    QByteArray message;
};

struct LinkError {
    int32_t code = 0;            // a DVK_ERR_ value
    QByteArray message;
};

struct LinkMediaHeader {
    uint32_t streamId = 0;
    QByteArray header;           // the 1,360-byte StreamHeader
};

struct LinkMediaFrame {
    uint32_t streamId = 0;
    uint8_t dataType = 0;        // 0 video, 1 audio
    uint8_t keyFrame = 0;
    uint16_t lens = 0;
    double timeMs = 0;
    uint32_t durationMs = 0;
    QByteArray data;
};

struct LinkTalkFrame {
    uint32_t sequence = 0;
    uint32_t timeMs = 0;
    uint8_t codec = 0;           // 0 G.711, 1 AAC
    QByteArray data;
};

// End of a playback or download stream: -16 finished, -15 no recording, other failure.
struct LinkMediaEnd {
    uint32_t streamId = 0;
    int32_t status = 0;
};

// One chunk of an upload (firmware, configuration, alarm sound).
struct LinkUploadData {
    uint32_t transferId = 0;
    uint32_t offset = 0;
    QByteArray data;
};

struct LinkSearchQuery {
    uint32_t passId = 0;
    uint8_t testMode = 0;
    uint8_t onvif = 0;      // the pass also asks for ONVIF discovery answers
};

// One device's search answer: the fields of the search entry it fills.
struct LinkSearchAnswer {
    uint32_t passId = 0;
    QByteArray serial;
    QByteArray model;
    int32_t cmdPort = 0;
    int32_t onvifPort = 0;
    int32_t dhcp = 0;
    QByteArray ip, mask, gateway, dns1, dns2;
    int32_t fullNetcomCap = 0;
    int32_t fullNetcom = 0;
    QByteArray cloudId;
    QByteArray titleHex;
    QByteArray fsVersion;
    uint64_t feature = 0;
    QByteArray mac;
};

// Network change of a searched device (no login), addressed by serial and address.
struct LinkNetParam {
    uint32_t requestId = 0;
    QByteArray serial;
    QByteArray oldIp;
    int32_t dhcp = 0;
    QByteArray ip, mask, gateway, dns1, dns2;
    int32_t fullNetcom = -1;     // -1 unchanged
};

struct LinkOpResult {
    uint32_t requestId = 0;
    int32_t status = 0;
};

// Factory reset or production test of a searched device.
struct LinkDeviceOp {
    uint32_t requestId = 0;
    QByteArray serial;
    QByteArray ip;
};

} // namespace devkora::link
