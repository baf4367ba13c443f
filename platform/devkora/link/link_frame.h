#pragma once
// One frame of the device link: the unit both sides encode and decode (README.md).

#include <QByteArray>

#include <cstdint>

namespace devkora::link {

constexpr uint32_t kMagic = 0x4C4B5644;        // "DVKL" in byte order
constexpr uint8_t kVersion = 2;                 // older peers are refused, never served
constexpr int kHeaderSize = 16;
constexpr uint32_t kMaxPayload = 4u * 1024 * 1024;   // larger frames are refused
constexpr int kNonceSize = 32;
constexpr int kProofSize = 32;

// Header flag of a frame whose payload is sealed (every frame after the login).
constexpr uint16_t kFlagSealed = 0x0001;
constexpr int kCounterSize = 8;
constexpr int kTagSize = 16;
constexpr int kSealOverhead = kCounterSize + kTagSize;   // appended to a sealed payload

enum class LinkType : uint8_t {
    Challenge = 1,
    Login = 2,
    LoginResult = 3,
    Command = 4,
    Answer = 5,
    Event = 6,
    Ping = 7,
    Pong = 8,
    Bye = 9,
    Error = 10,
    MediaHeader = 32,
    MediaFrame = 33,
    TalkFrame = 34,
    MediaEnd = 35,
    UploadData = 36,
    SearchQuery = 64,
    SearchAnswer = 65,
    NetParamSet = 66,
    OpResult = 67,
    FactoryReset = 68,
    ProductionTest = 69,
};

// What a command asks the device to do; the code decides the rest.
enum class CommandKind : uint8_t {
    Get = 1,
    Set = 2,
    Cmd = 3,
    Data = 4,
    CmdEx = 5,
    Ptz = 6,
    Reboot = 7,
    Restore = 8,
    TimeGet = 9,
    TimeSet = 10,
    StreamOpen = 11,
    StreamClose = 12,
    KeyFrame = 13,
    TalkOpen = 14,
    TalkClose = 15,
    PlaybackOpen = 16,
    PlaybackControl = 17,
    DownloadOpen = 18,
    UploadBegin = 19,
    UploadEnd = 20,
    ConfigDownload = 21,
    RecordSearch = 22,
};
constexpr uint8_t kLastCommandKind = static_cast<uint8_t>(CommandKind::RecordSearch);

struct LinkFrame {
    LinkType type = LinkType::Ping;
    uint16_t flags = 0;
    uint32_t sequence = 0;
    QByteArray payload;
};

} // namespace devkora::link
