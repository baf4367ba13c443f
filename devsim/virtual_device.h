#pragma once
// One simulated camera or recorder: its listening port, logins, configuration documents,
// PTZ state, clock and network settings, plus fault modes for tests. Lives on the
// simulator's thread; the getters and fault setters may be called from any thread.

#include "config_store.h"
#include "devsim_config.h"
#include "link_messages.h"
#include "ptz_state.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QTcpServer>

#include <atomic>

class DeviceConnection;

class VirtualDevice : public QObject {
    Q_OBJECT

public:
    // what the device does with the next command (tests); Silent lasts, the others are one-shot
    enum class Fault { None, DropOnCommand, Garbage, Oversize, Truncated, Silent };

    VirtualDevice(const DeviceConfig &config, const QString &dataDir, int rebootMs,
                  QObject *parent = nullptr);
    ~VirtualDevice() override;

    bool listen(const QHostAddress &address, QString *error);
    quint16 port() const { return m_port; }
    const DeviceConfig &config() const { return m_config; }
    ConfigStore &store() { return m_store; }

    // any thread
    PtzState ptz(int channel = -1) const;
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }
    void setFault(Fault fault) { m_fault = int(fault); }
    int connectionCount() const { return m_connections; }
    int commandCount() const { return m_commands; }
    devkora::link::LinkSearchAnswer searchAnswer(uint32_t passId) const;
    bool productionTest() const { return m_productionTest; }
    // queued to the device's thread
    void dropConnections();
    void sendEvent(int event, const QByteArray &data);

    // simulator thread
    Fault takeFault();
    void countCommand() { ++m_commands; }
    int applyPtz(int channel, const QByteArray &text, QByteArray *answer);
    void setClock(qint64 deviceMs);
    void reboot();
    void restore();
    int applyNetParam(const devkora::link::LinkNetParam &p);
    void setProductionTest() { m_productionTest = true; }
    void connectionEnded(DeviceConnection *c);
    void loggedIn(DeviceConnection *c);

private:
    void onNewConnection();

    const DeviceConfig m_config;
    ConfigStore m_store;
    const int m_rebootMs;
    QTcpServer m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<DeviceConnection *> m_live;

    mutable QMutex m_mutex;   // guards m_ptz, m_net
    QMap<int, PtzState> m_ptz;
    devkora::link::LinkSearchAnswer m_net;

    std::atomic<qint64> m_clockOffsetMs{0};
    std::atomic<int> m_fault{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_commands{0};
    std::atomic<bool> m_productionTest{false};
};
