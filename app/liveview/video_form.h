#pragma once
// The live pane drawn with OpenGL: its overlays are child widgets and its logo a label.

#include "live_pane.h"
#include "opengl_render.h"

class VideoForm : public LivePane<OpenglRender>
{
    Q_OBJECT
public:
    VideoForm(MainviewVideoWidget *grid, int viewIndex);
    ~VideoForm() override;

    bool isLogoHidden() const override;
    QLabel *logoLabel() const { return m_logoLabel; }

signals:
    void sigCaptured(bool success, QString path, int viewIndex, bool hintSnapShotResult);
    void sigManualRecord(QString path, int viewIndex, bool hintSnapShotResult);
    void signalPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

public slots:
    void slotPurchaseBtnClicked() { onPurchaseClicked(); }
    void slotLowPowerDeviceSleep(QString devId) { onLowPowerDeviceSleep(devId); }
    void onMenuActTalkClose() { menuTalkClose(); }

private slots:
    void onWaitWakeUpTimeOut() { LivePane::onWaitWakeUpTimeOut(); }
    void onWakeLowPowerTimeOut() { LivePane::onWakeLowPowerTimeOut(); }

protected:
    void setLogoShown(bool shown) override;
    void graphicsRebuilt() override;
    void onReminderHiddenWhilePlaying() override;
    void placeLogo(const QPixmap &scaled) override;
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
    QLabel *m_logoLabel = nullptr;
};
