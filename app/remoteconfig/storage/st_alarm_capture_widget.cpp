#include "st_alarm_capture_widget.h"

#include "push_button.h"

#include <QLineEdit>

namespace {

using Section = RecordCfgDocument::Section;

const char kPreTakeRefused[] = "添加失败,原因预拍时长的值必须1-5!";
const char kTotalTakeRefused[] = "添加失败,原因拍照时长的值必须1-60!";

const char *const kIOAlarmCaptureTexts[] = {
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "IO Alarm Snap"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Capture Time(1-60)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Upload To FTP"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Send To Email"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_IOAlarmCapture_Widget", "The device configuration has not been read yet"),
};
const char *const kMotionAlarmCaptureTexts[] = {
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Motion Alarm Snap"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Capture Time(1-60)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Upload To FTP"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Send To Email"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_MotionAlarmCapture_Widget", "The device configuration has not been read yet"),
};

} // namespace

void RecordAlarmCapturePage::saveAlarmCapture()
{
    const int pre = timeValue(preTimeEdit()->text());
    if (pre < 1 || pre > 5) {
        refuse(QString::fromUtf8(kPreTakeRefused));
        return;
    }
    const int total = timeValue(timeEdit()->text());
    if (total < 1 || total > 60) {
        refuse(QString::fromUtf8(kTotalTakeRefused));
        return;
    }
    saveValues(values());
}

ST_IOAlarmCapture_Widget::ST_IOAlarmCapture_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordAlarmCapturePage(dev, parent,
                             {Section::InputAlarmCapture, false, "IO Alarm Snap", 205, false, nullptr,
                              "Precapture Time(1-5)", "Capture Time(1-60)", "Second(s)", true, false, nullptr,
                              nullptr})
{
    Q_UNUSED(kIOAlarmCaptureTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_IOAlarmCapture_Widget::onSaveBtnClicked);
}

ST_IOAlarmCapture_Widget::~ST_IOAlarmCapture_Widget() = default;

void ST_IOAlarmCapture_Widget::onRefreshUI()
{
    refresh();
}

void ST_IOAlarmCapture_Widget::onSaveBtnClicked()
{
    saveAlarmCapture();
}

ST_MotionAlarmCapture_Widget::ST_MotionAlarmCapture_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordAlarmCapturePage(dev, parent,
                             {Section::MotionDetectCapture, false, "Motion Alarm Snap", 205, false, nullptr,
                              "Precapture Time(1-5)", "Capture Time(1-60)", "Second(s)", true, true,
                              // what the checks accept: 1 to 5 and 1 to 60
                              "[1-5]", "[1-9]|[1-5][0-9]|60"})
{
    Q_UNUSED(kMotionAlarmCaptureTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_MotionAlarmCapture_Widget::onStoreSetBtnClicked);
}

ST_MotionAlarmCapture_Widget::~ST_MotionAlarmCapture_Widget() = default;

void ST_MotionAlarmCapture_Widget::onRefreshUI()
{
    refresh();
}

void ST_MotionAlarmCapture_Widget::onStoreSetBtnClicked()
{
    saveAlarmCapture();
}
