#include "md_video_collect_widget.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTime>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

const char *kGreenTitle = "QGroupBox::title{color:green;}";
const char *kTimeFormat = "hh:mm:ss";

// the shutter codes the device stores as ExposureTime, with their 60 Hz and 50 Hz texts
struct Shutter {
    int code;
    const char *hz60, *hz50;
};
const Shutter kShutters[] = {
    {0, "Auto", "Auto"},       {1, "1/30", "1/25"},         {2, "1/60", "1/50"},
    {3, "1/120", "1/100"},     {14, "1/125", "1/125"},      {15, "1/200", "1/200"},
    {4, "1/300", "1/250"},     {5, "1/600", "1/500"},       {6, "1/1200", "1/1000"},
    {7, "1/1500", "1/1250"},   {8, "1/2400", "1/2000"},     {9, "1/3600", "1/3000"},
    {10, "1/6000", "1/5000"},  {11, "1/7200", "1/6000"},    {12, "1/9600", "1/8000"},
    {13, "1/12000", "1/10000"},
};

QStringList numbers(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

QComboBox *choice(QWidget *parent, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

QString fromStore(const std::string &s) { return QString::fromUtf8(s.data(), int(s.size())); }

void setTimeFrom(QTimeEdit *editor, const std::string &stored)
{
    const QTime t = QTime::fromString(fromStore(stored), kTimeFormat);
    if (t.isValid())   // an unreadable time leaves the editor as it was
        editor->setTime(t);
}

template <class View>
View *as(QWidget *w)
{
    return static_cast<View *>(w);
}

// Attributes of one element, written with the last one closing it.
struct Element {
    struct Attr {
        const char *name;
        QString typed;
        std::string stored;
        bool isStored = false;
    };
    QList<Attr> attrs;
    void add(const char *name, const QString &v) { attrs.append({name, v, {}, false}); }
    void add(const char *name, int v) { add(name, QString::number(v)); }
    void addStored(const char *name, const std::string &v) { attrs.append({name, {}, v, true}); }
    void write(RemoteCfgBodyWriter &w, const char *tag) const
    {
        w.line(tag);
        for (int i = 0; i < attrs.size(); ++i) {
            const char *closing = i == attrs.size() - 1 ? " />" : "";
            if (attrs[i].isStored)
                w.storedAttr(attrs[i].name, attrs[i].stored, closing);
            else
                w.attr(attrs[i].name, attrs[i].typed, closing);
        }
    }
};

} // namespace

MD_VideoCollect_Widget::MD_VideoCollect_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent)
{
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_timerId = startTimer(40, Qt::CoarseTimer);
}

MD_VideoCollect_Widget::~MD_VideoCollect_Widget()
{
    stopPreview();
}

void MD_VideoCollect_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_VIDEO_CONFIG, nullptr, channel);
}

int MD_VideoCollect_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    stopPreview();
    return 0;
}

bool MD_VideoCollect_Widget::has(uint8_t TDevCapabilityInfo::*key) const
{
    return m_capability && (*m_capability).*key;
}

int MD_VideoCollect_Widget::starlightKind() const
{
    if (!m_capability)
        return 0;
    return m_capability->starlight >= 2 ? 2 : m_capability->starlight == 1 ? 1 : 0;
}

QString MD_VideoCollect_Widget::writeSuccessTitle() const { return tr("Success"); }
QString MD_VideoCollect_Widget::writeSuccessText() const { return tr("Configuration success"); }

// ---------------------------------------------------------------- building

QSlider *MD_VideoCollect_Widget::slider(QWidget *parent, int maximum, const QString &initial, QLineEdit **field,
                                        ValueSlot value, ReleaseSlot release)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, maximum);
    auto *f = new QLineEdit(initial, parent);
    f->setMaxLength(20);
    f->setFixedWidth(50);
    f->setEnabled(false);
    *field = f;
    connect(s, &QSlider::valueChanged, this, value);
    connect(s, &QSlider::sliderReleased, this, release);
    return s;
}

