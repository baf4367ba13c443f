#pragma once
// A cloud camera or recorder of devsim, in a process of its own (the transport library is
// one per process): it logs in to the access server as a device, answers the offers of
// apps with a peer connection, and serves the control requests of the cloud media link
// (platform/devkora/README.md, "Cloud media") with its test pattern.

#include "devsim_config.h"

#include <QString>

struct CloudDeviceOptions {
    DeviceConfig device;
    QString accessHost;
    quint16 accessPort = 0;
    QByteArray token;        // the device's login token
    QString caFile;          // empty: plain TCP
    bool p2p = false;
    bool lowPower = false;   // asleep, refusing media, until a wake request
};

// Runs until the process gets SIGINT or SIGTERM; the exit code.
int runCloudDevice(const CloudDeviceOptions &options);
