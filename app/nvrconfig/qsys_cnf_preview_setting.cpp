#include "qsys_cnf_preview_setting.h"

#include "c_nvr_config.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "nvr_write_tracker.h"
#include "qsys_cnf_channel_sel.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_widget.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCodec>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <cstring>

namespace {

constexpr int kOsdAllChannels = 255;
constexpr int kOsdTitleHexMax = 508;      // 254 GBK bytes
constexpr int kOsdDeviceTitleHexMax = 510;

const char *const kOsdPositions[] = {QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "Left-Top"),
                                  QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "Left-Bott"),
                                  QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "Right-Top"),
                                  QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "Right-Bott"),
                                  QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "None")};
const int kOsdPositionXY[5][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 2}};

const char *const kOsdTimeFormats[] = {
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "yyyy-mm-dd hh:mm:ss"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "yyyy/mm/dd hh:mm:ss"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "yy-mm-dd hh:mm:ss"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "yy/mm/dd hh:mm:ss"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "hh:mm:ss dd/mm/yyyy"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "hh:mm:ss dd-mm-yyyy"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "hh:mm:ss mm/dd/yyyy"),
    QT_TRANSLATE_NOOP("QSysCnfPreviewSetting", "hh:mm:ss mm-dd-yyyy")};

QByteArray osdAttr(const QByteArray &text)
{
    QByteArray out = text;
    return out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

// The device's hex of GBK bytes as text; empty for a text that is too long, odd or no hex.
QString osdTitleText(const char *hex)
{
    const QByteArray h(hex);
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (h.isEmpty() || h.size() > kOsdDeviceTitleHexMax || (h.size() & 1) || !hexOnly.match(QLatin1String(h)).hasMatch())
        return QString();
    char bytes[kOsdDeviceTitleHexMax / 2 + 1] = {};
    if (hexStringToBytes(h.constData(), bytes) != 0)
        return QString();
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    const QByteArray raw(bytes, int(qstrnlen(bytes, sizeof bytes)));
    return gbk ? gbk->toUnicode(raw) : QString::fromLatin1(raw);
}

QByteArray osdOverlayLine(int channel, const QByteArray &enable, const QByteArray &transparency)
{
    return "<Overlay\r\nChannelId=\"" + QByteArray::number(channel) + "\"\r\nEnable=\"" + enable +
           "\"\r\nTransparency=\"" + transparency + "\"\r\n>";
}

QByteArray osdTimeLine(const QByteArray &x, const QByteArray &y, const QByteArray &format, int week)
{
    return "<TimeOverlay\r\nPosX=\"" + x + "\"\r\nPosY=\"" + y + "\"\r\nFormat=\"" + osdAttr(format) +
           "\"\r\nWeekDisplayEn=\"" + QByteArray::number(week) + "\"\r\n/>";
}

QByteArray osdTitleLine(const QByteArray &x, const QByteArray &y, const QByteArray &hex)
{
    return "<TitleOverlay\r\nPosX=\"" + x + "\"\r\nPosY=\"" + y + "\"\r\nOsdTitle=\"" + osdAttr(hex) + "\"\r\n/>";
}

QByteArray osdChannelPart(const QByteArray &overlay, const QByteArray &time, const QByteArray &title)
{
    return "\r\n" + overlay + "\r\n" + time + "\r\n" + title + "\r\n" + "</Overlay>";
}

QByteArray osdNum(int v) { return QByteArray::number(v); }

} // namespace

