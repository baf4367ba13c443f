#pragma once
// A video cell over D3DRender2: a single click reaches the owner 200 ms later unless it
// became a double click, which asks for full screen instead.

#include "d3d_render2.h"

class QTimer;

class VideoWidget_D3D : public D3DRender2
{
    Q_OBJECT
public:
    explicit VideoWidget_D3D(QWidget *parent = nullptr);

    void SetFullScreenValue(bool value);
    void setPaused(bool paused);
    bool isPaused() const { return m_pausedCopy; }
    QTimer *clickTimer() const { return m_clickTimer; }

signals:
    void sig_fullScreen(bool value);
    void sig_mousePress(QMouseEvent *e);
    void sig_MouseSingleClicked();
    void sig_mouseMove();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    bool m_pausedCopy = false;
    QWidget *m_parentWidget;
    bool m_fullScreenValue = false;
    bool m_ignoreRelease = false;
    QTimer *m_clickTimer = nullptr;
};
