#include "md_video_code_widget.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTime>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

int atoiOf(const QString &text) { return RemoteCfgXml::atoiSaturating(text); }

// A whole decimal number and nothing else; the checks refuse any other text.
bool wholeNumber(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && !text.isEmpty() && text.trimmed() == text && !text.startsWith('+');
}

void selectText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        box->setCurrentIndex(i);
}

void selectData(QComboBox *box, const QString &data)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toString() == data) {
            box->setCurrentIndex(i);
            return;
        }
}

QComboBox *choice(QWidget *parent, const QStringList &items, int fixedWidth = 0)
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    if (fixedWidth > 0)
        box->setFixedWidth(fixedWidth);
    return box;
}

QString fromStore(const std::string &s) { return QString::fromUtf8(s.data(), int(s.size())); }

template <class View>
View *as(QWidget *w)
{
    return static_cast<View *>(w);
}

} // namespace

MD_VideoCode_Widget::MD_VideoCode_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : RemoteCfg_Widget(device, parent)
{
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_timerId = startTimer(40, Qt::CoarseTimer);
}

MD_VideoCode_Widget::~MD_VideoCode_Widget()
{
    stopPreview();
}

QString MD_VideoCode_Widget::entryText(const QString &text)
{
    if (text.size() <= TEncodeCapInfo::kMaxText)
        return text;
    int n = TEncodeCapInfo::kMaxText;
    if (text.at(n - 1).isHighSurrogate())
        --n;   // never half a character
    return text.left(n);
}

const TEncodeCapInfo *MD_VideoCode_Widget::capEntry(int slot) const
{
    return slot >= 0 && slot < kSlots ? m_caps[slot].get() : nullptr;
}

void MD_VideoCode_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->sendCommand(device, CMD_GET_VIDEO_CAPABILITY, 0, "", channel);
}

int MD_VideoCode_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    stopPreview();
    return 0;
}

// ---------------------------------------------------------------- building

