#include "onvif_control.h"

#include "devkora.h"
#include "devkora_core.h"
#include "onvif_session.h"
#include "onvif_xml.h"

#include <QRegularExpression>

#include <pthread.h>

namespace {

constexpr int kMaxPtzText = 64 * 1024;

struct Direction {
    const char *cmd;
    int x, y;
};
// ONVIF's y is positive upwards, x to the right
const Direction kDirections[] = {{"up", 0, 1},        {"down", 0, -1},      {"left", -1, 0},
                                 {"right", 1, 0},     {"left_up", -1, 1},   {"right_up", 1, 1},
                                 {"left_down", -1, -1}, {"right_down", 1, -1}};

// the panel's speed (1 to 10) as an ONVIF velocity
double velocityOf(const QString &speed)
{
    bool ok = false;
    const int s = speed.toInt(&ok);
    return std::min(std::max(ok ? s : 5, 1), 10) / 10.0;
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'f', 2);
}

QByteArray element(const char *name, const QByteArray &text)
{
    return QByteArray("<") + name + ">" + text + "</" + name + ">";
}

// "Preset N" with N in the panel's range, else 0
int presetNumberOfName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^Preset ([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch m = re.match(name);
    const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
    return n <= OnvifControl::kMaxPresetNumber ? n : 0;
}

int panelNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 1 && n <= OnvifControl::kMaxPresetNumber && QString::number(n) == text ? n : 0;
}

} // namespace

OnvifControl::OnvifControl(OnvifSession *session) : m_session(session)
{
    m_thread = std::thread([this] { run(); });
}

OnvifControl::~OnvifControl()
{
    close();
}

void OnvifControl::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool OnvifControl::enqueue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // a camera that stopped answering must not make the queue grow without bound
        if (m_closed || m_queue.size() >= size_t(kMaxQueued))
            return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void OnvifControl::run()
{
    pthread_setname_np(pthread_self(), "dvk-onvif-ctl");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closed || !m_queue.empty(); });
            if (m_closed)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

void OnvifControl::fail(const char *what, int rc, const QString &error)
{
    // the reason is the camera's text: it goes to the log only, never to a dialog
    DevkoraCore::log(1, "ONVIF %lld: PTZ %s failed (%d): %s", static_cast<long long>(m_session->handle()), what, rc,
                     qPrintable(error.left(300)));
}

