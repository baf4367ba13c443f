// The video answers: the device type (1030), the encoding capabilities (1031) and the
// video configuration (501) with its image, encode and advanced media sections.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;
using RemoteCfgXml::toInt;

namespace {

bool hasAttr(const QDomElement &e, const char *name) { return e.hasAttribute(QString::fromLatin1(name)); }

void readStream(const QDomElement &e, TStreamEncodeValues &s)
{
    s.Stream = text(e, "Stream");
    s.Resolution = text(e, "Resolution");
    s.EncodeFormat = text(e, "EncodeFormat");
    s.BitRateControl = text(e, "BitRateControl");
    s.Initquant = text(e, "Initquant");
    s.BitRate = text(e, "BitRate");
    s.FrameRate = text(e, "FrameRate");
}

void readAdvance(const QDomElement &e, TAdvanceEncodeValues &a)
{
    a.EncodeProfile = text(e, "EncodeProfile");
    a.WDRMode = text(e, "WDRMode");
    a.WDRStartTime = text(e, "WDRStartTime");
    a.WDREndTime = text(e, "WDREndTime");
    a.DisablePrivateData = text(e, "DisablePrivateData");
    a.DefaultDPrivateData = text(e, "DefaultDPrivateData");
    a.H265plus = text(e, "H265plus");
    a.DefaultH265plus = text(e, "DefaultH265plus");
    a.H265subplus = text(e, "H265subplus");
    a.DefaultH265subplus = text(e, "DefaultH265subplus");
    a.IvpLowBitrate = text(e, "IvpLowBitrate");
    a.IvpAdvanceIsp = text(e, "IvpAdvanceIsp");
    a.DefaultIvpAdvanceIsp = text(e, "DefaultIvpAdvanceIsp");
}

void readImage(const QDomElement &e, TCaptureSection &c)
{
#define RC_INT(n) c.n = toInt(e, #n)
#define RC_TEXT(n) c.n = text(e, #n)
    RC_INT(Brightness); RC_INT(Contrast); RC_INT(Saturation); RC_INT(Sharpness); RC_INT(DayNight);
    RC_INT(WhiteBalance); RC_INT(BackLight); RC_INT(Switch2A); RC_INT(BinningSkip); RC_INT(TVSystem);
    RC_INT(HFlip); RC_INT(VFlip); RC_INT(Rotation); RC_INT(PreventOverexposure); RC_INT(TNF); RC_INT(SNF);
    RC_INT(VSTAB); RC_INT(LDC); RC_INT(FD); RC_INT(IrcutMode); RC_INT(IrcutSensitivity);
    RC_TEXT(IrcutNightStartTime); RC_TEXT(IrcutNightEndTime); RC_INT(IrcutKeepColor);
    RC_INT(SoftResDelayValue); RC_INT(IrcutLuma); RC_TEXT(IrcutLumaList); RC_INT(IrcutDelayValue);
    RC_INT(SoftPhotoresistanceSensitivity); RC_INT(soft_pr_luma_day_to_night);
#undef RC_INT
#undef RC_TEXT
}

void readAdvancedMedia(const QDomElement &parent, TCaptureSection &c)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString n = e.tagName();
#define RC_SET(sec, v) c.sec.v = toInt(e, #v)
        if (n == QLatin1String("AEConfig")) {
            RC_SET(AEConfig, AEStep); RC_SET(AEConfig, AETolerance);
        } else if (n == QLatin1String("ExposureConfig")) {
            RC_SET(ExposureConfig, ExposureMode); RC_SET(ExposureConfig, SemiautoMode);
            RC_SET(ExposureConfig, ExposureTime); RC_SET(ExposureConfig, DaySystemGain);
            RC_SET(ExposureConfig, NightSystemGain);
        } else if (n == QLatin1String("AWBConfig")) {
            RC_SET(AWBConfig, AWBMode); RC_SET(AWBConfig, AWBRGain); RC_SET(AWBConfig, AWBBGain);
        } else if (n == QLatin1String("DRCConfig")) {
            RC_SET(DRCConfig, Mode); RC_SET(DRCConfig, StrenthTarget);
            c.DRCConfig.DRCStartTime = text(e, "DRCStartTime");
            c.DRCConfig.DRCEndTime = text(e, "DRCEndTime");
        } else if (n == QLatin1String("DenoiseConfig")) {
            RC_SET(DenoiseConfig, DenoiseMode); RC_SET(DenoiseConfig, DenoiseDayStrenth);
            RC_SET(DenoiseConfig, DenoiseNightStrenth);
        } else if (n == QLatin1String("ColorStyle")) {
            RC_SET(ColorStyle, ColorStyleMode);
        } else if (n == QLatin1String("LDCConfig")) {
            RC_SET(LDCConfig, enable); RC_SET(LDCConfig, centorX); RC_SET(LDCConfig, centorY);
            RC_SET(LDCConfig, ratio);
        } else if (n == QLatin1String("StarlightConfig")) {
            RC_SET(StarlightConfig, enable);
        } else if (n == QLatin1String("DefogConfig")) {
            RC_SET(DefogConfig, DefogMode); RC_SET(DefogConfig, DefogValue);
        } else if (n == QLatin1String("DoubleLight")) {
            RC_SET(DoubleLight, WeightCoefficient);
        }
#undef RC_SET
    }
}

} // namespace