void MD_VideoCode_Widget::initUI(const TDevCapabilityInfo *cap)
{
    if (m_built)
        return;
    m_built = true;
    const TDevCapabilityInfo none{};
    if (!cap)
        cap = &none;
    const bool wdr = cap->wdr_setting, noTime = cap->wdr_notime_setting;
    const bool zzip = cap->Ivp_Low_Bitrate, zpic = cap->Ivp_Advance_Isp;
    Controls &c = m_c;

    auto *page = new QVBoxLayout(this);
    auto spacer = [this] { return new QLabel(QString(), this); };

    // the two streams
    c.encodeGroup = new QGroupBox(tr("Video Encode"), this);
    c.encodeGroup->setStyleSheet("QGroupBox::title{color:green;}");
    auto *grid = new QGridLayout(c.encodeGroup);
    grid->setAlignment(Qt::AlignTop);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(tr("Main Stream"), c.encodeGroup), 0, 2);
    grid->addWidget(new QLabel(tr("Sub Stream"), c.encodeGroup), 0, 5);
    const QStringList labels = {tr("Encode Format"), tr("Resolution"), tr("Bitrate Control"),
                                tr("I Frame Interval"), tr("Bitrate"), tr("Frame Rate")};
    for (int r = 0; r < labels.size(); ++r) {
        grid->addWidget(new QLabel(labels[r], c.encodeGroup), r + 1, 0);
        grid->addWidget(spacer(), r + 1, 1);
        grid->addWidget(spacer(), r + 1, 4);
        grid->addWidget(spacer(), r + 1, 7);
    }
    for (int s = 0; s < 2; ++s) {
        const int col = s == 0 ? 2 : 5;
        c.format[s] = choice(c.encodeGroup, {"H264"});
        c.resolution[s] = choice(c.encodeGroup, s == 0 ? QStringList{"D1"} : QStringList{"CIF", "QCIF"});
        c.bitrateControl[s] = new QComboBox(c.encodeGroup);
        c.bitrateControl[s]->addItem(tr("CBR"), "CBR");
        c.bitrateControl[s]->addItem(tr("VBR"), "VBR");
        c.bitrateControl[s]->addItem(tr("CVBR"), "CVBR");
        c.iFrame[s] = new QLineEdit("100", c.encodeGroup);
        c.iFrame[s]->setMaxLength(3);
        c.iFrame[s]->setValidator(new QIntValidator(0, 999, c.iFrame[s]));   // whole numbers only
        c.bitrate[s] = new QLineEdit(s == 0 ? "2500" : "400", c.encodeGroup);
        c.bitrate[s]->setMaxLength(4);
        c.bitrate[s]->setValidator(new QIntValidator(0, 9999, c.bitrate[s]));
        c.rangeHint[s] = new QLabel(s == 0 ? tr("(%1-%2)kbps").arg(500).arg(8000) : tr("(%1-%2)kbps").arg(50).arg(2000),
                                    c.encodeGroup);
        c.frameRate[s] = choice(c.encodeGroup, {"25"});
        grid->addWidget(c.format[s], 1, col);
        grid->addWidget(c.resolution[s], 2, col);
        grid->addWidget(c.bitrateControl[s], 3, col);
        grid->addWidget(c.iFrame[s], 4, col);
        grid->addWidget(new QLabel("(1-200)", c.encodeGroup), 4, col + 1);
        grid->addWidget(c.bitrate[s], 5, col);
        grid->addWidget(c.rangeHint[s], 5, col + 1);
        grid->addWidget(c.frameRate[s], 6, col);
    }
    connectResolution(0, true);
    connectResolution(1, true);

    // advanced parameters, laid out by the capability keys
    c.advancedGroup = new QGroupBox(tr("Video Encode Advanced Parameter Setup"), this);
    c.advancedGroup->setStyleSheet("QGroupBox::title{color:green;}");
    m_advancedGrid = new QGridLayout(c.advancedGroup);
    QGridLayout *adv = m_advancedGrid;
    adv->setAlignment(Qt::AlignTop);
    adv->setContentsMargins(0, 0, 0, 0);
    QWidget *ag = c.advancedGroup;
    c.wdrLabel = new QLabel(tr("WDR Setting"), ag);
    c.wdr = choice(ag, {tr("Disable"), tr("Enable")});
    if (!noTime)
        c.wdr->addItem(tr("Enabled by time"));
    connect(c.wdr, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_VideoCode_Widget::onClickedComboBoxWdrMode);
    c.startLabel = new QLabel(tr("Start Time"), ag);
    c.endLabel = new QLabel(tr("End Time"), ag);
    c.start = new QTimeEdit(ag);
    c.end = new QTimeEdit(ag);
    if (wdr && !noTime) {
        for (QTimeEdit *t : {c.start, c.end}) {
            t->setDisplayFormat("hh:mm:ss");
            t->setTime(QTime::currentTime());
        }
    }
    c.privateLabel = new QLabel(tr("Private data"), ag);
    c.privateData = choice(ag, {tr("Enable"), tr("Disable")}, 120);
    c.zzipLabel = new QLabel("ZZIP", ag);
    c.zzip = choice(ag, {tr("Enable"), tr("Disable")}, 120);
    c.zpicLabel = new QLabel("ZPIC", ag);
    c.zpic = choice(ag, {tr("Enable"), tr("Disable")}, 120);

    for (int col : {0, 1, 2, 3})
        adv->addWidget(spacer(), 0, col);
    if (zzip) {
        adv->addWidget(c.zzipLabel, 0, 4);
        adv->addWidget(spacer(), 0, 5);
        adv->addWidget(c.zzip, 0, 6);
    }
    int row = 1;
    if (wdr) {
        adv->addWidget(c.wdrLabel, row, 0);
        adv->addWidget(spacer(), row, 1);
        adv->addWidget(c.wdr, row, 2);
        ++row;
        if (!noTime) {
            adv->addWidget(c.startLabel, row, 0);
            adv->addWidget(c.start, row, 2);
            ++row;
            adv->addWidget(c.endLabel, row, 0);
            adv->addWidget(c.end, row, 2);
            ++row;
        }
    }
    adv->addWidget(c.privateLabel, row, 0);
    adv->addWidget(spacer(), row, 1);
    adv->addWidget(c.privateData, row, 2);
    adv->addWidget(spacer(), row, 3);
    if (zpic) {
        adv->addWidget(c.zpicLabel, row, 4);
        adv->addWidget(spacer(), row, 5);
        adv->addWidget(c.zpic, row, 6);
    }
    adv->addWidget(spacer(), row, 7);
    c.wdrLabel->setVisible(wdr);
    c.wdr->setVisible(wdr);
    for (QWidget *w : {static_cast<QWidget *>(c.startLabel), static_cast<QWidget *>(c.endLabel),
                       static_cast<QWidget *>(c.start), static_cast<QWidget *>(c.end)})
        w->setVisible(wdr && !noTime);
    c.zzipLabel->setVisible(zzip);
    c.zzip->setVisible(zzip);
    c.zpicLabel->setVisible(zpic);
    c.zpic->setVisible(zpic);

    // buttons
    auto *buttons = new QGroupBox(this);
    buttons->setStyleSheet("QGroupBox {border:none;}");
    auto *row2 = new QHBoxLayout(buttons);
    c.mainStream = new QCheckBox(tr("Main Stream"), buttons);
    c.defaultButton = new PushButton(buttons);
    c.defaultButton->setButtonText(tr("Default"));
    c.defaultButton->setFixedSize(105, 23);
    c.saveButton = new PushButton(buttons);
    c.saveButton->setButtonText(tr("Save"));
    c.saveButton->setFixedSize(75, 23);
    for (PushButton *b : {c.defaultButton, c.saveButton})
        b->setImagePath(appRootDir + "/Skin/Default/MainWinodw/" + "mw_button");
    row2->addWidget(c.mainStream);
    row2->addStretch();
    row2->addWidget(c.defaultButton);
    row2->addWidget(c.saveButton);
    connect(c.defaultButton, &QPushButton::clicked, this, &MD_VideoCode_Widget::onDefualtParBtnClicked);
    connect(c.saveButton, &QPushButton::clicked, this, &MD_VideoCode_Widget::onSaveBtnClicked);
    connect(c.mainStream, &QCheckBox::toggled, this, &MD_VideoCode_Widget::onCheckBoxClicked);

    // previews of the renderer in use
    c.previewGroup = new QGroupBox(this);
    auto *views = new QHBoxLayout(c.previewGroup);
    m_gl = renderMode == 0;
    for (int s : {0, 1}) {
        if (m_gl) {
            auto *v = new ZEL_VideoView_RmCfg(this, channel);
            v->setWindowIndex(s == 0 ? 1 : 0);
            v->setRepaintOnFrame(false);   // the page's timer is what repaints it
            m_preview[s] = v;
        } else {
            auto *v = new ZEL_VideoView_RmCfg_D3D(this, channel);
            v->setWindowIndex(s == 0 ? 1 : 0);
            m_preview[s] = v;
        }
        views->addWidget(m_preview[s]);
    }
    m_preview[1]->setFixedSize(400, 300);

    page->addWidget(c.encodeGroup, 50);
    page->addWidget(c.advancedGroup, 50);
    page->addWidget(buttons, 10);
    page->addWidget(c.previewGroup, 200);
}

