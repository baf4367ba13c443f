#pragma once
// The four pages of the PTZ panel. Each keeps the panel (its parent) and the device the
// panel hands it; their lists and commands are filled in by the pages themselves.

#include "ptz_records.h"

#include <QList>
#include <QWidget>

class MainviewPTZWidget;
struct DKV_DEV_INFO;

class PTZPageBase : public QWidget
{
    Q_OBJECT
public:
    explicit PTZPageBase(MainviewPTZWidget *panel);
    virtual void setDevice(DKV_DEV_INFO *device) { m_device = device; }
    DKV_DEV_INFO *device() const { return m_device; }
    MainviewPTZWidget *panel() const { return m_panel; }

protected:
    MainviewPTZWidget *m_panel;
    DKV_DEV_INFO *m_device = nullptr;
};

// The values min, min + step, ... up to max, computed in 64-bit so a device's values near
// INT_MAX cannot overflow; at most kMaxSteppedValues of them, none for a step of 0 or less.
constexpr int kMaxSteppedValues = 1000;
QList<int> steppedValues(int min, int max, int step);

#include "ptz_cruise_widget.h"
#include "ptz_locate_widget.h"
#include "ptz_orbit_widget.h"
#include "ptz_preset_widget.h"
