#pragma once
// Shared body of the link decoder fuzzers: feeds arbitrary bytes to the stream decoder
// in uneven pieces and every payload parser, as both peers do with what they receive.

#include "link_decoder.h"

#include <cstddef>
#include <cstdint>

inline void fuzzLinkDecoder(const uint8_t *data, size_t size)
{
    using namespace devkora::link;
    LinkDecoder decoder;
    size_t pos = 0;
    size_t piece = 1;
    while (pos < size) {
        const size_t n = std::min(piece, size - pos);
        decoder.feed(reinterpret_cast<const char *>(data + pos), static_cast<int>(n));
        pos += n;
        piece = piece * 3 % 61 + 1;
        LinkFrame frame;
        LinkDecoder::Result r;
        while ((r = decoder.next(frame)) == LinkDecoder::Result::Frame) {
            const QByteArray &p = frame.payload;
            LinkChallenge a; LinkDecoder::decode(p, a);
            LinkLogin b; LinkDecoder::decode(p, b);
            LinkLoginResult c; LinkDecoder::decode(p, c);
            LinkCommand d; LinkDecoder::decode(p, d);
            LinkAnswer e; LinkDecoder::decode(p, e);
            LinkEvent f; LinkDecoder::decode(p, f);
            LinkBye g; LinkDecoder::decode(p, g);
            LinkError h; LinkDecoder::decode(p, h);
            LinkMediaHeader i; LinkDecoder::decode(p, i);
            LinkMediaFrame j; LinkDecoder::decode(p, j);
            LinkTalkFrame k; LinkDecoder::decode(p, k);
            LinkSearchQuery l; LinkDecoder::decode(p, l);
            LinkSearchAnswer m; LinkDecoder::decode(p, m);
            LinkNetParam n2; LinkDecoder::decode(p, n2);
            LinkOpResult o; LinkDecoder::decode(p, o);
            LinkDeviceOp q; LinkDecoder::decode(p, q);
            LinkMediaEnd r1; LinkDecoder::decode(p, r1);
            LinkUploadData r2; LinkDecoder::decode(p, r2);
            LinkMediaFrame r3;
            const char *view = nullptr;
            int viewSize = 0;
            if (LinkDecoder::decodeFrameView(p, r3, &view, &viewSize) && viewSize > 0)
                (void)view[viewSize - 1];   // the view lies inside the payload
            LinkUploadData r4;
            int at = 0;
            if (LinkDecoder::decodeUploadView(p, r4, &at, &viewSize) && viewSize > 0)
                (void)p[at + viewSize - 1];   // likewise
        }
        if (r == LinkDecoder::Result::Error)
            break;
    }
    LinkFrame frame;
    LinkDecoder::decodeDatagram(QByteArray(reinterpret_cast<const char *>(data),
                                           static_cast<int>(size)), frame);
}
