#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Draws a small close icon at the right end of every row of a drop-down list and
// reports a press on it, so a remembered account can be removed from the open list.
class ComboboxwithButtondelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ComboboxwithButtondelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    QRect iconRect(const QRect &row) const;
    QPixmap icon() const { return m_icon; }

signals:
    void sigDeleteItem(int row);

private:
    QPixmap m_icon;
};
