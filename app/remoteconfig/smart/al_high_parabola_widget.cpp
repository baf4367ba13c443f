#include "al_high_parabola_widget.h"

#include "al_item_widget_factory.h"
#include "config_preview.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>

#include <algorithm>

namespace high_parabola {

bool Area::operator==(const Area &o) const
{
    return std::equal(std::begin(corner), std::end(corner), std::begin(o.corner));
}

Area parseArea(const QString &text, int count)
{
    Area a;
    const QStringList items = text.split(QLatin1Char(','));
    int next = 0;
    for (int j = 0; j < std::min(count, kCorners); ++j) {
        // "[x" then "y]"; a reader that drops one character each also takes "(x" "y)"
        const int x = next < items.size() ? items[next].mid(1).toInt() : 0;
        ++next;
        const int y = next < items.size() ? items[next].left(items[next].size() - 1).toInt() : 0;
        ++next;
        a.corner[j] = QPoint(x, y);
    }
    return a;
}

QString coordinateText(const QPoint (&view)[kCorners], QSize size, int count, const Area &remembered, int *written)
{
    const int c = std::clamp(count, 0, kCorners);
    QString text;
    int n = 0;
    const auto put = [&](QPoint p) {
        text += QStringLiteral("[%1,%2],").arg(p.x()).arg(p.y());
        ++n;
    };
    if (view[0].isNull()) {
        for (int i = 0; i < c; ++i) {
            const QPoint &p = remembered.corner[i];
            // an unset corner stays in its place only while a set one follows
            if (p.isNull() && (i == kCorners - 1 || remembered.corner[i + 1].isNull()))
                continue;
            put(p);
        }
    } else {
        const int w = size.width(), h = size.height();
        QPoint grid[kCorners];
        std::copy(std::begin(view), std::end(view), grid);
        const bool fullView = w > 0 && h > 0 && view[0] == QPoint(1, 1) && view[1] == QPoint(w - 1, 1)
                              && view[2] == QPoint(w - 1, h - 1) && view[3] == QPoint(1, h - 1);
        if (fullView) {
            grid[0] = QPoint(1, 1);
            grid[1] = QPoint(AL_SmartPage::kGridWidth - 1, 1);
            grid[2] = QPoint(AL_SmartPage::kGridWidth - 1, AL_SmartPage::kGridHeight - 1);
            grid[3] = QPoint(1, AL_SmartPage::kGridHeight - 1);
        } else if (w > 0 && h > 0) {
            for (QPoint &p : grid)
                if (!p.isNull())
                    p = AL_SmartPage::viewToGrid(p, size);   // held inside the grid
        }
        for (int i = 0; i < c; ++i)
            if (!grid[i].isNull())
                put(grid[i]);
    }
    if (written)
        *written = n;
    return text;
}

QByteArray requestBody()
{
    return QByteArrayLiteral("<REQUEST_PARAM\nalgorithmId=\"HA\"/>");
}

QByteArray body(const SaveValues &v)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line(" <config algorithmId=\"HA\">")
        .line("<highAltitudeParabolic")
        .attr("Enable", v.enable)
        .attr("DetectionSens", v.detectionSens)
        .attr("ShowTrackLine", v.showTrackLine)
        .attr("ShowAlarmLine", v.showAlarmLine)
        .attr("VideoResolution", QStringLiteral("1600*900"))
        .attr("MaxCoordinateCapability", v.maxCoordinateCapability)
        .attr("LineCoordinatesNum", v.lineCoordinatesNum)
        .attr("LineCoordinates", v.lineCoordinates)
        .line("/>")
        .line("</config>");
    return w.body();
}

} // namespace high_parabola

AL_HighParabola_Widget::AL_HighParabola_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindParabola, true)
{
}

bool AL_HighParabola_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.SupportAlgorithmService && c.HA_installed;
}

int AL_HighParabola_Widget::sendRead()
{
    return RemoteCfgSender::instance()->getConfig(device, CMD_GET_HIGH_PARABOLIC,
                                                  high_parabola::requestBody().constData(), channel);
}

int AL_HighParabola_Widget::readCode() const
{
    return CMD_GET_HIGH_PARABOLIC;
}

