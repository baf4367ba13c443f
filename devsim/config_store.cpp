#include "config_store.h"

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// a call's name in the printed command log
const char *callName(ConfigStore::Call call)
{
    switch (call) {
    case ConfigStore::Call::Get: return "get";
    case ConfigStore::Call::Set: return "set";
    case ConfigStore::Call::Cmd: return "cmd";
    case ConfigStore::Call::Data: return "data";
    case ConfigStore::Call::CmdEx: return "cmdex";
    }
    return "?";
}

// codes answered from a document although they are sent as commands or data
const QSet<int> kCommandReads = {1012, 1019, 1020, 1026, 1030, 1031, 1050, 1700, 1800, 3000, 3500,
                                 1520, 1522, 1529, 1201, 207, 3803, 3802};
// commands that succeed without a document
const QSet<int> kActions = {1027, 3801, 3804, 3809, 3810, 3811, 1046, 1100, 1549};
const QSet<int> kRecoveries = {1002, 1096, 1801, 3022, 1206};
// reads that travel over the set call
const QSet<int> kReadsOverSet = {2550, 2560, 2561};

// A recorder prints these leaf answers with their attributes in a fixed order (the pages
// read them in document order); a merged document comes back from the DOM in any order.
QByteArray inRecorderOrder(int code, const QByteArray &doc)
{
    static const QHash<int, QStringList> orders = {
        {2500, {"Language", "Transparency", "DevID", "Resolution", "GuideEnable", "ResolutionList"}},
        {3020, {"Enable", "Day", "Time"}},
        {3502, {"StorageCapSet", "StoragePolicy"}}};
    const bool gbk = QString::fromUtf8(doc).contains(QChar::ReplacementCharacter);
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    const QString text = gbk && codec ? codec->toUnicode(doc) : QString::fromUtf8(doc);
    QDomDocument dom;
    if (!dom.setContent(text))
        return doc;
    const QDomElement root = dom.documentElement();
    if (root.hasChildNodes())
        return doc;
    auto esc = [](QString v) {
        return v.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    };
    QStringList names = orders.value(code);
    const QDomNamedNodeMap attrs = root.attributes();
    QStringList rest;
    for (int i = 0; i < attrs.count(); ++i)
        if (!names.contains(attrs.item(i).nodeName()))
            rest << attrs.item(i).nodeName();
    rest.sort();
    names += rest;
    QString out = "<" + root.tagName();
    for (const QString &n : qAsConst(names))
        if (root.hasAttribute(n))
            out += " " + n + "=\"" + esc(root.attribute(n)) + "\"";
    out += " />";
    return gbk && codec ? codec->fromUnicode(out) : out.toUtf8();
}

int channelFromBody(const QByteArray &body)
{
    // channel 255 (all) travels as "0xff", or as "ff" in the encode capability read
    static const QRegularExpression re("ChannelId\\s*=\\s*\"(-?\\d+|0[xX][0-9a-fA-F]+|[fF]{2})\"");
    const auto m = re.match(QString::fromLatin1(body));
    if (!m.hasMatch())
        return -1;
    return m.captured(1).compare("ff", Qt::CaseInsensitive) == 0 ? 255 : m.captured(1).toInt(nullptr, 0);
}

QByteArray gbkHex(const QString &text)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return (gbk ? gbk->fromUnicode(text) : text.toUtf8()).toHex().toUpper();
}

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// A write or document that is not UTF-8 is in the devices' 8-bit code page (GBK), as a
// real device takes and keeps its texts.
QString deviceText(const QByteArray &bytes)
{
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

// a configured text as an attribute value
QByteArray xmlAttr(const QByteArray &v)
{
    QByteArray out = v;
    out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return out;
}

void mergeElement(QDomElement dst, const QDomElement &src)
{
    const QDomNamedNodeMap attrs = src.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        dst.setAttribute(a.name(), a.value());
    }
    QHash<QString, int> seen;
    bool hasElements = false;
    for (QDomElement c = src.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        hasElements = true;
        const int nth = seen[c.tagName()]++;
        QDomElement match = dst.firstChildElement(c.tagName());
        if (c.tagName() == "EncodeConfig" && c.hasAttribute("Stream")) {
            // a stream's encoding lands on the element of that stream, wherever it stands
            while (!match.isNull() && match.attribute("Stream") != c.attribute("Stream"))
                match = match.nextSiblingElement(c.tagName());
        } else {
            for (int i = 0; i < nth && !match.isNull(); ++i)
                match = match.nextSiblingElement(c.tagName());
        }
        if (match.isNull())
            dst.appendChild(dst.ownerDocument().importNode(c, true));
        else if (c.tagName() == "EnableTimeList")
            // a written schedule is the whole schedule: a slot the write left out is gone
            dst.replaceChild(dst.ownerDocument().importNode(c, true), match);
        else
            mergeElement(match, c);
    }
    if (!hasElements && !src.text().isEmpty()) {
        while (!dst.firstChild().isNull())
            dst.removeChild(dst.firstChild());
        dst.appendChild(dst.ownerDocument().createTextNode(src.text()));
    }
}

