#pragma once
// Shared by the remote configuration tests: device records and a devsim with a camera
// and a recorder logged in over the SDK.

#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "virtual_device.h"

#include <cstring>
#include <memory>

inline std::unique_ptr<DKV_DEV_INFO> makeDevice(uint32_t kind, int64_t handle = 0, const char *cloudId = "",
                                                uint32_t channel = 0, uint32_t online = 1)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    d->eDevKind = kind;
    d->lLoginHandle = handle;
    std::strncpy(d->szDevId, cloudId, sizeof d->szDevId - 1);
    d->iChannel = channel;
    d->iOnlineState = online;
    return d;
}

inline DevSimConfig cameraAndRecorder()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    for (int i = 0; i < 2; ++i) {
        DeviceConfig d;
        d.name = i == 0 ? QString::fromUtf8("Caméra 1") : QString("Recorder");
        d.recorder = i == 1;
        d.channels = d.recorder ? 4 : 0;
        d.password = "pw" + QByteArray::number(i);
        d.serial = "SIMRC" + QByteArray::number(100 + i);
        d.model = d.recorder ? "NVR-S4" : "IPC-S2";
        d.mac = "02:00:00:00:07:0" + QByteArray::number(i);
        c.devices << d;
    }
    return c;
}

inline int64_t loginTo(DevSim &sim, int i)
{
    const QByteArray pw = sim.device(i)->config().password;
    return DVK_Loc_Login("127.0.0.1", sim.port(i), "admin", pw.constData(), nullptr, "", -1);
}
