#include "onvif_camera.h"

#include "discovery_responder.h"
#include "onvif_rtsp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QTcpSocket>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

constexpr int kMaxRequest = 256 * 1024;
constexpr qint64 kTokenWindowMs = 5 * 60 * 1000;
constexpr int kRebootMs = 1000;
constexpr int kMaxPresets = 64;

QByteArray esc(const QString &t)
{
    return t.toHtmlEscaped().toUtf8();
}

QByteArray envelope(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\">"
           "<s:Body>" + body + "</s:Body></s:Envelope>";
}

QByteArray fault(const char *code, const char *subcode, const char *reason)
{
    return envelope(QByteArray("<s:Fault><s:Code><s:Value>") + code + "</s:Value><s:Subcode><s:Value>" + subcode +
                    "</s:Value></s:Subcode></s:Code><s:Reason><s:Text xml:lang=\"en\">" + reason +
                    "</s:Text></s:Reason></s:Fault>");
}

// the request's first Body element and the texts of the elements we read
struct Request {
    QByteArray operation;
    QByteArray profileToken;
    QByteArray user, password, passwordType, nonce, created;
    bool ok = false;
};

Request readRequest(const QByteArray &xml)
{
    Request r;
    QXmlStreamReader x(xml);
    bool inBody = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::DTD)
            return r;   // no entity of a client's is expanded
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = x.name();
        if (name == QLatin1String("Body")) {
            inBody = true;
        } else if (inBody && r.operation.isEmpty()) {
            r.operation = name.toLatin1();
        } else if (name == QLatin1String("ProfileToken")) {
            r.profileToken = x.readElementText().trimmed().toUtf8();
        } else if (name == QLatin1String("Username")) {
            r.user = x.readElementText().trimmed().toUtf8();
        } else if (name == QLatin1String("Password")) {
            r.passwordType = x.attributes().value("Type").toLatin1();
            r.password = x.readElementText().trimmed().toUtf8();
        } else if (name == QLatin1String("Nonce")) {
            r.nonce = QByteArray::fromBase64(x.readElementText().trimmed().toLatin1());
        } else if (name == QLatin1String("Created")) {
            r.created = x.readElementText().trimmed().toLatin1();
        }
    }
    r.ok = !x.hasError() && !r.operation.isEmpty();
    return r;
}

QHash<QByteArray, QByteArray> digestFields(const QByteArray &header)
{
    QHash<QByteArray, QByteArray> f;
    static const QRegularExpression re("(\\w+)=(\"([^\"]*)\"|([^,\\s]*))");
    auto it = re.globalMatch(QString::fromLatin1(header.mid(7)));
    while (it.hasNext()) {
        const auto m = it.next();
        f.insert(m.captured(1).toLatin1().toLower(),
                 (m.captured(3).isNull() ? m.captured(4) : m.captured(3)).toLatin1());
    }
    return f;
}

QByteArray md5Hex(const QByteArray &s)
{
    return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex();
}

// Texts and attributes of a request's Body by local name, the first of each:
// "PresetName", "PanTilt@x". Enough for the flat PTZ, imaging and clock requests.
QHash<QString, QString> bodyFields(const QByteArray &xml)
{
    QHash<QString, QString> f;
    QXmlStreamReader x(xml);
    QStringList open;
    QSet<QString> done;
    bool inBody = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::DTD)
            return {};
        if (t == QXmlStreamReader::StartElement) {
            const QString name = x.name().toString();
            open << name;
            if (name == QLatin1String("Body")) {
                inBody = true;
                continue;
            }
            if (!inBody)
                continue;
            if (!f.contains(name))
                f.insert(name, QString());
            for (const QXmlStreamAttribute &a : x.attributes())
                if (!f.contains(name + "@" + a.name()))
                    f.insert(name + "@" + a.name(), a.value().toString());
        } else if (t == QXmlStreamReader::EndElement) {
            if (!open.isEmpty())
                done.insert(open.takeLast());
        } else if (t == QXmlStreamReader::Characters && inBody && !open.isEmpty() && !done.contains(open.last())) {
            // the reader may hand a text over in pieces (around an entity)
            f[open.last()] += x.text().toString();
        }
    }
    for (QString &v : f)
        v = v.trimmed();
    return f;
}

} // namespace