void MD_VideoCollect_Widget::initUI(const TDevCapabilityInfo *cap)
{
    if (m_built || !cap)
        return;
    m_built = true;
    m_advanced = cap->MEDIA_ADVANCE_CONFIG_SUPPORT;
    const bool ircut = cap->ircut_setting;
    Controls &c = m_c;
    auto spacer = [this] { return new QLabel(QString(), this); };

    // ---- IR-cut group
    c.ircutGroup = new QGroupBox(tr("IRCut Setting"), this);
    c.ircutGroup->setStyleSheet(kGreenTitle);
    QWidget *ig = c.ircutGroup;
    m_modes.clear();
    c.ircutMode = new QComboBox(ig);
    auto mode = [&](const QString &text, int value) {
        c.ircutMode->addItem(text);
        m_modes.append(value);
    };
    if (cap->ircut_yaotouji) {
        mode(tr("passive"), 2);
    } else {
        if (!cap->WITHOUT_ACTIVE_IRCUT)
            mode(tr("active"), 0);
        mode(tr("day and night"), 1);
        mode(tr("passive"), 2);
        mode(tr("Manual mode"), 3);
        mode(tr("Inverse passive"), 4);
        if (cap->Soft_Photoresistance_Sensitivity)
            mode(tr("Soft photosensitive"), 5);
    }
    connect(c.ircutMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_VideoCollect_Widget::onClickedComboBoxWorkMode);
    c.dayButton = new PushButton(ig);
    c.dayButton->setButtonText(tr("Day Model"));
    c.nightButton = new PushButton(ig);
    c.nightButton->setButtonText(tr("Night Model"));
    c.dayButton->setFixedWidth(75);
    c.nightButton->setFixedWidth(75);
    connect(c.dayButton, &QPushButton::clicked, this, &MD_VideoCollect_Widget::onBtnDayModelClicked);
    connect(c.nightButton, &QPushButton::clicked, this, &MD_VideoCollect_Widget::onBtnNightModelClicked);
    const QStringList levels = {tr("Low"), tr("Center"), tr("High")};
    c.colorToBlack = choice(ig, levels);
    c.lumaList = choice(ig, {tr("Disable")});
    c.blackToColor = choice(ig, levels);
    c.delay015 = choice(ig, numbers(0, 15));
    c.delay115 = choice(ig, numbers(1, 15));
    c.nightStart = new QTimeEdit(ig);
    c.nightEnd = new QTimeEdit(ig);
    for (QTimeEdit *t : {c.nightStart, c.nightEnd}) {
        t->setDisplayFormat(kTimeFormat);
        t->setTime(QTime(0, 0, 0));
    }
    auto *igrid = new QGridLayout;
    igrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    igrid->setContentsMargins(0, 0, 0, 0);
    auto ircutRow = [&](int r, QWidget *first, QWidget *control) {
        igrid->addWidget(first, r, 0);
        igrid->addWidget(control, r, 1);
        igrid->addWidget(spacer(), r, 2);
        m_ircutRows.append({{first, control}});
    };
    ircutRow(0, new QLabel(tr("IRCUT Mode"), ig), c.ircutMode);
    ircutRow(1, c.dayButton, c.nightButton);
    ircutRow(2, new QLabel(tr("Color to black"), ig), c.colorToBlack);
    ircutRow(3, new QLabel(tr("Color to black"), ig), c.lumaList);
    ircutRow(4, new QLabel(tr("Black to color"), ig), c.blackToColor);
    ircutRow(5, new QLabel(tr("IRcut Delay(0-15)"), ig), c.delay015);
    ircutRow(6, new QLabel(tr("IRcut Delay(1-15)"), ig), c.delay115);
    for (int r : {7, 8}) {
        auto *label = new QLabel(r == 7 ? tr("Start time of Night") : tr("End time of Night"), ig);
        QTimeEdit *t = r == 7 ? c.nightStart : c.nightEnd;
        igrid->addWidget(label, r, 0, 1, 2);
        igrid->addWidget(t, r, 2);
        m_ircutRows.append({{label, t}});
    }

    // ---- image grid
    c.captureGroup = new QGroupBox(tr("Video Capture"), this);
    c.captureGroup->setStyleSheet(kGreenTitle);
    QWidget *cg = c.captureGroup;
    auto *grid = new QGridLayout;
    grid->setAlignment(Qt::AlignTop);
    grid->setContentsMargins(0, 0, 0, 0);
    auto imageRow = [&](int r, const QString &label, QWidget *control, QWidget *field = nullptr) {
        auto *l = new QLabel(label, cg);
        auto *s = spacer();
        grid->addWidget(l, r, 0);
        grid->addWidget(s, r, 1);
        grid->addWidget(control, r, 2);
        Row row{{l, s, control}};
        if (field) {
            grid->addWidget(field, r, 3);
            row.widgets << field;
        }
        m_imageRows.append(row);
    };
    c.brightness = slider(cg, 255, "128", &c.brightnessValue, &MD_VideoCollect_Widget::onSliderValueChangedBrightness,
                                 &MD_VideoCollect_Widget::onSliderReleasedBrightness);
    c.contrast = slider(cg, 255, "128", &c.contrastValue, &MD_VideoCollect_Widget::onSliderValueChangedConstrast,
                                 &MD_VideoCollect_Widget::onSliderReleasedConstrast);
    c.saturation = slider(cg, 255, "128", &c.saturationValue, &MD_VideoCollect_Widget::onSliderValueChangedSaturation,
                                 &MD_VideoCollect_Widget::onSliderReleasedSaturation);
    c.sharpness = slider(cg, 255, "128", &c.sharpnessValue, &MD_VideoCollect_Widget::onSliderValueChangedSharpness,
                                 &MD_VideoCollect_Widget::onSliderReleasedSharpness);
    c.backlight = slider(cg, 255, "128", &c.backlightValue, &MD_VideoCollect_Widget::onSliderValueChangedBacklight,
                                 &MD_VideoCollect_Widget::onSliderReleasedBacklight);
    imageRow(0, tr("Brightness(0-255)"), c.brightness, c.brightnessValue);
    imageRow(1, tr("Contrast(0-255)"), c.contrast, c.contrastValue);
    imageRow(2, tr("Saturation(0-255)"), c.saturation, c.saturationValue);
    imageRow(3, tr("Sharpness(0-255)"), c.sharpness, c.sharpnessValue);
    imageRow(4, tr("Backlight(0-255)"), c.backlight, c.backlightValue);
    c.tvSystem = choice(cg, {tr("60HZ"), tr("50HZ")});
    connect(c.tvSystem, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_VideoCollect_Widget::onClickedComboBoxTVSystem);
    imageRow(5, tr("Video Format"), c.tvSystem);
    c.dayNight = choice(cg, {tr("Night"), tr("Day")});
    imageRow(6, tr("Night and day"), c.dayNight);
    c.whiteBalance = choice(cg, {tr("Auto"), tr("Indoor"), tr("outdoor")});
    imageRow(7, tr("White balance"), c.whiteBalance);
    c.switch2A = choice(cg, {tr("Disable"), tr("Enable")});
    imageRow(8, tr("Automatic exposure white balance"), c.switch2A);
    c.binningSkip = choice(cg, {tr("BINNING"), tr("SKIP")});
    imageRow(9, tr("Image acquisition mode"), c.binningSkip);
    c.hFlip = choice(cg, {tr("Disable"), tr("Enable")});
    imageRow(10, tr("Horizon Flip"), c.hFlip);
    c.vFlip = choice(cg, {tr("Disable"), tr("Enable")});
    imageRow(11, tr("Vertical Flip"), c.vFlip);
    if (cap->video_rotation) {
        c.rotation = choice(cg, {tr("Disable"), tr("Enable")});
        imageRow(12, tr("Corridor Mode"), c.rotation);
    }

    // ---- buttons
    c.defaultButton = new PushButton(this);
    c.defaultButton->setButtonText(tr("Default"));
    c.defaultButton->setFixedSize(105, 23);
    c.saveButton = new PushButton(this);
    c.saveButton->setButtonText(tr("Save"));
    c.saveButton->setFixedSize(75, 23);
    for (PushButton *b : {c.defaultButton, c.saveButton, c.dayButton, c.nightButton})
        b->setImagePath(appRootDir + "/Skin/Default/MainWinodw/" + "mw_button");
    connect(c.defaultButton, &QPushButton::clicked, this, &MD_VideoCollect_Widget::onDefualtParBtnClicked);
    connect(c.saveButton, &QPushButton::clicked, this, &MD_VideoCollect_Widget::onSaveBtnClicked);

    initAnalogUI();
    QGridLayout *analogGrid = m_analogGrid;

    // ---- preview of the renderer in use (decision: render mode picks the view class)
    m_gl = renderMode == 0;
    if (m_gl) {
        auto *v = new ZEL_VideoView_RmCfg(this, channel);
        v->setWindowIndex(0);
        v->setRepaintOnFrame(false);   // the page's timer is what repaints it
        m_view = v;
    } else {
        auto *v = new ZEL_VideoView_RmCfg_D3D(this, channel);
        v->setWindowIndex(0);
        m_view = v;
    }
    auto *previewGrid = new QGridLayout;
    previewGrid->setContentsMargins(0, 0, 0, 0);
    previewGrid->addWidget(m_view, 0, 0);

    if (m_advanced) {
        initAdvancedUI(cap);
        auto *root = new QHBoxLayout(this);
        root->setContentsMargins(15, 0, 15, 10);
        auto *left = new QVBoxLayout(c.captureGroup);
        left->setContentsMargins(15, 0, 15, 0);
        left->addLayout(grid);
        left->addLayout(analogGrid);   // an analog board with this layout: below the image grid
        left->addLayout(previewGrid);
        left->addStretch();
        root->addWidget(c.captureGroup, 1);
        auto *right = new QVBoxLayout;
        igrid->setContentsMargins(15, 5, 15, 5);
        c.ircutGroup->setLayout(igrid);
        right->addWidget(c.ircutGroup, 2);
        right->addWidget(c.advancedGroup, 25);
        right->addStretch();
        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(15, 0, 15, 0);
        buttons->addStretch();
        buttons->addWidget(c.defaultButton);
        buttons->addWidget(c.saveButton);
        right->addLayout(buttons);
        root->addLayout(right, 1);
        c.ircutGroup->setVisible(ircut);
        c.advancedGroup->setVisible(!cap->iot_video_capture);
    } else {
        m_view->setFixedSize(560, 420);
        auto *ircutBox = new QHBoxLayout(c.ircutGroup);
        igrid->setContentsMargins(15, 0, 15, 0);
        ircutBox->addLayout(igrid);
        ircutBox->addStretch();
        ircutBox->addLayout(new QGridLayout);
        auto *capture = new QHBoxLayout(c.captureGroup);
        capture->addLayout(grid);
        capture->addLayout(analogGrid);
        capture->addLayout(previewGrid);
        auto *buttonGroup = new QGroupBox(this);
        buttonGroup->setStyleSheet("QGroupBox {border:none;}");
        auto *buttons = new QHBoxLayout(buttonGroup);
        buttons->addStretch();
        buttons->addWidget(c.defaultButton);
        buttons->addWidget(c.saveButton);
        auto *root = new QVBoxLayout(this);
        if (ircut) {
            root->addWidget(c.ircutGroup, 30);
            root->addWidget(c.captureGroup, 60);
            root->addWidget(buttonGroup, 10);
        } else {
            c.ircutGroup->hide();
            root->addWidget(c.ircutGroup, 40);
            root->addWidget(c.captureGroup, 50);
            root->addWidget(buttonGroup, 10);
            root->addWidget(new QWidget(this), 50);
        }
    }
    updateBoardVisibility(cap, m_ipcType == 100);
}

