#pragma once

#include <QDialog>

namespace Ui { class UniversalListSelectorDialog; }

// Asks the operator to pick one name from a drop-down list.
class UniversalListSelectorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UniversalListSelectorDialog(QWidget *parent = nullptr);
    ~UniversalListSelectorDialog() override;

    void setTitleAndDescription(const QString &title, const QString &description);
    void setItems(const QStringList &items);
    void setCurrentItem(const QString &item);
    QString currentItem() const;

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::UniversalListSelectorDialog *ui;
};