int MD_VideoCode_Widget::privateDataRow() const
{
    if (!m_advancedGrid)
        return -1;
    int row = -1, col, rs, cs;
    const int i = m_advancedGrid->indexOf(m_c.privateLabel);
    if (i >= 0)
        m_advancedGrid->getItemPosition(i, &row, &col, &rs, &cs);
    return row;
}

// ---------------------------------------------------------------- previews

bool MD_VideoCode_Widget::isPreviewing(int stream) const
{
    QWidget *w = m_preview[stream];
    if (!w)
        return false;
    return m_gl ? as<ZEL_VideoView_RmCfg>(w)->isPreviewing() : as<ZEL_VideoView_RmCfg_D3D>(w)->isPreviewing();
}

int MD_VideoCode_Widget::startView(int stream)
{
    QWidget *w = m_preview[stream];
    if (m_gl)
        return as<ZEL_VideoView_RmCfg>(w)->startPreview(device, m_capability.get(), stream);
    return as<ZEL_VideoView_RmCfg_D3D>(w)->startPreview(device, m_capability.get(), stream);
}

void MD_VideoCode_Widget::stopView(int stream)
{
    QWidget *w = m_preview[stream];
    if (m_gl) {
        as<ZEL_VideoView_RmCfg>(w)->setStopped(true);
        as<ZEL_VideoView_RmCfg>(w)->stopPreview(device, stream);
    } else {
        as<ZEL_VideoView_RmCfg_D3D>(w)->setStopped(true);
        as<ZEL_VideoView_RmCfg_D3D>(w)->stopPreview(device, stream);
    }
}