int OnvifControl::submitPtz(const QByteArray &text)
{
    const long long handle = static_cast<long long>(m_session->handle());
    OnvifNode root;
    QString error;
    // the panel's texts may carry a channel element in front of the command: one wrapper
    // makes a single document of them
    if (text.size() > kMaxPtzText || !OnvifNode::parse("<ptz>" + text + "</ptz>", kMaxPtzText + 16, &root, &error)) {
        DevkoraCore::log(1, "ONVIF %lld: PTZ text refused: %s", handle,
                         qPrintable(error.isEmpty() ? QString("too long") : error));
        return DVK_ERR_FAILED;
    }
    const OnvifNode *doc = root.child("ptz");
    const QString cmd = doc ? doc->textAt({"cmd"}) : QString();
    auto refuse = [handle](const QString &what) {
        DevkoraCore::log(1, "ONVIF %lld: PTZ \"%s\" has no ONVIF form here; refused", handle,
                         qPrintable(what.left(64)));
        return DVK_ERR_NOT_SUPPORTED;
    };
    if (cmd.isEmpty()) {
        // the attribute forms (3D locate settings): the first element inside the text's own
        const OnvifNode *xml = doc ? doc->child("xml") : nullptr;
        return refuse(xml && !xml->children.empty() ? xml->children.front().name : QString("(no command)"));
    }
    const bool ptz = m_session->hasService(OnvifSession::Service::Ptz);
    const bool imaging = m_session->hasService(OnvifSession::Service::Imaging);
    if (!m_session->loggedIn()) {
        DevkoraCore::log(1, "ONVIF %lld: PTZ \"%s\" before the login; refused", handle, qPrintable(cmd.left(64)));
        return DVK_ERR_NETWORK;
    }

    for (const Direction &d : kDirections) {
        if (cmd != QLatin1String(d.cmd))
            continue;
        if (!ptz)
            return refuse(cmd);
        const double pan = velocityOf(doc->textAt({"panspeed"}));
        const double tilt = velocityOf(doc->textAt({"tiltspeed"}));
        const QByteArray velocity = "<tt:PanTilt x=\"" + number(d.x * pan) + "\" y=\"" + number(d.y * tilt) + "\"/>";
        return enqueue([this, velocity] { doMove(velocity, false, "move"); }) ? 0 : DVK_ERR_FAILED;
    }
    if (cmd == "zoomtele" || cmd == "zoomwide") {
        if (!ptz)
            return refuse(cmd);
        const QByteArray velocity = "<tt:Zoom x=\"" + number(cmd == "zoomtele" ? 0.5 : -0.5) + "\"/>";
        return enqueue([this, velocity] { doMove(velocity, false, "zoom"); }) ? 0 : DVK_ERR_FAILED;
    }
    if (cmd == "FocusFarAutoOff" || cmd == "FocusNearAutoOff") {
        if (!imaging)
            return refuse(cmd);
        const QByteArray speed = number(cmd == "FocusFarAutoOff" ? 0.5 : -0.5);
        return enqueue([this, speed] { doMove(speed, true, "focus"); }) ? 0 : DVK_ERR_FAILED;
    }
    if (cmd == "stop") {
        if (!ptz && !imaging)
            return refuse(cmd);
        return enqueue([this] { doStop(); }) ? 0 : DVK_ERR_FAILED;
    }
    if (cmd == "ptz_reset") {
        if (!ptz)
            return refuse(cmd);
        return enqueue([this] {
                   OnvifNode answer;
                   QString e;
                   const QByteArray token = onvif::escape(QString::fromUtf8(m_session->mainProfile().token));
                   const int rc = m_session->request(OnvifSession::Service::Ptz,
                                                     "<tptz:GotoHomePosition>" + element("tptz:ProfileToken", token) +
                                                         "</tptz:GotoHomePosition>",
                                                     &answer, &e);
                   if (rc != 0)
                       fail("home position", rc, e);
               })
                   ? 0
                   : DVK_ERR_FAILED;
    }
    if (cmd == "setpreset" || cmd == "callpreset" || cmd == "clearpreset" || cmd == "GetPresetList") {
        if (!ptz)
            return refuse(cmd);
        const QString key = doc->textAt({"preset"});
        if (cmd != "GetPresetList" && key.isEmpty()) {
            DevkoraCore::log(1, "ONVIF %lld: PTZ %s without a preset; refused", handle, qPrintable(cmd));
            return DVK_ERR_FAILED;
        }
        if (cmd == "setpreset" && !panelNumber(key) && key.toUtf8().size() > 63) {
            DevkoraCore::log(1, "ONVIF %lld: preset name of %d bytes refused", handle, key.toUtf8().size());
            return DVK_ERR_FAILED;
        }
        return enqueue([this, cmd, key] { doPreset(cmd, key); }) ? 0 : DVK_ERR_FAILED;
    }
    // iris (ONVIF has it only as an exposure setting), cruise routes, tracks, 3D locate,
    // the watch guard and the maker's own switches
    return refuse(cmd);
}

void OnvifControl::doMove(const QByteArray &body, bool imaging, const char *what)
{
    const OnvifSession::Profile profile = m_session->mainProfile();
    OnvifNode answer;
    QString error;
    int rc;
    if (imaging) {
        if (profile.videoSource.isEmpty()) {
            fail(what, DVK_ERR_NOT_SUPPORTED, "the main profile names no video source");
            return;
        }
        rc = m_session->request(OnvifSession::Service::Imaging,
                                "<timg:Move>" +
                                    element("timg:VideoSourceToken", onvif::escape(QString::fromUtf8(profile.videoSource))) +
                                    "<timg:Focus><tt:Continuous><tt:Speed>" + body +
                                    "</tt:Speed></tt:Continuous></timg:Focus></timg:Move>",
                                &answer, &error);
        m_focusMoving = rc == 0;
    } else {
        rc = m_session->request(OnvifSession::Service::Ptz,
                                "<tptz:ContinuousMove>" +
                                    element("tptz:ProfileToken", onvif::escape(QString::fromUtf8(profile.token))) +
                                    "<tptz:Velocity>" + body + "</tptz:Velocity></tptz:ContinuousMove>",
                                &answer, &error);
    }
    if (rc != 0)
        fail(what, rc, error);
}

void OnvifControl::doStop()
{
    const OnvifSession::Profile profile = m_session->mainProfile();
    OnvifNode answer;
    QString error;
    if (m_focusMoving) {
        m_focusMoving = false;
        const int rc = m_session->request(
            OnvifSession::Service::Imaging,
            "<timg:Stop>" + element("timg:VideoSourceToken", onvif::escape(QString::fromUtf8(profile.videoSource))) +
                "</timg:Stop>",
            &answer, &error);
        if (rc != 0)
            fail("focus stop", rc, error);
    }
    if (!m_session->hasService(OnvifSession::Service::Ptz))
        return;
    const int rc = m_session->request(OnvifSession::Service::Ptz,
                                      "<tptz:Stop>" +
                                          element("tptz:ProfileToken", onvif::escape(QString::fromUtf8(profile.token))) +
                                          "<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true</tptz:Zoom></tptz:Stop>",
                                      &answer, &error);
    if (rc != 0)
        fail("stop", rc, error);
}

