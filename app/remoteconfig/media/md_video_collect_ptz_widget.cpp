#include "md_video_collect_ptz_widget.h"

MD_VideoCollectPtz_Widget::MD_VideoCollectPtz_Widget(QWidget *parent) : QWidget(parent) {}

MD_VideoCollectPtz_Widget::~MD_VideoCollectPtz_Widget() = default;