// Writes whose element differs from the document they land in: the IoT light write has
// its attributes side by side without white space (as devices take them) and lands in
// the RESPONSE_PARAM of 1520; the hardware write, of either board, lands in HardwareConfig
// with its audio input under the read's name.
QByteArray adaptWrite(int code, const QByteArray &body)
{
    QString text = QString::fromLatin1(body);
    if (code == 1521) {
        static const QRegularExpression joined("(=\\s*\"[^\"]*\")(?=[A-Za-z_])");
        text.replace(joined, "\\1 ");
        text.replace(QRegularExpression("^(\\s*)<IotLightControl\\b"), "\\1<RESPONSE_PARAM");
    } else if (code == 1205) {
        // an aging reset starts the counted up-time again
        text.replace(QRegularExpression("^(\\s*<REQUEST_PARAM)\\b"), "\\1 MAX_UPTIME=\"0\"");
    } else if (code == 1200) {
        text.replace(QRegularExpression("^(\\s*)<IOT_HardwareConfig\\b"), "\\1<HardwareConfig");
        text.replace(QRegularExpression("\\bAudioInMode\\s*="), "AudioInputType=");
    } else {
        return body;
    }
    return text.toLatin1();
}

// attributes the element already has, from the element of the same Stream in the body
void mergeKnownAttributes(QDomElement dst, const QDomElement &src)
{
    const QDomNamedNodeMap attrs = dst.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QString name = attrs.item(i).toAttr().name();
        if (src.hasAttribute(name))
            dst.setAttribute(name, src.attribute(name));
    }
}

// The same settings in two documents of a device: every attribute and child element that
// dst has takes src's value (matched by tag, in order); dst keeps its own shape.
void syncKnown(QDomElement dst, const QDomElement &src)
{
    mergeKnownAttributes(dst, src);
    QHash<QString, int> seen;
    for (QDomElement d = dst.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
        const int nth = seen[d.tagName()]++;
        QDomElement s = src.firstChildElement(d.tagName());
        for (int i = 0; i < nth && !s.isNull(); ++i)
            s = s.nextSiblingElement(d.tagName());
        if (!s.isNull())
            syncKnown(d, s);
    }
}

// The network document's sections that other reads serve whole (their read codes).
const QList<QPair<QString, int>> &networkSections()
{
    static const QList<QPair<QString, int>> sections = {
        {"LANConfig", 305}, {"WIFIConfig", 306}, {"ADSLConfig", 310}, {"DDNSConfig", 311},
        {"PPTPConfig", 314}, {"P2PConfig", 315}};
    return sections;
}

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

int intAttribute(const QByteArray &xml, const char *name, int fallback)
{
    const QRegularExpression re(QString::fromLatin1("\\b%1\\s*=\\s*\"(-?\\d+)\"").arg(QLatin1String(name)));
    const auto m = re.match(QString::fromLatin1(xml));
    return m.hasMatch() ? m.captured(1).toInt() : fallback;
}

// the document without its Account elements
QByteArray withoutAccounts(const QByteArray &docText)
{
    QDomDocument doc;
    if (!doc.setContent(docText))
        return docText;
    QDomElement root = doc.documentElement();
    for (QDomElement a = root.firstChildElement("Account"); !a.isNull();) {
        const QDomElement next = a.nextSiblingElement("Account");
        root.removeChild(a);
        a = next;
    }
    return doc.toByteArray(-1);
}

QDomElement findByTag(const QDomElement &root, const QString &tag)
{
    if (root.tagName() == tag)
        return root;
    const QDomNodeList list = root.elementsByTagName(tag);
    return list.isEmpty() ? QDomElement() : list.at(0).toElement();
}

// A stream's EncodeConfig under the Encode element of a media document, by its Stream.
QDomElement streamEncode(const QDomElement &root, const QString &stream)
{
    const QDomElement encode = findByTag(root, "Encode");
    for (QDomElement e = encode.firstChildElement("EncodeConfig"); !e.isNull(); e = e.nextSiblingElement("EncodeConfig"))
        if (e.attribute("Stream") == stream)
            return e;
    return {};
}

} // namespace

ConfigStore::ConfigStore(const DeviceConfig &device, const QString &dataDir)
    : m_device(device), m_dataDir(dataDir),
      m_fsVersion(device.fsVersion.isEmpty() ? "V1.0.0.13 build " + device.model : device.fsVersion),
      m_swVersion(device.swVersion.isEmpty() ? QByteArray("V1.0.0.13") : device.swVersion),
      m_fsIdentify(device.fsIdentify.isEmpty() ? device.model + "-FS" : device.fsIdentify),
      m_deviceIdentify(device.deviceIdentify.isEmpty() ? device.model : device.deviceIdentify)
{
}

void ConfigStore::setFirmwareVersion(const QByteArray &version)
{
    QMutexLocker lock(&m_mutex);
    (m_device.recorder ? m_swVersion : m_fsVersion) = version;
    // the version answers are made again from their seeds
    m_seeds.remove(1012);
    m_seeds.remove(3000);
    for (auto it = m_docs.begin(); it != m_docs.end();)
        it = it.key().second == 1012 || it.key().second == 3000 ? m_docs.erase(it) : std::next(it);
}

QByteArray ConfigStore::firmwareVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_device.recorder ? m_swVersion : m_fsVersion;
}

