#include "al_video_lost_widget.h"

AL_VideoLost_Widget::AL_VideoLost_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

AL_VideoLost_Widget::~AL_VideoLost_Widget() = default;
