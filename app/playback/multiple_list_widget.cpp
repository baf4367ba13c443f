#include "multiple_list_widget.h"

#include "app_globals.h"
#include "opengl_render.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {
struct SpeedRow {
    const char *label;
    int value;
    bool modes[3];   // modes 1, 2, 3
};
const SpeedRow kSpeedRows[] = {
    {QT_TRANSLATE_NOOP("MultipleListWidget", "1/8X"), -8, {false, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "1/4X"), -4, {false, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "1/2X"), -2, {false, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "1X"), 0, {true, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "2X"), 2, {true, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "4X"), 4, {true, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "8X"), 8, {true, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "16X"), 16, {true, true, true}},
    {QT_TRANSLATE_NOOP("MultipleListWidget", "32X"), 32, {true, false, true}},
};
} // namespace

MultipleListWidget::MultipleListWidget(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("listWt_multiple"));
    // with Direct3D the video is drawn by windows of its own: only a tool window stays above it
    if (renderMode == 1)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListWidget{background:#ffffff;border:1px solid #cccccc;}"
                                 "QListWidget::item:hover{color:#1aa237;}"));
}

void MultipleListWidget::keepAboveCells()
{
    if (isWindow() || !OpenglRender::softwarePresentationPreferred())
        return;
    const bool shown = isVisible();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setVisible(shown);
}

void MultipleListWidget::appendItem(const QString &text, int value, const QString &iconPath)
{
    auto *item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, value);
    item->setTextAlignment(Qt::AlignCenter);
    item->setSizeHint(QSize(item->sizeHint().width(), kRowHeight));
    if (!iconPath.isEmpty())
        item->setIcon(QIcon(iconPath));
    addItem(item);
}

void MultipleListWidget::setSpeedMode(int mode, int width)
{
    if (mode == m_speedMode)
        return;
    m_speedMode = mode;
    clear();
    if (mode >= 1 && mode <= 3)
        for (const SpeedRow &row : kSpeedRows)
            if (row.modes[mode - 1])
                appendItem(tr(row.label), row.value, QString());
    const int rowHeight = count() > 0 ? sizeHintForRow(0) : 0;
    m_fixedWidth = width;
    m_fixedHeight = rowHeight * count() + 2 * frameWidth();
    setFixedSize(m_fixedWidth, m_fixedHeight);
}

void MultipleListWidget::setItemCount(int itemCount, int width)
{
    if (itemCount == m_itemCount) {
        if (itemCount <= kMaxVisibleRows) {
            QPointer<MultipleListWidget> self(this);
            QTimer::singleShot(100, this, [self] {
                if (self && self->count() > 0)
                    self->setCurrentRow(0);
            });
        }
        m_fixedWidth = width;
        setFixedWidth(width);
        return;
    }
    m_itemCount = itemCount;
    clear();
    for (int i = 1; i <= itemCount; ++i)
        appendItem(QString::number(i), i, QString());
    const int rowHeight = count() > 0 ? sizeHintForRow(0) : 0;
    m_fixedWidth = width;
    m_fixedHeight = std::min(count(), int(kMaxVisibleRows)) * rowHeight + frameWidth();
    setFixedSize(m_fixedWidth, m_fixedHeight);
}

void MultipleListWidget::selectByText(const QString &text)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == text) {
            setCurrentRow(i);
            return;
        }
}

void MultipleListWidget::selectByValue(int value)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == value) {
            setCurrentRow(i);
            return;
        }
}

void MultipleListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (QListWidgetItem *row = itemAt(event->pos())) {
        emit signalMultipleItemClicked(row->text(), row->data(Qt::UserRole).toInt());
        return;
    }
    QListWidget::mousePressEvent(event);
}

void MultipleListWidget::showEvent(QShowEvent *)
{
    resize(m_fixedWidth, m_fixedHeight);
}
