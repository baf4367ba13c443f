#pragma once

#include <QPointer>
#include <QWidget>

class MainviewVideoWidget;
class QPushButton;

// The detached window that holds the live-view grid when it is floated out of the main
// window. Moves and resizes ask the grid to lay its panes out again, at most once per
// short interval; closing it emits sigShowNormal so the grid goes back. Without a window
// manager nothing frames it: a strip of its own above the content then carries the title
// and the control that brings the grid back, and moves the window when dragged.
class FloatingWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMoveDelayMs = 20;
    static constexpr int kResizeDelayMs = 50;
    static constexpr int kStripHeight = 24;

    explicit FloatingWindow(MainviewVideoWidget *content, QWidget *parent = nullptr);

    bool isRelayoutArmed() const { return m_relayoutArmed; }
    // The button of the strip that closes the window (null with a window manager).
    QWidget *restoreControl() const;

signals:
    void sigShowNormal();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRelayout(int delayMs);

    QPointer<MainviewVideoWidget> m_content;
    bool m_relayoutArmed = true;
    QWidget *m_strip = nullptr;
    QPushButton *m_restore = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
