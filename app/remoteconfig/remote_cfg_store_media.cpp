// The whole-media answer (500) into the dialog's TMediaConfigInfo.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;
using RemoteCfgXml::toInt;

namespace {

void readEncode(const QDomElement &e, TStreamEncodeInfo *s)
{
    s->Stream = text(e, "Stream");
    s->Resolution = text(e, "Resolution");
    s->EncodeFormat = text(e, "EncodeFormat");
    s->BitRateControl = text(e, "BitRateControl");
    s->Initquant = text(e, "Initquant");
    s->BitRate = text(e, "BitRate");
    s->FrameRate = text(e, "FrameRate");
}

void readVideo(const QDomElement &video, TMediaConfigInfo *m)
{
    for (QDomElement e = video.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Encode")) {
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("EncodeConfig")) {
                    const QString stream = c.attribute("Stream");
                    if (stream == QLatin1String("1"))
                        readEncode(c, &m->MainStream);
                    else if (stream == QLatin1String("2"))
                        readEncode(c, &m->SubStream);
                } else if (c.tagName() == QLatin1String("AdvanceEncodeConfig")) {
                    m->H265plus = text(c, "H265plus");
                    m->H265subplus = text(c, "H265subplus");
                }
            }
        } else if (tag == QLatin1String("JpegConfig")) {
            m->JpegEnable = toInt(e, "Enable");
            m->JpegStream = toInt(e, "Stream");
            m->JpegQuality = toInt(e, "Quality");
            m->JpegFramerate = toInt(e, "Framerate");
        } else if (tag == QLatin1String("Mask")) {
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() != QLatin1String("MainStream"))
                    continue;
                int *area[16] = {&m->Area1PosX, &m->Area1PosY, &m->Area1Width, &m->Area1Height,
                                 &m->Area2PosX, &m->Area2PosY, &m->Area2Width, &m->Area2Height,
                                 &m->Area3PosX, &m->Area3PosY, &m->Area3Width, &m->Area3Height,
                                 &m->Area4PosX, &m->Area4PosY, &m->Area4Width, &m->Area4Height};
                static const char *const kParts[4] = {"PosX", "PosY", "Width", "Height"};
                for (int i = 0; i < 16; ++i) {
                    const QByteArray name = "Area" + QByteArray::number(i / 4 + 1) + kParts[i % 4];
                    *area[i] = toInt(c, name.constData());
                }
            }
        } else if (tag == QLatin1String("Overlay")) {
            m->OverlayEnable = toInt(e, "Enable");
            m->OverlayTransparency = toInt(e, "Transparency");
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("TimeOverlay")) {
                    m->TimePosX = toInt(c, "PosX");
                    m->TimePosY = toInt(c, "PosY");
                    m->TimeFormat = text(c, "Format");
                    m->WeekDisplayEn = toInt(c, "WeekDisplayEn");
                } else if (c.tagName() == QLatin1String("TitleOverlay")) {
                    m->TitlePosX = toInt(c, "PosX");
                    m->TitlePosY = toInt(c, "PosY");
                    m->Title = text(c, "Title");
                }
            }
        }
    }
}

void readAudio(const QDomElement &audio, TMediaConfigInfo *m)
{
    for (QDomElement e = audio.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("Capture")) {
            m->CaptureVolume = text(e, "Volume");
        } else if (tag == QLatin1String("Encode")) {
            m->AudioEnable = text(e, "Enable");
            m->AudioSampleRate = text(e, "SampleRate");
            m->AudioEncodeType = text(e, "EncodeType");
            m->AudioBitRate = text(e, "BitRate");
        } else if (tag == QLatin1String("Play")) {
            m->PlayVolume = text(e, "Volume");
        }
    }
}

} // namespace

int RemoteCfgStore::dealMediaPrivateHideConfigXml(const char *answer, TMediaConfigInfo *info)
{
    QDomDocument doc;
    if (!info || !RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "MediaConfig"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("Video"))
            readVideo(e, info);
        else if (e.tagName() == QLatin1String("Audio"))
            readAudio(e, info);
    }
    return 0;
}