void MD_VideoCollect_Widget::initAnalogUI()
{
    Controls &c = m_c;
    QWidget *cg = c.captureGroup;
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    auto row = [&](int r, const QString &label, QWidget *control, QWidget *field = nullptr) {
        auto *l = new QLabel(label, cg);
        auto *s = new QLabel(QString(), cg);
        grid->addWidget(l, r, 0);
        grid->addWidget(s, r, 1);
        grid->addWidget(control, r, 2);
        Row rw{{l, s, control}};
        if (field) {
            grid->addWidget(field, r, 3);
            rw.widgets << field;
        }
        m_analogRows.append(rw);
    };
    c.videoProduction = choice(cg, {tr("PAL"), tr("NTSC")});
    row(0, tr("Video production"), c.videoProduction);
    c.nBrightness = slider(cg, 255, "50", &c.nBrightnessValue, &MD_VideoCollect_Widget::onSliderValueChanged_N_Brightness,
                                 &MD_VideoCollect_Widget::onSliderReleased_N_Brightness);
    c.nSaturationCb = slider(cg, 255, "50", &c.nSaturationCbValue, &MD_VideoCollect_Widget::onSliderValueChanged_N_SaturationCb,
                                 &MD_VideoCollect_Widget::onSliderReleased_N_SaturationCb);
    c.nSaturationCr = slider(cg, 255, "50", &c.nSaturationCrValue, &MD_VideoCollect_Widget::onSliderValueChanged_N_SaturationCr,
                                 &MD_VideoCollect_Widget::onSliderReleased_N_SaturationCr);
    c.nContrast = slider(cg, 255, "50", &c.nContrastValue, &MD_VideoCollect_Widget::onSliderValueChanged_N_Contrast,
                                 &MD_VideoCollect_Widget::onSliderReleased_N_Contrast);
    row(1, tr("Brightness(0-255)"), c.nBrightness, c.nBrightnessValue);
    row(2, tr("CB Saturation(0-255)"), c.nSaturationCb, c.nSaturationCbValue);
    row(3, tr("CR Saturation(0-255)"), c.nSaturationCr, c.nSaturationCrValue);
    row(4, tr("Contrast(0-255)"), c.nContrast, c.nContrastValue);
    c.xOffset = choice(cg, numbers(0, 16));
    c.yOffset = choice(cg, numbers(0, 8));
    row(5, tr("Horizon migration(0-16)"), c.xOffset);
    row(6, tr("Vertical migration(0-8)"), c.yOffset);
    for (Row &r : m_analogRows)
        for (QWidget *w : r.widgets)
            w->hide();
    m_analogGrid = grid;   // initUI places it by layout
}

