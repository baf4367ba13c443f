#pragma once
// Asks for the name of a new recording strategy; the page trims and checks it.

#include "drop_shadow_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;

class AddstrategyDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit AddstrategyDlg(QString *name, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_edtStrategyName; }

public slots:
    void on_m_btnOK_clicked();
    void on_m_btnCancle_clicked();
    void on_m_btnClose_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString *m_name = nullptr;
    QLabel *m_lblTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QLabel *m_lblStrategyName = nullptr;
    QLineEdit *m_edtStrategyName = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancle = nullptr;
};
