#include "universal_list_selector_dialog.h"
#include "ui_universal_list_selector_dialog.h"

#include "app_globals.h"

#include <QCloseEvent>
#include <QListView>

UniversalListSelectorDialog::UniversalListSelectorDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::UniversalListSelectorDialog)
{
    ui->setupUi(this);   // connects the on_<object>_<signal> slots by name
    setWindowIcon(QIcon(appRootDir + QStringLiteral("/vantora.ico")));
    ui->comboBox_List->setView(new QListView(ui->comboBox_List));
    ui->comboBox_List->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item {height: 18px;}"));
}

UniversalListSelectorDialog::~UniversalListSelectorDialog()
{
    delete ui;
}

void UniversalListSelectorDialog::setTitleAndDescription(const QString &title, const QString &description)
{
    setWindowTitle(title);
    ui->label_description->setText(description);
}

void UniversalListSelectorDialog::setItems(const QStringList &items)
{
    ui->comboBox_List->clear();
    ui->comboBox_List->addItems(items);
}

void UniversalListSelectorDialog::setCurrentItem(const QString &item)
{
    const int i = ui->comboBox_List->findText(item);
    if (i >= 0)
        ui->comboBox_List->setCurrentIndex(i);
}

QString UniversalListSelectorDialog::currentItem() const { return ui->comboBox_List->currentText(); }

void UniversalListSelectorDialog::on_pushButton_ok_clicked() { accept(); }
void UniversalListSelectorDialog::on_pushButton_cancel_clicked() { reject(); }

void UniversalListSelectorDialog::closeEvent(QCloseEvent *event)
{
    reject();
    event->accept();
}