int ConfigStore::readCodeOf(int w)
{
    if ((w >= 222 && w <= 224) || (w >= 320 && w <= 336) || w == 620 || w == 720 || w == 2025 ||
        w == 2035 || (w >= 2520 && w <= 2535))
        return w - 20;
    if (w == 227 || w == 228)
        return w - 22;
    if (w == 670)
        return 650;
    if (w == 822 || w == 826 || w == 820)
        return 800;
    // the media writes land in the document that carries their element
    if (w == 522 || w == 525 || w == 526 || w == 527 || w == 529)
        return 500;
    if (w == 523 || w == 524)
        return 501;
    if (w == 2555 || w == 2565 || w == 3025)
        return w - 5;
    if (w == 1301 || w == 1403 || w == 1405 || w == 1408 || w == 1413 || w == 1430 || w == 1432 ||
        w == 1434 || w == 1521 || w == 1523 || w == 3503)
        return w - 1;
    if (w == 1416)
        return 1417;
    if (w == 1528)
        return 1529;
    if (w == 1200)
        return 1201;
    if (w == 1205)
        return 207;
    if (w == 314)
        return 314;   // PPTP writes with its read code
    return -1;
}

QByteArray ConfigStore::seed(int code) const
{
    auto cached = m_seeds.constFind(code);
    if (cached != m_seeds.constEnd())
        return *cached;
    QByteArray text = loadSeed(code);
    m_seeds.insert(code, text);
    return text;
}

