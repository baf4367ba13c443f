#pragma once
// The recorder configuration window against devsim, for the window's tests and every
// page's: devsim in-process on loopback with three LAN recorders (the first with the
// GB28181, alarm-input and two-port keys, the second with none of them, the third without the
// extended date formats) and, when asked,
// a cloud recorder behind devsim's fake cloud; the client object with its registry; the
// window shown without exec, with the recorders' answers handed to it as the main window
// hands them (a cloud 1012 as 3030); the command log, faults and the hint box read
// without blocking.

#include "config_store.h"
#include "dev_sim.h"
#include "user_centre.h"

#include <QList>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

class CNVRConfig;
class VantoraClientFunction;
struct DKV_DEV_INFO;

namespace nvrconfig_test {

class NvrConfigFixture : public QWidget {
public:
    // OldRecorder: a LAN recorder without the extended date formats
    enum { GbRecorder = 0, PlainRecorder = 1, CloudRecorder = 2, OldRecorder = 3 };
    static const char *const kCloudId;   // the cloud recorder's id

    NvrConfigFixture();
    ~NvrConfigFixture() override;

    // devsim, the SDK and the client object; with `cloud` also the fake cloud, signed in
    bool start(QString *error, bool cloud = false);
    void stop();

    // A LAN recorder logged in and registered, its flags set from its capability answer
    // as the main window sets them; null on failure.
    DKV_DEV_INFO *lanRecorder(int device);
    // The cloud recorder's record (kind 3), registered under its cloud id.
    DKV_DEV_INFO *cloudRecorder();

    // The one window, made on first use as the grid makes it (then refreshMenu).
    CNVRConfig *window();
    // As the grid opens it: setDevice, setCurrentGroup (-1), selectGroup, shown.
    CNVRConfig *open(DKV_DEV_INFO *device, int channel, int group);

    ConfigStore &store(int device);
    QList<ConfigStore::LoggedCommand> sent(int device, int code) const;
    int count(int device, int code) const { return sent(device, code).size(); }
    bool waitForCommand(int device, int code, int atLeast = 1, int timeoutMs = 8000) const;
    void clearLogs();
    void clearFaults();

    // the hint box, read without blocking
    QString hintText() const;
    bool hintShown() const;
    void closeHint();

protected:
    void customEvent(QEvent *event) override;

private:
    static long lanAnswer(int64_t handle, int word, const char *xml, void *user);
    static long cloudAnswer(unsigned type, const void *data, unsigned length, void *user);
    static std::atomic<NvrConfigFixture *> s_fixture;

    QTemporaryDir m_dir;
    DevSim m_sim;
    UserCentre m_cloud;
    bool m_withCloud = false;
    std::unique_ptr<VantoraClientFunction> m_client;
    CNVRConfig *m_window = nullptr;
    QList<DKV_DEV_INFO *> m_records;
    bool m_started = false;
};

} // namespace nvrconfig_test
