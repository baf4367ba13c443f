#include "upgrade_dlg.h"

#include "download_dlg.h"
#include "module_signal_ctrl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

UpgradeDlg::UpgradeDlg(QWidget *parent)
    : QDialog(parent),
      m_lblVersion(new QLabel(this)),
      m_notes(new QTextBrowser(this)),
      m_btnUpgrade(new QPushButton(tr("Upgrade"), this)),
      m_btnIgnore(new QPushButton(tr("Ignore this version"), this)),
      m_btnCancel(new QPushButton(tr("Cancel"), this)),
      m_btnClose(new QPushButton(QStringLiteral("\u2715"), this))
{
    setObjectName(QStringLiteral("UpgradeDlg"));
    setWindowTitle(tr("New version"));
    m_notes->setOpenLinks(false);
    auto *top = new QHBoxLayout;
    top->addWidget(m_lblVersion, 1);
    top->addWidget(m_btnClose);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnUpgrade);
    buttons->addWidget(m_btnIgnore);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notes, 1);
    layout->addLayout(buttons);

    connect(m_btnUpgrade, &QPushButton::clicked, this, &UpgradeDlg::onUpgradeClicked);
    connect(m_btnIgnore, &QPushButton::clicked, this, [this] {
        emit signalIgnoreBtnBtnClicked(m_info);
        reject();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        emit signalCancleBtnBtnClicked(m_info);
        reject();
    });
    connect(m_btnClose, &QPushButton::clicked, this, [this] {
        emit signalCancleBtnBtnClicked(m_info);
        reject();
    });
}

void UpgradeDlg::setUpgradeInfo(const TUpgradeInfo &info)
{
    m_info = info;
    m_lblVersion->setText(tr("New version: %1").arg(info.version));
    // release notes come from the server: shown as plain text
    m_notes->setPlainText(info.releaseNotes);
    m_btnClose->setVisible(!info.isForceUpgrade);
    m_btnIgnore->setVisible(!info.isForceUpgrade);
    m_btnCancel->setVisible(!info.isForceUpgrade);
}

void UpgradeDlg::onUpgradeClicked()
{
    DownloadDlg download(this);
    QString installer;
    connect(&download, &DownloadDlg::signalDownloadResult, this, [&](bool ok, QString file) {
        if (ok)
            installer = file;
    });
    download.startDownload(m_info);
    download.exec();
    // only a file whose digest matched reaches the installer start
    if (installer.isEmpty())
        return;
    accept();
    emit ModuleSignalCtrl::instance()->signalCloseApp(false, installer);
}
