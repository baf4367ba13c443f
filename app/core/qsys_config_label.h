#pragma once

#include <QWidget>

class QLabel;

// One entry of a settings menu: a text framed by four one-pixel edge lines. Entering it
// with the pointer posts a VantoraEvent to its owner window, which selects the page.
class QSysConfigLabel : public QWidget
{
    Q_OBJECT
public:
    QSysConfigLabel(int index, const QString &text, const QString &picture1,
                    const QString &picture2, QWidget *parent);

    int getIndex() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextColor(const QColor &colour);
    void setEdgeLines(bool left, bool top, bool right, bool bottom);
    void setEdgeLinesOnGrey(bool left, bool top, bool right, bool bottom);
    void setLabelSize(int x, int y, int width, int height);

    QLabel *textLabel() const { return m_LabelText; }
    // The edge label on a side: 0 left, 1 top, 2 right, 3 bottom.
    QLabel *edgeLabel(int side) const;

protected:
    void enterEvent(QEvent *event) override;

private:
    void colourEdges(bool left, bool top, bool right, bool bottom, const QColor &hidden);

    int m_index;
    QWidget *m_receiver;
    QString m_text;
    QString m_picture1;
    QString m_picture2;
    QLabel *m_LabelTextLeft;
    QLabel *m_LabelTextTop;
    QLabel *m_LabelText;
    QLabel *m_LabelTextDown;
    QLabel *m_LabelTextRight;
};
