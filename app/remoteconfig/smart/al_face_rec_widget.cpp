#include "al_face_rec_widget.h"

#include "al_item_widget_factory.h"
#include "config_preview.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QStringList>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace face_rec {

QString lineCoordinates(const Area &a)
{
    return QStringLiteral("[%1,%2],[%3,%4]").arg(a.x1).arg(a.y1).arg(a.x2).arg(a.y2);
}

Area areaFromView(QPoint s, QPoint e, QSize view, const Area &remembered)
{
    const int w = view.width(), h = view.height();
    if (w <= 0 || h <= 0)
        return remembered;
    if (s == QPoint(1, 1) && e == QPoint(w - 1, h - 1))
        return {1, 1, AL_SmartPage::kGridWidth - 1, AL_SmartPage::kGridHeight - 1};
    const QPoint gs = AL_SmartPage::viewToGrid(s, view);
    const QPoint ge = AL_SmartPage::viewToGrid(e, view);
    Area a{std::min(gs.x(), ge.x()), std::min(gs.y(), ge.y()), std::max(gs.x(), ge.x()), std::max(gs.y(), ge.y())};
    if (a == Area())
        return remembered;   // nothing drawn
    return a;
}

QByteArray body(const SaveValues &v)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line("<HumanFaceRecognition")
        .attr("Enable", v.enable)
        .attr("DetectionSens", v.detectionSens)
        .attr("AnalysisPeriodNum", v.analysisPeriodNum)
        .attr("AnalysisPeriod", v.analysisPeriod)
        .attr("LightAlarmEnable", v.lightAlarmEnable)
        .attr("LightAlarmPeriodNum", v.lightAlarmPeriodNum)
        .attr("LightAlarmPeriod", v.lightAlarmPeriod)
        .attr("AudioAlarmEnable", v.audioAlarmEnable)
        .attr("AudioAlarmPeriodNum", v.audioAlarmPeriodNum)
        .attr("AudioAlarmPeriod", v.audioAlarmPeriod)
        .attr("AlarmTime", v.alarmTime)
        .attr("ShowFaceBox", v.showFaceBox ? 1 : 0)
        .attr("ShowAlarmLine", v.showAlarmLine ? 1 : 0)
        .attr("VideoResolution", QStringLiteral("1600*900"))
        .attr("MaxCoordinateCapability", 4)
        .attr("LineCoordinatesNum", 2)
        .attr("LineCoordinates", lineCoordinates(v.area))
        .line("/>")
        .line("");   // the closing line ends with CR LF too
    return w.body();
}

} // namespace face_rec

namespace {

int toInt(const QString &text)
{
    return text.toInt();   // 0 for empty or not a number
}

} // namespace

AL_FaceRec_Widget::AL_FaceRec_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindFace, true)
{
}

bool AL_FaceRec_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.FaceAnalysis != 0;
}

int AL_FaceRec_Widget::readCode() const
{
    return CMD_GET_FACE_RECOGNITION;
}

QString AL_FaceRec_Widget::groupTitle() const
{
    return tr("Face recognition");
}

QString AL_FaceRec_Widget::saveText() const
{
    return tr("Save");
}

QString AL_FaceRec_Widget::defaultText() const
{
    return tr("Default");
}

void AL_FaceRec_Widget::onRefreshUI()
{
    buildFrame();
    fillFromStore();
}

void AL_FaceRec_Widget::fillFromStore()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f)
        return;
    const TFaceRecognitionSection &s = RemoteCfgStore::instance()->HumanFaceRecognition;
    if (toInt(s.LineCoordinatesNum) == 2)
        parseAreaCoordinates(s.LineCoordinates);
    const struct {
        const QString &num, &text;
        int column;
    } columns[] = {{s.AnalysisPeriodNum, s.AnalysisPeriod, 1},
                   {s.LightAlarmPeriodNum, s.LightAlarmPeriod, 2},
                   {s.AudioAlarmPeriodNum, s.AudioAlarmPeriod, 3}};
    for (const auto &c : columns)
        if (toInt(c.num) > 0)
            setPeriodColumn(f, c.text, toInt(c.num), c.column);
    if (!f->m_enableCombo || !f->m_sensitivitySlider || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_alarmDurationSlider || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    f->m_enableCombo->setCurrentIndex(toInt(s.Enable));
    f->setSensitivityLevel(toInt(s.DetectionSens));
    f->m_lightAlarmCombo->setCurrentIndex(toInt(s.LightAlarmEnable));
    f->m_audioAlarmCombo->setCurrentIndex(toInt(s.AudioAlarmEnable));
    f->m_alarmDurationSlider->setValue(toInt(s.AlarmTime));
    f->m_showIdentifyBoxCheck->setChecked(toInt(s.ShowFaceBox) != 0);
    f->m_showWarningLineCheck->setChecked(toInt(s.ShowAlarmLine) != 0);
}

