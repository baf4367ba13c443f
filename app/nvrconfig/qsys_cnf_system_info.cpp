#include "qsys_cnf_system_info.h"
#include "device_xml.h"
#include "ui_qsys_cnf_system_info.h"

#include "app_link_code.h"
#include "c_nvr_config.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <qrencode.h>
#include <tinyxml.h>

#include <memory>
#include <utility>

namespace {

using SysInfoAttributes = QVector<std::pair<QByteArray, QByteArray>>;

bool sysInfoNameChar(char c)
{
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=' && c != '/' && c != '>' && c != '\0';
}

// The text with the start tag of its first element rewritten so that each attribute name
// occurs once, at its last value (TinyXML refuses a repeated name); the text unchanged
// when that tag cannot be read.
QByteArray sysInfoLastOfEachName(const QByteArray &text)
{
    const char *s = text.constData();
    const int n = text.size();
    int at = 0;
    // past the declaration, comments and the like to the first element
    for (;;) {
        at = text.indexOf('<', at);
        if (at < 0 || at + 1 >= n)
            return text;
        if (s[at + 1] == '?' || s[at + 1] == '!') {
            const int end = text.indexOf(s[at + 1] == '?' ? "?>" : ">", at);
            if (end < 0)
                return text;
            at = end + 1;
            continue;
        }
        break;
    }
    int p = at + 1;
    while (p < n && sysInfoNameChar(s[p]))
        ++p;
    const QByteArray head = text.mid(at, p - at);
    QList<QByteArray> names;
    QHash<QByteArray, QByteArray> values;   // name -> quoted value as sent
    const auto skipSpace = [&] {
        while (p < n && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n'))
            ++p;
    };
    for (;;) {
        skipSpace();
        if (p >= n)
            return text;
        if (s[p] == '/' || s[p] == '>')
            break;
        const int nameFrom = p;
        while (p < n && sysInfoNameChar(s[p]))
            ++p;
        const QByteArray name = text.mid(nameFrom, p - nameFrom);
        skipSpace();
        if (name.isEmpty() || p >= n || s[p] != '=')
            return text;
        ++p;
        skipSpace();
        if (p >= n || (s[p] != '"' && s[p] != '\''))
            return text;
        const int close = text.indexOf(s[p], p + 1);
        if (close < 0)
            return text;
        if (!values.contains(name))
            names << name;
        values.insert(name, text.mid(p, close + 1 - p));
        p = close + 1;
    }
    QByteArray out = text.left(at) + head;
    for (const QByteArray &name : qAsConst(names))
        out += ' ' + name + '=' + values.value(name);
    return out + text.mid(p);
}

// The attributes, in document order, of the text's first element; false when the text
// does not parse, has no element, or that element has children of its own.
bool sysInfoLeafAttributes(const QByteArray &text, SysInfoAttributes *out)
{
    TiXmlDocument doc, once;
    const TiXmlDocument *read = &doc;
    parseDeviceXml(doc, text.constData());
    if (doc.Error()) {
        const QByteArray rewritten = sysInfoLastOfEachName(text);
        if (rewritten == text)
            return false;
        parseDeviceXml(once, rewritten.constData());
        if (once.Error())
            return false;   // a cut or malformed answer changes nothing
        read = &once;
    }
    const TiXmlElement *first = read->FirstChildElement();
    if (!first || first->FirstChild())
        return false;   // expected: one empty element with attributes
    for (const TiXmlAttribute *a = first->FirstAttribute(); a; a = a->Next())
        out->append({QByteArray(a->Name()), QByteArray(a->Value())});
    return true;
}

// the link's settings (vantora.ini), shared with the camera's network status page
const char *const kAppLinkHostKey = "DEFAULT_CONFIG/AppLinkHost";
const char *const kAppPackageIdKey = "DEFAULT_CONFIG/AppPackageId";
const char *const kNvrWebAddressKey = "DEFAULT_CONFIG/NvrWebAddress";

} // namespace

QSysCnfSystemInfo::QSysCnfSystemInfo(int pageId, QWidget *parent)
    : QWidget(parent),
      form(new Ui::QSysCnfSystemInfo),
      m_nPageId(pageId),
      m_pNvrConfig(qobject_cast<CNVRConfig *>(parent)),
      m_pClipboard(QApplication::clipboard())
{
    form->setupUi(this);
    for (QLabel *label : {form->m_labelProductModel, form->m_labelCloudIDNum, form->m_labelProductSerialNum,
                          form->m_labelSoftVersion, form->m_labelHardVersion, form->m_labelTelnetPort,
                          form->m_labelMoreData, form->m_labelWeChatVantora})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // shown, not edited: the copy buttons are the way out
    for (QLineEdit *field : {form->m_lineEditProductModel, form->m_lineEditCloudIDNum,
                             form->m_lineEditProductSerialNum, form->m_lineEditSoftVersion,
                             form->m_lineEditHardVersion, form->m_lineEditTelnetPort, form->m_lineEditMoreData,
                             form->m_lineEditWeChatVantora}) {
        field->setReadOnly(true);
        field->setEnabled(false);
    }
    form->m_lineEditMoreData->setText(LocalConfig::instance()->iniValue(QLatin1String(kNvrWebAddressKey)).toString());
    form->m_lineEditWeChatVantora->setText(QStringLiteral("Vantora"));
    hideQr();
}

QSysCnfSystemInfo::~QSysCnfSystemInfo()
{
    delete form;
}

void QSysCnfSystemInfo::refresh()
{
    form->m_labelQRcodeTip->setText(tr("Scan QR code Download APP,\nget the device ID"));
    // refresh runs on every resize of the window: one click must copy once
    if (m_connected)
        return;
    m_connected = true;
    connect(form->m_btnCloudIdCopy, &QPushButton::clicked, this, &QSysCnfSystemInfo::onbtnCloudIdCopyClicked);
    connect(form->m_btnSnCopy, &QPushButton::clicked, this, &QSysCnfSystemInfo::onBtnSnCopyClicked);
    connect(form->m_btnSoftVersion, &QPushButton::clicked, this, &QSysCnfSystemInfo::onBtnSoftVersionClicked);
    connect(form->m_btnTelnetPort, &QPushButton::clicked, this, &QSysCnfSystemInfo::onBtnTelnetPortClicked);
}

void QSysCnfSystemInfo::onbtnCloudIdCopyClicked()
{
    m_pClipboard->setText(form->m_lineEditCloudIDNum->text(), QClipboard::Clipboard);
}

void QSysCnfSystemInfo::onBtnSnCopyClicked()
{
    m_pClipboard->setText(form->m_lineEditProductSerialNum->text(), QClipboard::Clipboard);
}

void QSysCnfSystemInfo::onBtnSoftVersionClicked()
{
    m_pClipboard->setText(form->m_lineEditSoftVersion->text(), QClipboard::Clipboard);
}

void QSysCnfSystemInfo::onBtnTelnetPortClicked()
{
    m_pClipboard->setText(form->m_lineEditTelnetPort->text(), QClipboard::Clipboard);
}

void QSysCnfSystemInfo::parseSystemInfo(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    SysInfoAttributes attributes;
    if (!sysInfoLeafAttributes(QByteArray(text), &attributes))
        return;
    // only what the answer names is written; the rest keeps its text
    for (const auto &[name, value] : qAsConst(attributes)) {
        const QString shown = QString::fromUtf8(value);
        if (name == "ProductModel") {
            form->m_lineEditProductModel->setText(shown);
        } else if (name == "CloudID") {
            form->m_lineEditCloudIDNum->setText(shown);
            showQrFor(value.left(63));
        } else if (name == "SerialNumber") {
            form->m_lineEditProductSerialNum->setText(shown);
        } else if (name == "SoftwareVersion") {
            form->m_lineEditSoftVersion->setText(shown);
        } else if (name == "HardwareVersion") {
            form->m_lineEditHardVersion->setText(shown);
        } else if (name == "TelnetPort") {
            form->m_lineEditTelnetPort->setText(shown);
        }
    }
}

void QSysCnfSystemInfo::parseVersionInfo(const char *text)
{
    DKV_DEV_INFO *device = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!text || !device)
        return;
    const QByteArray all(text);
    const int at = all.indexOf("<RESPONSE_PARAM");
    if (at < 0)
        return;
    SysInfoAttributes attributes;
    if (!sysInfoLeafAttributes(all.mid(at), &attributes))
        return;
    QByteArray model, cloudId, serial, software, hardware, telnet, identify;
    for (const auto &[name, value] : qAsConst(attributes)) {
        if (name == "ProductModel")
            model = value;
        else if (name == "CloudID")
            cloudId = value;
        else if (name == "SerialNumber")
            serial = value;
        else if (name == "SoftwareVersion")
            software = value;
        else if (name == "HardwareVersion")
            hardware = value;
        else if (name == "TelnetPort")
            telnet = value;
        else if (name == "DeviceIdentify")
            identify = value;
    }
    // what the answer leaves out comes from the identity text and the recorder's record
    if (model.isEmpty() && !identify.isEmpty()) {
        const int dash = identify.indexOf('-');
        model = dash < 0 ? identify : identify.left(dash);
    }
    if (software.isEmpty() && !identify.isEmpty())
        software = identify;
    if (cloudId.isEmpty() && isCloudDevice(device))
        cloudId = fieldBytes(device->szDevId);
    if (serial.isEmpty())
        serial = fieldBytes(device->devSn);
    form->m_lineEditProductModel->setText(QString::fromUtf8(model));
    form->m_lineEditCloudIDNum->setText(QString::fromUtf8(cloudId));
    if (!cloudId.isEmpty())
        showQrFor(cloudId.left(63));
    form->m_lineEditProductSerialNum->setText(QString::fromUtf8(serial));
    form->m_lineEditSoftVersion->setText(QString::fromUtf8(software));
    form->m_lineEditHardVersion->setText(QString::fromUtf8(hardware));
    form->m_lineEditTelnetPort->setText(QString::fromUtf8(telnet));
}

