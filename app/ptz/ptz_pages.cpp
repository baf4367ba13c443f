#include "ptz_pages.h"

#include "mainview_ptz_widget.h"

PTZPageBase::PTZPageBase(MainviewPTZWidget *panel) : QWidget(panel), m_panel(panel) {}