void AL_FaceRec_Widget::parseAreaCoordinates(const QString &text)
{
    m_faceArea = face_rec::Area();
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() <= 3)
        return;
    // "[x1" "y1]" "[x2" "y2]": the readers drop one bracket each, so "(x,y)" reads too
    m_faceArea.x1 = items[0].mid(1).toInt();
    m_faceArea.y1 = items[1].left(items[1].size() - 1).toInt();
    m_faceArea.x2 = items[2].mid(1).toInt();
    m_faceArea.y2 = items[3].left(items[3].size() - 1).toInt();
}

void AL_FaceRec_Widget::resetDefaultArea()
{
    m_faceArea = {1, 1, kGridWidth - 1, kGridHeight - 1};
}

void AL_FaceRec_Widget::resetDefaultShape(int kind)
{
    if (kind == AL_ItemWidgetFactory::KindFace)
        resetDefaultArea();
}

void AL_FaceRec_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_sensitivitySlider || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_alarmDurationSlider || !f->m_alarmDurationEdit || !f->m_showIdentifyBoxCheck
        || !f->m_showWarningLineCheck)
        return;
    f->m_enableCombo->setCurrentIndex(0);
    const int def = toInt(RemoteCfgStore::instance()->HumanFaceRecognition.DefDetectionSens);
    f->setSensitivityLevel(def != 0 ? def : 80);
    f->m_lightAlarmCombo->setCurrentIndex(0);
    f->m_audioAlarmCombo->setCurrentIndex(0);
    f->m_alarmDurationSlider->setValue(10);
    f->m_alarmDurationEdit->setText(QStringLiteral("10"));
    f->m_showIdentifyBoxCheck->setChecked(true);
    f->m_showWarningLineCheck->setChecked(true);
    if (OverlayEditor *o = f->overlay())
        o->setDefaultFaceArea();
}

bool AL_FaceRec_Widget::saveValues(face_rec::SaveValues *out) const
{
    const AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_sensitivitySlider || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_alarmDurationSlider || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck
        || !f->previewView() || !f->overlay())
        return false;
    const OverlayEditor *o = f->overlay();
    const QWidget *view = f->previewView();
    face_rec::SaveValues v;
    v.area = face_rec::areaFromView(o->m_faceAreaStart, o->m_faceAreaEnd, view->size(), m_faceArea);
    v.enable = f->m_enableCombo->currentIndex();
    v.detectionSens = f->sensitivityValue();
    v.analysisPeriod = f->periodString(1, &v.analysisPeriodNum);
    v.lightAlarmEnable = f->m_lightAlarmCombo->currentIndex();
    v.lightAlarmPeriod = f->periodString(2, &v.lightAlarmPeriodNum);
    v.audioAlarmEnable = f->m_audioAlarmCombo->currentIndex();
    v.audioAlarmPeriod = f->periodString(3, &v.audioAlarmPeriodNum);
    v.alarmTime = f->m_alarmDurationSlider->value();
    v.showFaceBox = f->m_showIdentifyBoxCheck->isChecked();
    v.showAlarmLine = f->m_showWarningLineCheck->isChecked();
    *out = v;
    return true;
}

void AL_FaceRec_Widget::onSaveBtnClicked()
{
    face_rec::SaveValues v;
    if (!saveValues(&v))
        return;
    // the next Save without a drawing sends the same area
    parseAreaCoordinates(face_rec::lineCoordinates(v.area));
    sendWrite(CMD_SET_FACE_RECOGNITION, face_rec::body(v));
}

void AL_FaceRec_Widget::writeFinished(int code, bool ok)
{
    // a refused or unanswered write keeps the drawing for another try (its box is shown)
    if (code != CMD_SET_FACE_RECOGNITION || !ok)
        return;
    // the drawing goes before the success box, which waits for its OK
    if (factory())
        if (OverlayEditor *o = factory()->overlay())
            o->clearFaceArea();
    showMessage(tr("Successe"), tr("Configuration successe"));
}
