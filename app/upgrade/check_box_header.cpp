#include "check_box_header.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CheckBoxHeader::CheckBoxHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent) {}

QRect CheckBoxHeader::checkBoxHitRect() const
{
    return QRect(sectionViewportPosition(0) + 2, 2, 12, 12);
}

void CheckBoxHeader::mousePressEvent(QMouseEvent *event)
{
    if (orientation() == Qt::Horizontal && logicalIndexAt(event->pos()) == 0
        && checkBoxHitRect().contains(event->pos())) {
        checked = !checked;
        updateSection(0);
        emit checkStateChanged(checked);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void CheckBoxHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != 0)
        return;
    QStyleOptionButton option;
    option.rect = QRect(rect.x() + 2, rect.y() + 2, 16, 16);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &option, painter);
}
