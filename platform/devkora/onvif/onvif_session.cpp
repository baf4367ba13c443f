#include "onvif_session.h"

#include "devkora.h"
#include "onvif_control.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "lan_session.h"

#include <QDateTime>
#include <QUrl>

#include <pthread.h>

namespace {

std::mutex g_registryMutex;   // guards g_registry
std::map<int64_t, std::shared_ptr<OnvifSession>> g_registry;

int setting(const char *key, int minimum)
{
    return std::max(minimum, DevkoraSettings::instance().number(QString::fromLatin1(key)));
}

const char *kGetSystemDateAndTime = "<tds:GetSystemDateAndTime/>";
const char *kGetCapabilities = "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>";
const char *kGetServices = "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>";
const char *kGetDeviceInformation = "<tds:GetDeviceInformation/>";
const char *kGetProfiles = "<trt:GetProfiles/>";

} // namespace

OnvifSession::OnvifSession(int64_t handle, QByteArray address, int port, QByteArray user, QByteArray password)
    : m_handle(handle), m_address(std::move(address)), m_port(port), m_user(user), m_password(password),
      m_soap(user, password)
{
    m_deviceUrl = "http://" + m_address + ":" + QByteArray::number(m_port) + "/onvif/device_service";
    LanSession::Params p;
    p.address = m_address;
    p.port = m_port;
    m_gate = std::make_shared<LanSession>(handle, p);
    m_control = std::make_unique<OnvifControl>(this);
}

OnvifSession::~OnvifSession()
{
    close();
    m_password.fill('\0');
}

void OnvifSession::add(const std::shared_ptr<OnvifSession> &s)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry[s->handle()] = s;
}

std::shared_ptr<OnvifSession> OnvifSession::find(int64_t handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(handle);
    return it == g_registry.end() ? nullptr : it->second;
}

std::shared_ptr<OnvifSession> OnvifSession::take(int64_t handle)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(handle);
    if (it == g_registry.end())
        return nullptr;
    auto s = it->second;
    g_registry.erase(it);
    return s;
}

std::map<int64_t, std::shared_ptr<OnvifSession>> OnvifSession::takeAll()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::map<int64_t, std::shared_ptr<OnvifSession>> all;
    all.swap(g_registry);
    return all;
}

QByteArray OnvifSession::withCredentials(const QByteArray &uri, const QByteArray &user, const QByteArray &password)
{
    QUrl url(QString::fromUtf8(uri));
    if (!user.isEmpty()) {
        url.setUserName(QString::fromUtf8(user));
        url.setPassword(QString::fromUtf8(password));
    }
    return url.toEncoded();
}

QByteArray OnvifSession::masked(const QByteArray &uri)
{
    QUrl url(QString::fromUtf8(uri));
    if (!url.userInfo().isEmpty()) {
        url.setUserInfo(QString());
        const QByteArray plain = url.toEncoded();
        const int at = plain.indexOf("://");
        return at < 0 ? QByteArray("***") : plain.left(at + 3) + "***@" + plain.mid(at + 3);
    }
    return url.toEncoded();
}

void OnvifSession::start()
{
    auto self = shared_from_this();
    m_thread = std::thread([self] { self->run(); });
}

void OnvifSession::close()
{
    if (m_closed.exchange(true))
        return;
    // the control thread's requests end within the command time-out; none starts after
    m_control->close();
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    // waits for a status callback of this handle that runs now; none follows
    m_gate->close();
}

void OnvifSession::post(int event)
{
    DevkoraCore::instance().postStatus(m_handle, event, {}, false, m_gate);
}

bool OnvifSession::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_closed.load() || m_lost.load(); });
    return !m_closed;
}

QByteArray OnvifSession::ownService(const QString &xaddr, QString *error) const
{
    // a device may list several addresses; the one on the device's own host is taken
    for (const QString &candidate : xaddr.split(' ', Qt::SkipEmptyParts)) {
        const QUrl url(candidate);
        if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
            url.host().toLatin1() == m_address)
            return url.toEncoded();
    }
    *error = QString("the service address %1 names another host than the device").arg(xaddr.left(200));
    return {};
}

int OnvifSession::readClock(bool authenticate, QString *error)
{
    OnvifNode body;
    const int timeout = setting("link/connect_timeout_ms", 200);
    const int rc = m_soap.call(m_deviceUrl, kGetSystemDateAndTime, authenticate, &body, error, timeout);
    if (rc != 0)
        return rc;
    const OnvifNode *utc = body.find("UTCDateTime");
    if (!utc) {
        *error = "the clock answer has no UTCDateTime";
        return DVK_ERR_XML;
    }
    const QDate date(utc->textAt({"Date", "Year"}).toInt(), utc->textAt({"Date", "Month"}).toInt(),
                     utc->textAt({"Date", "Day"}).toInt());
    const QTime time(utc->textAt({"Time", "Hour"}).toInt(), utc->textAt({"Time", "Minute"}).toInt(),
                     utc->textAt({"Time", "Second"}).toInt());
    const QDateTime device(date, time, Qt::UTC);
    if (!device.isValid()) {
        *error = "the clock answer holds no valid time";
        return DVK_ERR_XML;
    }
    m_soap.setClockOffsetMs(device.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch());
    return 0;
}

