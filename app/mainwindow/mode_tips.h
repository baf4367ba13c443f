#pragma once
// The repair-mode question before the login: keep repair mode (optionally without
// asking again) or return to normal mode. Both answers store the mode word (local
// configuration item 14) and accept; Escape rejects and changes nothing.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class ModeTips : public QDialog
{
    Q_OBJECT
public:
    ModeTips(int mode, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_check; }
    QPushButton *factoryModeButton() const { return m_btnFactory; }
    QPushButton *ordinaryModeButton() const { return m_btnOrdinary; }
    QLabel *textLabel() const { return m_text; }
    bool noReminder() const { return m_noReminder; }

public slots:
    void SetCheckedData();
    void OnBtnFactoryMode();
    void OnBtnOrdinaryMode();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_mode;
    bool m_noReminder = false;
    int m_desktopWidth;
    int m_desktopHeight;
    int m_width;
    int m_height;
    QLabel *m_text;
    QCheckBox *m_check;
    QPushButton *m_btnFactory;
    QPushButton *m_btnOrdinary;
};
