#pragma once
// PTZ state of one camera or recorder channel: position, presets, watch guard, cruise
// routes, tracks and the 3D-locate settings. Applies the PTZ command texts and gives the
// device's answer text.

#include <QByteArray>
#include <QMap>
#include <QVector>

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
    // a running route moving the head to its next point
    void setPosition(const Position &p) { m_pos = p; }
    // the text's <cmd>, empty for the attribute forms
    static QByteArray commandOf(const QByteArray &text);
    QMap<QByteArray, Position> presets() const { return m_presets; }
    QByteArray moving() const { return m_moving; }
    int guard() const { return m_guard; }

    struct OrbitPoint {
        int preset = 0;
        int time = 0;
    };
    struct Locus {
        int flags = 0;   // 1 once recorded
        int type = 1;
    };
    struct Rect {
        int status = 0, leftTopX = 0, leftTopY = 0, rightDownX = 0, rightDownY = 0, width = 0, height = 0;
    };
    // routes by family (1 normal, 2 tracking), then route number
    QMap<int, QMap<int, QVector<OrbitPoint>>> orbits() const { return m_orbits; }
    // running route as family * 100 + route, 0 when none; a manual move, zoom, preset call
    // or reset ends it, as the camera's own controls take the head over
    int runningOrbit() const { return m_runningOrbit; }
    QVector<OrbitPoint> runningRoute() const
    {
        return m_orbits.value(m_runningOrbit / 100).value(m_runningOrbit % 100);
    }
    QMap<int, Locus> loci() const { return m_loci; }
    int recordingLocus() const { return m_recordingLocus; }
    int runningLocus() const { return m_runningLocus; }
    int locateStatus() const { return m_locateStatus; }
    int locateTime() const { return m_locateTime; }
    Rect lastManualLocate() const { return m_manual; }

    // default limits of the device
    static constexpr int kNormalLineMax = 4;
    static constexpr int kTrackLineMax = 4;
    static constexpr int kLocusLineMax = 4;
    static constexpr int kPresetMax = 16;

    // The device's limits as its list answers report them; tests choose them.
    struct Limits {
        int normalLineMax = kNormalLineMax;
        int trackLineMax = kTrackLineMax;
        int locusLineMax = kLocusLineMax;
        int presetMax = kPresetMax;
        int timeMin = 1, timeMax = 60;                             // normal cruise stay time
        int trackTimeMin = 1, trackTimeMax = 60, trackTimeStep = 1;   // tracking cruise stay time
        int locateTimeMin = 5, locateTimeMax = 720, locateTimeStep = 5;
        int recordedLocusFlags = 1;   // flags of a recorded track (bit 0: humanoid tracking possible)
        bool answerLocateCfg = true;  // false: GetLocateCfg is taken but never answered
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

private:
    Limits m_limits;
    Position m_pos;
    QByteArray m_moving;   // last move command until "stop"
    QMap<QByteArray, Position> m_presets;
    int m_guard = 0;
    QMap<int, QMap<int, QVector<OrbitPoint>>> m_orbits;
    int m_runningOrbit = 0;
    QMap<int, Locus> m_loci;
    int m_recordingLocus = 0;
    int m_runningLocus = 0;
    int m_locateStatus = 0;
    int m_locateTime = 30;
    Rect m_manual;
};
