#include "my_slider.h"

#include <QMouseEvent>

MySlider::MySlider(QWidget *parent) : QSlider(parent) {}

void MySlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && width() > 0) {
        const double ratio = double(event->pos().x()) / double(width());
        setValue(int(minimum() + (maximum() - minimum()) * ratio));
    }
    QSlider::mousePressEvent(event);
}
