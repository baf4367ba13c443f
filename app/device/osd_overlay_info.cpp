#include "osd_overlay_info.h"

#include <QDomDocument>

#include <algorithm>
#include <cstring>

void OsdOverlayInfo::clear()
{
    const int32_t channel = iChannel;
    *this = OsdOverlayInfo();
    iChannel = channel;
}

namespace {

int overlayInt(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok, 0);
    return ok ? v : 0;
}

// At most width - 1 bytes, never ending inside a UTF-8 sequence.
void overlayText(char *dst, size_t width, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    size_t n = std::min(size_t(bytes.size()), width - 1);
    if (n < size_t(bytes.size()))
        while (n > 0 && (uchar(bytes.at(int(n))) & 0xC0) == 0x80)
            --n;
    std::memcpy(dst, bytes.constData(), n);
    dst[n] = '\0';
}

// -1 when the element names no channel
int overlayChannel(const QDomElement &overlay)
{
    QString attr;
    if (overlay.hasAttribute(QStringLiteral("ChannelId")))
        attr = QStringLiteral("ChannelId");
    else if (overlay.hasAttribute(QStringLiteral("ChanID")))
        attr = QStringLiteral("ChanID");
    else
        return -1;
    return overlayInt(overlay, attr);
}

void overlayFill(const QDomElement &overlay, int channel, OsdOverlayInfo *info)
{
    info->iChannel = channel;
    info->iEnable = overlayInt(overlay, QStringLiteral("Enable"));
    info->iTransparency = overlayInt(overlay, QStringLiteral("Transparency"));
    for (QDomElement c = overlay.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("TimeOverlay")) {
            info->iTimePosX = overlayInt(c, QStringLiteral("PosX"));
            info->iTimePosY = overlayInt(c, QStringLiteral("PosY"));
            info->iWeekDisplay = overlayInt(c, QStringLiteral("WeekDisplayEn"));
            overlayText(info->szTimeFormat, sizeof info->szTimeFormat, c.attribute(QStringLiteral("Format")));
        } else if (c.tagName() == QLatin1String("TitleOverlay")) {
            info->iTitlePosX = overlayInt(c, QStringLiteral("PosX"));
            info->iTitlePosY = overlayInt(c, QStringLiteral("PosY"));
            const QString title = c.hasAttribute(QStringLiteral("OsdTitle")) ? c.attribute(QStringLiteral("OsdTitle"))
                                                                            : c.attribute(QStringLiteral("Title"));
            const QString def = c.hasAttribute(QStringLiteral("DefaultOsdTitle"))
                                    ? c.attribute(QStringLiteral("DefaultOsdTitle"))
                                    : c.attribute(QStringLiteral("DefaultTitle"));
            overlayText(info->szTitle, sizeof info->szTitle, title);
            overlayText(info->szDefaultTitle, sizeof info->szDefaultTitle, def);
        }
    }
}

// Calls visit for each Overlay element in answer order; visit returns false to stop.
bool overlayWalk(const char *xml, const std::function<bool(const QDomElement &)> &visit)
{
    if (!xml)
        return false;
    QDomDocument doc;
    // answers hold several elements side by side: one wrapper makes them a document
    if (!doc.setContent(QByteArray("<MESSAGE_BODY>") + xml + "</MESSAGE_BODY>"))
        return false;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // a Video element stands for its children: the walk goes on among them
        if (e.tagName() == QLatin1String("Video")) {
            e = e.firstChildElement();
            if (e.isNull())
                break;
        }
        if (e.tagName() == QLatin1String("Overlay") && !visit(e))
            return true;
    }
    return true;
}

} // namespace

int dealOverlayConfigXml(const char *xml, OsdOverlayInfo *info)
{
    int result = -1;
    overlayWalk(xml, [&](const QDomElement &overlay) {
        result = overlayChannel(overlay);
        if (info && result >= 0)
            overlayFill(overlay, result, info);
        return false;
    });
    return result;
}

int dealOverlayConfigXmlEach(const char *xml, const std::function<OsdOverlayInfo *(int channel)> &recordOf)
{
    int written = 0;
    overlayWalk(xml, [&](const QDomElement &overlay) {
        const int channel = overlayChannel(overlay);
        if (channel >= 0) {
            if (OsdOverlayInfo *info = recordOf(channel)) {
                overlayFill(overlay, channel, info);
                ++written;
            }
        }
        return true;
    });
    return written;
}