QByteArray ConfigStore::loadSeed(int code, bool cloud) const
{
    QStringList names;
    if (cloud && m_device.recorder)
        names << QString("nvr/cloud/%1.xml").arg(code);
    if (!cloud && m_device.recorder)
        names << QString("nvr/%1.xml").arg(code);
    if (!cloud)
        names << QString("%1.xml").arg(code);
    for (const QString &name : names) {
        QFile f(QDir(m_dataDir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray text = f.readAll().trimmed();
        // the version texts: a firmware's own text is put in as it is, never expanded again
        for (const auto &[key, value] : {std::make_pair("${fs_version}", &m_fsVersion),
                                         std::make_pair("${sw_version}", &m_swVersion)}) {
            if (text.contains(key))
                text.replace(key, QString::fromUtf8(*value).toHtmlEscaped().toUtf8().replace("${", "$ {"));
        }
        text.replace("${fs_identify}", m_fsIdentify);
        text.replace("${device_identify}", m_deviceIdentify);
        text.replace("${serial}", m_device.serial);
        text.replace("${model}", m_device.model);
        text.replace("${mac}", m_device.mac);
        // the wired address the device reports is the one it listens on
        text.replace("${address}", m_device.address.isEmpty() ? QByteArray("127.0.0.1") : m_device.address.toLatin1());
        text.replace("${name}", m_device.name.toUtf8());
        // titles travel as hex of their GBK bytes, as devices send them
        if (text.contains("${name_gbk_hex}"))
            text.replace("${name_gbk_hex}", gbkHex(m_device.name));
        text.replace("${port}", QByteArray::number(m_device.port));
        text.replace("${cloud_id}", m_device.cloudId);
        text.replace("${channels}", QByteArray::number(m_device.channels));
        text.replace("${feature}", m_device.twoLens ? "1" : "0");
        text.replace("${ipc_type}", QByteArray::number(m_device.ipcType));
        text.replace("${dev_m_type}", QByteArray::number(m_device.devMType));
        text.replace("${cloud_host_id}", xmlAttr(m_device.cloudHostId));
        text.replace("${cloud_host_password}", xmlAttr(m_device.cloudHostPassword));
        text.replace("${cloud_login_status}", xmlAttr(m_device.cloudLoginStatus));
        text.replace("${support_light_mode}", m_device.supportLightMode);
        text.replace("${func_code}", m_device.funcCode);
        text.replace("${password}", m_device.password);
        // the encoding the device's streams run with (501, 1031)
        for (const auto &[key, v] : {std::make_pair(QByteArray("main"), m_device.main),
                                     std::make_pair(QByteArray("sub"), m_device.sub)}) {
            text.replace("${" + key + "_resolution}", QByteArray::number(v.width) + "x" + QByteArray::number(v.height));
            text.replace("${" + key + "_fps}", QByteArray::number(v.fps));
            text.replace("${" + key + "_kbps}", QByteArray::number(v.bitRate / 1000));
        }
        // "key" adds a key to the capability text, "-key" takes one of the base text away
        QByteArrayList added, removed;
        for (const QByteArray &k : m_device.capabilityKeys.split(','))
            if (k.startsWith('-'))
                removed << k.mid(1);
            else if (!k.isEmpty())
                added << k;
        text.replace("${capability_keys}", added.isEmpty() ? QByteArray() : "," + added.join(','));
        if (!removed.isEmpty() && code == 1020) {
            const QByteArray attr = "SystemConfigString=\"";
            const int from = text.indexOf(attr);
            const int to = from < 0 ? -1 : text.indexOf('"', from + attr.size());
            if (to >= 0) {
                QByteArrayList keys = text.mid(from + attr.size(), to - from - attr.size()).split(',');
                for (const QByteArray &k : qAsConst(removed))
                    keys.removeAll(k);
                text.replace(from + attr.size(), to - from - attr.size(), keys.join(','));
            }
        }
        // an analog-output board (IPC type 100) reads and writes the video-format form of
        // Capture; it stands first, so a capture write merges into it
        if (code == 501 && m_device.ipcType == 100) {
            const int at = text.indexOf("<Capture ");
            if (at >= 0)
                text.insert(at, "<Capture VideoFormat=\"PAL\" Brightness=\"60\" SaturationCb=\"70\" "
                                "SaturationCr=\"80\" Contrast=\"90\" XOffset=\"3\" YOffset=\"2\" />\n");
        }
        return text;
    }
    if (code == 3803 && m_device.recorder) {
        // one ChannelInfo per channel, side by side; names as hex of their bytes
        QByteArray list;
        for (int i = 1; i <= m_device.channels; ++i)
            list += (i > 1 ? "\n" : "") + QByteArray("<ChannelInfo ChannelId=\"") + QByteArray::number(i) +
                    "\" IpAddr=\"127.0.0." + QByteArray::number(10 + i) + "\" Protocol=\"ZEL\" ChannnelName=\"" +
                    ("CH" + QByteArray::number(i)).toHex().toUpper() + "\" Status=\"1\" />";
        return list;
    }
    return {};
}

QByteArray ConfigStore::readDoc(int code, int channel) const
{
    if (code == 501 && !m_device.recorder)
        return withOverlayOf500(storedDoc(code, channel));
    return storedDoc(code, channel);
}

QByteArray ConfigStore::storedDoc(int code, int channel) const
{
    auto it = m_docs.constFind(qMakePair(channel, code));
    if (it != m_docs.constEnd())
        return *it;
    if (channel >= 0) {
        it = m_docs.constFind(qMakePair(-1, code));
        if (it != m_docs.constEnd())
            return *it;
    }
    QByteArray text = seed(code);
    if (text.contains("${channel")) {
        // a recorder channel's own values: its index and a title after its list name
        const int c = channel < 0 ? 0 : channel;
        text.replace("${channel_title_hex}", gbkHex(QString("CH%1").arg(c + 1)));
        text.replace("${channel}", QByteArray::number(c));
    }
    return text;
}

QByteArray ConfigStore::withOverlayOf500(const QByteArray &doc501) const
{
    // a camera has one overlay: the media read (500) and the video read (501) both show it
    QDomDocument media, video;
    if (!media.setContent(storedDoc(500, -1)) || !video.setContent(doc501))
        return doc501;
    const QDomElement overlay = findByTag(media.documentElement(), "Overlay");
    if (overlay.isNull())
        return doc501;
    QDomElement root = video.documentElement();
    const QDomElement old = root.firstChildElement("Overlay");
    const QDomNode copy = video.importNode(overlay, true);
    if (old.isNull())
        root.insertBefore(copy, root.firstChild());
    else
        root.replaceChild(copy, old);
    return video.toByteArray(-1);
}

void ConfigStore::setTitle(const QString &title, int channel)
{
    QMutexLocker lock(&m_mutex);
    if (m_device.recorder) {
        const QByteArray body = "<Overlay><TitleOverlay OsdTitle=\"" + gbkHex(title) + "\" /></Overlay>";
        m_docs[qMakePair(channel, 2550)] = merge(storedDoc(2550, channel), body);
    } else {
        const QByteArray body = "<Overlay><TitleOverlay Title=\"" + gbkHex(title) + "\" /></Overlay>";
        m_docs[qMakePair(-1, 500)] = merge(storedDoc(500, -1), body);
    }
}

QString ConfigStore::title(int channel) const
{
    QDomDocument doc;
    if (!doc.setContent(document(m_device.recorder ? 2550 : 500, m_device.recorder ? channel : -1)))
        return QString();
    const QDomElement t = findByTag(doc.documentElement(), "TitleOverlay");
    const QByteArray hex = (t.hasAttribute("OsdTitle") ? t.attribute("OsdTitle") : t.attribute("Title")).toLatin1();
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QByteArray bytes = QByteArray::fromHex(hex);
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

bool ConfigStore::writeChannelOverlays(const QByteArray &body)
{
    // the recorder's overlay write: an optional "ChannelCount=N" line, then one Overlay
    // per channel side by side, each naming its channel
    QByteArray inner = body.trimmed();
    if (inner.startsWith("ChannelCount="))
        inner = inner.mid(inner.indexOf('\n') + 1);
    QDomDocument doc;
    if (!doc.setContent("<devsim-body>" + inner + "</devsim-body>"))
        return false;
    QList<QPair<int, QByteArray>> writes;
    for (QDomElement e = doc.documentElement().firstChildElement("Overlay"); !e.isNull();
         e = e.nextSiblingElement("Overlay")) {
        bool ok = false;
        const int channel = e.attribute("ChannelId").trimmed().toInt(&ok, 0);
        if (!ok)
            return false;
        QByteArray one;
        QTextStream out(&one);
        e.save(out, -1);
        out.flush();
        writes << qMakePair(channel, one);
    }
    if (writes.isEmpty())
        return false;
    for (const auto &w : writes)
        m_docs[qMakePair(w.first, 2550)] = merge(storedDoc(2550, w.first), w.second);
    return true;
}

bool ConfigStore::writeChannelEncodes(const QByteArray &body)
{
    // the recorder's encode write: "ChannelCount=N", then N Encode elements side by side,
    // each naming its channel; a count that does not match the elements refuses it whole
    QByteArray inner = body.trimmed();
    if (!inner.startsWith("ChannelCount="))
        return false;
    const int eol = inner.indexOf('\n');
    bool ok = false;
    const int count = inner.mid(13, eol < 0 ? -1 : eol - 13).trimmed().toInt(&ok);
    if (!ok || eol < 0)
        return false;
    inner = inner.mid(eol + 1);
    QDomDocument doc;
    if (!doc.setContent("<devsim-body>" + inner + "</devsim-body>"))
        return false;
    QList<QPair<int, QByteArray>> writes;
    for (QDomElement e = doc.documentElement().firstChildElement("Encode"); !e.isNull();
         e = e.nextSiblingElement("Encode")) {
        const int channel = e.attribute("ChannelId").trimmed().toInt(&ok, 10);
        if (!ok || channel < 0 || channel >= m_device.channels)
            return false;
        QByteArray one;
        QTextStream out(&one);
        e.save(out, -1);
        out.flush();
        writes << qMakePair(channel, one);
    }
    if (writes.isEmpty() || writes.size() != count)
        return false;
    for (const auto &w : writes)
        m_docs[qMakePair(w.first, 2560)] = merge(storedDoc(2560, w.first), w.second);
    return true;
}

QByteArray ConfigStore::document(int code, int channel) const
{
    QMutexLocker lock(&m_mutex);
    return readDoc(code, channel);
}

namespace {

// a document's content with its attributes in name order: the same document whatever
// order a serializer chose
QString canonicalXml(const QDomElement &e)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        attrs << map.item(i).nodeName() + '=' + map.item(i).nodeValue();
    attrs.sort();
    QString out = '<' + e.tagName() + ' ' + attrs.join(' ') + '>';
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            out += canonicalXml(n.toElement());
        else if (n.isText() && !n.nodeValue().trimmed().isEmpty())
            out += n.nodeValue().trimmed();
    }
    return out + "</>";
}

bool sameXml(const QByteArray &a, const QByteArray &b)
{
    QDomDocument da, db;
    return da.setContent(a) && db.setContent(b) && canonicalXml(da.documentElement()) == canonicalXml(db.documentElement());
}

} // namespace

const QList<int> &ConfigStore::configFileCodes()
{
    static const QList<int> codes = {202, 300, 500, 501, 600, 700, 800};
    return codes;
}

QByteArray ConfigStore::configFile(const QByteArray &serial) const
{
    QMutexLocker lock(&m_mutex);
    QByteArray doc = "<CONFIG_FILE Serial=\"" + serial + "\">\n";
    for (int code : configFileCodes())
        doc += readDoc(code, -1) + "\n";
    doc += "</CONFIG_FILE>\n";
    return doc;
}

bool ConfigStore::applyConfigFile(const QByteArray &file)
{
    QMutexLocker lock(&m_mutex);
    // each document's root tag names its code, as the device's own documents have it
    QHash<QString, int> codeOfTag;
    for (int code : configFileCodes()) {
        QXmlStreamReader r(readDoc(code, -1));
        if (r.readNextStartElement())
            codeOfTag.insert(r.name().toString(), code);
    }
    const QString text = QString::fromUtf8(file);
    QXmlStreamReader r(text);
    if (!r.readNextStartElement() || r.name() != QLatin1String("CONFIG_FILE"))
        return false;
    QMap<int, QByteArray> docs;
    int depth = 1;
    qint64 start = -1;
    int code = -1;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth == 2) {
                // back from the end of the start tag to its '<' (no '<' inside attribute values)
                start = text.lastIndexOf(QLatin1Char('<') + r.qualifiedName().toString(), int(r.characterOffset()) - 1);
                code = codeOfTag.value(r.name().toString(), -1);
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (--depth == 1 && code >= 0 && start >= 0)
                docs.insert(code, text.mid(int(start), int(r.characterOffset() - start)).toUtf8());
        }
    }
    // a cut or malformed file changes nothing
    if (r.hasError() || depth != 0)
        return false;
    if (docs.contains(300)) {
        static const QRegularExpression macRe("MacAddress=\"[^\"]*\"");
        const QRegularExpressionMatch own = macRe.match(QString::fromUtf8(readDoc(300, -1)));
        if (own.hasMatch())
            docs[300] = QString::fromUtf8(docs[300]).replace(macRe, own.captured(0)).toUtf8();
    }
    QList<int> changed;
    for (auto it = docs.constBegin(); it != docs.constEnd(); ++it) {
        // an unchanged document keeps its bytes, so the next download is the same
        if (!sameXml(readDoc(it.key(), -1), it.value())) {
            m_docs[qMakePair(-1, it.key())] = it.value();
            changed << it.key();
        }
    }
    // every section the file carries takes effect, also where another read serves it
    for (int code : qAsConst(changed))
        syncSharedSections(code, -1);
    return true;
}

