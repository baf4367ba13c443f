#pragma once
// The PTZ panel under the live view's device tree. It steers the device of the selected
// playing pane (direction pad at the slider's speed, zoom, focus, iris, reset), hosts the
// four PTZ pages and keeps the device's PTZ answer lists, which the pages read.
// GUI thread only.

#include "ptz_records.h"

#include <QWidget>

#include <functional>

class PTZCruiseWidget;
class PTZLocateWidget;
class PTZOrbitWidget;
class PTZPresetWidget;
class PtzCommand;
struct DKV_DEV_INFO;
struct TDevResponseInfo;

namespace Ui { class MainviewPTZWidget; }

// Enables or disables every QWidget among the object's descendants (not the object itself).
void setChildWidgetsEnabled(QObject *object, bool enabled);

class MainviewPTZWidget : public QWidget
{
    Q_OBJECT
public:
    enum Page { PagePreset = 1, PageLocus = 2, PageCruise = 3, PageLocate = 4 };

    // parent: the live view's device list (the way to the selected pane)
    explicit MainviewPTZWidget(QWidget *parent = nullptr);
    ~MainviewPTZWidget() override;

    // 0 with the selected pane's device; -1 without a live view; -2 when the selected
    // pane is not both selected and playing. device is untouched on failure.
    int getCurrentDevice(DKV_DEV_INFO *&device) const;
    // The lookup of the selected pane's device, set by the live view that hosts the panel
    // (or a test); without one there is no live view (-1).
    void setCurrentDeviceSource(std::function<int(DKV_DEV_INFO *&)> source) { m_deviceSource = std::move(source); }

    // Entry of every PTZ answer. Unforced (LAN status event): taken only for event 21
    // from the current device's login handle. Forced (cloud answer 8197): taken only
    // when its "<DevId>" names the current device. Returns whether it was parsed.
    bool handleDeviceResponse(const TDevResponseInfo *reply, bool force);
    // 0 handled; -1 null text; -3 preset answer without a line feed; -2 without "^".
    int AnalyzeData(const char *pData, VEC_PTZPRESET &vecPreset);

    // Empties the preset list, shows the preset page and fits the page buttons to the
    // current device.
    void showPresetPage();
    // 1 preset, 2 track lines, 3 cruise, 4 locate; other values are ignored.
    void switchPage(int page);
    // The page on show (a Page value), 0 before the first switch.
    int currentPage() const;
    // Turns the zoom row back on.
    void enableButtons();

    // Sends the list requests of the four pages to the current device.
    void requestLists();

    // answer state, read by the pages
    const VEC_PTZPRESET &presetList() const { return m_vecPreset; }
    int locusLineMax() const { return m_locusLineMax; }
    const QVector<PtzLocusLine> &locusLines() const { return m_vecLocusLine; }
    const PtzOrbitCfg &orbitCfg() const { return m_orbitCfg; }
    const QVector<PtzOrbitPoint> &normalLines() const { return m_vecNormalLine; }
    const QVector<PtzOrbitPoint> &trackLines() const { return m_vecTrackLine; }
    const PtzLocateCfg &locateCfg() const { return m_locateCfg; }
    int ptzSpeed() const { return m_ptzSpeed; }

    PTZPresetWidget *presetWidget() const { return m_presetWidget; }
    PTZOrbitWidget *orbitWidget() const { return m_orbitWidget; }
    PTZCruiseWidget *cruiseWidget() const { return m_cruiseWidget; }
    PTZLocateWidget *locateWidget() const { return m_locateWidget; }

public slots:
    void setsldSpeedValue(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_m_btnUp_pressed();
    void on_m_btnUp_released();
    void on_m_btnLeftUp_pressed();
    void on_m_btnLeftUp_released();
    void on_m_btnRightUp_pressed();
    void on_m_btnRightUp_released();
    void on_m_btnLeft_pressed();
    void on_m_btnLeft_released();
    void on_m_btnAuto_clicked();
    void on_m_btnRight_pressed();
    void on_m_btnRight_released();
    void on_m_btnLeftDown_pressed();
    void on_m_btnLeftDown_released();
    void on_m_btnDown_pressed();
    void on_m_btnDown_released();
    void on_m_btnRightDown_pressed();
    void on_m_btnRightDown_released();
    void on_m_btnLightAdd_pressed();
    void on_m_btnLightAdd_released();
    void on_m_btnLightSub_pressed();
    void on_m_btnLightSub_released();
    void on_m_btnFocusAdd_pressed();
    void on_m_btnFocusAdd_released();
    void on_m_btnFocusSub_pressed();
    void on_m_btnFocusSub_released();
    void on_m_btnRangeAdd_pressed();
    void on_m_btnRangeAdd_released();
    void on_m_btnRangeSub_pressed();
    void on_m_btnRangeSub_released();
    void on_m_btnPreset_clicked();
    void on_m_btnOrbit_clicked();
    void on_m_btnCruise_clicked();
    void on_m_btnAdvanced_clicked();

private:
    void fitTabCaptions();
    // sends to the current device; nothing without one
    void sendToCurrent(const PtzCommand &command);
    void sendMove(int direction);
    void sendZoom(bool inButton);
    void parseLocate(const QString &text);
    void parseLocus(const QString &text);
    void parseOrbit(const QString &text);
    int parsePresets(const QString &text, VEC_PTZPRESET &vecPreset);
    void setupSkins();

    Ui::MainviewPTZWidget *ui;
    std::function<int(DKV_DEV_INFO *&)> m_deviceSource;
    PTZPresetWidget *m_presetWidget = nullptr;
    PTZOrbitWidget *m_orbitWidget = nullptr;
    PTZCruiseWidget *m_cruiseWidget = nullptr;
    PTZLocateWidget *m_locateWidget = nullptr;

    VEC_PTZPRESET m_vecPreset;
    int m_locusLineMax = 0;
    QVector<PtzLocusLine> m_vecLocusLine;
    PtzOrbitCfg m_orbitCfg;
    QVector<PtzOrbitPoint> m_vecNormalLine;
    QVector<PtzOrbitPoint> m_vecTrackLine;
    PtzLocateCfg m_locateCfg;
    int m_ptzSpeed = 5;
};
