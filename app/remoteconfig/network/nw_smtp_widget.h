#pragma once
// A page held among the network pages for SMTP; it carries no setting and shows only its
// class name, untranslated. It requests and writes nothing.

#include "remote_cfg_widget.h"

class NW_SMTP_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_SMTP_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_SMTP_Widget() override;
};
