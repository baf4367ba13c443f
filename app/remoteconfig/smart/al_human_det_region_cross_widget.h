#pragma once
// The humanoid region intrusion and line crossing page ("Humanoid detection", 252): a
// "Region" and a "CrossBoundary" tab, each an analysis factory in the basic form or, with
// the device's V1 flags, the V1 form that also shows the humanoid alarm's track, push and
// red-blue light settings. It reads 1402 (and 1522 for the V1 actions), writes 1403 and,
// after a V1 save the device took, 1523 over the data channel. Shapes travel in the
// 1600 x 900 grid. GUI thread only.
//
// AL_RegionCrossPage is the two-tab frame it shares with the vehicle, poultry and
// livestock pages: the tabs, both previews, the remembered shapes and their readers.

#include "al_smart_page.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QTabWidget;
struct TRegionDetectionSection;

namespace region_cross {

constexpr int kRegionPoints = 8;

// a shape as the device is sent it: "[x,y]," per point, and the number of points
struct Geometry {
    QString text;
    int count = 0;
};

// The region to send: the drawing (view pixels) when its first point is set, the
// remembered points (grid) otherwise. n is the preview's point count.
Geometry regionGeometry(const QPoint *drawn, int n, QSize view, const QPoint *remembered);
// The line to send: the drawn start and end, or the remembered line when nothing is drawn.
Geometry crossGeometry(QPoint start, QPoint end, QSize view, const QPoint *remembered);

// one V1 element (RegionDetection or CrossBoundaryDetection)
struct V1Values {
    int enable = 0, detectionAttr = 0, detectionSens = 0, lightAlarmEnable = 0, lightduration = 0,
        lightScheduleMode = 0, lightAlarmPeriodNum = 0;
    QString lightAlarmPeriod;
    int audioAlarmTimes = 0, audioScheduleMode = 0, audioAlarmPeriodNum = 0;
    QString audioAlarmPeriod;
    int audioAlarmEnable = 0;
    bool showAlarmCount = false, showAlarmLine = false;
    int maxCoordinateCapability = 0;
    Geometry geometry;
};
QByteArray v1Body(bool region, const V1Values &values);

// one element of the basic body
struct BasicValues {
    int enable = 0, detectionAttr = 0, detectionSens = 0;
    QString startTime, endTime;
    int lightAlarmEnable = 0, audioAlarmEnable = 0, alarmTime = 0;
    bool showAlarmCount = false, showAlarmLine = false;
    int maxCoordinateCapability = 0;
    Geometry geometry;
};
QByteArray basicBody(const BasicValues &region, const BasicValues &cross);

// the HumanAlarmConfig write; each list holds eight times
struct HumanAlarmValues {
    enum class Track { None, Short, Full };
    bool humanAlarm = false;
    int offlinePush = 0;
    Track track = Track::None;
    int trackEnable = 0, centerMode = 0, trackScheduleMode = 0;
    QStringList trackTimes;
    bool pushTime = false;
    int pushScheduleMode = 0;
    QStringList pushTimes;
    bool io = false;
    int ioEnable = 0, ioScheduleMode = 0;
    QStringList ioTimes;
};
QByteArray humanAlarmBody(const HumanAlarmValues &values);

// "hh:mm:ss" when the text is a time of day, else "00:00:00" (no slot)
QString slotTime(const QString &text);
// Four (start, end) slots packed to the front, a slot of two "00:00:00" dropped; an empty
// or unreadable time counts as "00:00:00".
void packSlots(const QStringList &eight, QStringList *starts, QStringList *ends);

} // namespace region_cross

class AL_RegionCrossPage : public AL_SmartPage {
    Q_OBJECT

public:
    AL_RegionCrossPage(DKV_DEV_INFO *device, QWidget *parent);
    ~AL_RegionCrossPage() override;

    void startPreview() override;
    void stopPreview() override;
    bool isPreviewing() const override;
    void resetDefaultShape(int kind) override;

    void parseRegionPoints(const QString &text, int count);
    void parseCrossLine(const QString &text);
    void resetDefaultRegion();
    void resetDefaultCrossLine();

    QTabWidget *tabWidget() const { return m_tabWidget; }
    AL_ItemWidgetFactory *regionFactory() const { return m_regionFactory; }
    AL_ItemWidgetFactory *crossFactory() const { return m_crossFactory; }
    int regionTabIndex() const { return m_regionTabIndex; }
    int crossTabIndex() const { return m_crossTabIndex; }
    const QPoint *regionPoints() const { return m_regionPoints; }
    const QPoint *crossLine() const { return m_crossLine; }

public slots:
    void onTabwidget_currentChange(int index);

protected:
    // the kinds of the two factories, from the capability copy
    virtual int regionKind() const = 0;
    virtual int crossKind() const = 0;
    virtual bool regionTabShown() const = 0;
    virtual bool crossTabShown() const = 0;

    QWidget *makeContent() override;
    void timerEvent(QTimerEvent *event) override;
    // the factory of the tab on show, or null
    AL_ItemWidgetFactory *currentFactory() const;

    QPoint m_regionPoints[region_cross::kRegionPoints];
    QPoint m_crossLine[2];

private:
    QTabWidget *m_tabWidget = nullptr;
    AL_ItemWidgetFactory *m_regionFactory = nullptr;
    AL_ItemWidgetFactory *m_crossFactory = nullptr;
    int m_regionTabIndex = -1;
    int m_crossTabIndex = -1;
    int m_timer = 0;
};

class AL_HumanDetRegionCross_Widget : public AL_RegionCrossPage {
    Q_OBJECT

public:
    AL_HumanDetRegionCross_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // Builds the page on the first call after a capability copy, then fills the tab
    // (0 region, 1 cross boundary) from the store.
    void onRefreshUI(int tab);
    void fillRegionTab();
    void fillCrossTab();

    // the bodies Save would send now (geometry converted and remembered as Save does)
    enum class SaveKind { V1Region, V1Cross, Basic };
    SaveKind saveKind() const;
    QByteArray regionBodyV1();
    QByteArray crossBodyV1();
    QByteArray basicBody();
    QByteArray humanAlarmBody(const AL_ItemWidgetFactory *factory) const;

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
    int regionKind() const override;
    int crossKind() const override;
    bool regionTabShown() const override;
    bool crossTabShown() const override;
    void writeFinished(int code, bool ok) override;

private:
    void fillTab(AL_ItemWidgetFactory *factory, const TRegionDetectionSection &s, bool region);
    void fillHumanAlarmRows(AL_ItemWidgetFactory *factory);
    void defaultTab(AL_ItemWidgetFactory *factory, const TRegionDetectionSection &s, bool region);
    region_cross::V1Values v1Values(AL_ItemWidgetFactory *factory, bool region);
    region_cross::BasicValues basicValues(AL_ItemWidgetFactory *factory, bool region);
    // the eight times of a column, or those of the last 1522 answer where the table lacks it
    QStringList columnTimes(const AL_ItemWidgetFactory *factory, int column, const QStringList &answer) const;

    enum class Pending { None, V1Region, V1Cross, Basic };
    Pending m_pending = Pending::None;
    QByteArray m_pendingHumanAlarm;
};
