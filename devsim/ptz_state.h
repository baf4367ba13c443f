#pragma once
// PTZ state of one camera or recorder channel: position, presets, watch guard. Applies
// the PTZ command texts and gives the device's answer text.

#include <QByteArray>
#include <QMap>

class PtzState {
public:
    struct Position {
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
        bool operator==(const Position &o) const { return pan == o.pan && tilt == o.tilt && zoom == o.zoom; }
    };

    // status 0 done, -1 refused (unknown preset), -2 unknown command; *answer may stay empty
    int apply(const QByteArray &text, QByteArray *answer);

    Position position() const { return m_pos; }
    QMap<QByteArray, Position> presets() const { return m_presets; }
    QByteArray moving() const { return m_moving; }

private:
    Position m_pos;
    QByteArray m_moving;   // last move command until "stop"
    QMap<QByteArray, Position> m_presets;
    int m_guard = 0;
};
