#include "t_action_widget.h"
#include "ui_t_action_widget.h"

#include <QEvent>

TActionWidget::TActionWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TActionWidget)
{
    ui->setupUi(this);
    ui->checkBox->setChecked(false);
    ui->stackedWidget->setCurrentWidget(ui->page_2);
    ui->label->installEventFilter(this);
    ui->checkBox->installEventFilter(this);
    ui->stackedWidget->installEventFilter(this);
}

TActionWidget::~TActionWidget()
{
    delete ui;
}

void TActionWidget::setChecked(bool checked)
{
    ui->checkBox->setChecked(checked);
    ui->stackedWidget->setCurrentWidget(checked ? ui->page : ui->page_2);
}

bool TActionWidget::isChecked() const { return ui->checkBox->isChecked(); }
void TActionWidget::setCheckable(bool checkable) { m_checkable = checkable; }
void TActionWidget::setText(const QString &text) { ui->label->setText(text); }
QString TActionWidget::text() const { return ui->label->text(); }
bool TActionWidget::isMarkVisible() const { return ui->stackedWidget->currentWidget() == ui->page; }

bool TActionWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->label || watched == ui->checkBox || watched == ui->stackedWidget)
        && event->type() == QEvent::MouseButtonPress) {
        if (m_checkable)
            setChecked(!isChecked());
        emit signalActionClicked(false);
        return true;   // the check box never toggles itself
    }
    return QWidget::eventFilter(watched, event);
}

void TActionWidget::enterEvent(QEvent *) { setStyleSheet(QStringLiteral("background-color: #90c8f6;")); }
void TActionWidget::leaveEvent(QEvent *) { setStyleSheet(QString()); }
