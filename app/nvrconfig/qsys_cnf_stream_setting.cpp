#include "qsys_cnf_stream_setting.h"

#include "c_nvr_config.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "qsys_cnf_channel_sel.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_widget.h"
#include "vantora_client_function.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kEncAllChannels = 255;
constexpr int kEncMaxFrameRates = 1000;   // a device's frame-rate range is listed this far at most
constexpr int kEncCapListMax = 64 * 1024;

const char *const kEncRateControls[] = {QT_TRANSLATE_NOOP("QWidget", "CBR"), QT_TRANSLATE_NOOP("QWidget", "VBR"),
                                        QT_TRANSLATE_NOOP("QWidget", "CVBR")};

// leading decimal digits (after an optional sign), 0 without any, as devices' numbers are read
int encAtoi(const QString &text)
{
    const QByteArray b = text.trimmed().toLatin1();
    int i = 0;
    bool negative = false;
    if (i < b.size() && (b[i] == '-' || b[i] == '+'))
        negative = b[i++] == '-';
    qint64 v = 0;
    for (; i < b.size() && b[i] >= '0' && b[i] <= '9' && v < 0x7fffffff; ++i)
        v = v * 10 + (b[i] - '0');
    v = std::min<qint64>(v, 0x7fffffff);
    return int(negative ? -v : v);
}

// copies a text into a fixed field; false (field untouched) when it does not fit
template <size_t N>
bool encCopyField(char (&field)[N], const QByteArray &text)
{
    if (size_t(text.size()) >= N)
        return false;
    std::memset(field, 0, N);
    std::memcpy(field, text.constData(), size_t(text.size()));
    return true;
}

QByteArray encRequest(int channel, const char *hexPrefix)
{
    if (channel == kEncAllChannels)
        return QByteArray("<REQUEST_PARAM\r\nChannelId=\"") + hexPrefix + QByteArray::number(channel, 16) + "\"\r\n/>";
    return "<REQUEST_PARAM\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\n/>";
}

void encSelectText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
}

void encSelectData(QComboBox *box, const QString &data)
{
    const int i = box->findData(data);
    if (i >= 0)
        box->setCurrentIndex(i);
}

void encFillFrameRates(QComboBox *box, int from, int to, int selected)
{
    box->clear();
    for (int r = from; r <= to && r - from < kEncMaxFrameRates; ++r)
        box->addItem(QString::number(r));
    encSelectText(box, QString::number(selected));
}

QString encRange(const char *open, int min, const char *sep, int max, const char *close)
{
    return QLatin1String(open) + QString::number(min) + QLatin1String(sep) + QString::number(max) +
           QLatin1String(close);
}

// one stream of a channel as Apply writes it
struct EncStreamOut {
    QString resolution, format, control, initquant, bitRate, frameRate;
};

void encWriteStream(RemoteCfgBodyWriter &w, int stream, const EncStreamOut &s)
{
    w.line("<EncodeConfig")
        .attr("Stream", stream)
        .attr("Resolution", s.resolution)
        .attr("EncodeFormat", s.format)
        .attr("BitRateControl", s.control)
        .attr("Initquant", s.initquant)
        .attr("BitRate", s.bitRate)
        .attr("FrameRate", s.frameRate)
        .line("/>");
}

} // namespace

QSysCnfStreamSetting::QSysCnfStreamSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent)),
      m_applyTimer(new QTimer(this))
{
    buildForm();
    m_pChannelSel = new QSysCnfChannelSel(this, this);
    m_applyTimer->setSingleShot(true);
    connect(m_applyTimer, &QTimer::timeout, this, &QSysCnfStreamSetting::onApplyReadTimeout);
}

QSysCnfStreamSetting::~QSysCnfStreamSetting()
{
    releaseCaps();
    qDeleteAll(m_mapChannelCfg);
}

