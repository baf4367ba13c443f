#include "multiple_list_widget.h"

#include "app_globals.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRowHeight = 28;
constexpr int kMaxVisibleRows = 8;
}

MultipleListWidget::MultipleListWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MultipleListWidget"));
    // with Direct3D the video is drawn by windows of its own: only a tool window stays above it
    setWindowFlags(renderMode == 1 ? Qt::Tool | Qt::FramelessWindowHint : Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("m_listWidget"));
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:#ffffff;border:1px solid #cccccc;}"
                                         "QListWidget::item{height:%1px;}"
                                         "QListWidget::item:hover{color:#1aa237;}")
                              .arg(kRowHeight));
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, &MultipleListWidget::onItemClicked);
}

void MultipleListWidget::setItemCount(int count, int width)
{
    m_list->clear();
    for (int i = 1; i <= count; ++i) {
        auto *item = new QListWidgetItem(QString::number(i), m_list);
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(Qt::UserRole, i);
    }
    const int rows = qBound(1, count, kMaxVisibleRows);
    setFixedSize(qMax(width, 40), rows * kRowHeight + 4);
}

int MultipleListWidget::itemCount() const { return m_list->count(); }

void MultipleListWidget::onItemClicked(QListWidgetItem *item)
{
    if (item)
        emit signalMultipleItemClicked(item->text(), item->data(Qt::UserRole).toInt());
}
