#pragma once

#include <QWidget>

class CSysBasicConfig;
class CSysPathConfig;
class CSysTimeConfig;
class QLabel;
class QSysConfigLabel;

// The local settings window of the main window: a menu of three entries on the left
// and the page of the entry under the pointer on the right.
class CSystemConfig : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBasicIndex = 17;
    static constexpr int kPathIndex = 18;
    static constexpr int kTimeIndex = 19;

    explicit CSystemConfig(QWidget *parent = nullptr);

    void refresh();
    void selectPage(int index);
    void updateLoginState();

    CSysBasicConfig *basicPage() const { return m_basic; }
    CSysPathConfig *pathPage() const { return m_path; }
    CSysTimeConfig *timePage() const { return m_time; }
    QSysConfigLabel *entry(int index) const;

protected:
    void customEvent(QEvent *event) override;

private:
    QLabel *m_separator;
    CSysBasicConfig *m_basic;
    CSysPathConfig *m_path;
    CSysTimeConfig *m_time;
    QSysConfigLabel *m_entries[3];
};