void QSysCnfStreamSetting::buildForm()
{
    setObjectName(QStringLiteral("QSysCnfStreamSetting"));
    resize(720, 542);
    setWindowTitle(tr("QSysCnfStreamSetting"));
    const auto label = [this](const char *name, const QString &text, bool right) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        if (right)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    const auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    const auto edit = [this](const char *name, const char *pattern) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), e));
        return e;
    };
    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(9, 9, 9, 9);
    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    m_cbxIPChannel = combo("m_cbxIPChannel");
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(label("m_labelIPChannel", tr("IP Channel"), true));
    top->addWidget(m_cbxIPChannel);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int i = 0; i < 4; ++i)
        top->setStretch(i, 1);
    grid->addLayout(top, 0, 1, 1, 8);

    auto *streams = new QGridLayout;
    streams->setObjectName(QStringLiteral("gridLayout_2"));
    streams->setHorizontalSpacing(6);
    streams->setVerticalSpacing(9);
    streams->setContentsMargins(0, 9, 0, 0);
    streams->addWidget(label("m_labelMainStream", tr("Main Stream"), false), 0, 1);
    streams->addWidget(label("m_labelSubStream", tr("Sub Stream"), false), 0, 3);
    streams->addWidget(label("m_labelCompression", tr("Compression"), true), 1, 0);
    streams->addWidget(m_cbxMainEncodeFormat = combo("m_cbxMainEncodeFormat"), 1, 1);
    streams->addWidget(m_cbxSubEncodeFormat = combo("m_cbxSubEncodeFormat"), 1, 3);
    streams->addWidget(label("m_labelResolution", tr("Resolution"), true), 2, 0);
    streams->addWidget(m_cbxMainResolution = combo("m_cbxMainResolution"), 2, 1);
    streams->addWidget(m_cbxSubResolution = combo("m_cbxSubResolution"), 2, 3);
    streams->addWidget(label("m_labelBitrateControl", tr("Bitrate Control"), true), 3, 0);
    streams->addWidget(m_cbxMainBitrateControl = combo("m_cbxMainBitrateControl"), 3, 1);
    streams->addWidget(m_cbxSubBitrateControl = combo("m_cbxSubBitrateControl"), 3, 3);
    streams->addWidget(label("m_labelInitquant", tr("I frame Interval"), true), 5, 0);
    streams->addWidget(m_lineEditMainInitquant = edit("m_lineEditMainInitquant", "[0-9]{1,3}"), 5, 1);
    streams->addWidget(label("m_labelMainIFrameInfo", tr("[1~200]"), false), 5, 2);
    streams->addWidget(m_lineEditSubInitquant = edit("m_lineEditSubInitquant", "[0-9]{1,3}"), 5, 3);
    streams->addWidget(label("m_labelSubIFrameInfo", tr("[1~200]"), false), 5, 4);
    streams->addWidget(label("m_labelBitRate", tr("Bit Rate(kbps)"), true), 6, 0);
    streams->addWidget(m_lineEditMainBitRate = edit("m_lineEditMainBitRate", "[0-9]{3,4}"), 6, 1);
    streams->addWidget(m_labelMainBitRateInfo = label("m_labelMainBitRateInfo", tr("[200~8000]"), false), 6, 2);
    streams->addWidget(m_lineEditSubBitRate = edit("m_lineEditSubBitRate", "[0-9]{3,4}"), 6, 3);
    streams->addWidget(m_labelSubBitRateInfo = label("m_labelSubBitRateInfo", tr("[200~8000]"), false), 6, 4);
    streams->addWidget(label("m_labelFrameRate", tr("Frame Rate"), true), 7, 0);
    streams->addWidget(m_cbxMainFrameRate = combo("m_cbxMainFrameRate"), 7, 1);
    streams->addWidget(m_cbxSubFrameRate = combo("m_cbxSubFrameRate"), 7, 3);
    grid->addLayout(streams, 1, 1, 1, 8);
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 9);

    grid->addWidget(m_btnChannelAllCopy = button("m_btnChannelAllCopy", tr("Copy")), 10, 7);
    grid->addWidget(m_btnDefault = button("m_btnDefault", tr("Default")), 10, 8);
    grid->addWidget(label("m_labelLockedConfig", tr("Locked Config"), true), 11, 1);
    grid->addWidget(m_cbxLockedConfig = combo("m_cbxLockedConfig"), 11, 2, 1, 3);
    grid->addWidget(m_btnLockChannelAllCopy = button("m_btnLockChannelAllCopy", tr("Copy")), 12, 7);
    grid->addWidget(m_btnLockDefault = button("m_btnLockDefault", tr("Default")), 12, 8);
    grid->addWidget(m_lblTextInfo = label("m_lblTextInfo", QString(), false), 13, 1, 1, 8);
    m_lblTextInfo->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 14, 1, 1, 8);
    grid->addWidget(m_btnSave = button("m_btnSave", tr("Apply")), 15, 8);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 16, 1);

    for (QComboBox *box : {m_cbxMainBitrateControl, m_cbxSubBitrateControl})
        for (const char *word : kEncRateControls)
            box->addItem(QCoreApplication::translate("QWidget", word), QString::fromLatin1(word));
    m_cbxLockedConfig->addItem(tr("Enable"));
    m_cbxLockedConfig->addItem(tr("Disable"));
    m_cbxLockedConfig->setCurrentIndex(0);

    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_cbxIPChannel, changed, this, &QSysCnfStreamSetting::CmbBoxIPChannelChanged);
    connect(m_cbxMainEncodeFormat, changed, this, &QSysCnfStreamSetting::CmbBoxMainEncodeFormatChanged);
    connect(m_cbxSubEncodeFormat, changed, this, &QSysCnfStreamSetting::CmbBoxSubEncodeFormatChanged);
    connect(m_cbxMainResolution, changed, this, &QSysCnfStreamSetting::CmbBoxMainResolutionChanged);
    connect(m_cbxSubResolution, changed, this, &QSysCnfStreamSetting::CmbBoxSubResolutionChanged);
    connect(m_btnChannelAllCopy, &QPushButton::clicked, this, &QSysCnfStreamSetting::onbtnChannelAllCopyClicked);
    connect(m_btnDefault, &QPushButton::clicked, this, &QSysCnfStreamSetting::onbtnDefaultClicked);
    connect(m_btnLockChannelAllCopy, &QPushButton::clicked, this, &QSysCnfStreamSetting::onbtnLockChannelCopyClicked);
    connect(m_btnLockDefault, &QPushButton::clicked, this, &QSysCnfStreamSetting::onbtnLockDefaultClicked);
    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfStreamSetting::onbtnSaveClicked);
}

void QSysCnfStreamSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    if (!device || channel < 1)
        return;
    m_pDevInfo = device;
    m_bCopyPending = false;
    m_applyTimer->stop();
    m_applyWaiting.clear();
    m_applyUnread.clear();
    m_cbxIPChannel->clear();
    m_nChannelCount = int(device->iChannelCount);
    for (int i = 0; i < m_nChannelCount; ++i) {
        // the first item selects itself, which asks for channel 1 already
        m_cbxIPChannel->addItem(QString::number(i + 1));
        TChannelEncodeCfg *&record = m_mapChannelCfg[i];
        if (!record) {
            record = new TChannelEncodeCfg;
            record->nChannel = i;
        }
    }
    m_cbxIPChannel->setCurrentIndex(channel - 1);
    resetChannelRecords();
}

void QSysCnfStreamSetting::refresh()
{
}

void QSysCnfStreamSetting::resetChannelRecords()
{
    for (auto it = m_mapChannelCfg.begin(); it != m_mapChannelCfg.end(); ++it) {
        if (it.key() >= m_nChannelCount || !it.value())
            continue;
        *it.value() = TChannelEncodeCfg();
        it.value()->nChannel = it.key();
        m_filled.remove(it.key());
    }
}

void QSysCnfStreamSetting::CmbBoxIPChannelChanged()
{
    const int index = m_cbxIPChannel->currentIndex();
    if (index < 0)
        return;
    // a held Apply belonged to the channel shown before
    m_applyTimer->stop();
    m_applyWaiting.clear();
    m_applyUnread.clear();
    GetMediaCodeCapability(index);
    m_bCopyPending = false;
}

DKV_DEV_INFO *QSysCnfStreamSetting::channelRecordOf(int index) const
{
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry || !m_pDevInfo)
        return nullptr;
    DKV_DEV_INFO *channel = nullptr;
    return registry->getDevInfo(channelKey(QString::fromUtf8(fieldBytes(m_pDevInfo->szDevKey)), index + 1),
                                &channel) == 0
               ? channel
               : nullptr;
}

bool QSysCnfStreamSetting::writable(int index) const
{
    const DKV_DEV_INFO *channel = channelRecordOf(index);
    return !channel || (channel->iOnlineState == 1 && (channel->iChannelProtocol < 1 || channel->iChannelProtocol > 3));
}

