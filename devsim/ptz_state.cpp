#include "ptz_state.h"

#include <QRegularExpression>

namespace {

QByteArray element(const QByteArray &text, const char *tag)
{
    const QRegularExpression re(QString("<%1>\\s*([^<]*?)\\s*</%1>").arg(tag));
    const auto m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

int PtzState::apply(const QByteArray &text, QByteArray *answer)
{
    const QByteArray cmd = element(text, "cmd");
    if (cmd.isEmpty()) {
        // the attribute forms: locate settings
        if (text.contains("<SetLocateCfg") || text.contains("<ManualLocate"))
            return 0;
        return -2;
    }
    const int speed = qBound(1, element(text, "panspeed").toInt(), 10);
    static const QMap<QByteArray, QPair<int, int>> moves = {
        {"up", {0, 1}}, {"down", {0, -1}}, {"left", {-1, 0}}, {"right", {1, 0}},
        {"left_up", {-1, 1}}, {"right_up", {1, 1}}, {"left_down", {-1, -1}}, {"right_down", {1, -1}}};
    if (moves.contains(cmd)) {
        m_pos.pan += moves[cmd].first * speed;
        m_pos.tilt += moves[cmd].second * speed;
        m_moving = cmd;
        return 0;
    }
    if (cmd == "stop") {
        m_moving.clear();
        return 0;
    }
    if (cmd == "zoomtele" || cmd == "zoomwide") {
        m_pos.zoom += cmd == "zoomtele" ? 1 : -1;
        m_moving = cmd;
        return 0;
    }
    if (cmd.startsWith("Focus") || cmd.startsWith("Iris"))
        return 0;
    if (cmd == "ptz_reset") {
        m_pos = Position();
        m_moving.clear();
        return 0;
    }
    const QByteArray preset = element(text, "preset");
    if (cmd == "setpreset") {
        if (preset.isEmpty() || preset.size() > 63)
            return -1;
        m_presets[preset] = m_pos;
        return 0;
    }
    if (cmd == "clearpreset")
        return m_presets.remove(preset) > 0 ? 0 : -1;
    if (cmd == "callpreset") {
        if (!m_presets.contains(preset))
            return -1;
        m_pos = m_presets[preset];
        return 0;
    }
    if (cmd == "GetPresetList") {
        QByteArray list = QByteArray::number(m_presets.size()) + "^";
        for (auto it = m_presets.constBegin(); it != m_presets.constEnd(); ++it)
            list += it.key() + "^";
        *answer = "<xml>\n" + list + "\n</xml>";
        return 0;
    }
    if (cmd == "GetWatchGuard") {
        *answer = "<xml>\n<guard>" + QByteArray::number(m_guard) + "</guard>\n</xml>";
        return 0;
    }
    if (cmd == "SetWatchGuard") {
        m_guard = element(text, "guard").toInt();
        return 0;
    }
    if (cmd == "CallWatchGuard" || cmd == "DeleteWatchGuard") {
        if (cmd == "DeleteWatchGuard")
            m_guard = 0;
        return 0;
    }
    if (cmd == "GetOrbitList") {
        *answer = "<xml>\n<GetOrbitList time_min=\"1\" time_max=\"60\" track_time_min=\"1\" "
                  "track_time_max=\"60\" tarck_time_step=\"1\" preset_max=\"16\" normal_line_max=\"4\" "
                  "track_line_max=\"4\" />\n</xml>";
        return 0;
    }
    if (cmd == "GetLocusList") {
        *answer = "<xml>\n<GetLocusList line_max=\"4\" />\n</xml>";
        return 0;
    }
    if (cmd == "GetLocateCfg") {
        *answer = "<GetLocateCfg status=\"0\" time_min=\"5\" time_max=\"720\" time_step=\"5\" time_now=\"30\" />";
        return 0;
    }
    if (cmd == "AddOrbit" || cmd == "ClearOrbit" || cmd == "AutoOrbit" || cmd == "StopOrbit" ||
        cmd == "StartLocus" || cmd == "StopLocus" || cmd == "SetLocus" || cmd == "RecordLocus" ||
        cmd == "StopRecordLocus")
        return 0;
    return -2;
}