QString AL_HighParabola_Widget::groupTitle() const
{
    return tr("High altitude parabola");
}

QString AL_HighParabola_Widget::saveText() const
{
    return tr("Save");
}

QString AL_HighParabola_Widget::defaultText() const
{
    return tr("Default");
}

void AL_HighParabola_Widget::onRefreshUI()
{
    buildFrame();
    fillFromStore();
}

void AL_HighParabola_Widget::fillFromStore()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    const THighParabolicSection &s = RemoteCfgStore::instance()->highAltitudeParabolic;
    parseAreaCoordinates(s.LineCoordinates, s.LineCoordinatesNum);
    f->m_enableCombo->setCurrentIndex(s.Enable);
    f->setSensitivityLevel(s.DetectionSens);
    f->m_showIdentifyBoxCheck->setChecked(s.ShowTrackLine != 0);
    f->m_showWarningLineCheck->setChecked(s.ShowAlarmLine != 0);
    if (OverlayEditor *o = f->overlay()) {
        // the area holds four corners: a device asking for more gets four
        o->setParabolaPointCount(std::clamp(s.MaxCoordinateCapability, 0, high_parabola::kCorners));
        o->clearParabolaArea();
    }
}

void AL_HighParabola_Widget::parseAreaCoordinates(const QString &text, int count)
{
    m_area = high_parabola::parseArea(text, count);
}

void AL_HighParabola_Widget::resetDefaultArea()
{
    m_area.corner[0] = QPoint(1, 1);
    m_area.corner[1] = QPoint(kGridWidth - 1, 1);
    m_area.corner[2] = QPoint(kGridWidth - 1, kGridHeight - 1);
    m_area.corner[3] = QPoint(1, kGridHeight - 1);
}

void AL_HighParabola_Widget::resetDefaultShape(int kind)
{
    if (kind == AL_ItemWidgetFactory::KindParabola)
        resetDefaultArea();
}

bool AL_HighParabola_Widget::saveValues(high_parabola::SaveValues *out) const
{
    const AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->hasSensitivitySlider() || !f->m_showIdentifyBoxCheck
        || !f->m_showWarningLineCheck || !f->overlay() || !f->previewView())
        return false;
    const OverlayEditor *o = f->overlay();
    high_parabola::SaveValues v;
    v.enable = f->m_enableCombo->currentIndex();
    v.detectionSens = f->sensitivityValue();
    v.showTrackLine = f->m_showIdentifyBoxCheck->isChecked() ? 1 : 0;
    v.showAlarmLine = f->m_showWarningLineCheck->isChecked() ? 1 : 0;
    v.maxCoordinateCapability = std::clamp(o->m_parabolaPointCount, 0, high_parabola::kCorners);
    v.lineCoordinates = high_parabola::coordinateText(o->m_parabolaPoints, f->previewView()->size(),
                                                      v.maxCoordinateCapability, m_area, &v.lineCoordinatesNum);
    *out = v;
    return true;
}

void AL_HighParabola_Widget::onSaveBtnClicked()
{
    high_parabola::SaveValues v;
    if (!saveValues(&v))
        return;
    // the next Save without a drawing sends what goes now
    parseAreaCoordinates(v.lineCoordinates, v.lineCoordinatesNum);
    sendWrite(CMD_SET_HIGH_PARABOLIC, high_parabola::body(v));
}

void AL_HighParabola_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    f->m_enableCombo->setCurrentIndex(1);
    f->setSensitivityLevel(80);
    f->m_showIdentifyBoxCheck->setChecked(true);
    f->m_showWarningLineCheck->setChecked(true);
    if (OverlayEditor *o = f->overlay())
        o->setDefaultParabolaArea();
}

void AL_HighParabola_Widget::writeFinished(int code, bool ok)
{
    // a refused or unanswered write keeps the drawing for another try (its box is shown)
    if (code != CMD_SET_HIGH_PARABOLIC || !ok)
        return;
    if (factory())
        if (OverlayEditor *o = factory()->overlay())
            o->clearParabolaArea();
    showMessage(tr("Successe"), tr("Configuration successe"));
}