QByteArray ConfigStore::cloudForm(int code, const QByteArray &answer) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_device.recorder || answer != readDoc(code, -1))
        return answer;
    // made afresh each time: a firmware change shows in it like in the LAN form
    const QByteArray cloud = loadSeed(code, true);
    return cloud.isEmpty() ? answer : cloud;
}

void ConfigStore::restore()
{
    QMutexLocker lock(&m_mutex);
    m_docs.clear();
    m_formatReads.clear();
}

int ConfigStore::writeAccount(int channel, const QByteArray &body, const QStringList &openLogins)
{
    QDomDocument request, users;
    if (!request.setContent(body) || !users.setContent(readDoc(2510, channel)))
        return -1;
    const QDomElement account = request.documentElement().firstChildElement(QStringLiteral("Account"));
    const QString name = account.attribute(QStringLiteral("Username"));
    if (account.isNull() || name.isEmpty())
        return -1;
    QDomElement root = users.documentElement();
    QDomElement held;
    for (QDomElement e = root.firstChildElement(QStringLiteral("Account")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Account"))) {
        if (e.attribute(QStringLiteral("Username")) == name) {
            held = e;
            break;
        }
    }
    auto stored = [&] {
        QDomElement e = users.createElement(QStringLiteral("Account"));
        const QDomNamedNodeMap attrs = account.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            if (a.name() != QLatin1String("OperationType"))
                e.setAttribute(a.name(), a.value());
        }
        return e;
    };
    switch (account.attribute(QStringLiteral("OperationType")).toInt()) {
    case 1:   // add
        if (!held.isNull())
            return 1;   // the name is taken
        root.appendChild(stored());
        break;
    case 2:   // remove
        if (held.isNull())
            return 2;
        if (openLogins.contains(name))
            return 3;   // logged in on another connection
        root.removeChild(held);
        break;
    case 3:   // replace
        if (held.isNull())
            return 2;   // no such account
        root.replaceChild(stored(), held);
        break;
    default:
        return -1;
    }
    m_docs[qMakePair(channel, 2510)] = users.toByteArray(-1);
    return 0;
}

