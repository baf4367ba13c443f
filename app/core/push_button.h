#pragma once

#include <QPushButton>

// A push button painted from two skin images, "<prefix>.png" (normal) and
// "<prefix>A.png" (hovered or pressed), with its text centred over the image.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    enum State { Normal = 0, Hovered = 1, Pressed = 2 };

    explicit PushButton(QWidget *parent = nullptr);

    void setButtonText(const QString &text);
    void setImagePath(const QString &prefix);

    int visualState() const { return m_state; }
    QString imagePath() const { return m_prefix; }
    // The image file the next paint loads.
    QString currentImageFile() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = Normal;
    QString m_prefix;
    QString m_text;
    bool m_pressed = false;
};
