#pragma once
// A label of a time-slot cell that reports every mouse release as a click.

#include <QLabel>

class MyLabel : public QLabel {
    Q_OBJECT

public:
    explicit MyLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
