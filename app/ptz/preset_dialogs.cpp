#include "preset_dialogs.h"
#include "ui_add_preset_dlg.h"
#include "ui_del_preset_dlg.h"
#include "ui_run_preset_dlg.h"

#include "dkv_dev_info.h"
#include "ptz_command.h"
#include "skin_utils.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QStandardItemModel>

namespace {

constexpr int kProtocolOnvif = 1;
constexpr int kProtocolRtsp = 2;

void fillNumbers(QComboBox *box)
{
    for (int i = 1; i <= 255; ++i)
        box->addItem(QString::number(i));
    box->setCurrentIndex(0);
}

void skinClose(QPushButton *button)
{
    setButtonSkin(button, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
}

} // namespace

QString presetTokenOfRow(const QString &rowText)
{
    const int colon = rowText.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    return rowText.mid(colon + 1);
}

// ---- AddPresetDlg

AddPresetDlg::AddPresetDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::AddPresetDlg)
{
    ui->setupUi(this);
    fillNumbers(ui->m_cbBoxPreset);
    ui->m_lineEditPreset->setMaxLength(12);
    // No CJK ideographs (the device cannot store them), no "^" (the separator of the
    // device's preset list) and no control characters, so a stored name lists back.
    ui->m_lineEditPreset->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[^\\x{4E00}-\\x{9FA5}\\^\\x{0}-\\x{1F}\\x{7F}]*$")),
        ui->m_lineEditPreset));
    skinClose(ui->m_btnClose);
    for (QPushButton *b : {ui->m_btnOK, ui->m_btnCancle})
        setButtonSkin(b, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                      QStringLiteral("btnCommonA.png"));
    ui->m_lblTitle->setText(tr("Add Preset Point"));
    ui->m_lblPreset->setText(tr("Preset Point"));
    ui->m_btnOK->setText(tr("OK"));
    ui->m_btnCancle->setText(tr("Cancel"));
}

AddPresetDlg::~AddPresetDlg() { delete ui; }

bool AddPresetDlg::usesName() const
{
    return m_device
           && (m_device->iChannelProtocol == kProtocolOnvif || m_device->iChannelProtocol == kProtocolRtsp);
}

void AddPresetDlg::arrangeForDevice()
{
    const int w = width();
    ui->m_lblTitle->setGeometry(w / 2 - 48, 0, 96, 22);
    ui->m_btnClose->setGeometry(w - 22, 0, 20, 20);
    ui->m_lblPreset->setGeometry(40, 50, 80, 22);
    ui->m_lblTextInfo->setGeometry(40, 82, 180, 22);
    ui->m_btnOK->setGeometry(120, 114, 75, 23);
    ui->m_btnCancle->setGeometry(210, 114, 75, 23);
    const bool name = usesName();
    ui->m_lineEditPreset->setGeometry(135, 50, 100, 22);
    ui->m_cbBoxPreset->setGeometry(135, 50, 100, 22);
    ui->m_lineEditPreset->setVisible(name);
    ui->m_cbBoxPreset->setVisible(!name);
    ui->m_cbBoxPreset->setCurrentIndex(lowestFreeNumber() - 1);
}

int AddPresetDlg::lowestFreeNumber() const
{
    QSet<QString> taken;
    if (QStandardItemModel *model = pageModel())
        for (int row = 0; row < model->rowCount(); ++row)
            taken.insert(presetTokenOfRow(model->item(row)->text()));
    for (int n = 1; n <= 255; ++n)
        if (!taken.contains(QString::number(n)))
            return n;
    return 1;   // every number is stored: the first, whose store asks to overwrite
}

QStandardItemModel *AddPresetDlg::pageModel() const
{
    QWidget *page = parentWidget();
    return page ? page->findChild<QStandardItemModel *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AddPresetDlg::on_m_btnOK_clicked()
{
    if (!parentWidget())
        return;
    const QString preset = usesName() ? ui->m_lineEditPreset->text() : ui->m_cbBoxPreset->currentText();
    if (preset.isEmpty()) {
        ui->m_lblTextInfo->setText(tr("The Preset point can not be empty"));
        return;
    }
    // both forms carry the same value; one that does not fit is refused whole
    if (!PtzCommand::setPreset(preset, true).isValid()) {
        ui->m_lblTextInfo->setText(tr("The Preset point name is too long"));
        return;
    }
    QStandardItemModel *model = pageModel();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QString token = presetTokenOfRow(model->item(row)->text());
        if (token.isEmpty() || token != preset)
            continue;
        QMessageBox box(QMessageBox::NoIcon, tr("Tips"), tr("Whether to overwrite the previous preset point position"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setButtonText(QMessageBox::Yes, tr("Yes"));
        box.setButtonText(QMessageBox::No, tr("No"));
        if (box.exec() != QMessageBox::Yes)
            return;
        if (m_device) {
            PtzCommand::setPreset(preset, true).send(m_device);
            PtzCommand::getPresetList().send(m_device);
        }
        ui->m_lblTextInfo->clear();
        close();
        return;
    }
    if (m_device && PtzCommand::setPreset(preset, false).send(m_device) == 0) {
        if (model)
            model->appendRow(new QStandardItem(tr("Preset point:%1").arg(preset)));
        PtzCommand::getPresetList().send(m_device);
    }
    ui->m_lblTextInfo->clear();
    close();
}

void AddPresetDlg::on_m_btnCancle_clicked()
{
    ui->m_lblTextInfo->clear();
    reject();
}

void AddPresetDlg::on_m_btnClose_clicked() { on_m_btnCancle_clicked(); }

void AddPresetDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape and every other key are swallowed: the dialog closes only by its buttons
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        on_m_btnOK_clicked();
}

void AddPresetDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}

// ---- DelPresetDlg

DelPresetDlg::DelPresetDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::DelPresetDlg)
{
    ui->setupUi(this);
    fillNumbers(ui->m_cbxPreset);
    skinClose(ui->m_btnClose);
    ui->m_lbTitle->setText(tr("Delete Preset Point"));
    ui->m_lbPreset->setText(tr("Preset Point"));
    ui->m_btnDel->setText(tr("Del"));
}

DelPresetDlg::~DelPresetDlg() { delete ui; }

void DelPresetDlg::on_m_btnDel_clicked()
{
    if (m_device)
        PtzCommand::clearPreset(ui->m_cbxPreset->currentText().toInt()).send(m_device);
}

void DelPresetDlg::on_m_btnClose_clicked()
{
    ui->m_lbTextInfo->clear();
    reject();
}

void DelPresetDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}

// ---- RunPresetDlg

RunPresetDlg::RunPresetDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::RunPresetDlg)
{
    ui->setupUi(this);
    fillNumbers(ui->m_cbxPreset);
    skinClose(ui->m_btnClose);
    ui->m_lbTitle->setText(tr("Run Preset Point"));
    ui->m_lbPreset->setText(tr("Preset Point"));
    ui->m_btnRun->setText(tr("Run"));
}

RunPresetDlg::~RunPresetDlg() { delete ui; }

void RunPresetDlg::on_m_btnRun_clicked()
{
    if (m_device)
        PtzCommand::callPreset(ui->m_cbxPreset->currentText().toInt()).send(m_device);
}

void RunPresetDlg::on_m_btnClose_clicked()
{
    ui->m_lbTextInfo->clear();
    reject();
}

void RunPresetDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip();
}
