#include "sy_time_maintain_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "sy_save_strip.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

SY_TimeMaintain_Widget::SY_TimeMaintain_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

SY_TimeMaintain_Widget::~SY_TimeMaintain_Widget() = default;

void SY_TimeMaintain_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_MAINTAIN_CONFIG, nullptr, channel);
}

void SY_TimeMaintain_Widget::initUI()
{
    auto *group = new QGroupBox(tr("Regular maintenance"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setAlignment(Qt::AlignTop);

    m_enable = new QComboBox(group);
    m_enable->setFixedWidth(200);
    m_enable->addItems({tr("Disable"), tr("Enable")});
    m_day = new QComboBox(group);
    m_day->setFixedWidth(200);
    m_day->addItems({tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"), tr("Friday"), tr("Saturday"),
                     tr("Sunday"), tr("Everyday")});
    m_time = new QTimeEdit(group);
    m_time->setFixedWidth(200);
    m_time->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_time->setTime(QTime::currentTime());
    grid->addWidget(new QLabel(tr("Regular maintenance"), group), 0, 0);
    grid->addWidget(m_enable, 0, 1);
    grid->addWidget(new QLabel(tr("Maintenance Date"), group), 1, 0);
    grid->addWidget(m_day, 1, 1);
    grid->addWidget(new QLabel(tr("Maintenance Time"), group), 2, 0);
    grid->addWidget(m_time, 2, 1);
    grid->setColumnStretch(2, 1);   // the controls stay next to their labels

    QWidget *strip = makeSaveStrip(this, &m_saveBtn, tr("Save"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(group);
    outer->addWidget(strip);
    outer->addWidget(new QWidget(this));
    outer->addStretch();

    // connected after the items went in, so building the form runs no slot
    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SY_TimeMaintain_Widget::onClickedComboBoxChangeAuth);
    connect(m_saveBtn, &QPushButton::clicked, this, &SY_TimeMaintain_Widget::onSaveBtnClicked);
}

void SY_TimeMaintain_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}

void SY_TimeMaintain_Widget::onClickedComboBoxChangeAuth(int index)
{
    if (!m_built)
        return;
    {
        const QSignalBlocker block(m_enable);
        m_enable->setCurrentIndex(index != 0 ? 1 : 0);
    }
    m_day->setEnabled(index != 0);
    m_time->setEnabled(index != 0);
}

QString SY_TimeMaintain_Widget::normalizeTime(const QString &text)
{
    const int first = text.indexOf(QLatin1Char(':'));
    const int second = first < 0 ? -1 : text.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0)
        return text;
    auto part = [](const QString &s) {
        bool ok = false;
        const int v = s.toInt(&ok);
        return QStringLiteral("%1").arg(ok ? v : 0, 2, 10, QLatin1Char('0'));
    };
    return part(text.left(first)) + QLatin1Char(':') + part(text.mid(first + 1, second - first - 1)) +
           QLatin1Char(':') + part(text.mid(second + 1));
}

void SY_TimeMaintain_Widget::onRefreshUI(const char *xml, int cmd)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    QDomDocument doc;
    if (cmd != CMD_GET_MAINTAIN_CONFIG || !RemoteCfgXml::load(xml, &doc) ||
        !RemoteCfgXml::hasRoot(doc, "MaintainConfig"))
        return;
    const QDomElement root = doc.documentElement();
    for (const char *name : {"Enable", "Day", "Time"})
        if (!root.hasAttribute(QLatin1String(name)))
            return;

    const int enable = RemoteCfgXml::toInt(root, "Enable");
    {
        const QSignalBlocker block(m_enable);
        m_enable->setCurrentIndex(enable != 0 ? 1 : 0);
    }
    m_day->setEnabled(enable != 0);
    m_time->setEnabled(enable != 0);

    const int day = RemoteCfgXml::toInt(root, "Day");
    m_day->setCurrentIndex(day >= 0 && day < m_day->count() ? day : -1);

    const QTime time =
        QTime::fromString(normalizeTime(root.attribute(QStringLiteral("Time"))), QStringLiteral("hh:mm:ss"));
    if (time.isValid())
        m_time->setTime(time);
}

QByteArray SY_TimeMaintain_Widget::configBody() const
{
    if (!m_built)
        return {};
    // the time edit's text is digits and colons only: nothing to escape
    return "<MaintainConfig\r\nEnable=\"" + QByteArray::number(m_enable->currentIndex()) + "\"\r\nDay=\"" +
           QByteArray::number(m_day->currentIndex()) + "\"\r\nTime=\"" +
           m_time->time().toString(QStringLiteral("hh:mm:ss")).toUtf8() + "\"\r\n/>";
}

void SY_TimeMaintain_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    sendWrite(CMD_SET_MAINTAIN_CONFIG, configBody());
}
