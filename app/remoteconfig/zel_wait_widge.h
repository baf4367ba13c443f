#pragma once
// The page the configuration dialog shows while it waits for a device answer.

#include "remote_cfg_widget.h"

class QLabel;
class QVBoxLayout;

class ZEL_Wait_Widge : public RemoteCfg_Widget {
    Q_OBJECT

public:
    ZEL_Wait_Widge(DKV_DEV_INFO *device, QWidget *parent);

    void setWaitText(const QString &text);
    QString waitText() const;

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
};
