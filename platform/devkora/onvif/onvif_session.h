#pragma once
// One ONVIF login (device kinds 4 and 8): the device service over SOAP, on a thread of its
// own. It reads the device clock, logs in with a UsernameToken, finds the media service
// and its profiles, then keeps the camera in view with a clock read every keep-alive
// interval and logs in again after a loss, as a LAN session does. Status events go out
// on the core's LAN event thread, gated like a LAN session's.

#include "onvif_soap.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class LanSession;
class OnvifControl;

class OnvifSession : public std::enable_shared_from_this<OnvifSession> {
public:
    struct Profile {
        QByteArray token;
        QString name;
        QString encoding;    // "H264", "H265", "JPEG", ...
        int width = 0;
        int height = 0;
        int fps = 0;
        QByteArray videoSource;   // the video source token (what the imaging service takes)
    };
    enum class Service { Device, Media, Ptz, Imaging };

    OnvifSession(int64_t handle, QByteArray address, int port, QByteArray user, QByteArray password);
    ~OnvifSession();

    int64_t handle() const { return m_handle; }
    const QByteArray &address() const { return m_address; }
    // what status events and the session's streams are gated by (never connected itself)
    std::shared_ptr<LanSession> gate() const { return m_gate; }

    void start();
    // ends the session: no callback carries the handle once this returns
    void close();
    bool closed() const { return m_closed; }
    bool loggedIn() const { return m_loggedIn; }

    // Caller's thread: the RTSP address of the main (0) or sub (1) stream, with the
    // login's credentials in its user part, and its profile. 0 or a DVK_ERR_ value.
    int streamUri(int stream, QByteArray *uri, Profile *profile, QString *error);
    // How a live view ended: after frames (the link went silent or closed), without a frame
    // from a camera that answered its set-up (it refuses, ends the session, sends nothing
    // usable), or without any answer to its set-up (the camera could not be reached).
    enum class ViewEnd { Played, Failed, Unanswered };
    // A live stream of this camera ended from the camera's side: the session reports the
    // loss and logs in again, so the caller starts its views again as after a LAN loss.
    // The pause before that login grows while views of a camera that answers end without
    // a frame (onvif/retry_ms, doubled up to onvif/retry_max_ms); it is the shortest after a
    // view that played or one the camera did not answer at all, so a camera that was away
    // is tried again every onvif/retry_ms for as long as it is away.
    void streamLost(ViewEnd how);
    // the pause before logging in again after the failedViews-th view in a row without a frame
    static int retryPauseMs(int failedViews);

    // PTZ texts, clock setting and reboot, carried out in order on the control thread
    OnvifControl &control() { return *m_control; }
    // Any thread: whether the last login found the service (a PTZ or imaging service).
    bool hasService(Service service) const;
    // Control thread: one SOAP request to a service of the logged-in camera, under the
    // command time-out. 0 or a DVK_ERR_ value with *error in words.
    int request(Service service, const QByteArray &body, OnvifNode *answer, QString *error);
    // the main profile's token and its video source token (empty before a login)
    Profile mainProfile();
    // After SystemReboot was taken: the login ends as after a loss and starts again.
    void rebooting();
    // Sets the device clock and reads it back, so the next tokens carry its new time.
    int setClock(const QByteArray &body, QString *error);
    // Status event 21 with a PTZ answer, gated by this login.
    void postPtzAnswer(const QByteArray &body);
    // Answer word of a device command (time sync, reboot), as a LAN device's answer.
    void postCommandAnswer(int code, int status, const QByteArray &xml = {});
    // The time-sync setting (DVK_Loc_SetTimeSync): the clock is set when the keep-alive
    // finds it further off than maxErrorSeconds, at most once per interval.
    void setTimeSync(bool enabled, int maxErrorSeconds, int intervalSeconds);

    // registry of open ONVIF logins by handle
    static void add(const std::shared_ptr<OnvifSession> &s);
    static std::shared_ptr<OnvifSession> find(int64_t handle);
    static std::shared_ptr<OnvifSession> take(int64_t handle);
    static std::map<int64_t, std::shared_ptr<OnvifSession>> takeAll();

    // the address with the user and password put in its user part, percent-encoded
    static QByteArray withCredentials(const QByteArray &uri, const QByteArray &user, const QByteArray &password);
    // the address with its user part replaced by "***", for log lines
    static QByteArray masked(const QByteArray &uri);

private:
    void run();
    int login(QString *error);
    int readClock(bool authenticate, QString *error);
    int keepAlive();
    bool sleepFor(int ms);   // false when closed (or a loss was reported) meanwhile
    void post(int event);
    // the service address if it names the device, else empty (decision: only the device)
    QByteArray ownService(const QString &xaddr, QString *error) const;

    const int64_t m_handle;
    const QByteArray m_address;
    const int m_port;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_deviceUrl;
    std::shared_ptr<LanSession> m_gate;

    std::mutex m_soapMutex;   // guards m_soap, m_mediaUrl, m_profiles (one SOAP call at a time)
    OnvifSoap m_soap;
    QByteArray m_mediaUrl;
    QVector<Profile> m_profiles;
    QByteArray m_ptzUrl;
    QByteArray m_imagingUrl;
    std::atomic<bool> m_hasPtz{false};
    std::atomic<bool> m_hasImaging{false};
    std::unique_ptr<OnvifControl> m_control;

    std::mutex m_syncMutex;   // guards the time-sync setting below
    bool m_syncEnabled = false;
    int m_syncMaxError = 0;
    int m_syncInterval = 60;
    int64_t m_nextSync = 0;

    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_failedViews{0};   // views in a row that ended without a frame
    std::atomic<bool> m_streamLost{false};   // the last loss was a live stream's (not the keep-alive's)
    std::atomic<bool> m_unanswered{false};   // ... of a view the camera did not answer
    std::mutex m_wakeMutex;   // guards the sleep of run()
    std::condition_variable m_wake;
    std::thread m_thread;
};
