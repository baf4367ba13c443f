#pragma once
// The cloud media link's own texts and records, shared by the library and devsim (one
// encoder and decoder; README.md, "Cloud media"): control requests and their answers as
// one-element XML texts carried in app and device messages of the access link, and the
// 16-byte block in front of every media frame of a peer connection's streams.

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QMap>

#include <cstdint>
#include <cstring>

namespace CloudControl {

// <REQUEST_PARAM Op="..." Seq="n" .../> (requests) or <RESPONSE_PARAM .../> (answers);
// every attribute value is escaped by the DOM writer.
struct Message {
    bool answer = false;
    QMap<QString, QString> values;   // "Op", "Seq", "Status", ...

    QString value(const QString &k) const { return values.value(k); }
    int number(const QString &k, int fallback = 0) const
    {
        bool ok = false;
        const int n = values.value(k).toInt(&ok);
        return ok ? n : fallback;
    }
};

inline QByteArray encode(const Message &m)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(m.answer ? "RESPONSE_PARAM" : "REQUEST_PARAM");
    for (auto it = m.values.begin(); it != m.values.end(); ++it)
        e.setAttribute(it.key(), it.value());
    doc.appendChild(e);
    return doc.toByteArray(-1).trimmed();
}

// false for anything but one of the two elements
inline bool decode(const QByteArray &text, Message *m)
{
    QDomDocument doc;
    if (text.size() > 65536 || !doc.setContent(text))
        return false;
    const QDomElement e = doc.documentElement();
    if (e.tagName() != "REQUEST_PARAM" && e.tagName() != "RESPONSE_PARAM")
        return false;
    m->answer = e.tagName() == "RESPONSE_PARAM";
    m->values.clear();
    const QDomNamedNodeMap a = e.attributes();
    for (int i = 0; i < a.count(); ++i)
        m->values.insert(a.item(i).nodeName(), a.item(i).nodeValue());
    return true;
}

// In front of each media unit: what the receiving side's frame header needs.
#pragma pack(push, 1)
struct FramePrefix {
    uint8_t dataType;   // 0 video, 1 audio
    uint8_t keyFrame;
    uint16_t lens;
    uint32_t reserved;
    double timeMs;
};
#pragma pack(pop)
static_assert(sizeof(FramePrefix) == 16, "frame prefix");

inline bool readPrefix(const uint8_t *data, unsigned length, FramePrefix *p)
{
    if (!data || length < sizeof(FramePrefix))
        return false;
    std::memcpy(p, data, sizeof(FramePrefix));
    return p->dataType <= 1;
}

// stream ids of the peer connection: live "live-<channel>-<stream>", playback "pb-<channel>",
// download "dl-<channel>"
inline QByteArray liveStreamId(int channel, int stream)
{
    return "live-" + QByteArray::number(channel) + '-' + QByteArray::number(stream);
}

// the tag of the talk packets (reliable data): u32 sequence, u32 time (ms), the packet
constexpr const char *kTalkStream = "talk";

inline QByteArray playbackStreamId(int channel)
{
    return "pb-" + QByteArray::number(channel);
}

// a download of a channel: "dl-<channel>"
inline QByteArray downloadStreamId(int channel)
{
    return "dl-" + QByteArray::number(channel);
}

} // namespace CloudControl
