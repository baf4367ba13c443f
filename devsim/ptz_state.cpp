#include "ptz_state.h"

#include <QRegularExpression>

namespace {

// XML entities of a command value, decoded so an escaped name is kept as typed
QByteArray decodeEntities(QByteArray v)
{
    v.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
    return v.replace("&amp;", "&");
}

QByteArray element(const QByteArray &text, const char *tag)
{
    const QRegularExpression re(QString("<%1>\\s*([^<]*?)\\s*</%1>").arg(tag));
    const auto m = re.match(QString::fromUtf8(text));
    return m.hasMatch() ? decodeEntities(m.captured(1).toUtf8()) : QByteArray();
}

int attribute(const QByteArray &text, const char *name)
{
    const QRegularExpression re(QString("\\b%1=\"(-?\\d+)\"").arg(name));
    const auto m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QByteArray PtzState::commandOf(const QByteArray &text) { return element(text, "cmd"); }

int PtzState::apply(const QByteArray &text, QByteArray *answer)
{
    const QByteArray cmd = element(text, "cmd");
    if (cmd.isEmpty()) {
        // the attribute forms: locate settings
        if (text.contains("<SetLocateCfg")) {
            m_locateStatus = attribute(text, "status");
            m_locateTime = attribute(text, "time_now");
            return 0;
        }
        if (text.contains("<ManualLocate")) {
            m_manual = Rect{attribute(text, "status"), attribute(text, "left_top_x"), attribute(text, "left_top_y"),
                            attribute(text, "right_down_x"), attribute(text, "right_down_y"),
                            attribute(text, "width"), attribute(text, "height")};
            return 0;
        }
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
        m_runningOrbit = 0;
        return 0;
    }
    if (cmd == "stop") {
        m_moving.clear();
        return 0;
    }
    if (cmd == "zoomtele" || cmd == "zoomwide") {
        m_pos.zoom += cmd == "zoomtele" ? 1 : -1;
        m_moving = cmd;
        m_runningOrbit = 0;
        return 0;
    }
    if (cmd.startsWith("Focus") || cmd.startsWith("Iris"))
        return 0;
    if (cmd == "ptz_reset") {
        m_pos = Position();
        m_moving.clear();
        m_runningOrbit = 0;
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
        m_runningOrbit = 0;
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
        // sibling elements, no enclosing element: the form the client reads
        const Limits &l = m_limits;
        QByteArray a = "<GetOrbitList time_min=\"" + QByteArray::number(l.timeMin) + "\" time_max=\"" +
                       QByteArray::number(l.timeMax) + "\" track_time_min=\"" + QByteArray::number(l.trackTimeMin) +
                       "\" track_time_max=\"" + QByteArray::number(l.trackTimeMax) + "\" tarck_time_step=\"" +
                       QByteArray::number(l.trackTimeStep) + "\" preset_max=\"" + QByteArray::number(l.presetMax) +
                       "\" normal_line_max=\"" + QByteArray::number(l.normalLineMax) + "\" track_line_max=\"" +
                       QByteArray::number(l.trackLineMax) + "\" />\n";
        for (int family : {1, 2}) {
            a += family == 1 ? "<normal_line_data" : "<track_line_data";
            int i = 0;
            for (auto it = m_orbits[family].constBegin(); it != m_orbits[family].constEnd(); ++it, ++i) {
                QByteArrayList pts;
                for (const OrbitPoint &p : it.value())
                    pts << QByteArray::number(p.preset) + ":" + QByteArray::number(p.time);
                a += " line_" + QByteArray::number(i) + "=\"" + QByteArray::number(it.key()) + "[" + pts.join(',') + "]\"";
            }
            a += " />\n";
        }
        *answer = a;
        return 0;
    }
    if (cmd == "GetLocusList") {
        QByteArray a = "<GetLocusList line_max=\"" + QByteArray::number(m_limits.locusLineMax) + "\" />\n<line_data";
        int i = 0;
        for (auto it = m_loci.constBegin(); it != m_loci.constEnd(); ++it, ++i)
            a += " line_" + QByteArray::number(i) + "=\"" + QByteArray::number(it.key()) + "," +
                 QByteArray::number(it.value().flags) + "," + QByteArray::number(it.value().type) + "\"";
        *answer = a + " />\n";
        return 0;
    }
    if (cmd == "GetLocateCfg") {
        if (!m_limits.answerLocateCfg)
            return 0;
        *answer = "<GetLocateCfg status=\"" + QByteArray::number(m_locateStatus) + "\" time_min=\"" +
                  QByteArray::number(m_limits.locateTimeMin) + "\" time_max=\"" +
                  QByteArray::number(m_limits.locateTimeMax) + "\" time_step=\"" +
                  QByteArray::number(m_limits.locateTimeStep) + "\" time_now=\"" + QByteArray::number(m_locateTime) +
                  "\" />";
        return 0;
    }
    const int orbitId = element(text, "orbit_id").toInt();
    const int orbitType = element(text, "orbit_type").toInt();
    if (cmd == "AddOrbit") {
        const int limit = orbitType == 2 ? m_limits.trackLineMax : m_limits.normalLineMax;
        if ((orbitType != 1 && orbitType != 2) || orbitId < 1 || orbitId > limit)
            return -1;
        m_orbits[orbitType][orbitId].append(OrbitPoint{element(text, "preset_id").toInt(), element(text, "time").toInt()});
        return 0;
    }
    if (cmd == "ClearOrbit") {
        auto &routes = m_orbits[orbitType];
        if (!routes.contains(orbitId))
            return -1;
        // the point's position within its route, counted from 1
        const int index = element(text, "preset_index").toInt() - 1;
        if (index < 0 || index >= routes[orbitId].size())
            return -1;
        routes[orbitId].remove(index);
        if (routes[orbitId].isEmpty())
            routes.remove(orbitId);
        return 0;
    }
    if (cmd == "AutoOrbit") {
        if (!m_orbits.value(orbitType).contains(orbitId))
            return -1;
        m_runningOrbit = orbitType * 100 + orbitId;
        return 0;
    }
    if (cmd == "StopOrbit") {
        m_runningOrbit = 0;
        return 0;
    }
    const int locusId = element(text, "locus_id").toInt();
    if (cmd == "RecordLocus") {
        if (locusId < 1 || locusId > m_limits.locusLineMax)
            return -1;
        m_recordingLocus = locusId;
        return 0;
    }
    if (cmd == "StopRecordLocus") {
        if (m_recordingLocus != locusId)
            return -1;
        m_loci[locusId].flags = m_limits.recordedLocusFlags;
        m_recordingLocus = 0;
        return 0;
    }
    if (cmd == "SetLocus") {
        if (!m_loci.contains(locusId))
            return -1;
        m_loci[locusId].type = element(text, "locus_type").toInt();
        return 0;
    }
    if (cmd == "StartLocus") {
        if (!m_loci.contains(locusId))
            return -1;
        m_runningLocus = locusId;
        return 0;
    }
    if (cmd == "StopLocus") {
        m_runningLocus = 0;
        return 0;
    }
    return -2;
}
