#pragma once

#include <QVector>
#include <QWidget>

class PageTurnManager;
class QGridLayout;

// The live-view video grid: 64 panes, of which one page (as many panes as the split
// layout shows) is visible at a time.
class MainviewVideoWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneCount = 64;

    explicit MainviewVideoWidget(QWidget *parent = nullptr);

    // Split layouts are square grids: 1, 4, 9, 16, 25, 36, 49, 64 panes.
    void setSplit(int split);
    int split() const { return m_split; }

    // Lays the grid out again for its current split layout.
    void setFullScreen(bool fullScreen);
    bool isFullScreenLayout() const { return m_fullScreen; }
    int relayoutCount() const { return m_relayoutCount; }

    bool isPatrolRunning() const { return m_patrolRunning; }

    PageTurnManager *pageTurnManager() const { return m_pages; }
    QWidget *pane(int index) const;

private:
    void layoutPanes();

    PageTurnManager *m_pages;
    QGridLayout *m_grid;
    QVector<QWidget *> m_panes;
    int m_split = 9;
    bool m_fullScreen = false;
    bool m_patrolRunning = false;
    int m_relayoutCount = 0;
};