void QSysCnfStreamSetting::setControlsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_cbxMainEncodeFormat, m_cbxMainResolution, m_cbxMainBitrateControl, m_lineEditMainInitquant,
             m_lineEditMainBitRate, m_cbxMainFrameRate, m_cbxSubEncodeFormat, m_cbxSubResolution,
             m_cbxSubBitrateControl, m_lineEditSubInitquant, m_lineEditSubBitRate, m_cbxSubFrameRate,
             m_btnChannelAllCopy, m_btnDefault, m_btnLockChannelAllCopy, m_btnLockDefault, m_btnSave,
             m_cbxLockedConfig})
        w->setEnabled(on);
}

void QSysCnfStreamSetting::clearControls()
{
    for (QComboBox *box : {m_cbxMainEncodeFormat, m_cbxMainResolution, m_cbxMainFrameRate, m_cbxSubEncodeFormat,
                           m_cbxSubResolution, m_cbxSubFrameRate})
        box->clear();
    for (QLineEdit *e : {m_lineEditMainInitquant, m_lineEditMainBitRate, m_lineEditSubInitquant, m_lineEditSubBitRate})
        e->clear();
    m_labelMainBitRateInfo->clear();
    m_labelSubBitRateInfo->clear();
    m_cbxLockedConfig->setCurrentIndex(0);
}

int QSysCnfStreamSetting::GetMediaCodeCapability(int channel)
{
    if (!m_pDevInfo)
        return -1;
    if (const DKV_DEV_INFO *record = channelRecordOf(channel)) {
        const int protocol = record->iChannelProtocol;
        if (record->iOnlineState != 1 || (protocol >= 1 && protocol <= 3)) {
            static const char *const texts[] = {
                QT_TR_NOOP("Onvif protocol access devices do not support channel setting functions"),
                QT_TR_NOOP("Rtsp protocol access devices do not support channel setting functions"),
                QT_TR_NOOP("Remote networking channel access devices do not support channel setting functions")};
            if (!m_bCopyPending) {
                clearControls();
                m_lblTextInfo->setText(record->iOnlineState != 1 ? tr("The device is not online")
                                                                 : tr(texts[protocol - 1]));
                setControlsEnabled(false);
            }
            return -1;
        }
    }
    m_lblTextInfo->clear();
    setControlsEnabled(true);
    const QByteArray body = encRequest(channel, "");
    const int rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_ENCODE_CAPS, body.constData(), -1);
    logPrintf(0, "GetMediaCodeCapability is xmlbody=%s\n", body.constData());
    return rc;
}

int QSysCnfStreamSetting::GetMediaCodeEncode(int channel)
{
    if (!m_pDevInfo)
        return -1;
    const QByteArray body = encRequest(channel, "0x");
    const int rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_ENCODE, body.constData(), -1);
    logPrintf(0, "GetMediaCodeEncode is xmlbody=%s", body.constData());
    return rc;
}

int QSysCnfStreamSetting::parseEncodeCaps(const char *answer)
{
    if (!answer)
        return -1;
    QDomDocument doc;
    if (!doc.setContent(QString::fromLatin1(answer)))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("ChannelInfo"))
        return -1;
    if (!root.hasChildNodes())
        return -2;
    m_lastCaps = QByteArray(answer);
    // an answer that names no channel is taken for the selected one
    int channel = m_cbxIPChannel->currentIndex();
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString value = n.nodeValue();
        if (!value.isEmpty() && value.indexOf(QLatin1Char('=')) > 0) {
            QString number = value.mid(value.lastIndexOf(QLatin1Char('=')) + 1);
            number.remove(QLatin1Char('"')).remove(QLatin1Char(';'));
            channel = encAtoi(number);
        }
        const QDomElement e = n.toElement();
        if (e.tagName() == QLatin1String("VideoCap")) {
            qDebug() << "VideoCap";
            parseVideoCapList(e.attribute(QStringLiteral("CapList")), channel);
        } else if (e.tagName() == QLatin1String("VideoBestParameter")) {
            m_strBestParam = e.attribute(QStringLiteral("CapList"));
        } else if (e.tagName() == QLatin1String("AudioCap")) {
            qDebug() << "AudioCap" << e.attribute(QStringLiteral("CapList"));
        }
    }
    return 0;
}

void QSysCnfStreamSetting::releaseCaps()
{
    for (TVideoEncodeCap *&c : m_pVideoCaps) {
        delete c;
        c = nullptr;
    }
}

