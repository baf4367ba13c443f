// The stream access answer (600): ports, authentication and the RTP packet size.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <string>

using RemoteCfgXml::text;

namespace {

// the packet sizes the stream page can write back
constexpr int kMinRtpPacketSize = 576;
constexpr int kMaxRtpPacketSize = 65536;

} // namespace

int RemoteCfgStore::dealMediaStreamConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "MediaStreamConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(QStringLiteral("StreamAccess")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("StreamAccess"))) {
        TStreamAccessSection &s = StreamAccess;
        s.Auth = text(e, "Auth");
        s.VideoPort = text(e, "VideoPort");
        s.RTPOverRTSP = text(e, "RTPOverRTSP");
        s.PTZPort = text(e, "PTZPort");
        s.WEBPort = text(e, "WEBPort");
        s.RTPPacketSize = text(e, "RTPPacketSize");
        // read C-style (a number with letters after it keeps its text); saturating, so a
        // huge number is too large rather than wrapping round to a small one
        const int size = RemoteCfgXml::atoiSaturating(s.RTPPacketSize);
        if (size > kMaxRtpPacketSize)
            s.RTPPacketSize = std::to_string(kMaxRtpPacketSize);
        else if (size < kMinRtpPacketSize)
            s.RTPPacketSize = std::to_string(kMinRtpPacketSize);
    }
    return 0;
}
