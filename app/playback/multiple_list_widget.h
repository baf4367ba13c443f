#pragma once
// The popup list above a control-bar button: the playback speeds ("1/8X" .. "32X") or the
// page numbers 1..n. A release on a row reports its text and value; the owner places,
// shows and hides the list.

#include <QListWidget>

class MultipleListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit MultipleListWidget(QWidget *parent = nullptr);

    static constexpr int kRowHeight = 28;
    static constexpr int kMaxVisibleRows = 8;

    void appendItem(const QString &text, int value, const QString &iconPath);
    // 1: "1X" to "32X"; 2: "1/8X" to "16X"; 3: "1/8X" to "32X". A repeated mode keeps
    // everything, the width included.
    void setSpeedMode(int mode, int width);
    // Rows "1" to count, at most eight visible.
    void setItemCount(int count, int width);
    void selectByText(const QString &text);
    void selectByValue(int value);
    // Where the cells under the list draw on native windows of their own (Direct3D, and
    // OpenGL drawn in software on raster children), a child list would lie under them and
    // its clicks reach the cell: it becomes a tool window above them (global placement).
    void keepAboveCells();

    int speedMode() const { return m_speedMode; }
    int itemCount() const { return count(); }
    int fixedListWidth() const { return m_fixedWidth; }
    int fixedListHeight() const { return m_fixedHeight; }
    QListWidget *list() { return this; }

signals:
    void signalMultipleItemClicked(QString name, int speed);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int m_speedMode = 0;
    int m_itemCount = 0;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
};
