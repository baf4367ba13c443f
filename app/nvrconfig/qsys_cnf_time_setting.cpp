#include "qsys_cnf_time_setting.h"
#include "device_xml.h"

#include "c_nvr_config.h"
#include "nvr_settings_answers.h"
#include "nvr_write_tracker.h"

#include "dkv_dev_info.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QtDebug>

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

namespace {

const char *const kTimeZoneLabels[] = {
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT)Dublin,London,Lisbon,Casablanca"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+01:00)Amsterdam,Berlin,Madrid,Paris,Rome"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+02:00)Athens,Jerusalem,Cairo,South Africa,Warsaw"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+03:00)Baghdad,Kuwait,Riyadh,Moscow"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+03:30)Tehran"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+04:00)Caucasian standard time,Abu Dhabi,Baku"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+4:30)Kabul"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+05:00)in Fort Ye Catherine,Islamabad,Karachi"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+05:30)Mumbai,Calcutta,Madras,New Delhi"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+05:45)Kathmandu"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+06:00)Almaty,Colombo Dhaka,Novosibirsk"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+06:30)Yangon"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+07:00)Bangkok,Hanoi,Jakarta"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+08:00)Beijing,Kuala Lumpur,Singapore"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+09:00)Osaka,Sapporo,Seoul,Tokyo,Yakutsk"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+09:30)Adelaide,Darwin"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+10:00)Canberra,Guam,Melbourne,Sydney,Vladivostok"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+11:00)Magadan,New Caledonia,Solomon Islands"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+12:00)Oakland,Wellington,Fiji,Marshall Islands"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT+13:00)Nukualofa,the Samoa Islands"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-12:00)on the west,Eniwetok"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-11:00)Midway Islands,Samoa Islands"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-10:00) Hawaii"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-9:00)Alaska"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-8:00)Pacific time(USA and Canada),Warner"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-7:00)mountain time(USA and Canada) Arizona"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-6:00)Central time(USA and Canada),Mexico City"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-5:00)Eastern time(U.S. and Canada),Bogota"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-4:30)Caracas"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-4:00)The Atlantic time(Canada),La Paz"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-3:30)Newfoundland"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-3:00)Brasilia,Buenos Aires,Georgetown"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-2:00)In the Atlantic,ascension islands, the island of St.Helena"),
    QT_TRANSLATE_NOOP("QSysCnfTimeSetting", "(GMT-1:00)The fast islands,Cape Verde Islands"),
};

const char *const kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// An answer is a few hundred bytes; a larger text is not the recorder's time answer.
constexpr size_t kMaxTimeAnswer = 64 * 1024;

// seconds of an offset text such as "+05:30" or "-4:30", and its sign; 0 for neither sign
int zoneShiftSeconds(const QString &offset, int *sign)
{
    *sign = offset.startsWith(QLatin1Char('+')) ? 1 : offset.startsWith(QLatin1Char('-')) ? -1 : 0;
    const int colon = offset.indexOf(QLatin1Char(':'));
    const int h = offset.mid(1, colon < 0 ? -1 : colon - 1).toInt();
    const int m = colon < 0 ? 0 : offset.mid(colon + 1).toInt();
    return h * 3600 + m * 60;
}