void MD_VideoCode_Widget::startPreview()
{
    if (!m_built)
        return;
    const int W = m_c.previewGroup->width(), H = m_c.previewGroup->height();
    int w = 16 * H / 9, h = H;
    if (w > W / 2 - 8) {
        w = W / 2 - 8;
        h = (W / 2 - 8) * 9 / 16;
    }
    if (device && m_capability && !isPreviewing(1)) {
        m_preview[1]->setFixedSize(w, h);
        startView(1);
    }
    m_preview[0]->setFixedSize(w, h);
}

void MD_VideoCode_Widget::stopPreview()
{
    if (!device || !m_built)
        return;
    if (isPreviewing(0))
        stopView(0);
    if (isPreviewing(1))
        stopView(1);
}

void MD_VideoCode_Widget::onCheckBoxClicked(bool checked)
{
    if (!m_capability || !m_built)
        return;
    if (checked) {
        if (!isPreviewing(0))
            startView(0);
    } else if (isPreviewing(0)) {
        stopView(0);
    }
}

void MD_VideoCode_Widget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        RemoteCfg_Widget::timerEvent(event);
        return;
    }
    if (!m_gl || !m_built)
        return;   // Direct3D previews present by themselves
    for (int s : {1, 0})
        if (isPreviewing(s)) {
            m_preview[s]->update();
            ++m_timerRepaints[s];
        }
}

void MD_VideoCode_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_built) {
        adjustButtonSize(m_c.defaultButton);
        adjustButtonSize(m_c.saveButton);
    }
}

void MD_VideoCode_Widget::onClickedComboBoxWdrMode(int index)
{
    if (!m_capability || m_capability->wdr_notime_setting)
        return;
    m_c.start->setEnabled(index == 2);
    m_c.end->setEnabled(index == 2);
}

// ---------------------------------------------------------------- capability entries

void MD_VideoCode_Widget::parseCapList(const QString &list, bool second)
{
    const int need = second ? 14 : 11;
    const int o = second ? 1 : 0;   // the second form opens with its list id
    for (const QString &part : list.split(';')) {
        const QStringList f = part.split(',');
        if (f.size() < need)
            continue;
        auto e = std::make_unique<TEncodeCapInfo>();
        if (second)
            e->listId = atoiOf(f[0]);
        e->resolution = entryText(f[o + 0]);
        e->format = entryText(f[o + 1]);
        e->stream = atoiOf(f[o + 2]);
        e->bitRate = atoiOf(f[o + 3]);
        e->minBitRate = atoiOf(f[o + 4]);
        e->maxBitRate = atoiOf(f[o + 5]);
        e->frameRate = atoiOf(f[o + 6]);
        e->minFrameRate = atoiOf(f[o + 7]);
        e->maxFrameRate = atoiOf(f[o + 8]);
        e->spare = atoiOf(f[o + 9]);
        e->defaultMark = atoiOf(f[o + 10]);
        if (second) {
            e->bitRateControl = entryText(f[12]);
            e->iFrameInterval = atoiOf(f[13]);
            e->hasEncodeDefaults = true;
        }
        auto slot = std::find_if(m_caps.begin(), m_caps.end(), [](const auto &p) { return !p; });
        if (slot == m_caps.end())
            return;   // all slots taken: the rest are dropped
        *slot = std::move(e);
    }
}

