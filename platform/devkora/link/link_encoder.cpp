#include "link_encoder.h"

#include "link_writer.h"

namespace devkora::link {

void LinkEncoder::header(char *out, LinkType type, uint16_t flags, uint32_t sequence, uint32_t length,
                         uint8_t version)
{
    auto put32 = [&out](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(0, kMagic);
    out[4] = char(version);
    out[5] = char(static_cast<uint8_t>(type));
    out[6] = char(flags & 0xFF);
    out[7] = char(flags >> 8);
    put32(8, sequence);
    put32(12, length);
}

QByteArray LinkEncoder::frame(LinkType type, uint32_t sequence, const QByteArray &payload)
{
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    header(out.data(), type, 0, sequence, uint32_t(payload.size()));
    out.append(payload);
    return out;
}

QByteArray LinkEncoder::versionRefusal(uint8_t peerVersion, const QByteArray &text)
{
    // the Error layout is the same in every version
    const QByteArray payload = encode(LinkError{-2, text});
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    header(out.data(), LinkType::Error, 0, 0, uint32_t(payload.size()), peerVersion);
    out.append(payload);
    return out;
}

QByteArray LinkEncoder::encode(const LinkChallenge &m)
{
    LinkWriter w;
    w.u8(m.versionMin).u8(m.versionMax).blob(m.nonce).u32(m.deviceKind).blob(m.model);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkLogin &m)
{
    LinkWriter w;
    w.blob(m.user).blob(m.proof).i32(m.lens).blob(m.clientNonce);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkLoginResult &m)
{
    LinkWriter w;
    w.i32(m.status).u32(m.deviceKind).u32(m.channelCount).blob(m.model).blob(m.serial)
        .blob(m.channelStates);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkCommand &m)
{
    LinkWriter w;
    w.u8(static_cast<uint8_t>(m.kind)).i32(m.code).i32(m.subCode).i32(m.channel)
        .optBlob(m.body, m.hasBody);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkAnswer &m)
{
    LinkWriter w;
    w.i32(m.code).i32(m.status).optBlob(m.body, m.hasBody);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkEvent &m)
{
    LinkWriter w;
    w.i32(m.event).optBlob(m.data, m.hasData);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkBye &m)
{
    LinkWriter w;
    w.i32(m.reason).blob(m.message);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkError &m)
{
    LinkWriter w;
    w.i32(m.code).blob(m.message);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkMediaHeader &m)
{
    LinkWriter w;
    w.u32(m.streamId).blob(m.header);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkMediaFrame &m)
{
    LinkWriter w;
    w.u32(m.streamId).u8(m.dataType).u8(m.keyFrame).u16(m.lens).f64(m.timeMs).u32(m.durationMs)
        .blob(m.data);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkMediaEnd &m)
{
    LinkWriter w;
    w.u32(m.streamId).i32(m.status);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkUploadData &m)
{
    LinkWriter w;
    w.u32(m.transferId).u32(m.offset).blob(m.data);
    return w.bytes();
}

void LinkEncoder::uploadDataHead(char *out, uint32_t transferId, uint32_t offset, uint32_t size)
{
    const uint32_t fields[3] = {transferId, offset, size};
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 4; ++i)
            out[4 * f + i] = char((fields[f] >> (8 * i)) & 0xFF);
}

QByteArray LinkEncoder::mediaFrame(uint32_t streamId, uint8_t dataType, bool key, uint16_t lens,
                                   double timeMs, uint32_t durationMs, const char *data, int size)
{
    LinkWriter head;
    head.u32(streamId).u8(dataType).u8(key ? 1 : 0).u16(lens).f64(timeMs).u32(durationMs)
        .u32(uint32_t(size));
    QByteArray out = frame(LinkType::MediaFrame, 0, {});
    const int payload = head.bytes().size() + size;
    out.reserve(kHeaderSize + payload);
    // patch the payload length of the empty frame's header
    for (int i = 0; i < 4; ++i)
        out[12 + i] = char((uint32_t(payload) >> (8 * i)) & 0xFF);
    out.append(head.bytes());
    out.append(data, size);
    return out;
}

QByteArray LinkEncoder::encode(const LinkTalkFrame &m)
{
    LinkWriter w;
    w.u32(m.sequence).u32(m.timeMs).u8(m.codec).blob(m.data);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkSearchQuery &m)
{
    LinkWriter w;
    w.u32(m.passId).u8(m.testMode).u8(m.onvif);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkSearchAnswer &m)
{
    LinkWriter w;
    w.u32(m.passId).blob(m.serial).blob(m.model).i32(m.cmdPort).i32(m.onvifPort).i32(m.dhcp)
        .blob(m.ip).blob(m.mask).blob(m.gateway).blob(m.dns1).blob(m.dns2)
        .i32(m.fullNetcomCap).i32(m.fullNetcom).blob(m.cloudId).blob(m.titleHex)
        .blob(m.fsVersion).u64(m.feature).blob(m.mac);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkNetParam &m)
{
    LinkWriter w;
    w.u32(m.requestId).blob(m.serial).blob(m.oldIp).i32(m.dhcp).blob(m.ip).blob(m.mask)
        .blob(m.gateway).blob(m.dns1).blob(m.dns2).i32(m.fullNetcom);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkOpResult &m)
{
    LinkWriter w;
    w.u32(m.requestId).i32(m.status);
    return w.bytes();
}

QByteArray LinkEncoder::encode(const LinkDeviceOp &m)
{
    LinkWriter w;
    w.u32(m.requestId).blob(m.serial).blob(m.ip);
    return w.bytes();
}

} // namespace devkora::link
