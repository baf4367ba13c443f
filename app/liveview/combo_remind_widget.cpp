#include "combo_remind_widget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ComboRemindWidget::ComboRemindWidget(QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)), m_purchase(new QPushButton(tr("Purchase"), this))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ComboRemindWidget{background: rgba(0, 0, 0, 60%);}"
                                 "QLabel{color: #ffffff; font-size: 12px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    layout->addWidget(m_purchase, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_purchase->hide();
    connect(m_purchase, &QPushButton::clicked, this, &ComboRemindWidget::signalPurchaseBtnClicked);
}

void ComboRemindWidget::setRemindText(const QString &text, bool purchaseVisible)
{
    m_text->setText(text);
    m_purchase->setVisible(purchaseVisible);
}

void ComboRemindWidget::setRemindText(const QString &text)
{
    m_text->setText(text);
    updateLayout();
}

void ComboRemindWidget::setPurchaseVisible(bool visible)
{
    const bool shown = visible && m_showAllowed;
    if (shown == !m_purchase->isHidden())
        return;
    m_purchase->setVisible(shown);
    updateLayout();
}

void ComboRemindWidget::updateLayout()
{
    QWidget *owner = parentWidget();
    if (!owner || m_text->text().isEmpty())
        return;
    const bool button = !m_purchase->isHidden();
    const int maxWidth = owner->width();
    const QMargins m = layout()->contentsMargins();
    const QFontMetrics fm(m_text->font());
    const int textWidth = fm.boundingRect(QRect(0, 0, qMax(1, maxWidth - m.left() - m.right()), 10000),
                                          Qt::TextWordWrap | Qt::AlignCenter, m_text->text()).width();
    int width = textWidth + m.left() + m.right();
    if (button)
        width = qMax(width, m_purchase->sizeHint().width() + m.left() + m.right());
    width = qMin(width, maxWidth);
    const int inner = qMax(1, width - m.left() - m.right());
    int height = m_text->heightForWidth(inner);
    if (height < 0)
        height = fm.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, m_text->text()).height();
    height += m.top() + m.bottom();
    if (button)
        height += m_purchase->sizeHint().height() + 10;
    height = qMin(height, owner->height());
    setGeometry((owner->width() - width) / 2, (owner->height() - height) / 2, width, height);
}

QString ComboRemindWidget::remindText() const { return m_text->text(); }

bool ComboRemindWidget::isPurchaseVisible() const { return !m_purchase->isHidden(); }

void ComboRemindWidget::setShowAllowed(bool allowed)
{
    m_showAllowed = allowed;
    if (!allowed)
        hide();
}

void ComboRemindWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_showAllowed)
        QTimer::singleShot(0, this, &QWidget::hide);
}