int OnvifSession::login(QString *error)
{
    std::lock_guard<std::mutex> lock(m_soapMutex);
    const int timeout = setting("link/command_timeout_ms", 500);
    // the clock first: every token's creation time is on the device's clock
    int rc = readClock(false, error);
    if (rc == DVK_ERR_USER_PASSWORD)
        rc = readClock(true, error);   // some devices want a login even for their clock
    if (rc != 0)
        return rc;
    OnvifNode body;
    QString media, ptz, imaging;
    rc = m_soap.call(m_deviceUrl, kGetCapabilities, true, &body, error, timeout);
    if (rc == 0) {
        const OnvifNode *caps = body.find("Capabilities");
        auto xaddr = [caps](const char *name) {
            const OnvifNode *n = caps ? caps->child(name) : nullptr;
            return n ? n->textAt({"XAddr"}) : QString();
        };
        media = xaddr("Media");
        ptz = xaddr("PTZ");
        imaging = xaddr("Imaging");
    } else if (rc == DVK_ERR_XML) {
        // a device without GetCapabilities lists its services instead
        rc = m_soap.call(m_deviceUrl, kGetServices, true, &body, error, timeout);
        if (rc == 0)
            for (const OnvifNode *s : body.findAll("Service")) {
                const QString ns = s->textAt({"Namespace"});
                const QString addr = s->child("XAddr") ? s->child("XAddr")->text : QString();
                if (ns == "http://www.onvif.org/ver10/media/wsdl")
                    media = addr;
                else if (ns == "http://www.onvif.org/ver20/ptz/wsdl")
                    ptz = addr;
                else if (ns == "http://www.onvif.org/ver20/imaging/wsdl")
                    imaging = addr;
            }
    }
    if (rc != 0)
        return rc;
    if (media.isEmpty()) {
        *error = "the device names no media service";
        return DVK_ERR_XML;
    }
    m_mediaUrl = ownService(media, error);
    if (m_mediaUrl.isEmpty())
        return DVK_ERR_XML;
    // PTZ and imaging are optional: a camera without them (or naming another host) only
    // has its PTZ texts refused
    QString ignored;
    m_ptzUrl = ptz.isEmpty() ? QByteArray() : ownService(ptz, &ignored);
    m_imagingUrl = imaging.isEmpty() ? QByteArray() : ownService(imaging, &ignored);
    m_hasPtz = !m_ptzUrl.isEmpty();
    m_hasImaging = !m_imagingUrl.isEmpty();
    rc = m_soap.call(m_deviceUrl, kGetDeviceInformation, true, &body, error, timeout);
    if (rc != 0)
        return rc;
    DevkoraCore::log(2, "ONVIF %lld: %s %s, firmware %s", static_cast<long long>(m_handle),
                     qPrintable(body.textAt({"Manufacturer"}).left(64)), qPrintable(body.textAt({"Model"}).left(64)),
                     qPrintable(body.textAt({"FirmwareVersion"}).left(64)));
    rc = m_soap.call(m_mediaUrl, kGetProfiles, true, &body, error, timeout);
    if (rc != 0)
        return rc;
    QVector<Profile> profiles;
    for (const OnvifNode *p : body.findAll("Profiles")) {
        Profile profile;
        profile.token = p->attributes.value("token").toUtf8();
        profile.name = p->textAt({"Name"});
        if (const OnvifNode *enc = p->find("VideoEncoderConfiguration")) {
            profile.encoding = enc->textAt({"Encoding"});
            profile.width = enc->textAt({"Resolution", "Width"}).toInt();
            profile.height = enc->textAt({"Resolution", "Height"}).toInt();
            profile.fps = enc->textAt({"RateControl", "FrameRateLimit"}).toInt();
        }
        if (const OnvifNode *src = p->find("VideoSourceConfiguration"))
            profile.videoSource = src->textAt({"SourceToken"}).left(64).toUtf8();
        if (!profile.token.isEmpty() && profile.token.size() <= 64)
            profiles.push_back(profile);
        if (profiles.size() >= 16)
            break;
    }
    if (profiles.isEmpty()) {
        *error = "the device lists no media profile";
        return DVK_ERR_XML;
    }
    m_profiles = profiles;
    return 0;
}