QByteArray ConfigStore::merge(const QByteArray &docText, const QByteArray &bodyText)
{
    // a write may carry several elements side by side (audio capture and play volume):
    // each is merged on its own
    // once a write or the document was in GBK, the document keeps that code page
    const bool gbk = !isUtf8(bodyText) || !isUtf8(docText);
    QString inner = deviceText(bodyText.trimmed());
    if (inner.startsWith(QLatin1String("<?xml")))
        inner = inner.mid(inner.indexOf(QLatin1String("?>")) + 2);
    QDomDocument body;
    if (!body.setContent(QStringLiteral("<devsim-body>") + inner + QStringLiteral("</devsim-body>")))
        return {};
    const QDomElement wrapper = body.documentElement();
    if (wrapper.firstChildElement().isNull())
        return {};
    if (docText.isEmpty())
        return bodyText;
    QDomDocument doc;
    if (!doc.setContent(deviceText(docText)))
        return bodyText;
    QDomElement root = doc.documentElement();
    for (QDomElement src = wrapper.firstChildElement(); !src.isNull(); src = src.nextSiblingElement()) {
        if (src.tagName() == "REQUEST_PARAM") {
            mergeElement(root, src);
            continue;
        }
        QDomElement target = findByTag(root, src.tagName());
        if (target.isNull())
            root.appendChild(doc.importNode(src, true));
        else
            mergeElement(target, src);
    }
    if (gbk) {
        QTextCodec *codec = QTextCodec::codecForName("GBK");
        if (codec)
            return codec->fromUnicode(doc.toString(-1));
    }
    return doc.toByteArray(-1);
}

void ConfigStore::mergeEncodeIntoMedia(int channel, const QByteArray &body)
{
    QDomDocument in;
    if (!in.setContent("<devsim-body>" + body.trimmed() + "</devsim-body>"))
        return;
    QDomDocument media;
    if (!media.setContent(readDoc(500, channel)))
        return;
    const QDomNodeList wanted = in.elementsByTagName("EncodeConfig");
    const QDomNodeList have = media.elementsByTagName("EncodeConfig");
    bool changed = false;
    for (int i = 0; i < wanted.count(); ++i) {
        const QDomElement w = wanted.at(i).toElement();
        for (int j = 0; j < have.count(); ++j) {
            QDomElement h = have.at(j).toElement();
            if (w.hasAttribute("Stream") && h.attribute("Stream") == w.attribute("Stream")) {
                mergeKnownAttributes(h, w);
                changed = true;
            }
        }
    }
    if (changed)
        m_docs[qMakePair(channel, 500)] = media.toByteArray(-1);
}

