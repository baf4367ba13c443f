#pragma once
// The "High altitude parabola" page (257): detection of objects thrown from a height on
// or off, its sensitivity, whether the device draws the track line and the warning line,
// and the watched area, four corners clicked on the live sub stream and sent on the
// 1600 x 900 grid. It reads 1429 and writes 1430, both for the algorithm "HA". GUI
// thread only.

#include "al_smart_page.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

namespace high_parabola {

constexpr int kCorners = 4;   // the area, on the page and on the preview

struct Area {
    QPoint corner[kCorners];
    bool operator==(const Area &o) const;
};

// Corners from "[x,y],[x,y],...": at most count (and four) of them, (0,0) where the text
// runs out.
Area parseArea(const QString &text, int count);

// The LineCoordinates text ("[x,y]," per corner written) and *written its corner count.
// Nothing drawn on the view (first corner unset): the remembered area, an unset corner
// kept only while a set one follows it. Else the view's corners in grid units; the full
// view default as the full grid.
QString coordinateText(const QPoint (&view)[kCorners], QSize viewSize, int count, const Area &remembered,
                       int *written);

struct SaveValues {
    int enable = 0;
    int detectionSens = 0;
    int showTrackLine = 0;
    int showAlarmLine = 0;
    int maxCoordinateCapability = 0;
    int lineCoordinatesNum = 0;
    QString lineCoordinates;
};

// The 1429 read body and the 1430 write body (a leading blank, no final line break).
QByteArray requestBody();
QByteArray body(const SaveValues &values);

} // namespace high_parabola

class AL_HighParabola_Widget : public AL_SmartPage {
    Q_OBJECT

public:
    AL_HighParabola_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // builds the frame on the first call, then fills it from the store's 1429 section
    void onRefreshUI();
    void fillFromStore();

    void parseAreaCoordinates(const QString &text, int count);
    void resetDefaultArea();
    void resetDefaultShape(int kind) override;
    high_parabola::Area area() const { return m_area; }

    // What Save would send now; false while a control it needs is missing.
    bool saveValues(high_parabola::SaveValues *out) const;

public slots:
    void onSaveBtnClicked() override;
    void onDefaultBtnClicked() override;

protected:
    bool capabilityAllows(const TDevCapabilityInfo &capability) const override;
    int sendRead() override;
    int readCode() const override;
    QString groupTitle() const override;
    QString saveText() const override;
    QString defaultText() const override;
    // the page shows its success box itself, after it cleared the drawing
    QString writeSuccessText() const override { return QString(); }
    void writeFinished(int code, bool ok) override;

private:
    high_parabola::Area m_area;
};
