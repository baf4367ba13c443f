#pragma once
// The client upgrade offer: version and release notes, with Upgrade, Ignore and Cancel.
// Upgrade downloads the installer (kept only when its digest matches the offer) and
// then asks the program to end and start it.

#include "t_upgrade_info.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

class UpgradeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UpgradeDlg(QWidget *parent = nullptr);

    // Shows the offer; a forced upgrade hides close, ignore and cancel.
    void setUpgradeInfo(const TUpgradeInfo &info);
    TUpgradeInfo upgradeInfo() const { return m_info; }

    QPushButton *upgradeButton() const { return m_btnUpgrade; }
    QPushButton *ignoreButton() const { return m_btnIgnore; }
    QPushButton *cancelButton() const { return m_btnCancel; }
    QPushButton *closeButton() const { return m_btnClose; }

signals:
    void signalIgnoreBtnBtnClicked(TUpgradeInfo info);
    void signalCancleBtnBtnClicked(TUpgradeInfo info);

private:
    void onUpgradeClicked();

    TUpgradeInfo m_info;
    QLabel *m_lblVersion;
    QTextBrowser *m_notes;
    QPushButton *m_btnUpgrade;
    QPushButton *m_btnIgnore;
    QPushButton *m_btnCancel;
    QPushButton *m_btnClose;
};
