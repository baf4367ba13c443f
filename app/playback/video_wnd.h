#pragma once
// The 2 x 2 grid of playback cells of both playback windows. The cells are OpenGL or
// Direct3D render widgets, chosen by the render mode when the grid is built; their signals
// go to the owner's slots of the same names (onRenderChecked, onCaptured, ...).

#include <QString>
#include <QWidget>

#include <map>

class QGridLayout;
class VideoWidget;
class VideoWidget_D3D;

class VideoWnd : public QWidget
{
    Q_OBJECT
public:
    // sourceKind 1: the device playback window, 0: the local playback window.
    VideoWnd(QWidget *owner, int sourceKind);
    ~VideoWnd() override;

    struct CellWidgets {
        VideoWidget *gl = nullptr;
        VideoWidget_D3D *d3d = nullptr;
    };

    static constexpr unsigned kCellCount = 4;

    // The render widget of a cell, null for an index outside 0-3.
    QWidget *cellWidget(int index) const;
    CellWidgets cell(int index) const;
    void setCellChecked(int index, bool checked);
    // -1 shows all cells; another index shows only that cell (none for an index outside 0-3).
    void setSingleCell(int index);
    int singleCell() const { return m_singleCell; }
    // Forgets every cell's device and selection; stops the cells that play.
    void resetCells();
    void updateCells();
    // The owner's periodic tick for the OpenGL cells (VideoWidget::tick); draws nothing.
    void tickCells();
    void setFullScreen(bool on);
    // The first cell neither playing nor paused, -1 when none.
    int findIdleCell() const;
    void refreshOverlays();
    int sourceKind() const { return m_sourceKind; }
    void setSourceKind(int kind) { m_sourceKind = kind; }

signals:
    void fullScreen(bool val);
    void escPressed();
    // A cell's data-plan purchase button: the purchase dialog is run for the device.
    void purchaseRequested(QString devName, QString devSN, QString devId);

public slots:
    void onTimerEvent(QTimerEvent *e);
    void slotPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isCellPlaying(const CellWidgets &c) const;
    bool isCellPaused(const CellWidgets &c) const;

    QWidget *m_owner = nullptr;
    int m_sourceKind = 1;
    unsigned m_cellCount = kCellCount;
    std::map<int, CellWidgets> m_cells;
    int m_singleCell = -1;
    QGridLayout *m_layout = nullptr;
};