int OnvifControl::listPresets(QVector<Preset> *presets, QString *error)
{
    OnvifNode answer;
    const QByteArray token = onvif::escape(QString::fromUtf8(m_session->mainProfile().token));
    const int rc = m_session->request(OnvifSession::Service::Ptz,
                                      "<tptz:GetPresets>" + element("tptz:ProfileToken", token) + "</tptz:GetPresets>",
                                      &answer, error);
    if (rc != 0)
        return rc;
    presets->clear();
    for (const OnvifNode *p : answer.findAll("Preset")) {
        Preset preset;
        preset.token = p->attributes.value("token").toUtf8();
        preset.name = p->textAt({"Name"});
        if (preset.token.isEmpty() || preset.token.size() > 64)
            continue;
        presets->push_back(preset);
        if (presets->size() >= kMaxPresetNumber)
            break;
    }
    numberPresets(*presets);
    return 0;
}

void OnvifControl::numberPresets(const QVector<Preset> &presets)
{
    // tokens the camera no longer lists give their numbers back
    QMap<QByteArray, int> kept;
    for (const Preset &p : presets)
        if (m_numbers.contains(p.token))
            kept.insert(p.token, m_numbers.value(p.token));
    m_numbers = kept;
    auto used = [this](int n) {
        for (int v : m_numbers)
            if (v == n)
                return true;
        return false;
    };
    for (const Preset &p : presets) {
        if (m_numbers.contains(p.token))
            continue;
        int n = presetNumberOfName(p.name);
        if (n == 0 || used(n))
            for (n = 1; n <= kMaxPresetNumber && used(n); ++n) {
            }
        if (n <= kMaxPresetNumber)
            m_numbers.insert(p.token, n);
    }
}

int OnvifControl::findPreset(const QString &key, const QVector<Preset> &presets, Preset *found) const
{
    for (const Preset &p : presets)
        if (p.name == key) {
            *found = p;
            return 1;
        }
    if (const int n = panelNumber(key))
        for (const Preset &p : presets)
            if (m_numbers.value(p.token) == n) {
                *found = p;
                return 1;
            }
    return 0;
}

QByteArray OnvifControl::presetListAnswer(const QMap<int, QPair<QByteArray, QString>> &byNumber)
{
    QByteArray list = QByteArray::number(byNumber.size()) + "^";
    for (auto it = byNumber.constBegin(); it != byNumber.constEnd(); ++it) {
        const QString &name = it.value().second;
        const QByteArray utf8 = name.toUtf8();
        // a name the panel would split, cut, take for a number or for another list is
        // listed by its number instead
        const bool byName = !name.isEmpty() && presetNumberOfName(name) != it.key() && !panelNumber(name) &&
                            utf8.size() <= 63 && !name.contains('^') && !name.contains('\n') &&
                            !name.contains('\r') && !name.contains("GetLocusList") && !name.contains("<GetOrbitList") &&
                            !name.contains("<GetLocateCfg") && !name.contains("<guard>");
        list += (byName ? utf8 : QByteArray::number(it.key())) + "^";
    }
    return "<xml>\n" + list + "\n</xml>";
}

void OnvifControl::doPreset(const QString &cmd, const QString &key)
{
    QVector<Preset> presets;
    QString error;
    int rc = listPresets(&presets, &error);
    if (rc != 0) {
        fail("preset list", rc, error);
        return;
    }
    const QByteArray profile = onvif::escape(QString::fromUtf8(m_session->mainProfile().token));
    if (cmd == "GetPresetList") {
        QMap<int, QPair<QByteArray, QString>> byNumber;
        for (const Preset &p : presets)
            if (m_numbers.contains(p.token))
                byNumber.insert(m_numbers.value(p.token), qMakePair(p.token, p.name));
        m_session->postPtzAnswer(presetListAnswer(byNumber));
        return;
    }
    Preset found;
    const bool exists = findPreset(key, presets, &found);
    OnvifNode answer;
    if (cmd == "setpreset") {
        const int n = exists ? 0 : panelNumber(key);
        // an existing preset keeps its token and name and takes the current position
        const QString name = exists ? found.name : n ? QString("Preset %1").arg(n) : key;
        QByteArray body = "<tptz:SetPreset>" + element("tptz:ProfileToken", profile) +
                          element("tptz:PresetName", onvif::escape(name));
        if (exists)
            body += element("tptz:PresetToken", onvif::escape(QString::fromUtf8(found.token)));
        rc = m_session->request(OnvifSession::Service::Ptz, body + "</tptz:SetPreset>", &answer, &error);
        if (rc != 0) {
            fail("preset set", rc, error);
            return;
        }
        const QByteArray token = answer.textAt({"PresetToken"}).toUtf8();
        if (n && !token.isEmpty() && token.size() <= 64)
            m_numbers.insert(token, n);
        return;
    }
    if (!exists) {
        fail(cmd == "callpreset" ? "preset call" : "preset delete", DVK_ERR_FAILED,
             QString("the camera lists no preset \"%1\"").arg(key.left(64)));
        return;
    }
    const QByteArray token = element("tptz:PresetToken", onvif::escape(QString::fromUtf8(found.token)));
    if (cmd == "callpreset") {
        rc = m_session->request(OnvifSession::Service::Ptz,
                                "<tptz:GotoPreset>" + element("tptz:ProfileToken", profile) + token + "</tptz:GotoPreset>",
                                &answer, &error);
        if (rc != 0)
            fail("preset call", rc, error);
        return;
    }
    rc = m_session->request(OnvifSession::Service::Ptz,
                            "<tptz:RemovePreset>" + element("tptz:ProfileToken", profile) + token + "</tptz:RemovePreset>",
                            &answer, &error);
    if (rc != 0)
        fail("preset delete", rc, error);
    else
        m_numbers.remove(found.token);
}

