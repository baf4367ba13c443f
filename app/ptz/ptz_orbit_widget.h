#pragma once
// The PTZ panel's track page: the device's recorded tracks, run, stop and the editor that
// records a track and switches humanoid tracking for tracks that can do it.

#include "drop_shadow_widget.h"
#include "ptz_pages.h"

class PTZOrbitEditWidget;
class QNvrWebMessageBox;
class QListView;
class QStandardItemModel;

namespace Ui {
class PTZOrbitWidget;
class PTZOrbitEditWidget;
}

class PTZOrbitWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZOrbitWidget(MainviewPTZWidget *panel);
    ~PTZOrbitWidget() override;

    void setLocusInfo(int lineMax);
    int locusLineMax() const { return m_lineMax; }

    QListView *listView() const;
    QStandardItemModel *model() const { return m_model; }
    PTZOrbitEditWidget *editor() const { return m_editor; }
    QNvrWebMessageBox *hintBox() const { return m_hint; }

private slots:
    void on_m_btnOrbitRun_clicked();
    void on_m_btnOrbitStop_clicked();
    void on_m_btnOrbitEdit_clicked();

private:
    Ui::PTZOrbitWidget *ui;
    int m_lineMax = 0;
    QStandardItemModel *m_model;
    QNvrWebMessageBox *m_hint;
    PTZOrbitEditWidget *m_editor;
};

class PTZOrbitEditWidget : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit PTZOrbitEditWidget(QWidget *parent = nullptr);
    ~PTZOrbitEditWidget() override;

    void setDevice(DKV_DEV_INFO *device) { m_device = device; }
    void setLineCount(int count) { m_lineCount = count; }
    void setLocusList(const QVector<PtzLocusLine> &list);
    void refreshView();

    bool isRecording() const { return m_recording; }
    const QVector<PtzLocusLine> &locusList() const { return m_loci; }
    QNvrWebMessageBox *messageBox() const { return m_message; }

public slots:
    void orbitRouteChange(int index);
    void onTrackStatusChange(int state);

private slots:
    void on_m_btnRecord_clicked();
    void on_m_btnClose_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void hint(const QString &text);
    // shows the humanoid box for the track when it can track, checked for type 2
    void showTrackBox(int track);

    Ui::PTZOrbitEditWidget *ui;
    bool m_recording = false;
    QNvrWebMessageBox *m_message;
    DKV_DEV_INFO *m_device = nullptr;
    int m_lineCount = 0;
    QVector<PtzLocusLine> m_loci;
};
