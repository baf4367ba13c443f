#include "combo_remind_widget.h"
#include "ui_combo_remind_widget.h"

#include <QFontMetrics>
#include <QPalette>

namespace {
const char *const kBuyStyle =
    "QPushButton{background-color: rgb(29,168,56); color: white; padding: 5px; border-radius: 15px;"
    "font-size: 13px; font-weight: bold;}"
    "QPushButton:hover{background-color: rgb(29,128,56);}";
}

ComboRemindWidget::ComboRemindWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ComboRemindWidget)
{
    ui->setupUi(this);
    QPalette pal = ui->label->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::WindowText, Qt::white);
    ui->label->setPalette(pal);
    QFont font = ui->label->font();
    font.setPointSize(14);
    font.setWeight(75);
    ui->label->setFont(font);
    ui->buyBtn->setStyleSheet(QString::fromLatin1(kBuyStyle));
    connect(ui->buyBtn, &QPushButton::clicked, this, &ComboRemindWidget::signalPurchaseBtnClicked);
}

ComboRemindWidget::~ComboRemindWidget() { delete ui; }

QLabel *ComboRemindWidget::label() const { return ui->label; }
QPushButton *ComboRemindWidget::buyButton() const { return ui->buyBtn; }
QString ComboRemindWidget::remindText() const { return ui->label->text(); }
bool ComboRemindWidget::isBuyRowShown() const { return !ui->buyWidget->isHidden(); }

void ComboRemindWidget::setRemindText(const QString &text)
{
    ui->label->setText(text);
    updateLayout();
}

void ComboRemindWidget::setRemindText(const QString &text, bool purchaseVisible)
{
    setPurchaseVisible(purchaseVisible);
    setRemindText(text);
}

void ComboRemindWidget::setPurchaseVisible(bool visible)
{
    const bool was = m_purchaseVisible && m_showAllowed;
    m_purchaseVisible = visible;
    applyBuyRow(was);
}

void ComboRemindWidget::setShowAllowed(bool allowed)
{
    const bool was = m_purchaseVisible && m_showAllowed;
    m_showAllowed = allowed;
    applyBuyRow(was);
}

void ComboRemindWidget::applyBuyRow(bool wasShown)
{
    const bool shown = m_purchaseVisible && m_showAllowed;
    // the form starts with the row visible; a hidden row is set the first time too
    if (shown == wasShown && shown == !ui->buyWidget->isHidden())
        return;
    ui->buyWidget->setVisible(shown);
    updateLayout();
}

void ComboRemindWidget::updateLayout()
{
    QWidget *owner = parentWidget();
    const QString text = ui->label->text();
    if (!owner || text.isEmpty())
        return;
    const bool buy = !ui->buyWidget->isHidden();
    const QFontMetrics fm(ui->label->font());
    int w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = qMax(w, fm.horizontalAdvance(line));
    w += 2;   // rounding of the label's own layout
    if (buy && w < ui->buyBtn->width())
        w = ui->buyBtn->width();
    w = qMin(w, owner->width());
    int h = fm.boundingRect(QRect(0, 0, qMax(1, w), 100000), Qt::TextWordWrap | Qt::AlignCenter, text).height();
    if (buy)
        h += ui->buyWidget->sizeHint().height() + 10;
    setGeometry((owner->width() - w) / 2, (owner->height() - h) / 2, w, h);
}
