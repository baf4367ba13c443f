#pragma once
// The PTZ panel's cruise page: the device's normal and tracking cruise routes, run, stop
// and the editor of a route's points (preset and stay time).

#include "drop_shadow_widget.h"
#include "ptz_pages.h"

class PTZCruiseEditWidget;
class QNvrWebMessageBox;
class QListView;
class QStandardItemModel;

namespace Ui {
class PTZCruiseWidget;
class ptzcruiseeditwidget;
}

class PTZCruiseWidget : public PTZPageBase
{
    Q_OBJECT
public:
    explicit PTZCruiseWidget(MainviewPTZWidget *panel);
    ~PTZCruiseWidget() override;

    // Takes the route counts and rebuilds the rows.
    void setOrbitInfo(const PtzOrbitCfg &cfg);
    int normalRouteCount() const { return m_normalCount; }
    int trackRouteCount() const { return m_trackCount; }

    QListView *listView() const;
    QStandardItemModel *model() const { return m_model; }
    PTZCruiseEditWidget *editor() const { return m_editor; }
    QNvrWebMessageBox *hintBox() const { return m_hint; }

private slots:
    void on_m_btnCruiseRun_clicked();
    void on_m_btnCruiseStop_clicked();
    void on_m_btnCruiseEdit_clicked();

private:
    Ui::PTZCruiseWidget *ui;
    int m_normalCount = 0;
    int m_trackCount = 0;
    QStandardItemModel *m_model;
    QNvrWebMessageBox *m_hint;
    PTZCruiseEditWidget *m_editor;
};

class PTZCruiseEditWidget : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit PTZCruiseEditWidget(QWidget *parent = nullptr);
    ~PTZCruiseEditWidget() override;

    void setDevice(DKV_DEV_INFO *device) { m_device = device; }
    void setOrbitConfig(const PtzOrbitCfg &cfg) { m_cfg = cfg; }
    void setPresetList(const VEC_PTZPRESET &list);
    void setNormalPoints(const QVector<PtzOrbitPoint> &points);
    void setTrackPoints(const QVector<PtzOrbitPoint> &points);
    // Rebuilds the route list, preset list, stay times and table from the copies.
    void refreshView();

    const QVector<PtzOrbitPoint> &normalPoints() const { return m_normal; }
    const QVector<PtzOrbitPoint> &trackPoints() const { return m_track; }
    QNvrWebMessageBox *messageBox() const { return m_message; }

public slots:
    void cruiseRouteChange(int index);

private slots:
    void on_m_btnClose_clicked();
    void on_m_btnAdd_clicked();
    void on_m_btnDelete_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void hint(const QString &text);
    // route number and type (1 normal, 2 tracking) of the route list's current entry
    bool currentRoute(int *route, int *type) const;
    void requestList();

    Ui::ptzcruiseeditwidget *ui;
    QNvrWebMessageBox *m_message;
    QStandardItemModel *m_table = nullptr;
    DKV_DEV_INFO *m_device = nullptr;
    PtzOrbitCfg m_cfg;
    VEC_PTZPRESET m_presets;
    QVector<PtzOrbitPoint> m_normal;
    QVector<PtzOrbitPoint> m_track;
};