OnvifCamera::OnvifCamera(const DeviceConfig &config, QObject *parent)
    : QObject(parent), m_config(config), m_state(std::make_shared<State>())
{
    m_state->clockOffsetMs = config.clockOffsetMs;
}

OnvifCamera::~OnvifCamera()
{
    if (m_rtsp)
        m_rtsp->stop();
}

qint64 OnvifCamera::deviceNowMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_state->clockOffsetMs.load();
}

quint16 OnvifCamera::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 OnvifCamera::rtspPort() const
{
    return m_rtsp ? m_rtsp->port() : 0;
}

int OnvifCamera::rtspClients() const
{
    return m_rtsp ? m_rtsp->clients() : 0;
}

void OnvifCamera::dropRtspClients()
{
    if (m_rtsp)
        m_rtsp->dropClients();
}

QByteArray OnvifCamera::deviceServiceUrl() const
{
    return "http://" + m_address.toString().toLatin1() + ":" + QByteArray::number(port()) + "/onvif/device_service";
}

bool OnvifCamera::listen(const QHostAddress &address, QString *error)
{
    m_address = address;
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, m_config.port)) {
        *error = QString("%1: ONVIF service on %2:%3: %4")
                     .arg(m_config.name, address.toString()).arg(m_config.port).arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &OnvifCamera::onConnection);
    m_boundPort = m_server->serverPort();

    OnvifRtsp::Options r;
    r.address = address.toString();
    r.port = m_config.rtspPort;
    r.user = m_config.user;
    r.password = m_config.password;
    const std::shared_ptr<State> state = m_state;
    // the burned-in time follows a clock that SetSystemDateAndTime moves
    r.clock = [state] { return QDateTime::currentMSecsSinceEpoch() + state->clockOffsetMs.load(); };
    for (int i = 0; i < 2; ++i) {
        const DeviceConfig::Video &v = i == 0 ? m_config.main : m_config.sub;
        OnvifRtsp::Stream s;
        s.path = i == 0 ? "/main" : "/sub";
        s.video.width = v.width;
        s.video.height = v.height;
        s.video.fps = v.fps;
        s.video.bitRate = v.bitRate;
        s.video.keyFrameSeconds = v.keyFrameSeconds;
        s.video.threads = m_config.encoderThreads;
        s.video.name = m_config.name;
        // both profiles show where the PTZ looks now
        s.video.framing = [state](qint64) {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->position;
        };
        s.audio = m_config.audio;
        r.streams << s;
    }
    m_rtsp = std::make_unique<OnvifRtsp>();
    if (!m_rtsp->start(r, error))
        return false;

    DiscoveryResponder::Options d;
    d.address = address;
    d.port = m_config.discoveryPort;
    d.xaddrs = deviceServiceUrl();
    d.scopes = "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/Streaming "
               "onvif://www.onvif.org/name/" + QUrl::toPercentEncoding(m_config.name) +
               " onvif://www.onvif.org/hardware/" + m_config.model +
               " onvif://www.onvif.org/rtsp_port/" + QByteArray::number(m_rtsp->port());
    d.endpoint = "urn:uuid:" + QUuid::createUuidV5(QUuid(), m_config.name + m_address.toString())
                                   .toByteArray(QUuid::WithoutBraces);
    m_discovery = new DiscoveryResponder(d, this);
    return m_discovery->listen(error);
}

void OnvifCamera::onConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void OnvifCamera::onReadable(QTcpSocket *socket)
{
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const int headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buf.size() > 16 * 1024)
            socket->abort();
        return;
    }
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qint64 length = 0;
    QByteArray authorization;
    for (const QByteArray &l : lines.mid(1)) {
        const int colon = l.indexOf(':');
        const QByteArray key = l.left(colon).trimmed().toLower();
        const QByteArray value = l.mid(colon + 1).trimmed();
        if (key == "content-length")
            length = value.toLongLong();
        else if (key == "authorization")
            authorization = value;
    }
    if (length < 0 || length > kMaxRequest) {
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (buf.size() < headerEnd + 4 + length)
        return;
    const QByteArray body = buf.mid(headerEnd + 4, int(length));
    buf.clear();
    int status = 200;
    QByteArray extra;
    const QByteArray out = requestLine.value(0) != "POST"
                               ? (status = 405, QByteArray())
                               : answer(body, authorization, requestLine.value(1), &status, &extra);
    const char *reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 400 ? "Bad Request"
                                                                                                 : "Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                  "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(out.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + out);
    socket->disconnectFromHost();
}

