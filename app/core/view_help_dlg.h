#pragma once

#include "drop_shadow_widget.h"

namespace Ui { class ViewHelpDlg; }
class QListView;

// Explains which accounts can sign in to the cloud platform.
class ViewHelpDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit ViewHelpDlg(QWidget *parent = nullptr);
    ~ViewHelpDlg() override;

    QListView *listView() const;

public slots:
    void onbtnCloseclicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ViewHelpDlg *ui;
};