QSysCnfPreviewSetting::QSysCnfPreviewSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nItemId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent)),
      m_applyTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("QSysCnfPreviewSetting"));
    setWindowTitle(QStringLiteral("QSysCnfPreviewSetting"));
    resize(533, 435);

    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setMinimumWidth(200);
        return c;
    };
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_cbxIPChannel = combo("m_cbxIPChannel");
    m_cbxOsdDisplay = combo("m_cbxOsdDisplay");
    m_cbxOsdDisplay->addItems({tr("Disable"), tr("Enable")});
    m_cbxOverlyingInfo = combo("m_cbxOverlyingInfo");
    m_cbxOverlyingInfo->addItems({tr("No overlying"), tr("Overlying Resolution"), tr("Overlying Bitrate"),
                                  tr("Overlying Resolution and Bitrate")});
    m_cbxTitlePosition = combo("m_cbxTitlePosition");
    m_cbxTimePosition = combo("m_cbxTimePosition");
    for (const char *p : kOsdPositions) {
        m_cbxTitlePosition->addItem(tr(p));
        m_cbxTimePosition->addItem(tr(p));
    }
    m_cbxTimeFormat = combo("m_cbxTimeFormat");
    // the item data is what the recorder reads, whatever the translation shows
    for (const char *f : kOsdTimeFormats)
        m_cbxTimeFormat->addItem(tr(f), QString::fromLatin1(f));
    m_lineEditChannelName = new QLineEdit(this);
    m_lineEditChannelName->setObjectName(QStringLiteral("m_lineEditChannelName"));
    m_lineEditChannelName->setMaxLength(254);
    m_ShowWeekChkBox = new QCheckBox(tr("hide Week"), this);
    m_ShowWeekChkBox->setObjectName(QStringLiteral("m_ShowWeekChkBox"));
    m_btnChannelNameCopy = button("m_btnChannelNameCopy", tr("Copy"));
    m_btnChannelAllCopy = button("m_btnChannelAllCopy", tr("Copy"));
    m_btnDefault = button("m_btnDefault", tr("Default"));
    m_btnSave = button("m_btnSave", tr("Apply"));
    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_lblTextInfo->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    int row = 0;
    grid->addWidget(label("m_labelIPChannel", tr("IP Channel")), row, 0);
    grid->addWidget(m_cbxIPChannel, row++, 1);
    grid->addWidget(label("m_labelOsdDisplay", tr("OSD Display")), row, 0);
    grid->addWidget(m_cbxOsdDisplay, row++, 1);
    grid->addWidget(label("m_labelOverlyingInfo", tr("Overlying Info")), row, 0);
    grid->addWidget(m_cbxOverlyingInfo, row++, 1);
    grid->addWidget(label("m_labelTitlePosition", tr("Title Position")), row, 0);
    grid->addWidget(m_cbxTitlePosition, row++, 1);
    grid->addWidget(label("m_labelChannelName", tr("Channel Name")), row, 0);
    grid->addWidget(m_lineEditChannelName, row, 1);
    grid->addWidget(m_btnChannelNameCopy, row++, 2);
    grid->addWidget(label("m_labelTimePosition", tr("Time Position")), row, 0);
    grid->addWidget(m_cbxTimePosition, row++, 1);
    grid->addWidget(label("m_labelTimeFormat", tr("Time Format")), row, 0);
    grid->addWidget(m_cbxTimeFormat, row++, 1);
    grid->addWidget(m_ShowWeekChkBox, row++, 1);
    grid->addWidget(line, row++, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnChannelAllCopy);
    buttons->addWidget(m_btnDefault);
    buttons->addWidget(m_btnSave);
    buttons->addStretch();
    grid->addLayout(buttons, row++, 1, 1, 3);
    grid->addWidget(m_lblTextInfo, row++, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);

    m_pChannelSel = new QSysCnfChannelSel(this, this);

    m_applyTimer->setSingleShot(true);
    connect(m_applyTimer, &QTimer::timeout, this, &QSysCnfPreviewSetting::onApplyReadTimeout);
    connect(m_btnDefault, &QPushButton::clicked, this, &QSysCnfPreviewSetting::onbtnDefaultClicked);
    connect(m_btnChannelNameCopy, &QPushButton::clicked, this, &QSysCnfPreviewSetting::onbtnChannelNameCopyClicked);
    connect(m_btnChannelAllCopy, &QPushButton::clicked, this, &QSysCnfPreviewSetting::onbtnChannelAllCopyClicked);
    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfPreviewSetting::onbtnSaveClicked);
    connect(m_cbxIPChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfPreviewSetting::CmbBoxIPChannelChanged);
    connect(m_cbxOsdDisplay, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfPreviewSetting::CmbBoxOsdDisplayChanged);
    // cloud acknowledgements are emitted on the SDK's thread: the connection queues them
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalDeviceAUXResponse, this,
            &QSysCnfPreviewSetting::slotDeviceAUXResponse);
}

