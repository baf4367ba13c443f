#pragma once
// The patrol scheme editor opened from the live-view console: shows the enabled scheme
// and lets the operator pick the split a scheme tours with. Scheme editing of devices and
// periods comes with the scheme pages; this dialog keeps the split choice.

#include <QDialog>

class QLabel;
class QPushButton;
class SplitScreenConsoleWidget;

class PatrolConfigDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PatrolConfigDlg(QWidget *parent = nullptr);

    // Reads the enabled scheme from the scheme manager again.
    void reloadScheme();
    int chosenSplit() const { return m_split; }
    SplitScreenConsoleWidget *chooser() const { return m_chooser; }

public slots:
    void slotSwitchSplitScreen(int ScreenNumber);

private:
    void updateText();

    QLabel *m_labScheme = nullptr;
    QLabel *m_labSplit = nullptr;
    QPushButton *m_btnSplit = nullptr;
    SplitScreenConsoleWidget *m_chooser = nullptr;
    QString m_schemeName;
    int m_split = 9;
};
