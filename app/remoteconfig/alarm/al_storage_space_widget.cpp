#include "al_storage_space_widget.h"

AL_StorageSpace_Widget::AL_StorageSpace_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent) {}

AL_StorageSpace_Widget::~AL_StorageSpace_Widget() = default;
