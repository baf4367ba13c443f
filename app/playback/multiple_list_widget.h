#pragma once
// A popup list of numbered items 1..n (the live view's page numbers, the playback
// speeds): a click on one emits its text and number. The owner places, shows and hides it.

#include <QWidget>

class QListWidget;
class QListWidgetItem;

class MultipleListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MultipleListWidget(QWidget *parent = nullptr);

    // The list holds "1" to count and is width pixels wide.
    void setItemCount(int count, int width);
    int itemCount() const;
    QListWidget *list() const { return m_list; }

signals:
    void signalMultipleItemClicked(QString name, int value);

private:
    void onItemClicked(QListWidgetItem *item);

    QListWidget *m_list = nullptr;
};