QSysCnfPreviewSetting::~QSysCnfPreviewSetting()
{
    delete m_pChannelSel;
    m_pChannelSel = nullptr;
    qDeleteAll(m_mapOsdInfo);
}

void QSysCnfPreviewSetting::positionOf(int index, int *x, int *y)
{
    const int i = index >= 0 && index < 5 ? index : 0;
    *x = kOsdPositionXY[i][0];
    *y = kOsdPositionXY[i][1];
}

int QSysCnfPreviewSetting::positionIndex(int x, int y)
{
    for (int i = 0; i < 5; ++i)
        if (kOsdPositionXY[i][0] == x && kOsdPositionXY[i][1] == y)
            return i;
    return -1;
}

void QSysCnfPreviewSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    if (!device || channel < 1)
        return;
    m_pDevInfo = device;
    m_bBulk = false;
    m_applyWaiting.clear();
    m_applyTimer->stop();
    m_cbxIPChannel->clear();
    m_nChannelCount = qMax(0, int(device->iChannelCount));
    for (int i = 0; i < m_nChannelCount; ++i) {
        OsdOverlayInfo *&record = m_mapOsdInfo[i];
        if (!record) {
            record = new OsdOverlayInfo;
            record->iChannel = i;
        }
        m_cbxIPChannel->addItem(QString::number(i + 1));   // the first item asks for channel 1
    }
    if (channel - 1 < m_nChannelCount)
        m_cbxIPChannel->setCurrentIndex(channel - 1);
    clearOsdCache();
}

void QSysCnfPreviewSetting::refreshPage()
{
}

void QSysCnfPreviewSetting::getOsdInfoMap(QMap<int, OsdOverlayInfo *> &map)
{
    map = m_mapOsdInfo;
}

DKV_DEV_INFO *QSysCnfPreviewSetting::channelRecordOf(int index) const
{
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    if (!registry || !m_pDevInfo)
        return nullptr;
    // a recorder's channels are registered under the recorder's own key
    DKV_DEV_INFO *channel = nullptr;
    return registry->getDevInfo(channelKey(QString::fromUtf8(fieldBytes(m_pDevInfo->szDevKey)), index + 1),
                                &channel) == 0
               ? channel
               : nullptr;
}

bool QSysCnfPreviewSetting::writable(int index) const
{
    const DKV_DEV_INFO *channel = channelRecordOf(index);
    return !channel || (channel->iOnlineState == 1 && (channel->iChannelProtocol < 1 || channel->iChannelProtocol > 3));
}

