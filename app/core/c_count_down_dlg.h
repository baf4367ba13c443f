#pragma once

#include "drop_shadow_widget.h"

namespace Ui { class CCountDownDlg; }
class QTimer;

// Keeps the operator waiting ten seconds while the LAN search runs, counting down, then
// closes itself as accepted; the close button ends it early as rejected.
class CCountDownDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit CCountDownDlg(QWidget *parent = nullptr);
    ~CCountDownDlg() override;

    int remainingSeconds() const { return m_remaining; }
    QString infoText() const;

public slots:
    void onbtnCloseclicked();
    void OnTimeCountTimer();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::CCountDownDlg *ui;
    int m_remaining = 10;
    QTimer *m_timer;
};
