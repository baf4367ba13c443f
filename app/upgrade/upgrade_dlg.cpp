#include "upgrade_dlg.h"

#include "app_globals.h"
#include "download_dlg.h"
#include "module_signal_ctrl.h"
#include "skin_utils.h"
#include "ui_upgrade_dlg.h"
#include "update_content_wt.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

void runDownloadModally(UpgradeDlg *self, const TUpgradeInfo &info)
{
    DownloadDlg download(self);
    QObject::connect(&download, &DownloadDlg::signalDownloadResult, self, &UpgradeDlg::slotDownloadResult);
    download.startDownload(info);
    download.exec();
}

} // namespace

void (*UpgradeDlg::runDownload)(UpgradeDlg *, const TUpgradeInfo &) = runDownloadModally;

void placeOnFirstShow(QWidget *dialog, double divisor)
{
    QWidget *anchor = nullptr;
    for (QObject *p = dialog->parent(); p; p = p->parent()) {
        auto *w = qobject_cast<QWidget *>(p);
        if (!w)
            break;
        if (w->isVisible()) {
            anchor = w;
            break;
        }
    }
    const QPoint centre = anchor ? anchor->mapToGlobal(anchor->rect().center()) : QCursor::pos();
    const QRect screen = screenGeometryAt(centre);
    if (!screen.isValid())
        return;
    dialog->setFixedSize(int(screen.width() / divisor), int(screen.height() / divisor));
    const QPoint target = anchor ? centre : screen.center();
    dialog->move(target - QPoint(dialog->width() / 2, dialog->height() / 2));
}

UpgradeDlg::UpgradeDlg(QWidget *parent) : QDialog(parent), ui(new Ui::UpgradeDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);

    const QString skin = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/");
    m_title = QPixmap(skin + QStringLiteral("drop_title.png"));
    const QPixmap logo(skin + QStringLiteral("logo.png"));
    if (!logo.isNull())
        ui->iconLb->setPixmap(logo.scaled(ui->iconLb->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setWidgetFont(ui->titleLb, Qt::black, 20);
    QFont title = ui->titleLb->font();
    title.setBold(true);
    ui->titleLb->setFont(title);
    setWidgetFont(ui->versionLb, Qt::black, 14);
    QFont version = ui->versionLb->font();
    version.setBold(true);
    ui->versionLb->setFont(version);
    setButtonSkin(ui->btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"), QStringLiteral("mw_closA.png"));
    ui->ignoreLb->setCursor(Qt::PointingHandCursor);
    ui->ignoreLb->installEventFilter(this);

    connect(ui->btnClose, &QPushButton::clicked, this, &UpgradeDlg::slotCancleBtnBtnClicked);
    connect(ui->cancleBtn, &QPushButton::clicked, this, &UpgradeDlg::slotCancleBtnBtnClicked);
    connect(ui->upgradeNowBtn, &QPushButton::clicked, this, &UpgradeDlg::slotUpgradeNowBtnClicked);
}

UpgradeDlg::~UpgradeDlg()
{
    delete ui;
}

QPushButton *UpgradeDlg::upgradeButton() const { return ui->upgradeNowBtn; }
QPushButton *UpgradeDlg::cancelButton() const { return ui->cancleBtn; }
QPushButton *UpgradeDlg::closeButton() const { return ui->btnClose; }
QLabel *UpgradeDlg::ignoreLabel() const { return ui->ignoreLb; }
QLabel *UpgradeDlg::versionLabel() const { return ui->versionLb; }
UpdateContentWt *UpgradeDlg::contentView() const { return ui->widget; }

void UpgradeDlg::setUpgradeInfo(TUpgradeInfo upgradeInfo)
{
    m_info = upgradeInfo;
    ui->versionLb->setText(tr("version:") + m_info.version);
    ui->widget->setUpgradeInfo(m_info);
    const bool optional = !m_info.isForceUpgrade;
    ui->ignoreLb->setVisible(optional);
    ui->cancleBtn->setVisible(optional);
    ui->btnClose->setVisible(optional);
}

void UpgradeDlg::slotIgnoreBtnClicked()
{
    emit signalIgnoreBtnBtnClicked(m_info);
    accept();
}

void UpgradeDlg::slotCancleBtnBtnClicked()
{
    emit signalCancleBtnBtnClicked(m_info);
    accept();
}

void UpgradeDlg::slotUpgradeNowBtnClicked()
{
    runDownload(this, m_info);
}

void UpgradeDlg::slotDownloadResult(bool bSuccess, QString downloadFile)
{
    // the main window ends the program and starts the installer
    if (bSuccess && !downloadFile.isEmpty()) {
        emit ModuleSignalCtrl::instance()->signalCloseApp(false, downloadFile);
        return;
    }
    emit signalCancleBtnBtnClicked(m_info);
    accept();
}

bool UpgradeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ignoreLb) {
        switch (event->type()) {
        case QEvent::Enter:
            ui->ignoreLb->setStyleSheet(QStringLiteral("color:red;font-weight:bold"));
            break;
        case QEvent::Leave:
            ui->ignoreLb->setStyleSheet(QStringLiteral("color:red"));
            break;
        case QEvent::MouseButtonPress:
            slotIgnoreBtnClicked();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void UpgradeDlg::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!m_title.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(QRect(0, 0, width(), 60), m_title);
    }
}

void UpgradeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    placeOnFirstShow(this, 3.8);
    ui->upgradeNowBtn->setFocus();
}

void UpgradeDlg::closeEvent(QCloseEvent *event)
{
    if (m_info.isForceUpgrade) {
        event->ignore();
        return;
    }
    emit signalCancleBtnBtnClicked(m_info);
    QDialog::closeEvent(event);
}

void UpgradeDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_info.isForceUpgrade) {
            event->ignore();
            return;
        }
        emit signalCancleBtnBtnClicked(m_info);
    }
    QDialog::keyPressEvent(event);
}

void UpgradeDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() < 60) {
        m_dragging = true;
        m_dragStart = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void UpgradeDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragStart);
    QDialog::mouseMoveEvent(event);
}

void UpgradeDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