int QSysCnfPreviewSetting::GetOneChannlOsdInfo(int channel)
{
    if (!m_pDevInfo)
        return -1;
    if (const DKV_DEV_INFO *record = channelRecordOf(channel)) {
        const int protocol = record->iChannelProtocol;
        if (record->iOnlineState != 1 || (protocol >= 1 && protocol <= 3)) {
            if (!m_bBulk) {
                static const char *const texts[] = {
                    QT_TR_NOOP("Onvif protocol access devices do not support channel setting functions"),
                    QT_TR_NOOP("Rtsp protocol access devices do not support channel setting functions"),
                    QT_TR_NOOP("Remote networking channel access devices do not support channel setting functions")};
                resetControls();
                m_lblTextInfo->setText(record->iOnlineState != 1 ? tr("The device is not online")
                                                                 : tr(texts[protocol - 1]));
                setControlsEnabled(2, false);
            }
            return -1;
        }
    }
    // the bulk requests leave what the current channel shows alone
    if (!m_bBulk) {
        m_lblTextInfo->clear();
        setControlsEnabled(2, true);
        CmbBoxOsdDisplayChanged(m_cbxOsdDisplay->currentIndex());
    }
    const QByteArray body = channel == kOsdAllChannels
                                ? QByteArray("<REQUEST_PARAM\r\nChannelId=\"0x") + QByteArray::number(channel, 16) +
                                      "\"\r\n/>"
                                : "<REQUEST_PARAM\r\nChannelId=\"" + osdNum(channel) + "\"\r\n/>";
    const int rc = isCloudDevice(m_pDevInfo)
                       ? RemoteCfgSender::instance()->getConfig(m_pDevInfo, CMD_GET_VIDEO_CONFIG, body.constData(), -1)
                       : RemoteCfgSender::instance()->setConfig(m_pDevInfo, CMD_NVR_GET_OSD, body.constData(), channel);
    logPrintf(0, "GetOneChannlOsdInfo is xmlbody=%s", body.constData());
    if (rc == 0)
        m_bAwaiting = true;
    return rc;
}

void QSysCnfPreviewSetting::parseOsdConfig(const char *xml)
{
    if (!xml)
        return;
    const int index = dealOverlayConfigXml(xml, nullptr);
    if (index >= 0)
        m_lastAnswer = QByteArray(xml);
    if (!m_bAwaiting || index < 0 || !m_mapOsdInfo.value(index))
        return;
    // one record per Overlay, each by its own id
    QSet<int> filled;
    dealOverlayConfigXmlEach(xml, [&](int channel) -> OsdOverlayInfo * {
        OsdOverlayInfo *record = m_mapOsdInfo.value(channel);
        if (record)
            filled.insert(channel);
        return record;
    });
    m_filled += filled;
    if (!m_applyWaiting.isEmpty()) {
        m_applyWaiting -= filled;
        if (m_applyWaiting.isEmpty()) {
            // every marked channel is read: the held Apply goes out
            m_applyTimer->stop();
            QMetaObject::invokeMethod(this, &QSysCnfPreviewSetting::onbtnSaveClicked, Qt::QueuedConnection);
        }
    }
    const int current = m_cbxIPChannel->currentIndex();
    if (m_bBulk || !filled.contains(current))
        return;
    m_bAwaiting = false;
    showRecord(*m_mapOsdInfo.value(current));
}

void QSysCnfPreviewSetting::showRecord(const OsdOverlayInfo &r)
{
    if (r.iEnable >= 0 && r.iEnable < m_cbxOsdDisplay->count())
        m_cbxOsdDisplay->setCurrentIndex(r.iEnable);
    if (r.iTransparency >= 0 && r.iTransparency < m_cbxOverlyingInfo->count())
        m_cbxOverlyingInfo->setCurrentIndex(r.iTransparency);
    setControlsEnabled(1, r.iEnable == 1);
    const int format = m_cbxTimeFormat->findData(QString::fromUtf8(r.szTimeFormat));
    if (format >= 0)
        m_cbxTimeFormat->setCurrentIndex(format);
    m_ShowWeekChkBox->setChecked(r.iWeekDisplay == 1);
    const int time = positionIndex(r.iTimePosX, r.iTimePosY);
    if (time >= 0)
        m_cbxTimePosition->setCurrentIndex(time);
    const int title = positionIndex(r.iTitlePosX, r.iTitlePosY);
    if (title >= 0)
        m_cbxTitlePosition->setCurrentIndex(title);
    // the default title comes in the title's form; a plain one is taken as it stands
    const QString def = osdTitleText(r.szDefaultTitle);
    m_strDefaultTitle = def.isEmpty() ? QString::fromUtf8(r.szDefaultTitle) : def;
    m_lineEditChannelName->setText(osdTitleText(r.szTitle));
}