int OnvifSession::keepAlive()
{
    std::lock_guard<std::mutex> lock(m_soapMutex);
    QString error;
    const int rc = readClock(false, &error);
    if (rc != 0 && rc != DVK_ERR_USER_PASSWORD)
        DevkoraCore::log(2, "ONVIF %lld: keep-alive failed: %s", static_cast<long long>(m_handle), qPrintable(error));
    if (rc == 0) {
        std::lock_guard<std::mutex> sync(m_syncMutex);
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        if (m_syncEnabled && now >= m_nextSync &&
            std::llabs(m_soap.clockOffsetMs()) > int64_t(m_syncMaxError) * 1000) {
            m_nextSync = now + int64_t(m_syncInterval) * 1000;
            DevkoraCore::log(2, "ONVIF %lld: the camera clock is %lld ms off; setting it",
                             static_cast<long long>(m_handle), static_cast<long long>(m_soap.clockOffsetMs()));
            m_control->submitClock(QDateTime::currentDateTimeUtc(), 0);
        }
    }
    // a device that wants a login for its clock still answered: it is there
    return rc == DVK_ERR_USER_PASSWORD ? 0 : rc;
}

void OnvifSession::setTimeSync(bool enabled, int maxErrorSeconds, int intervalSeconds)
{
    std::lock_guard<std::mutex> lock(m_syncMutex);
    m_syncEnabled = enabled;
    m_syncMaxError = std::max(0, maxErrorSeconds);
    m_syncInterval = std::max(1, intervalSeconds);
    m_nextSync = 0;
}

bool OnvifSession::hasService(Service service) const
{
    switch (service) {
    case Service::Ptz: return m_hasPtz;
    case Service::Imaging: return m_hasImaging;
    default: return true;
    }
}

int OnvifSession::request(Service service, const QByteArray &body, OnvifNode *answer, QString *error)
{
    if (!m_loggedIn) {
        *error = "the camera is not logged in";
        return DVK_ERR_NETWORK;
    }
    std::lock_guard<std::mutex> lock(m_soapMutex);
    const QByteArray &url = service == Service::Device ? m_deviceUrl
                            : service == Service::Media ? m_mediaUrl
                            : service == Service::Ptz   ? m_ptzUrl
                                                        : m_imagingUrl;
    if (url.isEmpty()) {
        *error = "the camera offers no such service";
        return DVK_ERR_NOT_SUPPORTED;
    }
    return m_soap.call(url, body, true, answer, error, setting("link/command_timeout_ms", 500));
}

OnvifSession::Profile OnvifSession::mainProfile()
{
    std::lock_guard<std::mutex> lock(m_soapMutex);
    return m_profiles.isEmpty() ? Profile() : m_profiles.first();
}

int OnvifSession::setClock(const QByteArray &body, QString *error)
{
    OnvifNode answer;
    int rc = request(Service::Device, body, &answer, error);
    if (rc != 0)
        return rc;
    std::lock_guard<std::mutex> lock(m_soapMutex);
    QString readError;
    // the next tokens' creation time is on the clock just set
    if (readClock(false, &readError) != 0)
        DevkoraCore::log(2, "ONVIF %lld: the clock could not be read back: %s", static_cast<long long>(m_handle),
                         qPrintable(readError));
    return 0;
}

void OnvifSession::rebooting()
{
    // as a lost stream: the run loop reports the loss and logs in again once it answers
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_lost = true;
    }
    m_wake.notify_all();
}

void OnvifSession::postPtzAnswer(const QByteArray &body)
{
    DevkoraCore::instance().postStatus(m_handle, DVK_EVENT_PTZ_ANSWER, body, true, m_gate);
}

void OnvifSession::postCommandAnswer(int code, int status, const QByteArray &xml)
{
    DevkoraCore::instance().postAnswer(m_handle, DVK_ANSWER_WORD(code, status), xml, !xml.isEmpty(), m_gate);
}

void OnvifSession::streamLost(ViewEnd how)
{
    // an unreachable camera says nothing of how its views fare: the count stays
    if (how == ViewEnd::Played)
        m_failedViews = 0;
    else if (how == ViewEnd::Failed)
        ++m_failedViews;
    if (!m_loggedIn)
        return;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_lost = true;
        m_streamLost = true;
        m_unanswered = how == ViewEnd::Unanswered;
    }
    m_wake.notify_all();
}

int OnvifSession::retryPauseMs(int failedViews)
{
    const int base = setting("onvif/retry_ms", 1);
    const int most = std::max(base, setting("onvif/retry_max_ms", 1));
    const int doublings = std::min(std::max(failedViews - 1, 0), 16);
    return int(std::min<int64_t>(most, int64_t(base) << doublings));
}

