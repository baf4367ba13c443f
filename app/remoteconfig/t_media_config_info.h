#pragma once
// The whole-media answer (500) of one device: encoding of both streams, snapshots,
// privacy mask, on-screen overlay and audio. Owned by the configuration dialog, filled
// by RemoteCfgStore::dealMediaPrivateHideConfigXml, read by the media pages. Texts are
// the device's values as UTF-8 of the answer read as Latin-1; every integer starts at 0
// so a page that reads before the first answer sees no garbage.

#include <string>

struct TStreamEncodeInfo {
    std::string Stream;
    std::string Resolution;
    std::string EncodeFormat;
    std::string BitRateControl;
    std::string Initquant;
    std::string BitRate;
    std::string FrameRate;
};

struct TMediaConfigInfo {
    TStreamEncodeInfo MainStream;   // EncodeConfig Stream="1"
    TStreamEncodeInfo SubStream;    // EncodeConfig Stream="2"
    // AdvanceEncodeConfig
    std::string H265plus;
    std::string H265subplus;
    // JpegConfig
    int JpegEnable = 0;
    int JpegStream = 0;
    int JpegQuality = 0;
    int JpegFramerate = 0;
    // Mask / MainStream
    int Area1PosX = 0, Area1PosY = 0, Area1Width = 0, Area1Height = 0;
    int Area2PosX = 0, Area2PosY = 0, Area2Width = 0, Area2Height = 0;
    int Area3PosX = 0, Area3PosY = 0, Area3Width = 0, Area3Height = 0;
    int Area4PosX = 0, Area4PosY = 0, Area4Width = 0, Area4Height = 0;
    // Overlay
    int OverlayEnable = 0;
    int OverlayTransparency = 0;
    // Overlay / TimeOverlay
    int TimePosX = 0;
    int TimePosY = 0;
    std::string TimeFormat;
    int WeekDisplayEn = 0;
    // Overlay / TitleOverlay; the title is hex of its GB2312 bytes, kept as received
    int TitlePosX = 0;
    int TitlePosY = 0;
    std::string Title;
    // Audio
    std::string CaptureVolume;
    std::string AudioEnable;
    std::string AudioSampleRate;
    std::string AudioEncodeType;
    std::string AudioBitRate;
    std::string PlayVolume;
};
