#pragma once
// The PTZ panel's first page: the presets the device listed, with call, add, delete and
// the watch-guard dialog. Answers reach it only through the panel's parser.

#include "ptz_pages.h"

class AddPresetDlg;
class DelPresetDlg;
class QNvrWebMessageBox;
class QPushButton;
class QListView;
class QStandardItemModel;
class RunPresetDlg;
class WatchPresetDlg;

namespace Ui { class PTZPresetWidget; }

// Whether a preset token gets a list row: no "s", no "o", and "#" only as the first character.
bool isListedPresetToken(const QString &token);
// The row text of a preset token.
QString presetRowText(const QString &token);

class PTZPresetWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZPresetWidget(MainviewPTZWidget *panel);
    ~PTZPresetWidget() override;

    // Also shows the watch button, except for the two ONVIF kinds.
    void setDevice(DKV_DEV_INFO *device) override;
    // Replaces the page's copy and rebuilds the rows from the listed tokens.
    void setPresetList(const VEC_PTZPRESET &list);
    const VEC_PTZPRESET &presetList() const { return m_presets; }
    // The watch-guard preset the device reported; marks its row in the watch dialog.
    void showWatchPreset(int preset);
    int watchPreset() const { return m_watchPreset; }

    QPushButton *watchButton() const;
    QListView *listView() const;
    QStandardItemModel *model() const { return m_model; }
    AddPresetDlg *addDialog() const { return m_addDlg; }
    RunPresetDlg *runDialog() const { return m_runDlg; }
    DelPresetDlg *delDialog() const { return m_delDlg; }
    WatchPresetDlg *watchDialog() const { return m_watchDlg; }
    QNvrWebMessageBox *hintBox() const { return m_hint; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_m_btnPresetRun_clicked();
    void on_m_btnPresetEdit_clicked();
    void on_m_btnPresetDelte_clicked();
    void on_m_btnPresetWatch_clicked();

private:
    // token of the first selected row; false without a selection
    bool selectedToken(QString *token, QModelIndex *index) const;
    void showHint();

    Ui::PTZPresetWidget *ui;
    VEC_PTZPRESET m_presets;
    int m_watchPreset = 0;
    QStandardItemModel *m_model;
    AddPresetDlg *m_addDlg;
    RunPresetDlg *m_runDlg;
    DelPresetDlg *m_delDlg;
    WatchPresetDlg *m_watchDlg;
    QNvrWebMessageBox *m_hint;
};
