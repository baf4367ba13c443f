#pragma once
// The remote configuration dialog against devsim, for the dialog's tests and every page's:
// devsim in-process on loopback, a login through the SDK, the device record with its
// capability record in the registry, the dialog opened for it with the device's answers
// routed to it as the main window does, pages picked by their tree text, waits for a
// page's refresh, the command log, the boxes the pages show, and a grab of the window
// (the screen's pixels under Xvfb, the widget's own rendering offscreen).

#include "config_store.h"
#include "dev_sim.h"
#include "remote_cfg_message_presenter.h"
#include "remote_config_setting.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct DKV_DEV_INFO;
class MainviewDeviceList;
class VantoraClientFunction;

// Lists the records in the device list's tree, each under a group row of its side (a
// record without a group gets "Remote").
void listInTree(MainviewDeviceList *list, const QList<DKV_DEV_INFO *> &records);

namespace remotecfg_test {

struct Box {
    QString title, text;
};

class RecordingPresenter : public RemoteCfgMessagePresenter {
public:
    QList<Box> boxes;
    // the Yes/No questions asked, each answered with `answerYes`
    QList<Box> questions;
    bool answerYes = true;
    void information(QWidget *, const QString &title, const QString &text) override { boxes << Box{title, text}; }
    bool question(QWidget *, const QString &title, const QString &text) override
    {
        questions << Box{title, text};
        return answerYes;
    }
};

// One answer as the SDK handed it over.
struct Answer {
    int64_t handle;
    int word;
    QByteArray text;
};

// A devsim camera: the capability keys of its 1020 answer, its board kind and its device
// model type (1030).
DeviceConfig camera(const QString &name, const QByteArray &capabilityKeys, int ipcType = 101, int devMType = 0);

class DialogFixture : public QObject {
    Q_OBJECT
public:
    DialogFixture();
    ~DialogFixture() override;

    // Starts devsim with the devices (on 127.0.0.1, free ports), the SDK, the client
    // object with its device registry, a program directory with the skin and a database
    // (factory mode on when asked), and the recording presenter. False with *error set.
    bool start(const QVector<DeviceConfig> &devices, QString *error, bool factoryMode = true);
    void stop();
    // The factory-mode bits of the stored system configuration, read by the next dialog.
    bool setFactoryMode(bool on);

    DevSim &sim() { return m_sim; }
    ConfigStore &simStore(int device);
    RecordingPresenter &presenter() { return m_presenter; }

    // Logs in to devsim device i, registers its record and reads its capability record
    // (1020), and for a device with the algorithm service its algorithm list (1428). The
    // record lives as long as the fixture; null on failure.
    DKV_DEV_INFO *loginDevice(int i);
    // A record that never reaches devsim (cloud kinds, tree tables): registered with the
    // capability record made from the keys.
    DKV_DEV_INFO *addRecord(uint32_t kind, const QByteArray &capabilityKeys, const char *cloudId = "");

    // Opens the dialog for the record (shown, not modal) at the size the main window
    // gives it; the previous one is deleted first, as the main window does.
    RemoteConfigSetting *openDialog(DKV_DEV_INFO *device, int channel = -1);
    RemoteConfigSetting *dialog() const { return m_dialog.get(); }
    // Clicks the tree item of that text (under that group when given); false when absent.
    bool pickPage(const QString &text, const QString &group = QString());
    // Waits until the page is the one on show (its answer refreshed it).
    bool waitForPage(RemoteCfg_Widget *page, int timeoutMs = 15000);
    bool waitForPage(int pageId, int timeoutMs = 15000);
    // Waits until devsim device i has received the command (after `since` commands).
    bool waitForCommand(int device, int code, int since = 0, int timeoutMs = 15000);
    int commandCount(int device, int code) const;
    // The answers routed so far, and a wait for one of that code.
    QList<Answer> answers() const { return m_answers; }
    // (among the answers from index `since` on; -1: from now)
    bool waitForAnswer(int code, int timeoutMs = 15000, int since = -1);
    // Hands an answer to the dialog as the main window would.
    void deliver(DKV_DEV_INFO *device, int code, int status, const QByteArray &text);

    // The dialog's window as drawn: the screen's pixels on a real X server, else the
    // widget's own rendering. Saved as `name` in VANTORA_SCREENSHOT_DIR when set.
    QImage grab(const QString &name = QString());
    // the same for any top-level window
    static QImage grabWindow(QWidget *window, const QString &name = QString());
    static bool onRealDisplay();

    // Also hands every routed answer, with the record it came from, to this listener
    // (after the dialog); an empty one removes it.
    using AnswerListener = std::function<void(DKV_DEV_INFO *device, int word, const QByteArray &text)>;
    void setAnswerListener(AnswerListener listener) { m_listener = std::move(listener); }

private slots:
    void onAnswer(qint64 handle, int word, const QByteArray &text);

private:
    static long answerCallback(int64_t handle, int word, const char *xml, void *user);

    DevSim m_sim;
    RecordingPresenter m_presenter;
    QTemporaryDir m_dir;
    QString m_savedRoot;
    std::unique_ptr<VantoraClientFunction> m_client;
    QWidget *m_receiver = nullptr;
    std::unique_ptr<RemoteConfigSetting> m_dialog;
    QList<DKV_DEV_INFO *> m_records;   // owned by the registry while registered
    QList<Answer> m_answers;
    AnswerListener m_listener;
    bool m_started = false;
};

} // namespace remotecfg_test
