#include "ptz_preset_widget.h"
#include "ui_ptz_preset_widget.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "mainview_ptz_widget.h"
#include "preset_dialogs.h"
#include "ptz_command.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"
#include "watch_preset_dlg.h"

#include <QEvent>
#include <QMessageBox>
#include <QStandardItemModel>

namespace {

constexpr int kKindOnvifIpc = 4;
constexpr int kKindOnvifNvr = 8;

} // namespace

bool isListedPresetToken(const QString &token)
{
    return !token.contains(QLatin1Char('s')) && !token.contains(QLatin1Char('o'))
           && token.lastIndexOf(QLatin1Char('#')) <= 0;
}

QString presetRowText(const QString &token)
{
    return QCoreApplication::translate("PTZPresetWidget", "Preset point") + QLatin1Char(':') + token;
}

PTZPresetWidget::PTZPresetWidget(MainviewPTZWidget *panel)
    : PTZPageBase(panel), ui(new Ui::PTZPresetWidget), m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(202, 203, 205));
    setPalette(pal);
    setAutoFillBackground(true);

    struct Skin { QPushButton *button; const char *image; const char *tip; };
    const Skin skins[] = {
        {ui->m_btnPresetRun, "ptz_presetRun", QT_TR_NOOP("Call preset point")},
        {ui->m_btnPresetEdit, "ptz_presetEdit", QT_TR_NOOP("Add a preset point")},
        {ui->m_btnPresetDelte, "ptz_presetDelete", QT_TR_NOOP("Delete preset points")},
        {ui->m_btnPresetWatch, "ptz_watch", QT_TR_NOOP("set watch points")},
    };
    for (const Skin &s : skins) {
        const QString x = QLatin1String(s.image);
        setButtonSkin(s.button, SkinPtz, x + ".png", x + "A.png", x + "A.png");
        s.button->setToolTip(tr(s.tip));
        s.button->installEventFilter(this);
    }
    ui->m_listView->setModel(m_model);

    m_addDlg = new AddPresetDlg(this);
    m_runDlg = new RunPresetDlg(this);
    m_delDlg = new DelPresetDlg(this);
    m_watchDlg = new WatchPresetDlg(this);
    m_hint = new QNvrWebMessageBox(this);
}

PTZPresetWidget::~PTZPresetWidget()
{
    delete m_addDlg;
    delete m_runDlg;
    delete m_delDlg;
    delete m_watchDlg;
    delete m_hint;
    delete ui;
}

QPushButton *PTZPresetWidget::watchButton() const { return ui->m_btnPresetWatch; }
QListView *PTZPresetWidget::listView() const { return ui->m_listView; }

void PTZPresetWidget::setDevice(DKV_DEV_INFO *device)
{
    PTZPageBase::setDevice(device);
    const bool onvif = device && (device->eDevKind == kKindOnvifIpc || device->eDevKind == kKindOnvifNvr);
    ui->m_btnPresetWatch->setVisible(!onvif);
}

void PTZPresetWidget::setPresetList(const VEC_PTZPRESET &list)
{
    m_presets = list;
    m_model->clear();
    for (const PtzPresetEntry &e : m_presets) {
        const QString token = QString::fromUtf8(e.text);
        if (isListedPresetToken(token))
            m_model->appendRow(new QStandardItem(presetRowText(token)));
    }
}

void PTZPresetWidget::showWatchPreset(int preset)
{
    m_watchPreset = preset;
    m_watchDlg->showWatchPreset(preset);
}

bool PTZPresetWidget::selectedToken(QString *token, QModelIndex *index) const
{
    const QModelIndexList rows = ui->m_listView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    *index = rows.first();
    *token = presetTokenOfRow(m_model->data(rows.first()).toString());
    return true;
}

void PTZPresetWidget::showHint()
{
    m_hint->setTitle(tr("Hint"));
    m_hint->setText(tr("Please select a preset point"));
    m_hint->show();
}

void PTZPresetWidget::on_m_btnPresetRun_clicked()
{
    QString token;
    QModelIndex index;
    if (selectedToken(&token, &index)) {
        if (!token.isEmpty() && m_device)
            PtzCommand::callPreset(token).send(m_device);
        return;
    }
    if (m_device && isCloudDevice(m_device) && m_model->rowCount() == 0) {
        m_runDlg->setDevice(m_device);
        m_runDlg->show();
        return;
    }
    showHint();
}

void PTZPresetWidget::on_m_btnPresetDelte_clicked()
{
    QString token;
    QModelIndex index;
    if (selectedToken(&token, &index)) {
        if (token.isEmpty() || !m_device)
            return;
        // the row goes at once; the list answer that follows decides what shows
        m_model->removeRow(index.row());
        PtzCommand::clearPreset(token).send(m_device);
        PtzCommand::getPresetList().send(m_device);
        return;
    }
    if (m_device && isCloudDevice(m_device) && m_model->rowCount() == 0) {
        m_delDlg->setDevice(m_device);
        m_delDlg->show();
        return;
    }
    showHint();
}

void PTZPresetWidget::on_m_btnPresetEdit_clicked()
{
    m_addDlg->setDevice(m_device);
    m_addDlg->arrangeForDevice();
    m_addDlg->show();
}

void PTZPresetWidget::on_m_btnPresetWatch_clicked()
{
    m_watchDlg->loadPresets(m_device, m_presets);
    m_watchDlg->show();
}

bool PTZPresetWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress) {
        const bool ours = watched == ui->m_btnPresetWatch || watched == ui->m_btnPresetRun
                          || watched == ui->m_btnPresetEdit || watched == ui->m_btnPresetDelte;
        DKV_DEV_INFO *device = nullptr;
        if (ours && m_panel)
            m_panel->getCurrentDevice(device);
        const QString text = device ? ptzRestrictionText(device) : QString();
        if (!text.isEmpty()) {
            QMessageBox::warning(nullptr, tr("Tips"), text, QMessageBox::Ok);
            return true;
        }
    }
    return PTZPageBase::eventFilter(watched, event);
}
