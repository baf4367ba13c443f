#pragma once
// The client upgrade offer: "New version found", the version and its release notes, with
// "Upgrade now", "Cancel" and the link that ignores the version. "Upgrade now" runs the
// installer download; a verified installer asks the program to end and start it. A forced
// offer hides every way out but "Upgrade now": Escape and the window's close request are
// ignored too.

#include "t_upgrade_info.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QLabel;
class QPushButton;
class UpdateContentWt;

namespace Ui {
class UpgradeDlg;
}

class UpgradeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UpgradeDlg(QWidget *parent = nullptr);
    ~UpgradeDlg() override;

    void setUpgradeInfo(TUpgradeInfo upgradeInfo);
    TUpgradeInfo upgradeInfo() const { return m_info; }

    QPushButton *upgradeButton() const;
    QPushButton *cancelButton() const;
    QPushButton *closeButton() const;
    QLabel *ignoreLabel() const;
    QLabel *versionLabel() const;
    UpdateContentWt *contentView() const;

    // Runs the installer download modally; tests replace it (the dialog and the offer).
    static void (*runDownload)(UpgradeDlg *self, const TUpgradeInfo &info);

signals:
    void signalIgnoreBtnBtnClicked(TUpgradeInfo upgradeInfo);
    void signalCancleBtnBtnClicked(TUpgradeInfo upgradeInfo);

public slots:
    void slotIgnoreBtnClicked();
    void slotUpgradeNowBtnClicked();
    void slotCancleBtnBtnClicked();
    void slotDownloadResult(bool bSuccess, QString downloadFile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Ui::UpgradeDlg *ui;
    TUpgradeInfo m_info;
    QPixmap m_title;
    bool m_firstShow = true;
    bool m_dragging = false;
    QPoint m_dragStart;
};

// The first-show rule of the upgrade dialogs: the screen under the nearest visible
// ancestor's centre (or the cursor), the dialog's size that screen's size / divisor and
// its centre the ancestor's (or the screen's).
void placeOnFirstShow(QWidget *dialog, double divisor);
