#pragma once
// The device simulator: runs the configured virtual devices and the search responder on
// a thread of its own, so a test can drive the device SDK from its main thread.

#include "devsim_config.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QThread;
class OnvifCamera;
class SearchResponder;
class VirtualDevice;

class DevSim {
public:
    DevSim();
    ~DevSim();
    DevSim(const DevSim &) = delete;
    DevSim &operator=(const DevSim &) = delete;

    bool start(const DevSimConfig &config, QString *error);
    void stop();

    int deviceCount() const { return m_devices.size(); }
    VirtualDevice *device(int index) const { return m_devices.value(index); }
    quint16 port(int index) const;
    QString address(int index) const;   // the address the device listens on
    quint16 searchPort() const { return m_searchPort; }
    // the ONVIF cameras ("kind": "onvif"), in configuration order; not among device()
    int onvifCameraCount() const { return m_onvifCameras.size(); }
    OnvifCamera *onvifCamera(int index) const { return m_onvifCameras.value(index); }
    // runs f on the simulator's thread and waits for it
    void runOnThread(const std::function<void()> &f);

    // the built-in seed folder (devsim/data of the source tree)
    static QString builtInDataDir();

private:
    QThread *m_thread = nullptr;
    QObject *m_anchor = nullptr;   // context of the calls run on the simulator thread
    QList<VirtualDevice *> m_devices;
    QList<OnvifCamera *> m_onvifCameras;
    SearchResponder *m_search = nullptr;
    quint16 m_searchPort = 0;
};
