#include "sy_clock_time_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "sy_save_strip.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// value, text, and whether the whole-hour list has the row
struct ZoneEntry {
    int value;
    const char *text;
    bool wholeHour;
};

const ZoneEntry kZones[] = {
    {0, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-12:00)On the west, Eniwetok"), true},
    {60, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-11:00)Midway Islands, Samoa Islands"), true},
    {120, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-10:00)Hawaii"), true},
    {180, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-09:00)Alaska"), true},
    {240, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-08:00)Pacific time (USA and Canada), Warner"), true},
    {300, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-07:00)mountain time (USA and Canada), Arizona"), true},
    {360, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-06:00)Central time (USA and Canada), Mexico City"), true},
    {420, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-05:00)Eastern time (U.S. and Canada), Bogota"), true},
    {450, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-04:30)Caracas"), false},
    {480, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-04:00)The Atlantic time (Canada), La Paz"), true},
    {510, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-03:30)Newfoundland"), false},
    {540, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-03:00)Brasilia, Buenos Aires, Georgetown"), true},
    {600, QT_TRANSLATE_NOOP("SY_ClockTime_Widget",
                            "(GMT-02:00)In the Atlantic, ascension islands, the island of St. Helena"), true},
    {660, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT-01:00)The fast islands, Cape Verde Islands"), true},
    {720, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT)Dublin, London, Lisbon, Casablanca"), true},
    {780, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+01:00)Amsterdam, Berlin, Madrid, Paris, Rome"), true},
    {840, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+02:00)Athens, Jerusalem, Cairo, South Africa, Warsaw"), true},
    {900, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+03:00)Baghdad, Kuwait, Riyadh, Moscow"), true},
    {930, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+03:30)Tehran"), false},
    {960, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+04:00)Caucasian standard time, Abu Dhabi, Baku"), true},
    {990, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+04:30)Kabul"), false},
    {1020, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+05:00)in Fort Ye Catherine, Islamabad, Karachi"), true},
    {1050, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+05:30)Mumbai, Calcutta, Madras, New Delhi"), false},
    {1065, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+05:45)Kathmandu"), false},
    {1080, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+06:00)Almaty, Colombo, Dhaka, Novosibirsk"), true},
    {1110, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+06:30)Yangon"), false},
    {1140, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+07:00)Bangkok, Hanoi, Jakarta"), true},
    {1200, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+08:00)Beijing, Kuala Lumpur, Singapore"), true},
    {1260, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+09:00)Osaka, Sapporo, Seoul, Tokyo, Yakutsk"), true},
    {1290, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+09:30)Adelaide, Darwin"), false},
    {1320, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+10:00)Canberra, Guam, Melbourne, Sydney, Vladivostok"), true},
    {1380, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+11:00)Magadan, New Caledonia, Solomon Islands"), true},
    {1440, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+12:00)Oakland, Wellington, Fiji, Marshall Islands"), true},
    {1500, QT_TRANSLATE_NOOP("SY_ClockTime_Widget", "(GMT+13:00)Nukualofa, the Samoa Islands"), true},
};

// an index read from a rule text: out of range leaves the combo without a selection
void selectOrClear(QComboBox *box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// leading decimal digits of the text (C atoi of at most `digits` characters)
int leadingNumber(const QString &text, int digits)
{
    return RemoteCfgXml::atoiSaturating(text.left(digits).toLatin1().constData());
}

} // namespace

QList<SY_ClockTime_Widget::TimeZoneRow> SY_ClockTime_Widget::timeZoneRows(bool halfHour)
{
    QList<TimeZoneRow> rows;
    for (const ZoneEntry &z : kZones)
        if (halfHour || z.wholeHour)
            rows.append({z.value, z.text});
    return rows;
}

SY_ClockTime_Widget::SY_ClockTime_Widget(DKV_DEV_INFO *dev, QWidget *parent, const TDevCapabilityInfo *capability)
    : RemoteCfg_Widget(dev, parent)
{
    // the page's own copy: later changes of the dialog's record do not reach it
    if (capability)
        m_capability = *capability;
}

SY_ClockTime_Widget::~SY_ClockTime_Widget()
{
    if (m_syncTimerId)
        killTimer(m_syncTimerId);
}

void SY_ClockTime_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_TIME_CONFIG, nullptr, channel);
}

