#include "my_label.h"

MyLabel::MyLabel(QWidget *parent) : QLabel(parent)
{
}

void MyLabel::mouseReleaseEvent(QMouseEvent *)
{
    // whatever the button: the cell opens its editor
    emit clicked();
}
