#pragma once
// The OpenGL cell of the playback grid: the playback renderer with a record-status strip
// along its top, a message label for the idle monitor and the wake-up failure, and a
// reminder panel for a cloud device whose state or data plan keeps it from playing. The
// overlays are child widgets; the border is painted on every repaint.

#include "opengl_render2.h"

#include <QPointer>

class ComboRemindWidget;
class QLabel;
class QTimer;
class VideoRecordStatus;

class VideoWidget : public OpenglRender2
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget *parent = nullptr);
    ~VideoWidget() override;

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
    // The owner's periodic tick: the picture wait and time-out checks and the reminder, as
    // a repaint runs them, without one.
    void tick();
    bool wakeLowPowerDevice();

    VideoRecordStatus *recordStatusStrip() const { return m_recordStatus; }
    ComboRemindWidget *remindWidget() const { return m_remindWidget; }
    QLabel *monitorLabel() const { return m_monitorLabel; }

signals:
    void signalPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

public slots:
    void onWakeLowPowerTimeOut();
    void slotPurchaseBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void layoutOverlays();

private:
    void updateReminder();
    void placeMonitorLabel(int top);

    bool m_cellPaused = false;
    bool m_recordStatusOn = false;
    VideoRecordStatus *m_recordStatus = nullptr;   // owned
    ComboRemindWidget *m_remindWidget = nullptr;
    QLabel *m_monitorLabel = nullptr;
    QPointer<QTimer> m_wakeTimer;   // the player's, while this cell runs its wake-up
};
