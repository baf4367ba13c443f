#pragma once
// A fixed page of usage instructions, shown without blocking from the help button.

#include <QDialog>

class QLabel;

class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *parent = nullptr);
    // Re-applies title and text after a language change.
    void RetranslateUi();
    QString text() const;

private:
    QLabel *m_lb_tip = nullptr;
};
