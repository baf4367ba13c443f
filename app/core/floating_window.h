#pragma once

#include <QPointer>
#include <QWidget>

class MainviewVideoWidget;

// The detached window that holds the live-view grid when it is floated out of the main
// window. Moves and resizes ask the grid to lay its panes out again, at most once per
// short interval; closing it emits sigShowNormal so the grid goes back.
class FloatingWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMoveDelayMs = 20;
    static constexpr int kResizeDelayMs = 50;

    explicit FloatingWindow(MainviewVideoWidget *content, QWidget *parent = nullptr);

    bool isRelayoutArmed() const { return m_relayoutArmed; }

signals:
    void sigShowNormal();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scheduleRelayout(int delayMs);

    QPointer<MainviewVideoWidget> m_content;
    bool m_relayoutArmed = true;
};
