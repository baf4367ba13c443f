#pragma once
// A page held among the network pages for FTP; it carries no setting and shows only its
// class name, untranslated. It requests and writes nothing.

#include "remote_cfg_widget.h"

class NW_FTP_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_FTP_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_FTP_Widget() override;
};
