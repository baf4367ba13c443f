#include "about_widget.h"
#include "ui_about_widget.h"

#include "app_globals.h"
#include "download_dlg.h"
#include "file_utils.h"
#include "fundara.h"
#include "module_signal_ctrl.h"
#include "skin_utils.h"
#include "update_content_wt.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QShowEvent>

AboutWidget::AboutWidget(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::AboutWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    ui->lab_text->setText(appName + QStringLiteral("（") + tr("64bit") + QStringLiteral("）"));
    QFont f = ui->lab_text->font();
    f.setWeight(75);
    f.setPointSize(12);
    ui->lab_text->setFont(f);
    ui->lab_version_val->setText(Fundara::getAppVersion());
    char date[32] = {};
    formatBuildDate(date, sizeof date);
    ui->lab_build_time_val->setText(QString::fromLatin1(date) + QLatin1Char(' ') + QStringLiteral(__TIME__));

    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"),
                  QStringLiteral("mw_closeA.png"), QStringLiteral("mw_closeA.png"));
    connect(ui->m_btnClose, &QPushButton::clicked, this, &AboutWidget::onbtnCloseclicked);

    ui->hintLb->setText(QString());
    QPalette pal = ui->hintLb->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    ui->hintLb->setPalette(pal);

    m_notes = new UpdateContentWt(this);
    m_notes->hide();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    setWidgetFont(ui->m_lblTextTitle, Qt::black, 20);
    ui->m_lblTextTitle->setFixedHeight(60);

    connect(ui->upgradeBtn, &QPushButton::clicked, this, &AboutWidget::slotUpgradeBtnClicked);
    if (g_clientFunction)
        connect(g_clientFunction, &VantoraClientFunction::signalCheckUpgradeVersionResult, this,
                &AboutWidget::slotCheckUpgradeVersionResult);

    ui->upgradeBtn->setStyleSheet(QStringLiteral(
        "QPushButton{background-color: rgb(236, 236, 236); border: 1px solid black; padding: 5px;"
        " border-radius: 5px; font-size: 13px; font-weight: bold;}"
        "QPushButton:hover{background-color: rgb(200, 200, 200);}"));
    ui->upgradeBtn->setFixedSize(240, 30);
    ui->hintLb->setFixedWidth(ui->upgradeBtn->width());

    m_dot = new QLabel(ui->upgradeBtn);
    m_dot->setFixedSize(6, 6);
    m_dot->setStyleSheet(QStringLiteral("background-color: red; border-radius: 3px;"));
    m_dot->hide();

    m_header = QPixmap(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("drop_title.png"));
    // the program's own icon beside its name, when the program has one
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui->lab_icon->setPixmap(icon.pixmap(QSize(128, 128)));

    m_downloadRunner = [](AboutWidget *self, const TUpgradeInfo &info) {
        DownloadDlg dlg(self);
        connect(&dlg, &DownloadDlg::signalDownloadResult, self, &AboutWidget::slotDownloadResult);
        dlg.startDownload(info);
        dlg.exec();
    };
}

AboutWidget::~AboutWidget()
{
    delete ui;
}

QString AboutWidget::titleText() const { return ui->lab_text->text(); }
QString AboutWidget::versionText() const { return ui->lab_version_val->text(); }
QString AboutWidget::buildTimeText() const { return ui->lab_build_time_val->text(); }
QString AboutWidget::upgradeButtonText() const { return ui->upgradeBtn->text(); }
QString AboutWidget::hintText() const { return ui->hintLb->text(); }
bool AboutWidget::isNewVersionDotVisible() const { return !m_dot->isHidden(); }

void AboutWidget::setUpgradeInfo(const TUpgradeInfo &info)
{
    m_info = info;
    if (!m_firstShowPending)
        refreshUpgradeState();
}

void AboutWidget::refreshUpgradeState()
{
    if (m_info.downloadUrl.isEmpty()) {
        m_notes->hide();
        layout()->removeWidget(m_notes);
        ui->upgradeBtn->setText(tr("Version Detection"));
        m_dot->hide();
        return;
    }
    m_notes->setUpgradeInfo(m_info);
    m_notes->setFixedHeight(height() / 3);
    layout()->addWidget(m_notes);
    m_notes->show();

    QString offered = Fundara::getAppVersion();
    const int underscore = offered.indexOf(QLatin1Char('_'));
    if (underscore >= 0)
        offered.truncate(underscore);
    offered += QLatin1Char('_') + m_info.version;
    offered.remove(QLatin1Char('v'), Qt::CaseSensitive);
    offered.remove(QLatin1Char('V'), Qt::CaseSensitive);
    ui->hintLb->setText(tr("Download and install a new version"));
    ui->upgradeBtn->setText(tr("new version:%1").arg(offered));
    m_dot->move(ui->upgradeBtn->width() - 2 * m_dot->width(), m_dot->height());
    m_dot->show();
}

void AboutWidget::onbtnCloseclicked()
{
    close();
    reject();
}

void AboutWidget::slotCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo)
{
    m_info = upgradeVerInfo;
    if (!m_firstShowPending)
        refreshUpgradeState();
    if (!m_info.downloadUrl.isEmpty())
        return;
    if (code == 0)
        ui->hintLb->setText(tr("(It is already the latest version)"));
    else if (!msg.isEmpty())
        ui->hintLb->setText(msg);
    else
        ui->hintLb->setText(tr("unknown error(%1)").arg(code));
}

void AboutWidget::slotUpgradeBtnClicked()
{
    ui->hintLb->setText(QString());
    if (m_info.downloadUrl.isEmpty()) {
        if (g_clientFunction)
            g_clientFunction->requestCheckUpgradeVersion();
        return;
    }
    if (m_downloadRunner)
        m_downloadRunner(this, m_info);
}

void AboutWidget::slotDownloadResult(bool bSuccess, QString downloadFile)
{
    if (bSuccess && !downloadFile.isEmpty())
        emit ModuleSignalCtrl::instance()->signalCloseApp(false, downloadFile);
}

void AboutWidget::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    p.drawPixmap(QRect(0, 0, width(), 60), m_header);
}

void AboutWidget::showEvent(QShowEvent *event)
{
    if (m_firstShowPending) {
        m_firstShowPending = false;
        QWidget *anchor = nullptr;
        for (QObject *o = parent(); o; o = o->parent()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w)
                break;
            if (w->isVisible()) {
                anchor = w;
                break;
            }
        }
        const QPoint centre = anchor ? anchor->mapToGlobal(anchor->rect().center()) : QCursor::pos();
        const QRect screen = screenGeometryAt(centre);
        if (!screen.isNull()) {
            if (anchor)
                move(centre.x() - width() / 2, centre.y() - height() / 2);
            else
                move(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
        }
        refreshUpgradeState();
    }
    DropShadowWidget::showEvent(event);
}
