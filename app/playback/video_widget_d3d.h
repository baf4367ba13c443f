#pragma once
// The Direct3D cell of the playback grid. Its surface is drawn by Direct3D, so the
// record-status strip, the renderer's message label and the monitor label are frameless
// translucent tool windows placed in screen coordinates over the cell, shown only once
// the cell is on top of the screen at its centre; the reminder panel is a translucent
// child. It also zooms the picture by the mouse wheel.

#include "d3d_render2.h"

#include <QPointer>

class ComboRemindWidget;
class QLabel;
class QTimer;
class VideoRecordStatus;

class VideoWidget_D3D : public D3DRender2
{
    Q_OBJECT
public:
    explicit VideoWidget_D3D(QWidget *parent = nullptr);
    ~VideoWidget_D3D() override;

    void setPaused(bool on);
    bool isPaused() const { return m_cellPaused; }
    void setStopped(bool on);
    void setRecordStatus(bool on);
    bool recordStatus() const { return m_recordStatusOn; }
    void setRecordTimePaused(bool paused);
    void showMonitorMessage(const QString &text);
    void hideMonitorMessage();
    bool needIdleMonitor() const;
    void startIdleMonitor();
    bool wakeLowPowerDevice();
    void ctrlMessageLabel(const QString &message) override;
    // The playback windows and the grid call this after they moved or changed.
    void updateOverlaysIfVisible();
    void setZoomMode(bool on);
    bool zoomMode() const { return m_zoomMode; }
    // One wheel step at widget point (x, y): in or out.
    void zoomAt(int x, int y, bool in);

    VideoRecordStatus *recordStatusStrip() const { return m_recordStatus; }
    ComboRemindWidget *remindWidget() const { return m_remindWidget; }
    QLabel *monitorLabel() const { return m_monitorLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    bool isCheckShownPending() const;

signals:
    void signalPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

public slots:
    void onWakeLowPowerTimeOut();
    void slotPurchaseBtnClicked();
    void slotCheckShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void layoutOverlays();

private:
    void updateReminder();
    void clearMonitorLabel();
    void placeMonitorLabel(int top);
    void showOverlay(QWidget *window);

    bool m_cellPaused = false;
    QTimer *m_checkShownTimer = nullptr;
    bool m_recordStatusOn = false;
    VideoRecordStatus *m_recordStatus = nullptr;   // owned
    ComboRemindWidget *m_remindWidget = nullptr;
    QLabel *m_monitorLabel = nullptr;
    bool m_overlaysShown = false;   // the last check found the cell on top
    QPointer<QTimer> m_wakeTimer;   // the player's, while this cell runs its wake-up
};
