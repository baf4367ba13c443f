#include "combo_remind_widget.h"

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
