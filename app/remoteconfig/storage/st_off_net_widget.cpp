#include "st_off_net_widget.h"

#include "push_button.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using Section = RecordCfgDocument::Section;

const char kOffNetPreRefused[] = "添加失败,原因预录时长的值必须1-5!";
const char kOffNetRecordRefused[] = "添加失败,原因录像时长的值必须10-600!";

const char *const kOffNetCaptureTexts[] = {
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Broken Network Snap"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Capture Time(0-60)"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget",
                      "Second,0 means that the network automatically stops when it recovers"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_OffNetCapture_Widget", "The device configuration has not been read yet"),
};
const char *const kOffNetVideoTexts[] = {
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Broken Network Record"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Video"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Video Format"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Media Type"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Precapture Time(1-5)"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Record Time(10-600)"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Second(s)"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Second,0 means that the network automatically stops when it recovers"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Save"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Configuration successful"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Error"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "Configuration failed"),
    QT_TRANSLATE_NOOP("ST_OffNetVideo_Widget", "The device configuration has not been read yet"),
};

const char kOffNetHint[] = "Second,0 means that the network automatically stops when it recovers";

} // namespace

// ---- snapshots

ST_OffNetCapture_Widget::ST_OffNetCapture_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordTriggerPage(dev, parent,
                        {Section::LinkdownCapture, false, "Broken Network Snap", 135, false, nullptr,
                         "Precapture Time(1-5)", "Capture Time(0-60)", kOffNetHint, false, true,
                         // whole numbers as the labels give them: 1 to 5 and 0 to 60
                         "[1-5]", "[0-9]|[1-5][0-9]|60"})
{
    Q_UNUSED(kOffNetCaptureTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_OffNetCapture_Widget::onSaveBtnClicked);
}

ST_OffNetCapture_Widget::~ST_OffNetCapture_Widget() = default;

void ST_OffNetCapture_Widget::onRefreshUI()
{
    refresh();
}

void ST_OffNetCapture_Widget::onSaveBtnClicked()
{
    saveValues(values());
}

// ---- recording

ST_OffNetVideo_Widget::ST_OffNetVideo_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RecordTriggerPage(dev, parent,
                        {Section::LinkdownRecord, true, "Broken Network Record", 230, true, "Main Stream",
                         "Precapture Time(1-5)", "Record Time(10-600)", kOffNetHint, false, true,
                         // whole numbers the save passes: 1 to 5 and 0 to 600
                         "[1-5]", "[0-9]|[1-9][0-9]|[1-5][0-9][0-9]|600"})
{
    Q_UNUSED(kOffNetVideoTexts);
    build();
    connect(saveButton(), &QPushButton::clicked, this, &ST_OffNetVideo_Widget::onSaveBtnClicked);
}

ST_OffNetVideo_Widget::~ST_OffNetVideo_Widget() = default;

void ST_OffNetVideo_Widget::onRefreshUI()
{
    refresh();
}

void ST_OffNetVideo_Widget::onSaveBtnClicked()
{
    QList<RecordCfgDocument::Value> v = values();
    const int pre = timeValue(preTimeEdit()->text());
    const int record = timeValue(timeEdit()->text());
    const bool preOut = pre < 1 || pre > 5;
    // no lower bound: 0 stops with the network's return, as the hint says
    const bool recordOut = record > 600;
    if (enableBox()->currentIndex() == 1) {
        if (preOut) {
            refuse(QString::fromUtf8(kOffNetPreRefused));
            return;
        }
        if (recordOut) {
            refuse(QString::fromUtf8(kOffNetRecordRefused));
            return;
        }
    }
    // while "Disable" is chosen a stored time out of range goes back corrected
    if (preOut)
        replace(v, "PreRecordTime", "1");
    if (recordOut)
        replace(v, "RecordTime", "10");
    if (RecordCfgDocument::save(this, v) == -2)
        return;   // refused before the device's answer: the edits stay as they were
    if (preOut)
        preTimeEdit()->setText(QStringLiteral("1"));
    if (recordOut)
        timeEdit()->setText(QStringLiteral("10"));
    rememberSaved();
}
