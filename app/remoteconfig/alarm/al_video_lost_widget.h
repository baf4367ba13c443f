#pragma once
// A page held among the alarm pages for video loss alarms; it carries no setting, builds
// nothing, and requests and writes nothing (requestConfig only stores the device).

#include "remote_cfg_widget.h"

class AL_VideoLost_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    AL_VideoLost_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~AL_VideoLost_Widget() override;
};