void ConfigStore::syncSharedSections(int code, int channel)
{
    QDomDocument from;
    if (!from.setContent(readDoc(code, channel)))
        return;
    const QDomElement root = from.documentElement();
    // (other read code, the element of `from` it shares, the element of the other it is)
    auto push = [&](int other, const QDomElement &src, const std::function<QDomElement(const QDomElement &)> &target) {
        QDomDocument to;
        if (src.isNull() || !to.setContent(readDoc(other, channel)))
            return;
        QDomElement dst = target(to.documentElement());
        if (dst.isNull())
            return;
        const QByteArray before = to.toByteArray(-1);
        syncKnown(dst, src);
        if (to.toByteArray(-1) != before)
            m_docs[qMakePair(channel, other)] = to.toByteArray(-1);
    };
    for (const auto &section : networkSections()) {
        if (code == 300)
            push(section.second, root.firstChildElement(section.first), [](const QDomElement &r) { return r; });
        else if (code == section.second && root.tagName() == section.first)
            push(300, root, [tag = section.first](const QDomElement &r) { return r.firstChildElement(tag); });
    }
    // The network status (1026) reports the wired settings in effect: its WIRE_NETWORK
    // follows LANConfig, under the status answer's own names for DNS and the address type.
    if (code == 300 || code == 305) {
        const QDomElement lan = root.tagName() == QLatin1String("LANConfig") ? root : root.firstChildElement("LANConfig");
        QDomDocument status;
        if (!lan.isNull() && status.setContent(readDoc(1026, channel))) {
            QDomElement wire = status.documentElement().firstChildElement("WIRE_NETWORK");
            if (!wire.isNull()) {
                const QByteArray before = status.toByteArray(-1);
                syncKnown(wire, lan);
                for (const auto &[own, reported] : {std::make_pair("DNS1", "Dns1"), std::make_pair("DNS2", "Dns2"),
                                                    std::make_pair("DHCP", "IPType")})
                    if (lan.hasAttribute(own) && wire.hasAttribute(reported))
                        wire.setAttribute(reported, lan.attribute(own));
                if (status.toByteArray(-1) != before)
                    m_docs[qMakePair(channel, 1026)] = status.toByteArray(-1);
            }
        }
    }
    if (code == 500 || code == 501) {
        for (const QString stream : {QStringLiteral("1"), QStringLiteral("2")})
            push(code == 500 ? 501 : 500, streamEncode(root, stream),
                 [stream](const QDomElement &r) { return streamEncode(r, stream); });
    }
}

void ConfigStore::setAnswerFault(int code, Fault fault, bool lasting, int status, const QByteArray &body)
{
    QMutexLocker lock(&m_testMutex);
    m_faults.insert(code, {fault, lasting, status, body});
}

void ConfigStore::clearAnswerFaults()
{
    QMutexLocker lock(&m_testMutex);
    m_faults.clear();
}

QList<ConfigStore::LoggedCommand> ConfigStore::commandLog() const
{
    QMutexLocker lock(&m_testMutex);
    return m_log;
}

void ConfigStore::clearCommandLog()
{
    QMutexLocker lock(&m_testMutex);
    m_log.clear();
}

ConfigStore::Answer ConfigStore::handle(Call call, int code, int channel, const QByteArray &body,
                                        bool hasBody, const QStringList &openLogins)
{
    bool faulty = false;
    InjectedFault fault{};
    {
        static const QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        QMutexLocker lock(&m_testMutex);
        m_log.append({code, call, channel, hasBody, body, clock.elapsed()});
        // DEVSIM_COMMAND_LOG=1 prints each command as it arrives (demo walks)
        static const bool printed = qEnvironmentVariableIntValue("DEVSIM_COMMAND_LOG") != 0;
        if (printed)
            std::fprintf(stderr, "devsim command: %s %s code %d channel %d at %lld ms\n",
                         m_device.name.toUtf8().constData(), callName(call), code,
                         channel, static_cast<long long>(clock.elapsed()));
        if (m_log.size() > 10000)
            m_log.removeFirst();   // a long run keeps the latest commands
        auto it = m_faults.find(code);
        if (it != m_faults.end()) {
            faulty = true;
            fault = *it;
            if (!fault.lasting)
                m_faults.erase(it);
        }
    }
    if (faulty) {
        Answer a;
        switch (fault.fault) {
        case Fault::Silent:
            a.silent = true;
            return a;
        case Fault::Status:
            a.status = fault.status;   // refused: nothing is applied
            return a;
        case Fault::Malformed:
        case Fault::Cut:
        case Fault::Body: {
            a = handleNormally(call, code, channel, body, hasBody);
            if (fault.fault == Fault::Malformed) {
                a.body = "<RESPONSE_PARAM Code=\"" + QByteArray::number(code) + "\" <<not xml";
            } else if (fault.fault == Fault::Cut) {
                // the answer's document (a write's: the one it landed in) cut in the middle
                const int read = readCodeOf(code) >= 0 ? readCodeOf(code) : code;
                const QByteArray whole = a.hasBody ? a.body : document(read, m_device.recorder ? channel : -1);
                a.body = whole.left(whole.size() / 2);
            } else {
                a.body = fault.body;
            }
            a.hasBody = true;
            a.injected = true;
            return a;
        }
        }
    }
    return handleNormally(call, code, channel, body, hasBody, openLogins);
}

