#pragma once
// The button bar along a live pane's lower edge: drive away, talk, record, sound,
// snapshot and close. Talk and sound go to the grid first when another pane already
// talks or plays sound.

#include <QWidget>

class LivePaneActions;
namespace Ui { class VideoFormConsole; }

class VideoFormConsole : public QWidget
{
    Q_OBJECT
public:
    // The parent is the owner pane (either renderer's).
    explicit VideoFormConsole(QWidget *parent);
    ~VideoFormConsole() override;

    void setDriveAwayVisible(bool visible);
    void setTalkVisible(bool visible);
    bool isClickAllowed() const { return m_clickAllowed; }

signals:
    void signalDriveAwayBtnClicked();

private slots:
    void on_m_btnClose_clicked();
    void on_m_btnRecord_clicked();
    void on_m_btnTalk_clicked();
    void on_m_btnVoice_clicked();
    void on_m_btnSnap_clicked();

private:
    // The 2.5-s guard shared by talk and sound; false when the click is to be ignored.
    bool takeClick();
    // Another pane's sound or talk is ended instead; true when it was.
    bool endOtherPanes();

    Ui::VideoFormConsole *ui;
    LivePaneActions *m_owner;
    bool m_clickAllowed = true;
};