void MD_VideoCollect_Widget::initAdvancedUI(const TDevCapabilityInfo *cap)
{
    Controls &c = m_c;
    c.advancedGroup = new QGroupBox(tr("Advaced config"), this);
    c.advancedGroup->setStyleSheet(kGreenTitle);
    auto *scroll = new QScrollArea(c.advancedGroup);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *grid = new QGridLayout(content);
    grid->setAlignment(Qt::AlignTop);
    grid->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    auto *box = new QVBoxLayout(c.advancedGroup);
    box->setContentsMargins(15, 15, 5, 5);
    box->addWidget(scroll);
    QWidget *g = content;
    auto row = [&](const QString &label, QWidget *control, QWidget *fourth = nullptr) {
        const int r = m_advRows.size();
        auto *l = new QLabel(label, g);
        auto *s = new QLabel(QString(), g);
        grid->addWidget(l, r, 0);
        grid->addWidget(s, r, 1);
        grid->addWidget(control, r, 2);
        Row rw{{l, s, control}};
        if (fourth) {
            grid->addWidget(fourth, r, 3);
            rw.widgets << fourth;
        }
        m_advRows.append(rw);
        return l;
    };
    auto combo = [this](QComboBox *b, void (MD_VideoCollect_Widget::*slot)(int)) {
        connect(b, QOverload<int>::of(&QComboBox::currentIndexChanged), this, slot);
        return b;
    };
    c.aeStep = slider(g, 100, "50", &c.aeStepValue, &MD_VideoCollect_Widget::onSliderValueChangedAEStep,
                                 &MD_VideoCollect_Widget::onSliderReleasedAEStep);
    c.aeTolerance = slider(g, 100, "50", &c.aeToleranceValue, &MD_VideoCollect_Widget::onSliderValueChangedAETolerance,
                                 &MD_VideoCollect_Widget::onSliderReleasedAETolerance);
    row(tr("AE Step"), c.aeStep, c.aeStepValue);                                                   // 0
    row(tr("AE Tolerance"), c.aeTolerance, c.aeToleranceValue);                                    // 1
    c.exposureMode = combo(choice(g, {tr("Auto"), tr("Manual"), tr("IDC")}),
                           &MD_VideoCollect_Widget::onClickedComboBoxExposureMode);
    row(tr("Exposure mode"), c.exposureMode);                                                      // 2
    c.shutter = new QComboBox(g);
    fillShutter(true);
    c.semiauto = new QCheckBox(tr("Longest exposure time"), g);
    row(tr("Electronic shutter"), c.shutter, c.semiauto);                                          // 3
    c.dayGain = slider(g, 100, "50", &c.dayGainValue, &MD_VideoCollect_Widget::onSliderValueChangedDaySystemGain,
                                 &MD_VideoCollect_Widget::onSliderReleasedDaySystemGain);
    c.nightGain = slider(g, 100, "50", &c.nightGainValue, &MD_VideoCollect_Widget::onSliderValueChangedNightSystemGain,
                                 &MD_VideoCollect_Widget::onSliderReleasedNightSystemGain);
    row(tr("Daytime gain intensity"), c.dayGain, c.dayGainValue);                                  // 4
    row(tr("Night gain intensity"), c.nightGain, c.nightGainValue);                                // 5
    c.awbMode = combo(choice(g, {tr("Auto White Balance"), tr("Locke White Balance"), tr("Incandescent lamp"),
                                 tr("Diurnal lamp"), tr("Warm light lamp"), tr("Tungsten lamp"),
                                 tr("Manual White Balance")}),
                      &MD_VideoCollect_Widget::onClickedComboBoxAWBmode);
    row(tr("AWB Mode"), c.awbMode);                                                                // 6
    c.awbRGain = slider(g, 100, "50", &c.awbRGainValue, &MD_VideoCollect_Widget::onSliderValueChangedAWBRGain,
                                 &MD_VideoCollect_Widget::onSliderReleasedNightAWBRGain);
    c.awbBGain = slider(g, 100, "51", &c.awbBGainValue, &MD_VideoCollect_Widget::onSliderValueChangedAWBBGain,
                                 &MD_VideoCollect_Widget::onSliderReleasedNightAWBBGain);
    row(tr("AWB Red Gain"), c.awbRGain, c.awbRGainValue);                                          // 7
    row(tr("AWB Blue Gain"), c.awbBGain, c.awbBGainValue);                                         // 8
    c.wdrMode = combo(choice(g, {tr("Auto"), tr("Manual"), tr("According To Time")}),
                      &MD_VideoCollect_Widget::onClickedComboBoxDRmode);
    row(tr("WDR Mode"), c.wdrMode);                                                                // 9
    c.strenth = slider(g, 100, "50", &c.strenthValue, &MD_VideoCollect_Widget::onSliderValueChangedStrenthTarget,
                                 &MD_VideoCollect_Widget::onSliderReleasedStrenthTarget);
    row(tr("Strenth Target"), c.strenth, c.strenthValue);                                          // 10
    c.drcStart = new QTimeEdit(QTime::currentTime(), g);
    c.drcEnd = new QTimeEdit(QTime::currentTime(), g);
    for (QTimeEdit *t : {c.drcStart, c.drcEnd})
        t->setDisplayFormat(kTimeFormat);   // the form the device's times come in, so Save's text reads back
    row(tr("DRC Start Time"), c.drcStart);                                                         // 11
    row(tr("DRC End Time"), c.drcEnd);                                                             // 12
    c.ldcEnable = combo(choice(g, {tr("Disable"), tr("Enable")}), &MD_VideoCollect_Widget::onClickedComboBoxLDCenable);
    row(tr("IDC Enable"), c.ldcEnable);                                                            // 13
    c.centorX = slider(g, 100, "0", &c.centorXValue, &MD_VideoCollect_Widget::onSliderValueChangedCentorX,
                                 &MD_VideoCollect_Widget::onSliderReleasedCentorX);
    c.centorY = slider(g, 100, "0", &c.centorYValue, &MD_VideoCollect_Widget::onSliderValueChangedCentorY,
                                 &MD_VideoCollect_Widget::onSliderReleasedCentorY);
    c.ratio = slider(g, 100, "0", &c.ratioValue, &MD_VideoCollect_Widget::onSliderValueChangedRatio,
                                 &MD_VideoCollect_Widget::onSliderReleasedRatio);
    row(tr("IDC CenterX"), c.centorX, c.centorXValue);                                             // 14
    row(tr("IDC CenterY"), c.centorY, c.centorYValue);                                             // 15
    row(tr("IDC Ratio"), c.ratio, c.ratioValue);                                                   // 16
    const int kind = cap->starlight >= 2 ? 2 : cap->starlight;
    if (kind) {
        c.starlight = choice(g, {tr("Disable"), tr("Enable")});
        m_starlightRow = m_advRows.size();
        c.starlightLabel = row(kind == 2 ? tr("Super black light") : tr("Star light"), c.starlight);
    }
    if (cap->video_defog) {
        c.defogMode = combo(choice(g, {tr("Auto"), tr("Manual")}), &MD_VideoCollect_Widget::onClickedComboBoxDefogMode);
        m_defogModeRow = m_advRows.size();
        row(tr("Through Fog Mode"), c.defogMode);
        c.defogValue = slider(g, 255, "0", &c.defogValueField, &MD_VideoCollect_Widget::onSliderValueChangedDefogIntensity,
                                 &MD_VideoCollect_Widget::onSliderReleasedDefogIntensity);
        m_defogValueRow = m_advRows.size();
        row(tr("Through Fog Mode"), c.defogValue, c.defogValueField);
    }
}

// ---------------------------------------------------------------- visibility

void MD_VideoCollect_Widget::setRowShown(QList<Row> &rows, int row, bool shown)
{
    if (row < 0 || row >= rows.size())
        return;
    for (QWidget *w : rows[row].widgets)
        w->setVisible(shown);
}

void MD_VideoCollect_Widget::setRowsShown(QList<Row> &rows, std::initializer_list<int> list, bool shown)
{
    for (int r : list)
        setRowShown(rows, r, shown);
}

bool MD_VideoCollect_Widget::rowShown(Grid grid, int row) const
{
    const QList<Row> &rows = grid == Grid::Ircut   ? m_ircutRows
                             : grid == Grid::Image ? m_imageRows
                             : grid == Grid::Analog ? m_analogRows
                                                   : m_advRows;
    if (row < 0 || row >= rows.size())
        return false;
    for (QWidget *w : rows[row].widgets)
        if (w->isHidden())
            return false;
    return true;
}

int MD_VideoCollect_Widget::rowOf(Grid grid, QWidget *w) const
{
    const QList<Row> &rows = grid == Grid::Ircut   ? m_ircutRows
                             : grid == Grid::Image ? m_imageRows
                             : grid == Grid::Analog ? m_analogRows
                                                   : m_advRows;
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].widgets.contains(w))
            return r;
    return -1;
}