void QSysCnfSystemInfo::showQrFor(const QByteArray &cloudId)
{
    // only the recorder's cloud password goes into the code, never its login password
    const QByteArray password = m_pNvrConfig ? m_pNvrConfig->cloudPassword.toUtf8() : QByteArray();
    if (password.isEmpty() || appLink(cloudId, password).isEmpty()) {
        hideQr();
        return;
    }
    form->m_labelQRcodeTip->show();
    form->label->show();
    showAppQrCode(cloudId.constData(), password.constData());
}

void QSysCnfSystemInfo::hideQr()
{
    form->m_labelQRcodeTip->hide();
    form->label->hide();
}

QByteArray QSysCnfSystemInfo::appLink(const QByteArray &cloudId, const QByteArray &password)
{
    LocalConfig *config = LocalConfig::instance();
    const QByteArray host = config->iniValue(QLatin1String(kAppLinkHostKey)).toString().toUtf8();
    const QByteArray package = config->iniValue(QLatin1String(kAppPackageIdKey)).toString().toUtf8();
    if (host.isEmpty())
        return {};
    char code[AppLinkCode::kMaxCodeChars];
    const int n = makeAppLinkCode(cloudId.constData(), "admin", password.constData(), code);
    if (n < 0)
        return {};
    // the download page reads the code after its own second question mark
    return "https://" + host + "/client/goappurl.php?pkgname=" + package + "&g_f=464461&q.php?s=" +
           QByteArray(code, n);
}

void QSysCnfSystemInfo::showAppQrCode(const char *cloudId, const char *password)
{
    const QByteArray link = appLink(QByteArray(cloudId ? cloudId : ""), QByteArray(password ? password : ""));
    if (link.isEmpty()) {
        hideQr();
        return;
    }
    drawQrCode(QString::fromUtf8(link));
}

void QSysCnfSystemInfo::drawQrCode(const QString &link)
{
    const QByteArray bytes = link.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeString(bytes.constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1), &QRcode_free);
    if (!symbol || symbol->width <= 0) {
        // an earlier recorder's code must not stay up for this one
        form->label->clear();
        return;
    }
    const int n = symbol->width;
    const int w = form->label->width();
    const int h = form->label->height();
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal mw = qreal(w) / n;
        const qreal mh = qreal(h) / n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (symbol->data[r * n + c] & 1)
                    painter.drawRect(QRectF(mw * c, mh * r, mw, mh));
    }
    form->label->setPixmap(QPixmap::fromImage(image));
    form->label->show();
}
