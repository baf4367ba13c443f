#pragma once
// The four pages of the PTZ panel. Each keeps the panel (its parent) and the device the
// panel hands it; their lists and commands are filled in by the pages themselves.

#include "ptz_records.h"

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

class PTZOrbitWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZOrbitWidget(MainviewPTZWidget *panel) : PTZPageBase(panel) {}
    void setLocusInfo(int lineMax) { m_lineMax = lineMax; }
    int locusLineMax() const { return m_lineMax; }

private:
    int m_lineMax = 0;
};

class PTZCruiseWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZCruiseWidget(MainviewPTZWidget *panel) : PTZPageBase(panel) {}
    void setOrbitInfo(const PtzOrbitCfg &cfg) { m_cfg = cfg; }
    const PtzOrbitCfg &orbitInfo() const { return m_cfg; }

private:
    PtzOrbitCfg m_cfg;
};

class PTZLocateWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZLocateWidget(MainviewPTZWidget *panel) : PTZPageBase(panel) {}
    void setLocateCfg(const PtzLocateCfg &cfg) { m_cfg = cfg; }
    const PtzLocateCfg &locateCfg() const { return m_cfg; }

private:
    PtzLocateCfg m_cfg;
};

#include "ptz_preset_widget.h"