void QSysCnfStreamSetting::parseVideoCapList(const QString &list, int channel)
{
    if (list.isEmpty())
        return;
    if (list.size() > kEncCapListMax) {
        logPrintf(0, "QSysCnfStreamSetting: a capability list of %d characters is refused\n", int(list.size()));
        return;
    }
    releaseCaps();
    int slot = 0;
    for (const QString &entry : list.split(QLatin1Char(';'))) {
        qDebug() << "list_video =" << entry;
        const QStringList f = entry.split(QLatin1Char(','));
        if (f.size() < 10)
            continue;
        if (slot >= kMaxCaps) {
            logPrintf(0, "QSysCnfStreamSetting: more than %d capability entries, the rest dropped\n", kMaxCaps);
            break;
        }
        auto *cap = new TVideoEncodeCap;
        if (!encCopyField(cap->szResolution, f[0].toLatin1()) || !encCopyField(cap->szEncodeFormat, f[1].toLatin1())) {
            logPrintf(0, "QSysCnfStreamSetting: a capability entry with a text over 63 characters skipped\n");
            delete cap;
            continue;
        }
        int32_t *numbers[] = {&cap->nStreamType,    &cap->nDefBitRate,    &cap->nMinBitRate, &cap->nMaxBitRate,
                              &cap->nDefFrameRate,  &cap->nMinFrameRate,  &cap->nMaxFrameRate, &cap->nReserved,
                              &cap->nIsDefault};
        for (int i = 2; i < 11 && i < f.size(); ++i)
            *numbers[i - 2] = encAtoi(f[i]);
        m_pVideoCaps[slot++] = cap;
    }

    for (QComboBox *box : {m_cbxMainEncodeFormat, m_cbxMainResolution, m_cbxSubEncodeFormat, m_cbxSubResolution})
        box->clear();
    for (const TVideoEncodeCap *c : m_pVideoCaps) {
        if (!c || (c->nStreamType != 0 && c->nStreamType != 1))
            continue;
        const int s = c->nStreamType;
        const QString format = QString::fromLatin1(c->szEncodeFormat);
        const QString resolution = QString::fromLatin1(c->szResolution);
        if (formatBox(s)->findText(format) < 0)
            formatBox(s)->addItem(format);
        if (resolutionBox(s)->findText(resolution) < 0)
            resolutionBox(s)->addItem(resolution);
        encFillFrameRates(frameRateBox(s), c->nMinFrameRate, c->nMaxFrameRate, c->nDefFrameRate);
        if (s == 0) {
            m_labelMainBitRateInfo->setText(encRange("(", c->nMinBitRate, "-", c->nMaxBitRate, ")"));
            m_nMainBitRateMin = c->nMinBitRate;
            m_nMainBitRateMax = c->nMaxBitRate;
        } else {
            m_labelSubBitRateInfo->setText(encRange("[", c->nMinBitRate, "~", c->nMaxBitRate, "]"));
            m_nSubBitRateMin = c->nMinBitRate;
            m_nSubBitRateMax = c->nMaxBitRate;
        }
    }
    GetMediaCodeEncode(channel);
}