void QSysCnfPreviewSetting::CmbBoxIPChannelChanged(int index)
{
    if (index < 0)
        return;
    GetOneChannlOsdInfo(index);
    m_bBulk = false;
}

void QSysCnfPreviewSetting::CmbBoxOsdDisplayChanged(int index)
{
    Q_UNUSED(index)
    setControlsEnabled(1, m_cbxOsdDisplay->currentIndex() == 1);
}

void QSysCnfPreviewSetting::setControlsEnabled(int scope, bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOverlyingInfo, m_cbxTitlePosition, m_lineEditChannelName,
                                                       m_cbxTimePosition, m_cbxTimeFormat, m_ShowWeekChkBox})
        w->setEnabled(on);
    if (scope == 2)
        for (QWidget *w : std::initializer_list<QWidget *>{m_cbxOsdDisplay, m_btnChannelAllCopy, m_btnChannelNameCopy,
                                                           m_btnDefault, m_btnSave})
            w->setEnabled(on);
}

void QSysCnfPreviewSetting::resetControls()
{
    for (QComboBox *c : {m_cbxOsdDisplay, m_cbxOverlyingInfo, m_cbxTitlePosition, m_cbxTimePosition, m_cbxTimeFormat})
        c->setCurrentIndex(0);
    m_lineEditChannelName->clear();
    m_ShowWeekChkBox->setChecked(false);
}

void QSysCnfPreviewSetting::clearOsdCache()
{
    if (!m_pDevInfo)
        return;
    for (int i = 0; i < m_pDevInfo->iChannelCount; ++i) {
        if (OsdOverlayInfo *record = m_mapOsdInfo.value(i))
            record->clear();
        m_filled.remove(i);
    }
}

void QSysCnfPreviewSetting::onbtnDefaultClicked()
{
    m_cbxOsdDisplay->setCurrentIndex(1);
    m_cbxOverlyingInfo->setCurrentIndex(0);
    m_cbxTimePosition->setCurrentIndex(0);
    m_cbxTitlePosition->setCurrentIndex(3);
    m_cbxTimeFormat->setCurrentIndex(0);
    m_lineEditChannelName->setText(m_strDefaultTitle);
}

void QSysCnfPreviewSetting::onbtnChannelNameCopyClicked()
{
    if (!m_pChannelSel || !m_pDevInfo)
        return;
    const bool bulk = m_bBulk;
    m_bBulk = true;
    for (int i = 0; i < m_nChannelCount; ++i)
        GetOneChannlOsdInfo(i);
    m_bBulk = bulk;
    m_pChannelSel->setDevice(m_pDevInfo, m_cbxIPChannel->currentIndex());
    m_pChannelSel->setCopyMode(1);
    m_pChannelSel->setTitleText(tr("Channel Name-Channel options"));
    m_pChannelSel->show();
    m_bBulk = true;
}

void QSysCnfPreviewSetting::onbtnChannelAllCopyClicked()
{
    if (!m_pChannelSel || !m_pDevInfo)
        return;
    m_pChannelSel->setDevice(m_pDevInfo, m_cbxIPChannel->currentIndex());
    m_pChannelSel->setCopyMode(2);
    m_pChannelSel->setTitleText(tr("Preview-Channel options"));
    m_pChannelSel->show();
    m_bBulk = true;
}

void QSysCnfPreviewSetting::readBeforeApply(const QList<int> &channels)
{
    const bool bulk = m_bBulk;
    m_bBulk = true;
    QStringList failed;
    for (int i : channels) {
        if (GetOneChannlOsdInfo(i) == 0)
            m_applyWaiting.insert(i);
        else
            failed << QString::number(i + 1);
    }
    m_bBulk = bulk;
    if (!failed.isEmpty()) {
        m_applyWaiting.clear();
        m_lblTextInfo->setText(tr("The settings of channel %1 could not be read, nothing was written")
                                   .arg(failed.join(QStringLiteral(", "))));
        return;
    }
    m_applyTimer->start(m_pNvrConfig ? m_pNvrConfig->writeTracker()->answerTimeoutMs()
                                     : RemoteCfg_Widget::writeAnswerTimeoutMs(m_pDevInfo));
}

