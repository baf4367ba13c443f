#pragma once
// The one encoder of the device link, used by the library and by devsim.

#include "link_messages.h"

namespace devkora::link {

class LinkEncoder {
public:
    // header + payload; the payload must not exceed kMaxPayload
    static QByteArray frame(LinkType type, uint32_t sequence, const QByteArray &payload);
    // the 16-byte header alone (a sealed frame's length counts the seal overhead)
    static void header(char *out, LinkType type, uint16_t flags, uint32_t sequence, uint32_t length,
                       uint8_t version = kVersion);
    // An Error frame in the header version of a peer that speaks an older protocol, so
    // that it can still read why it was refused.
    static QByteArray versionRefusal(uint8_t peerVersion, const QByteArray &text);

    static QByteArray encode(const LinkChallenge &m);
    static QByteArray encode(const LinkLogin &m);
    static QByteArray encode(const LinkLoginResult &m);
    static QByteArray encode(const LinkCommand &m);
    static QByteArray encode(const LinkAnswer &m);
    static QByteArray encode(const LinkEvent &m);
    static QByteArray encode(const LinkBye &m);
    static QByteArray encode(const LinkError &m);
    static QByteArray encode(const LinkMediaHeader &m);
    static QByteArray encode(const LinkMediaFrame &m);
    static QByteArray encode(const LinkTalkFrame &m);
    static QByteArray encode(const LinkMediaEnd &m);
    static QByteArray encode(const LinkUploadData &m);
    // the UploadData fields in front of the chunk's bytes (transfer id, offset, the blob's
    // length), for a sender that seals the chunk from its own buffer
    static constexpr int kUploadHeadSize = 12;
    static void uploadDataHead(char *out, uint32_t transferId, uint32_t offset, uint32_t size);
    // a whole MediaFrame frame in one buffer, data copied once
    static QByteArray mediaFrame(uint32_t streamId, uint8_t dataType, bool key, uint16_t lens,
                                 double timeMs, uint32_t durationMs, const char *data, int size);
    static QByteArray encode(const LinkSearchQuery &m);
    static QByteArray encode(const LinkSearchAnswer &m);
    static QByteArray encode(const LinkNetParam &m);
    static QByteArray encode(const LinkOpResult &m);
    static QByteArray encode(const LinkDeviceOp &m);
};

} // namespace devkora::link
