#pragma once
// Every PTZ command text the program sends, in one place, with the transport it takes.
// Texts are formatted into a 256-byte buffer; a typed or device-supplied value is
// escaped for XML text first, so it cannot close or open elements, and a text that
// would not fit is refused (logged), never cut.

#include <QByteArray>
#include <QString>

struct DKV_DEV_INFO;

class PtzCommand
{
public:
    static constexpr int kBufferSize = 256;

    enum Transport {
        ControlEx,   // DevCmdHelper::ptzControlEx: lists and the panel's own buttons
        XmlCmd,      // DevCmdHelper::sendPtzXmlCmd: changes and runs of stored settings
        LanXml,      // the SDK's LAN XML call as it stands (console preset call)
    };
    enum Direction { Up, Down, Left, Right, LeftUp, RightUp, LeftDown, RightDown };
    enum Lens { FocusFar, FocusNear, IrisOpen, IrisClose };

    // list requests
    static PtzCommand getPresetList();
    static PtzCommand getOrbitList();
    static PtzCommand getLocusList();
    static PtzCommand getLocateCfg();
    // panel buttons; speed is sent as both pan and tilt speed
    static PtzCommand move(Direction direction, int speed);
    static PtzCommand stop();
    // tele false = zoomwide; fromZoomOut picks that button's form of the text
    static PtzCommand zoom(bool tele, bool fromZoomOut);
    static PtzCommand lens(Lens command);
    static PtzCommand reset();
    // presets
    static PtzCommand setPreset(const QString &name, bool overwrite);
    static PtzCommand clearPreset(const QString &name);
    static PtzCommand clearPreset(int number);
    static PtzCommand callPreset(const QString &name);
    static PtzCommand callPreset(int number);
    static PtzCommand consoleCallPreset(const QString &name);
    // cruise routes (type 1 normal, 2 tracking)
    static PtzCommand addOrbit(int orbitId, int orbitType, int presetId, int time);
    static PtzCommand clearOrbit(int orbitId, int orbitType, int presetIndex);
    static PtzCommand autoOrbit(int orbitId, int orbitType);
    static PtzCommand stopOrbit();
    // tracks
    static PtzCommand startLocus(int locusId);
    static PtzCommand stopLocus();
    static PtzCommand setLocus(int locusId, int locusType);
    static PtzCommand recordLocus(int locusId);
    static PtzCommand stopRecordLocus(int locusId);
    // 3D locate
    static PtzCommand setLocateCfg(int status, int timeNow);
    static PtzCommand manualLocate(int status, int leftTopX, int leftTopY, int rightDownX, int rightDownY,
                                   int width, int height);
    // watch guard
    static PtzCommand getWatchGuard();
    static PtzCommand setWatchGuard(const QString &preset);
    static PtzCommand callWatchGuard();
    static PtzCommand deleteWatchGuard();

    // XML text escaping of a value (&, <, >, ", ')
    static QByteArray escapeXml(const QString &value);

    // Empty when the text was refused.
    bool isValid() const { return !m_text.isEmpty(); }
    const QByteArray &text() const { return m_text; }
    Transport transport() const { return m_transport; }

    // Sends through the command's transport: the transport's result, -1 for a refused
    // text or a missing device.
    int send(const DKV_DEV_INFO *device) const;

private:
    PtzCommand(Transport transport, QByteArray text) : m_transport(transport), m_text(std::move(text)) {}
    static PtzCommand format(Transport transport, const char *fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    Transport m_transport;
    QByteArray m_text;
};
