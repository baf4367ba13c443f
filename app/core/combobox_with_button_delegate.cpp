#include "combobox_with_button_delegate.h"

#include <QCoreApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>

ComboboxwithButtondelegate::ComboboxwithButtondelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    const QPixmap file(QCoreApplication::applicationDirPath() + QStringLiteral("/Skin/Default/MainWinodw/mw_close.png"));
    if (!file.isNull())
        m_icon = file.scaled(12, 12, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QRect ComboboxwithButtondelegate::iconRect(const QRect &row) const
{
    const int w = m_icon.width();
    const int h = m_icon.height();
    return QRect(row.width() - w - 5, row.top() + (row.height() - h) / 2, w, h);
}

void ComboboxwithButtondelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    QStyledItemDelegate::paint(painter, copy, index);
    painter->save();
    if (!m_icon.isNull())
        painter->drawPixmap(iconRect(option.rect).topLeft(), m_icon);
    painter->restore();
}

bool ComboboxwithButtondelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *me = static_cast<QMouseEvent *>(event);
    if (iconRect(option.rect).contains(me->pos()))
        emit sigDeleteItem(index.row());
    if (auto *view = qobject_cast<QListView *>(parent()))
        view->update(index);
    return false;
}