void QSysCnfStreamSetting::parseEncode(const char *answer)
{
    if (!answer)
        return;
    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<MESSAGE_BODY>") + QString::fromUtf8(answer) +
                        QStringLiteral("</MESSAGE_BODY>")))
        return;
    m_lastEncode = QByteArray(answer);
    // the answers a held Apply waits for fill records only
    const bool show = !m_bCopyPending && m_applyWaiting.isEmpty();
    QSet<int> filled;
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("Encode")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Encode"))) {
        const int channel = encAtoi(e.attribute(QStringLiteral("ChannelId")));
        TChannelEncodeCfg *record = m_mapChannelCfg.value(channel);
        if (!record)
            break;
        const int lock = encAtoi(e.attribute(QStringLiteral("LockPara")));
        record->nLockPara = lock;
        if (show && lock >= 0 && lock < m_cbxLockedConfig->count())
            m_cbxLockedConfig->setCurrentIndex(lock);
        bool fits = true;
        for (QDomElement c = e.firstChildElement(QStringLiteral("EncodeConfig")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("EncodeConfig"))) {
            const QString streamAttr = c.attribute(QStringLiteral("Stream"));
            if (streamAttr != QLatin1String("1") && streamAttr != QLatin1String("2"))
                continue;
            const int s = streamAttr == QLatin1String("1") ? 0 : 1;
            const QString resolution = c.attribute(QStringLiteral("Resolution"));
            const QString format = c.attribute(QStringLiteral("EncodeFormat"));
            const QString control = c.attribute(QStringLiteral("BitRateControl"));
            const int initquant = encAtoi(c.attribute(QStringLiteral("Initquant")));
            const int bitRate = encAtoi(c.attribute(QStringLiteral("BitRate")));
            const int frameRate = encAtoi(c.attribute(QStringLiteral("FrameRate")));
            TChannelEncodeCfg probe = *record;
            const bool ok = s == 0 ? encCopyField(probe.szMainResolution, resolution.toUtf8()) &&
                                         encCopyField(probe.szMainEncodeFormat, format.toUtf8()) &&
                                         encCopyField(probe.szMainBitRateControl, control.toUtf8())
                                   : encCopyField(probe.szSubResolution, resolution.toUtf8()) &&
                                         encCopyField(probe.szSubEncodeFormat, format.toUtf8()) &&
                                         encCopyField(probe.szSubBitRateControl, control.toUtf8());
            if (ok) {
                (s == 0 ? probe.nMainInitquant : probe.nSubInitquant) = initquant;
                (s == 0 ? probe.nMainBitRate : probe.nSubBitRate) = bitRate;
                (s == 0 ? probe.nMainFrameRate : probe.nSubFrameRate) = frameRate;
                *record = probe;
            } else {
                // a record holding a cut text would write it back cut
                fits = false;
                logPrintf(0, "QSysCnfStreamSetting: channel %d sent a text over 15 characters, not kept\n", channel);
            }
            if (!show)
                continue;
            encSelectText(formatBox(s), format);
            encSelectText(resolutionBox(s), resolution);
            encSelectData(controlBox(s), control);
            initquantEdit(s)->setText(QString::number(initquant));
            bitRateEdit(s)->setText(QString::number(bitRate));
            encSelectText(frameRateBox(s), QString::number(frameRate));
            for (const TVideoEncodeCap *cap : m_pVideoCaps) {
                if (!cap || cap->nStreamType != s || QString::fromLatin1(cap->szEncodeFormat) != format ||
                    QString::fromLatin1(cap->szResolution) != resolution)
                    continue;
                rangeLabel(s)->setText(encRange("[", cap->nMinBitRate, "~", cap->nMaxBitRate, "]"));
                (s == 0 ? m_nMainBitRateMin : m_nSubBitRateMin) = cap->nMinBitRate;
                (s == 0 ? m_nMainBitRateMax : m_nSubBitRateMax) = cap->nMaxBitRate;
                break;
            }
        }
        if (fits)
            filled.insert(channel);
        else
            m_filled.remove(channel);
    }
    m_filled += filled;
    if (!m_applyWaiting.isEmpty()) {
        m_applyWaiting -= filled;
        if (m_applyWaiting.isEmpty()) {
            // every marked channel is read: the held Apply goes out
            m_applyTimer->stop();
            QMetaObject::invokeMethod(this, &QSysCnfStreamSetting::onbtnSaveClicked, Qt::QueuedConnection);
        }
    }
}

void QSysCnfStreamSetting::streamCombinationChanged(int s)
{
    const QString format = formatBox(s)->currentText();
    const QString resolution = resolutionBox(s)->currentText();
    for (const TVideoEncodeCap *cap : m_pVideoCaps) {
        if (!cap || cap->nStreamType != s || QString::fromLatin1(cap->szEncodeFormat) != format ||
            QString::fromLatin1(cap->szResolution) != resolution)
            continue;
        rangeLabel(s)->setText(encRange("[", cap->nMinBitRate, "~", cap->nMaxBitRate, "]"));
        (s == 0 ? m_nMainBitRateMin : m_nSubBitRateMin) = cap->nMinBitRate;
        (s == 0 ? m_nMainBitRateMax : m_nSubBitRateMax) = cap->nMaxBitRate;
        encFillFrameRates(frameRateBox(s), cap->nMinFrameRate, cap->nMaxFrameRate, cap->nDefFrameRate);
        return;
    }
}

