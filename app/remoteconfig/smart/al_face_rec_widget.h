#pragma once
// The "Face recognition" page: whether the device recognises faces, how sensitively,
// the light and audio alarms it raises and for how long, whether it shows the face box
// and the alarm line, three weekly schedules of four slots (recognition, light alarm,
// audio alarm) and the recognition area drawn over the live sub stream. It reads 1407
// and writes the whole setting as one HumanFaceRecognition element with 1408. GUI
// thread only.

#include "al_smart_page.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

namespace face_rec {

// a rectangle in the 1600 x 900 grid
struct Area {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Area &o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// What one Save sends.
struct SaveValues {
    int enable = 0;
    int detectionSens = 0;
    int analysisPeriodNum = 0;
    QString analysisPeriod;
    int lightAlarmEnable = 0;
    int lightAlarmPeriodNum = 0;
    QString lightAlarmPeriod;
    int audioAlarmEnable = 0;
    int audioAlarmPeriodNum = 0;
    QString audioAlarmPeriod;
    int alarmTime = 0;
    bool showFaceBox = false;
    bool showAlarmLine = false;
    Area area;
};

// "[x1,y1],[x2,y2]"
QString lineCoordinates(const Area &area);
// The drawn corners (view pixels) in the grid: the full-view default as the full grid,
// else the ordered rectangle of both converted corners. The remembered area when the
// view has no size or nothing is drawn.
Area areaFromView(QPoint start, QPoint end, QSize view, const Area &remembered);
// the 1408 body, CR LF after the element name and after every attribute
QByteArray body(const SaveValues &values);

} // namespace face_rec

class AL_FaceRec_Widget : public AL_SmartPage {
    Q_OBJECT

public:
    AL_FaceRec_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // builds the frame on the first call, then fills it from the store's 1407 section
    void onRefreshUI();
    void fillFromStore();

    void parseAreaCoordinates(const QString &text);
    void resetDefaultArea();
    void resetDefaultShape(int kind) override;
    face_rec::Area faceArea() const { return m_faceArea; }

    // What Save would send now (the area from the preview or the remembered one);
    // false while a control it needs is missing.
    bool saveValues(face_rec::SaveValues *out) const;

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
    face_rec::Area m_faceArea;
};