void SY_ClockTime_Widget::initUI()
{
    m_zones = timeZoneRows(m_capability.timezone_halfhour != 0);

    auto *group = new QGroupBox(tr("Time Setup"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout(group);
    m_grid->setContentsMargins(20, 0, 20, 0);
    m_grid->setAlignment(Qt::AlignTop);

    const char *labels[kRows] = {
        QT_TR_NOOP("Update Mode"),      QT_TR_NOOP("Time Zone"),          QT_TR_NOOP("NTP Server IP"),
        QT_TR_NOOP("NTP Server Port"),  QT_TR_NOOP("Refresh interval"),   QT_TR_NOOP("Time"),
        QT_TR_NOOP("Enable DST"),       QT_TR_NOOP("DST Start Datetime"), QT_TR_NOOP("DST End Datetime"),
        QT_TR_NOOP("DST Offset Time")};
    for (int r = 0; r < kRows; ++r) {
        m_labels[r] = new QLabel(tr(labels[r]), group);
        m_grid->addWidget(m_labels[r], r, 0);
    }

    m_mode = new QComboBox(group);
    m_mode->addItems({tr("Manual"), tr("NTP Server"), tr("Cloud Server")});
    m_grid->addWidget(m_mode, 0, 2);

    m_zone = new QComboBox(group);
    for (const TimeZoneRow &row : qAsConst(m_zones))
        m_zone->addItem(tr(row.text), row.value);
    m_grid->addWidget(m_zone, 1, 2, 1, 3);

    m_ntpServer = new QLineEdit(group);
    m_ntpPort = new QLineEdit(group);
    m_ntpInterval = new QLineEdit(group);
    m_grid->addWidget(m_ntpServer, 2, 2);
    m_grid->addWidget(m_ntpPort, 3, 2);
    m_grid->addWidget(m_ntpInterval, 4, 2);

    m_time = new QDateTimeEdit(QDateTime::currentDateTime(), group);
    m_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m_grid->addWidget(m_time, 5, 2);
    m_sync = new QCheckBox(tr("Synchronize with the local time"), group);
    m_grid->addWidget(m_sync, 5, 3, 1, 4, Qt::AlignCenter);

    m_dst = new QComboBox(group);
    m_dst->addItems({tr("Disable"), tr("Enable")});
    m_grid->addWidget(m_dst, 6, 2);

    const QStringList months = {tr("Jan."), tr("Feb."), tr("Mar."), tr("Apr."), tr("May."), tr("Jun."),
                                tr("Jui."), tr("Aug."), tr("Sep."), tr("Oct."), tr("Nov."), tr("Dec.")};
    const QStringList weeks = {tr("First"), tr("Second"), tr("Third"), tr("Fourth"), tr("Last")};
    const QStringList weekdays = {tr("Sunday"),   tr("Monday"), tr("Tuesday"), tr("Wednesday"),
                                  tr("Thursday"), tr("Friday"), tr("Saturday")};
    for (int end = 0; end < 2; ++end) {
        m_month[end] = new QComboBox(group);
        m_month[end]->addItems(months);
        m_week[end] = new QComboBox(group);
        m_week[end]->addItems(weeks);
        m_weekday[end] = new QComboBox(group);
        m_weekday[end]->addItems(weekdays);
        m_dstTime[end] = new QTimeEdit(group);
        m_dstTime[end]->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        m_grid->addWidget(m_month[end], 7 + end, 2);
        m_grid->addWidget(m_week[end], 7 + end, 3);
        m_grid->addWidget(m_weekday[end], 7 + end, 4);
        m_grid->addWidget(m_dstTime[end], 7 + end, 5);
    }
    m_offset = new QComboBox(group);
    m_offset->addItems({tr("30 minutes"), tr("60 minutes"), tr("90 minutes"), tr("120 minutes")});
    m_grid->addWidget(m_offset, 9, 2);

    QWidget *strip = makeSaveStrip(this, &m_saveBtn, tr("Save"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(group);
    outer->addWidget(strip);
    outer->addWidget(new QWidget(this));
    outer->addStretch();

    // connected after the items are in, so building calls no slot
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SY_ClockTime_Widget::onClickedComboBoxRefreshMode);
    connect(m_dst, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SY_ClockTime_Widget::onClickedComboBoxDSTEnable);
    connect(m_sync, &QCheckBox::toggled, this, &SY_ClockTime_Widget::onCheckBoxClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &SY_ClockTime_Widget::onSaveBtnClicked);
    adjustButtonSize(m_saveBtn);
}

void SY_ClockTime_Widget::onClickedComboBoxRefreshMode(int index)
{
    if (!m_built || index < 0 || index > 2)
        return;
    const bool ntp = index == 1;
    const bool manual = index == 0;
    for (int r = 2; r <= 4; ++r)
        m_labels[r]->setVisible(ntp);
    m_ntpServer->setVisible(ntp);
    m_ntpPort->setVisible(ntp);
    m_ntpInterval->setVisible(ntp);
    m_labels[5]->setVisible(manual);
    m_time->setVisible(manual);
    m_sync->setVisible(manual);
}

void SY_ClockTime_Widget::onClickedComboBoxDSTEnable(int index)
{
    if (!m_built)
        return;
    const bool on = index != 0;
    for (int end = 0; end < 2; ++end) {
        m_month[end]->setEnabled(on);
        m_week[end]->setEnabled(on);
        m_weekday[end]->setEnabled(on);
        m_dstTime[end]->setEnabled(on);
    }
    m_offset->setEnabled(on);
}

void SY_ClockTime_Widget::onCheckBoxClicked(bool on)
{
    if (on) {
        if (!m_syncTimerId)
            m_syncTimerId = startTimer(1000, Qt::CoarseTimer);
    } else if (m_syncTimerId) {
        killTimer(m_syncTimerId);
        m_syncTimerId = 0;
    }
}

void SY_ClockTime_Widget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_syncTimerId && m_time)
        m_time->setDateTime(QDateTime::currentDateTime());
    else
        RemoteCfg_Widget::timerEvent(event);
}

void SY_ClockTime_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}