bool OnvifCamera::tokenValid(const QByteArray &request, bool *present) const
{
    const Request r = readRequest(request);
    *present = !r.user.isEmpty();
    if (!*present || r.user != m_config.user || !r.passwordType.endsWith("#PasswordDigest") || r.nonce.isEmpty())
        return false;
    // the token's time is on the camera's clock: a client that did not read it is refused
    const QDateTime created = QDateTime::fromString(QString::fromLatin1(r.created), Qt::ISODateWithMs);
    if (!created.isValid() || qAbs(created.toMSecsSinceEpoch() - deviceNowMs()) > kTokenWindowMs)
        return false;
    const QByteArray digest =
        QCryptographicHash::hash(r.nonce + r.created + m_config.password, QCryptographicHash::Sha1).toBase64();
    return digest == r.password;
}

QByteArray OnvifCamera::challenge()
{
    QByteArray nonce(16, '\0');
    for (char &c : nonce)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray hex = nonce.toHex();
    if (m_nonces.size() > 256)
        m_nonces.clear();
    m_nonces.insert(hex);
    return "WWW-Authenticate: Digest realm=\"devsim\", qop=\"auth\", nonce=\"" + hex + "\", algorithm=MD5\r\n";
}

bool OnvifCamera::digestValid(const QByteArray &authorization) const
{
    if (!authorization.startsWith("Digest "))
        return false;
    const auto f = digestFields(authorization);
    if (f.value("username") != m_config.user || !m_nonces.contains(f.value("nonce")))
        return false;
    const QByteArray ha1 = md5Hex(m_config.user + ":" + f.value("realm") + ":" + m_config.password);
    const QByteArray ha2 = md5Hex("POST:" + f.value("uri"));
    const QByteArray expected =
        f.value("qop").isEmpty()
            ? md5Hex(ha1 + ":" + f.value("nonce") + ":" + ha2)
            : md5Hex(ha1 + ":" + f.value("nonce") + ":" + f.value("nc") + ":" + f.value("cnonce") + ":" +
                     f.value("qop") + ":" + ha2);
    return f.value("realm") == "devsim" && expected == f.value("response");
}

