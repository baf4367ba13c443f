#include "st_alarm_video_widget.h"

#include "push_button.h"
#include "remote_cfg_store.h"
#include "st_time_video_widget.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using Section = RecordCfgDocument::Section;

const char kPreRecordRefused[] = "添加失败,原因预录时长的值必须1-5!";
const char kRecordTimeRefused[] = "添加失败,原因录像时长的值必须10-600!";

const char *const kIOAlarmVideoTexts[] = {
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "IO Alarm Record"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Video"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Video Format"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Media Type"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Record Time(10-600)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Upload To FTP"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Send To Email"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_IOAlarmVideo_Widget", "The device configuration has not been read yet"),
};
const char *const kMotionAlarmVideoTexts[] = {
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Motion Alarm Record"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Video"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Video Format"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Media Type"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Record Time(10-600)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Upload To FTP"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Send To Email"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmVideo_Widget", "The device configuration has not been read yet"),
};

} // namespace

void RecordAlarmVideoPage::saveAlarmRecord(const std::string &alarmEnable, const QStringList &armingPeriods,
                                           const QString &conflictMessage)
{
    const TRecordConfigSection &stored = RemoteCfgStore::instance()->RecordConfig;
    if (enableBox()->currentIndex() == 1 && alarmEnable == "1") {
        for (const QString &entry : armingPeriods) {
            const QStringList f = entry.split(QLatin1Char(';'));
            if (f.size() < 3)
                continue;
            if (!ST_TimeVideo_Widget::checkTimeConflict(f[0], f[1], f[2], stored.TimeSpanList)) {
                refuse(conflictMessage);
                return;
            }
        }
    }
    const int pre = timeValue(preTimeEdit()->text());
    if (pre < 1 || pre > 5) {
        refuse(QString::fromUtf8(kPreRecordRefused));
        return;
    }
    const int time = timeValue(timeEdit()->text());
    if (time < 10 || time > 600) {
        refuse(QString::fromUtf8(kRecordTimeRefused));
        return;
    }
    saveValues(values());
}

// ---- the I/O alarm page

ST_IOAlarmVideo_Widget::ST_IOAlarmVideo_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordAlarmVideoPage(dev, parent,
                           {Section::InputAlarmRecord, true, "IO Alarm Record", 285, true, "Main Stream",
                            "Precapture Time(1-5)", "Record Time(10-600)", "Second(s)", true, false, nullptr,
                            nullptr})
{
    Q_UNUSED(kIOAlarmVideoTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_IOAlarmVideo_Widget::onSaveBtnClicked);
}

ST_IOAlarmVideo_Widget::~ST_IOAlarmVideo_Widget() = default;

void ST_IOAlarmVideo_Widget::onRefreshUI()
{
    refresh();
}

bool ST_IOAlarmVideo_Widget::checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                               const QStringList &periods)
{
    return ST_TimeVideo_Widget::checkTimeConflict(day, start, end, periods);
}

QString ST_IOAlarmVideo_Widget::conflictText()
{
    return QString::fromUtf8("添加失败,原因:<font color=\"red\">告警配置->IO输入告警设置->输入告警设防时间表</font> 与 "
                             "<font color=\"red\">存储配置->定时录像</font> 的时间有冲突!");
}

void ST_IOAlarmVideo_Widget::onSaveBtnClicked()
{
    // the input alarm's AlarmChannel and its arming list
    const TAlarmConfigSection &alarm = RemoteCfgStore::instance()->AlarmConfig;
    saveAlarmRecord(alarm.InputAlarm.Enable, alarm.InputAlarmTimeSpans, conflictText());
}

// ---- the motion detection page

ST_MotionAlarmVideo_Widget::ST_MotionAlarmVideo_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordAlarmVideoPage(dev, parent,
                           {Section::MotionDetectRecord, true, "Motion Alarm Record", 285, true, "Main Strem",
                            "Precapture Time(1-5)", "Record Time(10-600)", "Second(s)", true, true,
                            // what the checks accept, so 100 to 600 can be typed as the label says
                            "[1-5]", "[1-9][0-9]|[1-5][0-9][0-9]|600"})
{
    Q_UNUSED(kMotionAlarmVideoTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_MotionAlarmVideo_Widget::onSaveBtnClicked);
}

ST_MotionAlarmVideo_Widget::~ST_MotionAlarmVideo_Widget() = default;

void ST_MotionAlarmVideo_Widget::onRefreshUI()
{
    refresh();
}

bool ST_MotionAlarmVideo_Widget::checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                                   const QStringList &periods)
{
    return ST_TimeVideo_Widget::checkTimeConflict(day, start, end, periods);
}

QString ST_MotionAlarmVideo_Widget::conflictText()
{
    return ST_TimeVideo_Widget::motionConflictText();
}

void ST_MotionAlarmVideo_Widget::onSaveBtnClicked()
{
    const TAlarmConfigSection &alarm = RemoteCfgStore::instance()->AlarmConfig;
    saveAlarmRecord(alarm.MotionDetectAlarm.Enable, alarm.MotionDetectTimeSpans, conflictText());
}
