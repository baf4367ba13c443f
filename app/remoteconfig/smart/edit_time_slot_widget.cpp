#include "edit_time_slot_widget.h"

#include "al_item_widget_factory.h"
#include "remote_cfg_message_presenter.h"
#include "skin_utils.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kTimeFormat = QStringLiteral("hh:mm:ss");
const QString kEmptyTime = QStringLiteral("00:00:00");

} // namespace

EditTimeSlotWidget::EditTimeSlotWidget(QWidget *cell, AL_ItemWidgetFactory *factory)
    : DropShadowWidget(factory), m_cell(cell), m_factory(factory)
{
    createControls();
    setupControls();
    layoutControls();
    if (m_cell && m_factory && m_startEdit && m_endEdit) {
        m_startEdit->setTime(QTime::fromString(AL_ItemWidgetFactory::slotText(m_cell, AL_ItemWidgetFactory::SlotStart),
                                               kTimeFormat));
        m_endEdit->setTime(QTime::fromString(AL_ItemWidgetFactory::slotText(m_cell, AL_ItemWidgetFactory::SlotEnd),
                                             kTimeFormat));
    }
}

void EditTimeSlotWidget::createControls()
{
    if (!m_titleLabel)
        m_titleLabel = new QLabel(this);
    if (!m_startEdit)
        m_startEdit = new QTimeEdit(this);
    if (!m_dashLabel)
        m_dashLabel = new QLabel(this);
    if (!m_endEdit)
        m_endEdit = new QTimeEdit(this);
    if (!m_okButton)
        m_okButton = new QPushButton(this);
    if (!m_closeSlotButton)
        m_closeSlotButton = new QPushButton(this);
    if (!m_closeButton)
        m_closeButton = new QPushButton(this);
}

void EditTimeSlotWidget::setupControls()
{
    m_titleLabel->setText(tr("Time Slot"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_startEdit->setTime(QTime(0, 0, 0));
    m_startEdit->setDisplayFormat(kTimeFormat);
    m_startEdit->setAlignment(Qt::AlignRight | Qt::AlignHCenter);
    m_dashLabel->setText(QStringLiteral("-"));
    m_dashLabel->setAlignment(Qt::AlignCenter);
    m_endEdit->setTime(QTime(0, 0, 0));
    m_endEdit->setDisplayFormat(kTimeFormat);
    m_endEdit->setAlignment(Qt::AlignLeft | Qt::AlignHCenter);
    m_okButton->setText(tr("OK"));
    connect(m_okButton, &QPushButton::clicked, this, &EditTimeSlotWidget::onbtnOkClicked);
    m_closeSlotButton->setText(tr("Close time slot"));
    connect(m_closeSlotButton, &QPushButton::clicked, this, &EditTimeSlotWidget::onbtnCloseSlotClicked);
    setButtonSkin(m_closeButton, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    connect(m_closeButton, &QPushButton::clicked, this, &EditTimeSlotWidget::onbtnCloseclicked);
}

void EditTimeSlotWidget::layoutControls()
{
    resize(300, 200);

    auto *titleBar = new QWidget(this);
    titleBar->setGeometry(0, 0, width(), 27);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    m_titleLabel->setFixedSize(width() - 27, 27);
    m_closeButton->setFixedSize(27, 27);
    titleRow->addWidget(m_titleLabel);
    titleRow->addWidget(m_closeButton);

    auto *body = new QWidget(this);
    body->setGeometry(0, 27, width(), height() - 27);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(10, 0, 10, 10);

    auto *times = new QHBoxLayout;
    times->addWidget(m_startEdit, 1);
    times->addWidget(m_dashLabel);
    times->addWidget(m_endEdit, 1);
    QFont font = m_startEdit->font();
    font.setPixelSize(qMax(1, (m_startEdit->height() * 4) / 5));
    for (QTimeEdit *e : {m_startEdit, m_endEdit}) {
        e->setMaximumSize(180, 50);
        e->setFont(font);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_okButton->setFixedSize(100, 30);
    m_closeSlotButton->setFixedSize(100, 30);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_closeSlotButton);

    column->addLayout(times, 6);
    column->addLayout(buttons, 1);
}

void EditTimeSlotWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!p.isActive())
        return;
    p.drawPixmap(QRect(0, 0, width(), 27), QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}

void EditTimeSlotWidget::warn(const QString &text)
{
    RemoteCfgMessagePresenter::current()->information(this, tr("warning"), text);
}

void EditTimeSlotWidget::onbtnOkClicked()
{
    if (!m_cell || !m_factory || !m_startEdit || !m_endEdit || !m_factory->m_timeSlotTable)
        return;
    const QTime s = m_startEdit->time();
    const QTime e = m_endEdit->time();
    if (s.toString(kTimeFormat) == kEmptyTime && e.toString(kTimeFormat) == kEmptyTime) {
        onbtnCloseSlotClicked();
        return;
    }
    if (e < s) {
        warn(tr("Time input error: Start time is later than end time, please re-enter!"));
        return;
    }
    if (e == s) {
        warn(tr("Each time period cannot be crossed or included!"));
        return;
    }
    // the cell's place, found by the cell itself: its position would miss while the
    // table is scrolled or not laid out yet
    QTableWidget *table = m_factory->m_timeSlotTable;
    int cellRow = -1, cellColumn = -1;
    for (int r = 0; r < table->rowCount() && cellRow < 0; ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->cellWidget(r, c) == m_cell) {
                cellRow = r;
                cellColumn = c;
                break;
            }
    if (cellRow < 0)
        return;
    for (int r = 0; r < AL_ItemWidgetFactory::kSlotRows; ++r) {
        if (r == cellRow)
            continue;
        QWidget *other = table->cellWidget(r, cellColumn);
        if (!other)
            continue;
        const QString os = AL_ItemWidgetFactory::slotText(other, AL_ItemWidgetFactory::SlotStart);
        const QString oe = AL_ItemWidgetFactory::slotText(other, AL_ItemWidgetFactory::SlotEnd);
        if (os == kEmptyTime && oe == kEmptyTime)
            continue;
        const QTime otherStart = QTime::fromString(os, kTimeFormat);
        const QTime otherEnd = QTime::fromString(oe, kTimeFormat);
        // touching ends count as shared
        if (!(s > otherEnd) && !(otherStart > e)) {
            warn(tr("Each time period cannot be crossed or included!"));
            return;
        }
    }
    AL_ItemWidgetFactory::setSlotText(m_cell, AL_ItemWidgetFactory::SlotStart, s.toString(kTimeFormat));
    AL_ItemWidgetFactory::setSlotText(m_cell, AL_ItemWidgetFactory::SlotEnd, e.toString(kTimeFormat));
    AL_ItemWidgetFactory::showSlotSet(m_cell);
    close();
}

void EditTimeSlotWidget::onbtnCloseSlotClicked()
{
    if (!m_cell || !m_factory)
        return;
    AL_ItemWidgetFactory::setSlotText(m_cell, AL_ItemWidgetFactory::SlotStart, kEmptyTime);
    AL_ItemWidgetFactory::setSlotText(m_cell, AL_ItemWidgetFactory::SlotEnd, kEmptyTime);
    AL_ItemWidgetFactory::showSlotEmpty(m_cell);
    close();
}

void EditTimeSlotWidget::onbtnCloseclicked()
{
    close();
}