void QSysCnfStreamSetting::CmbBoxMainEncodeFormatChanged() { streamCombinationChanged(0); }
void QSysCnfStreamSetting::CmbBoxSubEncodeFormatChanged() { streamCombinationChanged(1); }
void QSysCnfStreamSetting::CmbBoxMainResolutionChanged() { streamCombinationChanged(0); }
void QSysCnfStreamSetting::CmbBoxSubResolutionChanged() { streamCombinationChanged(1); }

void QSysCnfStreamSetting::onbtnDefaultClicked()
{
    if (!m_strBestParam.isEmpty()) {
        for (const QString &entry : m_strBestParam.split(QLatin1Char(';'))) {
            const QStringList f = entry.split(QLatin1Char(','));
            if (f.size() != 7 || (f[0] != QLatin1String("0") && f[0] != QLatin1String("1")))
                continue;
            const int s = f[0].toInt();
            encSelectText(formatBox(s), f[1]);
            encSelectText(resolutionBox(s), f[2]);
            encSelectData(controlBox(s), f[3]);
            initquantEdit(s)->setText(f[4]);
            bitRateEdit(s)->setText(f[5]);
            encSelectText(frameRateBox(s), f[6]);
        }
        return;
    }
    bool used[2] = {false, false};
    for (const TVideoEncodeCap *c : m_pVideoCaps) {
        if (used[0] && used[1])
            break;
        if (!c || c->nIsDefault != 1 || (c->nStreamType != 0 && c->nStreamType != 1))
            continue;
        const int s = c->nStreamType;
        encSelectText(formatBox(s), QString::fromLatin1(c->szEncodeFormat));
        encSelectText(resolutionBox(s), QString::fromLatin1(c->szResolution));
        encFillFrameRates(frameRateBox(s), c->nMinFrameRate, c->nMaxFrameRate, c->nDefFrameRate);
        bitRateEdit(s)->setText(QString::number(c->nDefBitRate));
        rangeLabel(s)->setText(encRange("(", c->nMinBitRate, "-", c->nMaxBitRate, ")") + QStringLiteral("kbps"));
        used[s] = true;
    }
}

void QSysCnfStreamSetting::onbtnLockDefaultClicked()
{
    m_cbxLockedConfig->setCurrentIndex(0);
}

void QSysCnfStreamSetting::openCopyDialog(int mode)
{
    if (!m_pChannelSel || !m_pDevInfo)
        return;
    m_pChannelSel->setDevice(m_pDevInfo, m_cbxIPChannel->currentIndex());
    m_pChannelSel->setCopyMode(mode);
    m_pChannelSel->setTitleText(tr("Stream Setting-Channel options"));
    m_pChannelSel->show();
    m_bCopyPending = true;
}

void QSysCnfStreamSetting::onbtnChannelAllCopyClicked()
{
    openCopyDialog(3);
}

void QSysCnfStreamSetting::onbtnLockChannelCopyClicked()
{
    openCopyDialog(4);
}

void QSysCnfStreamSetting::onApplyReadTimeout()
{
    if (m_applyWaiting.isEmpty())
        return;
    // the channels still unread are left out of the write and named
    m_applyUnread = m_applyWaiting;
    m_applyWaiting.clear();
    onbtnSaveClicked();
}

