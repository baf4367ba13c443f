#pragma once
// The one sender of numbered configuration commands: picks, per device, the LAN call of
// the device SDK (by login handle) or its cloud call (by cloud id) and returns the SDK's
// result unchanged. Stateless; GUI thread (the instance may be fetched from any thread).

struct DKV_DEV_INFO;

class RemoteCfgSender {
public:
    static RemoteCfgSender *instance();

    int getConfig(DKV_DEV_INFO *device, int code, const char *body, int channel);
    int setConfig(DKV_DEV_INFO *device, int code, const char *body, int channel);
    int sendCommand(DKV_DEV_INFO *device, int code, int subCode, const char *body, int channel);
    int sendDataCommand(DKV_DEV_INFO *device, int code, int subCode, const char *data, int channel);
    // 0 for a cloud device although nothing is sent (the call has no cloud twin)
    int sendLanCommand(DKV_DEV_INFO *device, int code, int subCode, const char *data);
    // -1 unless the device is a connected recorder record (channel 0)
    int requestNvrChannelList(DKV_DEV_INFO *device);

    // the cloud body of the channel list: the answer comes in parts
    static const char *const kChannelListCloudBody;

private:
    RemoteCfgSender() = default;
};
