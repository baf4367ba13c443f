#pragma once
// The one decoder of the device link, used by the library and by devsim. feed() takes
// bytes as they arrive from the socket; next() hands out whole frames. A bad magic, an
// unknown version or a length above kMaxPayload puts the decoder in the error state for
// good: the connection is then closed, since the byte stream can no longer be trusted.
// Each payload is copied once, from the input straight into the frame handed out;
// space() and received() let a reader put the bytes there itself.

#include "link_messages.h"

#include <QByteArray>

#include <deque>

namespace devkora::link {

class LinkDecoder {
public:
    enum class Result { NeedMore, Frame, Error };

    void feed(const char *data, int size);
    // Where the next bytes of the stream go and how many fit there (what the header or the
    // payload in progress still needs); null once failed. received(n): n bytes were put there.
    char *space(int *room);
    void received(int n);
    // a frame, NeedMore, or Error once the frames before the fault have been handed out
    Result next(LinkFrame &frame);

    bool failed() const { return !m_error.isEmpty(); }
    const QByteArray &error() const { return m_error; }
    // the header version of a peer refused for speaking another protocol version, else 0
    uint8_t refusedVersion() const { return m_refusedVersion; }
    // bytes received and not yet handed out in a frame
    int buffered() const;

    // Decodes one whole datagram (search); false on any fault.
    static bool decodeDatagram(const QByteArray &datagram, LinkFrame &frame);

    // Payload parsers: false when the payload is truncated or malformed. Trailing bytes
    // are ignored so a newer peer may append fields.
    static bool decode(const QByteArray &p, LinkChallenge &m);
    static bool decode(const QByteArray &p, LinkLogin &m);
    static bool decode(const QByteArray &p, LinkLoginResult &m);
    static bool decode(const QByteArray &p, LinkCommand &m);
    static bool decode(const QByteArray &p, LinkAnswer &m);
    static bool decode(const QByteArray &p, LinkEvent &m);
    static bool decode(const QByteArray &p, LinkBye &m);
    static bool decode(const QByteArray &p, LinkError &m);
    static bool decode(const QByteArray &p, LinkMediaHeader &m);
    static bool decode(const QByteArray &p, LinkMediaFrame &m);
    static bool decode(const QByteArray &p, LinkTalkFrame &m);
    static bool decode(const QByteArray &p, LinkMediaEnd &m);
    static bool decode(const QByteArray &p, LinkUploadData &m);
    // An upload chunk without copying it: its bytes are p's from *dataAt on, *size of them
    // (m.data stays empty).
    static bool decodeUploadView(const QByteArray &p, LinkUploadData &m, int *dataAt, int *size);
    // A media frame without copying its data: *data points into p (the hot path).
    static bool decodeFrameView(const QByteArray &p, LinkMediaFrame &m, const char **data,
                                int *size);
    static bool decode(const QByteArray &p, LinkSearchQuery &m);
    static bool decode(const QByteArray &p, LinkSearchAnswer &m);
    static bool decode(const QByteArray &p, LinkNetParam &m);
    static bool decode(const QByteArray &p, LinkOpResult &m);
    static bool decode(const QByteArray &p, LinkDeviceOp &m);

private:
    char m_head[kHeaderSize];
    int m_headFill = 0;
    LinkFrame m_frame;   // the frame in progress once its header is whole
    int m_payloadFill = 0;
    std::deque<LinkFrame> m_ready;
    qint64 m_readyBytes = 0;
    QByteArray m_error;
    uint8_t m_refusedVersion = 0;
};

} // namespace devkora::link