QByteArray OnvifCamera::answer(const QByteArray &request, const QByteArray &authorization, const QByteArray &path,
                               int *status, QByteArray *extraHeaders)
{
    *status = 200;
    const Request r = readRequest(request);
    if (!r.ok && !authorization.isEmpty() && !digestValid(authorization)) {
        // a client probing for HTTP digest may send no body at first
        *status = 401;
        *extraHeaders = challenge();
        return {};
    }
    if (!r.ok && request.trimmed().isEmpty()) {
        *status = 401;
        *extraHeaders = challenge();
        return {};
    }
    if (!r.ok) {
        *status = 400;
        return fault("s:Sender", "ter:WellFormed", "the request is not a SOAP envelope");
    }
    const QByteArray base = "http://" + m_address.toString().toLatin1() + ":" + QByteArray::number(port());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(deviceNowMs(), Qt::UTC);
    if (r.operation == "GetSystemDateAndTime") {
        // open to everyone: a client reads the clock before it can make a token
        const QDate d = now.date();
        const QTime t = now.time();
        return envelope("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                        "<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
                        "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime><tt:Time><tt:Hour>" +
                        QByteArray::number(t.hour()) + "</tt:Hour><tt:Minute>" + QByteArray::number(t.minute()) +
                        "</tt:Minute><tt:Second>" + QByteArray::number(t.second()) + "</tt:Second></tt:Time><tt:Date><tt:Year>" +
                        QByteArray::number(d.year()) + "</tt:Year><tt:Month>" + QByteArray::number(d.month()) +
                        "</tt:Month><tt:Day>" + QByteArray::number(d.day()) +
                        "</tt:Day></tt:Date></tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
    }
    bool tokenPresent = false;
    const bool tokenOk = m_config.onvifAuth == "token" && tokenValid(request, &tokenPresent);
    const bool digestOk = digestValid(authorization);
    if (!tokenOk && !digestOk) {
        ++m_refused;
        if ((tokenPresent && m_config.onvifAuth == "token") || authorization.startsWith("Digest ")) {
            // credentials given and wrong
            *status = authorization.startsWith("Digest ") ? 401 : 400;
            if (*status == 401)
                *extraHeaders = challenge();
            return fault("s:Sender", "ter:NotAuthorized", "Sender not Authorized");
        }
        *status = 401;
        *extraHeaders = challenge();
        return fault("s:Sender", "ter:NotAuthorized", "Sender not Authorized");
    }
    const QByteArray device = base + "/onvif/device_service";
    const QByteArray media = base + "/onvif/media_service";
    if (r.operation == "GetCapabilities") {
        return envelope("<tds:GetCapabilitiesResponse><tds:Capabilities>"
                        "<tt:Device><tt:XAddr>" + device + "</tt:XAddr></tt:Device>"
                        "<tt:Media><tt:XAddr>" + media + "</tt:XAddr><tt:StreamingCapabilities>"
                        "<tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>true</tt:RTP_TCP>"
                        "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>"
                        "<tt:PTZ><tt:XAddr>" + base + "/onvif/ptz_service</tt:XAddr></tt:PTZ>"
                        "<tt:Imaging><tt:XAddr>" + base + "/onvif/imaging_service</tt:XAddr></tt:Imaging>"
                        "</tds:Capabilities></tds:GetCapabilitiesResponse>");
    }
    if (r.operation == "GetServices") {
        auto service = [](const char *ns, const QByteArray &addr) {
            return QByteArray("<tds:Service><tds:Namespace>") + ns + "</tds:Namespace><tds:XAddr>" + addr +
                   "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>5</tt:Minor></tds:Version></tds:Service>";
        };
        return envelope("<tds:GetServicesResponse>" + service("http://www.onvif.org/ver10/device/wsdl", device) +
                        service("http://www.onvif.org/ver10/media/wsdl", media) +
                        service("http://www.onvif.org/ver20/ptz/wsdl", base + "/onvif/ptz_service") +
                        service("http://www.onvif.org/ver20/imaging/wsdl", base + "/onvif/imaging_service") +
                        "</tds:GetServicesResponse>");
    }
    if (r.operation == "GetDeviceInformation") {
        return envelope("<tds:GetDeviceInformationResponse><tds:Manufacturer>devsim</tds:Manufacturer><tds:Model>" +
                        esc(QString::fromLatin1(m_config.model)) + "</tds:Model><tds:FirmwareVersion>1.0.0</tds:FirmwareVersion>"
                        "<tds:SerialNumber>" + esc(QString::fromLatin1(m_config.serial)) +
                        "</tds:SerialNumber><tds:HardwareId>devsim-onvif</tds:HardwareId></tds:GetDeviceInformationResponse>");
    }
    if (r.operation == "GetVideoSources") {
        return envelope("<trt:GetVideoSourcesResponse><trt:VideoSources token=\"vs0\"><tt:Framerate>" +
                        QByteArray::number(m_config.main.fps) + "</tt:Framerate><tt:Resolution><tt:Width>" +
                        QByteArray::number(m_config.main.width) + "</tt:Width><tt:Height>" +
                        QByteArray::number(m_config.main.height) +
                        "</tt:Height></tt:Resolution></trt:VideoSources></trt:GetVideoSourcesResponse>");
    }
    if (r.operation == "GetProfiles") {
        QByteArray profiles;
        for (int i = 0; i < 2; ++i) {
            const DeviceConfig::Video &v = i == 0 ? m_config.main : m_config.sub;
            const QByteArray token = i == 0 ? "main" : "sub";
            profiles += "<trt:Profiles token=\"" + token + "\" fixed=\"true\"><tt:Name>" + token +
                        "</tt:Name><tt:VideoSourceConfiguration token=\"vsc0\"><tt:Name>source</tt:Name>"
                        "<tt:UseCount>2</tt:UseCount><tt:SourceToken>vs0</tt:SourceToken>"
                        "<tt:Bounds x=\"0\" y=\"0\" width=\"" + QByteArray::number(m_config.main.width) +
                        "\" height=\"" + QByteArray::number(m_config.main.height) +
                        "\"/></tt:VideoSourceConfiguration>";
            if (m_config.audio)
                profiles += "<tt:AudioSourceConfiguration token=\"asc0\"><tt:Name>microphone</tt:Name><tt:UseCount>2"
                            "</tt:UseCount><tt:SourceToken>as0</tt:SourceToken></tt:AudioSourceConfiguration>";
            profiles += "<tt:VideoEncoderConfiguration token=\"vec" + QByteArray::number(i) + "\"><tt:Name>" + token +
                        "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>" +
                        QByteArray::number(v.width) + "</tt:Width><tt:Height>" + QByteArray::number(v.height) +
                        "</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>" +
                        QByteArray::number(v.fps) + "</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>"
                        "<tt:BitrateLimit>" + QByteArray::number(v.bitRate / 1000) +
                        "</tt:BitrateLimit></tt:RateControl><tt:H264><tt:GovLength>" +
                        QByteArray::number(v.fps * v.keyFrameSeconds) +
                        "</tt:GovLength><tt:H264Profile>High</tt:H264Profile></tt:H264></tt:VideoEncoderConfiguration>";
            if (m_config.audio)
                profiles += "<tt:AudioEncoderConfiguration token=\"aec0\"><tt:Name>G711</tt:Name><tt:UseCount>2</tt:UseCount>"
                            "<tt:Encoding>G711</tt:Encoding><tt:Bitrate>64</tt:Bitrate><tt:SampleRate>8</tt:SampleRate>"
                            "</tt:AudioEncoderConfiguration>";
            profiles += "<tt:PTZConfiguration token=\"ptz0\"><tt:Name>ptz</tt:Name><tt:UseCount>2</tt:UseCount>"
                        "<tt:NodeToken>node0</tt:NodeToken></tt:PTZConfiguration>";
            profiles += "</trt:Profiles>";
        }
        return envelope("<trt:GetProfilesResponse>" + profiles + "</trt:GetProfilesResponse>");
    }
    if (r.operation == "GetStreamUri") {
        if (r.profileToken != "main" && r.profileToken != "sub") {
            *status = 400;
            return fault("s:Sender", "ter:InvalidArgVal", "no such profile");
        }
        return envelope("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://" + m_address.toString().toLatin1() +
                        ":" + QByteArray::number(rtspPort()) + "/" + r.profileToken +
                        "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false"
                        "</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>");
    }
    Q_UNUSED(path);
    const QByteArray controlled = control(r.operation, request, status);
    if (!controlled.isEmpty())
        return controlled;
    *status = 400;
    return fault("s:Sender", "ter:ActionNotSupported", "the action is not supported");
}

PatternEncoder::Framing OnvifCamera::ptzPosition() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->position;
}

