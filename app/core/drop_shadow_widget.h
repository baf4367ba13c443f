#pragma once

#include <QDialog>
#include <QPoint>

// Base of the program's frameless dialogs: no native frame, a light grey background,
// and dragging with the left mouse button on the dialog's own surface. It paints
// nothing; subclasses call its paintEvent first and then draw their title strip.
class DropShadowWidget : public QDialog
{
    Q_OBJECT
public:
    explicit DropShadowWidget(QWidget *parent = nullptr);

    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Draws the 27-pixel title strip image across the dialog, inset by `inset` pixels.
    void drawTitleStrip(const QString &imageName = QStringLiteral("drop_title.png"), int inset = 0);

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};
