#pragma once
// The process-wide signal hub: modules broadcast device answers, playback pacing
// requests and application-level requests here without knowing their receivers.
// Signals may be emitted from any thread; automatic connections queue them to the
// receiver's thread, so every argument is a Qt value type.

#include <QByteArray>
#include <QObject>
#include <QString>

class ModuleSignalCtrl : public QObject
{
    Q_OBJECT
public:
    static ModuleSignalCtrl *instance();

signals:
    void signalCloundDeviceAUXResponse(int responseType, QByteArray response);
    void signalDeviceAUXResponse(int devLoginId, int responseType, QByteArray response);
    void signalSetDevNameSynDevOSD(bool bEnable);
    void signalSDKSearchDeviceCallback(int devIdx);
    void signalStopManualRecord();
    void signalPingUserCenterDomainResult(bool result);
    void signalPausePlay(int port, bool bPausePlay);
    void signalSkipPlay(int port, double timestamp);
    void signalDevice4GPurchased(QString devSN, QString devId);
    void signalCloseApp(bool bRestart, QString upgradeFile);
    void signalLowPowerDeviceSleep(QString devId);
    void signalDeviceRemoved(QString devId, QString type);
    // Devices are about to be added in bulk: a running patrol tour stops first (emitted on
    // the GUI thread, so the live view stops it before the emit returns).
    void signalStopPatrol();

private:
    ModuleSignalCtrl() = default;
    Q_DISABLE_COPY(ModuleSignalCtrl)
};