QMap<QByteArray, OnvifCamera::Preset> OnvifCamera::presets() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->presets;
}

bool OnvifCamera::ptzMoving() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->moving;
}

int OnvifCamera::focus() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->focus;
}

QVector<OnvifCamera::Logged> OnvifCamera::ptzLog() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->log;
}

void OnvifCamera::clearPtzLog()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->log.clear();
}

void OnvifCamera::logPtz(const QByteArray &text)
{
    // called with m_state->mutex held
    if (m_state->log.size() < 10000)
        m_state->log.push_back(Logged{QDateTime::currentMSecsSinceEpoch(), text});
}

void OnvifCamera::reboot()
{
    // the answer is out first; then every session drops and the camera is away a second
    if (m_rebooting)
        return;
    m_rebooting = true;
    ++m_reboots;
    QTimer::singleShot(50, this, [this] {
        for (QTcpSocket *s : m_buffers.keys())
            s->abort();
        m_server->close();
        dropRtspClients();
        QTimer::singleShot(kRebootMs, this, [this] {
            m_rebooting = false;
            if (!m_server->listen(m_address, m_boundPort))
                qWarning("devsim ONVIF %s: listening again after the reboot failed: %s", qPrintable(m_config.name),
                         qPrintable(m_server->errorString()));
        });
    });
}