void SY_ClockTime_Widget::onRefreshUI(const char *xml, int cmd)
{
    if (!m_built) {
        initUI();
        m_built = true;
    }
    QDomDocument doc;
    if (cmd != CMD_GET_TIME_CONFIG || !RemoteCfgXml::load(xml, &doc) || !RemoteCfgXml::hasRoot(doc, "TimeConfig"))
        return;   // the controls keep what they show
    const QDomElement root = doc.documentElement();

    if (root.hasAttribute(QStringLiteral("TimeMode"))) {
        const QString mode = root.attribute(QStringLiteral("TimeMode"));
        const int index = mode == QLatin1String("MANUAL") ? 0 : mode == QLatin1String("VANTORA") ? 2 : 1;
        const QSignalBlocker block(m_mode);
        m_mode->setCurrentIndex(index);
        onClickedComboBoxRefreshMode(index);
    }
    if (root.hasAttribute(QStringLiteral("TimeZone"))) {
        const QString zone = root.attribute(QStringLiteral("TimeZone"));
        for (int row = 0; row < m_zones.size(); ++row) {
            if (QString::number(m_zones[row].value) == zone) {
                m_zone->setCurrentIndex(row);
                break;
            }
        }
    }
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("NTPConfig")) {
            m_ntpServer->setText(child.attribute(QStringLiteral("ServerIP")));
            m_ntpPort->setText(child.attribute(QStringLiteral("ServerPort")));
            m_ntpInterval->setText(child.attribute(QStringLiteral("RefreshInterval")));
        } else if (child.tagName() == QLatin1String("DST")) {
            const int enable = child.attribute(QStringLiteral("Enable")) == QLatin1String("1") ? 1 : 0;
            {
                const QSignalBlocker block(m_dst);
                m_dst->setCurrentIndex(enable);
            }
            onClickedComboBoxDSTEnable(enable);
            readDstRule(child.attribute(QStringLiteral("StartTime")), 0);
            readDstRule(child.attribute(QStringLiteral("EndTime")), 1);
            const int delta = RemoteCfgXml::toInt(child, "Delta");
            selectOrClear(m_offset, delta / 30 - 1);
        }
    }
}

