#pragma once
// A page held among the alarm pages for storage space alarms; it carries no setting, builds
// nothing, and requests and writes nothing (requestConfig only stores the device).

#include "remote_cfg_widget.h"

class AL_StorageSpace_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    AL_StorageSpace_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~AL_StorageSpace_Widget() override;
};