// a rule field: a whole decimal number, 0 when missing or not a number
int ruleField(const QList<QByteArray> &fields, int i)
{
    if (i >= fields.size())
        return 0;
    bool ok = false;
    const int v = fields[i].trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// An index into a list: a value past the list's end leaves the control as it is, so the
// next write never carries an index the list does not have.
void selectIfListed(QComboBox *box, int index)
{
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

} // namespace

QSysCnfTimeSetting::QSysCnfTimeSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfTimeSetting"));
    setWindowTitle(QStringLiteral("QSysCnfTimeSetting"));
    resize(645, 487);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setVerticalSpacing(9);
    grid->setContentsMargins(11, 11, 11, 11);

    auto label = [this](const char *name, const QString &text, bool right = true) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        if (right)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto line = [this, grid](const char *name, int row) {
        auto *f = new QFrame(this);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        grid->addWidget(f, row, 1, 1, 10);
    };
    auto bold = [](QWidget *w) {
        QFont font = w->font();
        font.setBold(true);
        w->setFont(font);
    };

    m_Line1Title = label("m_Line1Title", tr("Date TimeZone NTP Set"), false);
    bold(m_Line1Title);
    grid->addWidget(m_Line1Title, 0, 1, 1, 10);
    line("line", 1);

    m_labelDateFormate = label("m_labelDateFormate", tr("Date Format"));
    m_cbxDateFormate = combo("m_cbxDateFormate");
    grid->addWidget(m_labelDateFormate, 2, 1);
    grid->addWidget(m_cbxDateFormate, 2, 2, 1, 7);

    m_labelSystemTime = label("m_labelSystemTime", tr("System Time"));
    m_dateTimeEditSystemTime = new QDateTimeEdit(this);
    m_dateTimeEditSystemTime->setObjectName(QStringLiteral("m_dateTimeEditSystemTime"));
    // the shown value is the recorder's wall-clock time: no zone of the PC applies to it
    m_dateTimeEditSystemTime->setTimeSpec(Qt::UTC);
    m_dateTimeEditSystemTime->setDisplayFormat(QLatin1String(kDateTimeFormat));
    const QDateTime now = QDateTime::currentDateTime();
    m_dateTimeEditSystemTime->setDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
    grid->addWidget(m_labelSystemTime, 4, 1);
    grid->addWidget(m_dateTimeEditSystemTime, 4, 2, 1, 7);

    m_labelTimezoneSet = label("m_labelTimezoneSet", tr("Time Zone Set"));
    m_cbxTimezoneSet = combo("m_cbxTimezoneSet");
    m_cbxTimezoneSet->setView(new QListView(m_cbxTimezoneSet));
    m_cbxTimezoneSet->view()->setMinimumWidth(450);
    grid->addWidget(m_labelTimezoneSet, 5, 1);
    grid->addWidget(m_cbxTimezoneSet, 5, 2, 1, 7);

    m_checkBoxDST = new QCheckBox(tr("Usable DST"), this);
    m_checkBoxDST->setObjectName(QStringLiteral("m_checkBoxDST"));
    bold(m_checkBoxDST);
    grid->addWidget(m_checkBoxDST, 6, 1, 1, 5);
    line("line_2", 7);

    auto timeEdit = [this](const char *name) {
        auto *t = new QTimeEdit(this);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return t;
    };
    m_labelStartTime = label("m_labelStartTime", tr("Start Time"));
    m_StartTimeMonth = combo("m_StartTimeMonth");
    m_StartTimeOrder = combo("m_StartTimeOrder");
    m_StartTimeWeek = combo("m_StartTimeWeek");
    m_StartTimeHourMinute = timeEdit("m_StartTimeHourMinute");
    m_labelStartTimeHourMinute = label("m_labelStartTimeHourMinute", tr("HH:MM"), false);
    grid->addWidget(m_labelStartTime, 10, 1);
    grid->addWidget(m_StartTimeMonth, 10, 2, 1, 2);
    grid->addWidget(m_StartTimeOrder, 10, 4);
    grid->addWidget(m_StartTimeWeek, 10, 6);
    grid->addWidget(m_StartTimeHourMinute, 10, 7, 1, 2);
    grid->addWidget(m_labelStartTimeHourMinute, 10, 9);

    m_labelEndTime = label("m_labelEndTime", tr("End Time"));
    m_EndTimeMonth = combo("m_EndTimeMonth");
    m_EndTimeOrder = combo("m_EndTimeOrder");
    m_EndTimeWeek = combo("m_EndTimeWeek");
    m_EndTimeHourMinute = timeEdit("m_EndTimeHourMinute");
    m_labelEndTimeHourMinute = label("m_labelEndTimeHourMinute", tr("HH:MM"), false);
    grid->addWidget(m_labelEndTime, 11, 1);
    grid->addWidget(m_EndTimeMonth, 11, 2, 1, 2);
    grid->addWidget(m_EndTimeOrder, 11, 4);
    grid->addWidget(m_EndTimeWeek, 11, 6);
    grid->addWidget(m_EndTimeHourMinute, 11, 7, 1, 2);
    grid->addWidget(m_labelEndTimeHourMinute, 11, 9);

    m_labelClockAdjust = label("m_labelClockAdjust", tr("Clock Adjust"));
    m_cbxClockAdjust = combo("m_cbxClockAdjust");
    m_lineEditAdjust = new QLineEdit(this);
    m_lineEditAdjust->setObjectName(QStringLiteral("m_lineEditAdjust"));
    m_lineEditAdjust->setMaxLength(2);
    m_lineEditAdjust->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), m_lineEditAdjust));
    m_lineEditAdjust->setText(QStringLiteral("60"));
    m_labeClockAdjustMinute = label("m_labeClockAdjustMinute", tr("MM"), false);
    m_labeClockAdjustMinute->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_labelClockAdjust, 12, 1);
    grid->addWidget(m_cbxClockAdjust, 12, 2, 1, 2);
    grid->addWidget(m_lineEditAdjust, 12, 4);
    grid->addWidget(m_labeClockAdjustMinute, 12, 6);
    line("line_3", 13);

    m_btnSave = new QPushButton(tr("Apply"), this);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    grid->addWidget(m_btnSave, 14, 8, 1, 3);
    grid->setRowStretch(15, 1);

    setDateFormats(false);
    QStringList zones;
    for (const char *z : kTimeZoneLabels)
        zones << tr(z);
    m_cbxTimezoneSet->addItems(zones);
    buildZoneOffsets(zones);
    for (const char *m : {QT_TR_NOOP("January"), QT_TR_NOOP("February"), QT_TR_NOOP("March"), QT_TR_NOOP("April"),
                          QT_TR_NOOP("May"), QT_TR_NOOP("June"), QT_TR_NOOP("July"), QT_TR_NOOP("August"),
                          QT_TR_NOOP("September"), QT_TR_NOOP("October"), QT_TR_NOOP("November"),
                          QT_TR_NOOP("December")}) {
        m_StartTimeMonth->addItem(tr(m));
        m_EndTimeMonth->addItem(tr(m));
    }
    for (const char *o : {QT_TR_NOOP("First"), QT_TR_NOOP("Second"), QT_TR_NOOP("Third"), QT_TR_NOOP("fourth"),
                          QT_TR_NOOP("Finally")}) {
        m_StartTimeOrder->addItem(tr(o));
        m_EndTimeOrder->addItem(tr(o));
    }
    for (const char *d : {QT_TR_NOOP("Sunday"), QT_TR_NOOP("Monday"), QT_TR_NOOP("Tuesday"), QT_TR_NOOP("Wednesday"),
                          QT_TR_NOOP("Thursday"), QT_TR_NOOP("Friday"), QT_TR_NOOP("Saturday")}) {
        m_StartTimeWeek->addItem(tr(d));
        m_EndTimeWeek->addItem(tr(d));
    }
    m_cbxClockAdjust->addItem(tr("Delayed"));
    m_cbxClockAdjust->addItem(tr("Advance"));
    DSTstateChanged(0);

    connect(m_cbxTimezoneSet, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { onTimeZoneChanged(); });
    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfTimeSetting::onSaveBtnClicked);
    connect(m_checkBoxDST, &QCheckBox::stateChanged, this, &QSysCnfTimeSetting::DSTstateChanged);
}