void SY_ClockTime_Widget::readDstRule(const QString &ruleText, int end)
{
    QString rule = ruleText;
    if (rule.isEmpty())
        return;
    int at = rule.indexOf(QLatin1Char('M'));
    if (at < 0)
        return;
    selectOrClear(m_month[end], leadingNumber(rule.mid(at + 1), 2) - 1);
    rule = rule.mid(at + 3);
    at = rule.indexOf(QLatin1Char('W'));
    if (at < 0)
        return;
    selectOrClear(m_week[end], leadingNumber(rule.mid(at + 1), 1) - 1);
    rule = rule.mid(at + 2);
    at = rule.indexOf(QLatin1Char('D'));
    if (at < 0)
        return;
    selectOrClear(m_weekday[end], leadingNumber(rule.mid(at + 1), 1));
    rule = rule.mid(at + 2);
    at = rule.indexOf(QLatin1Char('T'));
    if (at < 0)
        return;
    const QTime time = QTime::fromString(rule.mid(at + 1), QStringLiteral("hh:mm:ss"));
    if (time.isValid())
        m_dstTime[end]->setTime(time);
}

QString SY_ClockTime_Widget::dstRuleText(int monthIndex, int weekIndex, int weekdayIndex, const QTime &time)
{
    return QStringLiteral("M%1W%2D%3T%4")
        .arg(monthIndex + 1, 2, 10, QLatin1Char('0'))
        .arg(weekIndex + 1)
        .arg(weekdayIndex)
        .arg(time.toString(QStringLiteral("hh:mm:ss")));
}

QString SY_ClockTime_Widget::timeZoneText() const
{
    const int row = m_zone->currentIndex();
    return row >= 0 && row < m_zones.size() ? QString::number(m_zones[row].value) : QString();
}

QByteArray SY_ClockTime_Widget::syncBody() const
{
    if (!m_built)
        return {};
    const QByteArray zone = RemoteCfgBodyWriter::escapeAttribute(timeZoneText().toUtf8());
    if (m_mode->currentIndex() != 0)
        return "<REQUEST_PARAM\r\nTimeZone=\"" + zone + "\"\r\n/>";
    const QByteArray time = m_time->dateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")).toUtf8();
    return "<REQUEST_PARAM\r\nTime=\"" + time + "\"\r\nTimeZone=\"" + zone + "\"\r\n/>";
}

QByteArray SY_ClockTime_Widget::configBody() const
{
    if (!m_built)
        return {};
    const int mode = m_mode->currentIndex();
    const QByteArray timeMode = mode == 0 ? "MANUAL" : mode == 2 ? "VANTORA" : "NTP";
    const QByteArray zone = RemoteCfgBodyWriter::escapeAttribute(timeZoneText().toUtf8());
    auto typed = [](const QLineEdit *edit) { return RemoteCfgBodyWriter::escapeAttribute(edit->text().toUtf8()); };

    QByteArray body = "<TimeConfig\r\nTimeMode=\"" + timeMode + "\"\r\nTimeZone=\"" + zone + "\"\r\n>";
    body += "\r\n";
    body += "<NTPConfig\r\nServerIP=\"" + typed(m_ntpServer) + "\"\r\nServerPort=\"" + typed(m_ntpPort) +
            "\"\r\nRefreshInterval=\"" + typed(m_ntpInterval) + "\"\r\n/>";
    body += "\r\n";
    if (m_capability.dst_support) {
        int delta = (m_offset->currentIndex() + 1) * 30;
        if (delta <= 0)
            delta = 30;   // no offset selected
        const QString start = dstRuleText(m_month[0]->currentIndex(), m_week[0]->currentIndex(),
                                          m_weekday[0]->currentIndex(), m_dstTime[0]->time());
        const QString end = dstRuleText(m_month[1]->currentIndex(), m_week[1]->currentIndex(),
                                        m_weekday[1]->currentIndex(), m_dstTime[1]->time());
        body += "<DST\r\nEnable=\"" + QByteArray::number(m_dst->currentIndex() == 1 ? 1 : 0) + "\"\r\nStartTime=\"" +
                start.toUtf8() + "\"\r\nEndTime=\"" + end.toUtf8() + "\"\r\nDelta=\"" + QByteArray::number(delta) +
                "\"\r\n/>";
    }
    body += "\r\n</TimeConfig>";
    return body;
}

void SY_ClockTime_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    // the clock first; its result is not looked at
    RemoteCfgSender::instance()->sendCommand(device, CMD_SYNC_TIME, 0, syncBody().constData(), channel);
    sendWrite(CMD_SET_TIME_CONFIG, configBody());
}