void QSysCnfStreamSetting::onbtnSaveClicked()
{
    if (!m_pDevInfo || !m_applyWaiting.isEmpty())
        return;
    for (int s = 0; s < 2; ++s) {
        const int initquant = initquantEdit(s)->text().toInt();
        const int bitRate = bitRateEdit(s)->text().toInt();
        const int min = s == 0 ? m_nMainBitRateMin : m_nSubBitRateMin;
        const int max = s == 0 ? m_nMainBitRateMax : m_nSubBitRateMax;
        if (initquant < 1 || initquant > 200 || bitRate < min || bitRate > max) {
            m_applyUnread.clear();   // the next Apply asks for them again
            m_lblTextInfo->setText(tr("Input data is not legal!"));
            return;
        }
    }
    const int current = m_cbxIPChannel->currentIndex();
    if (current < 0)
        return;

    // a marked channel keeps some of its own settings: one no answer has filled since its
    // last reset is read first, and Apply goes out once the answers are in
    QList<int> targets, unread;
    for (auto it = m_mapChannelCfg.constBegin(); it != m_mapChannelCfg.constEnd(); ++it) {
        const TChannelEncodeCfg *r = it.value();
        if (!r || it.key() == current || it.key() >= m_nChannelCount || !(r->nStreamCopy || r->nLockCopy) ||
            !writable(it.key()))
            continue;
        targets << it.key();
        if (!m_filled.contains(it.key()) && !m_applyUnread.contains(it.key()))
            unread << it.key();
    }
    if (!unread.isEmpty()) {
        for (int i : unread)
            if (GetMediaCodeEncode(i) == 0)
                m_applyWaiting.insert(i);
            else
                m_applyUnread.insert(i);
        if (!m_applyWaiting.isEmpty()) {
            m_applyTimer->start(m_pNvrConfig ? m_pNvrConfig->writeTracker()->answerTimeoutMs()
                                             : RemoteCfg_Widget::writeAnswerTimeoutMs(m_pDevInfo));
            return;
        }
    }

    const auto pageStream = [this](int s) {
        return EncStreamOut{resolutionBox(s)->currentText(), formatBox(s)->currentText(),
                            controlBox(s)->currentData().toString(), initquantEdit(s)->text(),
                            bitRateEdit(s)->text(),   frameRateBox(s)->currentText()};
    };
    const auto recordStream = [](const TChannelEncodeCfg &r, int s) {
        return s == 0 ? EncStreamOut{QString::fromUtf8(r.szMainResolution), QString::fromUtf8(r.szMainEncodeFormat),
                                     QString::fromUtf8(r.szMainBitRateControl), QString::number(r.nMainInitquant),
                                     QString::number(r.nMainBitRate), QString::number(r.nMainFrameRate)}
                      : EncStreamOut{QString::fromUtf8(r.szSubResolution), QString::fromUtf8(r.szSubEncodeFormat),
                                     QString::fromUtf8(r.szSubBitRateControl), QString::number(r.nSubInitquant),
                                     QString::number(r.nSubBitRate), QString::number(r.nSubFrameRate)};
    };
    struct ChannelOut {
        int channel, lock;
        EncStreamOut main, sub;
    };
    const int pageLock = m_cbxLockedConfig->currentIndex();
    QList<ChannelOut> out{{current, pageLock, pageStream(0), pageStream(1)}};
    QStringList leftOut;
    for (int i : qAsConst(targets)) {
        const TChannelEncodeCfg &r = *m_mapChannelCfg.value(i);
        if (m_applyUnread.contains(i)) {
            leftOut << QString::number(i + 1);
            continue;
        }
        if (r.nStreamCopy == 1 && r.nLockCopy == 0)
            out << ChannelOut{i, r.nLockPara, pageStream(0), pageStream(1)};
        else if (r.nStreamCopy == 0 && r.nLockCopy == 1)
            out << ChannelOut{i, pageLock, recordStream(r, 0), recordStream(r, 1)};
        else if (r.nStreamCopy == 1 && r.nLockCopy == 1)
            out << ChannelOut{i, pageLock, pageStream(0), pageStream(1)};
    }
    m_applyUnread.clear();

    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line(QByteArray("ChannelCount=" + QByteArray::number(out.size())).constData());
    for (const ChannelOut &c : qAsConst(out)) {
        w.line("<Encode").attr("ChannelId", c.channel).attr("LockPara", c.lock).line(">");
        encWriteStream(w, 1, c.main);
        encWriteStream(w, 2, c.sub);
        w.line("</Encode>");
    }
    const QByteArray body = w.body() + "\r\n";
    logPrintf(0, "QSysCnfStreamSetting::onbtnSaveClicked xml=%s", body.constData());
    const int rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_SET_ENCODE, body.constData(), -1);

    const QString notice = leftOut.isEmpty()
                               ? QString()
                               : tr("The settings of channel %1 could not be read, it was not written")
                                     .arg(leftOut.join(QStringLiteral(", ")));
    m_lblTextInfo->setText(notice);
    // the records and their marks go only once the recorder confirms the write
    QPointer<QSysCnfStreamSetting> self(this);
    auto settled = [self, notice](bool ok) {
        if (!self || !ok)
            return;
        self->resetChannelRecords();
        self->m_lblTextInfo->setText(notice);
    };
    if (m_pNvrConfig)
        m_pNvrConfig->writeTracker()->track(CMD_NVR_SET_ENCODE, rc, tr("Config Success"), tr("Config Fail"), settled);
}
