#pragma once
// The vehicle shape, poultry and livestock detection pages (258, 259, 260): one class,
// bound to its kind right after construction. Each page is the two-tab frame of the
// humanoid page with the vehicle form of the rows: a "Region" tab (a polygon targets
// enter or leave) and a "CrossBoundary" tab (a line they cross), shown by the kind's
// capability flags, and the alarm push times both tabs share when the device's answer
// carries them. Save writes the current tab's element, and the push element after it,
// in one SmartConfig body. Shapes travel in the 1600 x 900 grid. GUI thread only.

#include "al_human_det_region_cross_widget.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TAlarmPushTimeSection;
struct TTargetRegionSection;


namespace vehicle_region {

// one row of the kind table: codes, element names, tab flags and store sections
struct Kind;
// the row of a page id, or null
const Kind *kindOf(int pageId);

// the push element: its switch, arming mode and eight times (start, end per slot)
struct PushValues {
    int offlinePush = 0;
    int scheduleMode = 0;
    QStringList times;
};

// The write of one tab: the tab's element (values in the V1 layout) and, when given, the
// push element right after it.
QByteArray body(const char *element, const region_cross::V1Values &values, const char *pushElement,
                const PushValues *push);

} // namespace vehicle_region

class AL_VehicleDetRegionCoss_Widget : public AL_RegionCrossPage {
    Q_OBJECT

public:
    AL_VehicleDetRegionCoss_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // Binds the kind of a page id (258, 259, 260); any other id leaves the page as it was.
    void setPageKind(int pageId);
    int pageId() const;
    int getCode() const;
    int setCode() const;
    QString regionElement() const;
    QString crossElement() const;
    QString pushElement() const;

    // Builds the page on the first call after a capability copy, then fills the region
    // tab for 10 or the cross-boundary tab for 11.
    void onRefreshUI(int item);
    void fillRegionTab();
    void fillCrossTab();

    // the body Save would send now for the tab on show (geometry converted and
    // remembered as Save does); empty when Save would do nothing
    QByteArray saveBody();

public slots:
    void onSaveBtnClicked() override;
    void onDefaultBtnClicked() override;

protected:
    bool capabilityAllows(const TDevCapabilityInfo &capability) const override;
    int readCode() const override;
    QString groupTitle() const override;
    QString saveText() const override;
    QString defaultText() const override;
    int regionKind() const override;
    int crossKind() const override;
    bool regionTabShown() const override;
    bool crossTabShown() const override;
    // the page shows its success box itself, after it cleared the saved tab's drawing
    QString writeSuccessText() const override { return QString(); }
    void writeFinished(int code, bool ok) override;

private:
    const TTargetRegionSection &regionSection() const;
    const TTargetRegionSection &crossSection() const;
    const TAlarmPushTimeSection &pushSection() const;
    // the tab Save and Default act on: 10 region, 11 cross, 0 none
    int currentItem() const;
    void fillTab(AL_ItemWidgetFactory *factory, const TTargetRegionSection &s, bool region);
    void fillPush(AL_ItemWidgetFactory *factory);
    void defaultTab(AL_ItemWidgetFactory *factory, const TTargetRegionSection &s, bool region);
    QByteArray tabBody(AL_ItemWidgetFactory *factory, bool region);

    const vehicle_region::Kind *m_kind;
    // the tabs of the writes waiting for their answers, oldest first (true: region)
    QList<bool> m_pendingTabs;
};