QStringList QSysCnfTimeSetting::zoneLabels()
{
    QStringList out;
    for (const char *z : kTimeZoneLabels)
        out << QLatin1String(z);
    return out;
}

void QSysCnfTimeSetting::refresh()
{
}

void QSysCnfTimeSetting::buildZoneOffsets(const QStringList &zones)
{
    m_listZoneOffsets.clear();
    m_listZoneOffsets << QStringLiteral("+00:00");
    for (int i = 1; i < zones.size(); ++i) {
        const int t = zones[i].indexOf(QLatin1Char('T'));
        const int close = zones[i].indexOf(QLatin1Char(')'));
        if (t >= 0 && close >= 0 && t < close)
            m_listZoneOffsets << zones[i].mid(t + 1, close - t - 1).trimmed();
    }
}

void QSysCnfTimeSetting::setDateFormats(bool extended)
{
    m_cbxDateFormate->clear();
    m_cbxDateFormate->addItem(tr("YYYY-MM-DD W hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("YYYY-MM-DD hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("MM-DD-YYYY W hh:mm:ss"));
    m_cbxDateFormate->addItem(tr("MM-DD-YYYY hh:mm:ss"));
    if (extended) {
        m_cbxDateFormate->addItem(tr("DD-MM-YYYY W hh:mm:ss"));
        m_cbxDateFormate->addItem(tr("DD-MM-YYYY hh:mm:ss"));
    }
    m_cbxDateFormate->setCurrentIndex(0);
}

QList<QWidget *> QSysCnfTimeSetting::dstControls() const
{
    return {m_labelStartTime, m_StartTimeMonth, m_StartTimeOrder, m_StartTimeWeek,
            m_StartTimeHourMinute, m_labelStartTimeHourMinute, m_labelEndTime, m_EndTimeMonth,
            m_EndTimeOrder, m_EndTimeWeek, m_EndTimeHourMinute, m_labelEndTimeHourMinute,
            m_labelClockAdjust, m_cbxClockAdjust, m_lineEditAdjust, m_labeClockAdjustMinute};
}

void QSysCnfTimeSetting::DSTstateChanged(int state)
{
    for (QWidget *w : dstControls())
        w->setEnabled(state != 0);
}

void QSysCnfTimeSetting::parseTimeConfig(const char *text)
{
    if (!text || !m_pNvrConfig || !m_pNvrConfig->device())
        return;
    if (std::strlen(text) > kMaxTimeAnswer) {
        qWarning("time page: a time answer over %zu bytes dropped", kMaxTimeAnswer);
        return;
    }
    TiXmlDocument doc;
    parseDeviceXml(doc, text);
    const TiXmlElement *root = doc.Error() ? nullptr : doc.FirstChildElement();
    if (!root) {
        // a malformed or cut answer leaves the page as it was
        qWarning("time page: the time answer does not parse");
        return;
    }
    m_lastAnswer = QByteArray(text);
    for (const TiXmlAttribute *a = root->FirstAttribute(); a; a = a->Next()) {
        if (std::strcmp(a->Name(), "Timezone") == 0) {
            const int n = nvrAnswerInt(a->Value());
            // the zone the shown time is in comes first, so this selection shifts nothing
            m_nTimeZoneIndex = n;
            m_cbxTimezoneSet->setCurrentIndex(n);
        } else if (std::strcmp(a->Name(), "Format") == 0) {
            m_cbxDateFormate->setCurrentIndex(nvrAnswerInt(a->Value()));
        } else if (std::strcmp(a->Name(), "Time") == 0 && std::strchr(a->Value(), ':')) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            std::sscanf(a->Value(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
            const QString written = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
            // date and time read apart: no daylight-saving gap of the PC's zone applies
            const QDate date = QDate::fromString(written.left(10), QStringLiteral("yyyy-MM-dd"));
            const QTime time = QTime::fromString(written.mid(11), QStringLiteral("hh:mm:ss"));
            if (date.isValid() && time.isValid())
                m_dateTimeEditSystemTime->setDateTime(QDateTime(date, time, Qt::UTC));
        }
    }
    for (const TiXmlElement *c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (c->FirstChild())
            continue;
        for (const TiXmlAttribute *a = c->FirstAttribute(); a; a = a->Next()) {
            if (std::strcmp(a->Name(), "Enable") == 0) {
                const int on = nvrAnswerInt(a->Value());
                m_checkBoxDST->setChecked(on != 0);
                DSTstateChanged(on);
            } else if (std::strcmp(a->Name(), "OffSet") == 0) {
                const int v = nvrAnswerInt(a->Value());
                if (v <= 0) {
                    m_cbxClockAdjust->setCurrentIndex(1);
                    m_lineEditAdjust->setText(QString::number(-qint64(v)));
                } else {
                    m_cbxClockAdjust->setCurrentIndex(0);
                    m_lineEditAdjust->setText(QString::fromUtf8(a->Value()));
                }
            } else if (std::strcmp(a->Name(), "WeekStartTime") == 0) {
                parseDstStart(QByteArray(a->Value()).left(63).constData());
            } else if (std::strcmp(a->Name(), "WeekEndTime") == 0) {
                parseDstEnd(QByteArray(a->Value()).left(63).constData());
            }
        }
    }
}

void QSysCnfTimeSetting::parseDstRule(const char *text, QComboBox *month, QComboBox *order, QComboBox *week,
                                      QTimeEdit *time)
{
    const QList<QByteArray> fields = QByteArray(text ? text : "").split(':').mid(0, 5);
    const int m = ruleField(fields, 0), o = ruleField(fields, 1), w = ruleField(fields, 2);
    selectIfListed(month, m > 0 ? m - 1 : 0);
    selectIfListed(order, o > 0 ? o - 1 : 0);
    selectIfListed(week, w > 0 ? w : 0);
    // an hour or minute out of range is no time: the edit keeps its own
    const QTime t(ruleField(fields, 3), ruleField(fields, 4));
    if (t.isValid())
        time->setTime(t);
}

void QSysCnfTimeSetting::parseDstStart(const char *text)
{
    parseDstRule(text, m_StartTimeMonth, m_StartTimeOrder, m_StartTimeWeek, m_StartTimeHourMinute);
}

void QSysCnfTimeSetting::parseDstEnd(const char *text)
{
    parseDstRule(text, m_EndTimeMonth, m_EndTimeOrder, m_EndTimeWeek, m_EndTimeHourMinute);
}

void QSysCnfTimeSetting::onTimeZoneChanged()
{
    const int k = m_cbxTimezoneSet->currentIndex();
    const int old = m_nTimeZoneIndex;
    if (k == old || k < 0 || k >= m_listZoneOffsets.size() || old < 0 || old >= m_listZoneOffsets.size())
        return;
    int oldSign = 0, newSign = 0;
    const int oldShift = zoneShiftSeconds(m_listZoneOffsets[old], &oldSign);
    const int newShift = zoneShiftSeconds(m_listZoneOffsets[k], &newSign);
    if (oldSign == 0 || newSign == 0)
        return;
    // plain arithmetic on the shown wall-clock value: back to GMT, then into the new zone
    const QDateTime shown = m_dateTimeEditSystemTime->dateTime();
    m_dateTimeEditSystemTime->setDateTime(shown.addSecs(qint64(newSign) * newShift - qint64(oldSign) * oldShift));
    m_nTimeZoneIndex = k;
}

QByteArray QSysCnfTimeSetting::ruleOf(const QComboBox *month, const QComboBox *order, const QComboBox *week,
                                      const QTimeEdit *time) const
{
    return QByteArray::number(month->currentIndex() + 1) + ':' + QByteArray::number(order->currentIndex() + 1) +
           ':' + QByteArray::number(week->currentIndex()) + ':' +
           time->time().toString(QStringLiteral("HH:mm")).toLatin1();
}

QByteArray QSysCnfTimeSetting::startRule() const
{
    return ruleOf(m_StartTimeMonth, m_StartTimeOrder, m_StartTimeWeek, m_StartTimeHourMinute);
}

QByteArray QSysCnfTimeSetting::endRule() const
{
    return ruleOf(m_EndTimeMonth, m_EndTimeOrder, m_EndTimeWeek, m_EndTimeHourMinute);
}

QByteArray QSysCnfTimeSetting::timeConfigBody() const
{
    const QString shown = m_dateTimeEditSystemTime->dateTime().toString(QLatin1String(kDateTimeFormat));
    const QByteArray offset =
        (m_cbxClockAdjust->currentIndex() == 1 ? QByteArray("-") : QByteArray()) + m_lineEditAdjust->text().toLatin1();
    QByteArray body = "<TimeConfig\r\nEnable=\"1\"\r\nTimezone=\"";
    body += QByteArray::number(m_cbxTimezoneSet->currentIndex());
    body += "\"\r\nFormat=\"";
    body += QByteArray::number(m_cbxDateFormate->currentIndex());
    body += "\"\r\nTime=\"";
    body += RemoteCfgBodyWriter::toGbk(shown);   // the recorder's 8-bit code page
    body += "\"\r\n>";
    body += "\r\n<SummerTime\r\nEnable=\"";
    body += m_checkBoxDST->isChecked() ? "1" : "0";
    body += "\"\r\nOffSet=\"";
    body += offset;
    body += "\"\r\nWeekStartTime=\"";
    body += startRule();
    body += "\"\r\nWeekEndTime=\"";
    body += endRule();
    body += "\"\r\n/>";
    body += "\r\n</TimeConfig>";
    return body;
}

void QSysCnfTimeSetting::showHint(const QString &text)
{
    QNvrWebMessageBox *box = m_pNvrConfig ? m_pNvrConfig->hintBox() : nullptr;
    if (!box)
        return;
    box->setTitle(tr("Hint"));
    box->setText(text);
    box->show();
}

void QSysCnfTimeSetting::onSaveBtnClicked()
{
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!d || d->lLoginHandle <= 0) {
        showHint(tr("Please Login Device First!"));
        return;
    }
    const int adjust = m_lineEditAdjust->text().toInt();
    if (adjust <= 0) {
        showHint(tr("NVR clock adjustment can not be less than or equal to zero!"));
        return;
    }
    if (adjust > 60) {
        showHint(tr("NVR clock adjustment can not be greater than 60 minutes!"));
        return;
    }
    const int y = m_dateTimeEditSystemTime->dateTime().date().year();
    const int c = QDate::currentDate().year();
    if (!((y >= 1970 && y <= c + 20) || y > 3000)) {
        showHint(tr("Time Config Fail!"));
        return;
    }
    const QByteArray body = timeConfigBody();
    const int rc = RemoteCfgSender::instance()->setConfig(d, CMD_NVR_SET_TIME, body.constData(), -1);
    m_pNvrConfig->writeTracker()->track(CMD_NVR_SET_TIME, rc, tr("Config Success"), tr("Config Fail"));
}