int RemoteCfgStore::dealIpcTypeXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (!hasAttr(root, "IPC_Type"))
        return -2;
    IpcType.IPC_Type = toInt(root, "IPC_Type");
    IpcType.DevMType = toInt(root, "DevMType");
    IpcType.DefaultIP = text(root, "DefaultIP");
    return 0;
}

int RemoteCfgStore::dealVideoCapabilityXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    TVideoCapabilitySection &c = VideoCapability;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("VideoCap")) {
            c.VideoCapList = text(e, "CapList");
            // once a device sent the second form, an answer without it keeps it
            if (hasAttr(e, "CapListV2")) {
                c.CapListV2Present = true;
                c.CapListV2 = text(e, "CapListV2");
            }
        } else if (e.tagName() == QLatin1String("AudioCap")) {
            c.AudioCapList = text(e, "CapList");
        }
    }
    return 0;
}

int RemoteCfgStore::dealVideoConfigXml(const char *answer, int)
{
    // these two groups describe only the answer at hand, whatever it holds
    Capture.VideoFormat = TVideoFormatValues{};
    Capture.LDCConfig = decltype(Capture.LDCConfig){};
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) || !RemoteCfgXml::hasRoot(doc, "Video"))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString n = e.tagName();
        if (n == QLatin1String("Capture")) {
            if (hasAttr(e, "BackLight") && hasAttr(e, "DayNight")) {
                readImage(e, Capture);
            } else if (hasAttr(e, "VideoFormat") && hasAttr(e, "SaturationCb")) {
                TVideoFormatValues &f = Capture.VideoFormat;
                f.VideoFormat = text(e, "VideoFormat");
                f.Brightness = toInt(e, "Brightness");
                f.SaturationCb = toInt(e, "SaturationCb");
                f.SaturationCr = toInt(e, "SaturationCr");
                f.Contrast = toInt(e, "Contrast");
                f.XOffset = toInt(e, "XOffset");
                f.YOffset = toInt(e, "YOffset");
            }
        } else if (n == QLatin1String("Encode")) {
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("EncodeConfig")) {
                    const QString stream = RemoteCfgXml::qtext(c, "Stream");
                    if (stream == QLatin1String("1"))
                        readStream(c, EncodeConfig.MainStream);
                    else if (stream == QLatin1String("2"))
                        readStream(c, EncodeConfig.SubStream);
                } else if (c.tagName() == QLatin1String("AdvanceEncodeConfig")) {
                    readAdvance(c, EncodeConfig.AdvanceEncodeConfig);
                }
            }
        } else if (n == QLatin1String("AdvacedMediaConfig")) {
            readAdvancedMedia(e, Capture);
        }
    }
    return 0;
}
