#pragma once

#include "drop_shadow_widget.h"
#include "t_upgrade_info.h"

#include <QPixmap>

namespace Ui { class AboutWidget; }
class QLabel;
class UpdateContentWt;

// The About dialog: name, version and build time, and the client upgrade (release notes
// and a button that downloads the installer, or asks for a new check).
class AboutWidget : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit AboutWidget(QWidget *parent = nullptr);
    ~AboutWidget() override;

    void setUpgradeInfo(const TUpgradeInfo &info);
    void refreshUpgradeState();

    QString titleText() const;
    QString versionText() const;
    QString buildTimeText() const;
    QString upgradeButtonText() const;
    QString hintText() const;
    bool isNewVersionDotVisible() const;
    UpdateContentWt *releaseNotesView() const { return m_notes; }

    // Runs the installer download for the stored offer; the default shows a
    // DownloadDlg modally. Tests replace it.
    using DownloadRunner = std::function<void(AboutWidget *, const TUpgradeInfo &)>;
    void setDownloadRunner(DownloadRunner runner) { m_downloadRunner = std::move(runner); }

public slots:
    void onbtnCloseclicked();
    void slotUpgradeBtnClicked();
    void slotDownloadResult(bool bSuccess, QString downloadFile);
    void slotCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Ui::AboutWidget *ui;
    bool m_firstShowPending = true;
    TUpgradeInfo m_info;
    UpdateContentWt *m_notes;
    QLabel *m_dot;
    QPixmap m_header;
    DownloadRunner m_downloadRunner;
};
