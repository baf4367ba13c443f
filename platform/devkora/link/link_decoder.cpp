#include "link_decoder.h"

#include "link_reader.h"

#include <cstring>

namespace devkora::link {

namespace {

bool knownType(uint8_t t)
{
    switch (static_cast<LinkType>(t)) {
    case LinkType::Challenge: case LinkType::Login: case LinkType::LoginResult:
    case LinkType::Command: case LinkType::Answer: case LinkType::Event:
    case LinkType::Ping: case LinkType::Pong: case LinkType::Bye: case LinkType::Error:
    case LinkType::MediaHeader: case LinkType::MediaFrame: case LinkType::TalkFrame:
    case LinkType::MediaEnd: case LinkType::UploadData:
    case LinkType::SearchQuery: case LinkType::SearchAnswer: case LinkType::NetParamSet:
    case LinkType::OpResult: case LinkType::FactoryReset: case LinkType::ProductionTest:
        return true;
    }
    return false;
}

// Parses a 16-byte header; returns an error text or empty. *version is the header's
// version byte whenever the magic was good, so a caller can tell an older peer apart.
QByteArray parseHeader(const char *bytes, LinkFrame &frame, uint32_t &length, uint8_t *version)
{
    const QByteArray head = QByteArray::fromRawData(bytes, kHeaderSize);
    LinkReader r(head);
    const uint32_t magic = r.u32();
    const uint8_t v = r.u8();
    const uint8_t type = r.u8();
    frame.flags = r.u16();
    frame.sequence = r.u32();
    length = r.u32();
    if (magic != kMagic)
        return "bad magic";
    *version = v;
    if (v != kVersion)
        return "unsupported version " + QByteArray::number(v);
    // a sealed payload carries its counter and tag on top of the largest plain payload
    const uint32_t limit = kMaxPayload + ((frame.flags & kFlagSealed) ? uint32_t(kSealOverhead) : 0u);
    if (length > limit)
        return "frame of " + QByteArray::number(length) + " bytes is over the limit";
    if (!knownType(type))
        return "unknown frame type " + QByteArray::number(type);
    frame.type = static_cast<LinkType>(type);
    return {};
}

} // namespace

void LinkDecoder::feed(const char *data, int size)
{
    while (size > 0) {
        int room = 0;
        char *to = space(&room);
        if (!to)
            return;
        const int n = qMin(room, size);
        std::memcpy(to, data, size_t(n));
        received(n);
        data += n;
        size -= n;
    }
}

char *LinkDecoder::space(int *room)
{
    *room = 0;
    if (failed())
        return nullptr;
    if (m_headFill < kHeaderSize) {
        *room = kHeaderSize - m_headFill;
        return m_head + m_headFill;
    }
    *room = m_frame.payload.size() - m_payloadFill;
    return m_frame.payload.data() + m_payloadFill;
}

void LinkDecoder::received(int n)
{
    if (failed() || n <= 0)
        return;
    if (m_headFill < kHeaderSize) {
        m_headFill += n;
        if (m_headFill < kHeaderSize)
            return;
        uint32_t length = 0;
        uint8_t version = 0;
        m_frame = LinkFrame();
        m_error = parseHeader(m_head, m_frame, length, &version);
        if (failed()) {
            m_refusedVersion = version != kVersion ? version : 0;
            m_headFill = 0;
            return;
        }
        // the whole payload at once: the limit above bounds it, and pages the peer never
        // sends are never touched
        m_frame.payload = QByteArray(int(length), Qt::Uninitialized);
        m_payloadFill = 0;
    } else {
        m_payloadFill += n;
    }
    if (m_payloadFill == m_frame.payload.size()) {
        m_readyBytes += kHeaderSize + m_payloadFill;
        m_ready.push_back(std::move(m_frame));
        m_frame = LinkFrame();
        m_headFill = m_payloadFill = 0;
    }
}

LinkDecoder::Result LinkDecoder::next(LinkFrame &frame)
{
    // the frames before a bad header are handed out first, as they arrived
    if (!m_ready.empty()) {
        frame = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyBytes -= kHeaderSize + frame.payload.size();
        return Result::Frame;
    }
    return failed() ? Result::Error : Result::NeedMore;
}

int LinkDecoder::buffered() const
{
    if (failed())
        return int(m_readyBytes);
    return int(m_readyBytes) + m_headFill + (m_headFill == kHeaderSize ? m_payloadFill : 0);
}

bool LinkDecoder::decodeDatagram(const QByteArray &datagram, LinkFrame &frame)
{
    if (datagram.size() < kHeaderSize)
        return false;
    uint32_t length = 0;
    uint8_t version = 0;
    if (!parseHeader(datagram.constData(), frame, length, &version).isEmpty())
        return false;
    if (static_cast<uint32_t>(datagram.size() - kHeaderSize) != length)
        return false;
    frame.payload = datagram.mid(kHeaderSize);
    return true;
}

bool LinkDecoder::decode(const QByteArray &p, LinkChallenge &m)
{
    LinkReader r(p);
    m.versionMin = r.u8();
    m.versionMax = r.u8();
    m.nonce = r.blob();
    m.deviceKind = r.u32();
    m.model = r.blob();
    return r.ok() && m.nonce.size() == kNonceSize && m.versionMin <= m.versionMax;
}

bool LinkDecoder::decode(const QByteArray &p, LinkLogin &m)
{
    LinkReader r(p);
    m.user = r.blob();
    m.proof = r.blob();
    m.lens = r.i32();
    m.clientNonce = r.blob();
    return r.ok() && m.proof.size() == kProofSize && m.clientNonce.size() == kNonceSize;
}

bool LinkDecoder::decode(const QByteArray &p, LinkLoginResult &m)
{
    LinkReader r(p);
    m.status = r.i32();
    m.deviceKind = r.u32();
    m.channelCount = r.u32();
    m.model = r.blob();
    m.serial = r.blob();
    m.channelStates = r.blob();
    return r.ok() && m.channelCount <= 256;
}

bool LinkDecoder::decode(const QByteArray &p, LinkCommand &m)
{
    LinkReader r(p);
    const uint8_t kind = r.u8();
    m.code = r.i32();
    m.subCode = r.i32();
    m.channel = r.i32();
    m.body = r.optBlob(&m.hasBody);
    if (kind < static_cast<uint8_t>(CommandKind::Get) ||
        kind > kLastCommandKind)
        return false;
    m.kind = static_cast<CommandKind>(kind);
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkAnswer &m)
{
    LinkReader r(p);
    m.code = r.i32();
    m.status = r.i32();
    m.body = r.optBlob(&m.hasBody);
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkEvent &m)
{
    LinkReader r(p);
    m.event = r.i32();
    m.data = r.optBlob(&m.hasData);
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkBye &m)
{
    LinkReader r(p);
    m.reason = r.i32();
    m.message = r.blob();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkError &m)
{
    LinkReader r(p);
    m.code = r.i32();
    m.message = r.blob();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkMediaHeader &m)
{
    LinkReader r(p);
    m.streamId = r.u32();
    m.header = r.blob();
    return r.ok() && m.header.size() == 1360;
}

bool LinkDecoder::decode(const QByteArray &p, LinkMediaFrame &m)
{
    LinkReader r(p);
    m.streamId = r.u32();
    m.dataType = r.u8();
    m.keyFrame = r.u8();
    m.lens = r.u16();
    m.timeMs = r.f64();
    m.durationMs = r.u32();
    m.data = r.blob();
    return r.ok() && m.dataType <= 1;
}

bool LinkDecoder::decodeFrameView(const QByteArray &p, LinkMediaFrame &m, const char **data,
                                  int *size)
{
    // fixed part: u32 stream, u8 type, u8 key, u16 lens, f64 time, u32 duration, u32 length
    constexpr int fixed = 4 + 1 + 1 + 2 + 8 + 4 + 4;
    if (p.size() < fixed)
        return false;
    LinkReader r(p);
    m.streamId = r.u32();
    m.dataType = r.u8();
    m.keyFrame = r.u8();
    m.lens = r.u16();
    m.timeMs = r.f64();
    m.durationMs = r.u32();
    const uint32_t length = r.u32();
    if (!r.ok() || m.dataType > 1 || length > uint32_t(p.size() - fixed))
        return false;
    *data = p.constData() + fixed;
    *size = int(length);
    return true;
}

bool LinkDecoder::decode(const QByteArray &p, LinkMediaEnd &m)
{
    LinkReader r(p);
    m.streamId = r.u32();
    m.status = r.i32();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkUploadData &m)
{
    LinkReader r(p);
    m.transferId = r.u32();
    m.offset = r.u32();
    m.data = r.blob();
    return r.ok();
}

bool LinkDecoder::decodeUploadView(const QByteArray &p, LinkUploadData &m, int *dataAt, int *size)
{
    LinkReader r(p);
    m.transferId = r.u32();
    m.offset = r.u32();
    const uint32_t length = r.u32();
    if (!r.ok() || length > uint32_t(r.remaining()))
        return false;
    m.data.clear();
    *dataAt = p.size() - r.remaining();
    *size = int(length);
    return true;
}

bool LinkDecoder::decode(const QByteArray &p, LinkTalkFrame &m)
{
    LinkReader r(p);
    m.sequence = r.u32();
    m.timeMs = r.u32();
    m.codec = r.u8();
    m.data = r.blob();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkSearchQuery &m)
{
    LinkReader r(p);
    m.passId = r.u32();
    m.testMode = r.u8();
    m.onvif = r.remaining() > 0 ? r.u8() : 0;   // a query without the byte asks no ONVIF
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkSearchAnswer &m)
{
    LinkReader r(p);
    m.passId = r.u32();
    m.serial = r.blob();
    m.model = r.blob();
    m.cmdPort = r.i32();
    m.onvifPort = r.i32();
    m.dhcp = r.i32();
    m.ip = r.blob();
    m.mask = r.blob();
    m.gateway = r.blob();
    m.dns1 = r.blob();
    m.dns2 = r.blob();
    m.fullNetcomCap = r.i32();
    m.fullNetcom = r.i32();
    m.cloudId = r.blob();
    m.titleHex = r.blob();
    m.fsVersion = r.blob();
    m.feature = r.u64();
    m.mac = r.blob();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkNetParam &m)
{
    LinkReader r(p);
    m.requestId = r.u32();
    m.serial = r.blob();
    m.oldIp = r.blob();
    m.dhcp = r.i32();
    m.ip = r.blob();
    m.mask = r.blob();
    m.gateway = r.blob();
    m.dns1 = r.blob();
    m.dns2 = r.blob();
    m.fullNetcom = r.i32();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkOpResult &m)
{
    LinkReader r(p);
    m.requestId = r.u32();
    m.status = r.i32();
    return r.ok();
}

bool LinkDecoder::decode(const QByteArray &p, LinkDeviceOp &m)
{
    LinkReader r(p);
    m.requestId = r.u32();
    m.serial = r.blob();
    m.ip = r.blob();
    return r.ok();
}

} // namespace devkora::link