void MD_VideoCollect_Widget::applyIrcutMode(int mode)
{
    if (!m_built)
        return;
    bool rows[7] = {true, false, false, false, false, false, false};   // rows 0..6
    switch (mode) {
    case 0:
    case 1:
        break;
    case 2:
    case 4:
        rows[3] = m_lumaList;
        rows[5] = true;
        break;
    case 3:
        rows[1] = true;
        break;
    default:
        rows[2] = rows[4] = true;
        rows[6] = has(&TDevCapabilityInfo::SoftRes_Delay_Time);
        break;
    }
    for (int r = 1; r <= 6; ++r)
        setRowShown(m_ircutRows, r, rows[r]);
    m_c.nightStart->setEnabled(mode == 1);
    m_c.nightEnd->setEnabled(mode == 1);
}

void MD_VideoCollect_Widget::onClickedComboBoxWorkMode(int index)
{
    if (index >= 0 && index < m_modes.size())
        applyIrcutMode(m_modes[index]);
}

void MD_VideoCollect_Widget::onClickedComboBoxColorStyleMode(int) {}

void MD_VideoCollect_Widget::updateBoardVisibility(const TDevCapabilityInfo *cap, bool analog)
{
    if (!cap || !m_built)
        return;
    const bool fourHidden = m_ipcType == 100 || cap->MEDIA_ADVANCE_CONFIG_SUPPORT;
    setRowsShown(m_imageRows, {6, 7, 8, 9}, !fourHidden);
    for (int r = 0; r < m_analogRows.size(); ++r)
        setRowShown(m_analogRows, r, analog);
    if (analog) {
        setRowsShown(m_imageRows, {0, 1, 2, 3, 4, 5, 10, 11}, false);
    } else {
        setRowsShown(m_imageRows, {0, 1, 2, 3, 5, 10, 11}, true);
        setRowShown(m_imageRows, 4, !cap->iot_video_capture);
    }
}

void MD_VideoCollect_Widget::onClickedComboBoxExposureMode(int index)
{
    setRowsShown(m_advRows, {3, 4, 5}, index == 1);
}

void MD_VideoCollect_Widget::onClickedComboBoxExposureTime(int) {}

void MD_VideoCollect_Widget::onClickedComboBoxAWBmode(int index)
{
    setRowsShown(m_advRows, {7, 8}, index == 6);
}

void MD_VideoCollect_Widget::onClickedComboBoxDRmode(int index)
{
    setRowShown(m_advRows, 10, index == 1 || index == 2);
    setRowsShown(m_advRows, {11, 12}, index == 2);
}

void MD_VideoCollect_Widget::onClickedComboBoxLDCenable(int index)
{
    setRowsShown(m_advRows, {14, 15, 16}, index == 1);
}

void MD_VideoCollect_Widget::onClickedComboBoxDefogMode(int index)
{
    if (has(&TDevCapabilityInfo::video_defog))
        setRowShown(m_advRows, m_defogValueRow, index != 0);
}

void MD_VideoCollect_Widget::fillShutter(bool hz50)
{
    QComboBox *s = m_c.shutter;
    disconnect(s, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &MD_VideoCollect_Widget::onClickedComboBoxExposureTime);
    s->clear();
    for (const Shutter &e : kShutters)
        s->addItem(hz50 ? tr(e.hz50) : tr(e.hz60), e.code);
    connect(s, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_VideoCollect_Widget::onClickedComboBoxExposureTime);
}

void MD_VideoCollect_Widget::onClickedComboBoxTVSystem(int index)
{
    if (!has(&TDevCapabilityInfo::MEDIA_ADVANCE_CONFIG_SUPPORT) || !m_c.shutter)
        return;
    fillShutter(index != 0);   // "Auto" is current again; the earlier shutter is not kept
}

// ---------------------------------------------------------------- refresh

void MD_VideoCollect_Widget::onRefreshUI()
{
    if (!m_capability)
        return;
    const TDevCapabilityInfo *cap = m_capability.get();
    if (!m_built)
        initUI(cap);
    const TCaptureSection &cs = RemoteCfgStore::instance()->Capture;
    Controls &c = m_c;
    if (cap->ircut_setting) {
        if (cap->IRCUT_LUMA_CTL && !cs.IrcutLumaList.empty()) {
            QStringList parts = fromStore(cs.IrcutLumaList).split(',');
            parts.removeLast();   // the device's list always ends with a part that is no level
            c.lumaList->clear();
            c.lumaList->addItem(tr("Disable"));
            c.lumaList->addItems(parts);
            m_lumaList = true;
        } else {
            m_lumaList = false;
        }
        applyIrcutMode(cs.IrcutMode);
        const int i = std::max(0, int(m_modes.indexOf(cs.IrcutMode)));
        c.ircutMode->setCurrentIndex(i);
        c.colorToBlack->setCurrentIndex(cs.soft_pr_luma_day_to_night);
        if (m_lumaList)
            c.lumaList->setCurrentIndex(cs.IrcutLuma);
        c.blackToColor->setCurrentIndex(cs.SoftPhotoresistanceSensitivity);
        c.delay015->setCurrentIndex(cs.IrcutDelayValue);
        c.delay115->setCurrentIndex(cs.SoftResDelayValue - 1);
        setTimeFrom(c.nightStart, cs.IrcutNightStartTime);
        setTimeFrom(c.nightEnd, cs.IrcutNightEndTime);
        const bool night = i < m_modes.size() && m_modes[i] == 1;
        c.nightStart->setEnabled(night);
        c.nightEnd->setEnabled(night);
    }
    if (m_ipcType == 101 || m_ipcType == 102) {
        updateBoardVisibility(cap, false);
        c.brightness->setValue(cs.Brightness);
        c.contrast->setValue(cs.Contrast);
        c.saturation->setValue(cs.Saturation);
        c.sharpness->setValue(cs.Sharpness);
        c.backlight->setValue(cs.BackLight);
        c.brightnessValue->setText(QString::number(cs.Brightness));
        c.contrastValue->setText(QString::number(cs.Contrast));
        c.saturationValue->setText(QString::number(cs.Saturation));
        c.sharpnessValue->setText(QString::number(cs.Sharpness));
        c.backlightValue->setText(QString::number(cs.BackLight));
        c.tvSystem->setCurrentIndex(cs.TVSystem);
        c.dayNight->setCurrentIndex(cs.DayNight);
        c.whiteBalance->setCurrentIndex(cs.WhiteBalance);
        c.switch2A->setCurrentIndex(cs.Switch2A);
        c.binningSkip->setCurrentIndex(cs.BinningSkip);
        c.hFlip->setCurrentIndex(cs.HFlip);
        c.vFlip->setCurrentIndex(cs.VFlip);
        if (cap->video_rotation && c.rotation)
            c.rotation->setCurrentIndex(cs.Rotation != 0 ? 1 : 0);
        if (cap->MEDIA_ADVANCE_CONFIG_SUPPORT && m_advanced)
            refreshAdvanced();
    } else if (m_ipcType == 100) {
        updateBoardVisibility(cap, true);
        const TVideoFormatValues &vf = cs.VideoFormat;
        c.videoProduction->clear();
        c.videoProduction->addItem(fromStore(vf.VideoFormat), QByteArray(vf.VideoFormat.data(), int(vf.VideoFormat.size())));
        c.nBrightness->setValue(vf.Brightness);
        c.nSaturationCb->setValue(vf.SaturationCb);
        c.nSaturationCr->setValue(vf.SaturationCr);
        c.nContrast->setValue(vf.Contrast);
        c.nBrightnessValue->setText(QString::number(vf.Brightness));
        c.nSaturationCbValue->setText(QString::number(vf.SaturationCb));
        c.nSaturationCrValue->setText(QString::number(vf.SaturationCr));
        c.nContrastValue->setText(QString::number(vf.Contrast));
        const int x = c.xOffset->findText(QString::number(vf.XOffset));
        if (x >= 0)
            c.xOffset->setCurrentIndex(x);
        const int y = c.yOffset->findText(QString::number(vf.YOffset));
        if (y >= 0)
            c.yOffset->setCurrentIndex(y);
    }
}