QString OnvifControl::posixZone(const QDateTime &local)
{
    const int east = local.offsetFromUtc();
    if (east == 0)
        return QStringLiteral("UTC0");
    // POSIX counts hours west of Greenwich
    const int west = -east;
    const int a = std::abs(west);
    return QString::asprintf("UTC%c%02d:%02d", west < 0 ? '-' : '+', a / 3600, a % 3600 / 60);
}

int OnvifControl::submitClock(const QDateTime &utc, int answerCode)
{
    if (!m_session->loggedIn())
        return DVK_ERR_NETWORK;
    const QDateTime t = utc.toUTC();
    if (!t.isValid())
        return DVK_ERR_FAILED;
    const qint64 queuedAt = QDateTime::currentMSecsSinceEpoch();
    const bool taken = enqueue([this, t, answerCode, queuedAt] {
        // a clock setting that waited in the queue is later by that much
        const QDateTime at = t.addMSecs(std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - queuedAt));
        const QByteArray body =
            "<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType>"
            "<tds:DaylightSavings>false</tds:DaylightSavings><tds:TimeZone><tt:TZ>" +
            onvif::escape(posixZone(QDateTime::currentDateTime())) + "</tt:TZ></tds:TimeZone><tds:UTCDateTime><tt:Date>" +
            element("tt:Year", QByteArray::number(at.date().year())) +
            element("tt:Month", QByteArray::number(at.date().month())) +
            element("tt:Day", QByteArray::number(at.date().day())) + "</tt:Date><tt:Time>" +
            element("tt:Hour", QByteArray::number(at.time().hour())) +
            element("tt:Minute", QByteArray::number(at.time().minute())) +
            element("tt:Second", QByteArray::number(at.time().second())) +
            "</tt:Time></tds:UTCDateTime></tds:SetSystemDateAndTime>";
        QString error;
        const int rc = m_session->setClock(body, &error);
        if (rc != 0)
            DevkoraCore::log(1, "ONVIF %lld: setting the clock failed (%d): %s",
                             static_cast<long long>(m_session->handle()), rc, qPrintable(error.left(300)));
        else
            DevkoraCore::log(2, "ONVIF %lld: clock set", static_cast<long long>(m_session->handle()));
        if (answerCode)
            m_session->postCommandAnswer(answerCode, std::max(rc, -128));
    });
    return taken ? 0 : DVK_ERR_FAILED;
}

int OnvifControl::submitReboot(int answerCode)
{
    if (!m_session->loggedIn())
        return DVK_ERR_NETWORK;
    const bool taken = enqueue([this, answerCode] {
        OnvifNode answer;
        QString error;
        const int rc = m_session->request(OnvifSession::Service::Device, "<tds:SystemReboot/>", &answer, &error);
        if (rc != 0) {
            DevkoraCore::log(1, "ONVIF %lld: reboot failed (%d): %s", static_cast<long long>(m_session->handle()), rc,
                             qPrintable(error.left(300)));
        } else {
            DevkoraCore::log(2, "ONVIF %lld: the camera restarts: %s", static_cast<long long>(m_session->handle()),
                             qPrintable(answer.textAt({"Message"}).left(100)));
        }
        if (answerCode)
            m_session->postCommandAnswer(answerCode, std::max(rc, -128));
        if (rc == 0)
            m_session->rebooting();
    });
    return taken ? 0 : DVK_ERR_FAILED;
}