void OnvifSession::run()
{
    pthread_setname_np(pthread_self(), "dvk-onvif");
    bool failureReported = false;
    while (!m_closed) {
        QString error;
        const int rc = login(&error);
        if (m_closed)
            break;
        if (rc == DVK_ERR_USER_PASSWORD) {
            // as on the LAN: a refused login is reported once and not tried again
            DevkoraCore::log(1, "ONVIF login %lld to %s:%d refused: %s", static_cast<long long>(m_handle),
                             m_address.constData(), m_port, qPrintable(error));
            post(DVK_EVENT_WRONG_PASSWORD);
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_closed.load(); });
            break;
        }
        if (rc != 0) {
            DevkoraCore::log(1, "ONVIF login %lld to %s:%d failed (%d): %s", static_cast<long long>(m_handle),
                             m_address.constData(), m_port, rc, qPrintable(error));
            if (!failureReported)
                post(DVK_EVENT_CONNECTION_LOST);
            failureReported = true;
            if (!sleepFor(setting("link/reconnect_ms", 100)))
                break;
            continue;
        }
        failureReported = false;
        m_lost = false;
        m_loggedIn = true;
        DevkoraCore::log(2, "ONVIF login %lld to %s:%d done (clock offset %lld ms)", static_cast<long long>(m_handle),
                         m_address.constData(), m_port, static_cast<long long>(m_soap.clockOffsetMs()));
        post(DVK_EVENT_LOGGED_IN);
        int missed = 0;
        while (sleepFor(setting("link/keepalive_ms", 100))) {
            if (m_lost) {
                DevkoraCore::log(1, "ONVIF %lld: a live stream was lost; logging in again",
                                 static_cast<long long>(m_handle));
                break;
            }
            // two missed keep-alives end the login, as two missed pongs end a LAN link
            missed = keepAlive() == 0 ? 0 : missed + 1;
            if (missed >= 2)
                break;
        }
        m_loggedIn = false;
        if (m_closed)
            break;
        post(DVK_EVENT_CONNECTION_LOST);
        failureReported = true;
        bool streamLost, unanswered;
        {
            std::lock_guard<std::mutex> lock(m_wakeMutex);
            m_lost = false;
            streamLost = m_streamLost.exchange(false);
            unanswered = m_unanswered.exchange(false);
        }
        // A camera whose RTSP side keeps failing would otherwise have its views started
        // again at once after each login (a core kept busy by a redirect loop or endless
        // answers): the pause grows while views end without a frame. One that did not
        // answer at all is away, and is tried again after the shortest pause.
        int pause = setting("link/reconnect_ms", 100);
        if (streamLost && unanswered) {
            pause = retryPauseMs(0);
            DevkoraCore::log(1, "ONVIF %lld: logging in again in %d ms (the camera did not answer the view)",
                             static_cast<long long>(m_handle), pause);
        } else if (streamLost) {
            const int failed = m_failedViews;
            pause = retryPauseMs(failed);
            DevkoraCore::log(1, "ONVIF %lld: logging in again in %d ms (%d views in a row ended without a frame)",
                             static_cast<long long>(m_handle), pause, failed);
        }
        if (!sleepFor(pause))
            break;
    }
    m_loggedIn = false;
}

int OnvifSession::streamUri(int stream, QByteArray *uri, Profile *profile, QString *error)
{
    if (!m_loggedIn) {
        *error = "the camera is not logged in";
        return DVK_ERR_NETWORK;
    }
    std::lock_guard<std::mutex> lock(m_soapMutex);
    if (m_profiles.isEmpty()) {
        *error = "the camera lists no profile";
        return DVK_ERR_NETWORK;
    }
    // main stream: the first profile; sub stream: the second (the first when there is one)
    const int index = std::min(std::max(stream, 0), m_profiles.size() - 1);
    *profile = m_profiles[index];
    const QByteArray body = "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                            "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                            "<trt:ProfileToken>" +
                            onvif::escape(QString::fromUtf8(profile->token)) + "</trt:ProfileToken></trt:GetStreamUri>";
    OnvifNode answer;
    const int rc = m_soap.call(m_mediaUrl, body, true, &answer, error, setting("link/command_timeout_ms", 500));
    if (rc != 0)
        return rc;
    const QString text = answer.textAt({"MediaUri", "Uri"});
    const QUrl url(text);
    if (!url.isValid() || url.scheme() != "rtsp") {
        *error = QString("the stream address \"%1\" is not an RTSP address").arg(text.left(200));
        return DVK_ERR_XML;
    }
    // the login's credentials go only to the device itself
    if (url.host().toLatin1() != m_address) {
        *error = QString("the stream address names host %1, not the device").arg(url.host().left(100));
        return DVK_ERR_XML;
    }
    *uri = withCredentials(url.toEncoded(QUrl::RemoveUserInfo), m_user, m_password);
    return 0;
}