void MD_VideoCollect_Widget::refreshAdvanced()
{
    const TCaptureSection &cs = RemoteCfgStore::instance()->Capture;
    Controls &c = m_c;
    auto set = [](QSlider *s, QLineEdit *f, int v) {
        s->setValue(v);
        f->setText(QString::number(v));
    };
    fillShutter(cs.TVSystem != 0);
    set(c.aeStep, c.aeStepValue, cs.AEConfig.AEStep);
    set(c.aeTolerance, c.aeToleranceValue, cs.AEConfig.AETolerance);
    const auto &ex = cs.ExposureConfig;
    c.exposureMode->setCurrentIndex(ex.ExposureMode);
    if (ex.ExposureMode == 1) {
        setRowShown(m_advRows, 3, true);
        const bool semi = has(&TDevCapabilityInfo::EXPSOURE_SEMIAUTO_MODE);
        c.semiauto->setVisible(semi);
        if (semi)
            c.semiauto->setChecked(ex.SemiautoMode != 0);
        setRowsShown(m_advRows, {4, 5}, true);
    } else {
        setRowsShown(m_advRows, {3, 4, 5}, false);
    }
    const int t = c.shutter->findData(ex.ExposureTime);
    if (t >= 0)
        c.shutter->setCurrentIndex(t);
    set(c.dayGain, c.dayGainValue, ex.DaySystemGain);
    set(c.nightGain, c.nightGainValue, ex.NightSystemGain);
    const auto &awb = cs.AWBConfig;
    c.awbMode->setCurrentIndex(awb.AWBMode);
    set(c.awbRGain, c.awbRGainValue, awb.AWBRGain);
    set(c.awbBGain, c.awbBGainValue, awb.AWBBGain);
    setRowsShown(m_advRows, {7, 8}, awb.AWBMode == 6);
    const auto &drc = cs.DRCConfig;
    c.wdrMode->setCurrentIndex(drc.Mode);
    set(c.strenth, c.strenthValue, drc.StrenthTarget);
    setTimeFrom(c.drcStart, drc.DRCStartTime);
    setTimeFrom(c.drcEnd, drc.DRCEndTime);
    if (drc.Mode == 0)
        setRowsShown(m_advRows, {10, 11, 12}, false);
    else if (drc.Mode == 1 || drc.Mode == 2)
        setRowsShown(m_advRows, {10, 11, 12}, true);
    const auto &ldc = cs.LDCConfig;
    c.ldcEnable->setCurrentIndex(ldc.enable);
    set(c.centorX, c.centorXValue, ldc.centorX);
    set(c.centorY, c.centorYValue, ldc.centorY);
    set(c.ratio, c.ratioValue, ldc.ratio);
    setRowsShown(m_advRows, {14, 15, 16}, ldc.enable != 0);
    if (has(&TDevCapabilityInfo::video_defog) && c.defogMode) {
        c.defogMode->setCurrentIndex(cs.DefogConfig.DefogMode);
        set(c.defogValue, c.defogValueField, cs.DefogConfig.DefogValue);
        setRowShown(m_advRows, m_defogValueRow, cs.DefogConfig.DefogMode != 0);
    }
    if (starlightKind() && c.starlight)
        c.starlight->setCurrentIndex(cs.StarlightConfig.enable);
}

// ---------------------------------------------------------------- day and night

void MD_VideoCollect_Widget::sendDayNight(const char *mode)
{
    const QByteArray body = QByteArray("<REQUEST_PARAM Mode=\"") + mode + "\" />";
    sendCommandWrite(CMD_SET_DAYNIGHT_MODE, 0, body);   // its answer shows the box
}

void MD_VideoCollect_Widget::onBtnDayModelClicked() { sendDayNight("DayMode"); }
void MD_VideoCollect_Widget::onBtnNightModelClicked() { sendDayNight("NightMode"); }

// ---------------------------------------------------------------- save and default

MD_VideoCollect_Widget::Form MD_VideoCollect_Widget::form() const
{
    if (!m_capability || !m_built)
        return Form::None;
    if (m_ipcType == 100)
        return Form::Analog;
    if (m_ipcType != 101 && m_ipcType != 102)
        return Form::None;
    if (m_capability->MEDIA_ADVANCE_CONFIG_SUPPORT && m_advanced)
        return Form::Advanced;
    return m_capability->ircut_setting ? Form::Ircut : Form::Image;
}

