#include "ptz_adv_widget.h"

#include "app_globals.h"
#include "ptz_page_frame.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "t_ptz_config_info.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

// function keys and their shown texts, in the order a key is tested
static const struct {
    const char *key;
    const char *text;
} kPtzFunctionTexts[] = {
    {"ScanBegin", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Scan Begin")},
    {"ScanEnd", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Scan End")},
    {"ScanOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Scan On")},
    {"ScanOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Scan Off")},
    {"Orbit", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Orbit")},
    {"BLCOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Black/White")},
    {"BLCOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Color")},
    {"BLCAuto", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "B/W color auto")},
    {"MirrorOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Mirror Off")},
    {"MirrorOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Mirror On")},
    {"FreezeOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Freeze Off")},
    {"FreezeOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Freeze On")},
    {"StepsZOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Steps Off")},
    {"StepsZOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Steps On")},
    {"ScreenOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Screen Off")},
    {"ScreenOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Screen On")},
    {"MinSenOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Lumen Off")},
    {"MinSenOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Lumen On")},
    {"ILLOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Illumination Off")},
    {"ILLOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Illumination On")},
    {"AWBOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "White Balance Manual")},
    {"AWBOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "White Balance Auto")},
    {"CamReset", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Camer Reset")},
    {"FocusAutoOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Auto Focus Auto")},
    {"FocusAutoOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Auto Focus Manual")},
    {"IrisAutoOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Iris Auto")},
    {"IrisAutoOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Iris Manual")},
    {"Menu", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Menu")},
    {"TrackOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Track On")},
    {"TrackOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Track Off")},
    {"PathOn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Path On")},
    {"PathOff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "Path Off")},
    {"WDROff", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "WDR off")},
    {"WDROn", QT_TRANSLATE_NOOP("PTZ_ADV_Widget", "WDR on")},
};

PTZ_ADV_Widget::PTZ_ADV_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    m_group = new QGroupBox(tr("PTZ Advanced"), this);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout;
    m_group->setLayout(m_grid);

    const PtzPageButtons frame = buildPtzPageFrame(this, m_group, tr("Default"), tr("Save"));
    m_defaultBtn = frame.defaultBtn;
    m_saveBtn = frame.saveBtn;
    connect(m_defaultBtn, &QPushButton::clicked, this, &PTZ_ADV_Widget::onBtnDefaultClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &PTZ_ADV_Widget::onSaveBtnClicked);
}

PTZ_ADV_Widget::~PTZ_ADV_Widget() = default;

void PTZ_ADV_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_PTZ_CONFIG, nullptr, channel);
}

QString PTZ_ADV_Widget::functionText(const QString &key)
{
    for (const auto &f : kPtzFunctionTexts)
        if (key == QLatin1String(f.key))
            return QCoreApplication::translate("PTZ_ADV_Widget", f.text);
    return QString();
}

void PTZ_ADV_Widget::onRefreshUI(const TPtzConfigInfo &info)
{
    // A group box keeps the first layout it was given, so the old grid goes first, with
    // every widget it holds; otherwise the old rows would stay on show beside the new ones.
    if (m_grid->count() > 0) {
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete m_grid;
        m_grid = new QGridLayout;
        m_group->setLayout(m_grid);
    }
    const int n = info.FunctionList.size();
    const int groups = (n + kRowsPerGroup - 1) / kRowsPerGroup;
    for (int g = 0; g < groups; ++g) {
        m_grid->addWidget(new QLabel(tr("Command"), this), 0, 4 * g);
        m_grid->addWidget(new QLabel(tr("Preset Number(1-255)"), this), 0, 4 * g + 1);
        m_grid->addWidget(new QLabel(tr("Set/Call Preset"), this), 0, 4 * g + 2);
        m_grid->addWidget(new QLabel(tr("  "), this), 0, 4 * g + 3);
    }
    for (int k = 0; k < n; ++k) {
        const TPtzFunctionInfo &entry = info.FunctionList.at(k);
        const int g = k / kRowsPerGroup;
        const int row = k % kRowsPerGroup + 1;
        const QString shown = functionText(entry.FunctionName);
        if (!shown.isEmpty())
            m_grid->addWidget(new QLabel(shown, this), row, 4 * g);
        m_grid->addWidget(new QLineEdit(entry.PresetNumber, this), row, 4 * g + 1);
        auto *setCall = new QComboBox(this);
        setCall->addItems({tr("Set Preset"), tr("Call Preset")});
        m_grid->addWidget(setCall, row, 4 * g + 2);
        m_grid->addWidget(new QLabel(tr("  "), this), row, 4 * g + 3);
    }
}

// no write exists for the function list
void PTZ_ADV_Widget::onBtnDefaultClicked() {}
void PTZ_ADV_Widget::onSaveBtnClicked() {}
