#pragma once
// The watch-guard dialog of the preset page: the device's presets with the watch position
// marked, and Get, Call, Set and Delete of that position. The mark follows the device's
// GetWatchGuard answer and the results of the dialog's own commands.

#include "ptz_records.h"

#include <QDialog>

class QModelIndex;
class QStandardItem;
class QStandardItemModel;
struct DKV_DEV_INFO;

namespace Ui { class WatchPresetDlg; }

class WatchPresetDlg : public QDialog
{
    Q_OBJECT
public:
    explicit WatchPresetDlg(QWidget *parent = nullptr);
    ~WatchPresetDlg() override;

    // A null device keeps everything from the last load; otherwise rebuilds the rows and
    // asks the device for its watch position.
    void loadPresets(DKV_DEV_INFO *device, const VEC_PTZPRESET &presets);
    // Marks the first row whose text contains the number.
    void showWatchPreset(int preset);
    void clearWatchMark();
    void setWatchMark(const QModelIndex &index);

    QStandardItemModel *model() const { return m_model; }
    QStandardItem *markedItem() const { return m_marked; }
    int lastResult() const { return m_lastResult; }
    DKV_DEV_INFO *device() const { return m_device; }

public slots:
    void on_GetBtnClicked();
    void on_CallBtnClicked();
    void on_SetBtnClicked();
    void on_DeleteBtnClicked();

private:
    Ui::WatchPresetDlg *ui;
    QStandardItemModel *m_model;
    DKV_DEV_INFO *m_device = nullptr;
    VEC_PTZPRESET m_presets;
    QStandardItem *m_marked = nullptr;
    int m_lastResult = -1;
};
