#pragma once
// The PTZ panel under the live view's device tree. Its pages (presets, tracks, cruises,
// 3D locate) and their commands join the panel with the PTZ console; this is the panel
// the device list places, hides and reaches, with the calls it makes on it.

#include <QWidget>

class QLabel;
class QStackedWidget;
class QPushButton;
struct DKV_DEV_INFO;
struct TDevResponseInfo;

// Enables or disables every QWidget child of the object (not the object itself).
void setChildWidgetsEnabled(QObject *parent, bool enabled);

class MainviewPTZWidget : public QWidget
{
    Q_OBJECT
public:
    enum Page { PagePreset = 1, PageLocus = 2, PageCruise = 3, PageLocate = 4 };

    explicit MainviewPTZWidget(QWidget *parent = nullptr);

    void setDevice(DKV_DEV_INFO *device) { m_device = device; }
    DKV_DEV_INFO *device() const { return m_device; }

    // Turns the three page buttons back on.
    void enableButtons();
    // A device reply for the panel; unforced, only reply type 21 of the current device
    // is taken. Returns whether it was taken.
    bool handleDeviceResponse(const TDevResponseInfo *reply, bool forced);
    void showPresetPage();
    // 1 preset, 2 locus, 3 cruise, 4 locate; other values are ignored.
    void switchPage(int page);
    int currentPage() const { return m_page; }

private:
    DKV_DEV_INFO *m_device = nullptr;
    int m_page = PagePreset;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_buttons[3] = {};
};
