#include "watch_preset_dlg.h"
#include "ui_watch_preset_dlg.h"

#include "preset_dialogs.h"
#include "ptz_command.h"
#include "ptz_preset_widget.h"

#include <QMessageBox>
#include <QStandardItemModel>

namespace {

QString watchMarkSuffix()
{
    return QLatin1Char('(') + QCoreApplication::translate("WatchPresetDlg", "watch postion") + QLatin1Char(')');
}

} // namespace

WatchPresetDlg::WatchPresetDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), ui(new Ui::WatchPresetDlg),
      m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    setWindowTitle(tr("preset set"));
    ui->m_btnGet->setText(tr("Get"));
    ui->m_btnCall->setText(tr("Call"));
    ui->m_btnSet->setText(tr("Set"));
    ui->m_btnDelete->setText(tr("Delete"));
    connect(ui->m_btnGet, &QPushButton::clicked, this, &WatchPresetDlg::on_GetBtnClicked);
    connect(ui->m_btnCall, &QPushButton::clicked, this, &WatchPresetDlg::on_CallBtnClicked);
    connect(ui->m_btnSet, &QPushButton::clicked, this, &WatchPresetDlg::on_SetBtnClicked);
    connect(ui->m_btnDelete, &QPushButton::clicked, this, &WatchPresetDlg::on_DeleteBtnClicked);
    ui->m_listview->setModel(m_model);
    ui->m_listview->setFocus(Qt::OtherFocusReason);
}

WatchPresetDlg::~WatchPresetDlg() { delete ui; }

void WatchPresetDlg::loadPresets(DKV_DEV_INFO *device, const VEC_PTZPRESET &presets)
{
    if (!device)
        return;
    m_marked = nullptr;
    m_device = device;
    m_presets = presets;
    m_model->clear();
    for (const PtzPresetEntry &e : m_presets) {
        const QString token = QString::fromUtf8(e.text);
        if (isListedPresetToken(token))
            m_model->appendRow(new QStandardItem(presetRowText(token)));
    }
    m_lastResult = PtzCommand::getWatchGuard().send(m_device);
}

void WatchPresetDlg::showWatchPreset(int preset)
{
    clearWatchMark();
    // a substring test: the number also matches longer tokens that contain it
    const QString number = QString::number(preset);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->text().contains(number)) {
            setWatchMark(m_model->index(row, 0));
            return;
        }
    }
}

void WatchPresetDlg::clearWatchMark()
{
    if (!m_marked)
        return;
    const QString text = m_marked->text();
    const int open = text.indexOf(QLatin1Char('('));
    if (open >= 0)
        m_marked->setText(text.left(open));
}

void WatchPresetDlg::setWatchMark(const QModelIndex &index)
{
    QStandardItem *item = m_model->itemFromIndex(index);
    if (!item)
        return;
    m_marked = item;
    if (!item->text().contains(QLatin1Char('(')))
        item->setText(item->text() + watchMarkSuffix());
}

void WatchPresetDlg::on_GetBtnClicked()
{
    if (m_device)
        m_lastResult = PtzCommand::getWatchGuard().send(m_device);
}

void WatchPresetDlg::on_CallBtnClicked()
{
    if (m_device)
        m_lastResult = PtzCommand::callWatchGuard().send(m_device);
}

void WatchPresetDlg::on_DeleteBtnClicked()
{
    if (m_device)
        m_lastResult = PtzCommand::deleteWatchGuard().send(m_device);
    if (m_lastResult == 0)
        clearWatchMark();
}

void WatchPresetDlg::on_SetBtnClicked()
{
    const QModelIndexList rows = ui->m_listview->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, tr("Hint"), tr("please select a preset point"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    if (m_device)
        m_lastResult = PtzCommand::deleteWatchGuard().send(m_device);
    if (m_lastResult == 0)
        clearWatchMark();
    // a mark left on by a refused delete is not a part of the token
    QString text = m_model->data(rows.first()).toString();
    if (text.endsWith(watchMarkSuffix()))
        text.chop(watchMarkSuffix().size());
    const QString token = presetTokenOfRow(text);
    if (token.isEmpty())
        return;
    if (m_device)
        m_lastResult = PtzCommand::setWatchGuard(token).send(m_device);
    if (m_lastResult == 0)
        setWatchMark(rows.first());
}
