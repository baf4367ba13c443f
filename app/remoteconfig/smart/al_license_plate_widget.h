#pragma once
// The "License Plate Recognition" page: whether the device recognises plates, in real
// time or on a virtual coil, the light and audio alarms it raises and for how long, the
// strong-light suppression, three weekly schedules of four slots (recognition, light
// alarm, audio alarm) and the recognition rectangle drawn over the live sub stream. It
// reads 1404 and writes the whole setting as one VehicleAnalysis element with 1405. GUI
// thread only.

#include "al_smart_page.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

namespace license_plate {

// a rectangle in the 1600 x 900 grid
struct Area {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Area &o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// What one Save sends.
struct SaveValues {
    int enable = 0;
    int virtualLoopEnable = 0;
    int analysisPeriodNum = 0;
    QString analysisPeriod;
    int lightAlarmEnable = 0;
    int lightAlarmPeriodNum = 0;
    QString lightAlarmPeriod;
    int audioAlarmEnable = 0;
    int audioAlarmPeriodNum = 0;
    QString audioAlarmPeriod;
    int alarmTime = 0;
    bool showAlarmLine = false;
    Area area;
    int strongLightSupprSens = 0;
};

// "[x1,y1],[x2,y2]"
QString lineCoordinates(const Area &area);
// The drawn corners (view pixels) in the grid, minimum corner first; the full-view
// default as the full grid. The remembered area when the view has no size or nothing
// is drawn.
Area areaFromView(QPoint start, QPoint end, QSize view, const Area &remembered);
// the 1405 body, CR LF after every line
QByteArray body(const SaveValues &values);

} // namespace license_plate

class AL_LicensePlate_Widget : public AL_SmartPage {
    Q_OBJECT

public:
    AL_LicensePlate_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // builds the frame on the first call, then fills it from the store's 1404 section
    void onRefreshUI();
    void fillFromStore();

    void parseAreaCoordinates(const QString &text);
    void resetDefaultArea();
    void resetDefaultShape(int kind) override;
    license_plate::Area plateArea() const { return m_plateArea; }

    // What Save would send now (the area from the preview or the remembered one);
    // false while a control it needs is missing.
    bool saveValues(license_plate::SaveValues *out) const;

public slots:
    void onSaveBtnClicked() override;
    void onDefaultBtnClicked() override;

protected:
    bool capabilityAllows(const TDevCapabilityInfo &capability) const override;
    int readCode() const override;
    QString groupTitle() const override;
    QString saveText() const override;
    QString defaultText() const override;
    // the page shows its success box itself, after it cleared the drawing
    QString writeSuccessText() const override { return QString(); }
    void writeFinished(int code, bool ok) override;

private:
    bool controlsReady() const;

    license_plate::Area m_plateArea;
};