QByteArray MD_VideoCollect_Widget::captureBody() const
{
    const Form f = form();
    if (f == Form::None)
        return {};
    const Controls &c = m_c;
    const TDevCapabilityInfo &cap = *m_capability;
    RemoteCfgBodyWriter w;
    w.line("<Video>");
    Element e;
    if (f == Form::Analog) {
        const QVariant stored = c.videoProduction->currentData();
        if (stored.type() == QVariant::ByteArray) {
            const QByteArray b = stored.toByteArray();
            e.addStored("VideoFormat", std::string(b.constData(), size_t(b.size())));
        } else {
            e.add("VideoFormat", c.videoProduction->currentText());
        }
        e.add("Brightness", c.nBrightness->value());
        e.add("SaturationCb", c.nSaturationCb->value());
        e.add("SaturationCr", c.nSaturationCr->value());
        e.add("Contrast", c.nContrast->value());
        e.add("XOffset", c.xOffset->currentIndex());
        e.add("YOffset", c.yOffset->currentIndex());
        e.write(w, "<Capture");
        w.line("</Video>");
        return w.body();
    }
    e.add("Brightness", c.brightness->value());
    e.add("Contrast", c.contrast->value());
    e.add("Saturation", c.saturation->value());
    e.add("Sharpness", c.sharpness->value());
    e.add("DayNight", c.dayNight->currentIndex());
    e.add("BackLight", c.backlight->value());
    e.add("WhiteBalance", c.whiteBalance->currentIndex());
    e.add("Switch2A", c.switch2A->currentIndex());
    e.add("BinningSkip", c.binningSkip->currentIndex());
    e.add("TVSystem", c.tvSystem->currentIndex());
    e.add("HFlip", c.hFlip->currentIndex());
    e.add("VFlip", c.vFlip->currentIndex());
    if (cap.video_rotation && c.rotation)
        e.add("Rotation", c.rotation->currentIndex() != 0 ? "90" : "0");
    if (cap.Prevent_Overexposure)
        e.add("PreventOverexposure", "0");
    // XOffset and YOffset would go empty here: the device gave none, so none is sent
    if (f == Form::Advanced || f == Form::Ircut) {
        const int mi = c.ircutMode->currentIndex();
        if (mi >= 0 && mi < m_modes.size())   // no current mode: none is made up
            e.add("IrcutMode", m_modes[mi]);
        if (m_lumaList && c.lumaList->currentIndex() >= 0)
            e.add("IrcutLuma", c.lumaList->currentIndex());
        if (cap.soft_pr_luma_day_to_night && c.colorToBlack->currentIndex() >= 0)
            e.add("soft_pr_luma_day_to_night", c.colorToBlack->currentIndex());
        if (cap.Soft_Photoresistance_Sensitivity && c.blackToColor->currentIndex() >= 0)
            e.add("SoftPhotoresistanceSensitivity", c.blackToColor->currentIndex());
        if (cap.SoftRes_Delay_Time && c.delay115->currentIndex() >= 0)
            e.add("SoftResDelayValue", c.delay115->currentIndex() + 1);
        e.add("IrcutNightStartTime", c.nightStart->time().toString(kTimeFormat));
        e.add("IrcutNightEndTime", c.nightEnd->time().toString(kTimeFormat));
        if (c.delay015->currentIndex() >= 0)
            e.add("IrcutDelayValue", c.delay015->currentIndex());
        e.add("IrcutKeepColor", 0);
    }
    e.write(w, "<Capture");
    if (f == Form::Advanced)
        writeAdvancedBlock(w);
    w.line("</Video>");
    return w.body();
}

void MD_VideoCollect_Widget::writeAdvancedBlock(RemoteCfgBodyWriter &w) const
{
    const Controls &c = m_c;
    const TDevCapabilityInfo &cap = *m_capability;
    w.line("<AdvacedMediaConfig>");
    Element ae;
    ae.add("AEStep", c.aeStep->value());
    ae.add("AETolerance", c.aeTolerance->value());
    ae.write(w, "<AEConfig");
    Element ex;
    if (c.exposureMode->currentIndex() >= 0)
        ex.add("ExposureMode", c.exposureMode->currentIndex());
    if (cap.EXPSOURE_SEMIAUTO_MODE)
        ex.add("SemiautoMode", c.semiauto->isChecked() ? 1 : 0);
    if (c.shutter->currentIndex() >= 0)
        ex.add("ExposureTime", c.shutter->currentData().toInt());
    ex.add("DaySystemGain", c.dayGain->value());
    ex.add("NightSystemGain", c.nightGain->value());
    ex.write(w, "<ExposureConfig");
    Element awb;
    if (c.awbMode->currentIndex() >= 0)
        awb.add("AWBMode", c.awbMode->currentIndex());
    awb.add("AWBRGain", c.awbRGain->value());
    awb.add("AWBBGain", c.awbBGain->value());
    awb.write(w, "<AWBConfig");
    Element drc;
    if (c.wdrMode->currentIndex() >= 0)
        drc.add("Mode", c.wdrMode->currentIndex());
    drc.add("StrenthTarget", c.strenth->value());
    drc.add("DRCStartTime", c.drcStart->text());
    drc.add("DRCEndTime", c.drcEnd->text());
    drc.write(w, "<DRCConfig");
    Element ldc;
    if (c.ldcEnable->currentIndex() >= 0)
        ldc.add("enable", c.ldcEnable->currentIndex());
    ldc.add("centorX", c.centorX->value());
    ldc.add("centorY", c.centorY->value());
    ldc.add("ratio", c.ratio->value());
    ldc.write(w, "<LDCConfig");
    if (starlightKind() && c.starlight && c.starlight->currentIndex() >= 0) {
        Element st;
        st.add("enable", c.starlight->currentIndex());
        st.write(w, "<StarlightConfig");
    }
    if (cap.video_defog && c.defogMode) {
        Element df;
        if (c.defogMode->currentIndex() >= 0)
            df.add("DefogMode", c.defogMode->currentIndex());
        df.add("DefogValue", c.defogValue->value());
        df.write(w, "<DefogConfig");
    }
    w.line("</AdvacedMediaConfig>");
}

QByteArray MD_VideoCollect_Widget::defaultBody(Form f) const
{
    if (f == Form::Analog)
        return captureBody();   // the controls were just set to what it sends
    const TDevCapabilityInfo &cap = *m_capability;
    RemoteCfgBodyWriter w;
    w.line("<Video>");
    Element e;
    for (const char *n : {"Brightness", "Contrast", "Saturation", "Sharpness"})
        e.add(n, 128);
    e.add("DayNight", 1);
    e.add("BackLight", 128);
    e.add("WhiteBalance", 0);
    e.add("Switch2A", 1);
    e.add("BinningSkip", 0);
    e.add("TVSystem", 1);
    e.add("HFlip", 0);
    e.add("VFlip", 0);
    if (f != Form::Image && cap.SoftRes_Delay_Time)
        e.add("SoftResDelayValue", 5);
    if (f == Form::Advanced) {
        if (cap.video_rotation)
            e.add("Rotation", "0");
        if (cap.Prevent_Overexposure)
            e.add("PreventOverexposure", "0");
    }
    if (f != Form::Image) {
        e.add("IrcutMode", 2);
        e.add("IrcutNightStartTime", "18:00:00");
        e.add("IrcutNightEndTime", "07:00:00");
        e.add("IrcutKeepColor", 0);
    }
    e.write(w, "<Capture");
    if (f == Form::Advanced)
        writeAdvancedBlock(w);
    w.line("</Video>");
    return w.body();
}

void MD_VideoCollect_Widget::onSaveBtnClicked()
{
    if (form() == Form::None)
        return;
    sendWrite(CMD_SET_VIDEO_CAPTURE, captureBody());   // the 524 answer shows the box
}