QByteArray OnvifCamera::control(const QByteArray &operation, const QByteArray &request, int *status)
{
    static const QSet<QByteArray> kOperations = {
        "GetNodes", "GetConfigurations", "GetStatus", "ContinuousMove", "Stop", "GotoHomePosition", "GetPresets",
        "SetPreset", "GotoPreset", "RemovePreset", "Move", "SetSystemDateAndTime", "SystemReboot",
        "GetImagingSettings"};
    if (!kOperations.contains(operation))
        return {};
    const QHash<QString, QString> f = bodyFields(request);
    auto num = [](double v) { return QByteArray::number(v, 'f', 2); };
    auto invalid = [status](const char *reason) {
        *status = 400;
        return fault("s:Sender", "ter:InvalidArgVal", reason);
    };
    auto wrap = [](const QByteArray &op, const QByteArray &inner, const char *prefix = "tptz") {
        const QByteArray tag = QByteArray(prefix) + ":" + op + "Response";
        return envelope("<" + tag + " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
                        "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\">" + inner + "</" + tag + ">");
    };
    if (operation == "SetSystemDateAndTime") {
        if (f.value("DateTimeType") == "NTP")
            return envelope("<tds:SetSystemDateAndTimeResponse/>");
        const QDateTime t(QDate(f.value("Year").toInt(), f.value("Month").toInt(), f.value("Day").toInt()),
                          QTime(f.value("Hour").toInt(), f.value("Minute").toInt(), f.value("Second").toInt()), Qt::UTC);
        if (!t.isValid()) {
            *status = 400;
            return fault("s:Sender", "ter:InvalidArgVal", "ter:InvalidDateTime");
        }
        m_state->clockOffsetMs = t.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
        std::lock_guard<std::mutex> lock(m_state->mutex);
        logPtz("SetSystemDateAndTime " + t.toString(Qt::ISODate).toLatin1() + " " + f.value("TZ").toUtf8().left(64));
        return envelope("<tds:SetSystemDateAndTimeResponse/>");
    }
    if (operation == "SystemReboot") {
        reboot();
        return envelope("<tds:SystemRebootResponse><tds:Message>Rebooting in 1 second</tds:Message>"
                        "</tds:SystemRebootResponse>");
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    State &st = *m_state;
    const QByteArray profile = f.value("ProfileToken").toUtf8();
    if (operation == "GetNodes" || operation == "GetConfigurations") {
        logPtz(operation);
        if (operation == "GetConfigurations")
            return wrap(operation, "<tptz:PTZConfiguration token=\"ptz0\"><tt:Name>ptz</tt:Name><tt:UseCount>2"
                                   "</tt:UseCount><tt:NodeToken>node0</tt:NodeToken></tptz:PTZConfiguration>");
        return wrap(operation, "<tptz:PTZNode token=\"node0\"><tt:Name>devsim</tt:Name><tt:SupportedPTZSpaces/>"
                               "<tt:MaximumNumberOfPresets>" + QByteArray::number(kMaxPresets) +
                                   "</tt:MaximumNumberOfPresets><tt:HomeSupported>true</tt:HomeSupported></tptz:PTZNode>");
    }
    const bool imagingStop = operation == "Stop" && f.contains("VideoSourceToken");
    if (operation == "GetImagingSettings" || operation == "Move" || imagingStop) {
        if (f.value("VideoSourceToken") != "vs0")
            return invalid("no such video source");
        if (operation == "GetImagingSettings")
            return wrap(operation, "<timg:ImagingSettings><tt:Focus><tt:AutoFocusMode>MANUAL</tt:AutoFocusMode>"
                                   "</tt:Focus></timg:ImagingSettings>", "timg");
        if (imagingStop) {
            logPtz("Stop Focus");
            return wrap(operation, {}, "timg");
        }
        const double speed = f.value("Speed").toDouble();
        st.focus += speed > 0 ? 1 : speed < 0 ? -1 : 0;
        logPtz("Move Focus=" + num(speed));
        return wrap(operation, {}, "timg");
    }
    if (profile != "main" && profile != "sub")
        return invalid("no such profile");
    auto position = [&](const PatternEncoder::Framing &p) {
        return "<tt:PanTilt x=\"" + num(p.pan / 100.0) + "\" y=\"" + num(p.tilt / 100.0) + "\"/><tt:Zoom x=\"" +
               num((p.zoom + 3) / 11.0) + "\"/>";
    };
    if (operation == "GetStatus") {
        return wrap(operation, "<tptz:PTZStatus><tt:Position>" + position(st.position) +
                                   "</tt:Position><tt:MoveStatus><tt:PanTilt>" +
                                   (st.moving ? "MOVING" : "IDLE") + "</tt:PanTilt><tt:Zoom>IDLE</tt:Zoom>"
                                   "</tt:MoveStatus></tptz:PTZStatus>");
    }
    if (operation == "ContinuousMove") {
        // one step per request, as many as the velocity's tenths: what a LAN move does
        auto steps = [](const QString &v) { return int(std::lround(v.toDouble() * 10)); };
        QByteArray text = "ContinuousMove";
        if (f.contains("PanTilt@x") || f.contains("PanTilt@y")) {
            st.position.pan += steps(f.value("PanTilt@x"));
            st.position.tilt += steps(f.value("PanTilt@y"));
            text += " PanTilt=" + num(f.value("PanTilt@x").toDouble()) + "," + num(f.value("PanTilt@y").toDouble());
        }
        if (f.contains("Zoom@x")) {
            const double z = f.value("Zoom@x").toDouble();
            st.position.zoom = qBound(-3, st.position.zoom + (z > 0 ? 1 : z < 0 ? -1 : 0), 8);
            text += " Zoom=" + num(z);
        }
        st.moving = true;
        logPtz(text);
        return wrap(operation, {});
    }
    if (operation == "Stop") {
        st.moving = false;
        logPtz("Stop");
        return wrap(operation, {});
    }
    if (operation == "GotoHomePosition") {
        st.position = PatternEncoder::Framing();
        logPtz("GotoHomePosition");
        return wrap(operation, {});
    }
    if (operation == "GetPresets") {
        QByteArray list;
        for (auto it = st.presets.constBegin(); it != st.presets.constEnd(); ++it)
            list += "<tptz:Preset token=\"" + esc(QString::fromUtf8(it.key())) + "\"><tt:Name>" + esc(it.value().name) +
                    "</tt:Name><tt:PTZPosition>" + position(it.value().position) + "</tt:PTZPosition></tptz:Preset>";
        logPtz("GetPresets");
        return wrap(operation, list);
    }
    const QByteArray token = f.value("PresetToken").toUtf8();
    if (operation == "SetPreset") {
        const QString name = f.value("PresetName");
        QByteArray target = token;
        if (!target.isEmpty() && !st.presets.contains(target))
            return invalid("ter:NoToken");
        if (target.isEmpty()) {
            if (name.isEmpty() || name.toUtf8().size() > 64)
                return invalid("ter:InvalidPresetName");
            for (auto it = st.presets.constBegin(); it != st.presets.constEnd(); ++it)
                if (it.value().name == name)
                    return invalid("ter:PresetExist");
            if (st.presets.size() >= kMaxPresets) {
                *status = 500;
                return fault("s:Receiver", "ter:TooManyPresets", "the preset store is full");
            }
            target = "preset" + QByteArray::number(st.nextPreset++);
        }
        Preset &p = st.presets[target];
        if (!name.isEmpty())
            p.name = name;
        p.position = st.position;
        logPtz("SetPreset " + target + " " + p.name.toUtf8());
        return wrap(operation, "<tptz:PresetToken>" + esc(QString::fromUtf8(target)) + "</tptz:PresetToken>");
    }
    if (!st.presets.contains(token))
        return invalid("ter:NoToken");
    if (operation == "GotoPreset") {
        st.position = st.presets.value(token).position;
        logPtz("GotoPreset " + token);
        return wrap(operation, {});
    }
    st.presets.remove(token);
    logPtz("RemovePreset " + token);
    return wrap(operation, {});
}
