#pragma once
// A widget held among the media pages for PTZ video capture: a plain, empty QWidget that
// carries no setting and is no configuration page.

#include <QWidget>

class MD_VideoCollectPtz_Widget : public QWidget {
    Q_OBJECT

public:
    explicit MD_VideoCollectPtz_Widget(QWidget *parent);
    ~MD_VideoCollectPtz_Widget() override;
};
