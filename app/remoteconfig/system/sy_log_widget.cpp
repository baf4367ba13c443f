#include "sy_log_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

struct LogKind {
    const char *caption;
    const char *keyword;   // looked for anywhere in LogLevel
    const char *written;
};

const LogKind kLogKindTable[SY_Log_Widget::kLogKinds] = {
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Debug"), "DEBUG", "+DEBUG"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Run"), "RUN", "+RUN"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Error"), "ERROR", "+ERROR"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Operation"), "OPERATION", "+OPERATION"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Alarm"), "ALARM", "+ALARM"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Statistic"), "STAT", "+STAT"},
    {QT_TRANSLATE_NOOP("SY_Log_Widget", "Common"), "COMMON", "+COMMON"},
};

} // namespace

SY_Log_Widget::SY_Log_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

SY_Log_Widget::~SY_Log_Widget() = default;

void SY_Log_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_LOG_CONFIG, nullptr, channel);
}

void SY_Log_Widget::initUI()
{
    auto *group = new QGroupBox(tr("System Log Setup"), this);
    group->setFixedSize(550, 250);
    auto *groupLayout = new QVBoxLayout(group);

    auto *kindsRow = new QHBoxLayout;
    kindsRow->addWidget(new QLabel(tr("Output Log Type"), group));
    kindsRow->addWidget(new QLabel(group));
    auto *kindsGrid = new QGridLayout;
    for (int i = 0; i <= kLogKinds; ++i) {
        const QString caption = i < kLogKinds ? tr(kLogKindTable[i].caption) : tr("All Type");
        m_kinds[i] = new QCheckBox(caption, group);
        const int row = i / 4, column = (i % 4) * 2;
        kindsGrid->addWidget(m_kinds[i], row, column);
        if (i % 4 != 3)
            kindsGrid->addWidget(new QLabel(group), row, column + 1);
    }
    kindsRow->addLayout(kindsGrid);
    groupLayout->addLayout(kindsRow);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    m_days = new QLineEdit(group);
    m_days->setFixedWidth(120);
    m_media = new QComboBox(group);
    m_media->addItem(tr("FLASH"));
    m_policy = new QComboBox(group);
    m_policy->addItems({tr("Stop When Full"), tr("Overwrite When Full")});
    m_autoBackup = new QComboBox(group);
    m_autoBackup->addItems({tr("Disable"), tr("Enable")});
    m_backupWay = new QComboBox(group);
    m_backupWay->addItems({tr("Upload to FTP"), tr("Send to Email")});
    const QString captions[5] = {tr("Save Days(7-30)"), tr("Storage Media"), tr("Storage Strategy"), tr("Auto Backup"),
                                 tr("Backup Type")};
    QWidget *controls[5] = {m_days, m_media, m_policy, m_autoBackup, m_backupWay};
    for (int row = 0; row < 5; ++row) {
        if (row > 0)
            controls[row]->setFixedWidth(120);
        grid->addWidget(new QLabel(captions[row], group), row, 0);
        grid->addWidget(new QLabel(group), row, 1);
        grid->addWidget(controls[row], row, 2);
        grid->addWidget(new QLabel(group), row, 3);
    }
    groupLayout->addLayout(grid);
    groupLayout->addLayout(new QGridLayout);
    groupLayout->addStretch();

    auto makeButton = [](QWidget *parent, const QString &text) {
        auto *b = new PushButton(parent);
        b->setButtonText(text);
        b->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
        b->setFixedSize(75, 23);
        return b;
    };
    auto *bar = new QWidget(this);
    bar->setFixedSize(200, 50);
    auto *barLayout = new QHBoxLayout(bar);
    m_defaultBtn = makeButton(bar, tr("Default"));
    m_saveBtn = makeButton(bar, tr("Save"));
    barLayout->addStretch(1);
    barLayout->addWidget(m_defaultBtn);
    barLayout->addStretch(1);
    barLayout->addWidget(m_saveBtn);
    barLayout->addStretch(16);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(group);
    outer->addWidget(bar);
    outer->addWidget(new QWidget(this));
    outer->addSpacing(20);

    connect(m_kinds[kLogKinds], &QCheckBox::toggled, this, &SY_Log_Widget::onCheckBoxAllInfoClicked);
    connect(m_autoBackup, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SY_Log_Widget::onClickedComboBoxAutoBackup);
    connect(m_defaultBtn, &QPushButton::clicked, this, &SY_Log_Widget::onDefaultParameterBtnClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &SY_Log_Widget::onSaveBtnClicked);
}

void SY_Log_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}