void QSysCnfPreviewSetting::onApplyReadTimeout()
{
    if (m_applyWaiting.isEmpty())
        return;
    QStringList numbers;
    QList<int> waiting = m_applyWaiting.values();
    std::sort(waiting.begin(), waiting.end());
    for (int i : waiting)
        numbers << QString::number(i + 1);
    m_applyWaiting.clear();
    m_lblTextInfo->setText(tr("The settings of channel %1 could not be read, nothing was written")
                               .arg(numbers.join(QStringLiteral(", "))));
}

void QSysCnfPreviewSetting::onbtnSaveClicked()
{
    if (!m_pDevInfo)
        return;
    const int timeIndex = m_cbxTimePosition->currentIndex();
    const int titleIndex = m_cbxTitlePosition->currentIndex();
    const auto topRow = [](int i) { return i == 0 || i == 2; };
    const auto bottomRow = [](int i) { return i == 1 || i == 3; };
    if ((topRow(timeIndex) && topRow(titleIndex)) || (bottomRow(timeIndex) && bottomRow(titleIndex))) {
        m_lblTextInfo->setText(tr("The time and title must be in a different horizontal position!"));
        return;
    }
    const QByteArray enable = osdNum(m_cbxOsdDisplay->currentIndex());
    const QByteArray transparency = osdNum(m_cbxOverlyingInfo->currentIndex());
    int x = 0, y = 0;
    positionOf(timeIndex, &x, &y);
    const QByteArray timeX = osdNum(x), timeY = osdNum(y);
    positionOf(titleIndex, &x, &y);
    const QByteArray titleX = osdNum(x), titleY = osdNum(y);
    const QByteArray format = m_cbxTimeFormat->currentData().toString().toUtf8();
    const int week = m_ShowWeekChkBox->isChecked() ? 1 : 0;
    const QString title = m_lineEditChannelName->text();
    const QByteArray titleHex = toGbkHex(title).toLatin1();
    if (titleHex.size() > kOsdTitleHexMax) {
        m_lblTextInfo->setText(
            tr("Maximum support input Two hundred and fifty-five bytes,\none chinese character is two bytes."));
        return;
    }
    const int current = m_cbxIPChannel->currentIndex();
    if (current < 0)
        return;

    // a marked channel is written from its own settings: one no answer has filled yet is
    // read first, and Apply goes out once every one of them is in
    if (!m_applyWaiting.isEmpty())
        return;
    QList<int> unread;
    for (auto it = m_mapOsdInfo.constBegin(); it != m_mapOsdInfo.constEnd(); ++it) {
        const OsdOverlayInfo *r = it.value();
        if (it.key() == current || it.key() >= m_nChannelCount || !r || !(r->copyNameFlag || r->copyAllFlag))
            continue;
        if (writable(it.key()) && !m_filled.contains(it.key()))
            unread << it.key();
    }
    if (!unread.isEmpty()) {
        readBeforeApply(unread);
        return;
    }

    QMap<int, QString> names;
    names.insert(current, title);
    QByteArray parts = osdChannelPart(osdOverlayLine(current, enable, transparency), osdTimeLine(timeX, timeY, format, week),
                                   osdTitleLine(titleX, titleY, titleHex));
    int count = 1;
    for (auto it = m_mapOsdInfo.constBegin(); it != m_mapOsdInfo.constEnd(); ++it) {
        const OsdOverlayInfo *r = it.value();
        const int index = it.key();
        if (index == current || index >= m_nChannelCount || !r || !writable(index))
            continue;
        if (r->copyNameFlag == 1 && r->copyAllFlag == 0) {
            parts += osdChannelPart(osdOverlayLine(index, osdNum(r->iEnable), osdNum(r->iTransparency)),
                                 osdTimeLine(osdNum(r->iTimePosX), osdNum(r->iTimePosY), QByteArray(r->szTimeFormat),
                                          r->iWeekDisplay),
                                 osdTitleLine(osdNum(r->iTitlePosX), osdNum(r->iTitlePosY), titleHex));
            names.insert(index, title);
        } else if (r->copyAllFlag == 1 && r->copyNameFlag == 0) {
            parts += osdChannelPart(osdOverlayLine(index, enable, transparency), osdTimeLine(timeX, timeY, format, week),
                                 osdTitleLine(titleX, titleY, QByteArray(r->szTitle)));
        } else if (r->copyAllFlag == 1 && r->copyNameFlag == 1) {
            parts += osdChannelPart(osdOverlayLine(index, enable, transparency), osdTimeLine(timeX, timeY, format, week),
                                 osdTitleLine(titleX, titleY, titleHex));
            names.insert(index, title);
        } else {
            continue;
        }
        ++count;
    }

    const QByteArray lanBody = "ChannelCount=" + osdNum(count) + parts + "\r\n";
    logPrintf(0, "QSysCnfPreviewSetting::onbtnSaveClicked xml=%s", lanBody.constData());
    const bool cloud = isCloudDevice(m_pDevInfo);
    int code = CMD_NVR_SET_OSD;
    int rc;
    if (cloud) {
        QByteArray cloudBody = parts;
        cloudBody.replace("ChannelId", "ChanID").replace("OsdTitle", "Title");
        code = CMD_SET_OSD_OVERLAY;
        rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, code, cloudBody.constData(), -1);
    } else {
        rc = RemoteCfgSender::instance()->setConfig(m_pDevInfo, code, lanBody.constData(), -1);
    }
    // the result, the cleared cache and the names all follow the recorder's answer
    QPointer<QSysCnfPreviewSetting> self(this);
    auto settled = [self](bool ok) {
        if (!self || !ok)
            return;
        self->clearOsdCache();
        self->m_lblTextInfo->clear();
    };
    if (m_pNvrConfig)
        m_pNvrConfig->writeTracker()->track(code, rc, tr("Config Success"), tr("Config Fail"), settled);
    if (rc < 0)
        return;
    // the naming service renames the local channels only once the recorder confirms
    const int key = m_pDevInfo->eDevKind == DEV_KIND_CLOUD_NVR ? QString::fromUtf8(fieldBytes(m_pDevInfo->szDevId)).toInt()
                                                               : int(m_pDevInfo->lLoginHandle);
    DevNameManagement::instance()->renameChannels(key, names);
}

void QSysCnfPreviewSetting::slotDeviceAUXResponse(int devLoginId, int responseType, QByteArray response)
{
    if (!isVisible() || !m_pDevInfo || !m_pNvrConfig)
        return;
    int code = responseType;
    int status = 0;
    if (devLoginId < 1) {
        // a cloud answer counts only for a cloud recorder, and when it names this one
        if (!isCloudDevice(m_pDevInfo))
            return;
        static const QRegularExpression devIdTag(QStringLiteral("^\\s*<DevId>([^<]*)</DevId>"));
        const QRegularExpressionMatch m = devIdTag.match(QString::fromUtf8(response));
        const QString id = QString::fromUtf8(fieldBytes(m_pDevInfo->szDevId));
        if (!m.hasMatch() || id.isEmpty() || m.captured(1).trimmed() != id)
            return;
    } else if (devLoginId == int(m_pDevInfo->lLoginHandle)) {
        status = int(int8_t(uint32_t(responseType) >> 24));
        code = responseType & 0xFFFFFF;
    } else {
        return;
    }
    if (code == CMD_SET_OSD_OVERLAY || code == CMD_NVR_SET_OSD)
        m_pNvrConfig->writeTracker()->deliver(code, status);
}
