#pragma once

#include <QDialog>

namespace Ui { class QNvrWebMessageBox; }

// The program-wide hint and confirmation box. A notice shows it without modality; a
// question shows Cancel and runs it modally. Every close returns it to the notice form.
class QNvrWebMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit QNvrWebMessageBox(QWidget *parent = nullptr);
    ~QNvrWebMessageBox() override;

    void setText(const QString &text);
    void setTitle(const QString &title);
    void setCancelVisible(bool visible);

    QString text() const;
    bool isCancelVisible() const;

public slots:
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Ui::QNvrWebMessageBox *ui;
};