void MD_VideoCode_Widget::fillFrameRates(QComboBox *box, int minimum, int maximum)
{
    qint64 last = maximum;
    if (last - minimum + 1 > kMaxFrameRateItems) {
        qWarning("video encode: frame rate range %d-%d offers more than %d choices; cut", minimum, maximum,
                 kMaxFrameRateItems);
        last = qint64(minimum) + kMaxFrameRateItems - 1;
    }
    for (qint64 v = minimum; v <= last; ++v)
        box->addItem(QString::number(v));
}

void MD_VideoCode_Widget::setRangeHint(int stream, const TEncodeCapInfo &e)
{
    m_c.rangeHint[stream]->setText(tr("(%1-%2)kbps").arg(e.minBitRate).arg(e.maxBitRate));
}

int MD_VideoCode_Widget::mainFrameRateLimit() const
{
    const QComboBox *box = m_c.frameRate[0];
    return box->count() > 0 ? atoiOf(box->itemText(box->count() - 1)) : 0;
}

void MD_VideoCode_Widget::connectFrameRate(int stream, bool on)
{
    QComboBox *box = m_c.frameRate[stream];
    auto slot = stream == 0 ? &MD_VideoCode_Widget::onClickedComboBoxMainFrameRate
                            : &MD_VideoCode_Widget::onClickedComboBoxSubFrameRate;
    if (on)
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot, Qt::UniqueConnection);
    else
        disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot);
}

void MD_VideoCode_Widget::connectResolution(int stream, bool on)
{
    QComboBox *box = m_c.resolution[stream];
    auto slot = stream == 0 ? &MD_VideoCode_Widget::onClickedComboBoxMainPixel
                            : &MD_VideoCode_Widget::onClickedComboBoxSubPixel;
    if (on)
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot, Qt::UniqueConnection);
    else
        disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot);
}

void MD_VideoCode_Widget::applyEntry(int stream, const TEncodeCapInfo &e)
{
    QComboBox *box = m_c.frameRate[stream];
    connectFrameRate(stream, false);
    box->clear();
    const int upper = stream == 0 ? e.maxFrameRate : std::min(e.maxFrameRate, mainFrameRateLimit());
    fillFrameRates(box, e.minFrameRate, upper);
    selectText(box, QString::number(e.frameRate));
    connectFrameRate(stream, true);
    m_c.bitrate[stream]->setText(QString::number(e.bitRate));
    setRangeHint(stream, e);
}

