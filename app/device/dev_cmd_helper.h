#pragma once
// Sends the PTZ family of XML commands to a device, one recorder channel or one lens of a
// two-lens camera: adds the channel prefix where the target needs it and picks the SDK
// call (LAN by login handle, cloud by key, cloud recorder channel over the IoT path).
// Stateless; GUI thread. The answer comes later through the SDK's response callbacks.

struct DKV_DEV_INFO;

class DevCmdHelper {
public:
    // Room of the formatted command, its NUL included.
    static constexpr int kBufferSize = 512;

    // -1 for a null argument or a command that does not fit with its prefix; otherwise
    // the SDK's result.
    int ptzControlEx(const DKV_DEV_INFO *device, const char *cmd);
    // As ptzControlEx; -2 (nothing sent) for a two-lens camera or any of its lenses but
    // the second, which alone moves.
    int sendPtzXmlCmd(const DKV_DEV_INFO *device, const char *cmd);

private:
    static int send(const DKV_DEV_INFO *device, const char *buffer);
    // false (one log line) when the text does not fit
    static bool format(const DKV_DEV_INFO *device, const char *cmd, bool withPrefix, char *buffer);
};
