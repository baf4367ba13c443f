#include "sy_dev_language_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "sy_save_strip.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// combo index = position; compared and written exactly
const char *const kDeviceLanguages[] = {"zh_cn", "zh_tw", "en_us"};
constexpr int kDeviceLanguageCount = int(sizeof kDeviceLanguages / sizeof kDeviceLanguages[0]);

} // namespace

SY_DevLanguage_Widget::SY_DevLanguage_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

SY_DevLanguage_Widget::~SY_DevLanguage_Widget() = default;

QByteArray SY_DevLanguage_Widget::languageValue(int index)
{
    return index >= 0 && index < kDeviceLanguageCount ? QByteArray(kDeviceLanguages[index]) : QByteArray();
}

void SY_DevLanguage_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_MISC_CONFIG, nullptr, channel);
}

void SY_DevLanguage_Widget::initUI()
{
    auto *group = new QGroupBox(tr("Device language settings"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setAlignment(Qt::AlignTop);
    m_language = new QComboBox(group);
    m_language->setFixedWidth(200);
    m_language->addItems({QCoreApplication::translate("QWidget", "Chinese"),
                          QCoreApplication::translate("QWidget", "Traditional Chinese"),
                          QCoreApplication::translate("QWidget", "EngLish")});
    grid->addWidget(new QLabel(tr("List of languages"), group), 0, 0);
    grid->addWidget(m_language, 0, 1);
    grid->setColumnStretch(2, 1);

    QWidget *strip = makeSaveStrip(this, &m_saveBtn, tr("Save"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(group);
    outer->addWidget(strip);
    outer->addStretch();

    connect(m_saveBtn, &QPushButton::clicked, this, &SY_DevLanguage_Widget::onLanguageSetBtnClicked);
}

void SY_DevLanguage_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}

void SY_DevLanguage_Widget::onRefreshUI(const char *xml, int cmd)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    QDomDocument doc;
    if (cmd != CMD_GET_MISC_CONFIG || !RemoteCfgXml::load(xml, &doc) || !RemoteCfgXml::hasRoot(doc, "MiscConfig"))
        return;
    const QDomElement root = doc.documentElement();
    if (!root.hasAttribute(QStringLiteral("Language")))
        return;
    const QString language = root.attribute(QStringLiteral("Language"));
    for (int i = 0; i < kDeviceLanguageCount; ++i) {
        if (language == QLatin1String(kDeviceLanguages[i])) {
            m_language->setCurrentIndex(i);
            return;
        }
    }
}

QByteArray SY_DevLanguage_Widget::configBody() const
{
    if (!m_built)
        return {};
    // one of three fixed values: nothing to escape
    return "<MiscConfig\r\nLanguage=\"" + languageValue(m_language->currentIndex()) + "\"\r\n/>";
}

void SY_DevLanguage_Widget::onLanguageSetBtnClicked()
{
    if (!m_built)
        return;
    sendWrite(CMD_SET_MISC_CONFIG, configBody());
}