ConfigStore::Answer ConfigStore::handleNormally(Call call, int code, int channel, const QByteArray &body,
                                                bool hasBody, const QStringList &openLogins)
{
    Answer a;
    if (m_device.recorder && channel < 0 && hasBody)
        channel = channelFromBody(body);
    if (!m_device.recorder)
        channel = -1;   // a camera has one document per code
    QMutexLocker lock(&m_mutex);

    if (code == 1005) {   // clock set: <REQUEST_PARAM Time="yyyyMMdd hh:mm:ss" .../>
        a.syncTime = true;
        return a;
    }
    if (code == 1007 || code == 3010) {
        a.reboot = true;
        return a;
    }
    if (kRecoveries.contains(code)) {
        m_docs.clear();
        a.restore = true;
        return a;
    }
    const bool write = (call == Call::Set && !kReadsOverSet.contains(code)) ||
                       (call != Call::Get && call != Call::Set && readCodeOf(code) >= 0 &&
                        !kCommandReads.contains(code));
    if (write && code == 2555 && m_device.recorder && body.contains("<Overlay")) {
        if (!writeChannelOverlays(body))
            a.status = -1;
        return a;
    }
    if (write && code == 2530 && m_device.recorder) {
        a.status = writeAccount(channel, body, openLogins);
        return a;
    }
    if (write && code == 2565 && m_device.recorder) {
        if (!writeChannelEncodes(body))
            a.status = -1;
        return a;
    }
    if (write) {
        const int read = readCodeOf(code) >= 0 ? readCodeOf(code) : code;
        if (!hasBody || body.trimmed().isEmpty()) {
            a.status = -1;
            return a;
        }
        QByteArray doc = readDoc(read, channel);
        if (code == 223)
            doc = withoutAccounts(doc);   // a written account list is the whole list
        const QByteArray merged = merge(doc, adaptWrite(code, body));
        if (merged.isEmpty()) {
            a.status = -1;   // the body is not XML
            return a;
        }
        m_docs[qMakePair(channel, read)] = merged;
        if (read == 300 || read == 305 || read == 306 || read == 310 || read == 311 || read == 314 || read == 315)
            syncSharedSections(read, channel);
        if (code == 1528) {
            // a drive-away runs for the configured time, as the device counts it
            if (intAttribute(body, "IotAlarmStart", 0) == 1)
                m_driveAwayEndMs = monotonicMs() + qint64(qMax(1, intAttribute(merged, "IotAlarmTime", 30))) * 1000;
            else
                m_driveAwayEndMs = 0;
        }
        if (code == 523)
            mergeEncodeIntoMedia(channel, body);
        return a;
    }
    if (code == 3501) {
        formatDisk(body);
        return a;
    }
    if (kActions.contains(code))
        return a;
    QByteArray doc;
    if (code == 2560 && m_device.recorder && channel == 255) {
        // every channel's encoding, side by side
        for (int i = 0; i < m_device.channels; ++i)
            doc += (i ? "\n" : "") + readDoc(code, i);
    } else {
        doc = readDoc(code, channel);
    }
    if (code == 2500 || code == 3020 || code == 3502)
        doc = inRecorderOrder(code, doc);
    if (code == 3500 && !m_formatReads.isEmpty()) {
        doc = advanceFormats(doc);
        m_docs[qMakePair(channel, 3500)] = doc;
    }
    if (code == 1529 && !doc.isEmpty()) {
        const qint64 left = m_driveAwayEndMs - monotonicMs();
        const int seconds = left > 0 ? int((left + 999) / 1000) : 0;
        if (left <= 0)
            m_driveAwayEndMs = 0;
        static const QRegularExpression remain("\\bIotRemainTime\\s*=\\s*\"[^\"]*\"");
        doc = QString::fromLatin1(doc).replace(remain, QStringLiteral("IotRemainTime=\"%1\"").arg(seconds)).toLatin1();
    }
    if (doc.isEmpty()) {
        a.status = -2;   // a code this device does not know
        return a;
    }
    if (code == 316) {
        // cameras print their GB28181 answer with '&', '<' and '>' bare inside the values
        doc.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    }
    a.hasBody = true;
    a.body = doc;
    return a;
}

namespace {

// the Disk elements of a disk list
QDomElement diskOfIndex(QDomDocument &dom, int devIndex)
{
    for (QDomElement d = dom.documentElement().firstChildElement(); !d.isNull(); d = d.nextSiblingElement())
        if (d.hasAttribute("DevIndex") && d.attribute("DevIndex").toInt() == devIndex)
            return d;
    return {};
}

} // namespace

// A format puts the disk in state 6 ("waiting"); its status reads then show 7 for a few
// reads and end in 0 with nothing used. A disk this recorder does not list changes nothing.
QByteArray ConfigStore::formatDisk(const QByteArray &body)
{
    static const QRegularExpression re("DevIndex\\s*=\\s*\"(-?\\d+)\"");
    const auto m = re.match(QString::fromLatin1(body));
    if (!m.hasMatch())
        return {};
    const int devIndex = m.captured(1).toInt();
    QDomDocument dom;
    if (!dom.setContent(storedDoc(3500, -1)))
        return {};
    QDomElement disk = diskOfIndex(dom, devIndex);
    if (disk.isNull())
        return {};
    disk.setAttribute("Status", 6);
    m_formatReads[devIndex] = 0;
    const QByteArray doc = dom.toByteArray(-1);
    m_docs[qMakePair(-1, 3500)] = doc;
    return doc;
}

QByteArray ConfigStore::advanceFormats(const QByteArray &doc3500)
{
    constexpr int kFormattingReads = 3;   // reads in state 7 before the format ends
    QDomDocument dom;
    if (!dom.setContent(doc3500))
        return doc3500;
    for (auto it = m_formatReads.begin(); it != m_formatReads.end();) {
        QDomElement disk = diskOfIndex(dom, it.key());
        const int reads = ++it.value();
        if (disk.isNull()) {
            it = m_formatReads.erase(it);
            continue;
        }
        if (reads <= 1) {
            ++it;   // the first read still shows it waiting
        } else if (reads <= 1 + kFormattingReads) {
            disk.setAttribute("Status", 7);
            ++it;
        } else {
            disk.setAttribute("Status", 0);
            disk.setAttribute("Used", 0);
            it = m_formatReads.erase(it);
        }
    }
    return dom.toByteArray(-1);
}
