#include "onvif_camera.h"

#include "discovery_responder.h"
#include "onvif_rtsp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrl>
#include <QTcpSocket>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

constexpr int kMaxRequest = 256 * 1024;
constexpr qint64 kTokenWindowMs = 5 * 60 * 1000;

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

} // namespace

OnvifCamera::OnvifCamera(const DeviceConfig &config, QObject *parent) : QObject(parent), m_config(config) {}

OnvifCamera::~OnvifCamera()
{
    if (m_rtsp)
        m_rtsp->stop();
}

qint64 OnvifCamera::deviceNowMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_config.clockOffsetMs;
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

    OnvifRtsp::Options r;
    r.address = address.toString();
    r.port = m_config.rtspPort;
    r.user = m_config.user;
    r.password = m_config.password;
    const qint64 offset = m_config.clockOffsetMs;
    r.clock = [offset] { return QDateTime::currentMSecsSinceEpoch() + offset; };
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
                        "</tds:Capabilities></tds:GetCapabilitiesResponse>");
    }
    if (r.operation == "GetServices") {
        auto service = [](const char *ns, const QByteArray &addr) {
            return QByteArray("<tds:Service><tds:Namespace>") + ns + "</tds:Namespace><tds:XAddr>" + addr +
                   "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>5</tt:Minor></tds:Version></tds:Service>";
        };
        return envelope("<tds:GetServicesResponse>" + service("http://www.onvif.org/ver10/device/wsdl", device) +
                        service("http://www.onvif.org/ver10/media/wsdl", media) + "</tds:GetServicesResponse>");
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
    *status = 400;
    return fault("s:Sender", "ter:ActionNotSupported", "the action is not supported");
}