int MD_VideoCode_Widget::onRefreshCaps()
{
    if (!m_built)
        initUI(m_capability.get());
    for (auto &slot : m_caps)
        slot.reset();
    const TVideoCapabilitySection &cap = RemoteCfgStore::instance()->VideoCapability;
    m_capList = fromStore(cap.VideoCapList);
    if (cap.CapListV2Present)
        m_capListV2 = fromStore(cap.CapListV2);
    if (cap.CapListV2Present && m_capListV2.size() >= 14)
        parseCapList(m_capListV2, true);
    else
        parseCapList(m_capList, false);

    for (int s : {0, 1}) {
        m_c.format[s]->clear();
        m_c.resolution[s]->clear();
    }
    for (const auto &slot : m_caps) {
        if (!slot || (slot->stream != 0 && slot->stream != 1))
            continue;
        const int s = slot->stream;
        if (m_c.format[s]->findText(slot->format, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_c.format[s]->addItem(slot->format);
        // the first resolution becomes current and its slot applies its entry
        if (m_c.resolution[s]->findText(slot->resolution, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_c.resolution[s]->addItem(slot->resolution);
        m_c.frameRate[s]->clear();
        fillFrameRates(m_c.frameRate[s], slot->minFrameRate,
                       s == 0 ? slot->maxFrameRate : std::min(slot->maxFrameRate, mainFrameRateLimit()));
        setRangeHint(s, *slot);
    }
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_VIDEO_CONFIG, nullptr, channel);
    m_c.mainStream->setChecked(false);
    return 0;
}

void MD_VideoCode_Widget::pixelChanged(int stream)
{
    if (!m_built)
        return;
    const QString format = m_c.format[stream]->currentText();
    const QString resolution = m_c.resolution[stream]->currentText();
    for (const auto &slot : m_caps)
        if (slot && slot->stream == stream && slot->format == format && slot->resolution == resolution) {
            applyEntry(stream, *slot);
            return;
        }
}

void MD_VideoCode_Widget::onClickedComboBoxMainPixel(int) { pixelChanged(0); }
void MD_VideoCode_Widget::onClickedComboBoxSubPixel(int) { pixelChanged(1); }

void MD_VideoCode_Widget::formatChanged(int stream)
{
    QComboBox *res = m_c.resolution[stream];
    res->clear();
    connectResolution(stream, false);
    const QString format = m_c.format[stream]->currentText();
    bool first = true;
    for (const auto &slot : m_caps) {
        if (!slot || slot->stream != stream || slot->format != format)
            continue;
        res->addItem(slot->resolution);
        // the main stream keeps its first match, the sub stream each match in turn
        if (first || stream == 1) {
            res->setCurrentIndex(res->count() - 1);
            applyEntry(stream, *slot);
        }
        first = false;
    }
    connectResolution(stream, true);
}

void MD_VideoCode_Widget::onClickedComboBoxMainCodeFormat(int) { formatChanged(0); }
void MD_VideoCode_Widget::onClickedComboBoxSubCodeFormat(int) { formatChanged(1); }
void MD_VideoCode_Widget::onClickedComboBoxMainFrameRate(int) {}
void MD_VideoCode_Widget::onClickedComboBoxSubFrameRate(int) {}

void MD_VideoCode_Widget::parseBitrateRange(const QLabel *hint, int &minimum, int &maximum, bool mainStream)
{
    minimum = mainStream ? 500 : 50;
    maximum = mainStream ? 8000 : 2000;
    if (!hint)
        return;
    const QStringList parts = hint->text().split('-');
    if (parts.size() != 2)
        return;
    bool ok = false;
    const int lo = parts[0].mid(1).toInt(&ok);
    if (ok)
        minimum = lo;
    const QStringList tail = parts[1].split(')');
    if (tail.size() == 2) {
        const int hi = tail[0].toInt(&ok);
        if (ok)
            maximum = hi;
    }
}

// ---------------------------------------------------------------- settings, default, save

void MD_VideoCode_Widget::onRefreshUI()
{
    if (!m_capability)
        return;
    if (!m_built)
        initUI(m_capability.get());
    const TEncodeConfigSection &enc = RemoteCfgStore::instance()->EncodeConfig;
    const TAdvanceEncodeValues &adv = enc.AdvanceEncodeConfig;
    for (int s : {0, 1}) {
        const TStreamEncodeValues &v = s == 0 ? enc.MainStream : enc.SubStream;
        const std::string &plus = s == 0 ? adv.H265plus : adv.H265subplus;
        const QString format = fromStore(v.EncodeFormat);
        if (format == "H265" && RemoteCfgXml::atoiSaturating(plus) != 0)
            selectText(m_c.format[s], "H265+");
        else
            selectText(m_c.format[s], format);
        selectText(m_c.resolution[s], fromStore(v.Resolution));
        pixelChanged(s);
        selectData(m_c.bitrateControl[s], fromStore(v.BitRateControl));
        m_c.iFrame[s]->setText(fromStore(v.Initquant));
        m_c.bitrate[s]->setText(fromStore(v.BitRate));
        selectText(m_c.frameRate[s], fromStore(v.FrameRate));
    }
    if (m_capability->wdr_setting) {
        const int mode = fromStore(adv.WDRMode).toInt();
        const int index = mode == 0 || mode == 1 ? mode : 2;
        m_c.wdr->setCurrentIndex(std::min(index, m_c.wdr->count() - 1));
        if (!m_capability->wdr_notime_setting) {
            m_c.start->setEnabled(index == 2);
            m_c.end->setEnabled(index == 2);
            // an unreadable time leaves the editor as it was
            const QTime start = QTime::fromString(fromStore(adv.WDRStartTime), "hh:mm:ss");
            const QTime end = QTime::fromString(fromStore(adv.WDREndTime), "hh:mm:ss");
            if (start.isValid())
                m_c.start->setTime(start);
            if (end.isValid())
                m_c.end->setTime(end);
        }
    }
    m_c.privateData->setCurrentIndex(adv.DisablePrivateData == "0" ? 0 : 1);
    m_defaultPrivateData = adv.DefaultDPrivateData.empty() ? 0 : fromStore(adv.DefaultDPrivateData).toInt();
    if (!adv.IvpLowBitrate.empty() && m_capability->Ivp_Low_Bitrate)
        m_c.zzip->setCurrentIndex(adv.IvpLowBitrate == "0" ? 1 : 0);
    else
        m_c.zzip->setEnabled(false);
    if (!adv.IvpAdvanceIsp.empty() && m_capability->Ivp_Advance_Isp)
        m_c.zpic->setCurrentIndex(adv.IvpAdvanceIsp == "0" ? 1 : 0);
    else
        m_c.zpic->setEnabled(false);
}

void MD_VideoCode_Widget::onDefualtParBtnClicked()
{
    if (!m_built)
        return;
    m_c.privateData->setCurrentIndex(m_defaultPrivateData);
    m_c.zzip->setCurrentIndex(1);
    const std::string &defIsp = RemoteCfgStore::instance()->EncodeConfig.AdvanceEncodeConfig.DefaultIvpAdvanceIsp;
    const bool isp = m_capability && m_capability->Ivp_Advance_Isp && !defIsp.empty() && defIsp != "0";
    m_c.zpic->setCurrentIndex(isp ? 0 : 1);
    bool done[2] = {false, false};
    for (const auto &slot : m_caps) {
        if (!slot || slot->defaultMark != 1 || (slot->stream != 0 && slot->stream != 1))
            continue;
        const int s = slot->stream;
        selectText(m_c.format[s], slot->format);
        selectText(m_c.resolution[s], slot->resolution);
        applyEntry(s, *slot);
        if (slot->hasEncodeDefaults) {
            m_c.iFrame[s]->setText(QString::number(slot->iFrameInterval));
            selectData(m_c.bitrateControl[s], slot->bitRateControl);
        }
        done[s] = true;
        if (done[0] && done[1])
            break;
    }
}

QByteArray MD_VideoCode_Widget::buildBody(bool plus[2]) const
{
    const TAdvanceEncodeValues &stored = RemoteCfgStore::instance()->EncodeConfig.AdvanceEncodeConfig;
    RemoteCfgBodyWriter w;
    w.line("<Encode>");
    for (int s : {0, 1}) {
        const QString format = m_c.format[s]->currentText();
        plus[s] = format == "H265+";
        w.line("<EncodeConfig");
        w.attr("Stream", QString(s == 0 ? "1" : "2"));
        w.attr("Resolution", m_c.resolution[s]->currentText());
        w.attr("EncodeFormat", plus[s] ? QString("H265") : format);
        w.attr("BitRateControl", m_c.bitrateControl[s]->currentData().toString());
        w.attr("Initquant", m_c.iFrame[s]->text());
        w.attr("BitRate", m_c.bitrate[s]->text());
        w.attr("FrameRate", m_c.frameRate[s]->currentText());
        w.attr("ImageQuality", 0);
        w.attr("MotionLevel", 0);
        w.attr("NoiseLevel", 0);
        w.attr("Mode", 0, " />");
    }
    // the advanced element; attributes collected first, as the last one closes it
    struct Attr {
        const char *name;
        QByteArray escaped;   // as the writer puts it
        bool typed;
        QString value;
        std::string stored;
    };
    QList<Attr> attrs;
    auto typed = [&](const char *n, const QString &v) { attrs.append({n, {}, true, v, {}}); };
    auto kept = [&](const char *n, const std::string &v) {
        if (!v.empty())   // a value the device never gave is not made up
            attrs.append({n, {}, false, {}, v});
    };
    typed("EncodeProfile", QString());
    const bool wdr = m_capability && m_capability->wdr_setting;
    const bool times = wdr && !m_capability->wdr_notime_setting && m_c.wdr->currentIndex() == 2;
    if (wdr)
        typed("WDRMode", QString::number(m_c.wdr->currentIndex()));
    else
        kept("WDRMode", stored.WDRMode);
    if (times) {
        typed("WDRStartTime", m_c.start->time().toString("hh:mm:ss"));
        typed("WDREndTime", m_c.end->time().toString("hh:mm:ss"));
    } else {
        kept("WDRStartTime", stored.WDRStartTime);
        kept("WDREndTime", stored.WDREndTime);
    }
    typed("DisablePrivateData", m_c.privateData->currentIndex() == 0 ? "0" : "1");
    typed("H265plus", plus[0] ? "1" : "0");
    typed("H265subplus", plus[1] ? "1" : "0");
    if (m_capability && m_capability->Ivp_Low_Bitrate)
        typed("IvpLowBitrate", m_c.zzip->currentIndex() == 0 ? "1" : "0");
    if (m_capability && m_capability->Ivp_Advance_Isp)
        typed("IvpAdvanceIsp", m_c.zpic->currentIndex() == 0 ? "1" : "0");
    w.line("<AdvanceEncodeConfig");
    for (int i = 0; i < attrs.size(); ++i) {
        const char *closing = i == attrs.size() - 1 ? " />" : "";
        if (attrs[i].typed)
            w.attr(attrs[i].name, attrs[i].value, closing);
        else
            w.storedAttr(attrs[i].name, attrs[i].stored, closing);
    }
    w.line("</Encode>");
    return w.body();
}

void MD_VideoCode_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    int value = 0, lo = 0, hi = 0;
    // whole numbers only: a text with anything after its digits never reaches the device
    auto interval = [&](int s) { return wholeNumber(m_c.iFrame[s]->text(), &value) && value >= 1 && value <= 200; };
    auto bitrateOk = [&](int s) {
        parseBitrateRange(m_c.rangeHint[s], lo, hi, s == 0);
        return wholeNumber(m_c.bitrate[s]->text(), &value) && value >= lo && value <= hi;
    };
    if (!interval(0)) {
        showMessage(tr("Error"), tr("I frame interval between 1-200"));
        return;
    }
    if (!bitrateOk(0)) {
        showMessage(tr("Error"), tr("Main stream bitrate between [%1-%2]").arg(lo).arg(hi));
        return;
    }
    if (!interval(1)) {
        showMessage(tr("Error"), tr("I frame interval between 1-200"));
        return;
    }
    if (!bitrateOk(1)) {
        showMessage(tr("Error"), tr("Sub stream bitrate between [%1-%2]").arg(lo).arg(hi));
        return;
    }
    if (atoiOf(m_c.frameRate[1]->currentText()) > atoiOf(m_c.frameRate[0]->currentText())) {
        showMessage(tr("Error"), tr("Sub stream framerate can not greater than main stream framerate"));
        return;
    }
    bool plus[2];
    sendWrite(CMD_SET_VIDEO_ENCODE, buildBody(plus));
}
