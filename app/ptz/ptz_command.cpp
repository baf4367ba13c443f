#include "ptz_command.h"

#include "dev_cmd_helper.h"
#include "devkora.h"
#include "dkv_dev_info.h"

#include <QDebug>

#include <cstdarg>
#include <cstdio>
#include <cstring>

PtzCommand PtzCommand::format(Transport transport, const char *fmt, ...)
{
    char buffer[kBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0 || n >= kBufferSize) {
        qWarning("PTZ command refused: %d bytes do not fit %d", n, kBufferSize - 1);
        return PtzCommand(transport, QByteArray());
    }
    return PtzCommand(transport, QByteArray(buffer, n));
}

QByteArray PtzCommand::escapeXml(const QString &value)
{
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

PtzCommand PtzCommand::getPresetList() { return format(ControlEx, "<xml>\n<cmd>GetPresetList</cmd>\n</xml>"); }
PtzCommand PtzCommand::getOrbitList() { return format(ControlEx, "<xml>\n<cmd>GetOrbitList</cmd>\n</xml>"); }
PtzCommand PtzCommand::getLocusList() { return format(ControlEx, "<xml>\n<cmd>GetLocusList</cmd>\n</xml>"); }
PtzCommand PtzCommand::getLocateCfg() { return format(ControlEx, "<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>"); }

PtzCommand PtzCommand::move(Direction direction, int speed)
{
    static const char *const names[] = {"up", "down", "left", "right", "left_up", "right_up", "left_down",
                                        "right_down"};
    if (direction < Up || direction > RightDown)
        return PtzCommand(ControlEx, QByteArray());
    return format(ControlEx,
                  "<xml>\r\n\t<cmd>%s</cmd>\r\n\t<panspeed>%d</panspeed>\r\n\t<tiltspeed>%d</tiltspeed>\r\n</xml>\r\n",
                  names[direction], speed, speed);
}

PtzCommand PtzCommand::stop() { return format(ControlEx, "<xml><cmd>stop</cmd></xml>"); }

PtzCommand PtzCommand::zoom(bool tele, bool fromZoomOut)
{
    const char *name = tele ? "zoomtele" : "zoomwide";
    if (fromZoomOut)
        return format(ControlEx, "<xml>\t\t\t\t\t\t\t   \t<cmd>%s</cmd>\t\t\t\t\t\t\t\t</xml>", name);
    return format(ControlEx, "<xml>\t\t\t\t\t\t\t<cmd>%s</cmd>\t\t\t\t\t\t\t</xml>", name);
}

PtzCommand PtzCommand::lens(Lens command)
{
    static const char *const names[] = {"FocusFarAutoOff", "FocusNearAutoOff", "IrisOpenAutoOff",
                                        "IrisCloseAutoOff"};
    if (command < FocusFar || command > IrisClose)
        return PtzCommand(ControlEx, QByteArray());
    // 28 spaces on each side
    return format(ControlEx, "<xml>%28s<cmd>%s</cmd>%28s</xml>", "", names[command], "");
}

PtzCommand PtzCommand::reset() { return format(ControlEx, "<xml><cmd>ptz_reset</cmd></xml>"); }

PtzCommand PtzCommand::setPreset(const QString &name, bool overwrite)
{
    const QByteArray v = escapeXml(name);
    if (overwrite)
        return format(XmlCmd,
                      "<xml><cmd>setpreset</cmd>\n\t\t\t\t\t\t\t\t\t\t\t<preset>%s</preset>\n\t\t\t\t\t\t\t\t\t\t\t<flag>1</flag></xml>",
                      v.constData());
    return format(XmlCmd, "<xml><cmd>setpreset</cmd>\n\t\t\t<preset>%s</preset>\n\t\t\t<flag>1</flag></xml>",
                  v.constData());
}

PtzCommand PtzCommand::clearPreset(const QString &name)
{
    return format(XmlCmd, "<xml><cmd>clearpreset</cmd>\n\t\t\t<preset>%s</preset>\n\t\t\t<flag>1</flag></xml>",
                  escapeXml(name).constData());
}

PtzCommand PtzCommand::clearPreset(int number)
{
    return format(XmlCmd, "<xml><cmd>clearpreset</cmd>\n\t\t\t<preset>%d</preset>\n\t\t\t<flag>1</flag></xml>", number);
}

PtzCommand PtzCommand::callPreset(const QString &name)
{
    return format(XmlCmd, "<xml><cmd>callpreset</cmd>\n\t\t\t<preset>%s</preset>\n\t\t\t<flag>1</flag></xml>",
                  escapeXml(name).constData());
}

PtzCommand PtzCommand::callPreset(int number)
{
    return format(XmlCmd, "<xml><cmd>callpreset</cmd>\n\t\t\t<preset>%d</preset>\n\t\t\t<flag>1</flag></xml>", number);
}

PtzCommand PtzCommand::consoleCallPreset(const QString &name)
{
    return format(LanXml,
                  "<xml><cmd>callpreset</cmd>\n\t\t\t\t\t\t\t   \t<preset>%s</preset>\n\t\t\t\t\t\t\t\t<flag>1</flag></xml>",
                  escapeXml(name).constData());
}

PtzCommand PtzCommand::addOrbit(int orbitId, int orbitType, int presetId, int time)
{
    return format(XmlCmd,
                  "<xml><cmd>AddOrbit</cmd>\n\t\t\t<orbit_id>%d</orbit_id>\n\t\t\t<orbit_type>%d</orbit_type>\n\t\t\t"
                  "<preset_id>%d</preset_id>\n\t\t\t<time>%d</time>\n\t\t\t</xml>",
                  orbitId, orbitType, presetId, time);
}

PtzCommand PtzCommand::clearOrbit(int orbitId, int orbitType, int presetIndex)
{
    return format(XmlCmd,
                  "<xml><cmd>ClearOrbit</cmd>\n\t\t\t<orbit_id>%d</orbit_id>\n\t\t\t<orbit_type>%d</orbit_type>\n\t\t\t"
                  "<preset_index>%d</preset_index>\n\t\t\t</xml>",
                  orbitId, orbitType, presetIndex);
}

PtzCommand PtzCommand::autoOrbit(int orbitId, int orbitType)
{
    // the route kind is part of the text: 1 normal, 2 tracking
    if (orbitType == 2)
        return format(XmlCmd, "<xml><cmd>AutoOrbit</cmd>\n\t\t\t<orbit_id>%d</orbit_id>\n\t\t\t<orbit_type>2</orbit_type></xml>",
                      orbitId);
    return format(XmlCmd, "<xml><cmd>AutoOrbit</cmd>\n\t\t\t<orbit_id>%d</orbit_id>\n\t\t\t<orbit_type>1</orbit_type></xml>",
                  orbitId);
}

PtzCommand PtzCommand::stopOrbit() { return format(XmlCmd, "<xml><cmd>StopOrbit</cmd></xml>"); }

PtzCommand PtzCommand::startLocus(int locusId)
{
    return format(XmlCmd, "<xml><cmd>StartLocus</cmd>\n\t\t\t<locus_id>%d</locus_id></xml>", locusId);
}

PtzCommand PtzCommand::stopLocus() { return format(XmlCmd, "<xml><cmd>StopLocus</cmd></xml>"); }

PtzCommand PtzCommand::setLocus(int locusId, int locusType)
{
    return format(XmlCmd,
                  "<xml><cmd>SetLocus</cmd>\n\t\t\t<locus_id>%d</locus_id>\n\t\t\t<locus_type>%d</locus_type>\n\t\t\t</xml>",
                  locusId, locusType);
}

PtzCommand PtzCommand::recordLocus(int locusId)
{
    return format(XmlCmd, "<xml><cmd>RecordLocus</cmd>\n\t\t\t<locus_id>%d</locus_id>\n\t\t\t</xml>", locusId);
}

PtzCommand PtzCommand::stopRecordLocus(int locusId)
{
    return format(XmlCmd, "<xml><cmd>StopRecordLocus</cmd>\n\t\t\t<locus_id>%d</locus_id>\n\t\t\t</xml>", locusId);
}

PtzCommand PtzCommand::setLocateCfg(int status, int timeNow)
{
    return format(XmlCmd,
                  "\t\t\t<xml>\t\t\t\t<SetLocateCfg\t\t\t\t\tstatus=\"%d\"\t\t\t\t\ttime_now=\"%d\"\t\t\t\t/>\t\t\t</xml>",
                  status, timeNow);
}

PtzCommand PtzCommand::manualLocate(int status, int leftTopX, int leftTopY, int rightDownX, int rightDownY, int width,
                                    int height)
{
    return format(XmlCmd,
                  "\t\t<xml>\t\t<ManualLocate\n\t\tstatus=\"%d\"\t\tleft_top_x=\"%d\"\t\tleft_top_y=\"%d\"\t\t"
                  "right_down_x=\"%d\"\t\tright_down_y=\"%d\"\t\twidth=\"%d\"\t\theight=\"%d\"\t\t/>\t\t</xml>",
                  status, leftTopX, leftTopY, rightDownX, rightDownY, width, height);
}

PtzCommand PtzCommand::getWatchGuard() { return format(XmlCmd, "<xml>\n<cmd>GetWatchGuard</cmd>\n</xml>"); }

PtzCommand PtzCommand::setWatchGuard(const QString &preset)
{
    return format(XmlCmd, "<xml>\n<cmd>SetWatchGuard</cmd>\n<guard>%s</guard>\n</xml>", escapeXml(preset).constData());
}

PtzCommand PtzCommand::callWatchGuard() { return format(XmlCmd, "<xml>\n<cmd>CallWatchGuard</cmd>\n</xml>"); }
PtzCommand PtzCommand::deleteWatchGuard() { return format(XmlCmd, "<xml>\n<cmd>DeleteWatchGuard</cmd>\n</xml>"); }

int PtzCommand::send(const DKV_DEV_INFO *device) const
{
    if (!device || !isValid())
        return -1;
    DevCmdHelper helper;
    switch (m_transport) {
    case ControlEx:
        return helper.ptzControlEx(device, m_text.constData());
    case XmlCmd:
        return helper.sendPtzXmlCmd(device, m_text.constData());
    case LanXml:
        return DVK_Loc_PtzControlXml(device->lLoginHandle, m_text.constData());
    }
    return -1;
}
