#pragma once

#include <QHeaderView>

// A horizontal header whose first section carries a check box that checks or unchecks
// every row; presses elsewhere sort as usual.
class CheckBoxHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit CheckBoxHeader(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    bool isChecked() const { return checked; }
    void setChecked(bool on) { checked = on; }
    void repaintCheckBox() { updateSection(0); }
    // The square a press must hit, in viewport coordinates.
    QRect checkBoxHitRect() const;

signals:
    void checkStateChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool checked = false;
};