void SY_Log_Widget::setAllLogTypes(bool checked)
{
    for (QCheckBox *box : m_kinds)
        if (box)
            box->setChecked(checked);
}

void SY_Log_Widget::onCheckBoxAllInfoClicked(bool checked)
{
    setAllLogTypes(checked);
}

void SY_Log_Widget::onClickedComboBoxAutoBackup(int index)
{
    if (m_backupWay)
        m_backupWay->setEnabled(index != 0);
}

void SY_Log_Widget::onRefreshUI(const char *xml, int cmd)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    QDomDocument doc;
    if (cmd != CMD_GET_LOG_CONFIG || !RemoteCfgXml::load(xml, &doc) || !RemoteCfgXml::hasRoot(doc, "SystemLogConfig"))
        return;   // the form keeps what it shows
    const QDomElement root = doc.documentElement();

    setAllLogTypes(false);
    if (root.hasAttribute(QStringLiteral("LogLevel"))) {
        const QString level = root.attribute(QStringLiteral("LogLevel"));
        int found = 0;
        for (int i = 0; i < kLogKinds; ++i) {
            if (level.contains(QLatin1String(kLogKindTable[i].keyword))) {
                m_kinds[i]->setChecked(true);
                ++found;
            }
        }
        if (found == kLogKinds)
            m_kinds[kLogKinds]->setChecked(true);
    }
    if (root.hasAttribute(QStringLiteral("MaxDay")))
        m_days->setText(root.attribute(QStringLiteral("MaxDay")));
    if (root.attribute(QStringLiteral("StoreMedia")) == QLatin1String("FLASH"))
        m_media->setCurrentIndex(0);
    if (root.hasAttribute(QStringLiteral("StorePolicy")))
        m_policy->setCurrentIndex(root.attribute(QStringLiteral("StorePolicy")) == QLatin1String("OVERWRITE") ? 1 : 0);
    if (root.hasAttribute(QStringLiteral("AutoBackup"))) {
        m_autoBackup->setCurrentIndex(root.attribute(QStringLiteral("AutoBackup")) == QLatin1String("0") ? 0 : 1);
        m_backupWay->setEnabled(m_autoBackup->currentIndex() == 1);
    }
    if (root.hasAttribute(QStringLiteral("BackupWay"))) {
        const QString way = root.attribute(QStringLiteral("BackupWay"));
        if (way == QLatin1String("FTP"))
            m_backupWay->setCurrentIndex(0);
        else if (way == QLatin1String("EMAIL"))
            m_backupWay->setCurrentIndex(1);
    }
}

void SY_Log_Widget::onDefaultParameterBtnClicked()
{
    if (!m_built)
        return;
    m_kinds[kLogKinds]->setChecked(true);
    setAllLogTypes(true);
    m_days->setText(QStringLiteral("30"));
    m_media->setCurrentIndex(0);
    m_policy->setCurrentIndex(1);
    m_autoBackup->setCurrentIndex(0);
    m_backupWay->setCurrentIndex(1);
    m_backupWay->setEnabled(false);
}

QByteArray SY_Log_Widget::configBody() const
{
    if (!m_built)
        return {};
    QByteArray level;
    for (int i = 0; i < kLogKinds; ++i)
        if (m_kinds[i]->isChecked())
            level += kLogKindTable[i].written;
    const QByteArray media = m_media->currentIndex() == 0 ? "FLASH" : "";
    const QByteArray policy = m_policy->currentIndex() == 1 ? "OVERWRITE" : "FULLSTOP";
    const QByteArray way = m_backupWay->currentIndex() == 1 ? "EMAIL" : "FTP";
    return "<SystemLogConfig\r\nLogLevel=\"" + level + "\"\r\nMaxDay=\"" +
           RemoteCfgBodyWriter::escapeAttribute(m_days->text().toUtf8()) + "\"\r\nStoreMedia=\"" + media +
           "\"\r\nStorePolicy=\"" + policy + "\"\r\nAutoBackup=\"" + QByteArray::number(m_autoBackup->currentIndex()) +
           "\"\r\nBackupWay=\"" + way + "\"\r\n/>";
}

void SY_Log_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    sendWrite(CMD_SET_LOG_CONFIG, configBody());
}

QString SY_Log_Widget::writeSuccessTitle() const
{
    return QString();
}

QString SY_Log_Widget::writeSuccessText() const
{
    return tr("Configuration successful");
}

QString SY_Log_Widget::writeFailureTitle() const
{
    return tr("Error");
}

QString SY_Log_Widget::writeFailureText() const
{
    return tr("Configuration failed");
}
