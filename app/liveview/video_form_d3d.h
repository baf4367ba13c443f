#pragma once
// The live pane drawn with Direct3D. The pane is a native window, so its button bar,
// badge, drive-away banner and message line are frameless tool windows placed in screen
// coordinates over it; it paints its own logo.

#include "d3d_render.h"
#include "live_pane.h"

class VideoForm_D3D : public LivePane<D3DRender>
{
    Q_OBJECT
public:
    VideoForm_D3D(MainviewVideoWidget *grid, int viewIndex);
    ~VideoForm_D3D() override;

    bool isLogoHidden() const override { return m_logoHidden; }
    void showMessage(const QString &text) override;
    void hideMessage() override;
    // Places the overlay windows over the pane again (the main window moved).
    void updateOverlayPositions();
    // Keeps the overlay windows above other windows (while a floating window holds the
    // grid) or lets them stack normally.
    void setOverlaysOnTop(bool on);
    // Electronic zoom by the wheel; leaving it shows the whole picture again.
    void setZoomEnabled(bool on);
    bool isZoomEnabled() const { return m_zoomActive; }
    // The zoom state the renderer shows: scale 1.0 is the whole picture.
    double zoomScale() const;
    QRectF zoomRect() const;
    // One wheel step of the electronic zoom at a pane point, in or out.
    void zoomAt(int x, int y, bool in);
    QTimer *checkShownTimer() const { return m_checkShownTimer; }
    QRect logoRect() const { return m_logoRect; }

signals:
    void sigCaptured(bool success, QString path, int viewIndex, bool hintSnapShotResult);
    void sigManualRecord(QString path, int viewIndex, bool hintSnapShotResult);
    void signalPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

public slots:
    void slotPurchaseBtnClicked() { onPurchaseClicked(); }
    void slotLowPowerDeviceSleep(QString devId) { onLowPowerDeviceSleep(devId); }
    void onMenuActTalkClose() { menuTalkClose(); }
    void slotCheckShown();

private slots:
    void onWaitWakeUpTimeOut() { LivePane::onWaitWakeUpTimeOut(); }
    void onWakeLowPowerTimeOut() { LivePane::onWakeLowPowerTimeOut(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    void setLogoShown(bool shown) override;
    void afterResume() override {}
    void resetZoom() override;
    void placeMessageLabel() override;
    void layoutOverlays() override;
    void placeLogo(const QPixmap &scaled) override;
    bool leaveHidesConsole() const override;
    void swapZoomWith(LivePane *other) override;
    void emitPurchase(int viewIndex, const QString &name, const QString &sn, const QString &id) override
    {
        emit signalPurchaseBtnClicked(viewIndex, name, sn, id);
    }
    void emitCaptured(bool success, const QString &path, int index, bool hint) override
    {
        emit sigCaptured(success, path, index, hint);
    }
    void emitManualRecord(const QString &path, int index, bool hint) override
    {
        emit sigManualRecord(path, index, hint);
    }

private:
    // The overlay windows that follow the pane on the screen.
    QList<QWidget *> overlayWindows() const;
    // The pane is what the screen shows at its centre (not covered, not off screen).
    bool visibleAtCentre() const;

    QPixmap m_scaledLogo;
    QRect m_logoRect;
    bool m_logoHidden = true;
    QTimer *m_checkShownTimer = nullptr;
};
