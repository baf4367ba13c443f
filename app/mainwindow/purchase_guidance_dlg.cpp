#include "purchase_guidance_dlg.h"
#include "ui_purchase_guidance_dlg.h"

#include "module_signal_ctrl.h"
#include "qrcode_widget.h"
#include "skin_utils.h"
#include "vantora_client_function.h"

#include <QCursor>
#include <QFontMetrics>
#include <QScreen>
#include <QShowEvent>

namespace {

// The cloud gives the validity in minutes; a value outside a day is not one it sends.
constexpr int kMaxValidMinutes = 24 * 60;

const char *const kOkStyle =
    "QPushButton{background-color: rgb(29,168,56); color: white; padding: 5px; border-radius: 15px;"
    "font-size: 15px; font-weight: bold;}"
    "QPushButton:hover{background-color: rgb(29,128,56);}";

} // namespace

PurchaseGuidanceDlg::PurchaseGuidanceDlg(QWidget *parent) : QDialog(parent), ui(new Ui::PurchaseGuidanceDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("background-color: white;"));
    setButtonSkin(ui->btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"), QStringLiteral("mw_closA.png"));
    ui->okBtn->setStyleSheet(QString::fromLatin1(kOkStyle));
    QPalette pal = ui->errorHintLb->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::WindowText, Qt::red);
    ui->errorHintLb->setPalette(pal);
    ui->errorHintLb->clear();

    connect(ui->btnClose, &QPushButton::clicked, this, &PurchaseGuidanceDlg::slotCloseBtnClicked);
    connect(ui->okBtn, &QPushButton::clicked, this, &PurchaseGuidanceDlg::slotOKBtnClicked);
    connect(ui->widget, &QRCodeWidget::signalQRCodeTimeout, this, &PurchaseGuidanceDlg::slotQRCodeTimeout);
    if (g_clientFunction)
        connect(g_clientFunction, &VantoraClientFunction::signalGetPurchaseGuidanceQRCodeResult, this,
                &PurchaseGuidanceDlg::slotGetPurchaseGuidanceQRCodeResult);
}

PurchaseGuidanceDlg::~PurchaseGuidanceDlg() { delete ui; }

QRCodeWidget *PurchaseGuidanceDlg::qrCodeWidget() const { return ui->widget; }
QPushButton *PurchaseGuidanceDlg::okButton() const { return ui->okBtn; }
QPushButton *PurchaseGuidanceDlg::closeButton() const { return ui->btnClose; }
QLabel *PurchaseGuidanceDlg::errorLabel() const { return ui->errorHintLb; }

void PurchaseGuidanceDlg::run(QWidget *parent, const QString &devName, const QString &devSN, const QString &devId)
{
    PurchaseGuidanceDlg dlg(parent);
    dlg.setDeviceInfo(devName, devSN, devId);
    dlg.exec();
}

void PurchaseGuidanceDlg::fillLabels()
{
    ui->devSNLb->setText(tr("device SN:%1").arg(m_devSN));
    ui->devNameLb->setText(tr("device name:%1").arg(m_devName));
}

void PurchaseGuidanceDlg::requestCode()
{
    if (!g_clientFunction)
        return;   // no cloud client: the view keeps its state
    g_clientFunction->requestPurchaseGuidanceQRCode(m_devSN);
    ui->widget->setStatus(QRCodeWidget::StateLoading);
}

void PurchaseGuidanceDlg::setDeviceInfo(const QString &devName, const QString &devSN, const QString &devId)
{
    m_devName = devName;
    m_devSN = devSN;
    m_devId = devId;
    m_retry = false;
    ui->errorHintLb->clear();
    fillLabels();
    requestCode();
}

void PurchaseGuidanceDlg::slotGetPurchaseGuidanceQRCodeResult(int code, QString message, QString strH5PurchaseQRCode,
                                                              int effectiveDuration)
{
    if (ui->widget->status() != QRCodeWidget::StateLoading)
        return;   // a late answer for an earlier request
    if (!strH5PurchaseQRCode.isEmpty()) {
        m_retry = false;
        const int minutes = effectiveDuration >= 1 && effectiveDuration <= kMaxValidMinutes ? effectiveDuration : 1;
        ui->widget->setQRCodeText(strH5PurchaseQRCode);
        ui->widget->setValidTime(minutes * 60000);
        ui->widget->setStatus(QRCodeWidget::StateValid);
        ui->okBtn->setText(tr("OK"));
        return;
    }
    ui->errorHintLb->setText(message);
    if (code == kPurchasedCode) {
        emit ModuleSignalCtrl::instance()->signalDevice4GPurchased(m_devSN, m_devId);
        return;
    }
    m_retry = true;
    ui->widget->setStatus(QRCodeWidget::StateLoadFailed);
    ui->okBtn->setText(tr("Retry"));
}

void PurchaseGuidanceDlg::slotQRCodeTimeout()
{
    m_retry = true;
    ui->okBtn->setText(tr("Retry"));
}

void PurchaseGuidanceDlg::slotOKBtnClicked()
{
    if (!m_retry) {
        emit ModuleSignalCtrl::instance()->signalDevice4GPurchased(m_devSN, m_devId);
        accept();
        return;
    }
    m_retry = false;
    ui->errorHintLb->clear();
    fillLabels();
    requestCode();
}

void PurchaseGuidanceDlg::slotCloseBtnClicked()
{
    if (!m_retry)
        emit ModuleSignalCtrl::instance()->signalDevice4GPurchased(m_devSN, m_devId);
    accept();
}

void PurchaseGuidanceDlg::showEvent(QShowEvent *event)
{
    if (m_layoutPending) {
        m_layoutPending = false;
        firstLayout();
    }
    QDialog::showEvent(event);
}

void PurchaseGuidanceDlg::firstLayout()
{
    QWidget *anchorWidget = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->isVisible()) {
            anchorWidget = w;
            break;
        }
    const QPoint anchor = anchorWidget ? anchorWidget->mapToGlobal(anchorWidget->rect().center()) : QCursor::pos();
    const QRect screen = screenGeometryAt(anchor);
    if (!screen.isValid())
        return;
    const int S = screen.width();
    const int a = S / 14;
    ui->widget->setFixedSize(a, a);
    ui->okBtn->setFixedSize(a, 30);
    const int nameH = ui->devNameLb->sizeHint().height();
    const int snH = ui->devSNLb->sizeHint().height();
    ui->qrCodeWt->setFixedHeight(a + nameH + snH + 60);
    ui->titleLabel->ensurePolished();   // the style sheet sets the font size
    const QFontMetrics fm(ui->titleLabel->font());
    const int t = fm.boundingRect(QRect(0, 0, S / 7, 100000), Qt::TextWordWrap | Qt::AlignCenter,
                                  ui->titleLabel->text()).height();
    ui->topWt->setFixedHeight(a + nameH + snH + ui->btnClose->height() + t + 120);
    const int errH = ui->errorHintLb->sizeHint().height();
    setFixedSize(S / 7, errH + ui->topWt->height() + ui->okBtn->height() + 45);
    QRect r(QPoint(0, 0), size());
    r.moveCenter(anchorWidget ? anchor : screen.center());
    move(r.topLeft());
}
