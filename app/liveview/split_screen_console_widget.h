#pragma once
// The layout chooser: fourteen buttons, each sending the split value in its "data"
// property. It neither hides itself nor remembers the layout; its owner does both.

#include <QWidget>

class QGridLayout;
class QPushButton;

class SplitScreenConsoleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SplitScreenConsoleWidget(QWidget *parent = nullptr);

    // The size the chooser takes once shown, scaled for the main window's screen.
    int popupWidth() const;
    int popupHeight() const;
    QPushButton *button(const QString &objectName) const;

signals:
    void signalSwitchSplitScreen(int ScreenNumber);

public slots:
    void slotSplitBtnClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static double scale();

    QWidget *m_widget = nullptr;
    const int m_formWidth = 318;
    const int m_formHeight = 98;
    const int m_buttonSize = 32;
    const int m_spacing = 12;
    const int m_margin = 12;
};