void MD_VideoCollect_Widget::onDefualtParBtnClicked()
{
    const Form f = form();
    if (f == Form::None)
        return;
    Controls &c = m_c;
    auto set = [](QSlider *s, QLineEdit *field, int v) {
        s->setValue(v);
        field->setText(QString::number(v));
    };
    auto passive = [&] {
        // the item of the mode Default sends (2, passive), wherever it stands
        const int i = m_modes.indexOf(2);
        if (i >= 0)
            c.ircutMode->setCurrentIndex(i);
    };
    if (f == Form::Analog) {
        set(c.nBrightness, c.nBrightnessValue, 128);
        set(c.nSaturationCb, c.nSaturationCbValue, 128);
        set(c.nSaturationCr, c.nSaturationCrValue, 128);
        set(c.nContrast, c.nContrastValue, 128);
        c.xOffset->setCurrentIndex(0);
        c.yOffset->setCurrentIndex(0);
    } else {
        set(c.brightness, c.brightnessValue, 128);
        set(c.contrast, c.contrastValue, 128);
        set(c.saturation, c.saturationValue, 128);
        set(c.sharpness, c.sharpnessValue, 128);
        set(c.backlight, c.backlightValue, 128);
        if (f != Form::Advanced) {
            c.dayNight->setCurrentIndex(1);
            c.whiteBalance->setCurrentIndex(0);
            c.switch2A->setCurrentIndex(1);
            c.binningSkip->setCurrentIndex(0);
        }
        c.tvSystem->setCurrentIndex(1);
        c.hFlip->setCurrentIndex(0);
        c.vFlip->setCurrentIndex(0);
        if (f == Form::Ircut || f == Form::Advanced) {
            c.delay115->setCurrentIndex(4);
            passive();
            c.nightStart->setTime(QTime(18, 0, 0));
            c.nightEnd->setTime(QTime(7, 0, 0));
        }
        if (f == Form::Advanced) {
            c.lumaList->setCurrentIndex(0);
            c.delay015->setCurrentIndex(0);
            if (c.starlight)
                c.starlight->setCurrentIndex(0);
            if (c.defogMode) {
                c.defogMode->setCurrentIndex(0);
                set(c.defogValue, c.defogValueField, 0);   // shows the 0 it sends
            }
            if (c.rotation)
                c.rotation->setCurrentIndex(0);
            set(c.aeStep, c.aeStepValue, 50);
            set(c.aeTolerance, c.aeToleranceValue, 50);
            c.exposureMode->setCurrentIndex(0);
            c.shutter->setCurrentIndex(0);
            set(c.dayGain, c.dayGainValue, 50);
            set(c.nightGain, c.nightGainValue, 50);
            c.awbMode->setCurrentIndex(0);
            set(c.awbRGain, c.awbRGainValue, 50);
            set(c.awbBGain, c.awbBGainValue, 50);
            c.wdrMode->setCurrentIndex(0);
            set(c.strenth, c.strenthValue, 50);
            c.drcStart->setTime(QTime(0, 0, 0));
            c.drcEnd->setTime(QTime(0, 0, 0));
            c.ldcEnable->setCurrentIndex(0);
            set(c.centorX, c.centorXValue, 0);
            set(c.centorY, c.centorYValue, 0);
            set(c.ratio, c.ratioValue, 0);
        }
    }
    sendWrite(CMD_SET_VIDEO_CAPTURE, defaultBody(f));
}

// ---------------------------------------------------------------- slider slots

void MD_VideoCollect_Widget::onSliderValueChangedBrightness(int value) { m_c.brightnessValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedBrightness() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedConstrast(int value) { m_c.contrastValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedConstrast() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedSaturation(int value) { m_c.saturationValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedSaturation() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedSharpness(int value) { m_c.sharpnessValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedSharpness() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedBacklight(int value) { m_c.backlightValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedBacklight() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChanged_N_Brightness(int value) { m_c.nBrightnessValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleased_N_Brightness() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChanged_N_SaturationCb(int value) { m_c.nSaturationCbValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleased_N_SaturationCb() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChanged_N_SaturationCr(int value) { m_c.nSaturationCrValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleased_N_SaturationCr() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChanged_N_Contrast(int value) { m_c.nContrastValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleased_N_Contrast() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedAEStep(int value) { m_c.aeStepValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedAEStep() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedAETolerance(int value) { m_c.aeToleranceValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedAETolerance() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedDaySystemGain(int value) { m_c.dayGainValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedDaySystemGain() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedNightSystemGain(int value) { m_c.nightGainValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedNightSystemGain() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedAWBRGain(int value) { m_c.awbRGainValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedNightAWBRGain() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedAWBBGain(int value) { m_c.awbBGainValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedNightAWBBGain() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedStrenthTarget(int value) { m_c.strenthValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedStrenthTarget() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedCentorX(int value) { m_c.centorXValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedCentorX() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedCentorY(int value) { m_c.centorYValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedCentorY() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedRatio(int value) { m_c.ratioValue->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedRatio() { onSaveBtnClicked(); }   // sends the whole form
void MD_VideoCollect_Widget::onSliderValueChangedDefogIntensity(int value) { m_c.defogValueField->setText(QString::number(value)); }
void MD_VideoCollect_Widget::onSliderReleasedDefogIntensity() { onSaveBtnClicked(); }   // sends the whole form

// ---------------------------------------------------------------- previews

QWidget *MD_VideoCollect_Widget::preview() const { return m_view; }

bool MD_VideoCollect_Widget::isPreviewing() const
{
    if (!m_view)
        return false;
    return m_gl ? as<ZEL_VideoView_RmCfg>(m_view)->isPreviewing() : as<ZEL_VideoView_RmCfg_D3D>(m_view)->isPreviewing();
}

void MD_VideoCollect_Widget::startPreview()
{
    if (!m_capability || !device || !m_view || !m_c.captureGroup || isPreviewing())
        return;
    const int W = m_c.captureGroup->width();
    if (m_advanced) {
        m_view->setFixedHeight((9 * W - 90) / 16);
    } else {
        const int w = 3 * W / 5;
        m_view->setFixedHeight((9 * w - 90) / 16);
        m_view->setFixedWidth(w);
    }
    if (m_gl)
        as<ZEL_VideoView_RmCfg>(m_view)->startPreview(device, m_capability.get(), 0);
    else
        as<ZEL_VideoView_RmCfg_D3D>(m_view)->startPreview(device, m_capability.get(), 0);
}

void MD_VideoCollect_Widget::stopPreview()
{
    if (!device || !isPreviewing())
        return;
    if (m_gl) {
        as<ZEL_VideoView_RmCfg>(m_view)->setStopped(true);
        as<ZEL_VideoView_RmCfg>(m_view)->stopPreview(device, 0);
    } else {
        as<ZEL_VideoView_RmCfg_D3D>(m_view)->setStopped(true);
        as<ZEL_VideoView_RmCfg_D3D>(m_view)->stopPreview(device, 0);
    }
}

void MD_VideoCollect_Widget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        RemoteCfg_Widget::timerEvent(event);
        return;
    }
    if (!m_gl || !m_capability)
        return;   // Direct3D previews present by themselves
    if (isPreviewing()) {
        m_view->update();
        ++m_timerRepaints;
    }
}

void MD_VideoCollect_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_built)
        for (PushButton *b : {m_c.defaultButton, m_c.saveButton, m_c.nightButton, m_c.dayButton})
            adjustButtonSize(b);
}
