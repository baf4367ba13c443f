#include "osd_overlay_info.h"

#include <QDomDocument>

#include <cstring>

namespace {

// Channel ids come in decimal, and channel 255 as "0xff".
int intAttr(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok, 0);
    return ok ? v : 0;
}

void copyField(char *dst, size_t width, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const size_t n = std::min(size_t(bytes.size()), width - 1);
    std::memcpy(dst, bytes.constData(), n);
    dst[n] = '\0';
}

int channelOf(const QDomElement &overlay)
{
    const QString attr = overlay.hasAttribute(QStringLiteral("ChannelId")) ? QStringLiteral("ChannelId")
                                                                           : QStringLiteral("ChanID");
    bool ok = false;
    const int v = overlay.attribute(attr).trimmed().toInt(&ok, 0);
    return ok ? v : 0;
}

void fill(const QDomElement &overlay, int channel, OsdOverlayInfo *info)
{
    info->iChannel = channel;
    info->iEnable = intAttr(overlay, QStringLiteral("Enable"));
    info->iTransparency = intAttr(overlay, QStringLiteral("Transparency"));
    for (QDomElement c = overlay.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == QLatin1String("TimeOverlay")) {
            info->iTimePosX = intAttr(c, QStringLiteral("PosX"));
            info->iTimePosY = intAttr(c, QStringLiteral("PosY"));
            info->iWeekDisplay = intAttr(c, QStringLiteral("WeekDisplayEn"));
            copyField(info->szTimeFormat, sizeof info->szTimeFormat, c.attribute(QStringLiteral("Format")));
        } else if (c.tagName() == QLatin1String("TitleOverlay")) {
            info->iTitlePosX = intAttr(c, QStringLiteral("PosX"));
            info->iTitlePosY = intAttr(c, QStringLiteral("PosY"));
            const QString title = c.hasAttribute(QStringLiteral("OsdTitle")) ? c.attribute(QStringLiteral("OsdTitle"))
                                                                            : c.attribute(QStringLiteral("Title"));
            const QString def = c.hasAttribute(QStringLiteral("DefaultOsdTitle"))
                                    ? c.attribute(QStringLiteral("DefaultOsdTitle"))
                                    : c.attribute(QStringLiteral("DefaultTitle"));
            copyField(info->szTitle, sizeof info->szTitle, title);
            copyField(info->szDefaultTitle, sizeof info->szDefaultTitle, def);
        }
    }
}

} // namespace

int dealOverlayConfigXml(const char *xml, OsdOverlayInfo *info)
{
    if (!xml)
        return -1;
    QDomDocument doc;
    // answers may hold several elements side by side: one wrapper makes them a document
    if (!doc.setContent(QByteArray("<MESSAGE_BODY>") + xml + "</MESSAGE_BODY>"))
        return -1;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QDomElement overlay = e;
        if (e.tagName() == QLatin1String("Video"))
            overlay = e.firstChildElement();
        if (overlay.tagName() != QLatin1String("Overlay"))
            continue;
        const int channel = channelOf(overlay);
        if (info)
            fill(overlay, channel, info);
        return channel;
    }
    return -1;
}
